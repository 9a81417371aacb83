/*
 * Runs the cancel and the delete of a stored purchase in an owner's session against the cloud the
 * harness starts, and judges them by the returned outcome, the ordered list of requests the cloud
 * logged and the records read back. Before each test and each data row, init() wipes the shop,
 * takes a new purchase key, has seed() write the products, the supplier and the purchase, then
 * empties the log. Failures are planted as fault rules in the cloud and cleared before the retry.
 * checkCancelled() holds the one final state a finished cancel must reach, by whatever path it got
 * there.
 */
#include "app_harness.h"
#include "core/http/cloud_request.h"
#include "core/session.h"
#include "repository/exact_writes.h"
#include "services/purchase_cancel_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace tindrel;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(PurchaseActionOutcome::Status)

namespace {

// Quantity and price are texts, like the stock in the seeded catalogue. The units of the purchase
// below, 2 + 3 + 5 + 1 = 11 at 1000 each, give its totalAmount of 11000.
QJsonObject line(const QString& code, const QString& quantity) {
    return QJsonObject{{"productName", "Produit " + code},
                       {"productCode", code},
                       {"productStock", quantity},
                       {"productPurchasePrice", "1000"}};
}

// Cola x2 (two catalogue items carry its code), Pain x3, Savon x5 (the
// catalogue holds 1: left as it is) and a product since removed.
QJsonObject purchase() {
    // The order of these lines decides the order of the stock writes that cancel() expects. ZZ
    // matches no code in seed(), so the cancel has to pass over it and still end as Done.
    const QJsonArray lines{line("A1", "2"), line("B2", "3"), line("C3", "5"), line("ZZ", "1")};
    // Name, phone and type repeat those of customer c1 in seed(), whose due must fall by the
    // dueAmount: 5000 - 3000 = 2000, the figure checkCancelled() looks for. Change one side and
    // the other has to follow.
    return QJsonObject{{"invoiceNumber", "17"},
                       {"customerName", "Sodibe"},
                       {"customerPhone", "77"},
                       {"customerType", "Fournisseur"},
                       {"purchaseDate", "2026-03-04 10:00:00.000"},
                       {"totalAmount", 11000},
                       {"dueAmount", 3000},
                       {"isPaid", false},
                       {"productList", lines}};
}

// The one text expected for every failed action here, whether the cloud refused (503, or 403 on a
// delete) or gave no answer at all.
const QString kOffline = QString::fromUtf8("Vérifiez votre connexion internet.");

} // namespace

// Cancel and delete of a stored purchase against tindrel-cloud: each stock and
// the supplier's due lowered once, whatever fails, and a retry that finishes.
class TestPurchaseCancelService : public QObject {
    Q_OBJECT
private slots:
    // Runs once, before the first init(), which needs the account's uid and token to build its
    // addresses.
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        m_account = m_app.signInNewOwner();
        QVERIFY2(m_account.valid(), qPrintable(m_app.errorString()));
        // Rows whose answer is dropped wait for this timeout, so it sets how long they take to
        // fail.
        CloudRequest::config().timeout = 1500ms;
        CloudRequest::config().connectionRetryPause = 50ms;
    }

    // QtTest calls this before each test function and again before each data row, so no row
    // inherits stock, faults or log entries from the one before.
    void init() {
        // Restored here as well as in subUserRefused(), since the session outlives a single test.
        session().isSubUser = false;
        QVERIFY(m_app.cloud().resetControl());
        // The empty path addresses the whole shop, so products, customers, purchases and journal
        // all go at once. checkCancelled() relies on that when it expects no journal at all.
        QCOMPARE(m_app.cloud().del(url("")).status, 200);
        m_key = ExactWrites::newKey();
        seed();
        QVERIFY(m_app.cloud().clearLog());
    }

    void cancel() {
        const PurchaseActionOutcome out = awaitTask(cancelPurchase(PurchaseBook::products(), m_key));
        QCOMPARE(out.status, PurchaseActionOutcome::Status::Done);
        QCOMPARE(out.message(), QString::fromUtf8("Achat annulé"));
        // Counts catalogue items written, not purchase lines: Cola's line lowers p1 and p4, Pain's
        // lowers p2, while Savon and the removed product add nothing.
        QCOMPARE(out.lowered, 3);
        // Each stock written is followed by a write to cancelProgress under the purchase. The
        // order matters: a mark written before its stock would make a retry skip a stock that was
        // never lowered.
        const QString mark = "PATCH Purchase Transition/" + m_key + "/cancelProgress";
        QStringList expected{"GET Purchase Transition/" + m_key, "GET Products"};
        // p4 comes before p2 because items follow the purchase lines, and both p1 and p4 carry the
        // code of the first line. Each item is read again on its own just before its write, after
        // the catalogue as a whole was read.
        for (const char* p : {"p1", "p4", "p2"})
            expected << "GET Products/" + QString(p) << "PATCH Products/" + QString(p) << mark;
        // Savon's item holds less than was bought: read, never written.
        expected << "GET Products/p3";
        // The due comes after the stocks and gets its own mark. The last write goes to the
        // purchase itself and sets the flag, so a purchase marked cancelled has nothing left to
        // lower.
        expected << "GET Customers"
                 << "GET Customers/c1"
                 << "PATCH Customers/c1" << mark << "PATCH Purchase Transition/" + m_key;
        QCOMPARE(requests(), expected);
        checkCancelled();

        // A cancelled purchase is not cancelled again: nothing is written.
        QVERIFY(m_app.cloud().clearLog());
        // The purchase is read first and its flag ends the action there: one GET, no mark, no
        // stock.
        const PurchaseActionOutcome again = awaitTask(cancelPurchase(PurchaseBook::products(), m_key));
        QCOMPARE(again.status, PurchaseActionOutcome::Status::AlreadyCancelled);
        QCOMPARE(requests(), QStringList{"GET Purchase Transition/" + m_key});
        checkCancelled();
    }

    // A failure or a lost answer at each step: the first cancel stops and says
    // so (or finds its lost answer and finishes), the second finishes, and no
    // stock and no due is lowered twice.
    void failureThenRetry_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("match");
        QTest::addColumn<int>("nth");
        QTest::addColumn<QString>("p1After"); // after the first attempt
        QTest::addColumn<bool>("doneAtOnce"); // the first attempt finds its lost answer and finishes
        // A failure before the first stock write leaves p1 at its seeded 10. Once p1 has been
        // written, the later rows expect 10 - 2 = 8 even though the attempt as a whole fails.
        QTest::newRow("purchase read refused") << "status"
                                               << "GET"
                                               << "Purchase Transition" << 1 << "10" << false;
        QTest::newRow("purchase read, no answer") << "drop"
                                                  << "GET"
                                                  << "Purchase Transition" << 1 << "10" << false;
        QTest::newRow("catalogue refused") << "status"
                                           << "GET"
                                           << "Products" << 1 << "10" << false;
        QTest::newRow("first stock refused") << "status"
                                             << "PATCH"
                                             << "Products/p1" << 1 << "10" << false;
        // p4 is the second item written, so p1 is already lowered and marked when this refusal
        // comes. The retry must leave p1 at 8 and go on with p4.
        QTest::newRow("second item refused") << "status"
                                             << "PATCH"
                                             << "Products/p4" << 1 << "8" << false;
        QTest::newRow("second item, no answer") << "drop"
                                                << "PATCH"
                                                << "Products/p4" << 1 << "8" << false;
        // Unlike "drop", this action carries out the write and loses only the answer. The cancel
        // has to notice that the stock already stands at 8; lowering it again would leave 6.
        QTest::newRow("first stock applied, answer lost") << "apply-then-drop"
                                                          << "PATCH"
                                                          << "Products/p1" << 1 << "8" << true;
        QTest::newRow("third stock applied, answer lost") << "apply-then-drop"
                                                          << "PATCH"
                                                          << "Products/p2" << 1 << "8" << true;
        // The second mark is the one after p4, so p4 already stands at 5.5 with no mark to say so.
        // A retry that trusted the marks alone would lower it to 3.5, which checkCancelled() would
        // catch.
        QTest::newRow("mark of a line refused") << "status"
                                                << "PATCH"
                                                << "cancelProgress" << 2 << "8" << false;
        QTest::newRow("mark of a line, no answer") << "drop"
                                                   << "PATCH"
                                                   << "cancelProgress" << 2 << "8" << false;
        // All three stocks are lowered and marked by now; only the due and the flag are left for
        // the retry.
        QTest::newRow("supplier list refused") << "status"
                                               << "GET"
                                               << "Customers" << 1 << "8" << false;
        QTest::newRow("due refused") << "status"
                                     << "PATCH"
                                     << "Customers/c1" << 1 << "8" << false;
        QTest::newRow("due applied, answer lost") << "apply-then-drop"
                                                  << "PATCH"
                                                  << "Customers/c1" << 1 << "8" << true;
        // Three line marks and the due's, then the flag.
        QTest::newRow("flag refused") << "status"
                                      << "PATCH"
                                      << "Purchase Transition" << 5 << "8" << false;
        QTest::newRow("flag, no answer") << "drop"
                                         << "PATCH"
                                         << "Purchase Transition" << 5 << "8" << false;
    }
    void failureThenRetry() {
        QFETCH(QString, action);
        QFETCH(QString, method);
        QFETCH(QString, match);
        QFETCH(int, nth);
        QFETCH(QString, p1After);
        QFETCH(bool, doneAtOnce);
        QJsonObject rule{{"method", method}, {"match", match}, {"nth", nth}, {"action", action}};
        // A single refusal is enough to stop the first attempt. For the lost answers 0 sets no
        // limit, so the rule holds until clearFaults() and a repeated request meets it too.
        rule.insert("times", action == "status" ? 1 : 0);
        if (action == "status")
            rule.insert("status", 503);
        QVERIFY(m_app.cloud().addFault(rule) > 0);
        const PurchaseActionOutcome out = awaitTask(cancelPurchase(PurchaseBook::products(), m_key));
        // Read before the retry, so it shows what the first attempt alone did to p1.
        QCOMPARE(stock("p1"), p1After);
        // The text goes to the user: it must show neither an address nor the account's token.
        QVERIFY(!out.message().contains("http") && !out.message().contains(m_account.idToken));
        QVERIFY(m_app.cloud().clearFaults());
        if (doneAtOnce) {
            QCOMPARE(out.status, PurchaseActionOutcome::Status::Done);
            checkCancelled();
            // The purchase is finished although an answer was lost, so another cancel only reports
            // it, and the second check proves that it moved nothing.
            QCOMPARE(awaitTask(cancelPurchase(PurchaseBook::products(), m_key)).status,
                     PurchaseActionOutcome::Status::AlreadyCancelled);
            checkCancelled();
            return;
        }
        QCOMPARE(out.status, PurchaseActionOutcome::Status::Failed);
        QCOMPARE(out.message(), kOffline);
        // Not marked cancelled (unless the flag's answer alone was lost): it may be cancelled again.
        if (action != "drop" || match != "Purchase Transition")
            QVERIFY(!purchaseRecord().value("canceled").toBool());

        // Both results are accepted because a flag write without an answer leaves open whether the
        // flag was stored. The final figures have to be the same either way.
        const PurchaseActionOutcome again = awaitTask(cancelPurchase(PurchaseBook::products(), m_key));
        QVERIFY(again.status == PurchaseActionOutcome::Status::Done ||
                again.status == PurchaseActionOutcome::Status::AlreadyCancelled);
        checkCancelled();
    }

    // Stored stock texts that are not plain numbers are read as the screens read them.
    void stockTexts_data() {
        // The text is put in p4, where Cola's line takes off 2. For example "1 500,5" reads as
        // 1500.5 and is written back as "1498.5", without the blank and with a point.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("after");
        QTest::newRow("whole") << "7"
                               << "5";
        QTest::newRow("decimal") << "7.5"
                                 << "5.5";
        QTest::newRow("blanks and comma") << "1 500,5"
                                          << "1498.5";
        // A stock equal to the quantity is still lowered, down to 0; only a smaller one is left
        // alone.
        QTest::newRow("exactly the quantity") << "2"
                                              << "0";
        QTest::newRow("less than bought") << "1.5"
                                          << "1.5";
        // Read as 0, which is less than 2, so nothing is written and the stored text stays empty
        // instead of turning into "0".
        QTest::newRow("empty reads 0") << ""
                                       << "";
    }
    void stockTexts() {
        QFETCH(QString, stored);
        QFETCH(QString, after);
        // Only p4 is changed; p1, with the same code, keeps its plain 10 and must reach 8 whatever
        // text p4 holds.
        QCOMPARE(m_app.cloud().put(url("Products/p4/productStock"), quoted(stored)).status, 200);
        QCOMPARE(awaitTask(cancelPurchase(PurchaseBook::products(), m_key)).status,
                 PurchaseActionOutcome::Status::Done);
        QCOMPARE(stock("p4"), after);
        QCOMPARE(stock("p1"), QString("8"));
    }

    // Lines that do not read stop the cancel before any write.
    void unreadableLines() {
        // Replaces the second line, Pain, with a text that is no product. The Cola line before it
        // still reads, yet its stock must not move, so all lines have to be read before the first
        // write.
        QCOMPARE(m_app.cloud().put(url("Purchase Transition/" + m_key + "/productList/1"), "\"{not json\"").status,
                 200);
        QVERIFY(m_app.cloud().clearLog());
        const PurchaseActionOutcome out = awaitTask(cancelPurchase(PurchaseBook::products(), m_key));
        QCOMPARE(out.status, PurchaseActionOutcome::Status::UnreadableLines);
        QCOMPARE(requests(), QStringList{"GET Purchase Transition/" + m_key});
        QVERIFY(!purchaseRecord().value("canceled").toBool());
    }

    // A second press while the first cancel runs writes nothing more.
    void secondPressWhileRunning() {
        // The delay holds the first cancel at its read of the purchase, so it is still running
        // when the next two calls are made.
        QVERIFY(m_app.cloud().delayRequests("database", "Purchase Transition", 300, 0) > 0);
        // A QCoro task starts running when it is called, not when it is awaited. The handle is
        // kept so that the first cancel can be awaited after the two refused calls.
        QCoro::Task<PurchaseActionOutcome> first = cancelPurchase(PurchaseBook::products(), m_key);
        QCOMPARE(awaitTask(cancelPurchase(PurchaseBook::products(), m_key)).status,
                 PurchaseActionOutcome::Status::Busy);
        // Cancel and delete exclude each other on the same purchase; a delete let through here
        // would remove the record the running cancel still has to mark.
        QCOMPARE(awaitTask(tindrel::deletePurchase(PurchaseBook::products(), m_key)).status,
                 PurchaseActionOutcome::Status::Busy);
        QCOMPARE(awaitTask(std::move(first)).status, PurchaseActionOutcome::Status::Done);
        checkCancelled();
    }

    void missingPurchase() {
        QCOMPARE(m_app.cloud().del(url("Purchase Transition/" + m_key)).status, 200);
        QVERIFY(m_app.cloud().clearLog());
        const PurchaseActionOutcome out = awaitTask(cancelPurchase(PurchaseBook::products(), m_key));
        QCOMPARE(out.status, PurchaseActionOutcome::Status::NotFound);
        QCOMPARE(requests(), QStringList{"GET Purchase Transition/" + m_key});
        // A body of "null" means nothing is stored there: the cancel must not bring a deleted
        // purchase back as a record holding only a flag or marks.
        QCOMPARE(m_app.cloud().get(url("Purchase Transition/" + m_key)).body, QByteArray("null"));
    }

    // A sub-user's session cannot cancel or delete, whatever the screen offered.
    void subUserRefused() {
        session().isSubUser = true;
        const PurchaseActionOutcome cancelled = awaitTask(cancelPurchase(PurchaseBook::products(), m_key));
        const PurchaseActionOutcome deleted = awaitTask(tindrel::deletePurchase(PurchaseBook::products(), m_key));
        // Put back before the checks, since a failing QCOMPARE leaves the function at once.
        session().isSubUser = false;
        QCOMPARE(cancelled.status, PurchaseActionOutcome::Status::NotAllowed);
        QCOMPARE(deleted.status, PurchaseActionOutcome::Status::NotAllowed);
        QCOMPARE(cancelled.message(), QString::fromUtf8("Vous n'avez pas cette permission."));
        // The refusal comes from the session alone, before any request, so not even the purchase
        // is read.
        QVERIFY(requests().isEmpty());
        QCOMPARE(stock("p1"), QString("10"));
        QVERIFY(purchaseRecord().contains("invoiceNumber"));
    }

    // Delete shows success only after a 2xx; the stock and the due stay as they are.
    void deleting_data() {
        QTest::addColumn<bool>("cancelFirst");
        QTest::addColumn<QString>("fault"); // "", "status" or "drop"
        QTest::addColumn<int>("status");
        // The status column counts only for the "status" fault; the other rows leave it at 0.
        QTest::newRow("stored purchase") << false << "" << 0;
        QTest::newRow("cancelled purchase") << true << "" << 0;
        QTest::newRow("refused") << false << "status" << 403;
        QTest::newRow("unavailable") << false << "status" << 503;
        QTest::newRow("no answer") << false << "drop" << 0;
    }
    void deleting() {
        QFETCH(bool, cancelFirst);
        QFETCH(QString, fault);
        QFETCH(int, status);
        if (cancelFirst)
            QCOMPARE(awaitTask(cancelPurchase(PurchaseBook::products(), m_key)).status,
                     PurchaseActionOutcome::Status::Done);
        // Taken after the optional cancel, so the reference is 8 and 2000 for a cancelled
        // purchase, 10 and 5000 otherwise.
        const QString p1 = stock("p1");
        const QString dueBefore = due();
        if (fault == "status")
            QVERIFY(m_app.cloud().addFault({{"method", "DELETE"},
                                            {"match", "Purchase Transition"},
                                            {"action", "status"},
                                            {"status", status},
                                            {"times", 0}}) > 0);
        else if (fault == "drop")
            QVERIFY(m_app.cloud().addFault(
                        {{"method", "DELETE"}, {"match", "Purchase Transition"}, {"action", "drop"}, {"times", 0}}) >
                    0);
        QVERIFY(m_app.cloud().clearLog());
        const PurchaseActionOutcome out = awaitTask(tindrel::deletePurchase(PurchaseBook::products(), m_key));
        QCOMPARE(out.done(), fault.isEmpty());
        QCOMPARE(out.message(), fault.isEmpty() ? QString::fromUtf8("Achat supprimé") : kOffline);
        // Taken before the checks below send requests of their own.
        const QStringList sent = requests();
        QVERIFY(m_app.cloud().clearFaults());
        if (fault != "drop") {
            // The delete is one request with no read before it. When the answer is dropped,
            // neither the number of requests nor the fate of the record is checked, only the
            // message, the stock and the due.
            QCOMPARE(sent, QStringList{"DELETE Purchase Transition/" + m_key});
            QCOMPARE(m_app.cloud().get(url("Purchase Transition/" + m_key)).body == "null", fault.isEmpty());
        }
        QCOMPARE(stock("p1"), p1);
        QCOMPARE(due(), dueBefore);
    }

private:
    // The checks in here and in checkCancelled() return only from the helper when they fail: the
    // test is marked as failed, but its caller runs on.
    void seed() {
        QCOMPARE(m_app.cloud()
                     .put(url("Products"),
                          R"({"p1":{"productName":"Cola","productCode":"A1","productStock":"10"},)"
                          R"("p2":{"productName":"Pain","productCode":"B2","productStock":"5"},)"
                          R"("p3":{"productName":"Savon","productCode":"C3","productStock":"1"},)"
                          R"("p4":{"productName":"Cola bis","productCode":"A1","productStock":"7.5"}})")
                     .status,
                 200);
        QCOMPARE(m_app.cloud()
                     .put(url("Customers"),
                          R"({"c1":{"customerName":"Sodibe","phoneNumber":"77","type":"Fournisseur","due":"5000"}})")
                     .status,
                 200);
        QCOMPARE(m_app.cloud().put(url("Purchase Transition/" + m_key), QJsonDocument(purchase()).toJson()).status,
                 200);
    }

    // Expected stocks: p1 10 - 2, p4 7.5 - 2, p2 5 - 3, and p3 still 1 because 5 were bought. A
    // step done twice shows up here, as p2, for instance, would no longer be 2.
    void checkCancelled() {
        QCOMPARE(stock("p1"), QString("8"));
        QCOMPARE(stock("p4"), QString("5.5")); // both items with the code
        QCOMPARE(stock("p2"), QString("2"));
        QCOMPARE(stock("p3"), QString("1"));
        QCOMPARE(due(), QString("2000"));
        const QJsonObject p = purchaseRecord();
        QCOMPARE(p.value("canceled"), QJsonValue(true));
        // The marks serve only an unfinished cancel, so they must be gone once the flag is set.
        QVERIFY(!p.contains("cancelProgress"));
        QCOMPARE(p.value("invoiceNumber").toString(), QString("17"));
        // No cash-journal entry for a cancelled purchase.
        QCOMPARE(m_app.cloud().get(url("Daily Transaction")).body, QByteArray("null"));
    }

    QStringList requests() {
        QStringList out;
        const QString shop = "/" + m_account.uid + "/";
        for (const QJsonValue& v : m_app.cloud().requestLog()) {
            const QJsonObject o = v.toObject();
            // Decoded first, so that "Purchase%20Transition" compares as plain text. A logged
            // "/uid/Products/p1.json?x=1" comes out as "Products/p1", while a path outside the
            // shop keeps its full form.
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

    // Qt's JSON document takes an array or an object at the top, so the text is wrapped in an
    // array and the two brackets are cut off: ["7.5"] becomes "7.5" with its quotes, and special
    // characters are escaped.
    static QByteArray quoted(const QString& text) {
        return QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    }
    // A missing item, or a stock stored as a number, reads as an empty text here, so the
    // comparisons also check that the stock is still stored as text.
    QString stock(const QString& key) {
        return m_app.cloud().get(url("Products/" + key)).object().value("productStock").toString();
    }
    QString due() { return m_app.cloud().get(url("Customers/c1")).object().value("due").toString(); }
    QJsonObject purchaseRecord() { return m_app.cloud().get(url("Purchase Transition/" + m_key)).object(); }
    QUrl url(const QString& path) { return m_app.cloud().dbUrl(m_account.uid + "/" + path, m_account.idToken); }

    AppHarness m_app;
    CloudFixture::Account m_account;
    QString m_key;
};

QTEST_MAIN(TestPurchaseCancelService)
#include "tst_purchase_cancel_service.moc"
