/*
 * Checks how moments become stored text, how text is read back, how stored dates are written the
 * French way, and how the replaceable Clock answers. Tables list the accepted and refused forms.
 * Parsing gives an optional, so tests check that it holds a value before they read it. Text
 * without a zone must come back as local time and text with a zone as UTC. Tests that replace the
 * clock rely on a scoped FixedClock or on cleanup() to restore it.
 */
#include "core/util/clock.h"
#include "core/util/dates.h"

#include <QTest>

using namespace tindrel;

class TestDates : public QObject {
    Q_OBJECT

private slots:
    // Also needed after clockSourceIsCalledEachTime(), whose clock source refers to a local
    // variable of that test.
    void cleanup() { Clock::reset(); }

    void storedDateText_data() {
        QTest::addColumn<QDateTime>("moment");
        QTest::addColumn<int>("micros");
        QTest::addColumn<QString>("expected");
        QTest::newRow("afternoon") << QDateTime(QDate(2025, 1, 5), QTime(14, 30)) << 0 << "2025-01-05 14:30:00.000";
        QTest::newRow("padded") << QDateTime(QDate(2024, 3, 5), QTime(4, 7, 9, 120)) << 0 << "2024-03-05 04:07:09.120";
        // The extra microseconds follow the milliseconds, 120 and 517 giving .120517; with 0 the
        // fraction stays at three digits.
        QTest::newRow("micros") << QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9, 120)) << 517
                                << "2024-03-05 14:07:09.120517";
        QTest::newRow("midnight") << QDateTime(QDate(2025, 3, 1), QTime(0, 0)) << 0 << "2025-03-01 00:00:00.000";
    }
    void storedDateText() {
        QFETCH(QDateTime, moment);
        QFETCH(int, micros);
        QFETCH(QString, expected);
        // Qualified because the slot of the same name hides the function here.
        QCOMPARE(tindrel::storedDateText(moment, micros), expected);
    }

    void storedDateTextIsLocalTime() {
        const QDateTime local(QDate(2025, 6, 1), QTime(10, 0));
        // The same instant given in UTC must be converted back, since the stored text carries no
        // zone.
        QCOMPARE(tindrel::storedDateText(local.toUTC()), QStringLiteral("2025-06-01 10:00:00.000"));
    }

    void storedTextReadsBack() {
        const QDateTime moment(QDate(2025, 1, 5), QTime(14, 30, 12, 345));
        const auto back = parseDateTime(tindrel::storedDateText(moment));
        QVERIFY(back);
        QCOMPARE(*back, moment);
    }

    void parsesLocalForms_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("expected");
        const QDate d(2025, 1, 5);
        QTest::newRow("stored") << "2025-01-05 14:30:00.000" << QDateTime(d, QTime(14, 30));
        // QDateTime holds milliseconds, so .123456 comes back as 123 ms.
        QTest::newRow("microseconds") << "2025-01-05 14:30:12.123456" << QDateTime(d, QTime(14, 30, 12, 123));
        QTest::newRow("T separator") << "2025-01-05T14:30:00" << QDateTime(d, QTime(14, 30));
        QTest::newRow("lower t") << "2025-01-05t14:30" << QDateTime(d, QTime(14, 30));
        QTest::newRow("minutes only") << "2025-01-05 09:05" << QDateTime(d, QTime(9, 5));
        QTest::newRow("date only") << "2024-08-31" << QDateTime(QDate(2024, 8, 31), QTime(0, 0));
        // The fraction is a decimal part, not a count of milliseconds: ,5 means 500 ms.
        QTest::newRow("comma fraction") << "2025-01-05 14:30:00,5" << QDateTime(d, QTime(14, 30, 0, 500));
        QTest::newRow("blanks around") << "  2025-01-05 14:30:00.000 " << QDateTime(d, QTime(14, 30));
    }
    void parsesLocalForms() {
        QFETCH(QString, text);
        QFETCH(QDateTime, expected);
        const auto value = parseDateTime(text);
        QVERIFY(value);
        // Checked separately because QDateTime equality compares instants and would accept the
        // same moment in another zone.
        QCOMPARE(value->timeSpec(), Qt::LocalTime);
        QCOMPARE(*value, expected);
    }

    void parsesZones_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QDateTime>("utc");
        const QDate d(2025, 1, 5);
        QTest::newRow("Z") << "2025-01-05T14:30:00Z" << QDateTime(d, QTime(14, 30), Qt::UTC);
        QTest::newRow("z fraction") << "2025-01-05 14:30:00.250z" << QDateTime(d, QTime(14, 30, 0, 250), Qt::UTC);
        // The offset is taken off to reach UTC: 14:30 at +01:00 is 13:30, and in the next row
        // 14:30 at -02:30 is 17:00.
        QTest::newRow("offset colon") << "2025-01-05T14:30:00+01:00" << QDateTime(d, QTime(13, 30), Qt::UTC);
        QTest::newRow("offset compact") << "2025-01-05T14:30:00-0230" << QDateTime(d, QTime(17, 0), Qt::UTC);
        // 00:30 less two hours falls on the day before, so the date has to move as well.
        QTest::newRow("offset hours") << "2025-01-05T00:30:00+02" << QDateTime(d.addDays(-1), QTime(22, 30), Qt::UTC);
        QTest::newRow("blank before zone") << "2025-01-05 14:30:00 Z" << QDateTime(d, QTime(14, 30), Qt::UTC);
    }
    void parsesZones() {
        QFETCH(QString, text);
        QFETCH(QDateTime, utc);
        const auto value = parseDateTime(text);
        QVERIFY(value);
        QCOMPARE(value->timeSpec(), Qt::UTC);
        QCOMPARE(*value, utc);
        QCOMPARE(value->time(), utc.time()); // shown with its UTC fields
    }

    void refusesNonDates_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << "";
        QTest::newRow("word") << "hier";
        QTest::newRow("null") << "null";
        QTest::newRow("french order") << "05/01/2025";
        QTest::newRow("short year") << "25-01-05";
        // Out-of-range parts are refused and not carried over: neither this month 13 nor 30
        // February turns into a later date.
        QTest::newRow("month 13") << "2025-13-01";
        QTest::newRow("february 30") << "2025-02-30";
        QTest::newRow("hour 24") << "2025-01-05 24:00";
        QTest::newRow("minute 60") << "2025-01-05 10:60";
        // A time needs at least hours and minutes.
        QTest::newRow("hour only") << "2025-01-05 10";
        QTest::newRow("empty fraction") << "2025-01-05 10:00:00.";
        QTest::newRow("trailing word") << "2025-01-05 10:00:00 demain";
        // An hour offset takes two digits, as in +02 above.
        QTest::newRow("bad offset") << "2025-01-05T10:00+1";
        QTest::newRow("zone without time") << "2025-01-05Z";
    }
    void refusesNonDates() {
        QFETCH(QString, text);
        QVERIFY(!parseDateTime(text));
    }

    void fixedClockAnswersItsMoment() {
        const QDateTime moment(QDate(2025, 3, 7), QTime(10, 15));
        {
            // Lives in its own block because its end is part of the test: once it is destroyed,
            // the clock must no longer be fixed.
            FixedClock clock(moment);
            QCOMPARE(Clock::now(), moment);
            QCOMPARE(Clock::currentMSecsSinceEpoch(), moment.toMSecsSinceEpoch());
            QCOMPARE(storedDateTextNow(), QStringLiteral("2025-03-07 10:15:00.000"));
            // The step is in milliseconds, so the clock moves on by 1.5 seconds.
            clock.advance(1500);
            QCOMPARE(Clock::now(), moment.addMSecs(1500));
            QVERIFY(Clock::isFixed());
        }
        QVERIFY(!Clock::isFixed());
        // One hour of tolerance is plenty to tell the real clock from the fixed date in March
        // 2025.
        QVERIFY(qAbs(Clock::now().secsTo(QDateTime::currentDateTime())) < 3600);
    }

    void clockSourceIsCalledEachTime() {
        qint64 tick = 1'700'000'000'000;
        // Captures tick by reference, so this source must not be called once the function has
        // returned. Each call moves tick on by one, which makes a cached or an extra call show up
        // in the values below.
        Clock::setSource([&tick] { return QDateTime::fromMSecsSinceEpoch(tick++); });
        QCOMPARE(Clock::currentMSecsSinceEpoch(), qint64(1'700'000'000'000));
        QCOMPARE(Clock::currentMSecsSinceEpoch(), qint64(1'700'000'000'001));
        QCOMPARE(Clock::now().timeSpec(), Qt::LocalTime);
    }

    // Documents and tickets write dates the French way, never the C locale's "Wed, Dec 16".
    void frenchDates_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("dateTime");
        QTest::newRow("stored text") << "2026-12-16 14:03:22.123"
                                     << "16/12/2026"
                                     << "16/12/2026 14:03";
        QTest::newRow("ISO with T") << "2024-03-05T09:05:00"
                                    << "05/03/2024"
                                    << "05/03/2024 09:05";
        // A date without a time counts as midnight, so the longer form still ends in 00:00.
        QTest::newRow("date alone") << "2024-05-01"
                                    << "01/05/2024"
                                    << "01/05/2024 00:00";
        QTest::newRow("not a date") << "null"
                                    << ""
                                    << "";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }
    void frenchDates() {
        QFETCH(QString, stored);
        QFETCH(QString, date);
        QFETCH(QString, dateTime);
        // Text that is no date gives no value; value_or turns that into an empty string, which
        // lets the table hold plain strings.
        QCOMPARE(frenchDate(stored).value_or(QString()), date);
        QCOMPARE(frenchDateTime(stored).value_or(QString()), dateTime);
    }
};

QTEST_GUILESS_MAIN(TestDates)
#include "tst_dates.moc"
