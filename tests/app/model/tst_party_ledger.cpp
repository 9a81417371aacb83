/*
 * Runs the ledger functions against small tables of parties, sales and purchases. Each table is
 * written as strings split on a bar: partiesOf and operationsOf turn them into models, and
 * rowTexts turns ledger rows back into one line of text each, so a failed comparison is readable.
 * Qt Test calls a slot ending in _data first, then the slot of the same base name once for each
 * row it added, with QFETCH reading the columns by name. Every run builds its own models, so rows
 * can be added or reordered freely.
 */
#include "model/party_ledger.h"
#include "model/sale_list_filter.h"

#include <QTest>

using namespace tindrel;

namespace {

// "name|phone|type|due"
QList<CustomerModel> partiesOf(const QStringList& specs) {
    // Fields are read by position, and QStringList::value gives an empty string past the end, so a
    // short spec does not fail. A mistyped separator therefore shifts or empties fields without
    // any error.
    QList<CustomerModel> out;
    for (const QString& spec : specs) {
        const QStringList f = spec.split(QLatin1Char('|'));
        CustomerModel p;
        p.customerName = f.value(0);
        p.phoneNumber = f.value(1);
        p.type = f.value(2);
        // The default "0" serves only a spec with fewer than four fields. "Awa|01|" gets "0",
        // while "Awa|01||" has a fourth field that is empty and keeps an empty due.
        p.dueAmount = f.value(3, QStringLiteral("0"));
        out << p;
    }
    return out;
}

// "phone|invoice|total|due|date|x" (x: canceled); an empty field is absent.
template <class Operation> QList<Operation> operationsOf(const QStringList& specs) {
    // One template serves sales and purchases because both models have the same names for the six
    // members filled here. Renaming one of them in a single model breaks the build of this helper.
    QList<Operation> out;
    for (const QString& spec : specs) {
        const QStringList f = spec.split(QLatin1Char('|'));
        Operation op;
        // Absent and empty must stay apart from a real value, so an empty field becomes nullopt.
        // The other branch names std::optional<QString> explicitly because the conditional needs
        // one common type for both sides.
        const auto text = [&](int i) {
            return f.value(i).isEmpty() ? std::nullopt : std::optional<QString>(f.value(i));
        };
        const auto number = [&](int i) {
            return f.value(i).isEmpty() ? std::nullopt : std::optional<double>(f.value(i).toDouble());
        };
        op.customerPhone = text(0);
        op.invoiceNumber = text(1);
        op.totalAmount = number(2);
        op.dueAmount = number(3);
        op.purchaseDate = text(4);
        // Only an exact "x" cancels. The specs end with a bar to leave this sixth field empty,
        // which reads as not canceled.
        op.isCanceled = f.value(5) == QLatin1String("x");
        out << op;
    }
    return out;
}

// "name:operations:total:paid:last day"
QStringList rowTexts(const QList<LedgerRow>& rows) {
    // The order of the rows is kept, so comparing the result also checks the sorting. A double
    // passed to arg gets six significant digits by default: amounts of a million or more would
    // turn into exponent form, so the expected rows stay below that.
    QStringList out;
    for (const LedgerRow& r : rows)
        out << QStringLiteral("%1:%2:%3:%4:%5")
                   .arg(r.party.customerName)
                   .arg(r.operations)
                   .arg(r.total)
                   .arg(r.paid)
                   .arg(ledgerDayText(r.lastDate));
    return out;
}

} // namespace

// Qt Test finds the tests through the meta-object, as private slots. The date helper at the end
// stands in a plain private section, which keeps it from being run as a test.
class TestPartyLedger : public QObject {
    Q_OBJECT

private slots:
    void rows_data() {
        QTest::addColumn<QStringList>("parties");
        QTest::addColumn<QStringList>("sales");
        QTest::addColumn<QStringList>("purchases");
        QTest::addColumn<QStringList>("expected");

        // The kept sale gives 10000 in total and 10000 - 4000 = 6000 paid. The canceled one is
        // later, so a last day of 05/03 also proves that its date is ignored.
        QTest::newRow("a canceled sale counts nowhere")
            << QStringList{"Awa|01|Détaillant|4000"}
            << QStringList{"01|1|10000|4000|2024-03-05 10:00:00.000|", "01|2|7000|0|2024-04-01 10:00:00.000|x"}
            << QStringList{} << QStringList{"Awa:1:10000:6000:05/03/2024"};
        // The party's type decides which list is read for it: sales for a customer, purchases for
        // "Fournisseur". Here each phone appears only in the wrong list, so both parties keep
        // zeros and a dash for the day.
        QTest::newRow("a sale of a supplier and a purchase of a customer are not counted")
            << QStringList{"Awa|01|Détaillant|0", "Diallo|02|Fournisseur|0"} << QStringList{"02|1|5000|0|2024-01-01|"}
            << QStringList{"01|2|8000|0|2024-01-01|"} << QStringList{"Awa:0:0:0:—", "Diallo:0:0:0:—"};
        // Paid is the sum of total less due: 5000 - 1500 = 3500, plus 3000 with no due, gives
        // 6500. Diallo comes second in the input but first in the result because of the larger
        // total.
        QTest::newRow("a supplier's purchases")
            << QStringList{"Awa|01|Détaillant|0", "Diallo|02|Fournisseur|0"} << QStringList{}
            << QStringList{"02|1|5000|1500|2024-01-01|", "02|2|3000||2023-12-31|"}
            << QStringList{"Diallo:2:8000:6500:01/01/2024", "Awa:0:0:0:—"};
        QTest::newRow("a party with no operation")
            << QStringList{"Awa|01||0"} << QStringList{} << QStringList{} << QStringList{"Awa:0:0:0:—"};
        // The second sale has no phone at all and one party has an empty phone. The two must not
        // be matched, or every sale without a phone would land on that party.
        QTest::newRow("operations of an unknown phone or of none count nowhere")
            << QStringList{"Awa|01||0", "Sans numéro|||0"}
            << QStringList{"09|1|5000|0|2024-01-01|", "|2|6000|0|2024-01-01|"} << QStringList{}
            << QStringList{"Awa:0:0:0:—", "Sans numéro:0:0:0:—"};
        // The first sale has a due but no total, so it brings 0 - 500 = -500 to paid. The second
        // brings 900 - 0, which makes 400 paid out of a total of 900. An empty type still receives
        // sales, like a customer.
        QTest::newRow("a missing amount counts as 0")
            << QStringList{"Awa|01||0"} << QStringList{"01|1||500|2024-01-01|", "01|2|900||2024-01-02|"}
            << QStringList{} << QStringList{"Awa:2:900:400:02/01/2024"};
        // Stored dates start with year, month, day, so text order is time order. The third sale
        // has no date: it still counts as an operation and in the amounts, but cannot become the
        // last day.
        QTest::newRow("the last date is the greatest as text, whatever the order")
            << QStringList{"Awa|01||0"}
            << QStringList{"01|1|1|0|2024-03-05 10:00:00.000|", "01|2|1|0|2023-12-31 23:00:00.000|", "01|3|1|0||"}
            << QStringList{} << QStringList{"Awa:3:3:3:05/03/2024"};
        // An unreadable date costs the sale nothing but its day: count, total and paid are still
        // 1.
        QTest::newRow("a last date that does not parse shows a dash")
            << QStringList{"Awa|01||0"} << QStringList{"01|1|1|0|hier|"} << QStringList{} << QStringList{"Awa:1:1:1:—"};
        // B and D both reach 100 and must come out in the order of the party list, which needs a
        // sort that keeps equal items in place. The sales are listed in another order on purpose,
        // and A, loaded first, ends last with 0.
        QTest::newRow("largest total first, equal totals in loaded order")
            << QStringList{"A|01||0", "B|02||0", "C|03||0", "D|04||0"}
            << QStringList{"03|1|200|0|2024-01-01|", "02|2|100|0|2024-01-01|", "04|3|100|0|2024-01-01|"}
            << QStringList{}
            << QStringList{"C:1:200:200:01/01/2024", "B:1:100:100:01/01/2024", "D:1:100:100:01/01/2024", "A:0:0:0:—"};
        // Phone 01 yields a single row. The later entry is a supplier, so the purchase of 700 is
        // counted and the sale of 500 on the same phone is not.
        QTest::newRow("one phone, two parties: the last gives the party, the first the place")
            << QStringList{"Ancien|01||0", "Autre|02||0", "Nouveau|01|Fournisseur|0"}
            << QStringList{"01|1|500|0|2024-01-01|"} << QStringList{"01|2|700|0|2024-01-01|"}
            << QStringList{"Nouveau:1:700:700:01/01/2024", "Autre:0:0:0:—"};
    }
    void rows() {
        QFETCH(QStringList, parties);
        QFETCH(QStringList, sales);
        QFETCH(QStringList, purchases);
        QFETCH(QStringList, expected);
        // The template argument has to be given because the specs are plain strings and carry no
        // hint of the operation type.
        const QList<LedgerRow> rows = ledgerRows(partiesOf(parties), operationsOf<SaleTransactionModel>(sales),
                                                 operationsOf<PurchaseTransactionModel>(purchases));
        QCOMPARE(rowTexts(rows), expected);
    }

    void figures_data() {
        QTest::addColumn<QStringList>("parties");
        QTest::addColumn<QStringList>("sales");
        QTest::addColumn<QStringList>("purchases");
        QTest::addColumn<QList<double>>("expected"); // sales, collected, customers' due, purchases, suppliers' due

        // Sales are 10000 + 2500 = 12500 without the canceled 999, and collected is 6000 + 2500 =
        // 8500. The customers' due is 4000 - 500 = 3500: it sums the balance stored on each party,
        // where a negative one lowers the sum, not the dues of the sales.
        QTest::newRow("customers and suppliers apart")
            << QStringList{"Awa|01|Détaillant|4000", "Koffi|03|Grossiste|-500", "Diallo|02|Fournisseur|180000"}
            << QStringList{"01|1|10000|4000|2024-01-01|", "03|2|2500|0|2024-01-01|", "01|3|999|0|2024-01-01|x"}
            << QStringList{"02|4|200000|180000|2024-01-01|"} << QList<double>{12500, 8500, 3500, 200000, 180000};
        // With no operations at all, what remains can only come from the stored balances: a
        // leading blank is accepted, so " 1500.5" counts in full, while "abc" and "1e3x" add
        // nothing.
        QTest::newRow("a due that does not read counts as 0; a lenient one keeps its value")
            << QStringList{"Awa|01||abc", "Koffi|03|| 1500.5", "Diallo|02|Fournisseur|1e3x"} << QStringList{}
            << QStringList{} << QList<double>{0, 0, 1500.5, 0, 0};
        QTest::newRow("nothing") << QStringList{} << QStringList{} << QStringList{} << QList<double>{0, 0, 0, 0, 0};
    }
    void figures() {
        QFETCH(QStringList, parties);
        QFETCH(QStringList, sales);
        QFETCH(QStringList, purchases);
        QFETCH(QList<double>, expected);
        const LedgerFigures f = ledgerFigures(ledgerRows(partiesOf(parties), operationsOf<SaleTransactionModel>(sales),
                                                         operationsOf<PurchaseTransactionModel>(purchases)));
        // The extra parentheses are needed because QCOMPARE is a macro: the commas inside the
        // braces would otherwise split the list into several arguments. The order of the members
        // must follow the order noted at the expected column.
        QCOMPARE((QList<double>{f.customerSales, f.collected, f.customerDue, f.supplierPurchases, f.supplierDue}),
                 expected);
    }

    void typeChips_data() {
        QTest::addColumn<QStringList>("parties");
        QTest::addColumn<QStringList>("expected");
        // "Détaillant" occurs twice and gives one chip, at the place of its first party. "Tout"
        // leads the list and is there even with no party.
        QTest::newRow("order of first appearance")
            << QStringList{"A|01|Détaillant|0", "B|02|Grossiste|0", "C|03|Détaillant|0", "D|04|Fournisseur|0"}
            << QStringList{"Tout", "Détaillant", "Grossiste", "Fournisseur"};
        QTest::newRow("an empty type adds no chip")
            << QStringList{"A|01||0", "B|02|Grossiste|0"} << QStringList{"Tout", "Grossiste"};
        QTest::newRow("no party") << QStringList{} << QStringList{"Tout"};
    }
    void typeChips() {
        QFETCH(QStringList, parties);
        QFETCH(QStringList, expected);
        QCOMPARE(ledgerTypeChips(partiesOf(parties)), expected);
    }

    void filter_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("all") << "Tout"
                             << "" << QStringList{"Awa Traoré", "Koffi Yao", "Diallo & Fils"};
        QTest::newRow("suppliers only") << "Fournisseur"
                                        << "" << QStringList{"Diallo & Fils"};
        // The search is trimmed and compared without regard to case, so "  KOF " finds "Koffi
        // Yao".
        QTest::newRow("name in any case, blanks around") << "Tout"
                                                         << "  KOF " << QStringList{"Koffi Yao"};
        QTest::newRow("phone part") << "Tout"
                                    << "0505" << QStringList{"Diallo & Fils"};
        // Both conditions must hold at once: Koffi fits the search but is a "Grossiste", and Awa
        // has the type but not the text, so nothing is left.
        QTest::newRow("type and search together") << "Détaillant"
                                                  << "koffi" << QStringList{};
        QTest::newRow("accented name") << "Tout"
                                       << "traoré" << QStringList{"Awa Traoré"};
        // Accents are dropped for the comparison, so a user without an accented keyboard still
        // finds the name.
        QTest::newRow("accent left out") << "Tout"
                                         << "traore" << QStringList{"Awa Traoré"};
        QTest::newRow("accent and capitals") << "Tout"
                                             << "TRAORÉ" << QStringList{"Awa Traoré"};
    }
    void filter() {
        QFETCH(QString, type);
        QFETCH(QString, search);
        QFETCH(QStringList, expected);
        // With no operations all totals are 0, so the rows keep the order of the parties, and the
        // expected names are listed in that order.
        const QList<LedgerRow> rows =
            ledgerRows(partiesOf({"Awa Traoré|0708091011|Détaillant|0", "Koffi Yao|0102030405|Grossiste|0",
                                  "Diallo & Fils|0505050505|Fournisseur|0"}),
                       {}, {});
        // The search comes first and the type second, the reverse of the table's columns. Both are
        // QString, so swapping them would compile and fail only at run time.
        const LedgerFilter f = LedgerFilter::of(search, type);
        QStringList shown;
        for (const LedgerRow& r : rows) {
            if (f.matches(r))
                shown << r.party.customerName;
        }
        QCOMPARE(shown, expected);
    }

    void narrows_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("beforeType");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("afterType");
        QTest::addColumn<bool>("narrows");
        // A name containing "kof" also contains "ko", so each row that fits the longer text was
        // already shown by the shorter one. That is what makes a narrowing true.
        QTest::newRow("typing on") << "ko"
                                   << "Tout"
                                   << "kof"
                                   << "Tout" << true;
        // A shorter text can bring back rows that the previous one had hidden, so it must not be
        // reported as a narrowing.
        QTest::newRow("erasing") << "kof"
                                 << "Tout"
                                 << "ko"
                                 << "Tout" << false;
        // Here the search is the same on both sides and only the type changes from "Tout". The
        // answer expected is still false.
        QTest::newRow("another chip") << "ko"
                                      << "Tout"
                                      << "ko"
                                      << "Grossiste" << false;
    }
    void narrows() {
        QFETCH(QString, before);
        QFETCH(QString, beforeType);
        QFETCH(QString, after);
        QFETCH(QString, afterType);
        QFETCH(bool, narrows);
        // The newer filter is the one asked, and the older one is the argument. Turning them round
        // would reverse the first two rows of the table.
        QCOMPARE(LedgerFilter::of(after, afterType).narrows(LedgerFilter::of(before, beforeType)), narrows);
    }

    void dayText_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");
        // The day is shown as day, month, year, and the time is dropped. Minutes only,
        // milliseconds and no time at all must be read alike.
        QTest::newRow("stored form") << "2024-03-05 10:00"
                                     << "05/03/2024";
        QTest::newRow("with milliseconds") << "2024-12-31 23:59:59.999"
                                           << "31/12/2024";
        QTest::newRow("date only") << "2025-01-09"
                                   << "09/01/2025";
        // Text that cannot be read as a date gives the same dash as an empty one, so the raw
        // stored text does not reach the screen.
        QTest::newRow("no date") << "n/a"
                                 << "—";
        QTest::newRow("empty") << ""
                               << "—";
    }
    void dayText() {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        QCOMPARE(ledgerDayText(stored), expected);
    }

    void operations_data() {
        QTest::addColumn<QString>("party");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("expected");  // invoice:status, latest first
        QTest::addColumn<QList<double>>("figures"); // total, paid, remaining

        // The customer 01: a sale of 10000 with 4000 due and a canceled one.
        QTest::newRow("whole period: the canceled sale listed, not counted")
            << "Awa|01|Détaillant|4000"
            << "2000-01-01 00:00"
            << "2200-01-01 00:00" << QStringList{"2:Annulée", "1:Due", "3:Payée"}
            << QList<double>{10000 + 2500, 2500 + 6000, 4000};
        // Of the five sales only invoice 1 falls on that day: 10000 in total, 4000 remaining, 6000
        // paid. The end bound is longer than the others and goes through the parser unchanged.
        QTest::newRow("one day only") << "Awa|01|Détaillant|4000"
                                      << "2024-03-05 00:00"
                                      << "2024-03-05 23:59:59.999" << QStringList{"1:Due"}
                                      << QList<double>{10000, 6000, 4000};
        // The two bounds are exactly the times of invoices 1 and 2, so the row fails as soon as
        // either end becomes exclusive. Invoice 2 is canceled: it is listed, but its 7000 is
        // missing from the figures.
        QTest::newRow("bounds included") << "Awa|01|Détaillant|4000"
                                         << "2024-03-05 10:00"
                                         << "2024-04-01 10:00" << QStringList{"2:Annulée", "1:Due"}
                                         << QList<double>{10000, 6000, 4000};
        QTest::newRow("nothing in the period") << "Awa|01|Détaillant|4000"
                                               << "2030-01-01 00:00"
                                               << "2030-12-31 00:00" << QStringList{} << QList<double>{0, 0, 0};
        // This supplier shares phone 01 with the sales, so only its type can keep them out. The
        // single purchase of 8000 without due is all that remains.
        QTest::newRow("a supplier: its purchases, not the sales on its phone")
            << "Diallo|01|Fournisseur|0"
            << "2000-01-01 00:00"
            << "2200-01-01 00:00" << QStringList{"9:Payée"} << QList<double>{8000, 8000, 0};
    }
    void operations() {
        QFETCH(QString, party);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QStringList, expected);
        QFETCH(QList<double>, figures);
        // Invoice 4 has a date that does not parse and so appears in no period, not even the
        // widest. Invoice 5 belongs to phone 02 and drops out with the choice of the party. The
        // specs are not in date order, which lets the expected lists check the sorting.
        const auto sales = operationsOf<SaleTransactionModel>(
            {"01|1|10000|4000|2024-03-05 10:00:00.000|", "01|2|7000|0|2024-04-01 10:00:00.000|x",
             "01|3|2500|0|2023-06-01 08:00:00.000|", "01|4|100|0|pas de date|", "02|5|100|0|2024-03-05|"});
        const auto purchases = operationsOf<PurchaseTransactionModel>({"01|9|8000|0|2024-02-02 09:00:00.000|"});
        const QList<LedgerOperation> all = ledgerOperations(partiesOf({party}).first(), sales, purchases);
        // The period is applied to the party's full list afterwards. The optional can be
        // dereferenced without a check because the helper returns a value for any text, though an
        // unreadable one gives an invalid QDateTime.
        const QList<LedgerOperation> kept =
            ledgerOperationsBetween(all, *parseDateTimeForTest(from), *parseDateTimeForTest(to));
        QStringList texts;
        for (const LedgerOperation& op : kept)
            texts << op.invoiceNumber + QLatin1Char(':') + ledgerOperationStatus(op);
        QCOMPARE(texts, expected);
        // The figures are taken from the kept operations, not from the full list, so they follow
        // the chosen period.
        const LedgerOperationFigures f = ledgerOperationFigures(kept);
        QCOMPARE((QList<double>{f.total, f.paid, f.remaining}), figures);
    }

    // The ledger's pill and the sale list's status of one sale always agree.
    void statusAgreesWithSaleList_data() {
        QTest::addColumn<bool>("canceled");
        QTest::addColumn<bool>("pending");
        QTest::addColumn<double>("due");
        QTest::addColumn<QString>("text");
        // The status travels as an int, so this column needs no metatype declaration for the enum.
        // A failure then prints plain numbers.
        QTest::addColumn<int>("status");
        QTest::newRow("paid") << false << false << 0.0 << QString::fromUtf8("Payée") << int(SaleStatus::paid);
        QTest::newRow("due") << false << false << 500.0 << "Due" << int(SaleStatus::due);
        // On hold goes before due: a due of 500 does not turn the text into "Due".
        QTest::newRow("on hold with a due") << false << true << 500.0 << "En attente" << int(SaleStatus::pending);
        QTest::newRow("on hold, nothing due") << false << true << 0.0 << "En attente" << int(SaleStatus::pending);
        // Canceled outranks both other states, so this row sets all of them at once.
        QTest::newRow("canceled on hold")
            << true << true << 500.0 << QString::fromUtf8("Annulée") << int(SaleStatus::canceled);
    }
    void statusAgreesWithSaleList() {
        QFETCH(bool, canceled);
        QFETCH(bool, pending);
        QFETCH(double, due);
        QFETCH(QString, text);
        QFETCH(int, status);
        SaleTransactionModel sale;
        sale.customerPhone = QStringLiteral("01");
        sale.invoiceNumber = QStringLiteral("7");
        sale.totalAmount = 1500;
        sale.dueAmount = due;
        sale.pending = pending;
        sale.isCanceled = canceled;
        // The same sale is put through both paths: first the status used by the sale list, then
        // the text of the ledger. A change to the order of precedence in one of them makes this
        // test fail.
        QCOMPARE(int(saleStatus(sale)), status);
        const QList<LedgerOperation> ops = ledgerOperations(partiesOf({"Awa|01|Détaillant|0"}).first(), {sale}, {});
        QCOMPARE(ops.size(), 1);
        QCOMPARE(ledgerOperationStatus(ops.first()), text);
    }

    void operationIndex() {
        // The print button finds its record by this position.
        const auto sales = operationsOf<SaleTransactionModel>({"02|1|1|0|2024-01-01|", "01|2|5|0|2024-01-01|"});
        const QList<LedgerOperation> ops = ledgerOperations(partiesOf({"Awa|01||0"}).first(), sales, {});
        QCOMPARE(ops.size(), 1);
        // The position is counted in the list of sales passed in, not in the result: the only
        // operation kept sits at 0 in ops but at 1 in sales. It is of use only while that list
        // keeps its order.
        QCOMPARE(ops.first().index, 1);
    }

private:
    // A bound of 16 characters, such as "2024-03-05 10:00", gets ":00.000" added to fit the
    // format. Longer text is taken as it is and must already hold seconds and milliseconds: with
    // seconds alone it would not match, and the date would be invalid.
    static std::optional<QDateTime> parseDateTimeForTest(const QString& text) {
        return QDateTime::fromString(text.size() > 16 ? text : text + QStringLiteral(":00.000"),
                                     QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    }
};

// The guiless main creates a QCoreApplication, so these tests run without a display. It suits them
// as long as no widget or other GUI class is used here.
QTEST_GUILESS_MAIN(TestPartyLedger)
#include "tst_party_ledger.moc"
