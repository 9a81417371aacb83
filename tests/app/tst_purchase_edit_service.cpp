/*
 * Submits corrected versions of one stored purchase and checks that the stock and the supplier's
 * due move by the difference with what was stored, once only. init() puts the same products,
 * supplier and purchase back before each test and data row. A test builds its lines, lets
 * corrected() and request() turn them into a submission with an edit id of its own, and compares
 * outcome, logged requests and stored records. Tests of failure plant a fault, submit, clear the
 * fault and submit the same request again, and checkMixedOnce() then holds the final figures.
 * Reusing that request matters, because its id ties the second press to the first.
 */
#include "app_harness.h"
#include "core/http/cloud_request.h"
#include "core/notices.h"
#include "core/session.h"
#include "core/util/json.h"
#include "core/util/numbers.h"
#include "model/purchase_edit.h"
#include "repository/exact_writes.h"
#include "screens/auth/login_repo.h"
#include "screens/user_role/user_role_service.h"
#include "services/purchase_edit_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QWidget>
#include <algorithm>

using namespace tindrel;
using namespace std::chrono_literals;

// The data tables below use both enums as column types, which needs them known to Qt's meta-type
// system.
Q_DECLARE_METATYPE(PurchaseEditOutcome::Status)
Q_DECLARE_METATYPE(PurchaseEditStep)

namespace {

// The same key serves every test, since init() rewrites the record under it.
const QString kKey = "pk1";

// One line of a purchase: a product bought `quantity` times at `price`.
ProductModel line(const QString& code, const QString& name, const QString& quantity, const QString& price,
                  const QStringList& serials = {}) {
    // Price, quantity and sale price are texts in the model; corrected() converts them when it
    // adds up the total.
    ProductModel p;
    p.productCode = code;
    p.productName = name;
    p.productStock = quantity;
    p.productPurchasePrice = price;
    p.productSalePrice = "9000";
    p.serialNumber = serials;
    return p;
}

// The purchase as stored: Cola x5 at 2000 (serial S0), Pain x5 at 1000, no
// discount, total 15000, 10000 paid, due 5000, by cheque, by a sub-user.
QByteArray storedPurchase(const QString& cola = "5", bool canceled = false) {
    // The amounts agree with each other: 5 x 2000 + 5 x 1000 = 15000, of which 10000 is paid and
    // 5000 due. Passing another Cola quantity changes only that line and leaves the totals as they
    // are.
    QJsonObject o;
    o["customerName"] = "Sow";
    o["customerPhone"] = "70";
    o["customerType"] = "Fournisseur";
    o["invoiceNumber"] = "17";
    o["purchaseDate"] = "2026-03-05 14:07:09.123456";
    o["discountAmount"] = 0;
    o["totalAmount"] = 15000;
    o["amountReceipt"] = 10000;
    o["dueAmount"] = 5000;
    o["returnAmount"] = 0;
    o["isPaid"] = false;
    o["paymentType"] = QString::fromUtf8("Chèque");
    o["sellerName"] = "Vendeur X";
    if (canceled)
        o["canceled"] = true;
    // Only Cola has a serial number, and it is one the catalogue item already holds, so an edit
    // that keeps the line must not add it a second time.
    QJsonObject l1{{"productName", "Cola"},
                   {"productCode", "A1"},
                   {"productStock", cola},
                   {"productPurchasePrice", "2000"},
                   {"serialNumber", QJsonArray{"S0"}}};
    QJsonObject l2{
        {"productName", "Pain"}, {"productCode", "B2"}, {"productStock", "5"}, {"productPurchasePrice", "1000"}};
    o["productList"] = QJsonArray{l1, l2};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// The corrected record as the edit screen and its payment page hand it on.
PurchaseTransactionModel corrected(const QList<ProductModel>& lines, double discount, const QString& dueText) {
    // Starts from the default stored purchase, whatever the database holds at that moment, as a
    // screen would that was opened earlier. freshBasis() depends on this.
    PurchaseTransactionModel r = PurchaseTransactionModel::fromJson(*parseJson(QByteArrayView(storedPurchase())));
    double sum = 0;
    for (const ProductModel& l : lines)
        sum += l.productPurchasePrice.toDouble() * l.productStock.toDouble();
    r.productList = lines;
    r.discountAmount = discount;
    // The total is worked out here, while the due, the payment type and the seller are left to
    // editedPurchaseRecord(). The due goes in as text because rows such as "abc" test how it is
    // read.
    r.totalAmount = sum - discount;
    return editedPurchaseRecord(r, dueText, QString::fromUtf8("Espèce (Cash)"), sellerName());
}

// Must match the two lines of storedPurchase(): the "unchanged" row expects no stock request at
// all, and any difference in quantity would cause one.
QList<ProductModel> asStored() {
    return {line("A1", "Cola", "5", "2000", {"S0"}), line("B2", "Pain", "5", "1000")};
}

// Each call draws a new edit id, so two calls stand for two separate edits. To play a second press
// on the same edit, a test has to submit the same request object again.
PurchaseEditRequest request(const PurchaseTransactionModel& record) {
    PurchaseEditRequest r;
    r.editId = ExactWrites::newKey();
    r.purchaseKey = kKey;
    r.record = record;
    return r;
}

// Cola raised to 7 (+2), Pain removed (−5), Riz added x4 (+4), due 2000 (−3000).
PurchaseEditRequest mixedEdit() {
    // The new total is 7 x 2000 + 4 x 500 = 16000. The edit holds one decrease, one increase and
    // one new product, so a single submission passes through every kind of stock movement and the
    // due as well.
    return request(corrected({line("A1", "Cola", "7", "2000", {"S0"}), line("C3", "Riz", "4", "500")}, 0, "2000"));
}

} // namespace

// The edit of a stored purchase against tindrel-cloud: the stock moved by the
// difference with the purchase as stored, the supplier's due by the change of
// the due, each once, whatever fails or whatever answer is lost.
class TestPurchaseEditService : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        m_account = m_app.signInNewOwner();
        QVERIFY2(m_account.valid(), qPrintable(m_app.errorString()));
        // A lost or late answer is given up after this time. lostAnswer() needs its delay to stay
        // longer than this timeout.
        CloudRequest::config().timeout = 1500ms;
        CloudRequest::config().connectionRetryPause = 50ms;
        // An empty handler takes the notices, as the tests judge by the returned outcome and by
        // what is stored.
        setNoticeHandler([](NoticeKind, const QString&) {});
    }

    // Also called by hand in subUser() to start over in mid-test. It uses adminPut, which takes no
    // id token, and so does not depend on who is signed in.
    void init() {
        QVERIFY(m_app.cloud().resetControl());
        QVERIFY(m_app.cloud().adminPut("/" + m_account.uid + "/Products",
                                       R"({"p1":{"productName":"Cola","productCode":"A1","productStock":"12",)"
                                       R"("productPurchasePrice":"2000","serialNumber":["S0"]},)"
                                       R"("p2":{"productName":"Pain","productCode":"B2","productStock":"5"},)"
                                       R"("p3":{"productName":"Riz","productCode":"C3","productStock":"20",)"
                                       R"("serialNumber":["R1"]}})"));
        QVERIFY(m_app.cloud().adminPut("/" + m_account.uid + "/Customers",
                                       R"({"c1":{"customerName":"Sow","phoneNumber":"70","type":"Fournisseur",)"
                                       R"("due":"8000"}})"));
        // Emptied before the one purchase is written, since checkMixedOnce() expects pk1 to be the
        // only key there.
        QVERIFY(m_app.cloud().adminPut("/" + m_account.uid + "/Purchase Transition", "null"));
        QVERIFY(m_app.cloud().adminPut("/" + m_account.uid + "/Purchase Transition/" + kKey, storedPurchase()));
        QVERIFY(m_app.cloud().adminPut("/" + m_account.uid + "/Daily Transaction", "null"));
        QVERIFY(m_app.cloud().clearLog());
    }

    void edits_data() {
        QTest::addColumn<QList<ProductModel>>("lines");
        QTest::addColumn<QString>("due");
        QTest::addColumn<QString>("cola");
        QTest::addColumn<QString>("pain");
        QTest::addColumn<QString>("riz");
        QTest::addColumn<QString>("supplierDue");
        QTest::addColumn<QStringList>("stockRequests"); // writes to the catalogue, in order
        const QList<ProductModel> s = asStored();
        // The catalogue starts at Cola 12, Pain 5 and Riz 20. Only the difference counts: 7
        // instead of 5 gives 12 + 2 = 14.
        QTest::newRow("5 to 7") << QList<ProductModel>{line("A1", "Cola", "7", "2000", {"S0"}), s[1]} << "5000"
                                << "14"
                                << "5"
                                << "20"
                                << "8000" << QStringList{"PATCH Products/p1"};
        QTest::newRow("5 to 3") << QList<ProductModel>{line("A1", "Cola", "3", "2000", {"S0"}), s[1]} << "5000"
                                << "10"
                                << "5"
                                << "20"
                                << "8000" << QStringList{"PATCH Products/p1"};
        // A line taken out counts as a quantity of 0, so all 5 go back out of the stock: 12 - 5 =
        // 7.
        QTest::newRow("removed") << QList<ProductModel>{s[1]} << "5000"
                                 << "7"
                                 << "5"
                                 << "20"
                                 << "8000" << QStringList{"PATCH Products/p1"};
        QTest::newRow("unchanged") << s << "5000"
                                   << "12"
                                   << "5"
                                   << "20"
                                   << "8000" << QStringList{};
        // Decreases first, then the products new to the purchase, then the other increases.
        QTest::newRow("added 4, mixed") << QList<ProductModel>{line("B2", "Pain", "8", "1000"), s[0],
                                                               line("C3", "Riz", "4", "500", {"R1"})}
                                        << "5000"
                                        << "12"
                                        << "8"
                                        << "24"
                                        << "8000" << QStringList{"PATCH Products/p3", "PATCH Products/p2"};
        // The supplier's due moves by the change, not to the new figure: 2000 - 5000 = -3000, and
        // 8000 - 3000 = 5000. No product is touched.
        QTest::newRow("due lowered") << s << "2000"
                                     << "12"
                                     << "5"
                                     << "20"
                                     << "5000" << QStringList{};
        // 2500.75 - 5000 = -2499.25, which brings 8000 down to 5500.75 with the cents kept.
        QTest::newRow("due decimals") << s << "2500.75"
                                      << "12"
                                      << "5"
                                      << "20"
                                      << "5500.75" << QStringList{};
        // Reads as 0, so the whole 5000 is taken off the supplier's 8000.
        QTest::newRow("due text not a number") << s << "abc"
                                               << "12"
                                               << "5"
                                               << "20"
                                               << "3000" << QStringList{};
        // Stock and due change in the same edit: Cola falls by 2 to 10, and a due of 0 takes the
        // full 5000 off the supplier.
        QTest::newRow("paid over") << QList<ProductModel>{line("A1", "Cola", "3", "2000", {"S0"}), s[1]} << "0"
                                   << "10"
                                   << "5"
                                   << "20"
                                   << "3000" << QStringList{"PATCH Products/p1"};
    }
    void edits() {
        QFETCH(QList<ProductModel>, lines);
        QFETCH(QString, due);
        QFETCH(QString, cola);
        QFETCH(QString, pain);
        QFETCH(QString, riz);
        QFETCH(QString, supplierDue);
        QFETCH(QStringList, stockRequests);
        const PurchaseEditRequest r = request(corrected(lines, 0, due));
        const PurchaseEditOutcome out = awaitTask(submitPurchaseEdit(r));
        QCOMPARE(out.status, PurchaseEditOutcome::Status::Saved);
        QVERIFY(out.message().isEmpty());
        // Progress is kept only while an edit has something left to do; a completed save must drop
        // it.
        QVERIFY(!PurchaseEditService::instance().hasProgress(r.editId));
        QCOMPARE(stock("p1"), cola);
        QCOMPARE(stock("p2"), pain);
        QCOMPARE(stock("p3"), riz);
        // The fetched column has the same name as the helper and hides it, hence the explicit
        // this.
        QCOMPARE(this->supplierDue(), supplierDue);
        // A product whose count did not change gets no request; the party list
        // is read only when the due changed; no journal, no counter.
        QStringList writes;
        // Matches the party list exactly, because the helper's own read of "Customers/c1" must not
        // count as the edit reading the list.
        bool partiesRead = false;
        for (const QString& req : requests()) {
            if (req.startsWith("PATCH Products/"))
                writes << req;
            partiesRead = partiesRead || req == "GET Customers";
            QVERIFY2(!req.contains("Daily Transaction") && !req.contains("Personal Information"), qPrintable(req));
        }
        QCOMPARE(writes, stockRequests);
        QCOMPARE(partiesRead, due != "5000");
        // Serial numbers held already are not appended again.
        QCOMPARE(serials("p1"), QJsonArray{"S0"});
        QCOMPARE(serials("p3"), QJsonArray{"R1"});

        const QJsonObject stored = purchase();
        QCOMPARE(stored.value("invoiceNumber").toString(), QString("17"));
        QCOMPARE(stored.value("amountReceipt").toDouble(), 10000.0);
        QCOMPARE(stored.value("paymentType").toString(), QString::fromUtf8("Espèce (Cash)"));
        // The stored purchase named another seller; the edit puts in the name of the session that
        // saves, here the owner's.
        QCOMPARE(stored.value("sellerName").toString(), QString("Admin"));
        QCOMPARE(stored.value("returnAmount").toDouble(), 0.0);
        // Mirrors the expected reading of the due: "abc" gives 0, and a value below 0 would be
        // held at 0. The purchase counts as paid exactly when nothing is left due.
        const double dueAmount = std::max(0.0, readDecimalOrZero(due));
        QCOMPARE(stored.value("dueAmount").toDouble(), dueAmount);
        QCOMPARE(stored.value("isPaid").toBool(), !(dueAmount > 0));
        QCOMPARE(stored.value("productList").toArray().size(), lines.size());
        QVERIFY(!stored.contains("canceled"));

        // A press after the save finished (the id kept by mistake): still once.
        QCOMPARE(awaitTask(submitPurchaseEdit(r)).status, PurchaseEditOutcome::Status::Saved);
        QCOMPARE(stock("p1"), cola);
        QCOMPARE(this->supplierDue(), supplierDue);
    }

    // The movements come from the purchase as stored when the edit is saved,
    // not as the screen opened it: another edit made meanwhile counts.
    void freshBasis() {
        // Stored with 6 Cola while the request was built from 5. The edit to 7 must add 1, giving
        // 13; a difference taken from the opened record would add 2 and end at 14.
        QVERIFY(m_app.cloud().adminPut("/" + m_account.uid + "/Purchase Transition/" + kKey, storedPurchase("6")));
        QCOMPARE(awaitTask(submitPurchaseEdit(mixedEdit())).status, PurchaseEditOutcome::Status::Saved);
        QCOMPARE(stock("p1"), QString("13"));
        QCOMPARE(stock("p2"), QString("0"));
        QCOMPARE(stock("p3"), QString("24"));
    }

    // New serial numbers are appended, blank ones and held ones are not.
    void serialNumbers() {
        // The list mixes the held S0, the new S9 twice and a blank, and only one S9 may be added.
        // The stock moves by the quantity, 5 to 6, and not by the number of serials.
        const PurchaseEditRequest r =
            request(corrected({line("A1", "Cola", "6", "2000", {"S0", "S9", " ", "S9"}), asStored()[1]}, 0, "5000"));
        QCOMPARE(awaitTask(submitPurchaseEdit(r)).status, PurchaseEditOutcome::Status::Saved);
        QCOMPARE(serials("p1"), (QJsonArray{"S0", "S9"}));
        QCOMPARE(stock("p1"), QString("13"));
    }

    // A supplier's stored due is read signed and leniently.
    void supplierDueReading_data() {
        QTest::addColumn<QString>("storedDue");
        QTest::addColumn<QString>("after");
        // The due falls by 3000 in each row and is not stopped at zero: -500 becomes -3500, and an
        // empty text counts as 0 and becomes -3000.
        QTest::newRow("negative") << "-500"
                                  << "-3500";
        QTest::newRow("empty") << ""
                               << "-3000";
        QTest::newRow("spaces") << "8 000"
                                << "5000";
    }
    void supplierDueReading() {
        QFETCH(QString, storedDue);
        QFETCH(QString, after);
        QVERIFY(m_app.cloud().adminPut("/" + m_account.uid + "/Customers/c1/due", quoted(storedDue)));
        QCOMPARE(awaitTask(submitPurchaseEdit(request(corrected(asStored(), 0, "2000")))).status,
                 PurchaseEditOutcome::Status::Saved);
        QCOMPARE(supplierDue(), after);
    }

    // A supplier that is no stored party keeps nothing; the rest is saved.
    void unknownSupplier() {
        // With the party gone, the change of -3000 has nowhere to go. The edit must neither fail
        // for that nor create the party again with only a due in it.
        QVERIFY(m_app.cloud().adminPut("/" + m_account.uid + "/Customers/c1", "null"));
        QCOMPARE(awaitTask(submitPurchaseEdit(mixedEdit())).status, PurchaseEditOutcome::Status::Saved);
        QCOMPARE(m_app.cloud().get(url("Customers/c1")).body, QByteArray("null"));
        QCOMPARE(stock("p1"), QString("14"));
    }

    // A purchase deleted or cancelled since the list was loaded: nothing is written.
    void purchaseGoneOrCanceled_data() {
        QTest::addColumn<bool>("canceled");
        QTest::addColumn<PurchaseEditOutcome::Status>("status");
        QTest::newRow("deleted") << false << PurchaseEditOutcome::Status::Gone;
        QTest::newRow("cancelled") << true << PurchaseEditOutcome::Status::Canceled;
    }
    void purchaseGoneOrCanceled() {
        QFETCH(bool, canceled);
        QFETCH(PurchaseEditOutcome::Status, status);
        // The two cases share one path: either a record with the cancel flag or nothing at all
        // stands under the key when the edit reads it.
        const QByteArray was = canceled ? storedPurchase("5", true) : QByteArray("null");
        QVERIFY(m_app.cloud().adminPut("/" + m_account.uid + "/Purchase Transition/" + kKey, was));
        QVERIFY(m_app.cloud().clearLog());
        const PurchaseEditRequest r = mixedEdit();
        const PurchaseEditOutcome out = awaitTask(submitPurchaseEdit(r));
        QCOMPARE(out.status, status);
        QVERIFY(!out.stored());
        if (!canceled)
            QCOMPARE(out.message(), QString::fromUtf8("Élément introuvable, actualisez la liste."));
        // The purchase is read before anything else, and that read alone ends the edit, so
        // catalogue and parties are not even looked at.
        QCOMPARE(requests(), QStringList{"GET Purchase Transition/" + kKey});
        if (canceled)
            QCOMPARE(purchase(), QJsonDocument::fromJson(storedPurchase("5", true)).object());
        else
            QCOMPARE(m_app.cloud().get(url("Purchase Transition/" + kKey)).body, QByteArray("null"));
        // An edit refused for good has nothing to resume, so it must leave no progress behind.
        QVERIFY(!PurchaseEditService::instance().hasProgress(r.editId));
    }

    // A product deleted meanwhile is never recreated; the others move.
    void deletedProduct() {
        // Pain is the line that mixedEdit() removes, so its decrease of 5 finds no item. That
        // still counts as saved, but the product is named in the outcome and in the message.
        QVERIFY(m_app.cloud().adminPut("/" + m_account.uid + "/Products/p2", "null"));
        const PurchaseEditOutcome out = awaitTask(submitPurchaseEdit(mixedEdit()));
        QCOMPARE(out.status, PurchaseEditOutcome::Status::Saved);
        QCOMPARE(out.goneItems, QStringList{"Pain"});
        QVERIFY(out.message().contains("Pain"));
        QCOMPARE(m_app.cloud().get(url("Products/p2")).body, QByteArray("null"));
        QCOMPARE(stock("p1"), QString("14"));
        QCOMPARE(stock("p3"), QString("24"));
        QCOMPARE(supplierDue(), QString("5000"));
    }

    // A refusal at one step: the first press stops or reports it, the second
    // completes, and nothing counts twice.
    void refusedStep_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("match");
        QTest::addColumn<PurchaseEditOutcome::Status>("first");
        QTest::addColumn<PurchaseEditStep>("step");
        using S = PurchaseEditOutcome::Status;
        // The purchase is written first. If its read or its write is refused nothing else may
        // move, so the edit is NotSaved; once it is stored, a later refusal gives
        // SavedWithFailures.
        QTest::newRow("purchase read") << "GET"
                                       << "Purchase Transition" << S::NotSaved << PurchaseEditStep::Purchase;
        QTest::newRow("purchase write") << "PATCH"
                                        << "Purchase Transition" << S::NotSaved << PurchaseEditStep::Purchase;
        QTest::newRow("catalogue") << "GET"
                                   << "Products" << S::SavedWithFailures << PurchaseEditStep::Catalogue;
        QTest::newRow("stock") << "PATCH"
                               << "Products/p1" << S::SavedWithFailures << PurchaseEditStep::Stock;
        QTest::newRow("party list") << "GET"
                                    << "Customers" << S::SavedWithFailures << PurchaseEditStep::Suppliers;
        QTest::newRow("supplier due") << "PATCH"
                                      << "Customers/c1" << S::SavedWithFailures << PurchaseEditStep::Due;
    }
    void refusedStep() {
        QFETCH(QString, method);
        QFETCH(QString, match);
        QFETCH(PurchaseEditOutcome::Status, first);
        QFETCH(PurchaseEditStep, step);
        QVERIFY(m_app.cloud().addFault(
                    {{"method", method}, {"match", match}, {"action", "status"}, {"status", 503}, {"times", 0}}) > 0);
        // Kept for the second press below, since request() would give a new edit id.
        const PurchaseEditRequest r = mixedEdit();
        const PurchaseEditOutcome out = awaitTask(submitPurchaseEdit(r));
        QCOMPARE(out.status, first);
        QVERIFY(out.failed.contains(step));
        QVERIFY(!out.message().isEmpty());
        QVERIFY(m_app.cloud().clearFaults());
        // Nothing may have moved yet: stock and due still hold the figures of init().
        if (first == PurchaseEditOutcome::Status::NotSaved) {
            QCOMPARE(purchase().value("productList").toArray().size(), 2);
            QCOMPARE(stock("p1"), QString("12"));
            QCOMPARE(supplierDue(), QString("8000"));
        } else {
            // The steps after the failed one ran.
            QCOMPARE(stock("p3") == "24", step != PurchaseEditStep::Catalogue);
            // The due does not wait for the stock: it moves even when the catalogue could not be
            // read, and stays only if the party list or its own write failed.
            QCOMPARE(supplierDue() == "5000", step != PurchaseEditStep::Due && step != PurchaseEditStep::Suppliers);
        }
        // After a partial save the stored purchase already holds the new lines, so comparing again
        // would find nothing to do. The movements still open have to come from what the first
        // press kept under the edit id.
        const PurchaseEditOutcome again = awaitTask(submitPurchaseEdit(r));
        QCOMPARE(again.status, PurchaseEditOutcome::Status::Saved);
        checkMixedOnce();
    }

    // An answer lost after the write was applied, at each step, then a second press.
    void lostAnswer_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("match");
        QTest::addColumn<int>("nth");
        QTest::addColumn<int>("times");
        // Each step is tried with the answer dropped and with the answer coming too late; in both
        // cases the write itself has been carried out.
        for (const QString f : {"drop", "late"}) {
            const QByteArray n = f.toLatin1();
            QTest::addRow("purchase, %s", n.data()) << f << "PATCH"
                                                    << "Purchase Transition" << 1 << 1;
            QTest::addRow("decrease, %s", n.data()) << f << "PATCH"
                                                    << "Products/p2" << 1 << 1;
            QTest::addRow("increase, %s", n.data()) << f << "PATCH"
                                                    << "Products/p1" << 1 << 1;
            // The second write to p3 is the one for its serial numbers, the first being its stock.
            // It happens only because mixedEditWithSerial() brings in R2, which the item does not
            // hold yet.
            QTest::addRow("serial numbers, %s", n.data()) << f << "PATCH"
                                                          << "Products/p3" << 2 << 1;
            QTest::addRow("supplier due, %s", n.data()) << f << "PATCH"
                                                        << "Customers/c1" << 1 << 1;
        }
        // With 0 as the count the fault does not wear off, so repeated requests within the first
        // press lose their answers too.
        QTest::newRow("purchase, every answer") << "drop"
                                                << "PATCH"
                                                << "Purchase Transition" << 1 << 0;
        QTest::newRow("stock, every answer") << "drop"
                                             << "PATCH"
                                             << "Products/p1" << 1 << 0;
    }
    void lostAnswer() {
        QFETCH(QString, fault);
        QFETCH(QString, method);
        QFETCH(QString, match);
        QFETCH(int, nth);
        QFETCH(int, times);
        if (fault == "drop")
            QVERIFY(m_app.cloud().applyThenDrop(method, match, nth, times) > 0);
        else
            QVERIFY(m_app.cloud().applyThenDelay(method, match, 2500, nth, times) > 0);
        const PurchaseEditRequest r = mixedEditWithSerial();
        const PurchaseEditOutcome out = awaitTask(submitPurchaseEdit(r));
        // The first press may end in several ways, depending on the step and on whether the edit
        // found its own write. It must not, however, take a purchase it has just written for a
        // deleted one.
        QVERIFY(out.status != PurchaseEditOutcome::Status::Gone);
        QVERIFY(m_app.cloud().clearFaults());
        // The write behind the lost answer is already in the database, so a blind repeat would
        // count twice: Cola would end at 16 instead of 14.
        QCOMPARE(awaitTask(submitPurchaseEdit(r)).status, PurchaseEditOutcome::Status::Saved);
        checkMixedOnce();
        QCOMPARE(serials("p3"), (QJsonArray{"R1", "R2"}));
    }

    // A second press while the first runs writes nothing.
    void secondPressWhileRunning() {
        QVERIFY(m_app.cloud().delayRequests("database", "Purchase Transition", 300, 0) > 0);
        const PurchaseEditRequest r = mixedEdit();
        // The task runs from the call on and stops at the delayed purchase request, so the same
        // edit is still in progress when it is submitted again. The first handle is awaited
        // afterwards and must finish as usual.
        QCoro::Task<PurchaseEditOutcome> first = submitPurchaseEdit(r);
        QCOMPARE(awaitTask(submitPurchaseEdit(r)).status, PurchaseEditOutcome::Status::Busy);
        QCOMPARE(awaitTask(std::move(first)).status, PurchaseEditOutcome::Status::Saved);
        checkMixedOnce();
    }

    // A sub-user whose role holds the purchase and purchase-list permissions
    // only edits within the database's rules; one without the list permission
    // is refused before anything is written.
    void subUser() {
        // Both sub-users are created while the owner is still signed in, because signInSubUser()
        // signs the current session out first. This test ends in a sub-user's session and init()
        // does not sign the owner in again, so a test added after it has to do so itself.
        UserRoleModel noList;
        noList.purchasePermission = true;
        noList.userTitle = "Acheteur";
        noList.userRoleName = "achats";
        RoleChange made = awaitTask(createSubUser("acheteur@tindrel.test", "motdepasse", noList));
        QVERIFY2(made.ok(), qPrintable(roleChangeText(made)));
        UserRoleModel editor;
        editor.purchasePermission = true;
        editor.purchaseListPermission = true;
        editor.userTitle = "Magasinier";
        editor.userRoleName = "stock";
        made = awaitTask(createSubUser("magasin@tindrel.test", "motdepasse", editor));
        QVERIFY2(made.ok(), qPrintable(roleChangeText(made)));

        QVERIFY(signInSubUser("acheteur@tindrel.test"));
        // Emptied after the sign-in, so that the empty request list below speaks for the edit
        // alone: the missing permission is found before even the purchase is read.
        QVERIFY(m_app.cloud().clearLog());
        const PurchaseEditOutcome refused = awaitTask(submitPurchaseEdit(mixedEdit()));
        QCOMPARE(refused.status, PurchaseEditOutcome::Status::NotAllowed);
        QCOMPARE(refused.message(), kWriteDeniedText);
        QVERIFY(requests().isEmpty());

        QVERIFY(signInSubUser("magasin@tindrel.test"));
        // Brings the shop back to its starting figures and empties the log before the edit that is
        // allowed.
        init();
        PurchaseEditRequest r = mixedEditWithSerial();
        // Already set when the request is built, since corrected() passes sellerName() of the
        // current session; the title given to the role becomes the seller's name. The request must
        // therefore be built after the sign-in.
        QCOMPARE(r.record.sellerName.value(), QString("Magasinier"));
        QCOMPARE(awaitTask(submitPurchaseEdit(r)).status, PurchaseEditOutcome::Status::Saved);
        checkMixedOnce();
        QCOMPARE(purchase().value("sellerName").toString(), QString("Magasinier"));

        // Lost answers at the purchase and the stock, then a second press: still once.
        init();
        // One answer is lost at the purchase and every answer at Cola's stock, so the first press
        // meets two uncertain writes in a row.
        QVERIFY(m_app.cloud().applyThenDrop("PATCH", "Purchase Transition", 1, 1) > 0);
        QVERIFY(m_app.cloud().applyThenDrop("PATCH", "Products/p1", 1, 0) > 0);
        r = mixedEditWithSerial();
        QVERIFY(awaitTask(submitPurchaseEdit(r)).status != PurchaseEditOutcome::Status::Gone);
        QVERIFY(m_app.cloud().clearFaults());
        QCOMPARE(awaitTask(submitPurchaseEdit(r)).status, PurchaseEditOutcome::Status::Saved);
        checkMixedOnce();
        QCOMPARE(serials("p3"), (QJsonArray{"R1", "R2"}));
    }

private:
    // As mixedEdit, the new product bringing the serial number R2 beside the held R1.
    PurchaseEditRequest mixedEditWithSerial() {
        // R1 is already on the item and R2 is not, so p3 gets a stock write and then a write of
        // serial numbers, which lostAnswer() can target separately.
        return request(corrected({line("A1", "Cola", "7", "2000", {"S0"}), line("C3", "Riz", "4", "500", {"R1", "R2"})},
                                 0, "2000"));
    }

    // The figures of mixedEdit() counted once: 12 + 2 = 14, 5 - 5 = 0, 20 + 4 = 24 and 8000 - 3000
    // = 5000. A failing check returns only from this helper, so the calling test goes on but is
    // marked as failed.
    void checkMixedOnce() {
        QCOMPARE(stock("p1"), QString("14"));
        QCOMPARE(stock("p2"), QString("0"));
        QCOMPARE(stock("p3"), QString("24"));
        QCOMPARE(supplierDue(), QString("5000"));
        const QJsonObject stored = purchase();
        QCOMPARE(stored.value("dueAmount").toDouble(), 2000.0);
        QCOMPARE(stored.value("totalAmount").toDouble(), 16000.0);
        QCOMPARE(stored.value("productList").toArray().size(), 2);
        // The edit must write to the record it was opened on; a second key here would mean that it
        // had stored the purchase again as a new one.
        QCOMPARE(m_app.cloud().get(url("Purchase Transition")).object().keys(), QStringList{kKey});
    }

    // Succeeds only if the session is a sub-user's and points at the owner's shop. The second
    // condition keeps the helpers valid, as they build their paths from the owner's uid and read
    // with the owner's token.
    bool signInSubUser(const QString& email) {
        m_app.signOut();
        LogInRepo& repo = logInProvider();
        repo.email = email;
        repo.password = "motdepasse";
        // The sign-in takes a guarded pointer to a widget; this one lives on the stack until the
        // awaited task has ended.
        QWidget screen;
        if (!awaitTask(repo.signIn(QPointer<QWidget>(&screen))))
            return false;
        return session().isSubUser && session().userKey == m_account.uid;
    }

    // The logged requests as "METHOD path below the shop", without ".json" and query.
    QStringList requests() {
        QStringList out;
        const QString shop = "/" + m_account.uid + "/";
        for (const QJsonValue& v : m_app.cloud().requestLog()) {
            const QJsonObject o = v.toObject();
            QString path = QUrl::fromPercentEncoding(o.value("path").toString().toUtf8());
            path = path.section('?', 0, 0);
            // Both slashes belong to the prefix, so only a whole path segment matches the uid. A
            // request outside the shop keeps its full path in the list.
            if (path.startsWith(shop))
                path = path.mid(shop.size());
            if (path.endsWith(".json"))
                path.chop(5);
            out << o.value("method").toString() + " " + path;
        }
        return out;
    }

    // Builds a JSON text by wrapping it in an array and cutting off the brackets, so that an empty
    // text becomes a pair of quotes, which is valid JSON, and not an empty body.
    static QByteArray quoted(const QString& text) {
        return QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    }

    QString stock(const QString& key) {
        return m_app.cloud().get(url("Products/" + key)).object().value("productStock").toString();
    }
    // A product without serial numbers, or no product at all, gives an empty array.
    QJsonArray serials(const QString& key) {
        return m_app.cloud().get(url("Products/" + key)).object().value("serialNumber").toArray();
    }
    // Read as text, so a due written back as a number would show up as empty and fail the
    // comparison.
    QString supplierDue() { return m_app.cloud().get(url("Customers/c1")).object().value("due").toString(); }
    QJsonObject purchase() { return m_app.cloud().get(url("Purchase Transition/" + kKey)).object(); }

    QUrl url(const QString& path) { return m_app.cloud().dbUrl(m_account.uid + "/" + path, m_account.idToken); }

    AppHarness m_app;
    CloudFixture::Account m_account;
};

QTEST_MAIN(TestPurchaseEditService)
#include "tst_purchase_edit_service.moc"
