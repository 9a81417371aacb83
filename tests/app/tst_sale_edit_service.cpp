/*
 * Drives submitSaleEdit end to end against a test cloud and checks what is left in the shop's
 * data. A compact text such as "A1:3,B2:4" is turned into cart lines, request() wraps them with
 * the sale as first stored, and after the edit the tests read the cloud back through checkState().
 * Most expected figures are differences between the stored and the edited sale, applied to what
 * seed() wrote. init() wipes and seeds the shop before each test, so the numbers in one row never
 * depend on another. Tests that press twice submit the same request object, because its editId is
 * what marks both presses as one edit.
 */
#include "app_harness.h"
#include "core/http/cloud_request.h"
#include "core/session.h"
#include "core/util/json.h"
#include "model/sale_edit.h"
#include "repository/exact_writes.h"
#include "services/cash_journal.h"
#include "services/sale_edit_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace tindrel;
using namespace std::chrono_literals;

// QTest data columns travel through QVariant, so both enums are declared as metatypes before
// addColumn and QFETCH use them.
Q_DECLARE_METATYPE(SaleEditOutcome::Status)
Q_DECLARE_METATYPE(SaleEditStep)

namespace {

// seed() stores the sale under this key and request() sends it, so both have to use the same
// constant.
const QString kSaleKey = "-Nsale0000000000001";

// "A1:3" or "C3:2:R2|R3" (code, quantity, serial numbers); "M" sells without stock.
QList<AddToCartModel> lines(const QString& text) {
    QList<AddToCartModel> out;
    for (const QString& item : text.split(',', Qt::SkipEmptyParts)) {
        // Code, quantity and serials are separated by ':', which leaves '|' for the serials inside
        // the third part. parts.value() gives an empty string for a part left out, so "A1:5" ends
        // with no serial numbers.
        const QStringList parts = item.split(':');
        AddToCartModel line;
        line.productId = jsonString(parts[0]);
        line.productName = "Produit " + parts[0];
        line.quantity = parts.value(1).toLongLong();
        // Same price on each line, whatever the quantity. The sale totals in the tests are given
        // separately and are not the sum of these lines.
        line.subTotal = jsonString(QString("100"));
        line.productPurchasePrice = jsonString(QString("60"));
        // The line's own copy of the stock deliberately matches few of the seeded products: Pain
        // is seeded with 5. Its expected 6 after one unit comes back can only be reached from the
        // cloud's figure; starting from this copy would give 11.
        line.stock = 10;
        // Agrees with the productContext of the seeded product p3, whose stock must stay at "0" in
        // each checkState().
        if (parts[0] == "M")
            line.productContext = 1;
        line.setSerialNumbers(parts.value(2).split('|', Qt::SkipEmptyParts));
        out << line;
    }
    return out;
}

// The pending sale as stored: Cola x5, Pain x2, Radio x2 (R2, R3), Menu x1
// (no stock kept), Vieux x1 (product since deleted); 5000, 3000 still due.
const QString kStoredLines = "A1:5,B2:2,C3:2:R2|R3,M:1,X9:1";

SaleTransactionModel storedSale() {
    SaleTransactionModel s;
    // Name and phone are those of customer c1 in seed(). Change one side only and the due
    // corrections expected on c1 no longer apply.
    s.customerName = "Awa";
    s.customerPhone = "77";
    s.customerType = "Détaillant";
    s.invoiceNumber = "7";
    s.purchaseDate = "2026-12-01T10:00:00.000";
    // The three figures belong together: 5000 total less 2000 received leaves 3000 due.
    // checkState() relies on the 2000, and the expected customer dues rely on the 3000.
    s.totalAmount = 5000;
    s.amountReceipt = 2000;
    s.dueAmount = 3000;
    s.returnAmount = 0;
    s.vat = 0;
    s.serviceCharge = 0;
    s.discountAmount = 0;
    s.isPaid = false;
    s.pending = true;
    s.paymentType = "Espèce (Cash)";
    s.sellerName = "Admin";
    s.productList = lines(kStoredLines);
    return s;
}

SaleEditRequest request(const QString& editedLines, double total, double paid) {
    SaleEditRequest r;
    // Each call makes a new editId. To test a second press, keep the request and submit it again;
    // calling request() twice would describe two different edits.
    r.editId = ExactWrites::newKey();
    r.saleKey = kSaleKey;
    r.stored = storedSale();
    // Starts from the stored sale, so only the lines, the total and the payment differ between
    // r.stored and r.record.
    SaleTransactionModel edited = storedSale();
    edited.productList = lines(editedLines);
    edited.totalAmount = total;
    // paid is everything paid on the sale so far, including the 2000 already received. With paid
    // 2000 and total 5200 no new money comes in and 3200 is due; with 5000 of 5000 the due is 0
    // and 3000 is new money.
    const EditPaymentFigures f = editPaymentFigures(paid, total);
    r.record = editedSaleRecord(edited, f.due, "Mobile Money", "Admin");
    return r;
}

} // namespace

// Finishing a pending sale against tindrel-cloud: the sale rewritten at its
// own key, each stock, serial and due correction exactly once, whatever fails.
class TestSaleEditService : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        // One owner account serves the whole run; url() builds each address from its uid and
        // token.
        m_account = m_app.signInNewOwner();
        QVERIFY2(m_account.valid(), qPrintable(m_app.errorString()));
        // Must stay below the 2500 ms delay used in lostAnswer(), or the "late" answers would
        // arrive in time and those rows would test nothing.
        CloudRequest::config().timeout = 1500ms;
        CloudRequest::config().connectionRetryPause = 50ms;
    }

    void init() {
        // A movement of the last test still on its way would land in this one's shop.
        QVERIFY(QTest::qWaitFor([] { return CashJournal::instance().isIdle(); }, 30000));
        QVERIFY(m_app.cloud().resetControl());
        // An empty path is the root of this account's shop, so everything a former test wrote
        // goes, journal entries included.
        QCOMPARE(m_app.cloud().del(url("")).status, 200);
        // Seeding goes through the same cloud, which is why the log is cleared after it:
        // requests() must show only what the test itself caused.
        seed();
        QVERIFY(m_app.cloud().clearLog());
    }

    void edits_data() {
        QTest::addColumn<QString>("edited");
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("paid");
        QTest::addColumn<QString>("stocks"); // p1, p2, p4, p5
        QTest::addColumn<QStringList>("radioSerials");
        QTest::addColumn<QString>("due");
        // Paying the rest brings the sale's due from 3000 to 0, so the customer's 1500.5 falls by
        // 3000 to -1499.5. A negative due is an expected result here.
        QTest::newRow("nothing changed, rest paid")
            << kStoredLines << 5000.0 << 5000.0 << "10,5,3,8" << QStringList{"R1", "R2"} << "-1499.5";
        // Cola 5 to 3 gives 2 back (10 to 12), Pain 2 to 4 takes 2 more (5 to 3), and Menu has no
        // stock to move. The sale's due becomes 5200 - 2000 = 3200, which is 200 more than stored,
        // so 1500.5 becomes 1700.5.
        QTest::newRow("quantities changed")
            << "A1:3,B2:4,C3:2:R2|R3,M:3,X9:1" << 5200.0 << 2000.0 << "12,3,3,8" << QStringList{"R1", "R2"} << "1700.5";
        // Both radios return, 3 to 5. R2 is already in the seeded serial list and must not appear
        // twice, so only R3 is added.
        QTest::newRow("line removed, its serials back")
            << "A1:5,B2:2,M:1,X9:1" << 4800.0 << 2000.0 << "10,5,5,8" << QStringList{"R1", "R2", "R3"} << "1300.5";
        QTest::newRow("serial line lowered") << "A1:5,B2:2,C3:1:R2,M:1,X9:1" << 4900.0 << 2000.0 << "10,5,4,8"
                                             << QStringList{"R1", "R2", "R3"} << "1400.5";
        // Lampe has no stored line, so the whole quantity is taken off: 8 - 4 = 4.
        QTest::newRow("line added") << kStoredLines + ",D4:4" << 5400.0 << 2000.0 << "10,5,3,4"
                                    << QStringList{"R1", "R2"} << "1900.5";
        // X9 matches no seeded product. Removing its line changes the amounts (due 2900, customer
        // 1400.5) but has no stock to return to.
        QTest::newRow("deleted product's line removed")
            << "A1:5,B2:2,C3:2:R2|R3,M:1" << 4900.0 << 2000.0 << "10,5,3,8" << QStringList{"R1", "R2"} << "1400.5";
        // The quantity stays at 2, so the stock stays at 3 while the serial list still changes: R3
        // comes in and R1 goes out.
        QTest::newRow("serial swapped: the returned one back, the new one taken off")
            << "A1:5,B2:2,C3:2:R2|R1,M:1,X9:1" << 5000.0 << 2000.0 << "10,5,3,8" << QStringList{"R2", "R3"} << "1500.5";
        // Paid 5100 for a total of 5050: the due stops at 0 and the extra 50 is change, not money
        // kept. The journal therefore expects 5050 - 0 - 2000 = 3050.
        QTest::newRow("everything at once: the serial added is taken off")
            << "B2:1,D4:2,C3:3:R2|R3|R1,X9:2" << 5050.0 << 5100.0 << "15,6,2,6" << QStringList{"R2"} << "-1499.5";
    }
    void edits() {
        QFETCH(QString, edited);
        QFETCH(double, total);
        QFETCH(double, paid);
        QFETCH(QString, stocks);
        QFETCH(QStringList, radioSerials);
        QFETCH(QString, due);
        const SaleEditRequest r = request(edited, total, paid);
        const SaleEditOutcome out = awaitTask(submitSaleEdit(r));
        QCOMPARE(out.status, SaleEditOutcome::Status::Saved);
        QVERIFY(out.message().isEmpty());
        // A fully saved edit leaves no progress behind, which is why the same request is answered
        // with NotPending further down.
        QVERIFY(!SaleEditService::instance().hasProgress(r.editId));
        // The sale is written first, at its own key; nothing touches the product
        // without stock keeping, nor the deleted one; no counter (the cash
        // journal and balance move by the money taken: checkState).
        const QStringList log = requests();
        // The order matters: the sale is read to see that it may still be finished, then
        // rewritten, and only then do stock and dues follow. A refused sale can thus leave the
        // rest untouched.
        QCOMPARE(log.mid(0, 2),
                 (QStringList{"GET Sales Transition/" + kSaleKey, "PATCH Sales Transition/" + kSaleKey}));
        for (const QString& line : log.mid(2)) {
            QVERIFY2(!line.contains("Products/p3"), qPrintable(line));
            // Stock, dues and the balance move through their own changes (PATCH); nothing else is patched.
            QVERIFY2(!line.startsWith("POST"), qPrintable(line));
            QVERIFY2(!line.startsWith("PATCH") || line.startsWith("PATCH Products/") ||
                         line.startsWith("PATCH Customers/") || line.startsWith("PATCH Personal Information"),
                     qPrintable(line));
        }
        // Also waits until the cash journal is idle, so none of its writes can land after the log
        // is cleared for the second press.
        checkState(r, stocks, radioSerials, due);

        // Pressed again with the same edit (pages closed late): nothing moves twice.
        QVERIFY(m_app.cloud().clearLog());
        const SaleEditOutcome again = awaitTask(submitSaleEdit(r));
        QCOMPARE(again.status, SaleEditOutcome::Status::NotPending);
        checkState(r, stocks, radioSerials, due);
        // The log now also holds the reads made by checkState(), so the check is on the method
        // rather than on an empty log.
        for (const QString& line : requests())
            QVERIFY2(line.startsWith("GET"), qPrintable(line));
    }

    // A refusal at one step; the second press completes, nothing applied twice.
    void refusedStep_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("match");
        QTest::addColumn<int>("nth");
        QTest::addColumn<SaleEditOutcome::Status>("first");
        QTest::addColumn<SaleEditStep>("step");
        using S = SaleEditOutcome::Status;
        QTest::newRow("sale read") << "GET"
                                   << "Sales Transition" << 1 << S::NotSaved << SaleEditStep::Sale;
        QTest::newRow("sale write") << "PATCH"
                                    << "Sales Transition" << 1 << S::NotSaved << SaleEditStep::Sale;
        QTest::newRow("product list") << "GET"
                                      << "Products" << 1 << S::SavedWithFailures << SaleEditStep::Products;
        QTest::newRow("stock") << "PATCH"
                               << "Products/p1" << 1 << S::SavedWithFailures << SaleEditStep::Stock;
        // Radio's first write is its stock, the second its serial numbers.
        QTest::newRow("serials") << "PATCH"
                                 << "Products/p4" << 2 << S::SavedWithFailures << SaleEditStep::Serials;
        QTest::newRow("customer list") << "GET"
                                       << "Customers" << 1 << S::SavedWithFailures << SaleEditStep::Customers;
        QTest::newRow("due") << "PATCH"
                             << "Customers/c1" << 1 << S::SavedWithFailures << SaleEditStep::Due;
    }
    void refusedStep() {
        QFETCH(QString, method);
        QFETCH(QString, match);
        QFETCH(int, nth);
        QFETCH(SaleEditOutcome::Status, first);
        QFETCH(SaleEditStep, step);
        // The answer is a 503, a refusal without the write being applied, unlike lostAnswer()
        // where the write goes through and only its answer is lost.
        QVERIFY(m_app.cloud().addFault({{"method", method},
                                        {"match", match},
                                        {"action", "status"},
                                        {"status", 503},
                                        {"nth", nth},
                                        {"times", 0}}) > 0);
        // The mixed edit has work for each step: stock going up and down, a serial coming back and
        // a due that rises by 50. A step that is skipped therefore shows in the figures.
        const SaleEditRequest r = request(kMixed, 5050, 2000);
        const SaleEditOutcome out = awaitTask(submitSaleEdit(r));
        QCOMPARE(out.status, first);
        QVERIFY(out.failed.contains(step));
        QVERIFY(!out.message().isEmpty());
        // Lifted before the second press, which then has to finish the work left over.
        QVERIFY(m_app.cloud().clearFaults());
        if (first == SaleEditOutcome::Status::NotSaved) {
            // Nothing else is written for a sale that is not rewritten.
            QCOMPARE(sale().value("pending").toBool(), true);
            QCOMPARE(stock("p1"), QString("10"));
            QCOMPARE(due(), QString("1500.5"));
        } else {
            QCOMPARE(sale().value("pending").toBool(), false);
            // The steps after the failed one ran.
            QCOMPARE(stock("p5") == "6", step != SaleEditStep::Products);
            // Each line compares two booleans, so it fails both when a step that should have run
            // did not and when one ran that could not. Without the product list no stock can move,
            // but the due still does; without the customer list it is the other way round.
            QCOMPARE(stock("p4") == "4", step != SaleEditStep::Products);
            QCOMPARE(due() == "1550.5", step != SaleEditStep::Customers && step != SaleEditStep::Due);
        }
        // After a partial save the cloud's sale is no longer pending, yet the same request must
        // end in Saved and not in NotPending.
        const SaleEditOutcome again = awaitTask(submitSaleEdit(r));
        QCOMPARE(again.status, SaleEditOutcome::Status::Saved);
        // The same end state as an edit without any fault. A correction applied twice would show
        // at once, for instance Cola at 20 instead of 15.
        checkState(r, kMixedStocks, kMixedSerials, "1550.5");
    }

    // An answer lost after the write was applied, at each write, then a second press.
    void lostAnswer_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("match");
        QTest::addColumn<int>("nth");
        QTest::addColumn<int>("times");
        // "drop" loses the connection once the write is applied, "late" answers after the client
        // has given up. In both cases the client cannot tell whether its write counted.
        for (const QString f : {"drop", "late"}) {
            QTest::addRow("sale, %s", qPrintable(f)) << f << "PATCH"
                                                     << "Sales Transition" << 1 << 1;
            QTest::addRow("stock, %s", qPrintable(f)) << f << "PATCH"
                                                      << "Products/p1" << 1 << 1;
            QTest::addRow("serials, %s", qPrintable(f)) << f << "PATCH"
                                                        << "Products/p4" << 2 << 1;
            QTest::addRow("due, %s", qPrintable(f)) << f << "PATCH"
                                                    << "Customers/c1" << 1 << 1;
        }
        QTest::newRow("sale, every answer") << "drop"
                                            << "PATCH"
                                            << "Sales Transition" << 1 << 0;
        QTest::newRow("stock, every answer") << "drop"
                                             << "PATCH"
                                             << "Products/p5" << 1 << 0;
    }
    void lostAnswer() {
        QFETCH(QString, fault);
        QFETCH(QString, method);
        QFETCH(QString, match);
        QFETCH(int, nth);
        QFETCH(int, times);
        // Any fault name other than "drop" takes the delay branch, so a new kind of fault needs
        // its own case here.
        if (fault == "drop")
            QVERIFY(m_app.cloud().applyThenDrop(method, match, nth, times) > 0);
        else
            QVERIFY(m_app.cloud().applyThenDelay(method, match, 2500, nth, times) > 0);
        const SaleEditRequest r = request(kMixed, 5050, 2000);
        const SaleEditOutcome out = awaitTask(submitSaleEdit(r));
        // NotPending would mean that the edit's own write, whose answer was lost, had been taken
        // for a sale finished by someone else.
        QVERIFY(out.status != SaleEditOutcome::Status::NotPending);
        QVERIFY(m_app.cloud().clearFaults());
        // The first press may already recover by itself. It is pressed again only when it did not,
        // since a completed edit would answer NotPending.
        if (out.status != SaleEditOutcome::Status::Saved)
            QCOMPARE(awaitTask(submitSaleEdit(r)).status, SaleEditOutcome::Status::Saved);
        checkState(r, kMixedStocks, kMixedSerials, "1550.5");
    }

    // The sale deleted or finished elsewhere while it was being edited: nothing written.
    void saleNoLongerThere_data() {
        QTest::addColumn<QByteArray>("storedSale");
        QTest::addColumn<SaleEditOutcome::Status>("status");
        QTest::newRow("deleted") << QByteArray("null") << SaleEditOutcome::Status::Gone;
        QTest::newRow("finished elsewhere")
            << QByteArray(R"({"invoiceNumber":"7","pending":false})") << SaleEditOutcome::Status::NotPending;
        QTest::newRow("cancelled") << QByteArray(R"({"invoiceNumber":"7","pending":true,"canceled":true})")
                                   << SaleEditOutcome::Status::NotPending;
    }
    void saleNoLongerThere() {
        QFETCH(QByteArray, storedSale);
        QFETCH(SaleEditOutcome::Status, status);
        // Another sale carries the same invoice number: it is never the one written.
        QCOMPARE(m_app.cloud().put(url("Sales Transition/other"), R"({"invoiceNumber":"7","pending":true})").status,
                 200);
        // Writing null at a key removes the entry, which gives the "deleted" row its missing sale.
        QCOMPARE(m_app.cloud().put(url("Sales Transition/" + kSaleKey), storedSale).status, 200);
        QVERIFY(m_app.cloud().clearLog());
        // The request still carries the sale as pending, so the refusal has to come from what the
        // cloud holds now.
        const SaleEditRequest r = request(kMixed, 5050, 2000);
        const SaleEditOutcome out = awaitTask(submitSaleEdit(r));
        QCOMPARE(out.status, status);
        QVERIFY(out.message().contains("Rien n'a été modifié"));
        // The message is meant for the user and must not carry a request address.
        QVERIFY(!out.message().contains("http"));
        for (const QString& line : requests())
            QVERIFY2(line.startsWith("GET"), qPrintable(line));
        // Two fields were stored, so a size of 2 shows that nothing was added to the other sale.
        QCOMPARE(m_app.cloud().get(url("Sales Transition/other")).object().size(), 2);
        QCOMPARE(stock("p1"), QString("10"));
        QCOMPARE(due(), QString("1500.5"));
        QVERIFY(!SaleEditService::instance().hasProgress(r.editId));
    }

    void secondPressWhileRunning() {
        // Slows the first edit's access to the sale, so that it is still running when the second
        // press comes.
        QVERIFY(m_app.cloud().delayRequests("database", "Sales Transition", 300, 0) > 0);
        const SaleEditRequest r = request(kMixed, 5050, 2000);
        // A QCoro task starts running when it is called, not when it is awaited, so the first edit
        // is already under way on the next line.
        QCoro::Task<SaleEditOutcome> first = submitSaleEdit(r);
        QCOMPARE(awaitTask(submitSaleEdit(r)).status, SaleEditOutcome::Status::Busy);
        // The task can only be moved, not copied. The Busy answer must not have disturbed it: it
        // still ends in Saved with each change made once.
        QCOMPARE(awaitTask(std::move(first)).status, SaleEditOutcome::Status::Saved);
        checkState(r, kMixedStocks, kMixedSerials, "1550.5");
    }

    // A sub-user finishes its own sales only, checked against the sale as stored.
    void subUserOwnSalesOnly_data() {
        QTest::addColumn<QString>("storedSeller");
        QTest::addColumn<SaleEditOutcome::Status>("status");
        QTest::newRow("own sale") << "Fatou" << SaleEditOutcome::Status::Saved;
        QTest::newRow("owner's sale") << "Admin" << SaleEditOutcome::Status::NotOwn;
        QTest::newRow("another seller's") << "Moussa" << SaleEditOutcome::Status::NotOwn;
    }
    void subUserOwnSalesOnly() {
        QFETCH(QString, storedSeller);
        QFETCH(SaleEditOutcome::Status, status);
        // Changes only the seller's name inside the seeded sale; the rest stays as seed() wrote
        // it.
        QCOMPARE(m_app.cloud()
                     .put(url("Sales Transition/" + kSaleKey + "/sellerName"), "\"" + storedSeller.toUtf8() + "\"")
                     .status,
                 200);
        SaleEditRequest r = request(kMixed, 5050, 2000);
        r.stored.sellerName = QString("Fatou"); // what the list showed cannot widen the check
        session().isSubUser = true;
        session().subUserTitle = "Fatou";
        const SaleEditOutcome out = awaitTask(submitSaleEdit(r));
        // The session is shared by all tests and a failing QCOMPARE returns at once, so it is put
        // back before the first check.
        session().isSubUser = false;
        session().subUserTitle.clear();
        QCOMPARE(out.status, status);
        // The allowed sale has been rewritten, so the checks for untouched data below apply to
        // refusals only.
        if (status == SaleEditOutcome::Status::Saved)
            return;
        QVERIFY(out.message().contains("propres ventes"));
        QCOMPARE(sale().value("pending").toBool(), true);
        QCOMPARE(stock("p1"), QString("10"));
        QCOMPARE(due(), QString("1500.5"));
    }

    // The walk-in customer's sale moves no party's due.
    void walkInDueUntouched() {
        // With nothing paid the sale's due goes from 3000 to 5050. A named customer's due would
        // rise by 2050, so an unchanged 1500.5 means something.
        SaleEditRequest r = request(kMixed, 5050, 0);
        r.record.customerName = r.stored.customerName = QString("Indéfini");
        r.record.customerPhone = r.stored.customerPhone = QString("Indéfini");
        QCOMPARE(awaitTask(submitSaleEdit(r)).status, SaleEditOutcome::Status::Saved);
        QCOMPARE(due(), QString("1500.5"));
        // Compares whole log entries: the customer list is not even read.
        QVERIFY(!requests().contains("GET Customers"));
    }

private:
    // Cola 5 -> 0 (removed), Pain 2 -> 1, Radio 2 -> 1 (R3 back), Vieux kept,
    // D4 new x2: 5050, 3050 due.
    const QString kMixed = "B2:1,C3:1:R2,M:1,X9:1,D4:2";
    // In the order p1, p2, p4, p5: 10 + 5, 5 + 1, 3 + 1 and 8 - 2.
    const QString kMixedStocks = "15,6,4,6";
    // R3 is put after the seeded R1 and R2; checkState() compares the order too.
    const QStringList kMixedSerials{"R1", "R2", "R3"};

    void seed() {
        QCOMPARE(m_app.cloud().put(url("Personal Information"), R"({"remainingShopBalance":1000})").status, 200);
        // Stocks and dues are stored as text. Radio counts 3 in stock but lists two serials, so
        // stock and serial list are checked separately.
        QCOMPARE(m_app.cloud()
                     .put(url("Products"),
                          R"({"p1":{"productName":"Cola","productCode":"A1","productStock":"10"},)"
                          R"("p2":{"productName":"Pain","productCode":"B2","productStock":"5"},)"
                          R"("p3":{"productName":"Menu","productCode":"M","productStock":"0","productContext":1},)"
                          R"("p4":{"productName":"Radio","productCode":"C3","productStock":"3",)"
                          R"("serialNumber":["R1","R2"]},)"
                          R"("p5":{"productName":"Lampe","productCode":"D4","productStock":"8"}})")
                     .status,
                 200);
        QCOMPARE(m_app.cloud()
                     .put(url("Customers"),
                          R"({"c1":{"customerName":"Awa","phoneNumber":"77","type":"Détaillant","due":"1500.5"}})")
                     .status,
                 200);
        QJsonObject sale = QJsonDocument::fromJson(dumpJson(storedSale().toJson())).object();
        sale.insert("note", "kept"); // a field this version does not know is kept
        QCOMPARE(m_app.cloud().put(url("Sales Transition/" + kSaleKey), QJsonDocument(sale).toJson()).status, 200);
    }

    // Checks the whole shop after a completed edit. It expects a sale that is no longer pending,
    // so it does not suit refused edits.
    void checkState(const SaleEditRequest& r, const QString& stocks, const QStringList& radioSerials,
                    const QString& customerDue) {
        const QStringList s = stocks.split(',');
        QCOMPARE(stock("p1"), s[0]);
        QCOMPARE(stock("p2"), s[1]);
        QCOMPARE(stock("p3"), QString("0"));
        QCOMPARE(stock("p4"), s[2]);
        QCOMPARE(stock("p5"), s[3]);
        QStringList serials;
        for (const QJsonValue& v : m_app.cloud().get(url("Products/p4")).object().value("serialNumber").toArray())
            serials << v.toString();
        QCOMPARE(serials, radioSerials);
        QCOMPARE(due(), customerDue);
        const QJsonObject sales = m_app.cloud().get(url("Sales Transition")).object();
        // Exactly one sale: the edit rewrote it at its key and left no copy under a new one.
        QCOMPARE(sales.keys(), QStringList{kSaleKey});
        const QJsonObject stored = sales.value(kSaleKey).toObject();
        QCOMPARE(stored.value("pending").toBool(), false);
        QCOMPARE(stored.value("note").toString(), QString("kept"));
        QCOMPARE(stored.value("invoiceNumber").toString(), QString("7"));
        QCOMPARE(stored.value("totalAmount").toDouble(), r.record.totalAmount.value());
        QCOMPARE(stored.value("dueAmount").toDouble(), r.record.dueAmount.value());
        // Stays at the stored 2000 even when the rest is paid; the new money shows in dueAmount
        // and in the journal.
        QCOMPARE(stored.value("amountReceipt").toDouble(), 2000.0);
        QCOMPARE(stored.value("returnAmount").toDouble(), 0.0);
        QCOMPARE(stored.value("paymentType").toString(), QString("Mobile Money"));
        QCOMPARE(stored.value("productList").toArray().size(), r.record.productList->size());
        QVERIFY(!stored.contains("canceled"));
        // The money taken since the stored sale (2000 paid), once, as a "Vente".
        QVERIFY(QTest::qWaitFor([] { return CashJournal::instance().isIdle(); }, 30000));
        // Total less due is what the customer has paid in all, so taking off the stored 2000
        // leaves the new money: 5000 - 0 - 2000 = 3000, or 5050 - 3050 - 2000 = 0.
        const double moneyIn = r.record.totalAmount.value() - r.record.dueAmount.value() - 2000.0;
        const QJsonObject journal = m_app.cloud().get(url("Daily Transaction")).object();
        // No entry at all when no money moved, rather than an entry of 0.
        QCOMPARE(journal.size(), moneyIn == 0 ? 0 : 1);
        for (const QJsonValue& e : journal) {
            QCOMPARE(e.toObject().value("type").toString(), QString("Vente"));
            QCOMPARE(e.toObject().value("paymentIn").toDouble(), moneyIn);
        }
        QCOMPARE(m_app.cloud().get(url("Personal Information")).object().value("remainingShopBalance").toDouble(),
                 1000.0 + moneyIn);
    }

    // Turns the cloud's log into short entries in the order received, such as "PATCH Products/p1",
    // which the tests can compare directly.
    QStringList requests() {
        QStringList out;
        const QString shop = "/" + m_account.uid + "/";
        for (const QJsonValue& v : m_app.cloud().requestLog()) {
            const QJsonObject o = v.toObject();
            // Paths arrive percent-encoded, and names such as "Sales Transition" contain a space,
            // so they are decoded before any comparison.
            QString path = QUrl::fromPercentEncoding(o.value("path").toString().toUtf8());
            path = path.section('?', 0, 0);
            // A path outside this shop keeps its full form, so it stays visible in the log instead
            // of being dropped.
            if (path.startsWith(shop))
                path = path.mid(shop.size());
            if (path.endsWith(".json"))
                path.chop(5);
            out << o.value("method").toString() + " " + path;
        }
        return out;
    }

    // Returned as text, as stored, so "10" and "10.0" would count as different. A missing product
    // gives an empty string.
    QString stock(const QString& key) {
        return m_app.cloud().get(url("Products/" + key)).object().value("productStock").toString();
    }
    QString due() { return m_app.cloud().get(url("Customers/c1")).object().value("due").toString(); }
    QJsonObject sale() { return m_app.cloud().get(url("Sales Transition/" + kSaleKey)).object(); }
    QUrl url(const QString& path) { return m_app.cloud().dbUrl(m_account.uid + "/" + path, m_account.idToken); }

    AppHarness m_app;
    CloudFixture::Account m_account;
};

// The class with Q_OBJECT is declared in this .cpp, so its moc output has to be included here for
// the test to link.
QTEST_MAIN(TestSaleEditService)
#include "tst_sale_edit_service.moc"
