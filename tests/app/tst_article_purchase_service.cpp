/*
 * Saves and edits article purchases against a local server, breaks single requests on the way, and
 * then reads the shop back to see that each effect happened once. init() puts the same shop in
 * place before each test, newPurchase() and editOf() build the requests, and checkSavedOnce() and
 * checkEditedOnce() hold the expected end state. Most tests submit the same request object twice:
 * its key or edit id is what lets the second press finish the first one instead of adding to it.
 * The cash journal runs in the background, so waitJournal() must come before checks that depend on
 * it.
 */
#include "app_harness.h"
#include "core/http/cloud_request.h"
#include "core/notices.h"
#include "core/session.h"
#include "core/util/json.h"
#include "model/article_purchase.h"
#include "model/purchase_cart.h"
#include "model/purchase_edit.h"
#include "model/purchase_edit_cart.h"
#include "repository/exact_writes.h"
#include "screens/user_role/user_role_service.h"
#include "services/cash_journal.h"
#include "services/purchase_edit_service.h"
#include "services/purchase_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QWidget>
#include <cmath>

using namespace tindrel;
using namespace std::chrono_literals;

// Lets the data tables below carry these enums as columns for QFETCH.
Q_DECLARE_METATYPE(PurchaseOutcome::Status)
Q_DECLARE_METATYPE(PurchaseStep)

namespace {

// The article catalogue as the purchase screens read it.
ProductModel article(const QString& code, const QString& name, const QString& purchase) {
    // The prices differ from the 900 and 1500 that init() stores for a1, so checkSavedOnce() can
    // see that a save writes the new ones.
    ProductModel p;
    p.productCode = code;
    p.productName = name;
    p.productPurchasePrice = purchase;
    p.productSalePrice = "2000";
    p.productDealerPrice = "1800";
    p.productWholeSalePrice = "1700";
    p.productStock = "10";
    return p;
}

// The codes match the articles a1, b1 and c1 that init() stores. The order matters too: a later
// test drops "Sac" by its index 1.
QList<ProductModel> catalogue() {
    return {article("A", "Cable", "1000"), article("B", "Sac", "500"), article("C", "Clou", "250")};
}

// Same phone number and same due as the stored customer s1, which is the one whose due the save
// must raise.
CustomerModel sow() {
    CustomerModel c;
    c.customerName = "Sow";
    c.phoneNumber = "70";
    c.type = "Fournisseur";
    c.dueAmount = "1000";
    return c;
}

// A new article purchase: Cable x2 at 1000, Sac x5 at 500 (serial numbers S0,
// held already, S1 and a blank): total 4500, paid as `received`.
PurchaseRequest newPurchase(const QString& received) {
    // The first argument of the cart calls is the line's position, so "A" must be added before "B"
    // for the quantities 2 and 5 to land on the right lines.
    PurchaseCart cart;
    cart.addByCode("A", catalogue());
    cart.typeQuantity(0, "2");
    cart.addByCode("B", catalogue());
    cart.typeQuantity(1, "5");
    cart.addSerial(1, "S0");
    cart.addSerial(1, "S1");
    cart.chooseSupplier("70", {sow()});
    const PurchaseCart::Checkout out = cart.checkout(1, "2026-03-05 14:07:09.123456");
    PurchaseRequest r;
    // The key is made once per request. Submitting the same request again reuses it, while a
    // second call of this function stands for a different purchase.
    r.key = ExactWrites::newKey();
    r.book = PurchaseBook::articles();
    r.record = out.record;
    QList<ProductModel> lines = r.record.productList.value();
    // Put into the finished record directly, past the cart, so that the save itself has to drop
    // the blank.
    lines[1].serialNumber << " "; // a blank number never reaches the article
    r.record.productList = lines;
    // With 3000 received against a total of 4500, the record ends with 1500 due and nothing to
    // return.
    applyPurchasePayment(r.record, {received, QString::fromUtf8("Espèce (Cash)"), sellerName()});
    return r;
}

const QString kPartPaid = "3000"; // due 1500
// Fixed key for the tests that place a purchase in the shop themselves; a purchase saved by the
// app has its request's key instead.
const QString kEditKey = "ek1";

// The article purchase as stored under kEditKey: Cable x2, Sac x5, total 4500,
// 3000 paid, due 1500, number 5.
QByteArray storedPurchase() {
    // The amounts agree with each other, 3000 paid + 1500 due = 4500, and with the lines, 2 x 1000
    // + 5 x 500.
    QJsonObject o;
    o["customerName"] = "Sow";
    o["customerPhone"] = "70";
    o["customerType"] = "Fournisseur";
    o["invoiceNumber"] = "5";
    o["purchaseDate"] = "2026-03-05 14:07:09.123456";
    o["discountAmount"] = 0;
    o["totalAmount"] = 4500;
    o["amountReceipt"] = 3000;
    o["dueAmount"] = 1500;
    o["returnAmount"] = 0;
    o["isPaid"] = false;
    o["paymentType"] = QString::fromUtf8("Espèce (Cash)");
    o["sellerName"] = "Admin";
    // In a purchase line productStock is the quantity bought, not what the shop holds.
    QJsonObject a{
        {"productName", "Cable"}, {"productCode", "A"}, {"productStock", "2"}, {"productPurchasePrice", "1000"}};
    QJsonObject b{{"productName", "Sac"},
                  {"productCode", "B"},
                  {"productStock", "5"},
                  {"productPurchasePrice", "500"},
                  {"serialNumber", QJsonArray{"S0"}}};
    o["productList"] = QJsonArray{a, b};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The edit the article purchase screens make of it: A2, B5 -> A5, B3 and a new
// line C4, what stays due typed as `due`: stock +3, −2, +4.
PurchaseEditRequest editOf(const QByteArray& stored, const QString& due) {
    // Read through the app's own model, so the edit starts from what the stored JSON yields and
    // not from values set by hand.
    const PurchaseArticleTransactionModel purchase =
        PurchaseArticleTransactionModel::fromJson(*parseJson(QByteArrayView(stored)));
    PurchaseEditCart cart(purchaseOfArticlePurchase(purchase), {false, true});
    // The full catalogue is loaded here even when a test has deleted an article from the shop; it
    // is then the service that has to notice the gap.
    cart.tryLoad(catalogue());
    cart.typeQuantity(0, "5");
    cart.typeQuantity(1, "3");
    cart.addByCode("C", catalogue());
    cart.typeQuantity(2, "4");
    const PurchaseEditCart::EditCheckout out = cart.editCheckout();
    PurchaseEditRequest r;
    // Made once per request, like the key of a save: a second submit with the same id must not
    // move the stock again.
    r.editId = ExactWrites::newKey();
    r.book = PurchaseBook::articles();
    r.purchaseKey = kEditKey;
    // With "3000" typed as due, the paid amount becomes 7500 - 3000 = 4500.
    r.record = editedPurchaseRecord(out.record, due, QString::fromUtf8("Chèque"), sellerName());
    return r;
}

} // namespace

// The save and the edit of an article purchase against tindrel-cloud: the
// product purchase's services with the articles' book, every effect once.
class TestArticlePurchaseService : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        // The owner's uid is also the key of the shop, so the paths below start with it. The owner
        // stays signed in until the sub-user test changes the session.
        m_account = m_app.signInNewOwner();
        QVERIFY2(m_account.valid(), qPrintable(m_app.errorString()));
        // Short limits, so that the tests which lose an answer do not wait long for it.
        CloudRequest::config().timeout = 1500ms;
        CloudRequest::config().connectionRetryPause = 50ms;
        // Notices are swallowed; the tests judge the returned outcomes and the stored data.
        setNoticeHandler([](NoticeKind, const QString&) {});
    }

    // QTest calls this before each test function and each data row. The sub-user test also calls
    // it by hand to start again from the same shop; the writes go in as admin, so they do not
    // depend on who is signed in.
    void init() {
        QVERIFY(m_app.cloud().resetControl());
        // The two counters differ so that a save which used the wrong book would show: 5 must
        // become 6 while 40 stays. The balance of 100000 must fall by the amount paid.
        QVERIFY(m_app.cloud().adminPut("/" + m_account.uid + "/Personal Information",
                                       R"({"companyName":"Boutique","purchaseArticleInvoiceCounter":5,)"
                                       R"("purchaseInvoiceCounter":40,"remainingShopBalance":100000})"));
        // Each article starts with a stock of 10. Only b1 holds a serial number, S0, which the new
        // purchase brings again.
        QVERIFY(m_app.cloud().adminPut("/" + m_account.uid + "/Articles",
                                       R"({"a1":{"productName":"Cable","productCode":"A","productStock":"10",)"
                                       R"("productPurchasePrice":"900","productSalePrice":"1500"},)"
                                       R"("b1":{"productName":"Sac","productCode":"B","productStock":"10",)"
                                       R"("serialNumber":["S0"]},)"
                                       R"("c1":{"productName":"Clou","productCode":"C","productStock":"10"}})"));
        QVERIFY(m_app.cloud().adminPut("/" + m_account.uid + "/Customers",
                                       R"({"s1":{"customerName":"Sow","phoneNumber":"70","type":"Fournisseur",)"
                                       R"("due":"1000"}})"));
        // Storing null removes a node, so purchases and journal entries of the previous test are
        // gone.
        for (const char* node : {"Purchase Article Transition", "Purchase Transition", "Daily Transaction"})
            QVERIFY(m_app.cloud().adminPut("/" + m_account.uid + "/" + node, "null"));
        // Last, so that the log a test compares starts empty.
        QVERIFY(m_app.cloud().clearLog());
    }

    void cleanup() {
        // The journal is one instance for the whole program. An entry still on its way would write
        // into the next test's shop, so it must settle first, and none may be left pending.
        waitJournal();
        QCOMPARE(CashJournal::instance().pendingCount(), 0);
    }

    // The main road: a purchase saved, then edited from A2, B5 to A5, B3, C4.
    void saveThenEdit() {
        // Part paid on purpose: one save then touches the stock, the supplier's due, the journal
        // and the balance.
        const PurchaseRequest r = newPurchase(kPartPaid);
        const PurchaseOutcome out = awaitTask(submitPurchase(r));
        QCOMPARE(out.status, PurchaseOutcome::Status::Saved);
        QCOMPARE(out.message(), QString("Ajouté avec succès"));
        // The purchase takes the counter's value as it stood, 5, and the counter moves on to 6.
        QCOMPARE(out.record.invoiceNumber.value(), QString("5"));
        // The lines are checked before anything is stored, from the one read of
        // the catalogue that the stock then uses.
        QCOMPARE(writesAndReads(),
                 (QStringList{"GET Articles", "GET Customers", "PUT Purchase Article Transition/" + r.key,
                              "GET Articles/a1", "PATCH Articles/a1", "GET Articles/b1", "PATCH Articles/b1",
                              "GET Articles/b1", "PATCH Articles/b1", "GET Customers/s1", "PATCH Customers/s1"}));
        // submitPurchase() can return before the journal entry is written, and the check below
        // needs the entry and the new balance.
        waitJournal();
        checkSavedOnce(r.key);

        // The edit of the stored purchase.
        noteBeforeEdit();
        // Emptied so that the second list of requests holds the edit alone.
        QVERIFY(m_app.cloud().clearLog());
        // Built from the purchase as the save really stored it, not from storedPurchase(), so the
        // two services are tested on each other's data.
        const PurchaseEditRequest e =
            editOf(m_app.cloud().adminGet("/" + m_account.uid + "/Purchase Article Transition/" + r.key), "3000");
        PurchaseEditRequest edit = e;
        // editOf() aims at kEditKey, while this purchase lies under the key of its save.
        edit.purchaseKey = r.key;
        const PurchaseEditOutcome edited = awaitTask(submitPurchaseEdit(edit));
        QCOMPARE(edited.status, PurchaseEditOutcome::Status::Saved);
        // A clean edit says nothing, unlike a save, which reports its success.
        QVERIFY(edited.message().isEmpty());
        // Decreases first, then the new article, then the other increase; the
        // due moved by the change of the purchase's due; no journal, no counter.
        QCOMPARE(writesAndReads(),
                 (QStringList{"GET Purchase Article Transition/" + r.key, "PATCH Purchase Article Transition/" + r.key,
                              "GET Articles", "GET Articles/b1", "PATCH Articles/b1", "GET Articles/c1",
                              "PATCH Articles/c1", "GET Articles/a1", "PATCH Articles/a1", "GET Customers",
                              "GET Customers/s1", "PATCH Customers/s1"}));
        checkEditedOnce(r.key);
        // A press after the edit finished (the id kept by mistake): still once.
        QCOMPARE(awaitTask(submitPurchaseEdit(edit)).status, PurchaseEditOutcome::Status::Saved);
        // A second application would give stocks of 18, 11 and 18 instead of 15, 13 and 14.
        checkEditedOnce(r.key);
    }

    // A refusal at one step of the save, then a second press that finishes it.
    void saveRefused_data() {
        // The columns name the request to refuse, the status expected from the first press and the
        // step that must be listed as failed.
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("match");
        QTest::addColumn<PurchaseOutcome::Status>("first");
        QTest::addColumn<PurchaseStep>("step");
        using S = PurchaseOutcome::Status;
        // This row and the next two break a step that comes before the purchase is stored, so the
        // first press must end as NotSaved.
        QTest::newRow("catalogue check") << "GET"
                                         << "Articles" << S::NotSaved << PurchaseStep::Catalogue;
        QTest::newRow("invoice number") << "PATCH"
                                        << "Personal Information" << S::NotSaved << PurchaseStep::Number;
        QTest::newRow("purchase record") << "PUT"
                                         << "Purchase Article Transition" << S::NotSaved << PurchaseStep::Record;
        // From here on the record is already stored when the refusal comes, so the first press
        // ends as SavedWithFailures and names the step.
        QTest::newRow("stock") << "PATCH"
                               << "Articles/a1" << S::SavedWithFailures << PurchaseStep::Stock;
        // Same step as the row above but on b1, the article with serial numbers. By then a1 has
        // its new stock, which the second press must not raise again.
        QTest::newRow("serial numbers") << "PATCH"
                                        << "Articles/b1" << S::SavedWithFailures << PurchaseStep::Stock;
        QTest::newRow("supplier due") << "PATCH"
                                      << "Customers/s1" << S::SavedWithFailures << PurchaseStep::Due;
    }
    void saveRefused() {
        QFETCH(QString, method);
        QFETCH(QString, match);
        QFETCH(PurchaseOutcome::Status, first);
        QFETCH(PurchaseStep, step);
        // The fault must be in place before the first press; the request itself is built locally
        // and is not affected.
        QVERIFY(m_app.cloud().addFault(
                    {{"method", method}, {"match", match}, {"action", "status"}, {"status", 503}, {"times", 0}}) > 0);
        const PurchaseRequest r = newPurchase(kPartPaid);
        const PurchaseOutcome out = awaitTask(submitPurchase(r));
        QCOMPARE(out.status, first);
        // The failed step is listed, and the message must not be the one for full success.
        QVERIFY(out.failed.contains(step));
        QVERIFY(out.message() != QString("Ajouté avec succès"));
        QVERIFY(m_app.cloud().clearFaults());
        // For the rows where the purchase was stored, the journal may still be writing, and the
        // second press should start from a settled state.
        waitJournal();
        // A purchase that was not saved leaves no trace in the stock, the due or the journal. The
        // counter is not compared here; checkSavedOnce() later asks for number 5 and counter 6,
        // whatever the first press had taken.
        if (first == PurchaseOutcome::Status::NotSaved) {
            QVERIFY(m_app.cloud().get(url("Purchase Article Transition")).object().isEmpty());
            QCOMPARE(stock("a1"), QString("10"));
            QCOMPARE(supplierDue(), QString("1000"));
            QVERIFY(m_app.cloud().get(url("Daily Transaction")).object().isEmpty());
        }
        // The same request with the same key, so this finishes the first press and does not start
        // a new purchase.
        const PurchaseOutcome again = awaitTask(submitPurchase(r));
        QCOMPARE(again.status, PurchaseOutcome::Status::Saved);
        waitJournal();
        checkSavedOnce(r.key);
    }

    // An answer lost after the write was applied, then a second press.
    void saveLostAnswer_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("match");
        // Which of the matching requests loses its answer, needed because b1 is patched twice in
        // one save.
        QTest::addColumn<int>("nth");
        QTest::newRow("invoice number") << "PATCH"
                                        << "Personal Information" << 1;
        QTest::newRow("purchase record") << "PUT"
                                         << "Purchase Article Transition" << 1;
        // The first patch of b1 brings its stock and prices.
        QTest::newRow("stock and prices") << "PATCH"
                                          << "Articles/b1" << 1;
        // The second patch of b1 adds the serial number. The row above and this one break the same
        // path at different points.
        QTest::newRow("serial numbers") << "PATCH"
                                        << "Articles/b1" << 2;
        // This write belongs to the background journal, so it is the retry below that has to
        // settle it.
        QTest::newRow("journal entry") << "PUT"
                                       << "Daily Transaction" << 1;
        QTest::newRow("supplier due") << "PATCH"
                                      << "Customers/s1" << 1;
    }
    void saveLostAnswer() {
        QFETCH(QString, method);
        QFETCH(QString, match);
        QFETCH(int, nth);
        // The server carries out the write and then drops the answer, so the app cannot tell it
        // from a write that never arrived. Sending it again must not count twice.
        QVERIFY(m_app.cloud().applyThenDrop(method, match, nth, 1) > 0);
        const PurchaseRequest r = newPurchase(kPartPaid);
        // The outcome is left unchecked, since the rows break different steps; what counts is the
        // state after the second press.
        awaitTask(submitPurchase(r));
        waitJournal();
        QVERIFY(m_app.cloud().clearFaults());
        // Has the journal take up an entry whose answer was lost. The fault is cleared before
        // this, so the retry can get through.
        CashJournal::instance().retryPending();
        waitJournal();
        QCOMPARE(awaitTask(submitPurchase(r)).status, PurchaseOutcome::Status::Saved);
        waitJournal();
        // A write counted twice would show as a stock of 14 for a1, a due of 4000 or two journal
        // entries.
        checkSavedOnce(r.key);
    }

    // A line whose article is gone or whose stock is no number: nothing is
    // stored, no number taken, and the lines are named.
    void linesCheckedFirst_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("value");
        // Tells whether the save must refuse the lines; the next column is the article its message
        // must name.
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("named");
        // Storing null deletes the article, while the purchase still has a line for it.
        QTest::newRow("article deleted") << "Articles/b1" << QByteArray("null") << true << "Sac";
        QTest::newRow("stock a word") << "Articles/b1/productStock" << QByteArray(R"("dix")") << true << "Sac";
        QTest::newRow("stock NaN") << "Articles/a1/productStock" << QByteArray(R"("NaN")") << true << "Cable";
        QTest::newRow("stock Infinity") << "Articles/a1/productStock" << QByteArray(R"("Infinity")") << true << "Cable";
        QTest::newRow("stock empty, read as 0") << "Articles/a1/productStock" << QByteArray(R"("")") << false << "";
        // A comma is accepted as the decimal sign, so this stock counts as a number.
        QTest::newRow("stock with a comma") << "Articles/a1/productStock" << QByteArray(R"("10,5")") << false << "";
    }
    void linesCheckedFirst() {
        QFETCH(QString, path);
        QFETCH(QByteArray, value);
        QFETCH(bool, refused);
        QFETCH(QString, named);
        // Changes one value in the shop that init() has just stored; the log is emptied
        // afterwards, so it starts with the save.
        QVERIFY(m_app.cloud().adminPut("/" + m_account.uid + "/" + path, value));
        QVERIFY(m_app.cloud().clearLog());
        const PurchaseOutcome out = awaitTask(submitPurchase(newPurchase(kPartPaid)));
        // Accepted rows end here, after the status; cleanup() still waits for their journal entry.
        if (!refused) {
            QCOMPARE(out.status, PurchaseOutcome::Status::Saved);
            return;
        }
        QCOMPARE(out.status, PurchaseOutcome::Status::LinesRefused);
        QVERIFY(!out.stored());
        QVERIFY2(out.message().contains(named), qPrintable(out.message()));
        // One read of the catalogue and nothing else. writesAndReads() leaves out the profile, so
        // the counter needs its own check below.
        QCOMPARE(writesAndReads(), QStringList{"GET Articles"});
        QVERIFY(m_app.cloud().get(url("Purchase Article Transition")).object().isEmpty());
        QCOMPARE(profile().value("purchaseArticleInvoiceCounter").toInt(), 5);
    }

    // The edit: a refusal or a lost answer at a step, then a second press; the
    // stock still moves +3, −2, +4 once.
    void editFailure_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("match");
        // Tells whether the stored purchase has its new lines after the first press, whatever that
        // press reported.
        QTest::addColumn<bool>("rewritten"); // the first press rewrote the purchase
        QTest::newRow("purchase refused") << "status"
                                          << "PATCH"
                                          << "Purchase Article Transition" << false;
        // The server did rewrite the purchase before the answer was dropped, hence true here and
        // false in the row above.
        QTest::newRow("purchase answer lost") << "drop"
                                              << "PATCH"
                                              << "Purchase Article Transition" << true;
        // The purchase is rewritten before the stock is corrected, so a failure from here on
        // leaves the new lines in place.
        QTest::newRow("stock refused") << "status"
                                       << "PATCH"
                                       << "Articles/b1" << true;
        QTest::newRow("stock answer lost") << "drop"
                                           << "PATCH"
                                           << "Articles/c1" << true;
        QTest::newRow("due refused") << "status"
                                     << "PATCH"
                                     << "Customers/s1" << true;
        QTest::newRow("due answer lost") << "drop"
                                         << "PATCH"
                                         << "Customers/s1" << true;
    }
    void editFailure() {
        QFETCH(QString, fault);
        QFETCH(QString, method);
        QFETCH(QString, match);
        QFETCH(bool, rewritten);
        // Stands in for an earlier save: a purchase under kEditKey with stock and due to match.
        putStoredForEdit();
        // A drop applies the write and loses the answer; a status fault answers 503 instead.
        if (fault == "drop")
            QVERIFY(m_app.cloud().applyThenDrop(method, match, 1, 1) > 0);
        else
            QVERIFY(m_app.cloud().addFault(
                        {{"method", method}, {"match", match}, {"action", "status"}, {"status", 503}, {"times", 0}}) >
                    0);
        const PurchaseEditRequest e = editOf(storedPurchase(), "3000");
        const PurchaseEditOutcome first = awaitTask(submitPurchaseEdit(e));
        // Busy would mean that the edit was turned away without running, and the rest of the test
        // would prove nothing.
        QVERIFY(first.status != PurchaseEditOutcome::Status::Busy);
        // The stored purchase has two lines and the edited one three, so the count shows whether
        // the rewrite took place.
        QCOMPARE(purchase(kEditKey).value("productList").toArray().size() == 3, rewritten);
        QVERIFY(m_app.cloud().clearFaults());
        // Same edit id as before, so steps that already went through must not move the stock or
        // the due again.
        QCOMPARE(awaitTask(submitPurchaseEdit(e)).status, PurchaseEditOutcome::Status::Saved);
        checkEditedOnce(kEditKey);
    }

    // A stored line whose article was deleted since keeps its line, is left
    // out of the stock corrections and is named; the purchase gone stops all.
    void editGoneArticleOrPurchase() {
        putStoredForEdit();
        // The shop loses "Sac", while the stored purchase still has its line.
        QVERIFY(m_app.cloud().adminPut("/" + m_account.uid + "/Articles/b1", "null"));
        // First the cart alone, given a list without "Sac": it must load, keep both lines and name
        // the missing one.
        QList<ProductModel> listed = catalogue();
        listed.removeAt(1);
        const PurchaseArticleTransactionModel stored =
            PurchaseArticleTransactionModel::fromJson(*parseJson(QByteArrayView(storedPurchase())));
        PurchaseEditCart cart(purchaseOfArticlePurchase(stored), {false, true});
        QVERIFY(cart.tryLoad(listed));
        QCOMPARE(cart.lines().size(), 2);
        QCOMPARE(cart.goneLines(), QStringList{"Sac"});
        // Now the service. This edit was prepared from the full catalogue, so the missing article
        // comes to light during the submit.
        const PurchaseEditRequest e = editOf(storedPurchase(), "3000");
        const PurchaseEditOutcome out = awaitTask(submitPurchaseEdit(e));
        QCOMPARE(out.status, PurchaseEditOutcome::Status::Saved);
        QCOMPARE(out.goneItems, QStringList{"Sac"});
        QVERIFY(out.message().contains("Sac"));
        // A patch to a missing node would create it, so null here shows that the correction left
        // the deleted article alone.
        QCOMPARE(m_app.cloud().get(url("Articles/b1")).body, QByteArray("null"));
        // The other two corrections still go through: 12 + 3 = 15 and 10 + 4 = 14.
        QCOMPARE(stock("a1"), QString("15"));
        QCOMPARE(stock("c1"), QString("14"));

        // Puts a1 back to 12 before the second half, so an unwanted correction would be visible
        // there.
        putStoredForEdit();
        // The purchase itself disappears after the edit was opened; the submit must then stop
        // before it touches the stock.
        QVERIFY(m_app.cloud().adminPut("/" + m_account.uid + "/Purchase Article Transition/" + kEditKey, "null"));
        const PurchaseEditOutcome gone = awaitTask(submitPurchaseEdit(editOf(storedPurchase(), "3000")));
        QCOMPARE(gone.status, PurchaseEditOutcome::Status::Gone);
        QCOMPARE(gone.message(), QString::fromUtf8("Élément introuvable, actualisez la liste."));
        QCOMPARE(stock("a1"), QString("12"));
    }

    // What stays due after an edit is never below 0 nor above the total.
    void editDueBounds_data() {
        QTest::addColumn<QString>("due");
        QTest::addColumn<bool>("accepted");
        // An empty field is accepted just like a typed zero.
        QTest::newRow("empty") << "" << true;
        QTest::newRow("zero") << "0" << true;
        // The upper bound is included: leaving the whole 7500 due means that nothing was paid.
        QTest::newRow("the total") << "7500" << true;
        QTest::newRow("above the total") << "7500.5" << false;
        QTest::newRow("below 0") << "-1" << false;
        // NaN and Infinity could be read as numbers, so they need rows of their own.
        QTest::newRow("NaN") << "NaN" << false;
        QTest::newRow("Infinity") << "Infinity" << false;
    }
    void editDueBounds() {
        QFETCH(QString, due);
        QFETCH(bool, accepted);
        // A plain function call; the total is passed in and the shop plays no part.
        QCOMPARE(editDueAccepted(due, 7500), accepted);
    }

    // Signed in as a sub-user whose role holds only the article purchase
    // entries: the save and the edit go through the rules; a lost answer and a
    // second press still count once. A role without them writes nothing.
    void subUserWithArticlePurchasePermissionsOnly() {
        UserRoleModel buyer;
        buyer.purchaseArticlePermission = true;
        buyer.purchaseArticleListPermission = true;
        buyer.userTitle = "Acheteur";
        buyer.userRoleName = "articles";
        // Both accounts are made here, while the owner's session is still active; the sign-ins
        // further down replace it.
        RoleChange made = awaitTask(createSubUser("articles@tindrel.test", "motdepasse", buyer));
        QVERIFY2(made.ok(), qPrintable(roleChangeText(made)));
        // This role may buy products but not articles, which shows that one kind of purchase
        // permission does not open the other.
        UserRoleModel productBuyer;
        productBuyer.purchasePermission = true;
        productBuyer.purchaseListPermission = true;
        productBuyer.userTitle = "Produits";
        productBuyer.userRoleName = "produits";
        made = awaitTask(createSubUser("produits@tindrel.test", "motdepasse", productBuyer));
        QVERIFY2(made.ok(), qPrintable(roleChangeText(made)));

        QVERIFY(signInSubUser("produits@tindrel.test"));
        // The session is now the sub-user's, but the shop is put back with admin writes, so the
        // role does not matter here.
        init();
        const PurchaseOutcome refused = awaitTask(submitPurchase(newPurchase(kPartPaid)));
        QVERIFY(!refused.stored());
        // Tells a refusal by the rules apart from other failures. No purchase is stored and the
        // stock stays at 10.
        QVERIFY(refused.denied);
        QVERIFY(m_app.cloud().get(url("Purchase Article Transition")).object().isEmpty());
        QCOMPARE(stock("a1"), QString("10"));
        putStoredForEdit();
        const PurchaseEditOutcome notAllowed = awaitTask(submitPurchaseEdit(editOf(storedPurchase(), "3000")));
        // The edit has its own status for a missing permission. The 12 checked next is the stock
        // that putStoredForEdit() had set.
        QCOMPARE(notAllowed.status, PurchaseEditOutcome::Status::NotAllowed);
        QCOMPARE(stock("a1"), QString("12"));

        QVERIFY(signInSubUser("articles@tindrel.test"));
        // Every answer to the record lost: the first press cannot tell it is
        // stored; the second finds it there, as sent, and finishes the rest.
        init();
        QVERIFY(m_app.cloud().applyThenDrop("PUT", "Purchase Article Transition", 1, 0) > 0);
        PurchaseRequest r = newPurchase(kPartPaid);
        // NotSaved although the record is stored. This is why the request must be kept for the
        // second press: its key lets the record be found again.
        QCOMPARE(awaitTask(submitPurchase(r)).status, PurchaseOutcome::Status::NotSaved);
        QVERIFY(m_app.cloud().clearFaults());
        const PurchaseOutcome second = awaitTask(submitPurchase(r));
        QVERIFY2(second.status == PurchaseOutcome::Status::Saved, qPrintable(second.message()));
        waitJournal();
        // The seller's name is the role's title and not "Admin".
        checkSavedOnce(r.key, "Acheteur");
        // A stock write refused, then a second press.
        init();
        QVERIFY(
            m_app.cloud().addFault(
                {{"method", "PATCH"}, {"match", "Articles/b1"}, {"action", "status"}, {"status", 503}, {"times", 0}}) >
            0);
        // A new request with a new key, because init() has removed the purchase that the previous
        // one stored.
        r = newPurchase(kPartPaid);
        // The record and the stock of a1 are in place, but b1 is not. The second press must
        // complete b1 and leave a1 at 12.
        QCOMPARE(awaitTask(submitPurchase(r)).status, PurchaseOutcome::Status::SavedWithFailures);
        QVERIFY(m_app.cloud().clearFaults());
        QCOMPARE(awaitTask(submitPurchase(r)).status, PurchaseOutcome::Status::Saved);
        waitJournal();
        checkSavedOnce(r.key, "Acheteur");

        // The purchase saved above remains beside this one. The counter and the journal are noted
        // again here, so the check compares with their present values.
        putStoredForEdit();
        // The new article's stock is raised but the answer is lost. A second raise would leave c1
        // at 18 instead of 14.
        QVERIFY(m_app.cloud().applyThenDrop("PATCH", "Articles/c1", 1, 1) > 0);
        const PurchaseEditRequest e = editOf(storedPurchase(), "3000");
        awaitTask(submitPurchaseEdit(e));
        QVERIFY(m_app.cloud().clearFaults());
        const PurchaseEditOutcome edited = awaitTask(submitPurchaseEdit(e));
        QCOMPARE(edited.status, PurchaseEditOutcome::Status::Saved);
        QVERIFY(!edited.denied);
        checkEditedOnce(kEditKey, "Acheteur");
    }

private:
    // The password is the one given to createSubUser() above, and the shop is named by the owner's
    // uid.
    bool signInSubUser(const QString& email) { return m_app.signInSubUser(email, "motdepasse", m_account.uid); }

    // The purchase stored under kEditKey, as its list would hand it to the edit;
    // the catalogue and the supplier as they stand after it was saved.
    void putStoredForEdit() {
        QVERIFY(
            m_app.cloud().adminPut("/" + m_account.uid + "/Purchase Article Transition/" + kEditKey, storedPurchase()));
        // The values a save would leave: 10 + 2 = 12 for a1, 10 + 5 = 15 for b1 and a due of 1000
        // + 1500 = 2500. c1 is not touched here.
        QVERIFY(m_app.cloud().adminPut("/" + m_account.uid + "/Articles/a1/productStock", R"("12")"));
        QVERIFY(m_app.cloud().adminPut("/" + m_account.uid + "/Articles/b1/productStock", R"("15")"));
        QVERIFY(m_app.cloud().adminPut("/" + m_account.uid + "/Customers/s1/due", R"("2500")"));
        // Noted once the shop is in place, and before the log is emptied so that its own reads are
        // not in there.
        noteBeforeEdit();
        QVERIFY(m_app.cloud().clearLog());
    }

    // An edit must change neither value. They are noted instead of fixed because they depend on
    // the saves made before it.
    void noteBeforeEdit() {
        m_counterBeforeEdit = profile().value("purchaseArticleInvoiceCounter").toInt();
        m_journalBeforeEdit = int(m_app.cloud().get(url("Daily Transaction")).object().size());
    }

    // Every effect of the one new purchase under `key`, each exactly once.
    void checkSavedOnce(const QString& key, const QString& seller = "Admin") {
        const QJsonObject purchases = m_app.cloud().get(url("Purchase Article Transition")).object();
        // Comparing the whole list of keys also rules out a second purchase under another key.
        QCOMPARE(purchases.keys(), QStringList{key});
        const QJsonObject stored = purchases.value(key).toObject();
        QCOMPARE(stored.value("invoiceNumber").toString(), QString("5"));
        QCOMPARE(stored.value("totalAmount").toDouble(), 4500.0);
        QCOMPARE(stored.value("amountReceipt").toDouble(), 3000.0);
        QCOMPARE(stored.value("dueAmount").toDouble(), 1500.0);
        QCOMPARE(stored.value("returnAmount").toDouble(), 0.0);
        QCOMPARE(stored.value("isPaid").toBool(), false);
        QCOMPARE(stored.value("sellerName").toString(), seller);
        const double paid = stored.value("amountReceipt").toDouble();
        // Paid less change plus due must equal the total: 3000 - 0 + 1500 = 4500. The small
        // tolerance is for floating point sums.
        QVERIFY(std::fabs(paid - stored.value("returnAmount").toDouble() + stored.value("dueAmount").toDouble() -
                          stored.value("totalAmount").toDouble()) < 1e-6);
        QCOMPARE(stored.value("productList").toArray().size(), 2);
        // The quantities bought are added to the initial 10: 2 for a1, 5 for b1. c1 is not in the
        // purchase and stays at 10.
        QCOMPARE(stock("a1"), QString("12"));
        QCOMPARE(stock("b1"), QString("15"));
        QCOMPARE(stock("c1"), QString("10"));
        // The save also carries the purchase's prices over to the article, replacing 900 and 1500.
        const QJsonObject cable = item("a1");
        QCOMPARE(cable.value("productPurchasePrice").toString(), QString("1000"));
        QCOMPARE(cable.value("productSalePrice").toString(), QString("2000"));
        // S0 was held already, the blank is left out.
        QCOMPARE(item("b1").value("serialNumber").toArray(), (QJsonArray{"S0", "S1"}));
        // An article bought without serial numbers must not gain an empty list.
        QVERIFY(!cable.contains("serialNumber"));
        const QJsonObject p = profile();
        // The article counter went up by one, and the counter of product purchases kept its 40.
        QCOMPARE(p.value("purchaseArticleInvoiceCounter").toInt(), 6);
        QCOMPARE(p.value("purchaseInvoiceCounter").toInt(), 40);
        // The balance falls by what was paid, 3000, and not by the total of 4500.
        QCOMPARE(p.value("remainingShopBalance").toDouble(), 97000.0);
        const QJsonObject journal = m_app.cloud().get(url("Daily Transaction")).object();
        // A resend after a lost answer must find its entry again and not add a second one.
        QCOMPARE(journal.size(), 1);
        const QJsonObject entry = journal.begin()->toObject();
        QCOMPARE(entry.value("type").toString(), QString("Article"));
        QCOMPARE(entry.value("id").toString(), QString("5"));
        QCOMPARE(entry.value("paymentOut").toDouble(), 3000.0);
        QCOMPARE(entry.value("paymentIn").toDouble(), 0.0);
        // The journal opens the purchase's invoice from the record it keeps.
        QCOMPARE(entry.value("purchaseArticleTransactionModel").toObject().value("invoiceNumber").toString(),
                 QString("5"));
        // The record is kept under the articles' field and not under the one for product
        // purchases.
        QVERIFY(!entry.contains("purchaseTransactionModel"));
        QVERIFY(m_app.cloud().get(url("Purchase Transition")).object().isEmpty());
        // The supplier's 1000 plus the 1500 left unpaid.
        QCOMPARE(supplierDue(), QString("2500"));
    }

    // The edit A2, B5 -> A5, B3, C4 with 3000 due, applied once.
    void checkEditedOnce(const QString& key, const QString& seller = "Admin") {
        // From 12, 15 and 10 the edit moves the stock by +3, -2 and +4.
        QCOMPARE(stock("a1"), QString("15"));
        QCOMPARE(stock("b1"), QString("13"));
        QCOMPARE(stock("c1"), QString("14"));
        // The due moves by the difference, not by the new amount: 2500 + (3000 - 1500) = 4000.
        QCOMPARE(supplierDue(), QString("4000"));
        const QJsonObject stored = purchase(key);
        QCOMPARE(stored.value("invoiceNumber").toString(), QString("5"));
        QCOMPARE(stored.value("totalAmount").toDouble(), 7500.0);
        QCOMPARE(stored.value("dueAmount").toDouble(), 3000.0);
        // Paid, change and due add up: what was paid is the total less what stays due.
        QCOMPARE(stored.value("amountReceipt").toDouble(), 4500.0);
        QCOMPARE(stored.value("returnAmount").toDouble(), 0.0);
        QCOMPARE(stored.value("isPaid").toBool(), false);
        QCOMPARE(stored.value("paymentType").toString(), QString::fromUtf8("Chèque"));
        // The seller is the one who made the edit, so a sub-user's title is expected here too.
        QCOMPARE(stored.value("sellerName").toString(), seller);
        const QJsonArray lines = stored.value("productList").toArray();
        QCOMPARE(lines.size(), 3);
        QStringList quantities;
        for (const QJsonValue& l : lines)
            quantities << l.toObject().value("productCode").toString() + l.toObject().value("productStock").toString();
        // The stored lines keep their order and the new one comes last.
        QCOMPARE(quantities, (QStringList{"A5", "B3", "C4"}));
        // An edit writes no journal entry and takes no number.
        QCOMPARE(profile().value("purchaseArticleInvoiceCounter").toInt(), m_counterBeforeEdit);
        // Compared with the value from noteBeforeEdit(), which must have run after the journal was
        // idle, or a late entry would look like one written by the edit.
        QCOMPARE(m_app.cloud().get(url("Daily Transaction")).object().size(), m_journalBeforeEdit);
    }

    // Keeps the event loop running while it polls, which lets the journal's requests finish. On a
    // timeout the macro returns from this helper alone, so the calling test goes on with its
    // failure recorded.
    void waitJournal() { QTRY_VERIFY_WITH_TIMEOUT(CashJournal::instance().isIdle(), 20000); }

    // The logged requests, the profile and the journal left out.
    QStringList writesAndReads() {
        QStringList out;
        for (const QString& r : m_app.shopRequests(m_account.uid)) {
            // The journal works beside the save, so its requests have no fixed place in the list.
            // The leading space ties the name to the start of the path, right after the method.
            if (!r.contains(" Personal Information") && !r.contains(" Daily Transaction"))
                out << r;
        }
        return out;
    }

    QJsonObject item(const QString& key) { return m_app.cloud().get(url("Articles/" + key)).object(); }
    // A missing article or field gives an empty string, which matches none of the expected stocks.
    QString stock(const QString& key) { return item(key).value("productStock").toString(); }
    QJsonObject purchase(const QString& key) {
        return m_app.cloud().get(url("Purchase Article Transition/" + key)).object();
    }
    QString supplierDue() { return m_app.cloud().get(url("Customers/s1")).object().value("due").toString(); }
    QJsonObject profile() { return m_app.cloud().get(url("Personal Information")).object(); }
    // Reads with the owner's token even while a sub-user is signed in, so the checks do not depend
    // on that user's role.
    QUrl url(const QString& path) { return m_app.cloud().dbUrl(m_account.uid + "/" + path, m_account.idToken); }

    AppHarness m_app;
    // The one owner for the whole run; init() refills this shop instead of making a new one.
    CloudFixture::Account m_account;
    int m_counterBeforeEdit = 0;
    int m_journalBeforeEdit = 0;
};

QTEST_MAIN(TestArticlePurchaseService)
#include "tst_article_purchase_service.moc"
