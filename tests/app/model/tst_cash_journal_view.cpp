/*
 * Checks the balance, period figures, row order, type chips, export lines and amount cells worked
 * out from cash journal entries built in memory. The main path runs from prepareJournal, which
 * turns entries into rows, to journalFigures, which cuts them to a period and perhaps a type; the
 * positions it returns lead back through the rows to the entries. Two notions of time run side by
 * side: the numeric stamp settles the current balance, while the date text settles the period and
 * the order of the rows. Table-driven tests pair a slot with the _data slot that fills its table.
 */
#include "core/util/format.h"
#include "model/cash_journal_view.h"

#include <QTest>
#include <cmath>
#include <limits>

using namespace tindrel;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Date and stamp are passed separately so that a test can make them disagree; std::nullopt gives
// an entry without a stamp. The name repeats the raw date text, which exportLines counts on for
// its label column.
DailyTransactionModel entry(const QString& type, const QString& date, double in, double out, double balance,
                            std::optional<qint64> time) {
    DailyTransactionModel e;
    e.type = type;
    e.name = type + QStringLiteral(" ") + date;
    e.date = date;
    e.total = in + out;
    e.paymentIn = in;
    e.paymentOut = out;
    e.remainingBalance = balance;
    e.time = time;
    return e;
}

// Reads the text as local time, as QDateTime does when no zone is given. The format asks for
// milliseconds, so a text without them does not parse.
qint64 ms(const QString& date) {
    return QDateTime::fromString(date, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")).toMSecsSinceEpoch();
}

const QString kDayStart = QStringLiteral("2025-03-05 00:00:00.000");
const QString kDayEnd = QStringLiteral("2025-03-05 23:59:59.999");

} // namespace

using Entries = QList<DailyTransactionModel>;

class TestCashJournalView : public QObject {
    Q_OBJECT

private slots:
    void balance_data() {
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<double>("balance");
        QTest::newRow("empty journal") << Entries{} << 0.0;
        // The second entry has the earlier date but the larger stamp, 3000 against 2000, so its
        // 10300 is the current balance.
        QTest::newRow("largest time, not latest date text")
            << Entries{entry("Vente", "2025-03-05 10:00:00.000", 500, 0, 10500, 2000),
                       entry(QString::fromUtf8("Dépense"), "2025-03-01 09:00:00.000", 0, 200, 10300, 3000)}
            << 10300.0;
        // Stamp 2500 beats 2000 although the date text cannot be parsed: the balance must not
        // depend on a readable date.
        QTest::newRow("date text \"null\" written last")
            << Entries{entry("Vente", "2025-03-05 10:00:00.000", 500, 0, 10500, 2000),
                       entry("Revenu", "null", 100, 0, 10600, 2500)}
            << 10600.0;
        // The unstamped entry comes last and has the latest date, yet its 99999 must not win. When
        // no entry has a stamp, as in the next case, the balance is 0.
        QTest::newRow("entry without stamp skipped")
            << Entries{entry("Vente", "2025-03-05 10:00:00.000", 500, 0, 10500, 2000),
                       entry("Vente", "2025-03-09 10:00:00.000", 500, 0, 99999, std::nullopt)}
            << 10500.0;
        QTest::newRow("no stamp at all") << Entries{entry("Vente", "2025-03-05 10:00:00.000", 1, 0, 7, std::nullopt)}
                                         << 0.0;
        // On a tie the later position wins, so 12 is expected; a scan from the front that replaced
        // its choice only on a strictly larger stamp would keep 11.
        QTest::newRow("equal stamps: the later in the node")
            << Entries{entry("Vente", "2025-03-05 10:00:00.000", 1, 0, 11, 5000),
                       entry("Vente", "2025-03-05 10:00:00.000", 1, 0, 12, 5000)}
            << 12.0;
        QTest::newRow("not finite balance is 0")
            << Entries{entry("Vente", "2025-03-05 10:00:00.000", 1, 0, kNaN, 5000)} << 0.0;
    }
    void balance() {
        QFETCH(Entries, entries);
        // The balance is reached by two routes, straight from the entries and as part of the
        // prepared journal, and both must give the same value.
        QTEST(currentJournalBalance(entries), "balance");
        QTEST(prepareJournal(entries).balance, "balance");
    }

    void figures_data() {
        QTest::addColumn<Entries>("entries");
        QTest::addColumn<QString>("type"); // empty: every type
        QTest::addColumn<double>("in");
        QTest::addColumn<double>("out");
        QTest::addColumn<double>("net");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QStringList>("chips");
        // Three of these five fall on 5 March: 4500 + 1000 come in and 1200 goes out, which leaves
        // a net of 4300. The Achat is a day early, and the last Vente has no readable date, so its
        // 300 stays out of the sums even though it has a stamp.
        const Entries day{entry("Vente", "2025-03-05 09:00:00.000", 4500, 0, 14500, 1),
                          entry(QString::fromUtf8("Dépense"), "2025-03-05 11:00:00.000", 0, 1200, 13300, 2),
                          entry("Encaissement", "2025-03-05 12:00:00.000", 1000, 0, 14300, 3),
                          entry("Achat", "2025-03-04 12:00:00.000", 0, 800, 10000, 0),
                          entry("Vente", "pas une date", 300, 0, 14600, 4)};
        QTest::newRow("empty") << Entries{} << "" << 0.0 << 0.0 << 0.0 << 0 << QStringList{"Tout (0)"};
        // After the chip for the whole, the types stand in alphabetical order, not in the order of
        // the entries. They are gathered from the whole journal but counted within the period,
        // hence Achat (0).
        QTest::newRow("every type") << day << "" << 5500.0 << 1200.0 << 4300.0 << 3
                                    << QStringList{"Tout (3)", "Achat (0)", QString::fromUtf8("Dépense (1)"),
                                                   "Encaissement (1)", "Vente (1)"};
        // Choosing a type changes the shown rows only. The sums and the chip counts still cover
        // the whole period, so the numbers on the chips stay put when one is picked.
        QTest::newRow("a type narrows the rows, not the figures")
            << day << "Vente" << 5500.0 << 1200.0 << 4300.0 << 1
            << QStringList{"Tout (3)", "Achat (0)", QString::fromUtf8("Dépense (1)"), "Encaissement (1)", "Vente (1)"};
        QTest::newRow("type met only outside the period")
            << day << "Achat" << 5500.0 << 1200.0 << 4300.0 << 0
            << QStringList{"Tout (3)", "Achat (0)", QString::fromUtf8("Dépense (1)"), "Encaissement (1)", "Vente (1)"};
        QTest::newRow("out above in gives a negative net")
            << Entries{entry(QString::fromUtf8("Dépense"), "2025-03-05 11:00:00.000", 0, 1200, 0, 1),
                       entry("Vente", "2025-03-05 12:00:00.000", 200.5, 0, 0, 2)}
            << "" << 200.5 << 1200.0 << -999.5 << 2
            << QStringList{"Tout (2)", QString::fromUtf8("Dépense (1)"), "Vente (1)"};
        // A NaN would spread through the sums, so each such amount adds 0; the row itself is still
        // shown and counted.
        QTest::newRow("not finite amounts count 0")
            << Entries{entry("Vente", "2025-03-05 11:00:00.000", kNaN, kNaN, 0, 1)} << "" << 0.0 << 0.0 << 0.0 << 1
            << QStringList{"Tout (1)", "Vente (1)"};
    }
    void figures() {
        QFETCH(Entries, entries);
        QFETCH(QString, type);
        const PreparedJournal j = prepareJournal(entries);
        // The table uses an empty string for no type. It becomes std::nullopt here, because an
        // optional that holds an empty string is a chosen type, not the absence of one.
        const JournalFigures f =
            journalFigures(j, ms(kDayStart), ms(kDayEnd), type.isEmpty() ? std::nullopt : std::optional<QString>(type));
        QTEST(f.in, "in");
        QTEST(f.out, "out");
        QTEST(f.net, "net");
        // QTEST wants the exact type of the column, hence the cast from the list's size type to
        // int.
        QTEST(int(f.shown.size()), "shown");
        QTEST(journalChipTexts(j, f), "chips");
    }

    void rowsNewestDateTextFirst() {
        const Entries entries{entry("Vente", "2025-03-05 09:00:00.000", 1, 0, 1, 1),
                              entry("Vente", "2025-03-05 18:00:00.000", 2, 0, 3, 2),
                              entry("Vente", "2025-03-05 12:00:00.000", 3, 0, 6, 3)};
        const PreparedJournal j = prepareJournal(entries);
        const JournalFigures f = journalFigures(j, ms(kDayStart), ms(kDayEnd), std::nullopt);
        QList<int> order;
        // shown holds positions in j.rows, and a row's entry field is the position in the original
        // list. The times 18:00, 12:00 and 09:00 give 1, 2, 0, whereas sorting by stamp would give
        // 2, 1, 0.
        for (int i : f.shown)
            order << j.rows.at(i).entry;
        QCOMPARE(order, (QList<int>{1, 2, 0}));
    }

    void exportLines() {
        const Entries entries{entry("Vente", "2025-03-05 09:05:00.000", 4500, 0, 14500, 1),
                              entry("Achat", "2025-03-05 10:00:00.000", 0, 800, 13700, 2)};
        const PreparedJournal j = prepareJournal(entries);
        const JournalFigures f =
            journalFigures(j, ms(kDayStart), ms(kDayEnd), std::optional<QString>(QStringLiteral("Vente")));
        // The type filter drops the Achat, so one line is left. Its values follow the order of
        // journalExportHeaders, and the amounts are handed over as numbers, not as formatted text.
        const QList<QVariantList> lines = journalExportLines(entries, j, f.shown);
        QCOMPARE(lines.size(), 1);
        const QVariantList expected{QString::fromUtf8("5 mars 2025 · 09:05"),
                                    QStringLiteral("Vente"),
                                    QStringLiteral("Vente 2025-03-05 09:05:00.000"),
                                    4500.0,
                                    4500.0,
                                    0.0,
                                    14500.0};
        QCOMPARE(lines.at(0), expected);
        QCOMPARE(journalExportHeaders(), (QStringList{"Date", "Type", QString::fromUtf8("Libellé"), "Total",
                                                      QString::fromUtf8("Entrée"), "Sortie", "Solde"}));
    }

    void typeDirection_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<bool>("in");
        QTest::newRow("Vente") << "Vente" << true;
        QTest::newRow("Encaissement") << "Encaissement" << true;
        QTest::newRow("Revenu") << "Revenu" << true;
        QTest::newRow("Achat") << "Achat" << false;
        QTest::newRow("Article") << "Article" << false;
        QTest::newRow(qPrintable(QString::fromUtf8("Paiement dû"))) << QString::fromUtf8("Paiement dû") << false;
        QTest::newRow(qPrintable(QString::fromUtf8("Dépense"))) << QString::fromUtf8("Dépense") << false;
        // A type outside the known ones counts as money out.
        QTest::newRow("other") << "Autre" << false;
    }
    void typeDirection() {
        QFETCH(QString, type);
        QTEST(journalTypeIsIn(type), "in");
    }

    // A cancelled sale's money given back (a negative money in) showed "—" in
    // both columns while "Entrées" counted it: the columns no longer added up
    // to the tiles. Each amount now shows with its own sign.
    void amountCell_data() {
        QTest::addColumn<double>("amount");
        QTest::addColumn<bool>("inColumn");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("tone");
        const int none = int(JournalAmountCell::Tone::none);
        const int in = int(JournalAmountCell::Tone::in);
        const int out = int(JournalAmountCell::Tone::out);
        QTest::newRow("sale paid") << 3000.0 << true << QString("+ " + formatMoney(3000)) << in;
        // The sign follows the effect on the cash: -2000 in the in column reads as money out, and
        // -700 in the other column, two cases below, as money in. The text has the absolute amount
        // after the sign, so a double minus cannot appear.
        QTest::newRow("sale given back") << -2000.0 << true << QString("- " + formatMoney(2000)) << out;
        QTest::newRow("expense") << 1250.5 << false << QString("- " + formatMoney(1250.5)) << out;
        QTest::newRow("expense taken back") << -700.0 << false << QString("+ " + formatMoney(700)) << in;
        QTest::newRow("nothing in") << 0.0 << true << QString::fromUtf8("—") << none;
        QTest::newRow("nothing out") << 0.0 << false << QString::fromUtf8("—") << none;
        QTest::newRow("unreadable") << kNaN << true << QString::fromUtf8("—") << none;
    }
    void amountCell() {
        QFETCH(double, amount);
        QFETCH(bool, inColumn);
        const JournalAmountCell cell = journalAmountCell(amount, inColumn);
        QTEST(cell.text, "text");
        QTEST(int(cell.tone), "tone");
    }

    // A sale of 4500 part paid 2000 then cancelled: the money in over the day
    // is what stayed, and the rows' signed amounts add up to it.
    void reversalNetsTheMoneyIn() {
        const Entries day{entry("Vente", "2025-03-05 09:00:00.000", 3000, 0, 13000, 1),
                          entry("Vente", "2025-03-05 10:00:00.000", 2000, 0, 15000, 2),
                          entry("Vente", "2025-03-05 11:00:00.000", -2000, 0, 13000, 3)};
        const PreparedJournal j = prepareJournal(day);
        const JournalFigures f = journalFigures(j, ms(kDayStart), ms(kDayEnd), std::nullopt);
        // 3000 + 2000 - 2000 leaves 3000, and the balance is the one of the entry with the largest
        // stamp, 3.
        QCOMPARE(f.in, 3000.0);
        QCOMPARE(f.balance, 13000.0);
        double shown = 0;
        for (int i : f.shown) {
            const JournalAmountCell cell = journalAmountCell(j.rows.at(i).in, true);
            // A cell without a tone would fall into the minus branch below and be subtracted, so
            // it is ruled out first.
            QVERIFY(cell.tone != JournalAmountCell::Tone::none);
            shown +=
                cell.tone == JournalAmountCell::Tone::in ? std::fabs(j.rows.at(i).in) : -std::fabs(j.rows.at(i).in);
        }
        QCOMPARE(shown, f.in);
    }

    // The stamp is read from the stored entry; an entry without it still reads.
    void stampIsRead() {
        Json stored = Json::object();
        stored["name"] = "Awa";
        stored["date"] = "2025-03-05 09:05:00.000";
        stored["type"] = "Vente";
        stored["total"] = 10;
        stored["paymentIn"] = 10;
        stored["paymentOut"] = 0;
        stored["remainingBalance"] = 110;
        stored["time"] = std::int64_t(1741165500000);
        QCOMPARE(DailyTransactionModel::fromJson(stored).time, std::optional<qint64>(1741165500000));
        // A missing key must give an empty optional and not 0, since the balance tells entries
        // without a stamp apart by it.
        stored.erase("time");
        QCOMPARE(DailyTransactionModel::fromJson(stored).time, std::optional<qint64>());
    }
};

// Runs on QCoreApplication, so no display is needed. The moc output is included below because the
// Q_OBJECT class is declared in a .cpp and not in a header.
QTEST_GUILESS_MAIN(TestCashJournalView)
#include "tst_cash_journal_view.moc"
