/*
 * Drives sale cancelling and deleting from the hook call to the stored result, against a cloud
 * fixture that can be told to refuse requests. Before each test, init() wipes the account and
 * seeds one product, one customer and one sale, then keeps the sale's key and model for run(). The
 * hooks report through a callback into m_done, which the tests wait for before reading toasts,
 * records or the request log. Window, account and harness are shared by the whole run, so init()
 * and cleanup() must undo what a test leaves behind.
 */
#include "app_harness.h"
#include "core/http/cloud_request.h"
#include "core/session.h"
#include "core/util/json.h"
#include "repository/exact_writes.h"
#include "screens/sale_hooks/sale_hooks.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/kit/text_block.h"
#include "shell/overlay/app_overlay.h"
#include "test_window.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <optional>

using namespace tindrel;
using namespace tindrel::shell;
using namespace std::chrono_literals;

// The sale list's cancel and delete, reached through the sale hooks as the
// list reaches them: the confirmation, its texts, and what a confirmed,
// declined or refused action shows and leaves in the database.
class TestSaleCancelFlow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        showWithOverlay(m_window, {1366, 768});
        m_owner = m_app.signInNewOwner();
        QVERIFY2(m_owner.valid(), qPrintable(m_app.errorString()));
        // Set after sign-in, so starting up and signing in still use the default limits. The short
        // values keep a stalled request well inside the 15 seconds flow() waits.
        CloudRequest::config().timeout = 1500ms;
        CloudRequest::config().connectionRetryPause = 50ms;
    }

    void init() {
        session().isSubUser = false;
        QVERIFY(m_app.cloud().resetControl());
        // An empty path addresses the root of the account's data, so this removes everything the
        // previous test stored.
        QCOMPARE(m_app.cloud().del(url("")).status, 200);
        m_key = ExactWrites::newKey();
        QCOMPARE(m_app.cloud()
                     .put(url("Products"), R"({"p1":{"productName":"Cola","productCode":"A1","productStock":"5"}})")
                     .status,
                 200);
        QCOMPARE(m_app.cloud()
                     .put(url("Customers"), R"({"c1":{"customerName":"Awa","phoneNumber":"77","due":"4000"}})")
                     .status,
                 200);
        // Each productList entry is a string holding JSON text, not a nested object. Its
        // product_id is the product's code A1, not its record key p1.
        const QString line = R"({"product_id":"A1","quantity":3,"item_cart_index":0})";
        const QJsonObject sale{{"invoiceNumber", "12"},          {"customerName", "Awa"}, {"customerPhone", "77"},
                               {"totalAmount", 125000.4},        {"dueAmount", 2500},     {"pending", true},
                               {"productList", QJsonArray{line}}};
        QCOMPARE(m_app.cloud().put(url("Sales Transition/" + m_key), QJsonDocument(sale).toJson()).status, 200);
        const QByteArray bytes = QJsonDocument(sale).toJson();
        // The model comes from the same JSON as the stored record, so what the list would hold and
        // what the database holds agree at the start of each test.
        m_sale = SaleTransactionModel::fromJson(*parseJson(QByteArrayView(bytes)));
        // Must follow the seeding writes: subUser() expects an empty log, and any request made
        // after this point would be counted there.
        QVERIFY(m_app.cloud().clearLog());
        m_done.reset();
    }

    void cleanup() {
        for (DialogPage* page : DialogPage::openPages(&m_window))
            page->close();
        // Lets the closing transition finish, with 50 ms to spare, so that no page from this test
        // is still open when the next one checks for none.
        QTest::qWait(DialogPage::kTransitionMs + 50);
        AppOverlay::dismiss();
        session().isSubUser = false;
    }

    void flow_data() {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("press"); // the button pressed in the dialog
        // HTTP status forced on the sale write; 0 installs no fault and lets the request through.
        QTest::addColumn<int>("faultStatus");
        QTest::addColumn<bool>("done");
        QTest::addColumn<QString>("toast");
        const QString cancelLabel = QString::fromUtf8("Confirmer l'annulation");
        QTest::newRow("cancel confirmed") << true << cancelLabel << 0 << true << QString::fromUtf8("Vente annulée");
        QTest::newRow("cancel declined") << true << "Annuler" << 0 << false << QString();
        QTest::newRow("cancel refused") << true << cancelLabel << 403 << false
                                        << QString::fromUtf8("L'annulation a été refusée (code 403). Réessayez : "
                                                             "rien ne sera remis en stock deux fois.");
        QTest::newRow("delete confirmed") << false << "Supprimer" << 0 << true << QString::fromUtf8("Vente supprimée");
        QTest::newRow("delete declined") << false << "Annuler" << 0 << false << QString();
        QTest::newRow("delete refused") << false << "Supprimer" << 503 << false
                                        << QString::fromUtf8("La suppression a été refusée (code 503).");
    }
    void flow() {
        QFETCH(bool, cancel);
        QFETCH(QString, press);
        QFETCH(int, faultStatus);
        QFETCH(bool, done);
        QFETCH(QString, toast);
        // Cancelling is refused at its PATCH and deleting at its DELETE. The match on the sales
        // path ties the fault to the sale record, not to the product or customer.
        if (faultStatus)
            QVERIFY(m_app.cloud().addFault({{"method", cancel ? "PATCH" : "DELETE"},
                                            {"match", "Sales Transition"},
                                            {"action", "status"},
                                            {"status", faultStatus},
                                            {"times", 0}}) > 0);
        run(cancel);
        DialogPage* page = dialog();
        QVERIFY(page);
        const QStringList labels = labelTexts(page);
        if (cancel) {
            QVERIFY(labels.contains("Annuler la vente"));
            QVERIFY(labels.contains(QString::fromUtf8(
                "Les quantités vendues seront remises en stock et la vente n° 12 sera marquée annulée. "
                "Le solde dû du client baissera de 2 500 XOF.")));
        } else {
            QVERIFY(labels.contains("Supprimer la vente"));
            QVERIFY(
                labels.contains(QString::fromUtf8("La vente n° 12 (125 000.4 XOF) sera définitivement supprimée.")));
        }
        QVERIFY(pressButton(page, press));
        // Waiting here also keeps a late callback from writing m_done after the next init() has
        // reset it.
        QTRY_VERIFY_WITH_TIMEOUT(m_done.has_value(), 15000);
        QCOMPARE(*m_done, done);
        QTRY_VERIFY(DialogPage::openPages(&m_window).isEmpty());
        if (!toast.isEmpty())
            QTRY_COMPARE(AppOverlay::instance(&m_window)->toastText(), toast);
        const QJsonObject stored = m_app.cloud().get(url("Sales Transition/" + m_key)).object();
        const QString stock = m_app.cloud().get(url("Products/p1")).object().value("productStock").toString();
        const QString due = m_app.cloud().get(url("Customers/c1")).object().value("due").toString();
        // Cancelling returns the 3 sold units, 5 + 3 = 8, and takes the sale's unpaid 2500 off the
        // customer's debt, 4000 - 2500 = 1500.
        if (cancel && done) {
            QCOMPARE(stored.value("canceled"), QJsonValue(true));
            QCOMPARE(stock, QString("8"));
            QCOMPARE(due, QString("1500"));
        } else if (!cancel && done) {
            // Deleting removes only the record: the sold units do not go back, so stock stays at
            // 5.
            QVERIFY(stored.isEmpty());
            QCOMPARE(stock, QString("5"));
        } else {
            // Declined and refused rows both leave the sale in place and unmarked. The toBool()
            // test also passes when the field is absent, as it is in the seeded sale.
            QVERIFY(!stored.value("canceled").toBool());
            QCOMPARE(stored.value("invoiceNumber").toString(), QString("12"));
        }
        // Stock and debt are compared with their seeded values only for declined rows.
        if (press == "Annuler") {
            QCOMPARE(stock, QString("5"));
            QCOMPARE(due, QString("4000"));
        }
    }

    // A sub-user gets no dialog and no write, whatever the list offered.
    void subUser_data() {
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<QString>("toast");
        QTest::newRow("cancel") << true << QString::fromUtf8("Seul l'administrateur peut annuler une vente.");
        QTest::newRow("delete") << false << QString::fromUtf8("Seul l'administrateur peut supprimer une vente.");
    }
    void subUser() {
        QFETCH(bool, cancel);
        QFETCH(QString, toast);
        session().isSubUser = true;
        run(cancel);
        QTRY_VERIFY(m_done.has_value());
        QCOMPARE(*m_done, false);
        QVERIFY(DialogPage::openPages(&m_window).isEmpty());
        QCOMPARE(AppOverlay::instance(&m_window)->toastText(), toast);
        QCOMPARE(m_app.cloud().requestLog().size(), 0);
    }

    // A sale the list shows as cancelled is not offered again.
    void cancelledSaleNotCancelledAgain() {
        // Only the model passed to the hook changes; the stored sale is still not cancelled, so
        // the refusal rests on what the list shows.
        m_sale.isCanceled = true;
        run(true);
        QTRY_VERIFY(m_done.has_value());
        QCOMPARE(*m_done, false);
        QVERIFY(DialogPage::openPages(&m_window).isEmpty());
        QCOMPARE(AppOverlay::instance(&m_window)->toastText(), QString::fromUtf8("Cette vente est déjà annulée."));
    }

private:
    // Returns without waiting for the outcome; callers poll m_done.
    void run(bool cancel) {
        auto onDone = [this](bool done) { m_done = done; };
        if (cancel)
            sales::runSaleCancel(&m_window, m_key, m_sale, {}, onDone);
        else
            sales::runSaleDelete(&m_window, m_key, m_sale, {}, onDone);
    }

    // Waits up to 5 seconds for a page, then for its opening transition, so the button is clicked
    // on a settled dialog. Returns null if none opens.
    DialogPage* dialog() {
        if (!QTest::qWaitFor([&] { return !DialogPage::openPages(&m_window).isEmpty(); }, 5000))
            return nullptr;
        QTest::qWait(DialogPage::kTransitionMs + 50);
        return DialogPage::openPages(&m_window).last();
    }

    // Gathers text from both widget kinds a dialog may use, so callers need not know which one
    // holds a sentence. They then look for whole texts, not fragments.
    static QStringList labelTexts(QWidget* page) {
        QStringList out;
        for (QLabel* l : page->findChildren<QLabel*>())
            out << l->text();
        for (TextBlock* b : page->findChildren<TextBlock*>())
            out << b->text();
        return out;
    }

    // Needs the exact button text and clicks the first match; false means no such button, which
    // fails the calling test.
    static bool pressButton(QWidget* page, const QString& label) {
        for (QPushButton* b : page->findChildren<QPushButton*>()) {
            if (b->text() == label) {
                b->click();
                return true;
            }
        }
        return false;
    }

    QUrl url(const QString& path) { return m_app.cloud().dbUrl(m_owner.uid + "/" + path, m_owner.idToken); }

    AppHarness m_app;
    QWidget m_window;
    CloudFixture::Account m_owner;
    QString m_key;
    SaleTransactionModel m_sale;
    // Empty until the hook calls back, then true for an action carried out and false for one
    // declined or refused.
    std::optional<bool> m_done;
};

QTEST_MAIN(TestSaleCancelFlow)
#include "tst_sale_cancel_flow.moc"
