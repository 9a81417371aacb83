/*
 * Drives the purchase save end to end against a test cloud and checks what is left in its
 * database. Before each test one shop is rewritten to a known state; a test then builds a cart,
 * submits it, often with a fault planted on one request, and usually submits the same request
 * object again. The key inside that request ties the presses together, so the second one must
 * finish the first purchase instead of adding another. The cash journal runs beside the purchase,
 * so it has to be idle before balances and entries are read. Most scenarios end in one shared
 * check that compares stock, prices, counter, balance, journal and supplier due with the values a
 * single purchase gives.
 */
#include "app_harness.h"
#include "core/http/cloud_request.h"
#include "core/notices.h"
#include "core/session.h"
#include "core/util/json.h"
#include "model/purchase_cart.h"
#include "repository/exact_writes.h"
#include "screens/auth/login_repo.h"
#include "screens/user_role/user_role_service.h"
#include "services/cash_journal.h"
#include "services/purchase_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QWidget>
#include <cmath>
#include <vector>

using namespace tindrel;
using namespace std::chrono_literals;

// Declared as metatypes because refusedStep passes both enums through addColumn and QFETCH, which
// look the column type up in Qt's metatype system.
Q_DECLARE_METATYPE(PurchaseOutcome::Status)
Q_DECLARE_METATYPE(PurchaseStep)

namespace {

// Builds the catalogue copy the cart works from, not what the database holds. Pain gets stock 12
// here while init stores 5, so the 7 expected after buying 2 shows that the stock is raised from
// the stored value and not from the cart's copy.
ProductModel product(const QString& code, const QString& name, const QString& purchase) {
    ProductModel p;
    p.productCode = code;
    p.productName = name;
    p.productSalePrice = "1500";
    p.productPurchasePrice = purchase;
    p.productDealerPrice = "1400";
    p.productWholeSalePrice = "1300";
    p.productStock = "12";
    return p;
}

// Mirrors customer c1 as init stores it: same phone, which chooseSupplier is given to pick the
// supplier, and the same due of 1000.
CustomerModel sow() {
    CustomerModel c;
    c.customerName = "Sow";
    c.phoneNumber = "70";
    c.type = "Fournisseur";
    c.dueAmount = "1000";
    return c;
}

// One purchase from the cart: Cola x3 at 1200 (sale 1600, dealer 1450,
// wholesale empty; serial numbers S0, held already, S1 and a blank), Pain x2
// at 250.5; discount 101: total 4000.
PurchaseRequest request(const QString& received) {
    // The total is 3 x 1200 + 2 x 250.5 = 3600 + 501 = 4101, less the discount of 101, so 4000.
    // Nearly every expected balance and due below is worked out from that figure.
    PurchaseCart cart;
    const QList<ProductModel> catalogue{product("A1", "Cola", "1000"), product("B2", "Pain", "250.5")};
    cart.addByCode("A1", catalogue);
    cart.typeQuantity(0, "3");
    // Order is purchase, sale, dealer, wholesale. The empty wholesale price must overwrite the
    // stored 1300 with an empty text, which checkOnce verifies.
    cart.setLinePrices(0, {"1200", "1600", "1450", ""});
    cart.addSerial(0, "S0");
    cart.addSerial(0, "S1");
    cart.addByCode("B2", catalogue);
    // Raises the second line, Pain, from the one unit added by code to 2. Its price is not typed,
    // so it stays at the catalogue's 250.5.
    cart.plus(1);
    cart.chooseSupplier("70", {sow()});
    cart.typeDiscountAmount("101");
    const PurchaseCart::Checkout out = cart.checkout(1, "2026-03-05 14:07:09.123456");
    PurchaseRequest r;
    // Each call makes a new key, so two calls are two purchases. To play a second press on the
    // same purchase, a test must keep the returned request and submit it again.
    r.key = ExactWrites::newKey();
    r.record = out.record;
    // The list is changed as a copy and has to be assigned back, or the blank serial number would
    // never be in the record.
    QList<ProductModel> lines = r.record.productList.value();
    lines[0].serialNumber << " "; // a blank number never reaches the product
    r.record.productList = lines;
    applyPurchasePayment(r.record, {received, QString::fromUtf8("Espèce (Cash)"), "Admin"});
    return r;
}

// Against the total of 4000 this leaves a shop balance of 100000 - 3000 = 97000 and a supplier due
// of 1000 + 1000 = 2000. Those two results are written as literals in many tests, so they have to
// change together with this amount.
const QString kPartPaid = "3000"; // due 1000

} // namespace

// The save of a purchase against tindrel-cloud: every effect once, whatever
// fails or whatever answer is lost, and a second press that finishes the job.
class TestPurchaseService : public QObject {
    Q_OBJECT
private slots:
    // Runs once: all tests share this owner account, and init restores its data between them.
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        m_account = m_app.signInNewOwner();
        QVERIFY2(m_account.valid(), qPrintable(m_app.errorString()));
        // Must stay below the 2500 ms delay used by the "late" rows of lostAnswer, or those
        // answers would arrive in time and no loss would be tested.
        CloudRequest::config().timeout = 1500ms;
        CloudRequest::config().connectionRetryPause = 50ms;
        // Notices are swallowed, as the tests judge the outcome and the stored data only.
        setNoticeHandler([](NoticeKind, const QString&) {});
    }

    // Puts the shop back to its starting state before every test and every data row.
    // subUserWithPurchasePermissionOnly also calls it directly to start again in the middle of a
    // test. The numbers here (counter 17, balance 100000, stocks 12 and 5, due 1000) are the base
    // of the expected values in the whole class.
    void init() {
        QVERIFY(m_app.cloud().resetControl());
        QVERIFY(m_app.cloud().adminPut("/" + m_account.uid + "/Personal Information",
                                       R"({"companyName":"Boutique","purchaseInvoiceCounter":17,)"
                                       R"("remainingShopBalance":100000})"));
        // Cola starts with prices and serial number S0, so overwriting and duplicates can be seen.
        // Pain starts with neither: after a purchase it must have gained its purchase price but
        // still no serialNumber field.
        QVERIFY(m_app.cloud().adminPut("/" + m_account.uid + "/Products",
                                       R"({"p1":{"productName":"Cola","productCode":"A1","productStock":"12",)"
                                       R"("productPurchasePrice":"1000","productSalePrice":"1500",)"
                                       R"("productDealerPrice":"1400","productWholeSalePrice":"1300",)"
                                       R"("serialNumber":["S0"]},)"
                                       R"("p2":{"productName":"Pain","productCode":"B2","productStock":"5"}})"));
        QVERIFY(m_app.cloud().adminPut("/" + m_account.uid + "/Customers",
                                       R"({"c1":{"customerName":"Sow","phoneNumber":"70","type":"Fournisseur",)"
                                       R"("due":"1000"}})"));
        // Writing null deletes a node in the Realtime Database, so a later count of one purchase
        // and one journal entry can only come from the test itself.
        for (const char* node : {"Purchase Transition", "Daily Transaction"})
            QVERIFY(m_app.cloud().adminPut("/" + m_account.uid + "/" + node, "null"));
        // Comes last so that the seeding writes do not show up in the request sequences that tests
        // compare.
        QVERIFY(m_app.cloud().clearLog());
    }

    // Some tests return without waiting for the journal. Draining it here keeps a late balance or
    // entry write from landing in the next test's fresh data, and an entry still pending fails the
    // test that left it.
    void cleanup() {
        waitJournal();
        QCOMPARE(CashJournal::instance().pendingCount(), 0);
    }

    // The balance falls by what the shop really pays: 5000 received with 1000 change costs 4000,
    // so 96000 remains. The supplier's due rises by the unpaid part: 2999.5 paid leaves 1000.5, so
    // 1000 becomes 2000.5.
    void fullPurchase_data() {
        QTest::addColumn<QString>("received");
        QTest::addColumn<double>("change");
        QTest::addColumn<double>("due");
        QTest::addColumn<double>("balance");
        QTest::addColumn<QString>("supplierDue");
        QTest::newRow("paid") << "4000" << 0.0 << 0.0 << 96000.0 << "1000";
        QTest::newRow("part paid") << kPartPaid << 0.0 << 1000.0 << 97000.0 << "2000";
        QTest::newRow("nothing paid") << "" << 0.0 << 4000.0 << 100000.0 << "5000";
        QTest::newRow("paid over") << "5000" << 1000.0 << 0.0 << 96000.0 << "1000";
        QTest::newRow("decimals") << "2999.5" << 0.0 << 1000.5 << 97000.5 << "2000.5";
    }
    void fullPurchase() {
        QFETCH(QString, received);
        QFETCH(double, change);
        QFETCH(double, due);
        QFETCH(double, balance);
        QFETCH(QString, supplierDue);
        const PurchaseRequest r = request(received);
        const PurchaseOutcome out = awaitTask(submitPurchase(r));
        QCOMPARE(out.status, PurchaseOutcome::Status::Saved);
        QCOMPARE(out.message(), QString("Ajouté avec succès"));
        QVERIFY(out.goneText().isEmpty());
        QCOMPARE(out.record.invoiceNumber.value(), QString("17"));
        // Progress is kept under the key only while there is something left to finish; a fully
        // saved purchase must drop it.
        QVERIFY(!PurchaseService::instance().hasProgress(r.key));
        // In order: the supplier still stored (when owed), the number, the
        // record, the catalogue, each line's stock and prices then its serial
        // numbers, the supplier's due; the journal runs beside them.
        QStringList expected;
        // A purchase paid in full never reads or writes the supplier, so both Customers steps are
        // expected only when something is due.
        if (due > 0)
            expected << "GET Customers";
        // Cola has two GET and PATCH pairs, the first for stock and prices, the second for serial
        // numbers. Pain has no serial numbers and so only one pair.
        expected << "PUT Purchase Transition/" + r.key << "GET Products"
                 << "GET Products/p1"
                 << "PATCH Products/p1"
                 << "GET Products/p1"
                 << "PATCH Products/p1"
                 << "GET Products/p2"
                 << "PATCH Products/p2";
        if (due > 0)
            expected << "GET Customers/c1"
                     << "PATCH Customers/c1";
        QStringList sequence;
        for (const QString& line : requests()) {
            // The journal's requests may fall anywhere between the others, so they cannot be part
            // of a fixed order. The balance shares its node with the invoice counter, so the
            // counter's requests are left out too; checkOnce covers the value of both.
            if (!line.contains("Personal Information") && !line.contains("Daily Transaction"))
                sequence << line;
        }
        QCOMPARE(sequence, expected);
        waitJournal();
        checkOnce(r.key, balance, supplierDue);
        const QJsonObject stored = m_app.cloud().get(url("Purchase Transition/" + r.key)).object();
        QCOMPARE(stored.value("totalAmount").toDouble(), 4000.0);
        QCOMPARE(stored.value("discountAmount").toDouble(), 101.0);
        QCOMPARE(stored.value("returnAmount").toDouble(), change);
        QCOMPARE(stored.value("dueAmount").toDouble(), due);
        QCOMPARE(stored.value("isPaid").toBool(), !(due > 0));
        QCOMPARE(stored.value("sellerName").toString(), QString("Admin"));
        const double paid = stored.value("amountReceipt").toDouble();
        // What was received, less the change, plus what is still due must give the total. For the
        // overpaid row that is 5000 - 1000 + 0 = 4000. The small tolerance absorbs floating point
        // error.
        QVERIFY(std::fabs(paid - change + due - 4000) < 1e-6);
        const QJsonObject line = stored.value("productList").toArray().at(0).toObject();
        // In a stored purchase line productStock is the quantity bought, 3, and not the product's
        // stock, which is 15 by now.
        QCOMPARE(line.value("productStock").toString(), QString("3"));
        QCOMPARE(line.value("productPurchasePrice").toString(), QString("1200"));

        // A press after the save finished (the key kept by mistake): still once.
        QCOMPARE(awaitTask(submitPurchase(r)).status, PurchaseOutcome::Status::Saved);
        waitJournal();
        // By now the progress is gone, so the repeat has to be recognised from what the cloud
        // already stores. Any doubled effect would show as stock 18, counter 19 or a second
        // journal entry.
        checkOnce(r.key, balance, supplierDue);
    }

    // A refusal at one step: the first press stops or reports it, the second
    // press completes, and nothing is counted twice.
    void refusedStep_data() {
        // The rows split at the purchase record. A failure up to and including it means NotSaved;
        // a failure after it means the purchase exists and the rest is reported as
        // SavedWithFailures.
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("match");
        QTest::addColumn<PurchaseOutcome::Status>("first");
        QTest::addColumn<PurchaseStep>("step");
        using S = PurchaseOutcome::Status;
        QTest::newRow("supplier list") << "GET"
                                       << "Customers" << S::NotSaved << PurchaseStep::Supplier;
        QTest::newRow("invoice number") << "PATCH"
                                        << "Personal Information" << S::NotSaved << PurchaseStep::Number;
        QTest::newRow("purchase record") << "PUT"
                                         << "Purchase Transition" << S::NotSaved << PurchaseStep::Record;
        QTest::newRow("catalogue") << "GET"
                                   << "Products" << S::SavedWithFailures << PurchaseStep::Catalogue;
        QTest::newRow("stock") << "PATCH"
                               << "Products/p1" << S::SavedWithFailures << PurchaseStep::Stock;
        QTest::newRow("due") << "PATCH"
                             << "Customers/c1" << S::SavedWithFailures << PurchaseStep::Due;
    }
    void refusedStep() {
        QFETCH(QString, method);
        QFETCH(QString, match);
        QFETCH(PurchaseOutcome::Status, first);
        QFETCH(PurchaseStep, step);
        // With times 0 the fault has no limit, so retries inside the first press fail as well. It
        // lasts until clearFaults, which must come before the second press.
        QVERIFY(m_app.cloud().addFault(
                    {{"method", method}, {"match", match}, {"action", "status"}, {"status", 503}, {"times", 0}}) > 0);
        const PurchaseRequest r = request(kPartPaid);
        const PurchaseOutcome out = awaitTask(submitPurchase(r));
        QCOMPARE(out.status, first);
        QVERIFY(out.failed.contains(step));
        QVERIFY(!out.message().isEmpty());
        QVERIFY(out.message() != QString("Ajouté avec succès"));
        QVERIFY(m_app.cloud().clearFaults());
        waitJournal();
        const QJsonObject purchases = m_app.cloud().get(url("Purchase Transition")).object();
        if (first == PurchaseOutcome::Status::NotSaved) {
            // A purchase not stored writes nothing else: no stock, price, journal or due.
            QVERIFY(purchases.isEmpty());
            QCOMPARE(product("p1").value("productStock").toString(), QString("12"));
            QCOMPARE(product("p1").value("productPurchasePrice").toString(), QString("1000"));
            QCOMPARE(supplierDue(), QString("1000"));
            QVERIFY(m_app.cloud().get(url("Daily Transaction")).object().isEmpty());
            // When the record was refused the number 17 had already been taken, so the counter
            // stands at 18. It is kept for this request, and the second press must reuse 17
            // without taking 18. In the earlier failures no number was taken.
            QCOMPARE(profile().value("remainingShopBalance").toDouble(), 100000.0);
            // The counter moves only with a number kept for this purchase's next press.
            QCOMPARE(profile().value("purchaseInvoiceCounter").toInt(), step == PurchaseStep::Record ? 18 : 17);
        } else {
            // The record is stored under the request's own key, which is what lets a later press
            // find it.
            QCOMPARE(purchases.keys(), QStringList{r.key});
            // The steps after the failed one ran.
            QCOMPARE(product("p2").value("productStock").toString() == "7", step != PurchaseStep::Catalogue);
            // Each comparison expects the effect in every row but the one that broke it. A failed
            // Cola write still lets Pain go from 5 to 7 and the due to 2000, while without the
            // catalogue no stock can be raised at all but the due still is.
            QCOMPARE(supplierDue() == "2000", step != PurchaseStep::Due);
            if (step == PurchaseStep::Stock)
                QCOMPARE(out.unraisedStock, QStringList{"Cola"});
        }

        // The same request is submitted again with the fault gone. Steps done by the first press
        // must be skipped and only the missing ones applied.
        const PurchaseOutcome again = awaitTask(submitPurchase(r));
        QCOMPARE(again.status, PurchaseOutcome::Status::Saved);
        QCOMPARE(again.record.invoiceNumber.value(), QString("17"));
        waitJournal();
        checkOnce(r.key, 97000, "2000");
    }

    // An answer lost after the write was applied, at each step, then a second press.
    void lostAnswer_data() {
        // The fault picks the nth matching request. Personal Information is patched first for the
        // invoice number and then for the balance, and Products/p1 first for stock and prices and
        // then for serial numbers, so nth 1 and 2 reach different steps. Reordering those writes
        // in the service would make the rows test something other than their names say.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("match");
        QTest::addColumn<int>("nth");
        QTest::addColumn<int>("times");
        QTest::addColumn<bool>("stops"); // the first press cannot tell the purchase is stored
        // "drop" applies the write and cuts the connection; "late" applies it and answers after
        // the client has given up. In both the data is already changed, so a blind retry of an
        // increase would count twice.
        for (const QString f : {"drop", "late"}) {
            const QByteArray n = f.toLatin1();
            QTest::addRow("invoice number, %s", n.data()) << f << "PATCH"
                                                          << "Personal Information" << 1 << 1 << false;
            QTest::addRow("purchase record, %s", n.data()) << f << "PUT"
                                                           << "Purchase Transition" << 1 << 1 << false;
            QTest::addRow("stock and prices, %s", n.data()) << f << "PATCH"
                                                            << "Products/p1" << 1 << 1 << false;
            QTest::addRow("serial numbers, %s", n.data()) << f << "PATCH"
                                                          << "Products/p1" << 2 << 1 << false;
            QTest::addRow("balance, %s", n.data()) << f << "PATCH"
                                                   << "Personal Information" << 2 << 1 << false;
            QTest::addRow("journal entry, %s", n.data()) << f << "PUT"
                                                         << "Daily Transaction" << 1 << 1 << false;
            QTest::addRow("supplier due, %s", n.data()) << f << "PATCH"
                                                        << "Customers/c1" << 1 << 1 << false;
        }
        // Every answer lost: the first press cannot know, the second finds the purchase.
        QTest::newRow("purchase record, every answer") << "drop"
                                                       << "PUT"
                                                       << "Purchase Transition" << 1 << 0 << true;
        QTest::newRow("stock, every answer") << "drop"
                                             << "PATCH"
                                             << "Products/p1" << 1 << 0 << false;
    }
    void lostAnswer() {
        QFETCH(QString, fault);
        QFETCH(QString, method);
        QFETCH(QString, match);
        QFETCH(int, nth);
        QFETCH(int, times);
        QFETCH(bool, stops);
        if (fault == "drop")
            QVERIFY(m_app.cloud().applyThenDrop(method, match, nth, times) > 0);
        else
            QVERIFY(m_app.cloud().applyThenDelay(method, match, 2500, nth, times) > 0);
        const PurchaseRequest r = request(kPartPaid);
        const PurchaseOutcome out = awaitTask(submitPurchase(r));
        if (stops) {
            // The record is in fact stored, but with no answer at all the client cannot know it.
            // It must report NotSaved and hold back stock and due, leaving them to the second
            // press.
            QCOMPARE(out.status, PurchaseOutcome::Status::NotSaved);
            // Unanswered: nothing after the record is written.
            QCOMPARE(product("p1").value("productStock").toString(), QString("12"));
            QCOMPARE(supplierDue(), QString("1000"));
        } else {
            // Only stored() is asked for, because the outcome may or may not list failures
            // depending on whether a retry got its answer.
            QVERIFY(out.stored());
        }
        waitJournal();
        QVERIFY(m_app.cloud().clearFaults());
        // A journal write whose answers were lost may still be pending. It is retried once the
        // faults are gone, and must settle without taking the money twice.
        CashJournal::instance().retryPending();
        waitJournal();
        QCOMPARE(awaitTask(submitPurchase(r)).status, PurchaseOutcome::Status::Saved);
        waitJournal();
        checkOnce(r.key, 97000, "2000");
    }

    // A second press while the first runs stores nothing.
    void secondPressWhileRunning() {
        // Holds the first purchase at its record long enough for the second press to find it still
        // running.
        QVERIFY(m_app.cloud().delayRequests("database", "Purchase Transition", 300, 0) > 0);
        const PurchaseRequest r = request(kPartPaid);
        // A QCoro task starts running when the function is called, not when it is awaited, so the
        // first purchase is already under way at the next line.
        QCoro::Task<PurchaseOutcome> first = submitPurchase(r);
        const PurchaseOutcome second = awaitTask(submitPurchase(r));
        QCOMPARE(second.status, PurchaseOutcome::Status::Busy);
        QCOMPARE(awaitTask(std::move(first)).status, PurchaseOutcome::Status::Saved);
        waitJournal();
        checkOnce(r.key, 97000, "2000");
    }

    // Two clients buying the same product at the same moment, answers lost or not.
    void clientsAtOnce_data() {
        QTest::addColumn<bool>("lost");
        QTest::newRow("answers kept") << false;
        QTest::newRow("answers lost") << true;
    }
    // Both purchases raise the same stored values, so an update lost to the other client would
    // show. Expected: Cola 12 + 3 + 3 = 18, Pain 5 + 2 + 2 = 9, counter 17 + 2 = 19, balance
    // 100000 - 2 x 4000 = 92000.
    void clientsAtOnce() {
        QFETCH(bool, lost);
        if (lost)
            QVERIFY(m_app.cloud().applyThenDrop("PATCH", "Products/p1", 1, 2) > 0);
        const QString tills[] = {ExactWrites::newKey(), ExactWrites::newKey()};
        std::vector<QCoro::Task<PurchaseOutcome>> running;
        for (const QString& till : tills) {
            // Each purchase is started under its own till id so that one process can stand for two
            // clients. The id has to be set before the submit, which starts at once, and is put
            // back after the loop.
            ExactWrites::setTillIdForTests(till);
            running.push_back(submitPurchase(request("4000")));
        }
        ExactWrites::setTillIdForTests({});
        QSet<QString> numbers;
        for (QCoro::Task<PurchaseOutcome>& task : running) {
            const PurchaseOutcome out = awaitTask(std::move(task));
            QCOMPARE(out.status, PurchaseOutcome::Status::Saved);
            numbers << out.record.invoiceNumber.value();
        }
        // Compared as a set because either client may get 17 first; what matters is that the
        // numbers differ and none is skipped.
        QCOMPARE(numbers, (QSet<QString>{"17", "18"}));
        QCOMPARE(product("p1").value("productStock").toString(), QString("18"));
        QCOMPARE(product("p2").value("productStock").toString(), QString("9"));
        // Both carts bring S0 and S1, yet each number is held once.
        QCOMPARE(product("p1").value("serialNumber").toArray(), (QJsonArray{"S0", "S1"}));
        QCOMPARE(profile().value("purchaseInvoiceCounter").toInt(), 19);
        waitJournal();
        QCOMPARE(m_app.cloud().get(url("Daily Transaction")).object().size(), 2);
        QCOMPARE(profile().value("remainingShopBalance").toDouble(), 92000.0);
    }

    // An item deleted from the catalogue while the cart was made is never
    // recreated; the others are raised and the page names it.
    void deletedProduct() {
        // The cart in request() still carries Pain from its own catalogue copy, which is how a
        // product deleted in the meantime looks to the service.
        QVERIFY(m_app.cloud().adminPut("/" + m_account.uid + "/Products/p2", "null"));
        const PurchaseRequest r = request(kPartPaid);
        const PurchaseOutcome out = awaitTask(submitPurchase(r));
        // A vanished product is not a failure: the status stays Saved, since another press could
        // not repair it, and the item is named in goneItems instead.
        QCOMPARE(out.status, PurchaseOutcome::Status::Saved);
        QCOMPARE(out.goneItems, QStringList{"Pain"});
        QCOMPARE(out.goneText(), QString::fromUtf8("Supprimé du catalogue entre-temps, stock non mis à jour : Pain."));
        QCOMPARE(m_app.cloud().get(url("Products/p2")).body, QByteArray("null"));
        QCOMPARE(product("p1").value("productStock").toString(), QString("15"));
        QCOMPARE(supplierDue(), QString("2000"));
    }

    // A supplier owed a due but deleted meanwhile: nothing is stored.
    void deletedSupplier() {
        QVERIFY(m_app.cloud().adminPut("/" + m_account.uid + "/Customers/c1", "null"));
        const PurchaseRequest r = request(kPartPaid);
        const PurchaseOutcome out = awaitTask(submitPurchase(r));
        QCOMPARE(out.status, PurchaseOutcome::Status::SupplierGone);
        QVERIFY(!out.stored());
        // The supplier is looked up before anything is written, so this single read is the whole
        // traffic: no invoice number is used up and no customer is recreated by the due update.
        QCOMPARE(requests(), QStringList{"GET Customers"});
        QVERIFY(m_app.cloud().get(url("Purchase Transition")).object().isEmpty());
        QCOMPARE(m_app.cloud().get(url("Customers/c1")).body, QByteArray("null"));
    }

    // Stored texts that are not plain numbers never stop the purchase.
    void lenientStockAndDue_data() {
        QTest::addColumn<QString>("storedStock");
        QTest::addColumn<QString>("storedDue");
        QTest::addColumn<QString>("stockAfter");
        QTest::addColumn<QString>("dueAfter");
        // Cola gains 3 and the due gains 1000, whatever the stored text: 12.5 gives 15.5, an empty
        // text counts as zero and gives 3 and 1000, and negatives are kept, so -4 gives -1 and
        // -200 gives 800.
        QTest::newRow("decimals") << "12.5"
                                  << "1500.5"
                                  << "15.5"
                                  << "2500.5";
        QTest::newRow("empty") << ""
                               << ""
                               << "3"
                               << "1000";
        QTest::newRow("negative") << "-4"
                                  << "-200"
                                  << "-1"
                                  << "800";
    }
    void lenientStockAndDue() {
        QFETCH(QString, storedStock);
        QFETCH(QString, storedDue);
        QFETCH(QString, stockAfter);
        QFETCH(QString, dueAfter);
        QVERIFY(m_app.cloud().adminPut("/" + m_account.uid + "/Products/p1/productStock", quoted(storedStock)));
        QVERIFY(m_app.cloud().adminPut("/" + m_account.uid + "/Customers/c1/due", quoted(storedDue)));
        QCOMPARE(awaitTask(submitPurchase(request(kPartPaid))).status, PurchaseOutcome::Status::Saved);
        QCOMPARE(product("p1").value("productStock").toString(), stockAfter);
        QCOMPARE(supplierDue(), dueAfter);
    }

    // Signed in as a sub-user whose role holds the purchase permission only.
    // A role without it is refused at the first write, and nothing is written.
    void subUserWithPurchasePermissionOnly() {
        // Both sub-users are created first, while the owner is still signed in; from then on the
        // test acts as one or the other.
        UserRoleModel buyer;
        buyer.purchasePermission = true;
        buyer.userTitle = "Acheteur";
        buyer.userRoleName = "achats";
        RoleChange made = awaitTask(createSubUser("acheteur@tindrel.test", "motdepasse", buyer));
        QVERIFY2(made.ok(), qPrintable(roleChangeText(made)));
        UserRoleModel seller;
        seller.salePermission = true;
        seller.userTitle = "Vendeur";
        seller.userRoleName = "ventes";
        made = awaitTask(createSubUser("vendeur@tindrel.test", "motdepasse", seller));
        QVERIFY2(made.ok(), qPrintable(roleChangeText(made)));

        QVERIFY(signInSubUser("vendeur@tindrel.test"));
        const PurchaseOutcome refused = awaitTask(submitPurchase(request(kPartPaid)));
        QCOMPARE(refused.status, PurchaseOutcome::Status::NotSaved);
        QVERIFY(refused.denied);
        QCOMPARE(refused.message(), kWriteDeniedText);
        waitJournal();
        QVERIFY(m_app.cloud().get(url("Purchase Transition")).object().isEmpty());
        // The counter update is the first write of a purchase, so an unchanged 17 shows that the
        // refusal came before any effect.
        QCOMPARE(profile().value("purchaseInvoiceCounter").toInt(), 17);
        QCOMPARE(product("p1").value("productStock").toString(), QString("12"));

        QVERIFY(signInSubUser("acheteur@tindrel.test"));

        // Paid in full, the purchase leaves the supplier alone; part paid, it also writes the due.
        // Running both shows that the purchase permission alone covers every node the save
        // touches.
        for (const QString& received : {QString("4000"), kPartPaid}) {
            init();
            const PurchaseRequest r = request(received);
            const PurchaseOutcome out = awaitTask(submitPurchase(r));
            QCOMPARE(out.status, PurchaseOutcome::Status::Saved);
            QVERIFY(!out.denied);
            waitJournal();
            checkOnce(r.key, received == kPartPaid ? 97000 : 96000, received == kPartPaid ? "2000" : "1000");
        }
        // A lost answer at the stock, then a second press: still once.
        init();
        QVERIFY(m_app.cloud().applyThenDrop("PATCH", "Products/p1", 1, 1) > 0);
        const PurchaseRequest r = request(kPartPaid);
        QVERIFY(awaitTask(submitPurchase(r)).stored());
        QVERIFY(m_app.cloud().clearFaults());
        QCOMPARE(awaitTask(submitPurchase(r)).status, PurchaseOutcome::Status::Saved);
        waitJournal();
        checkOnce(r.key, 97000, "2000");
    }

private:
    // Succeeds only if the session is a sub-user's and its userKey is the owner's uid. That makes
    // the sub-user work in the owner's shop, so the same paths and checks stay valid after the
    // switch.
    bool signInSubUser(const QString& email) {
        m_app.signOut();
        LogInRepo& repo = logInProvider();
        repo.email = email;
        repo.password = "motdepasse";
        QWidget screen;
        if (!awaitTask(repo.signIn(QPointer<QWidget>(&screen))))
            return false;
        return session().isSubUser && session().userKey == m_account.uid;
    }

    // Every effect of the one purchase under `key`, each exactly once.
    void checkOnce(const QString& key, double balance, const QString& due) {
        const QJsonObject purchases = m_app.cloud().get(url("Purchase Transition")).object();
        QCOMPARE(purchases.keys(), QStringList{key});
        QCOMPARE(purchases.value(key).toObject().value("invoiceNumber").toString(), QString("17"));
        const QJsonObject cola = product("p1");
        QCOMPARE(cola.value("productStock").toString(), QString("15"));
        QCOMPARE(cola.value("productPurchasePrice").toString(), QString("1200"));
        QCOMPARE(cola.value("productSalePrice").toString(), QString("1600"));
        QCOMPARE(cola.value("productDealerPrice").toString(), QString("1450"));
        QCOMPARE(cola.value("productWholeSalePrice").toString(), QString(""));
        // S0 was held already, the blank is left out.
        QCOMPARE(cola.value("serialNumber").toArray(), (QJsonArray{"S0", "S1"}));
        const QJsonObject pain = product("p2");
        QCOMPARE(pain.value("productStock").toString(), QString("7"));
        QCOMPARE(pain.value("productPurchasePrice").toString(), QString("250.5"));
        QVERIFY(!pain.contains("serialNumber"));
        const QJsonObject p = profile();
        QCOMPARE(p.value("purchaseInvoiceCounter").toInt(), 18);
        QCOMPARE(p.value("remainingShopBalance").toDouble(), balance);
        const QJsonObject journal = m_app.cloud().get(url("Daily Transaction")).object();
        // One entry is expected even when nothing was paid; its paymentOut is then 100000 - 100000
        // = 0.
        QCOMPARE(journal.size(), 1);
        const QJsonObject entry = journal.begin()->toObject();
        QCOMPARE(entry.value("id").toString(), QString("17"));
        QCOMPARE(entry.value("type").toString(), QString("Achat"));
        QCOMPARE(entry.value("paymentOut").toDouble(), 100000 - balance);
        QCOMPARE(entry.value("paymentIn").toDouble(), 0.0);
        QCOMPARE(supplierDue(), due);
    }

    // The end of submitPurchase does not mean the journal has finished. The macro keeps the event
    // loop running while it polls, so the journal can go on, and fails after 20 seconds.
    void waitJournal() { QTRY_VERIFY_WITH_TIMEOUT(CashJournal::instance().isIdle(), 20000); }

    // The logged requests as "METHOD path below the shop", without ".json" and query.
    QStringList requests() {
        QStringList out;
        const QString shop = "/" + m_account.uid + "/";
        for (const QJsonValue& v : m_app.cloud().requestLog()) {
            const QJsonObject o = v.toObject();
            QString path = QUrl::fromPercentEncoding(o.value("path").toString().toUtf8());
            path = path.section('?', 0, 0);
            if (path.startsWith(shop))
                path = path.mid(shop.size());
            if (path.endsWith(".json"))
                path.chop(5);
            out << o.value("method").toString() + " " + path;
        }
        return out;
    }

    // Makes a JSON string literal with proper escaping by writing a one-element array and cutting
    // its brackets: ["12.5"] becomes "12.5" with its quotes. An empty text gives a pair of quotes,
    // which is stored as an empty string and not as a deletion.
    static QByteArray quoted(const QString& text) {
        return QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    }

    QJsonObject product(const QString& key) { return m_app.cloud().get(url("Products/" + key)).object(); }
    QString supplierDue() { return m_app.cloud().get(url("Customers/c1")).object().value("due").toString(); }
    QJsonObject profile() { return m_app.cloud().get(url("Personal Information")).object(); }

    // Reads with the owner's token taken at sign-in, so the checks see the shop whichever sub-user
    // is signed in at the time.
    QUrl url(const QString& path) { return m_app.cloud().dbUrl(m_account.uid + "/" + path, m_account.idToken); }

    AppHarness m_app;
    CloudFixture::Account m_account;
};

// Supplies the application object and event loop that the coroutines, the polling and the QWidget
// in signInSubUser depend on.
QTEST_MAIN(TestPurchaseService)
#include "tst_purchase_service.moc"
