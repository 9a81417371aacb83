/*
 * Checks how a preset becomes a start and an end, how the resulting period tests dates and words
 * its label, and how the chips of the selector report a choice. Presets are computed from Clock,
 * which most tests pin with a FixedClock so that the expected dates are constants. A click on a
 * chip goes to the change callback, directly for a preset and through an asynchronous picker for
 * custom dates or times. The pickers are static hooks, replaced here by coroutines that answer at
 * once, and cleanup() must take them out again. Dates are local times in a zone with summer time,
 * so that zone is set before any test runs.
 */
#include "core/util/clock.h"
#include "shell/kit/period_selector.h"

#include <QPushButton>
#include <QTest>
#include <ctime>

using namespace tindrel;
using namespace tindrel::shell;

// Both types are used as data columns, which needs them as metatypes. The macros work at global
// scope, hence the full names.
Q_DECLARE_METATYPE(tindrel::shell::PeriodPreset)
Q_DECLARE_METATYPE(tindrel::shell::DatePeriod)

namespace {

// Builds a local time in which omitted parts are zero: dt(2025, 3, 7) is midnight at the start of
// 7 March.
QDateTime dt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
    return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms));
}

// Takes both ends as given, without rounding or ordering them. Tests rely on this to build a
// period that ends before it starts.
DatePeriod custom(const QDateTime& start, const QDateTime& end) {
    return DatePeriod{PeriodPreset::custom, start, end};
}

} // namespace

class TestPeriodSelector : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // A zone with summer time, so a week across the change is a real test.
        qputenv("TZ", "Europe/Paris");
        // Makes the C library read the new TZ value, which it may otherwise have cached.
        tzset();
    }

    // The clock and the pickers are shared by the whole process. The pickers also capture locals
    // of the test by reference, so one left in place would refer to variables that no longer
    // exist. Running here resets them even after a failed check.
    void cleanup() {
        Clock::reset();
        PeriodSelector::setRangePicker({});
        PeriodSelector::setTimePicker({});
    }

    // A week is the current day and the six before it: from 7 March back to 1 March. A month runs
    // from the 1st to the end of the current day, not to the end of the month. "All" has constant
    // bounds that do not depend on the clock.
    void presets_data() {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<PeriodPreset>("preset");
        QTest::addColumn<QDateTime>("start");
        QTest::addColumn<QDateTime>("end");
        const QDateTime march7 = dt(2025, 3, 7, 10, 15);
        const QDateTime endMarch7 = dt(2025, 3, 7, 23, 59, 59, 999);
        QTest::newRow("today") << march7 << PeriodPreset::today << dt(2025, 3, 7) << endMarch7;
        QTest::newRow("week") << march7 << PeriodPreset::week << dt(2025, 3, 1) << endMarch7;
        QTest::newRow("month") << march7 << PeriodPreset::month << dt(2025, 3, 1) << endMarch7;
        QTest::newRow("all") << march7 << PeriodPreset::all << dt(2000, 1, 1) << dt(2200, 1, 1);
        QTest::newRow("custom starts today") << march7 << PeriodPreset::custom << dt(2025, 3, 7) << endMarch7;
        // Six days back from 2 January 2025 is 27 December 2024, so the start has to cross both
        // the month and the year.
        QTest::newRow("week across the year")
            << dt(2025, 1, 2, 8, 0) << PeriodPreset::week << dt(2024, 12, 27) << dt(2025, 1, 2, 23, 59, 59, 999);
        QTest::newRow("month on the 1st of January")
            << dt(2025, 1, 1, 0, 0) << PeriodPreset::month << dt(2025, 1, 1) << dt(2025, 1, 1, 23, 59, 59, 999);
        QTest::newRow("last instant of the year") << dt(2024, 12, 31, 23, 59, 59, 999) << PeriodPreset::today
                                                  << dt(2024, 12, 31) << dt(2024, 12, 31, 23, 59, 59, 999);
        // Six days back from 1 March 2024 is 24 February because the 29th exists; without a leap
        // day it would be the 23rd.
        QTest::newRow("week over 29 February")
            << dt(2024, 3, 1, 12, 0) << PeriodPreset::week << dt(2024, 2, 24) << dt(2024, 3, 1, 23, 59, 59, 999);
        // The clocks go forward on 30 March 2025, so that day has 23 hours. Taking 6 × 24 hours
        // from midnight on the 31st would give 23:00 on the 24th, so the start has to be found by
        // calendar days.
        QTest::newRow("week across summer time")
            << dt(2025, 3, 31, 9, 0) << PeriodPreset::week << dt(2025, 3, 25) << dt(2025, 3, 31, 23, 59, 59, 999);
        QTest::newRow("month on summer time day")
            << dt(2025, 3, 30, 12, 0) << PeriodPreset::month << dt(2025, 3, 1) << dt(2025, 3, 30, 23, 59, 59, 999);
    }

    void presets() {
        QFETCH(QDateTime, now);
        QFETCH(PeriodPreset, preset);
        QFETCH(QDateTime, start);
        QFETCH(QDateTime, end);
        // Must exist before DatePeriod::of() is called, since the preset is computed from the
        // clock at that moment.
        FixedClock clock(now);
        const DatePeriod p = DatePeriod::of(preset);
        QCOMPARE(p.preset, preset);
        QCOMPARE(p.start, start);
        QCOMPARE(p.end, end);
        QCOMPARE(p.start.time(), QTime(0, 0)); // local midnight, whatever the day's length
    }

    // Both ends belong to the period. The end is 23:59:59.999, so one millisecond more is midnight
    // of 8 March and falls outside. A missing date, an invalid one and a text that cannot be read
    // all count as outside and raise no error.
    void containsBoundsIncluded() {
        FixedClock clock(dt(2025, 3, 7, 10, 15));
        const DatePeriod p = DatePeriod::of(PeriodPreset::today);
        QVERIFY(p.contains(p.start));
        QVERIFY(p.contains(p.end));
        QVERIFY(!p.contains(p.end.addMSecs(1)));
        QVERIFY(!p.contains(p.start.addMSecs(-1)));
        QVERIFY(!p.contains(std::nullopt));
        QVERIFY(!p.contains(QDateTime()));
        QVERIFY(p.containsDateText(u"2025-03-07 18:00:00.000"));
        QVERIFY(!p.containsDateText(u"2025-03-08 00:00:00.000"));
        QVERIFY(!p.containsDateText(u"pas une date"));
    }

    // No clock is pinned here, so the presets use the real date. Their labels carry no date, which
    // keeps the expected texts constant.
    void labels_data() {
        QTest::addColumn<DatePeriod>("period");
        QTest::addColumn<QString>("label");
        QTest::newRow("today") << DatePeriod::of(PeriodPreset::today) << "Aujourd'hui";
        QTest::newRow("week") << DatePeriod::of(PeriodPreset::week) << "7 derniers jours";
        QTest::newRow("month") << DatePeriod::of(PeriodPreset::month) << "Ce mois-ci";
        QTest::newRow("all") << DatePeriod::of(PeriodPreset::all) << "Toute la période";
        QTest::newRow("one whole day") << custom(dt(2025, 1, 5), dt(2025, 1, 5, 23, 59, 59, 999)) << "5 janv. 2025";
        QTest::newRow("hours of one day")
            << custom(dt(2025, 1, 5, 8, 0), dt(2025, 1, 5, 12, 30)) << "5 janv. 2025 · 08:00 – 12:30";
        QTest::newRow("whole days") << custom(dt(2025, 1, 5), dt(2025, 1, 10, 23, 59, 59, 999))
                                    << "5 janv. 2025 → 10 janv. 2025";
        // Hours appear on both ends as soon as one of them is not the edge of a day. The start at
        // 08:00 is enough to bring out the 23:59 of the end.
        QTest::newRow("days with hours") << custom(dt(2025, 1, 5, 8, 0), dt(2025, 1, 10, 23, 59, 59, 999))
                                         << "5 janv. 2025 08:00 → 10 janv. 2025 23:59";
        // An end of 23:59:00 still counts as a whole day, because the label looks at hours and
        // minutes and not at seconds.
        QTest::newRow("seconds ignored") << custom(dt(2025, 1, 5), dt(2025, 1, 5, 23, 59, 0)) << "5 janv. 2025";
    }

    void labels() {
        QFETCH(DatePeriod, period);
        QFETCH(QString, label);
        QCOMPARE(period.label(), label);
    }

    void presetText() {
        QCOMPARE(periodPresetText(PeriodPreset::today), QString("PeriodPreset.today"));
        QCOMPARE(periodPresetText(PeriodPreset::custom), QString("PeriodPreset.custom"));
    }

    void chipsAndPresetTaps() {
        FixedClock clock(dt(2025, 3, 7, 10, 15));
        QList<DatePeriod> changes;
        PeriodSelector selector(DatePeriod::of(PeriodPreset::month), [&changes](const DatePeriod& p) { changes << p; });
        QCOMPARE(selector.presetChip(PeriodPreset::today)->text(), QString("Aujourd'hui"));
        // The chip uses a shorter wording than the label of the same period, which is "7 derniers
        // jours".
        QCOMPARE(selector.presetChip(PeriodPreset::week)->text(), QString("7 jours"));
        QCOMPARE(selector.presetChip(PeriodPreset::month)->text(), QString("Ce mois"));
        QCOMPARE(selector.presetChip(PeriodPreset::all)->text(), QString("Tout"));
        QCOMPARE(selector.customChip()->text(), QString("Personnalisée"));
        QVERIFY(selector.presetChip(PeriodPreset::month)->property("selected").toBool());
        QVERIFY(!selector.presetChip(PeriodPreset::today)->property("selected").toBool());
        clock.set(dt(2025, 3, 8, 0, 30)); // past midnight: the same chip computes anew
        QTest::mouseClick(selector.presetChip(PeriodPreset::month), Qt::LeftButton);
        QTest::mouseClick(selector.presetChip(PeriodPreset::week), Qt::LeftButton);
        // Building the selector reports nothing, and clicking the chip already selected does
        // report, so the two clicks give exactly two changes. The week from 8 March then starts on
        // the 2nd.
        QCOMPARE(changes.size(), 2);
        QCOMPARE(changes.at(0).end, dt(2025, 3, 8, 23, 59, 59, 999));
        QCOMPARE(changes.at(1).preset, PeriodPreset::week);
        QCOMPARE(changes.at(1).start, dt(2025, 3, 2));
        selector.setValue(custom(dt(2025, 1, 5), dt(2025, 1, 10, 23, 59, 59, 999)));
        QCOMPARE(selector.customChip()->text(), QString("5 janv. 2025 → 10 janv. 2025"));
        QVERIFY(selector.customChip()->property("selected").toBool());
    }

    void rangePicker() {
        FixedClock clock(dt(2025, 3, 7, 10, 15));
        QList<DatePeriod> changes;
        QList<QDate> asked;
        bool cancel = false;
        // Answers in place of the dialog and records the limits and the preselected days it was
        // given. The captures are references, so flipping cancel later changes the answer of the
        // same picker.
        PeriodSelector::setRangePicker([&](QWidget*, QDate first, QDate last, QDate s,
                                           QDate e) -> QCoro::Task<std::optional<std::pair<QDate, QDate>>> {
            asked = {first, last, s, e};
            if (cancel)
                co_return std::nullopt;
            co_return std::make_pair(QDate(2025, 2, 3), QDate(2025, 2, 9));
        });
        PeriodSelector selector(DatePeriod::of(PeriodPreset::all), [&changes](const DatePeriod& p) { changes << p; });
        QTest::mouseClick(selector.customChip(), Qt::LeftButton);
        // The answer comes back through a coroutine, so the change may arrive after the click has
        // returned. The picked days become whole days: 3 February at 00:00 to 9 February at
        // 23:59:59.999.
        QTRY_COMPARE(changes.size(), 1);
        // "Tout" selected: the picker opens on the current day at both ends.
        QCOMPARE(asked, (QList<QDate>{QDate(2015, 1, 1), QDate(2101, 1, 1), QDate(2025, 3, 7), QDate(2025, 3, 7)}));
        QCOMPARE(changes.at(0), custom(dt(2025, 2, 3), dt(2025, 2, 9, 23, 59, 59, 999)));
        cancel = true;
        QTest::mouseClick(selector.customChip(), Qt::LeftButton);
        // A cancelled picker gives no signal to wait for, so a short pause leaves time for an
        // unwanted change to show up.
        QTest::qWait(20);
        QCOMPARE(changes.size(), 1);
    }

    void timeChips() {
        FixedClock clock(dt(2025, 3, 7, 10, 15));
        QList<DatePeriod> changes;
        QStringList titles;
        QTime answer(20, 45);
        PeriodSelector::setTimePicker([&](QWidget*, QString title, QTime) -> QCoro::Task<std::optional<QTime>> {
            titles << title;
            co_return answer;
        });
        // Time chips are requested here but stay hidden, since hours make no sense over the whole
        // range. The check uses isHidden() because the selector itself is not shown, which would
        // make isVisible() false for each chip anyway.
        PeriodSelector all(
            DatePeriod::of(PeriodPreset::all), [](const DatePeriod&) {}, true);
        QVERIFY(all.startTimeChip()->isHidden());
        QVERIFY(all.endTimeChip()->isHidden());

        PeriodSelector selector(
            DatePeriod::of(PeriodPreset::today), [&changes](const DatePeriod& p) { changes << p; }, true);
        QVERIFY(!selector.startTimeChip()->isHidden());
        QCOMPARE(selector.startTimeChip()->text(), QString("De 00:00"));
        QCOMPARE(selector.endTimeChip()->text(), QString("À 23:59"));
        QTest::mouseClick(selector.startTimeChip(), Qt::LeftButton);
        QTRY_COMPARE(changes.size(), 1);
        // Start after end: kept as chosen, so the period contains nothing.
        QCOMPARE(changes.at(0), custom(dt(2025, 3, 7, 20, 45), dt(2025, 3, 7, 23, 59, 59, 999)));
        // The picker reads answer by reference, so the next click gets 08:05.
        answer = QTime(8, 5);
        QTest::mouseClick(selector.endTimeChip(), Qt::LeftButton);
        QTRY_COMPARE(changes.size(), 2);
        // The start is 00:00 again and not the 20:45 picked before: a click reports a new period
        // but leaves the selector's own value as it was until setValue() is called. The end gets
        // 59.999 seconds so that the minute 08:05 is included in full.
        QCOMPARE(changes.at(1), custom(dt(2025, 3, 7), dt(2025, 3, 7, 8, 5, 59, 999)));
        QCOMPARE(titles, (QStringList{"Heure de début", "Heure de fin"}));
        const DatePeriod reversed = custom(dt(2025, 3, 7, 20, 0), dt(2025, 3, 7, 8, 0, 59, 999));
        // Noon lies before the start at 20:00 and after the end at 08:00, so a reversed period
        // does not wrap around midnight.
        QVERIFY(!reversed.contains(dt(2025, 3, 7, 12, 0)));

        // The same one-day period as above, but with the last argument false, so the hidden chip
        // comes from that argument and not from the period.
        PeriodSelector withoutTimes(
            DatePeriod::of(PeriodPreset::today), [](const DatePeriod&) {}, false);
        QVERIFY(withoutTimes.startTimeChip()->isHidden());
    }
};

QTEST_MAIN(TestPeriodSelector)
#include "tst_period_selector.moc"
