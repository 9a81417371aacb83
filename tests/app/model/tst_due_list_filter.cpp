/*
 * Checks the rules behind a list of parties and what they owe: which rows a search and a
 * debtors-only switch let through, when one filter narrows another, how parties are split by mode
 * and ordered, and what the summary figures add up to. Small builders turn literals into models,
 * and table-driven tests feed these to the filter and figure functions. Amounts due go in as text,
 * so the tables also fix how an unreadable due is read. The tests share no state and can run in
 * any order.
 */
#include "model/due_list_filter.h"

#include <QTest>

using namespace tindrel;

namespace {

// The due stays text, as in the model, so a case can pass "abc" as well as a number.
CustomerModel party(const QString& name, const QString& phone, const QString& type, const QString& due) {
    CustomerModel p;
    p.customerName = name;
    p.phoneNumber = phone;
    p.type = type;
    p.dueAmount = due;
    return p;
}

DueTransactionModel payment(const QString& name, const QString& date, double paid) {
    DueTransactionModel t;
    t.customerName = name;
    t.purchaseDate = date;
    t.payDueAmount = paid;
    return t;
}

// Keeps the input order, so comparing the names checks both which parties were chosen and how they
// were sorted.
QStringList names(const QList<CustomerModel>& parties) {
    QStringList out;
    for (const CustomerModel& p : parties)
        out << p.customerName;
    return out;
}

} // namespace

// QtTest runs the private slots as tests and calls a slot's `_data` twin first to fill its table.
// QFETCH finds a column by its name and type, so both must match the addColumn call.
class TestDueListFilter : public QObject {
    Q_OBJECT

private slots:
    void matches_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<bool>("debtorsOnly");
        QTest::addColumn<QString>("due");
        QTest::addColumn<bool>("shown");
        // The party: "Awa Koné Diabaté", "07 08 09 10 11".
        QTest::newRow("debtor, no search") << "" << true << "1500" << true;
        QTest::newRow("decimal due") << "" << true << "0.5" << true;
        QTest::newRow("zero due hidden by the chip") << "" << true << "0" << false;
        QTest::newRow("negative due hidden by the chip") << "" << true << "-500" << false;
        QTest::newRow("not a number reads 0") << "" << true << "abc" << false;
        QTest::newRow("zero due, chip off") << "" << false << "0" << true;
        QTest::newRow("name in capitals, trimmed") << "  AWA " << true << "1500" << true;
        QTest::newRow("part of the phone") << "09 10" << true << "1500" << true;
        // The phone is searched as it is stored, blanks included: "09 10" is part of "07 08 09 10
        // 11", "0910" is not.
        QTest::newRow("phone without its blanks") << "0910" << true << "1500" << false;
        // The chip is off here, so only the search can hide the row.
        QTest::newRow("other name") << "bintou" << false << "1500" << false;
        // The stored name has accents and the typed text has none, so accents must be ignored on
        // the party's side; the next row needs the same for the typed text.
        QTest::newRow("name without its accents") << "kone diabate" << true << "1500" << true;
        QTest::newRow("accents typed, in capitals") << "KONÉ" << true << "1500" << true;
        QTest::newRow("search and chip both") << "awa" << true << "0" << false;
    }
    void matches() {
        QFETCH(QString, search);
        QFETCH(bool, debtorsOnly);
        QFETCH(QString, due);
        QFETCH(bool, shown);
        const DueListRow row = dueListRow(party(QString::fromUtf8("Awa Koné Diabaté"), "07 08 09 10 11", "", due));
        QCOMPARE(DueListFilter::of(search, debtorsOnly).matches(row), shown);
    }

    void narrows_data() {
        QTest::addColumn<QString>("previous");
        QTest::addColumn<QString>("next");
        QTest::addColumn<bool>("narrows");
        QTest::newRow("typed on") << "aw"
                                  << "awa" << true;
        QTest::newRow("erased") << "awa"
                                << "aw" << false;
        // An empty search hides nothing, so whatever is typed next can only narrow it.
        QTest::newRow("from nothing") << ""
                                      << "a" << true;
        QTest::newRow("other text") << "awa"
                                    << "kon" << false;
    }
    void narrows() {
        QFETCH(QString, previous);
        QFETCH(QString, next);
        QFETCH(bool, narrows);
        // The new filter is the receiver and the old one the argument; swapping them would turn
        // "aw" to "awa" into a widening.
        QCOMPARE(DueListFilter::of(next, true).narrows(DueListFilter::of(previous, true)), narrows);
        // Turning the chip off shows rows it hid: never a narrowing.
        QVERIFY(!DueListFilter::of(next, false).narrows(DueListFilter::of(previous, true)));
    }

    // The mode keeps its own kind, largest due first, equal dues in loaded order.
    void modeOrder() {
        // The kind is matched with its case: "Fournisseur" moves b to the other mode, while
        // "fournisseur" leaves e among the customers. There a and e both owe 100 and stay in
        // loaded order, and c at -5 comes last instead of being dropped.
        const QList<CustomerModel> all{party("a", "1", "", "100"), party("b", "2", "Fournisseur", "900"),
                                       party("c", "3", "Grossiste", "-5"), party("d", "4", "", "2500"),
                                       party("e", "5", "fournisseur", "100")};
        QCOMPARE(names(duePartiesOfMode(all, false)), (QStringList{"d", "a", "e", "c"}));
        QCOMPARE(names(duePartiesOfMode(all, true)), QStringList{"b"});
    }

    void figures_data() {
        QTest::addColumn<QStringList>("dues");
        QTest::addColumn<double>("total");
        QTest::addColumn<int>("debtors");
        QTest::addColumn<QString>("largest");
        QTest::addColumn<double>("largestDue");
        QTest::newRow("none") << QStringList{} << 0.0 << 0 << QString() << 0.0;
        QTest::newRow("only settled") << QStringList{"0", "-200", "x"} << 0.0 << 0 << QString() << 0.0;
        // 1500 + 250.5 + 3000 = 4750.5 from three debtors. The -200 is neither subtracted nor
        // counted.
        QTest::newRow("mixed") << QStringList{"1500", "-200", "250.5", "3000"} << 4750.5 << 3 << "p3" << 3000.0;
    }
    void figures() {
        QFETCH(QStringList, dues);
        QFETCH(double, total);
        QFETCH(int, debtors);
        QFETCH(QString, largest);
        QFETCH(double, largestDue);
        QList<CustomerModel> parties;
        // Parties are named by position, so the expected "p3" is the fourth due in the list.
        for (int i = 0; i < dues.size(); ++i)
            parties << party("p" + QString::number(i), QString::number(i), "", dues.at(i));
        const DueListFigures f = dueListFigures(parties, {}, QDate(2025, 3, 10));
        QCOMPARE(f.totalDue, total);
        QCOMPARE(f.debtors, debtors);
        QCOMPARE(f.largestName, largest);
        QCOMPARE(f.largestDue, largestDue);
        QCOMPARE(f.hasLargest, debtors > 0);
        QCOMPARE(f.paidThisMonth, 0.0);
    }

    // Only payments dated in this month count; a date that does not parse never does.
    void paidThisMonth() {
        // 1000 + 500 = 1500. The payment of the 31st counts although the given day is the 10th, so
        // the whole calendar month is taken; March 2024 is left out, so the year is compared too.
        const QList<DueTransactionModel> payments{
            payment("a", "2025-03-01 08:00:00.000", 1000), payment("a", "2025-03-31 23:59:59.000", 500),
            payment("a", "2025-02-28 12:00:00.000", 7000), payment("a", "2024-03-15 12:00:00.000", 9000),
            payment("a", "hier", 300)};
        QCOMPARE(dueListFigures({}, payments, QDate(2025, 3, 10)).paidThisMonth, 1500.0);
    }

    // Payments follow the mode's names, newest date text first.
    void paymentsOfMode() {
        const QList<CustomerModel> customers{party("Awa", "1", "", "0"), party("Same", "2", "", "0")};
        // "Zoé" is not among the customers and "awa" differs from "Awa" by case, so both drop out,
        // though "awa" is the newest. The paid amounts serve to tell the remaining rows apart.
        const QList<DueTransactionModel> payments{
            payment("Awa", "2025-01-01 10:00:00.000", 1), payment("Zoé", "2025-03-01 10:00:00.000", 2),
            payment("Same", "2025-02-01 10:00:00.000", 3), payment("awa", "2025-04-01 10:00:00.000", 4)};
        const QList<DueTransactionModel> shown = duePaymentsOfMode(payments, customers);
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.at(0).payDueAmount, 3.0);
        QCOMPARE(shown.at(1).payDueAmount, 1.0);
    }
};

QTEST_GUILESS_MAIN(TestDueListFilter)
#include "tst_due_list_filter.moc"
