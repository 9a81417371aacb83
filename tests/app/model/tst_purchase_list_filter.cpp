/*
 * Checks the rules behind the purchase list on records made in memory. Purchases are turned into
 * rows, search words are added to those rows, and a filter made of scope, status and text picks
 * the rows to show. The figures for chips and tiles are computed separately from the same rows and
 * purchases, with the scope as their only restriction. Rows refer to purchases by index, so the
 * rows and the list they were built from have to be passed together.
 */
#include "model/purchase_list_filter.h"

#include <QDateTime>
#include <QTest>

using namespace tindrel;

// PurchaseStatus is used as a test data column, and Qt can store it in a QVariant only once it is
// declared as a metatype.
Q_DECLARE_METATYPE(tindrel::PurchaseStatus)

namespace {

// The quantity bought is kept as text in productStock. The code is the name in lower case, so
// searching for a lower-case name meets the same text in the code.
ProductModel line(const QString& name, const QString& quantity) {
    ProductModel l;
    l.productName = name;
    l.productCode = name.toLower();
    l.productStock = quantity;
    return l;
}

// The defaults describe a purchase that passes: dated inside March, nothing due, not cancelled. A
// test sets only the fields it is about. Seller and isPaid start without a value, as optional
// fields of a stored record can.
struct Purchase {
    QString invoice = "1";
    QString date = "2026-03-10 10:00:00.000";
    QString supplier = "Sodibe";
    QString phone;
    std::optional<QString> seller;
    double total = 1000;
    std::optional<double> due = 0.0;
    std::optional<bool> isPaid;
    bool canceled = false;
    QList<ProductModel> lines;

    PurchaseTransactionModel make() const {
        PurchaseTransactionModel p;
        p.invoiceNumber = invoice;
        p.purchaseDate = date;
        p.customerName = supplier;
        p.customerPhone = phone;
        p.sellerName = seller;
        p.totalAmount = total;
        p.dueAmount = due;
        p.isPaid = isPaid;
        p.isCanceled = canceled;
        p.productList = lines;
        return p;
    }
};

// Both ends belong to the scope, so the end is the last millisecond of 31 March; midnight of that
// day would lose the whole day. Without a supplier, every supplier is in scope.
PurchaseScope march(std::optional<QString> supplier = std::nullopt) {
    return PurchaseScope::of(QDateTime(QDate(2026, 3, 1), QTime(0, 0)),
                             QDateTime(QDate(2026, 3, 31), QTime(23, 59, 59, 999)), supplier);
}

// The invoices of the rows passing, in order.
QStringList passing(const QList<PurchaseTransactionModel>& purchases, const PurchaseListFilter& filter) {
    QList<PurchaseListRow> rows = purchaseListRows(purchases);
    QList<int> all;
    for (int i = 0; i < rows.size(); ++i)
        all << i;
    // Fresh rows are given their words in this separate step, which has to come before filtering
    // by text.
    addPurchaseSearchWordsOf(rows, all, purchases);
    QStringList out;
    for (int i : passingPurchaseRows(rows, all, filter))
        out << purchases.at(rows.at(i).purchase).invoiceNumber.value_or(QString());
    return out;
}

} // namespace

// The purchase list's pure rules: status, scope, search, order, figures and chips.
class TestPurchaseListFilter : public QObject {
    Q_OBJECT
private slots:
    // Cancelled is decided first, then any amount due above 0. A due of 0.5 therefore wins over a
    // paid flag of true, and a cancelled purchase stays cancelled with 300 still due.
    void status_data() {
        QTest::addColumn<bool>("canceled");
        QTest::addColumn<double>("due");
        QTest::addColumn<bool>("isPaid");
        QTest::addColumn<PurchaseStatus>("status");
        QTest::addColumn<QString>("chip");
        QTest::newRow("paid") << false << 0.0 << true << PurchaseStatus::paid << QString::fromUtf8("Payés");
        // The stored flag is not consulted.
        QTest::newRow("nothing due, flag false")
            << false << 0.0 << false << PurchaseStatus::paid << QString::fromUtf8("Payés");
        QTest::newRow("due") << false << 0.5 << true << PurchaseStatus::due << QString("Dus");
        QTest::newRow("cancelled with due")
            << true << 300.0 << false << PurchaseStatus::canceled << QString::fromUtf8("Annulés");
    }
    void status() {
        QFETCH(bool, canceled);
        QFETCH(double, due);
        QFETCH(bool, isPaid);
        QFETCH(PurchaseStatus, status);
        QFETCH(QString, chip);
        Purchase p;
        p.canceled = canceled;
        p.due = due;
        p.isPaid = isPaid;
        QCOMPARE(purchaseStatus(p.make()), status);
        QCOMPARE(purchaseChipLabel(status), chip);
        // The value all is a choice of the filter and is no result expected from purchaseStatus,
        // so its label is checked outside the rows.
        QCOMPARE(purchaseChipLabel(PurchaseStatus::all), QString("Tous"));
    }

    // The boundary rows differ by one millisecond: 23:59:59.999 on 31 March is in, 00:00 on 1
    // April is out. A date that cannot be read puts the purchase out of scope, while the ISO form
    // with T and no seconds is accepted. Supplier names are compared without regard to case.
    void scope_data() {
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("supplier"); // stored
        QTest::addColumn<QString>("chosen");   // "<none>": every supplier
        QTest::addColumn<bool>("shown");
        QTest::newRow("inside") << "2026-03-10 10:00:00.000"
                                << "Sodibe"
                                << "<none>" << true;
        QTest::newRow("at the start") << "2026-03-01 00:00:00.000"
                                      << "Sodibe"
                                      << "<none>" << true;
        QTest::newRow("at the end") << "2026-03-31 23:59:59.999"
                                    << "Sodibe"
                                    << "<none>" << true;
        QTest::newRow("before") << "2026-02-28 23:59:59.999"
                                << "Sodibe"
                                << "<none>" << false;
        QTest::newRow("after") << "2026-04-01 00:00:00.000"
                               << "Sodibe"
                               << "<none>" << false;
        QTest::newRow("no date") << "hier"
                                 << "Sodibe"
                                 << "<none>" << false;
        QTest::newRow("lenient date") << "2026-03-10T08:00"
                                      << "Sodibe"
                                      << "<none>" << true;
        QTest::newRow("supplier in capitals") << "2026-03-10 10:00:00.000"
                                              << "sodibe"
                                              << "SODIBE" << true;
        QTest::newRow("other supplier") << "2026-03-10 10:00:00.000"
                                        << "Sotrac"
                                        << "Sodibe" << false;
    }
    void scope() {
        QFETCH(QString, date);
        QFETCH(QString, supplier);
        QFETCH(QString, chosen);
        QFETCH(bool, shown);
        Purchase p;
        p.date = date;
        p.supplier = supplier;
        // A QString column cannot say "no supplier chosen", so the marker is turned into nullopt
        // here. An empty string would be a chosen name instead.
        const std::optional<QString> choice = chosen == "<none>" ? std::nullopt : std::optional<QString>(chosen);
        const QList<PurchaseTransactionModel> list{p.make()};
        const PurchaseListFilter filter = PurchaseListFilter::of(march(choice), PurchaseStatus::all, QString());
        QCOMPARE(passing(list, filter).size(), shown ? 1 : 0);
        // The list and the figures receive the scope by different routes, the filter and a direct
        // argument. They have to agree, or the chips would count a purchase that the list does not
        // show.
        const PurchaseListFigures f = purchaseListFigures(purchaseListRows(list), list, march(choice));
        QCOMPARE(f.chips[0], shown ? 1 : 0);
        QCOMPARE(f.purchases, shown ? 1 : 0);
    }

    // The widest range used here starts on 1 January 2000, and its start is a real limit: a
    // purchase made one hour before it is left out.
    void allTimeLeavesOut1999() {
        Purchase old;
        old.date = "1999-12-31 23:00:00.000";
        const QList<PurchaseTransactionModel> list{old.make()};
        const PurchaseScope all = PurchaseScope::of(QDateTime(QDate(2000, 1, 1), QTime(0, 0)),
                                                    QDateTime(QDate(2200, 1, 1), QTime(0, 0)), std::nullopt);
        QVERIFY(passing(list, PurchaseListFilter::of(all, PurchaseStatus::all, QString())).isEmpty());
    }

    // The text is trimmed and case is ignored. Empty text lets all three through, newest first,
    // and a cancelled purchase is found like the others: "riz" gives 2 and 1.
    void search_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("empty") << "" << QStringList{"3", "2", "1"};
        QTest::newRow("blanks around a word") << "  riz " << QStringList{"2", "1"};
        QTest::newRow("product name in capitals") << "huile" << QStringList{"3"};
        QTest::newRow("supplier") << "SOTRAC" << QStringList{"3"};
        // Only invoice 2 may match, although purchase 1 has a line with quantity 2 and all three
        // dates begin with a 2.
        QTest::newRow("invoice") << "2" << QStringList{"2"};
        QTest::newRow("phone") << "7701" << QStringList{"1"};
        QTest::newRow("seller") << "moussa" << QStringList{"1"};
        QTest::newRow("nothing") << "savon" << QStringList{};
    }
    void search() {
        QFETCH(QString, text);
        QFETCH(QStringList, shown);
        const QList<PurchaseTransactionModel> list = three();
        QCOMPARE(passing(list, PurchaseListFilter::of(march(), PurchaseStatus::all, text)), shown);
    }

    // Newest first by the stored text; the status filter and the search never
    // change the chips or the tiles.
    void statusFilterAndFigures_data() {
        QTest::addColumn<PurchaseStatus>("status");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("all") << PurchaseStatus::all << QStringList{"3", "2", "1"};
        QTest::newRow("paid") << PurchaseStatus::paid << QStringList{"1"};
        QTest::newRow("due") << PurchaseStatus::due << QStringList{"3"};
        QTest::newRow("canceled") << PurchaseStatus::canceled << QStringList{"2"};
    }
    // The figures are computed without the chosen status, so each of the four rows expects the
    // same numbers while the visible invoices differ.
    void statusFilterAndFigures() {
        QFETCH(PurchaseStatus, status);
        QFETCH(QStringList, shown);
        const QList<PurchaseTransactionModel> list = three();
        QCOMPARE(passing(list, PurchaseListFilter::of(march(), status, QString())), shown);
        const PurchaseListFigures f = purchaseListFigures(purchaseListRows(list), list, march());
        // The cancelled purchase counts in the chips only.
        QCOMPARE(f.chips, (std::array<int, 4>{3, 1, 1, 1}));
        QCOMPARE(f.purchases, 2);
        // Invoice 2 is cancelled, so its 9000 is left out. The amount paid is derived from what
        // remains: 3500.5 - 700.5 = 2800.
        QCOMPARE(f.total, 1000.0 + 2500.5);
        QCOMPARE(f.due, 700.5);
        QCOMPARE(f.paid, 2800.0);
        // Quantities are added over the lines of invoices 1 and 3, fractions included, for 7.5.
        // The 10 pieces of the cancelled purchase would make it 17.5.
        QCOMPARE(f.units, 2.0 + 4 + 1.5);
        // The same figures once the rows' words (and with them their units) are read.
        QList<PurchaseListRow> rows = purchaseListRows(list);
        // The reference matters: the words are written into the row itself, and a copy would leave
        // rows unchanged. r.purchase finds the matching record, since rows need not be in the
        // order of the list.
        for (PurchaseListRow& r : rows)
            addPurchaseSearchWords(r, list.at(r.purchase));
        // Units can be known to the rows by now or still have to be taken from the purchases; both
        // ways must end at the same sum.
        const PurchaseListFigures read = purchaseListFigures(rows, list, march());
        QCOMPARE(read.units, f.units);
        QCOMPARE(read.total, f.total);
    }

    // A filter narrows another when its text extends the other's and the rest is equal: "riz"
    // contains "ri", so its matches are among those of "ri". The reverse does not hold. A changed
    // supplier or status answers false, even where the result would be a smaller set, as with due
    // after all.
    void narrowing() {
        const PurchaseListFilter a = PurchaseListFilter::of(march(), PurchaseStatus::all, "ri");
        const PurchaseListFilter b = PurchaseListFilter::of(march(), PurchaseStatus::all, "riz");
        QVERIFY(b.narrows(a));
        QVERIFY(!a.narrows(b));
        QVERIFY(!PurchaseListFilter::of(march("x"), PurchaseStatus::all, "riz").narrows(a));
        QVERIFY(!PurchaseListFilter::of(march(), PurchaseStatus::due, "riz").narrows(a));
    }

    // Quantities are text, so each one is converted before adding. One that is empty or no number
    // adds 0 and does not spoil the rest: "abc", "" and "3" give 3.
    void units_data() {
        QTest::addColumn<QStringList>("quantities");
        QTest::addColumn<double>("units");
        QTest::newRow("none") << QStringList{} << 0.0;
        QTest::newRow("whole and decimal") << QStringList{"2", "2.5"} << 4.5;
        QTest::newRow("not a number counts 0") << QStringList{"abc", "", "3"} << 3.0;
    }
    void units() {
        QFETCH(QStringList, quantities);
        QFETCH(double, units);
        Purchase p;
        for (const QString& q : quantities)
            p.lines << line("X", q);
        QCOMPARE(boughtUnits(p.make()), units);
    }

    // Exact repeats are dropped and the order is by character code, with capitals before small
    // letters. "Ameth" and "ameth" both stay as separate entries, although the scope treats two
    // such spellings as the same supplier.
    void supplierEntries() {
        QList<CustomerModel> suppliers;
        for (const char* name : {"sotrac", "Sodibe", "Ameth", "Sodibe", "ameth"}) {
            CustomerModel c;
            c.customerName = name;
            suppliers << c;
        }
        QCOMPARE(supplierNames(suppliers), (QStringList{"Ameth", "Sodibe", "ameth", "sotrac"}));
    }

    // The plural starts at two, so 0 and 1 both read "article". The phone follows after a middle
    // dot, and an empty phone leaves out the dot as well.
    void lineCount_data() {
        QTest::addColumn<int>("lines");
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0 << ""
                              << "0 article";
        QTest::newRow("one") << 1 << ""
                             << "1 article";
        QTest::newRow("two with phone") << 2 << "77" << QString::fromUtf8("2 articles · 77");
    }
    void lineCount() {
        QFETCH(int, lines);
        QFETCH(QString, phone);
        QFETCH(QString, text);
        QCOMPARE(lineCountText(lines, phone), text);
    }

private:
    // One purchase for each status: 1 is paid, 2 is cancelled and 3 has an amount due. They are
    // returned oldest first, the reverse of the expected display order, so a missing sort would
    // show. Changing a value here changes the expected figures and search results above.
    static QList<PurchaseTransactionModel> three() {
        Purchase a;
        a.invoice = "1";
        a.date = "2026-03-02 09:00:00.000";
        a.phone = "7701";
        a.seller = "Moussa";
        a.lines = {line("Riz parfumé", "2")};
        Purchase b;
        b.invoice = "2";
        b.date = "2026-03-05 09:00:00.000";
        b.canceled = true;
        // Total and quantity are much larger than in the other two purchases, so counting this one
        // by mistake is obvious in the sums.
        b.total = 9000;
        b.lines = {line("Riz brisé", "10")};
        Purchase c;
        c.invoice = "3";
        c.date = "2026-03-09 09:00:00.000";
        c.supplier = "Sotrac";
        c.total = 2500.5;
        c.due = 700.5;
        // Two lines in one purchase, one with a fraction, show that units are summed over lines
        // and not rounded.
        c.lines = {line("HUILE", "4"), line("Sucre", "1.5")};
        return {a.make(), b.make(), c.make()};
    }
};

// No application object is created; the rules under test work on plain values and dates.
QTEST_APPLESS_MAIN(TestPurchaseListFilter)
#include "tst_purchase_list_filter.moc"
