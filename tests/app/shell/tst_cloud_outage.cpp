// The cloud out of reach for a while, then back, with the screens opened as
// the application opens them: the point of sale's grid and the catalogue come
// back by themselves (or on "Réessayer") and never pass for an empty shop; an
// invoice already shown stays shown; a stalled cloud is told within 15 s.
#include "app_harness.h"
#include "core/connectivity.h"
#include "core/http/cloud_request.h"
#include "core/util/json.h"
#include "frame_window.h"
#include "model/product_models.h"
#include "provider/providers.h"
#include "screens/invoice/invoice_kit.h"
#include "screens/invoice/sale_invoice.h"
#include "screens/pos_sale/pos_sale_screen.h"
#include "screens/product/product_screen.h"
#include "shell/frame/navigator.h"
#include "shell/frame/sidebar.h"
#include "shell/frame/sign_in_gate.h"
#include "shell/kit/slow_load_hint.h"
#include "shell/overlay/app_overlay.h"

#include <QJsonObject>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QStackedWidget>
#include <QTest>

using namespace tindrel;
using namespace tindrel::shell;
using namespace std::chrono_literals;

namespace {

template <class T> T* screenOf(QWidget* page) {
    if (!page)
        return nullptr;
    if (auto* screen = qobject_cast<T*>(page))
        return screen;
    if (auto* gate = qobject_cast<SignInGate*>(page))
        return qobject_cast<T*>(gate->screen());
    return nullptr;
}

// The stack of areas (loading, "Oups, erreur", shown) that holds `inner`.
QStackedWidget* areaOf(QWidget* inner) {
    for (QWidget* w = inner; w; w = w->parentWidget()) {
        auto* stack = qobject_cast<QStackedWidget*>(w->parentWidget());
        if (stack && stack->count() == 3 && stack->indexOf(w) == 2)
            return stack;
    }
    return nullptr;
}

} // namespace

class TestCloudOutage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        m_owner = m_app.signInNewOwner();
        QVERIFY2(m_owner.valid(), qPrintable(m_app.errorString()));
        CloudRequest::config().timeout = 2500ms;
        CloudRequest::config().connectionRetryPause = 50ms;
        QCOMPARE(m_app.cloud()
                     .put(url("Personal Information"),
                          R"({"companyName":"Boutique Awa","remainingShopBalance":0,"invoiceCounter":1})")
                     .status,
                 200);
        Json products = Json::object();
        for (int i = 1; i <= 3; ++i) {
            ProductModel p;
            p.productCode = QString::number(7000 + i);
            p.productName = QStringLiteral("Produit %1").arg(i);
            p.productStock = "10";
            p.productSalePrice = "1000";
            p.productPurchasePrice = "600";
            p.productCategory = "Divers";
            products[QStringLiteral("p%1").arg(i).toStdString()] = p.toJson();
        }
        QCOMPARE(m_app.cloud().put(url("Products"), dumpJson(products)).status, 200);
        QCOMPARE(m_app.cloud().put(url("Categories"), R"({"c1":{"categoryName":"Divers"}})").status, 200);
        m_frame = std::make_unique<FrameWindow>();
        m_frame->window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&m_frame->window));
    }

    void init() {
        if (!m_app.cloud().running())
            QVERIFY2(m_app.cloud().restartOnSamePorts(), qPrintable(m_app.cloud().errorString()));
        QVERIFY(m_app.cloud().resetControl());
        nav()->replaceAll(QStringLiteral("/dashBoard"));
    }

    void cleanup() {
        if (!m_app.cloud().running())
            QVERIFY2(m_app.cloud().restartOnSamePorts(), qPrintable(m_app.cloud().errorString()));
        QVERIFY(m_app.cloud().resetControl());
        AppOverlay::dismiss();
        nav()->replaceAll(QStringLiteral("/dashBoard"));
        nav()->disposeRemovedPages();
    }

    // The grid read while the cloud is stopped shows the failure with
    // "Réessayer", never an empty shop; the cloud back, the products come
    // back on the next answered request, by themselves, or on the button.
    void gridComesBack_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("another request answered") << "request";
        QTest::newRow("left alone") << "alone";
        QTest::newRow("Réessayer") << "button";
    }
    void gridComesBack() {
        QFETCH(QString, how);
        clickTile("Point de vente");
        auto* pos = waitScreen<PosSale>("/posSale");
        QVERIFY(pos);
        QVERIFY(QTest::qWaitFor([&] { return pos->isLoaded(); }, 10000));
        QCOMPARE(pos->shownProducts().size(), 3);
        QStackedWidget* grid = areaOf(pos->productGrid());
        QVERIFY(grid);

        m_app.cloud().stop();
        // A reload that fails keeps the grid as it was.
        productProvider().invalidate();
        QVERIFY(QTest::qWaitFor([] { return productProvider().read().hasError(); }, 15000));
        QCOMPARE(grid->currentIndex(), 2);
        QCOMPARE(pos->shownProducts().size(), 3);
        // Nothing held at all: the failure and its button, not "Ajouter un produit".
        productProvider().reset();
        QVERIFY(QTest::qWaitFor([] { return productProvider().read().hasError(); }, 15000));
        QCOMPARE(grid->currentIndex(), 1);
        QVERIFY(!pos->emptyGridAddButton()->isVisible());
        auto* retry = grid->widget(1)->findChild<QPushButton*>(QStringLiteral("areaRetry"));
        QVERIFY(retry && retry->isVisible());
        QVERIFY(productProvider().waitsForTheCloud());
        QTest::qWait(1000); // a minute of outage, shortened: the cloud is still away

        QVERIFY2(m_app.cloud().restartOnSamePorts(), qPrintable(m_app.cloud().errorString()));
        if (how == "request") {
            const HttpResponse answer = awaitTask(CloudRequest::get(appUrl("Personal Information")));
            QCOMPARE(answer.status, 200);
        } else if (how == "button") {
            QTest::mouseClick(retry, Qt::LeftButton);
        }
        QVERIFY(QTest::qWaitFor([&] { return grid->currentIndex() == 2 && pos->shownProducts().size() == 3; }, 20000));
        QVERIFY(!productProvider().waitsForTheCloud());
        QVERIFY(pos->productGrid()->isVisible());
    }

    // The catalogue read during an outage: the failure with "Réessayer", never
    // "Aucun produit pour ces critères."; the cloud back, its rows return.
    void catalogueComesBack() {
        m_app.cloud().stop();
        productProvider().reset();
        clickTile("Produits");
        auto* catalogue = waitScreen<Product>("/product");
        QVERIFY(catalogue);
        QVERIFY(
            QTest::qWaitFor([&] { return catalogue->retryButton() && catalogue->retryButton()->isVisible(); }, 15000));
        QVERIFY(!catalogue->showsCatalogue());
        QVERIFY(!catalogue->showsNoMatch());
        QVERIFY(catalogue->stateText().contains(kOfflineText));

        QVERIFY2(m_app.cloud().restartOnSamePorts(), qPrintable(m_app.cloud().errorString()));
        const HttpResponse answer = awaitTask(CloudRequest::get(appUrl("Personal Information")));
        QCOMPARE(answer.status, 200);
        QVERIFY(QTest::qWaitFor([&] { return catalogue->showsCatalogue(); }, 20000));
        QVERIFY(!catalogue->showsNoMatch());
        QCOMPARE(productProvider().read().value()->size(), 3);
    }

    // An invoice on screen stays as it is when the profile's reload fails.
    void invoiceStaysShown() {
        const PersonalInformationModel profile = awaitTask(profileDetailsProvider().future());
        SaleTransactionModel sale;
        sale.invoiceNumber = "1";
        sale.customerName = QString::fromUtf8("Indéfini");
        sale.purchaseDate = "2026-12-16 10:00:00.000";
        sale.totalAmount = 1000;
        sale.amountReceipt = 1000;
        auto* invoice = new SaleInvoice(sale, profile, {.isPosScreen = true, .refreshProfile = true});
        nav()->pushPage(invoice);
        QVERIFY(QTest::qWaitFor([&] { return invoice->gate()->view() == invoice::ProfileGate::View::Content; }, 10000));

        m_app.cloud().stop();
        profileDetailsProvider().invalidate();
        QVERIFY(QTest::qWaitFor([] { return profileDetailsProvider().read().hasError(); }, 15000));
        QCOMPARE(invoice->gate()->view(), invoice::ProfileGate::View::Content);
        QCOMPARE(invoice->gate()->errorText(), QString());
        QVERIFY(nav()->isOnTop(invoice));

        QVERIFY2(m_app.cloud().restartOnSamePorts(), qPrintable(m_app.cloud().errorString()));
        QVERIFY(QTest::qWaitFor([] { return profileDetailsProvider().read().hasData(); }, 20000));
        QCOMPARE(invoice->gate()->view(), invoice::ProfileGate::View::Content);
    }

    // A cloud that takes every request and answers none: within 15 s the
    // grid's loading says so and offers "Réessayer", which reads again once
    // the cloud answers; a busy notice says so too and can be put away.
    void stalledCloudIsTold() {
        clickTile("Point de vente");
        auto* pos = waitScreen<PosSale>("/posSale");
        QVERIFY(pos);
        QVERIFY(QTest::qWaitFor([&] { return pos->isLoaded(); }, 10000));
        QStackedWidget* grid = areaOf(pos->productGrid());
        QVERIFY(grid);
        CloudRequest::config().timeout = 60000ms;
        QVERIFY(m_app.cloud().delayRequests("database", "Products", 60000, 0) > 0);
        productProvider().reset();
        QVERIFY(QTest::qWaitFor([&] { return grid->currentIndex() == 0; }, 5000));
        auto* hint = grid->widget(0)->findChild<SlowLoadHint*>();
        QVERIFY(hint);
        QVERIFY(!hint->telling());
        QVERIFY(QTest::qWaitFor([&] { return hint->telling(); }, SlowLoadHint::kAfterMs + 5000));
        QVERIFY(hint->text().contains(kOfflineText));
        QVERIFY(hint->retryButton()->isVisible());

        QVERIFY(m_app.cloud().clearFaults());
        QTest::mouseClick(hint->retryButton(), Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return grid->currentIndex() == 2 && pos->shownProducts().size() == 3; }, 20000));
        CloudRequest::config().timeout = 2500ms;

        AppOverlay* overlay = m_frame->overlay();
        AppOverlay::showBusy(QStringLiteral("Chargement..."));
        QCOMPARE(overlay->toastText(), QStringLiteral("Chargement..."));
        QVERIFY(!overlay->busyHideButton()->isVisible());
        QVERIFY(QTest::qWaitFor([&] { return overlay->toastText().contains(kOfflineText); },
                                AppOverlay::kSlowBusyMs + 5000));
        QVERIFY(overlay->toastText().startsWith(QStringLiteral("Chargement...")));
        QVERIFY(overlay->busy());
        QVERIFY(overlay->busyHideButton()->isVisible());
        QTest::mouseClick(overlay->busyHideButton(), Qt::LeftButton);
        QVERIFY(!overlay->busy());
        QVERIFY(!overlay->busyHideButton()->isVisible());
    }

private:
    Navigator* nav() const { return m_frame->nav(); }
    QUrl url(const QString& path) { return m_app.cloud().dbUrl(m_owner.uid + "/" + path, m_owner.idToken); }
    // The address as the app sends it (the token goes on by itself).
    QUrl appUrl(const QString& path) { return m_app.cloud().dbUrl(m_owner.uid + "/" + path); }

    void clickTile(const QString& title) {
        auto* bar = nav()->currentPage()->findChild<SideBarWidget*>();
        QVERIFY(bar);
        NavTile* tile = nullptr;
        for (NavTile* t : bar->tiles())
            if (t->entry().title == title)
                tile = t;
        QVERIFY2(tile, qPrintable(title));
        QTest::mouseClick(tile, Qt::LeftButton);
    }

    template <class T> T* waitScreen(const QString& route) {
        if (!QTest::qWaitFor([&] { return nav()->currentRouteName() == route; }, 5000))
            return nullptr;
        T* screen = screenOf<T>(nav()->currentPage());
        return screen && nav()->isOnTop(screen) ? screen : nullptr;
    }

    AppHarness m_app;
    CloudFixture::Account m_owner;
    std::unique_ptr<FrameWindow> m_frame;
};

QTEST_MAIN(TestCloudOutage)
#include "tst_cloud_outage.moc"
