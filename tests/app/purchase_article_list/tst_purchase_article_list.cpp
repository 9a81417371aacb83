// The article purchase list against tindrel-cloud: the rows as stored (last
// stored first, numbered, day/month/year, plain amounts, "Dû" without a flag),
// the empty card, the invoice, the edit through its hook, the delete confirmed,
// declined, refused and unanswered with the requests sent, offline, and the
// failure view's refresh.
#include "app_harness.h"
#include "await_task.h"
#include "core/http/cloud_request.h"
#include "core/session.h"
#include "core/util/json.h"
#include "provider/providers.h"
#include "screens/invoice/purchase_invoice.h"
#include "screens/purchase_article_list/purchase_article_list.h"
#include "screens/purchase_hooks/purchase_hooks.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/frame/navigator.h"
#include "shell/frame/top_bar.h"
#include "shell/kit/table_kit.h"
#include "shell/overlay/app_overlay.h"
#include "test_window.h"

#include <QJsonObject>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <tindrel/channels/channel_names.h>
#include <tindrel/channels/method_channel.h>

using namespace tindrel;
using namespace tindrel::shell;
using namespace tindrel::channels;
using namespace std::chrono_literals;

namespace {

// The name contains spaces, so request paths carry it percent-encoded; requests() decodes them
// before they are compared with this text.
const QString kNode = QStringLiteral("Purchase Article Transition");

// Three purchases stored in the order A (k1), B (k2), C (k3).
const char* kPurchases =
    R"({"k1":{"customerName":"Sodibe","discountAmount":0,"returnAmount":0,"invoiceNumber":"1","purchaseDate":"2024-05-01 10:00:00.000",)"
    R"j("paymentType":"Espèce (Cash)","totalAmount":15000,"dueAmount":0,"isPaid":true,)j"
    R"("productList":[{"productName":"Carton","productCode":"c1","productStock":"3"}]},)"
    R"("k2":{"customerName":"Sotrac","discountAmount":0,"returnAmount":0,"invoiceNumber":"2","purchaseDate":"2024-12-31 23:59:59.000",)"
    R"("paymentType":"Chèque","totalAmount":2500.5,"dueAmount":"500"},)"
    R"("k3":{"customerName":"Awa","discountAmount":0,"returnAmount":0,"invoiceNumber":"3","purchaseDate":"hier",)"
    R"("paymentType":"Virement bancaire","totalAmount":"700","dueAmount":700,"isPaid":false}})";

// Reads one column top to bottom as it is displayed. A pill cell keeps its words in pillText and
// the others in text.text, so the status column can be compared with plain strings like the rest.
QStringList column(ModernTable* table, int c) {
    QStringList out;
    for (int row = 0; row < table->visibleRowCount(); ++row) {
        const TableCell& cell = table->shownCell(row, c);
        out << (cell.kind == TableCell::Kind::Pill ? cell.pillText : cell.text.text);
    }
    return out;
}

} // namespace

// All tests share one harness, one signed-in owner, one window and one navigator, set up once in
// initTestCase(). init() rewrites the stored data and drops the cached reads before each test;
// cleanup() takes the window back to its base page. Tests act through the list view, then check
// both what is displayed and what the cloud holds or logged.
class TestPurchaseArticleList : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        MethodChannel(m_app.hostMessenger(), names::kConnectivity)
            .setMethodCallHandler(
                [this](const MethodCall&, ResultSink r) { r.success(m_online ? QString("wifi") : QString("none")); });
        // Any route opened by name gets a blank widget, so only the pages that the tests or the
        // list push themselves have content.
        m_nav = new Navigator([](const QString&, const QVariant&) { return new QWidget; }, &m_window);
        m_nav->setAnimated(false);
        // A blank base page stays under every screen; cleanup() pops down to it and no further.
        m_nav->pushPage(new QWidget);
        showWithOverlay(m_window, {1366, 768}, m_nav);
        m_owner = m_app.signInNewOwner();
        QVERIFY2(m_owner.valid(), qPrintable(m_app.errorString()));
        // A request that gets no answer ends after 2.5 s. Even two tries in a row, 5 s, fit well
        // inside the 10 and 15 s waits of the tests.
        CloudRequest::config().timeout = 2500ms;
        // Replaces the edit screen with a record of the call: editing B appends "edit:k2:2", the
        // stored key followed by the invoice number.
        purchases::setPurchaseArticleEditOpener([this](QWidget*, QString key, PurchaseArticleTransactionModel p) {
            m_calls << "edit:" + key + ":" + p.invoiceNumber.value_or(QString());
        });
    }

    // The order matters: faults left from before go first so that the writes succeed, and the
    // providers are invalidated last so that their next read finds the new data.
    void init() {
        QVERIFY(m_app.cloud().resetControl());
        m_online = true;
        m_calls.clear();
        // Writes the whole node again, which brings back the k2 record that the confirmed delete
        // removes.
        QCOMPARE(m_app.cloud().put(url(kNode), kPurchases).status, 200);
        // Article a1 has the product code c1 that purchase A also lists, so a delete that touched
        // stock would have something to change.
        QCOMPARE(m_app.cloud()
                     .put(url("Articles"), R"({"a1":{"productName":"Carton","productCode":"c1","productStock":"7"},)"
                                           R"("a2":{"productName":"Ruban","productCode":"r1","productStock":"2"}})")
                     .status,
                 200);
        QCOMPARE(m_app.cloud().put(url("Personal Information"), R"({"companyName":"Boutique Awa"})").status, 200);
        // The providers outlive a single test; without this the next list could show rows cached
        // by the previous one.
        purchaseArticleTransitionProvider().invalidate();
        profileDetailsProvider().invalidate();
    }

    void cleanup() {
        QVERIFY(m_app.cloud().clearFaults());
        for (DialogPage* page : DialogPage::openPages(&m_window))
            page->close();
        // Closing a dialog runs a transition, so the pages get that time plus a 50 ms margin
        // before the navigator is unwound.
        QTest::qWait(DialogPage::kTransitionMs + 50);
        while (m_nav->depth() > 1)
            m_nav->pop();
        m_nav->disposeRemovedPages();
        AppOverlay::dismiss();
    }

    // C, B, A numbered 1, 2, 3; the date, the plain amounts and the status as stored.
    void rowsAsStored() {
        PurchaseArticleListView* list = open();
        ModernTable* t = list->table();
        QCOMPARE(column(t, 0), (QStringList{"1", "2", "3"}));
        // The invoice numbers run against the row numbers in column 0: the row number follows the
        // display position, the invoice number stays with its record.
        QCOMPARE(column(t, 2), (QStringList{"3", "2", "1"}));
        // "hier" is no date and gives a dash. The others lose their time and any leading zero:
        // 2024-05-01 becomes 1/5/2024.
        QCOMPARE(column(t, 1), (QStringList{QString::fromUtf8("—"), "31/12/2024", "1/5/2024"}));
        QCOMPARE(column(t, 3), (QStringList{"Awa", "Sotrac", "Sodibe"}));
        QCOMPARE(column(t, 4),
                 (QStringList{"Virement bancaire", QString::fromUtf8("Chèque"), QString::fromUtf8("Espèce (Cash)")}));
        // Amounts are stored both as numbers and as text, and both must read the same: the text
        // "700" shows as 700.0, the number 15000 as 15000.0.
        QCOMPARE(column(t, 5), (QStringList{"700.0", "2500.5", "15000.0"}));
        QCOMPARE(column(t, 6), (QStringList{"700.0", "500.0", "0.0"}));
        // B has no isPaid: "Dû".
        QCOMPARE(column(t, 7),
                 (QStringList{QString::fromUtf8("Dû"), QString::fromUtf8("Dû"), QString::fromUtf8("Payé")}));
        QCOMPARE(t->shownCell(0, 1).text.bold, true);
        QCOMPARE(t->shownCell(0, PurchaseArticleListView::kActionsColumn).kind, TableCell::Kind::Actions);
        QStringList labels;
        for (const ActionItem& item : list->actionsOf(0))
            labels << item.label;
        QCOMPARE(labels, (QStringList{"Imprimer", "Modifier", "Supprimer"}));
        QVERIFY(!list->showsEmpty());
    }

    void emptyList() {
        // A null body replaces the three purchases written by init(). The list must still count as
        // loaded, since open() waits for that.
        QCOMPARE(m_app.cloud().put(url(kNode), "null").status, 200);
        PurchaseArticleListView* list = open();
        QCOMPARE(list->rowCount(), 0);
        QVERIFY(list->showsEmpty());
    }

    // "Imprimer" opens the invoice of the row over the list; "Modifier" the edit screen.
    void printAndEdit() {
        PurchaseArticleListView* list = open();
        // Printing does nothing while the profile is absent, so the profile has to arrive before
        // the action runs.
        QTRY_VERIFY_WITH_TIMEOUT(profileDetailsProvider().read().hasData(), 10000);
        // Row 2 is the last displayed, purchase A, hence invoice 1 below. The task is awaited so
        // that the invoice page is already current when it is looked up.
        awaitTask(list->runAction(2, "print"));
        auto* invoice = qobject_cast<PurchaseArticleInvoice*>(m_nav->currentPage());
        QVERIFY(invoice);
        QCOMPARE(invoice->purchase().invoiceNumber.value_or(QString()), QString("1"));
        m_nav->pop();
        awaitTask(list->runAction(1, "edit"));
        QCOMPARE(m_calls, QStringList{"edit:k2:2"});
    }

    // Without a loaded profile, print and edit do nothing.
    void withoutProfileNothingOpens() {
        // init() has invalidated the profile, so the read made for this list meets the fault
        // instead of a cached value.
        QVERIFY(m_app.cloud().addFault(QJsonObject{{"service", "database"},
                                                   {"method", "GET"},
                                                   {"match", "Personal Information"},
                                                   {"action", "drop"},
                                                   {"times", 0}}) > 0);
        PurchaseArticleListView* list = open();
        // Waits for the read to fail. Acting while it is still loading would test a pending
        // profile, not an absent one.
        QTRY_VERIFY_WITH_TIMEOUT(!profileDetailsProvider().read().isLoading(), 10000);
        QWidget* before = m_nav->currentPage();
        awaitTask(list->runAction(0, "print"));
        awaitTask(list->runAction(0, "edit"));
        QCOMPARE(m_nav->currentPage(), before);
        QVERIFY(m_calls.isEmpty());
    }

    // The fault column picks the branch taken in deleting(); an empty toast means that no toast is
    // compared.
    void deleting_data() {
        QTest::addColumn<QString>("fault"); // "", "cancel", "status", "denied", "drop"
        QTest::addColumn<QString>("toast");
        QTest::newRow("confirmed") << ""
                                   << "OK!";
        QTest::newRow("cancelled") << "cancel"
                                   << "";
        QTest::newRow("refused") << "status"
                                 << QString::fromUtf8(
                                        "Suppression refusée par le serveur (erreur 503). L'achat est conservé.");
        QTest::newRow("denied") << "denied"
                                << QString::fromUtf8("Suppression refusée : accès non autorisé. L'achat est conservé.");
        QTest::newRow("lost answer") << "drop"
                                     << QString::fromUtf8("Aucune réponse du serveur : l'achat n'a pas été supprimé. "
                                                          "Vérifiez votre connexion internet.");
    }
    void deleting() {
        QFETCH(QString, fault);
        QFETCH(QString, toast);
        // The list is opened before the fault is added and the log cleared, so the log holds only
        // what the delete causes.
        PurchaseArticleListView* list = open();
        if (fault == "status" || fault == "denied")
            QVERIFY(m_app.cloud().addFault({{"method", "DELETE"},
                                            {"match", kNode},
                                            {"action", "status"},
                                            {"status", fault == "status" ? 503 : 403},
                                            {"times", 0}}) > 0);
        else if (fault == "drop")
            QVERIFY(m_app.cloud().addFault({{"method", "DELETE"}, {"match", kNode}, {"action", "drop"}, {"times", 0}}) >
                    0);
        QVERIFY(m_app.cloud().clearLog());
        // Not awaited, because the dialog it opens needs the button presses further down.
        list->runAction(1, "delete"); // B
        DialogPage* page = dialog();
        QVERIFY(page);
        QVERIFY(buttonTexts(page).contains("Annuler"));
        QVERIFY(buttonTexts(page).contains("Confirmer"));
        if (fault == "cancel") {
            QVERIFY(press(page, "Annuler"));
        } else {
            // Two presses while the first runs: one request.
            QVERIFY(press(page, "Confirmer"));
            // The first press may already have taken the button away, so the result is not checked
            // here. The test of a single request is the comparison of the writes below.
            QVERIFY(press(page, "Confirmer") || true);
        }
        QTRY_VERIFY_WITH_TIMEOUT(DialogPage::openPages(&m_window).isEmpty(), 15000);
        if (!toast.isEmpty())
            QTRY_COMPARE_WITH_TIMEOUT(AppOverlay::instance(&m_window)->toastText(), toast, 10000);
        QVERIFY(!AppOverlay::instance(&m_window)->busy());

        // Taken before the test reads the cloud itself, or its own GET requests would be counted
        // with those of the screen.
        const QStringList sent = requests();
        QStringList writes;
        for (const QString& r : sent)
            if (!r.startsWith("GET "))
                writes << r;
        const bool deleted = fault.isEmpty();
        if (fault == "cancel")
            QCOMPARE(writes, QStringList());
        else if (fault == "drop")
            QVERIFY(!writes.isEmpty() && writes.count("DELETE " + kNode + "/k2") == writes.size()); // one retry allowed
        else
            QCOMPARE(writes, QStringList{"DELETE " + kNode + "/k2"});
        QVERIFY(m_app.cloud().clearFaults());
        // A body of null means that the key is absent. The comparison works both ways: k2 must be
        // gone after a confirmed delete and still be there in the four other cases.
        QCOMPARE(m_app.cloud().get(url(kNode + "/k2")).body == "null", deleted);
        if (deleted) {
            // The rows change only some time after the dialog closes, so this is retried. Once B
            // is gone, C and A are renumbered 1 and 2.
            QTRY_COMPARE_WITH_TIMEOUT(column(list->table(), 2), (QStringList{"3", "1"}), 10000);
            QCOMPARE(column(list->table(), 0), (QStringList{"1", "2"}));
        } else {
            // Nothing read again after a failure: the list stays as it was.
            const qsizetype at = sent.indexOf("DELETE " + kNode + "/k2");
            // When cancelled, no DELETE was sent, so the index is -1 and the loop is skipped. The
            // match is exact: a GET of the single key k2 would pass, a GET of the whole node
            // fails.
            for (qsizetype i = at + 1; at >= 0 && i < sent.size(); ++i)
                QVERIFY2(sent.at(i) != "GET " + kNode, qPrintable(sent.at(i))); // the whole node
            QCOMPARE(column(list->table(), 2), (QStringList{"3", "2", "1"}));
        }
        // The purchase record only: every article's stock stays.
        QCOMPARE(stock("a1"), QString("7"));
        QCOMPARE(stock("a2"), QString("2"));
    }

    // Offline: the information notice, no dialog, no request.
    void deleteOffline() {
        PurchaseArticleListView* list = open();
        // Switched after the list has loaded, so only the delete finds the connection gone.
        m_online = false;
        QVERIFY(m_app.cloud().clearLog());
        // Awaited here, unlike in deleting(), because no dialog holds the task open.
        awaitTask(list->runAction(0, "delete"));
        QCOMPARE(AppOverlay::instance(&m_window)->toastText(), QString::fromUtf8("Vérifiez votre connexion internet."));
        QVERIFY(DialogPage::openPages(&m_window).isEmpty());
        QVERIFY(requests().isEmpty());
    }

    // A failed read shows "Oups, un soucis..."; its refresh reads again and the list shows.
    void failureViewRefreshes() {
        QVERIFY(m_app.cloud().addFault(QJsonObject{
                    {"service", "database"}, {"method", "GET"}, {"match", kNode}, {"times", 0}, {"action", "drop"}}) >
                0);
        purchaseArticleTransitionProvider().invalidate();
        // open() is not used, as it waits for a loaded list and here the failure must show first.
        auto* screen = new PurchaseArticleList;
        m_nav->pushPage(screen);
        PurchaseArticleListView* list = screen->view();
        QTRY_VERIFY_WITH_TIMEOUT(list->showsFailure(), 15000);
        QVERIFY(list->topBar()->isVisible());
        // The fault has to go before the click, or the new read would be dropped as well.
        QVERIFY(m_app.cloud().clearFaults());
        QTest::mouseClick(list->failureRefreshButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(list->loaded(), 10000);
        QCOMPARE(list->rowCount(), 3);
        // The refresh works in place: no other page is pushed or popped.
        QCOMPARE(m_nav->currentPage(), screen);
    }

    // Below 1080 of width the frame keeps 1080 and scrolls sideways.
    void narrowWindowScrollsSideways() {
        PurchaseArticleListView* list = open();
        auto* screen = qobject_cast<PurchaseArticleList*>(m_nav->currentPage());
        QVERIFY(screen);
        m_window.resize(1000, 700);
        QTRY_COMPARE(list->width(), 1080);
        QTRY_VERIFY(screen->sidewaysScroll()->horizontalScrollBar()->maximum() > 0);
        // Restores the size that the shared window was given at the start. At 1366 the frame is
        // above its minimum, so it follows the viewport again.
        m_window.resize(1366, 768);
        QTRY_COMPARE(list->width(), screen->sidewaysScroll()->viewport()->width());
    }

private:
    PurchaseArticleListView* open() {
        auto* screen = new PurchaseArticleList;
        m_nav->pushPage(screen);
        // QVERIFY returns without a value when it fails, which a function returning a pointer
        // cannot do, hence the lambda. A timeout is recorded as a failure, yet the view is still
        // returned.
        [&] { QVERIFY(QTest::qWaitFor([&] { return screen->view()->loaded(); }, 10000)); }();
        return screen->view();
    }

    // Gives null if no dialog opens within 5 s. Otherwise it waits for the opening transition to
    // end, so that the buttons are pressed on a settled page.
    DialogPage* dialog() {
        if (!QTest::qWaitFor([&] { return !DialogPage::openPages(&m_window).isEmpty(); }, 5000))
            return nullptr;
        QTest::qWait(DialogPage::kTransitionMs + 50);
        return DialogPage::openPages(&m_window).last();
    }

    static QStringList buttonTexts(QWidget* page) {
        QStringList out;
        for (QPushButton* b : page->findChildren<QPushButton*>())
            out << b->text();
        return out;
    }

    // True means that a button with exactly this label was found, not that it acted: click() does
    // nothing on a disabled button.
    static bool press(QWidget* page, const QString& label) {
        for (QPushButton* b : page->findChildren<QPushButton*>()) {
            if (b->text() == label) {
                b->click();
                return true;
            }
        }
        return false;
    }

    // The requests logged, as "METHOD node/key" within the shop.
    QStringList requests() {
        QStringList out;
        const QString shop = "/" + m_owner.uid + "/";
        for (const QJsonValue& v : m_app.cloud().requestLog()) {
            const QJsonObject o = v.toObject();
            // Decoded, then cut at the question mark to drop the query. With the shop prefix and
            // ".json" removed, "/uid/Purchase%20Article%20Transition/k2.json?…" ends as "Purchase
            // Article Transition/k2".
            QString path = QUrl::fromPercentEncoding(o.value("path").toString().toUtf8()).section('?', 0, 0);
            // Requests outside the owner's own data are left out, so they cannot disturb the
            // counts.
            if (!path.startsWith(shop))
                continue;
            path = path.mid(shop.size());
            if (path.endsWith(".json"))
                path.chop(5);
            out << o.value("method").toString() + " " + path;
        }
        return out;
    }

    // Reads the cloud directly, not a provider's cache. The stock is stored as text; a number in
    // its place would come back as an empty string and fail the comparison.
    QString stock(const QString& key) {
        return m_app.cloud().get(url("Articles/" + key)).object().value("productStock").toString();
    }
    // Every path lies under the owner's uid and carries the owner's token, so this works only
    // after the sign-in in initTestCase().
    QUrl url(const QString& path) { return m_app.cloud().dbUrl(m_owner.uid + "/" + path, m_owner.idToken); }

    AppHarness m_app;
    // Declared after the harness and so destroyed before it: the widgets go while the harness
    // still exists.
    QWidget m_window;
    Navigator* m_nav = nullptr;
    CloudFixture::Account m_owner;
    QStringList m_calls;
    // The connectivity handler reads this at each call, so a change takes effect with the next
    // question.
    bool m_online = true;
};

QTEST_MAIN(TestPurchaseArticleList)
#include "tst_purchase_article_list.moc"
