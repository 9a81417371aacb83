/*
 * Runs cancelSale() and deleteSale() against the harness's cloud and checks the stored records,
 * the cash journal and the exact order of requests. init() gives each test and data row an empty
 * shop, which seed() fills with four products, one customer and one sale under a new key. Tests
 * then inject faults or alter records, run the action, and often run it again to show that nothing
 * is put back twice. checkCancelled() holds the end state that a finished cancel must reach,
 * however many attempts it took. requests() turns the cloud's log into short lines that can be
 * compared.
 */
#include "app_harness.h"
#include "core/http/cloud_request.h"
#include "core/session.h"
#include "repository/exact_writes.h"
#include "services/cash_journal.h"
#include "services/sale_cancel_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace tindrel;
using namespace std::chrono_literals;

Q_DECLARE_METATYPE(SaleActionOutcome::Status)

namespace {

// One stored cart line as the sale keeps it: a JSON text.
QString line(const QString& code, int quantity, int context = 0) {
    // sub_total is stored as text. productContext is written only when it is not 0, so an ordinary
    // line lacks the field altogether.
    QJsonObject o{{"product_id", code}, {"product_name", code}, {"quantity", quantity}, {"sub_total", "100"}};
    if (context)
        o.insert("productContext", context);
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Cola x3, Pain x1, a menu sold without stock keeping x2, Cola x2 again, and a
// product since removed from the catalogue.
QJsonObject sale(bool named, double due) {
    // Three of the five lines go back to stock: A1 by 3, B2 by 1 and A1 by 2. M is skipped for its
    // context and ZZ because no product has that code, yet neither stops the cancel.
    QJsonArray lines{line("A1", 3), line("B2", 1), line("M", 2, 1), line("A1", 2), line("ZZ", 1)};
    return QJsonObject{{"invoiceNumber", "7"},
                       {"customerName", named ? "Awa" : QString::fromUtf8("Indéfini")},
                       {"customerPhone", named ? "77" : QString::fromUtf8("Indéfini")},
                       {"purchaseDate", "2026-03-04T10:00:00.000"},
                       {"totalAmount", 5000},
                       {"dueAmount", due},
                       {"pending", due > 0},
                       {"productList", lines}};
}

} // namespace

// Cancel and delete of a stored sale against tindrel-cloud: each stock and
// the due put back once, whatever fails, and a retry that finishes the job.
class TestSaleCancelService : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        m_account = m_app.signInNewOwner();
        QVERIFY2(m_account.valid(), qPrintable(m_app.errorString()));
        CloudRequest::config().timeout = 1500ms;
        CloudRequest::config().connectionRetryPause = 50ms;
    }

    // Runs before each data row as well. The order matters: wait for the journal, wipe the shop,
    // seed it, then clear the log so that the seeding does not show up in requests().
    void init() {
        session().isSubUser = false;
        // A movement of the last test still on its way would land in this one's shop.
        QVERIFY(QTest::qWaitFor([] { return CashJournal::instance().isIdle(); }, 30000));
        QVERIFY(m_app.cloud().resetControl());
        // An empty path addresses the account's whole shop node, so everything the last test
        // stored goes.
        QCOMPARE(m_app.cloud().del(url("")).status, 200);
        m_key = ExactWrites::newKey();
        // The usual sale: 3950.5 of 5000 is still owed, so 1049.5 was paid. Taking the due off the
        // customer's 5450.5 leaves the 1500 that many checks expect.
        seed(true, 3950.5);
        QVERIFY(m_app.cloud().clearLog());
    }

    void cancel_data() {
        QTest::addColumn<bool>("named");
        QTest::addColumn<double>("due");
        QTest::addColumn<QString>("dueAfter");
        // The customer's due starts at 5450.5. Part paid, it drops by 3950.5 to 1500; for a paid
        // sale there is nothing to take off; a walk-in sale has no customer record to change.
        QTest::newRow("named, part paid") << true << 3950.5 << "1500";
        QTest::newRow("named, paid") << true << 0.0 << "5450.5";
        QTest::newRow("walk-in, nothing paid") << false << 5000.0 << "5450.5";
    }
    void cancel() {
        QFETCH(bool, named);
        QFETCH(double, due);
        QFETCH(QString, dueAfter);
        // Replaces the sale stored by init() under the same key, and the log is cleared again for
        // the same reason as there.
        seed(named, due);
        QVERIFY(m_app.cloud().clearLog());
        const SaleActionOutcome out = awaitTask(cancelSale(m_key));
        QCOMPARE(out.status, SaleActionOutcome::Status::Done);
        QCOMPARE(out.message(), QString::fromUtf8("Vente annulée"));
        // Counts lines, not pieces: the three lines hold 3 + 1 + 2 = 6 pieces.
        QCOMPARE(out.restocked, 3);
        // The product list is read once to find the codes. Each line then reads its product
        // afresh, writes the stock and marks itself done on the sale, before the next line starts.
        // The two Cola lines are not merged, so p1 comes up twice.
        QStringList expected{"GET Sales Transition/" + m_key, "GET Products"};
        for (const char* p : {"p1", "p2", "p1"})
            expected << "GET Products/" + QString(p) << "PATCH Products/" + QString(p)
                     << "PATCH Sales Transition/" + m_key + "/cancelProgress";
        // The due follows the same pattern of read, write and mark, after a search for the
        // customer. A walk-in sale skips it even with 5000 owed.
        if (named && due > 0)
            expected << "GET Customers"
                     << "GET Customers/c1"
                     << "PATCH Customers/c1"
                     << "PATCH Sales Transition/" + m_key + "/cancelProgress";
        if (due < 5000) // the money paid goes back out, marked done on the sale
            expected << "PATCH Sales Transition/" + m_key + "/cancelProgress";
        // The flags are written last, so a cancel that stops earlier leaves a sale that can still
        // be cancelled. For the part-paid row this makes 17 requests.
        expected << "PATCH Sales Transition/" + m_key;
        QCOMPARE(requests(), expected);
        checkCancelled(dueAfter);

        // A cancelled sale is not cancelled again: nothing is written.
        QVERIFY(m_app.cloud().clearLog());
        // The one read of the sale is enough to see its flag, so the second call ends before the
        // product list.
        const SaleActionOutcome again = awaitTask(cancelSale(m_key));
        QCOMPARE(again.status, SaleActionOutcome::Status::AlreadyCancelled);
        QVERIFY(!again.message().contains(QString::fromUtf8("Vente annulée")));
        QCOMPARE(requests(), QStringList{"GET Sales Transition/" + m_key});
        checkCancelled(dueAfter);
    }

    // A failure at one step: the first cancel stops and says so, the second
    // finishes, and no line and no due is put back twice.
    void failureThenRetry_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("match");
        QTest::addColumn<int>("nth");
        QTest::addColumn<QString>("p1After"); // after the first attempt
        QTest::addColumn<QString>("message"); // empty: the first attempt finds its lost answer and finishes
        const QString offline = QString::fromUtf8("Vérifiez votre connexion internet.");
        const QString refused = QString::fromUtf8("L'annulation a été refusée (code 503).");
        // `nth` counts only requests that fit both method and match. Stock of p1 starts at 10, so
        // a failure while reading leaves it at 10.
        QTest::newRow("sale read refused") << "status"
                                           << "GET"
                                           << "Sales Transition" << 1 << "10" << refused;
        QTest::newRow("product list refused") << "status"
                                              << "GET"
                                              << "Products" << 1 << "10" << refused;
        // The first line is already back, 10 + 3 = 13, when the write for p2 fails. The retry must
        // skip that line and go on with the second.
        QTest::newRow("second line refused") << "status"
                                             << "PATCH"
                                             << "Products/p2" << 1 << "13" << refused;
        QTest::newRow("second line, no answer") << "drop"
                                                << "PATCH"
                                                << "Products/p2" << 1 << "13" << offline;
        // The second PATCH of p1 is the fourth line of the sale, so 10 + 3 + 2 = 15 is stored
        // although no answer came. Adding the 2 again would give 17.
        QTest::newRow("fourth line applied, answer lost") << "apply-then-drop"
                                                          << "PATCH"
                                                          << "Products/p1" << 2 << "15" << QString();
        // The hardest case for a retry: p2 already holds 6, but the mark that says so was refused.
        // The second attempt must not make it 7.
        QTest::newRow("mark of a line refused") << "status"
                                                << "PATCH"
                                                << "cancelProgress" << 2 << "13" << refused;
        // The due comes after all the lines, so p1 is complete at 15.
        QTest::newRow("due refused") << "status"
                                     << "PATCH"
                                     << "Customers/c1" << 1 << "15" << refused;
        QTest::newRow("due applied, answer lost") << "apply-then-drop"
                                                  << "PATCH"
                                                  << "Customers/c1" << 1 << "15" << QString();
        // Three line marks, the due's and the money's, then the flags.
        QTest::newRow("flags refused") << "status"
                                       << "PATCH"
                                       << "Sales Transition" << 6 << "15" << refused;
    }
    void failureThenRetry() {
        QFETCH(QString, action);
        QFETCH(QString, method);
        QFETCH(QString, match);
        QFETCH(int, nth);
        QFETCH(QString, p1After);
        QFETCH(QString, message);
        QJsonObject rule{{"method", method}, {"match", match}, {"nth", nth}, {"action", action}};
        // A 503 is an answer and is not sent again, so one is enough, and it is used up before
        // stock() reads below. A dropped PATCH is repeated by the request helper, so the fault
        // must outlast that: 0 keeps it on until clearFaults().
        rule.insert("times", action == "status" ? 1 : 0);
        if (action == "status")
            rule.insert("status", 503);
        QVERIFY(m_app.cloud().addFault(rule) > 0);
        const SaleActionOutcome out = awaitTask(cancelSale(m_key));
        // Read before the retry, to show how far the first attempt got.
        QCOMPARE(stock("p1"), p1After);
        // The text is meant for the screen, so it must carry neither a request's address nor the
        // session's token.
        QVERIFY(!out.message().contains("http") && !out.message().contains(m_account.idToken));
        QVERIFY(m_app.cloud().clearFaults());
        // The write was stored and only its answer lost, so the first attempt must recognise its
        // own change and finish. The extra cancel shows that nothing is left to do.
        if (message.isEmpty()) {
            QCOMPARE(out.status, SaleActionOutcome::Status::Done);
            checkCancelled("1500");
            QCOMPARE(awaitTask(cancelSale(m_key)).status, SaleActionOutcome::Status::AlreadyCancelled);
            checkCancelled("1500");
            return;
        }
        QCOMPARE(out.status, SaleActionOutcome::Status::Failed);
        QVERIFY2(out.message().startsWith(message), qPrintable(out.message()));
        // Not marked cancelled: the sale may be cancelled again.
        QVERIFY(!saleRecord().value("canceled").toBool());

        // The same call is the retry; no separate resume step exists here. checkCancelled() then
        // fails if a line, the due or the paid money was put back twice.
        const SaleActionOutcome again = awaitTask(cancelSale(m_key));
        QCOMPARE(again.status, SaleActionOutcome::Status::Done);
        checkCancelled("1500");
    }

    // The marks on the sale keep a later cancel from restocking again even
    // after many later changes of the product.
    void marksOutliveLaterChanges() {
        QVERIFY(
            m_app.cloud().addFault(
                {{"method", "PATCH"}, {"match", "Customers/c1"}, {"action", "status"}, {"status", 503}, {"times", 0}}) >
            0);
        QCOMPARE(awaitTask(cancelSale(m_key)).status, SaleActionOutcome::Status::Failed);
        // All three lines are stored and marked; only the due is missing. The twelve moves of 0
        // pieces, each under a new key, leave the stock at 15, so any other number after the
        // second cancel means that a line was added again.
        QCOMPARE(stock("p1"), QString("15"));
        // Many later changes of the product, by this till.
        for (int i = 0; i < 12; ++i)
            QVERIFY(awaitTask(ExactWrites::moveProductStock("p1", 0, ExactWrites::newKey())).ok());
        QVERIFY(m_app.cloud().clearFaults());
        QCOMPARE(awaitTask(cancelSale(m_key)).status, SaleActionOutcome::Status::Done);
        checkCancelled("1500");
    }

    // Stored stock and due texts that are not plain numbers are read as the screens read them.
    void lenientStockAndDue_data() {
        QTest::addColumn<QString>("storedStock");
        QTest::addColumn<QString>("storedDue");
        QTest::addColumn<QString>("stockAfter");
        QTest::addColumn<QString>("dueAfter");
        // 12.5 + 5 = 17.5 and 4000.7 - 3950.5 = 50.2. Subtracting the doubles lands slightly
        // beside 50.2, so the row also checks that the stored text is rounded.
        QTest::newRow("decimals") << "12.5"
                                  << "4000.7"
                                  << "17.5"
                                  << "50.2";
        // An empty text counts as 0, and so does the word "null" in the next row. The due may go
        // below zero: 0 - 3950.5.
        QTest::newRow("empty") << ""
                               << ""
                               << "5"
                               << "-3950.5";
        QTest::newRow("null text") << "null"
                                   << "null"
                                   << "5"
                                   << "-3950.5";
        // Blanks group thousands and the comma is the decimal sign: 1500 + 5 = 1505 and 4000.5 -
        // 3950.5 = 50.
        QTest::newRow("blanks and comma") << "1 500"
                                          << "4 000,5"
                                          << "1505"
                                          << "50";
    }
    void lenientStockAndDue() {
        QFETCH(QString, storedStock);
        QFETCH(QString, storedDue);
        QFETCH(QString, stockAfter);
        QFETCH(QString, dueAfter);
        // Overwrites single fields of the seeded records. The body must itself be JSON, hence
        // quoted().
        QCOMPARE(m_app.cloud().put(url("Products/p1/productStock"), quoted(storedStock)).status, 200);
        QCOMPARE(m_app.cloud().put(url("Customers/c1/due"), quoted(storedDue)).status, 200);
        QCOMPARE(awaitTask(cancelSale(m_key)).status, SaleActionOutcome::Status::Done);
        QCOMPARE(stock("p1"), stockAfter);
        QCOMPARE(due(), dueAfter);
    }

    // Lines that do not read stop the cancel before any write: marking the
    // sale cancelled would lose their stock for good.
    void unreadableLines() {
        // Index 1 is the Pain line. The outer quotes make the body a valid JSON string, which the
        // cloud can store; only the text inside fails to parse.
        QCOMPARE(m_app.cloud().put(url("Sales Transition/" + m_key + "/productList/1"), "\"{not json\"").status, 200);
        QVERIFY(m_app.cloud().clearLog());
        const SaleActionOutcome out = awaitTask(cancelSale(m_key));
        QCOMPARE(out.status, SaleActionOutcome::Status::UnreadableLines);
        QCOMPARE(requests(), QStringList{"GET Sales Transition/" + m_key});
        QVERIFY(!saleRecord().value("canceled").toBool());
        QCOMPARE(stock("p1"), QString("10"));
    }

    // A second press while the first cancel runs writes nothing more.
    void secondPressWhileRunning() {
        // Slows the requests for the sale, so that the first cancel is still waiting when the two
        // other calls come in.
        QVERIFY(m_app.cloud().delayRequests("database", "Sales Transition", 300, 0) > 0);
        // A QCoro task starts running when it is created, so the sale is already taken before the
        // next line. Delete is refused by the same guard as a second cancel.
        QCoro::Task<SaleActionOutcome> first = cancelSale(m_key);
        QCOMPARE(awaitTask(cancelSale(m_key)).status, SaleActionOutcome::Status::Busy);
        QCOMPARE(awaitTask(tindrel::deleteSale(m_key)).status, SaleActionOutcome::Status::Busy);
        QCOMPARE(awaitTask(std::move(first)).status, SaleActionOutcome::Status::Done);
        checkCancelled("1500");
    }

    void missingSale() {
        QCOMPARE(m_app.cloud().del(url("Sales Transition/" + m_key)).status, 200);
        QVERIFY(m_app.cloud().clearLog());
        const SaleActionOutcome out = awaitTask(cancelSale(m_key));
        // A PATCH to a missing node would create it, so a cancel that went on to write its marks
        // would bring back a stub of the deleted sale.
        QCOMPARE(out.status, SaleActionOutcome::Status::NotFound);
        QCOMPARE(requests(), QStringList{"GET Sales Transition/" + m_key});
        // Nothing brought back.
        QCOMPARE(m_app.cloud().get(url("Sales Transition/" + m_key)).body, QByteArray("null"));
    }

    // A sub-user's session cannot cancel or delete, whatever the screen offered.
    void subUserRefused() {
        session().isSubUser = true;
        const SaleActionOutcome cancelled = awaitTask(cancelSale(m_key));
        const SaleActionOutcome deleted = awaitTask(tindrel::deleteSale(m_key));
        // Restored before the checks, because a failing QCOMPARE leaves the function at once.
        session().isSubUser = false;
        QCOMPARE(cancelled.status, SaleActionOutcome::Status::NotAllowed);
        QCOMPARE(deleted.status, SaleActionOutcome::Status::NotAllowed);
        QCOMPARE(cancelled.message(), QString::fromUtf8("Seul l'administrateur peut annuler une vente."));
        // The refusal must come before any request, even the read of the sale.
        QVERIFY(requests().isEmpty());
        QCOMPARE(stock("p1"), QString("10"));
        QVERIFY(saleRecord().contains("invoiceNumber"));
    }

    void deleting_data() {
        QTest::addColumn<bool>("cancelFirst");
        QTest::addColumn<int>("faultStatus"); // 0: none
        QTest::addColumn<QString>("message");
        QTest::newRow("stored sale") << false << 0 << QString::fromUtf8("Vente supprimée");
        QTest::newRow("cancelled sale") << true << 0 << QString::fromUtf8("Vente supprimée");
        QTest::newRow("refused") << false << 403 << QString::fromUtf8("La suppression a été refusée (code 403).");
        QTest::newRow("unavailable") << false << 503 << QString::fromUtf8("La suppression a été refusée (code 503).");
    }
    void deleting() {
        QFETCH(bool, cancelFirst);
        QFETCH(int, faultStatus);
        QFETCH(QString, message);
        if (cancelFirst)
            QCOMPARE(awaitTask(cancelSale(m_key)).status, SaleActionOutcome::Status::Done);
        // Taken after the optional cancel, so it is 10 for a stored sale and 15 for a cancelled
        // one; deleting must change neither.
        const QString p1 = stock("p1");
        if (faultStatus)
            QVERIFY(m_app.cloud().addFault({{"method", "DELETE"},
                                            {"match", "Sales Transition"},
                                            {"action", "status"},
                                            {"status", faultStatus},
                                            {"times", 0}}) > 0);
        QVERIFY(m_app.cloud().clearLog());
        const SaleActionOutcome out = awaitTask(tindrel::deleteSale(m_key));
        QCOMPARE(out.done(), faultStatus == 0);
        QCOMPARE(out.message(), message);
        // Copied now because the read on the next line would add its own GET to the log.
        const QStringList sent = requests();
        QCOMPARE(m_app.cloud().get(url("Sales Transition/" + m_key)).body == "null", faultStatus == 0);
        // One DELETE and no read before it, also when refused: a 403 or 503 is not sent again.
        QCOMPARE(sent, QStringList{"DELETE Sales Transition/" + m_key});
        // The stock stays as it is.
        QCOMPARE(stock("p1"), p1);
    }

private:
    void seed(bool named, double due) {
        QCOMPARE(m_app.cloud().put(url("Personal Information"), R"({"remainingShopBalance":10000})").status, 200);
        // An empty journal and a balance of exactly 10000 let checkCancelled() count the entries
        // and work out the balance. A test that seeds twice starts from the same figures.
        QCOMPARE(m_app.cloud().del(url("Daily Transaction")).status, 200);
        // p1 and p4 share the code A1, to show which one a line goes back to. p3 carries the
        // context of a product without stock keeping. Stocks are texts, as the checks expect them
        // afterwards.
        QCOMPARE(m_app.cloud()
                     .put(url("Products"),
                          R"({"p1":{"productName":"Cola","productCode":"A1","productStock":"10"},)"
                          R"("p2":{"productName":"Pain","productCode":"B2","productStock":"5"},)"
                          R"("p3":{"productName":"Menu","productCode":"M","productStock":"0","productContext":1},)"
                          R"("p4":{"productName":"Cola bis","productCode":"A1","productStock":"7"}})")
                     .status,
                 200);
        // Name and phone equal those of the named sale, so that the cancel can find this customer.
        QCOMPARE(m_app.cloud()
                     .put(url("Customers"),
                          R"({"c1":{"customerName":"Awa","phoneNumber":"77","type":"Détaillant","due":"5450.5"}})")
                     .status,
                 200);
        QCOMPARE(m_app.cloud().put(url("Sales Transition/" + m_key), QJsonDocument(sale(named, due)).toJson()).status,
                 200);
    }

    // Expects the amounts stored by seed() and may be called repeatedly: a second call after
    // another cancel proves that nothing moved.
    void checkCancelled(const QString& dueAfter) {
        QCOMPARE(stock("p1"), QString("15")); // 3 + 2 on the first product with the code
        QCOMPARE(stock("p2"), QString("6"));
        QCOMPARE(stock("p3"), QString("0"));
        // p4 has the same code but comes later, so it must keep its 7.
        QCOMPARE(stock("p4"), QString("7"));
        QCOMPARE(due(), dueAfter);
        const QJsonObject s = saleRecord();
        QCOMPARE(s.value("canceled"), QJsonValue(true));
        QCOMPARE(s.value("pending"), QJsonValue(false));
        // The marks serve only an unfinished cancel and must be gone once the flags are set. The
        // invoice number checked next shows that the rest of the record was kept.
        QVERIFY(!s.contains("cancelProgress"));
        QCOMPARE(s.value("invoiceNumber").toString(), QString("7"));
        // The money paid for the sale went back out once, as a "Vente" of the reversal.
        QVERIFY(QTest::qWaitFor([] { return CashJournal::instance().isIdle(); }, 30000));
        // For the usual sale 5000 - 3950.5 = 1049.5, so one entry of -1049.5 and a balance of
        // 8950.5. With 5000 still due nothing was paid, and the journal must stay empty.
        const double paid = s.value("totalAmount").toDouble() - s.value("dueAmount").toDouble();
        const QJsonObject journal = m_app.cloud().get(url("Daily Transaction")).object();
        QCOMPARE(journal.size(), paid == 0 ? 0 : 1);
        for (const QJsonValue& e : journal) {
            QCOMPARE(e.toObject().value("type").toString(), QString("Vente"));
            QCOMPARE(e.toObject().value("paymentIn").toDouble(), -paid);
        }
        QCOMPARE(m_app.cloud().get(url("Personal Information")).object().value("remainingShopBalance").toDouble(),
                 10000.0 - paid);
    }

    // Gives each logged request as "METHOD path" in the order of the log, with the path relative
    // to the shop: "/uid/Products/p1.json?auth=..." becomes "Products/p1".
    QStringList requests() {
        QStringList out;
        const QString shop = "/" + m_account.uid + "/";
        for (const QJsonValue& v : m_app.cloud().requestLog()) {
            const QJsonObject o = v.toObject();
            // Decoding turns "Sales%20Transition" back into the name with a blank that the
            // expected lists use.
            QString path = QUrl::fromPercentEncoding(o.value("path").toString().toUtf8());
            // The query must go first, or the path would not end in ".json" below.
            path = path.section('?', 0, 0);
            if (path.startsWith(shop))
                path = path.mid(shop.size());
            if (path.endsWith(".json"))
                path.chop(5);
            // The cash journal writes in the background, checked by checkCancelled.
            if (path.startsWith("Personal Information") || path.startsWith("Daily Transaction"))
                continue;
            out << o.value("method").toString() + " " + path;
        }
        return out;
    }

    static QByteArray quoted(const QString& text) {
        // A QJsonDocument holds an array or object, not a bare string, so the text is wrapped in
        // an array and the two brackets are cut off: ["12.5"] becomes "12.5" with its quotes,
        // properly escaped.
        return QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    }
    QString stock(const QString& key) {
        // toString() gives an empty text for a JSON number, so comparing with "15" also checks
        // that the stock is still stored as text. due() works the same way.
        return m_app.cloud().get(url("Products/" + key)).object().value("productStock").toString();
    }
    QString due() { return m_app.cloud().get(url("Customers/c1")).object().value("due").toString(); }
    QJsonObject saleRecord() { return m_app.cloud().get(url("Sales Transition/" + m_key)).object(); }
    // Takes a path below the account's node and adds the owner's token, so it works only after
    // initTestCase() has signed in.
    QUrl url(const QString& path) { return m_app.cloud().dbUrl(m_account.uid + "/" + path, m_account.idToken); }

    AppHarness m_app;
    CloudFixture::Account m_account;
    // Renewed by init(), so each data row works on a sale key of its own.
    QString m_key;
};

QTEST_MAIN(TestSaleCancelService)
#include "tst_sale_cancel_service.moc"
