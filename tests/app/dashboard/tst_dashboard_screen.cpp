/*
 * Opens the real dashboard route in a frame window and compares its cards, panels and dialogs with
 * figures worked out from a small data set. initTestCase() signs an owner in, builds the frame and
 * calls seed(), which writes the sales, purchases, products, customers and profile under that
 * owner. Most tests then call open(), which replaces the page and waits until the panels are
 * loaded. The frame, the stored data, the threshold and the signed-in user are shared by the
 * tests, so a test that changes one of them puts it back before it ends.
 */
#include "../shell/frame_window.h"
#include "app_harness.h"
#include "core/http/cloud_request.h"
#include "core/session.h"
#include "core/stock_settings.h"
#include "core/util/dates.h"
#include "core/util/format.h"
#include "core/util/json.h"
#include "model/dashboard_figures.h"
#include "provider/providers.h"
#include "screens/auth/login_repo.h"
#include "screens/dashboard/dashboard_panels.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/product/stock_adjust_dialog.h"
#include "screens/user_role/user_role_service.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/frame/navigator.h"
#include "shell/frame/sign_in_gate.h"
#include "shell/kit/figure_kit.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <tindrel/channels/channel_names.h>
#include <tindrel/channels/method_channel.h>

using namespace tindrel;
using namespace tindrel::shell;
using namespace tindrel::channels;
using namespace std::chrono_literals;

namespace {

QDate firstOfMonth() {
    const QDate today = QDate::currentDate();
    return QDate(today.year(), today.month(), 1);
}

// Goes through storedDateText so that the seeded dates have the text form the app itself stores.
QString at(const QDate& date, const QTime& time) {
    return storedDateText(QDateTime(date, time));
}

// The price is per unit although it goes into subTotal: two Cola at "2000" belong to a sale of
// 4000. The purchase price is fixed at 600; the profit of a sale is passed to sale() separately
// and is not derived from it.
AddToCartModel line(const QString& code, const QString& name, qint64 quantity, const QString& price) {
    AddToCartModel l;
    l.productId = Json(code.toStdString());
    l.productName = name;
    l.quantity = quantity;
    l.subTotal = Json(price.toStdString());
    l.productPurchasePrice = Json(600);
    return l;
}

// The amount received is derived, so total and due always agree: a sale of 2000 with 500 due has
// 1500 received. Nothing ties the total to the lines, so the caller must keep them consistent.
Json sale(const QString& invoice, const QString& date, double total, double profit, double due, bool canceled,
          const QString& customer, QList<AddToCartModel> lines) {
    SaleTransactionModel s;
    s.invoiceNumber = invoice;
    s.purchaseDate = date;
    s.customerName = customer;
    s.totalAmount = total;
    s.amountReceipt = total - due;
    s.dueAmount = due;
    s.lossProfit = profit;
    s.isCanceled = canceled;
    s.pending = false;
    s.paymentType = QString::fromUtf8("Espèces");
    s.productList = std::move(lines);
    return s.toJson();
}

// The code is the name in lower case, "Cola" giving "cola", and seed() uses the same word as the
// key of the product and as the product id in the sale lines. Stock and prices are passed as text.
Json product(const QString& name, const QString& stock, const QString& unit, const QString& purchase,
             const QString& salePrice) {
    ProductModel p;
    p.productName = name;
    p.productCode = name.toLower();
    p.productCategory = QStringLiteral("Épicerie");
    p.productStock = stock;
    p.productUnit = unit;
    p.productPurchasePrice = purchase;
    p.productSalePrice = salePrice;
    return p.toJson();
}

// The due amount is passed as text so that seed() can store values that are hard to read as
// numbers, such as "1 500,5" or "abc".
Json party(const QString& name, const QString& phone, const QString& type, const QString& due) {
    CustomerModel c;
    c.customerName = name;
    c.phoneNumber = phone;
    c.type = type;
    c.dueAmount = due;
    return c.toJson();
}

// A route may show its screen directly or wrapped in a SignInGate, so both are tried. The result
// is null when neither holds a T.
template <class T> T* screenOf(QWidget* page) {
    if (auto* screen = qobject_cast<T*>(page))
        return screen;
    if (auto* gate = qobject_cast<SignInGate*>(page))
        return qobject_cast<T*>(gate->screen());
    return nullptr;
}

QStringList rowTexts(const QList<DashboardRow*>& rows) {
    QStringList out;
    for (DashboardRow* r : rows)
        out << r->texts().join(QStringLiteral(" | "));
    return out;
}

} // namespace

// The dashboard as the application opens it, against tindrel-cloud: the
// owner's cards and panels over a month of data, the threshold, the stock
// adjustment, a failed list read again in place, the connection dialog, and
// a sub-user's greeting, stock card and alerts only.
class TestDashboardScreen : public QObject {
    Q_OBJECT
private slots:
    // The order matters: seed() builds its addresses from the uid and token of m_owner, so the
    // owner has to be signed in first.
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        m_owner = m_app.signInNewOwner();
        QVERIFY2(m_owner.valid(), qPrintable(m_app.errorString()));
        // Set once for the whole run: a request gives up after 2.5 seconds and a connection retry
        // pauses 50 ms, which leaves a failing read time to end within the 15 seconds the tests
        // wait.
        CloudRequest::config().timeout = 2500ms;
        CloudRequest::config().connectionRetryPause = 50ms;
        m_frame = std::make_unique<FrameWindow>();
        m_frame->window.resize(1366, 768);
        QVERIFY(seed());
        // The expected alerts rest on this value: with 5, Huile with a stock of 5 is still counted
        // as low.
        awaitTask(StockSettings::setLowStockThreshold(5));
    }

    // Runs after each test, also after a failed one. Closing a dialog takes time, so the wait is
    // needed: waitDialog() in the next test could otherwise pick up a page that is on its way out.
    void cleanup() {
        AppOverlay::dismiss();
        for (DialogPage* page : DialogPage::openPages(&m_frame->window))
            page->close();
        QVERIFY(QTest::qWaitFor([this] { return DialogPage::openPages(&m_frame->window).isEmpty(); }, 5000));
    }

    void ownerCardsOverAMonth() {
        MtHomeScreen* home = open();
        QVERIFY(home->isOwnerView());
        QVERIFY(home->greetingText().contains(QStringLiteral("Boutique Awa")));
        QVERIFY(home->greetingText().startsWith(QTime::currentTime().hour() >= 18 ? "Bonsoir, " : "Bonjour, "));
        QCOMPARE(home->dateLineText(), dashboardDateLine(QDate::currentDate()));
        QCOMPARE(home->quickActions().size(), 4);

        QCOMPARE(home->kpiTitles(), (QStringList{"Ventes du mois", QString::fromUtf8("Bénéfice du mois"),
                                                 "Achats du mois", "Valeur du stock (achat)"}));
        QVERIFY2(purchaseTransitionProvider().read().hasData(),
                 qPrintable(purchaseTransitionProvider().read().errorMessage()));
        QVERIFY2(purchaseArticleTransitionProvider().read().hasData(),
                 qPrintable(purchaseArticleTransitionProvider().read().errorMessage()));
        const QList<KpiCard*> cards = home->kpiCards();
        QCOMPARE(cards.size(), 4);
        // 4000 today plus 2000 on the 1st. The cancelled 9999 is left out and the 3000 belongs to
        // last month.
        QCOMPARE(cards[0]->figure()->value(), 6000.0);
        // 6000 against 3000 last month doubles the sales. The profit below goes from 1000 to 1500,
        // hence +50.0 %.
        QCOMPARE(cards[0]->badge()->text(), QStringLiteral("+100 %"));
        QCOMPARE(cards[1]->figure()->value(), 1500.0);
        QCOMPARE(cards[1]->badge()->text(), QStringLiteral("+50.0 %"));
        // 2500 from the purchase P1 plus 500 from the article purchase A1.
        QCOMPARE(cards[2]->figure()->value(), 3000.0); // a cancelled purchase left out, the article one in
        QVERIFY(!cards[2]->badge());                   // nothing bought last month: no change shown
        // Stock times purchase price for Cola, Riz and Huile, 22 400 in all. Pain has none, and
        // Sucre at -2 counts as nothing instead of taking 1000 off.
        QCOMPARE(cards[3]->figure()->value(), 10 * 1000.0 + 3 * 800.0 + 5 * 2000.0);
        QVERIFY(!cards[3]->badge());
        // The basket is 6000 over 2 sales. The 18 units are 10 + 3 + 5, while the 5 references
        // include the two products out of stock. The margin is 10 × 500 + 3 × 200 + 5 × 600 =
        // 8600.
        QCOMPARE(home->kpiSubtitles(),
                 (QStringList{QString::fromUtf8("2 ventes · panier moyen 3 000 XOF"),
                              QString::fromUtf8("vs même période le mois dernier"), "Fournisseurs & articles",
                              QString::fromUtf8("18 unités · 5 réf. · marge pot. 8 600 XOF")}));
        // The expected count is computed from the real width of the box, so the check holds
        // whatever room the frame leaves for the cards.
        QCOMPARE(home->kpiColumnCount(), kpiColumns(4, home->findChild<QWidget*>("kpiBox")->width()));

        QCOMPARE(home->sectionTitles(),
                 (QStringList{"Ventes des 30 derniers jours", "Alertes de stock", QString::fromUtf8("Dernières ventes"),
                              "Meilleures ventes", QString::fromUtf8("Créances clients")}));

        SalesChartPanel* chart = home->salesChart();
        QVERIFY(chart);
        // Today's sale, and the one of the 1st when the 1st is among the 30 days (the same day on the 1st).
        const qint64 sinceFirst = firstOfMonth().daysTo(QDate::currentDate());
        const double best = sinceFirst == 0 ? 6000 : 4000;
        // The 30 days include today, so they reach back 29 days. On the 31st the 1st is 30 days
        // away, its sale falls out and the total is 4000 instead of 6000.
        QCOMPARE(chart->totalText(), QStringLiteral("Total : ") + formatMoney(sinceFirst <= 29 ? 6000 : 4000));
        // The axis ends 15 % above the best day and is ruled in quarters of it: a best day of 4000
        // gives a top of 4600 and a step of 1000.
        QCOMPARE(chart->scale().top, best * 1.15);
        QCOMPARE(chart->scale().interval, best / 4);
        QCOMPARE(chart->valueLabels().first(), QStringLiteral("0"));
        QCOMPARE(chart->valueLabels().size(), 6);
        QCOMPARE(chart->dayLabels().size(), 7);
        QCOMPARE(chart->dayLabels().last(), frenchShortDate(QDate::currentDate()));
        // Day 29 is the last of the 30, counted from 0, so it is today.
        QCOMPARE(chart->toolTipText(29), frenchShortDate(QDate::currentDate()) + "\n" + formatMoney(best));

        StockAlertsPanel* alerts = home->stockAlerts();
        QVERIFY(alerts);
        // Pain at 0 and Sucre at -2 are out of stock. Riz at 3 and Huile at 5 are low, the
        // threshold itself included, and Cola at 10 is in neither group.
        QCOMPARE(alerts->chipTexts(), (QStringList{"2 en rupture", "2 stock bas"}));
        QStringList rows;
        for (const StockAlertRow& r : alerts->alerts().rows)
            rows << r.product.productName + " " + r.chip;
        // Products out of stock come before the low ones. The unit follows the quantity when there
        // is one; the stored text "null" shows as no unit.
        QCOMPARE(rows, (QStringList{"Pain Rupture", "Sucre Rupture", "Riz 3 kg", "Huile 5"}));
        QCOMPARE(alerts->adjustButtons().size(), 4);
        QCOMPARE(home->thresholdButton()->text(), QString::fromUtf8("≤ 5"));

        // Newest first. The seeded times are 3, 2 and 1 seconds after midnight for the cancelled
        // sale, today's sale and the one of the 1st, so the order is the same when today is the
        // 1st. Cancelled sales stay in this list, unlike in the totals.
        const QStringList recent = rowTexts(home->recentSales()->rows());
        QCOMPARE(recent.size(), 4);
        QVERIFY2(recent[0].endsWith(QString::fromUtf8("Annulée | 9 999 XOF")), qPrintable(recent[0]));
        QVERIFY2(recent[1].startsWith("A | Awa | "), qPrintable(recent[1]));
        // The sale was stored without a customer name, so the row falls back to the counter
        // customer, and its 500 due puts the mark on it.
        QVERIFY2(recent[2].startsWith("C | Client comptoir | ") && recent[2].contains(QString::fromUtf8("| Dû |")),
                 qPrintable(recent[2]));
        QCOMPARE(home->recentSales()->rows()[0]->amountColor(), QRgb(0xFF64748B));

        // Cola has 2 + 1 units; the 9 of the cancelled sale do not count. A bar is filled in
        // proportion to the best seller, so Pain gets one third.
        QCOMPARE(home->topProducts()->lines(),
                 (QStringList{QString::fromUtf8("1. Cola · 3 vendus"), QString::fromUtf8("2. Pain · 1 vendus")}));
        QCOMPARE(home->topProducts()->fills(), (QList<double>{1.0, 1.0 / 3.0}));

        // The largest debt comes first, and "1 500,5" is read as 1500.5. Chris is absent because
        // "abc" gives no amount, and Zoé because she is stored as a supplier.
        QCOMPARE(rowTexts(home->topDebtors()->rows()),
                 (QStringList{"A | Awa | 0700000001 | 1 500.5 XOF", "B | Bob | 0700000002 | 200 XOF"}));
        shot(QStringLiteral("dashboard_1366x768.png"), {1366, 768});
        shot(QStringLiteral("dashboard_1920x1080.png"), {1920, 1080});
        // shot() may have resized the window, and the next tests share it.
        m_frame->window.resize(1366, 768);
    }

    // A window wider than 1100 for the cards puts the four in one row; 1100 or less in two rows.
    void cardColumnsFollowTheWidth() {
        MtHomeScreen* home = open();
        QWidget* box = home->findChild<QWidget*>("kpiBox");
        m_frame->window.resize(1920, 1080);
        // The columns follow once the layout has caught up with the resize, so the count is waited
        // for.
        QVERIFY(QTest::qWaitFor([&] { return home->kpiColumnCount() == 4; }, 5000));
        QVERIFY(box->width() > 1100);
        m_frame->window.resize(1200, 768);
        QVERIFY(QTest::qWaitFor([&] { return home->kpiColumnCount() == 2; }, 5000));
        m_frame->window.resize(1366, 768);
    }

    void thresholdChangesTheAlerts() {
        MtHomeScreen* home = open();
        // At 0, Riz and Huile are no longer low, while the two products out of stock are listed
        // whatever the threshold.
        awaitTask(home->changeThreshold(0));
        QCOMPARE(home->thresholdButton()->text(), QString::fromUtf8("≤ 0"));
        QCOMPARE(home->stockAlerts()->chipTexts(), (QStringList{"2 en rupture", "0 stock bas"}));
        // Read back through StockSettings, which shows the value was stored and not just
        // displayed.
        QCOMPARE(awaitTask(StockSettings::lowStockThreshold()), 0);

        // Through the dialog: an empty field changes nothing, a number does.
        home->thresholdButton()->click();
        DialogPage* page = waitDialog();
        auto* field = page->findChild<QLineEdit*>("thresholdField");
        QVERIFY(field);
        QCOMPARE(field->text(), QStringLiteral("0"));
        field->clear();
        // Sent as key presses so that the field can filter them one by one; the letter and the
        // minus sign are dropped.
        QTest::keyClicks(field, "a-3");
        QCOMPARE(field->text(), QStringLiteral("3")); // only digits are typed
        field->clear();
        // Saving the empty field closes the dialog and leaves the threshold at 0.
        page->findChild<QPushButton*>("thresholdSave")->click();
        QVERIFY(QTest::qWaitFor([this] { return DialogPage::openPages(&m_frame->window).isEmpty(); }, 5000));
        QCOMPARE(home->threshold(), 0);

        home->thresholdButton()->click();
        page = waitDialog();
        field = page->findChild<QLineEdit*>("thresholdField");
        field->setText(QStringLiteral("5"));
        // Return confirms just as the button does.
        QTest::keyClick(field, Qt::Key_Return);
        // The new value arrives after the dialog has done its work, hence the wait. It also brings
        // back the 5 the other tests count on.
        QVERIFY(QTest::qWaitFor([&] { return home->threshold() == 5; }, 5000));
        QCOMPARE(home->stockAlerts()->chipTexts(), (QStringList{"2 en rupture", "2 stock bas"}));
        QCOMPARE(awaitTask(StockSettings::lowStockThreshold()), 5);
        QCOMPARE(ThresholdButton::readThreshold(QString()), std::nullopt);
        // The number does not fit in an int, so it is treated like an unreadable one and not cut
        // down.
        QCOMPARE(ThresholdButton::readThreshold("99999999999"), std::nullopt);
        QCOMPARE(ThresholdButton::readThreshold("25"), std::optional<int>(25));
    }

    // The adjust button of a row stores the counted stock; the products reload.
    void adjustingAStockReloadsTheAlerts() {
        MtHomeScreen* home = open();
        StockAlertsPanel* alerts = home->stockAlerts();
        QCOMPARE(alerts->alerts().rows.first().product.productName, QStringLiteral("Pain"));
        // Taken before the click, so the later wait can tell a new load from the one that opened
        // the page.
        const quint64 loads = productProvider().loadCount();
        alerts->adjustButtons().first()->click();
        DialogPage* page = waitDialog();
        auto* content = page->findChild<StockAdjustContent*>();
        QVERIFY(content);
        content->countInput()->setText(QStringLiteral("12"));
        content->saveButton()->click();
        // The panel is asked from home again each time and checked for null, because the reload
        // may replace it or leave it away for a while.
        QVERIFY(QTest::qWaitFor([&] { return productProvider().loadCount() > loads && home->stockAlerts(); }, 10000));
        QVERIFY(QTest::qWaitFor(
            [&] { return home->stockAlerts() && home->stockAlerts()->chipTexts().value(0) == "1 en rupture"; }, 10000));
        // The stock is stored as JSON text, so the quotes are part of the expected body.
        QCOMPARE(m_app.cloud().get(url("Products/pain/productStock")).body.trimmed(), QByteArray("\"12\""));
        // The 22 400 from before plus 12 Pain at 300 each, 26 000 in all.
        QCOMPARE(home->kpiCards().last()->figure()->value(), 10 * 1000.0 + 3 * 800.0 + 5 * 2000.0 + 12 * 300.0);
        // Puts the empty Pain back for the other tests. The write goes straight to the cloud, so
        // the provider has to be told to read again.
        QVERIFY(seed());
        productProvider().invalidate();
    }

    // Sales that cannot all be read show the French texts instead of totals
    // that would agree with no other screen, and are read again in place: the
    // signed-in user stays on the dashboard.
    void failedSalesAreReadAgainInPlace() {
        QVERIFY(m_app.cloud().failNth("database", "Sales Transition", 1, 500, 0) > 0);
        // Opened without waiting, because the sales panels that open() waits for cannot appear
        // while the fault is on. The invalidation that follows forces a read that meets the fault
        // even if sales were already loaded.
        MtHomeScreen* home = open(false);
        transitionProvider().invalidate();
        QVERIFY(QTest::qWaitFor(
            [&] {
                return home->placeholderText("Ventes des 30 derniers jours") == "Impossible de charger les ventes.";
            },
            15000));
        QCOMPARE(home->placeholderText(QString::fromUtf8("Dernières ventes")), QStringLiteral("Erreur de chargement."));
        QCOMPARE(home->placeholderText("Meilleures ventes"), QStringLiteral("Erreur de chargement."));
        // The stock card depends on the products, which still load.
        QCOMPARE(home->kpiCards().size(), 1); // the stock card alone; the month cards say why
        // The fault goes before the retry is clicked; otherwise the second read would fail like
        // the first.
        QVERIFY(m_app.cloud().clearFaults());
        auto* retry = home->findChild<QPushButton*>("panelRetry");
        QVERIFY(retry);
        retry->click();
        QVERIFY(QTest::qWaitFor([&] { return home->salesChart() && home->kpiCards().size() == 4; }, 15000));
        QCOMPARE(home->kpiCards().first()->figure()->value(), 6000.0);
        // The route is unchanged, so the retry neither left the page nor sent the user to sign in.
        QCOMPARE(m_frame->nav()->currentRouteName(), QStringLiteral("/dashBoard"));
    }

    // While offline one dialog stays up: closed, it comes straight back; online, it stays closed.
    // A big shop's thousands of alerts: the first rows at once, the others as
    // the list is scrolled near its end, never all of them while nobody looks.
    void alertRowsArePlacedAsTheListScrolls() {
        QList<ProductModel> products;
        for (int i = 0; i < 130; ++i) {
            ProductModel p;
            p.productName = QStringLiteral("Produit %1").arg(i);
            // With a stock of 0 all 130 products are alerts, so the number of rows to expect is
            // known.
            p.productStock = QStringLiteral("0");
            products << p;
        }
        // The panel stands alone here, without the frame or the cloud, in a holder low enough for
        // the list to overflow. It is a child of the holder and is deleted with it.
        QWidget holder;
        holder.resize(420, 400);
        auto* panel = new StockAlertsPanel(products, 5, true, &holder);
        panel->resize(holder.size());
        holder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&holder));
        // Each placed row has one adjust button, so counting the buttons counts the rows.
        const auto placed = [panel] { return panel->findChildren<QPushButton*>(QStringLiteral("adjustStock")).size(); };
        // Leaves time for further rows to arrive by themselves, which the comparison with 40 would
        // then reveal.
        QTest::qWait(100);
        QCOMPARE(placed(), 40);
        QScrollBar* bar = panel->findChild<QScrollArea*>()->verticalScrollBar();
        bar->setValue(bar->maximum() / 4); // far from the end: nothing more yet
        QCoreApplication::processEvents();
        QCOMPARE(placed(), 40);
        // New rows make the list longer and move its end, so one jump to the bottom is not enough.
        // The limit of ten turns lets the test fail instead of looping forever when no rows are
        // added.
        for (int turn = 0; turn < 10 && placed() < 130; ++turn) {
            bar->setValue(bar->maximum());
            QTest::qWait(20);
        }
        QCOMPARE(placed(), 130);
        QCOMPARE(panel->adjustButtons().size(), 130);
    }

    void connectionDialogWhileOffline() {
        MtHomeScreen* home = open();
        MethodChannel probe(m_app.hostMessenger(), names::kConnectivity);
        // This handler answers the connectivity question, so the test decides the state: "none" is
        // offline, and "other", set further down, counts as connected.
        probe.setMethodCallHandler([](const MethodCall&, ResultSink r) { r.success(QString("none")); });
        home->checkConnection();
        DialogPage* page = waitDialog();
        QVERIFY(page->findChild<QLabel*>("connectionText"));
        QVERIFY(home->connectionDialogOpen());
        // Checking again while the dialog is up must not stack a second one; the pause gives a
        // wrong one time to open.
        home->checkConnection();
        home->checkConnection();
        QTest::qWait(200);
        QCOMPARE(DialogPage::openPages(&m_frame->window).size(), 1);

        page->findChild<QPushButton*>("connectionRetry")->click();
        QVERIFY(QTest::qWaitFor(
            [&] {
                const auto pages = DialogPage::openPages(&m_frame->window);
                // The old page may still be closing when its successor opens. The wait ends only
                // with a single page that is another object and is not closing itself.
                return pages.size() == 1 && pages.first() != page && !pages.first()->isClosing();
            },
            5000));
        // The answer has to change before the dialog is closed, because a dialog closed while
        // offline comes back.
        probe.setMethodCallHandler([](const MethodCall&, ResultSink r) { r.success(QString("other")); });
        DialogPage::openPages(&m_frame->window).first()->maybeClose();
        QVERIFY(QTest::qWaitFor([&] { return !home->connectionDialogOpen(); }, 5000));
        // Waits a little longer so that a dialog coming back late would be seen.
        QTest::qWait(200);
        QVERIFY(DialogPage::openPages(&m_frame->window).isEmpty());
    }

    // A sub-user: the greeting with the four quick actions, the stock card across
    // the width, the alerts across the width, and none of the owner's lists read.
    void subUserSeesTheStockOnly_data() {
        QTest::addColumn<bool>("productPermission");
        QTest::newRow("seller") << false;
        QTest::newRow("stock keeper") << true;
    }
    void subUserSeesTheStockOnly() {
        QFETCH(bool, productPermission);
        // The sub-user is created from the owner's session, so the owner must be signed in before
        // createSubUser().
        QVERIFY(signInOwner());
        UserRoleModel role;
        role.salePermission = true;
        role.productPermission = productPermission;
        // The counter goes up with each data row, giving "Vendeur 1" and then "Vendeur 2", so that
        // neither the titles nor the addresses collide.
        role.userTitle = QStringLiteral("Vendeur %1").arg(++m_sellers);
        role.userRoleName = role.userTitle;
        const QString email = QStringLiteral("vendeur%1.dash@tindrel.test").arg(m_sellers);
        const RoleChange made = awaitTask(createSubUser(email, QStringLiteral("motdepasse"), role));
        QVERIFY2(made.ok(), qPrintable(roleChangeText(made)));
        QVERIFY(signInThroughTheApp(email, QStringLiteral("motdepasse")));
        QVERIFY(session().isSubUser);

        MtHomeScreen* home = open();
        QVERIFY(!home->isOwnerView());
        QVERIFY(home->greetingText().contains(QStringLiteral("Boutique Awa")));
        QCOMPARE(home->quickActions().size(), 4);
        QCOMPARE(home->kpiTitles(), QStringList{"Valeur du stock (achat)"});
        QCOMPARE(home->kpiCards().size(), 1);
        QCOMPARE(home->kpiColumnCount(), 1);
        QWidget* box = home->findChild<QWidget*>("kpiBox");
        // The single card takes the whole width; 30 pixels are allowed for margins. The layout may
        // need a moment, hence the wait.
        QVERIFY(QTest::qWaitFor([&] { return home->kpiCards().first()->width() >= box->width() - 30; }, 5000));
        QCOMPARE(home->sectionTitles(), QStringList{"Alertes de stock"});
        QVERIFY(!home->salesChart() && !home->recentSales() && !home->topDebtors());
        // No watcher means the screen does not ask for the owner's lists at all. This works
        // because open() disposes of earlier dashboards, whose watchers would otherwise count.
        QCOMPARE(transitionProvider().watcherCount(), 0);
        QCOMPARE(buyerCustomerProvider().watcherCount(), 0);
        QCOMPARE(home->stockAlerts()->alerts().rows.size(), 4);
        // The alerts are the same for both roles; the permission decides only whether their rows
        // can be adjusted.
        QCOMPARE(home->stockAlerts()->adjustButtons().size(), productPermission ? 4 : 0);
        AppOverlay::dismiss();
        if (!productPermission)
            shot(QStringLiteral("dashboard_sub_user_1366x768.png"), {1366, 768});
        // The next row and the next tests expect the owner to be signed in.
        QVERIFY(signInOwner());
    }

private:
    // Gives a new dashboard page, or null when the route shows something else. With waitLoaded it
    // waits up to 15 seconds for the cards and panels of the current role. A timeout is not
    // reported here: the screen is returned as it is and the caller's checks fail.
    MtHomeScreen* open(bool waitLoaded = true) {
        m_frame->nav()->replaceAll(QStringLiteral("/dashBoard"));
        // Removed pages are destroyed now, so that their watchers on the shared providers do not
        // outlive them.
        m_frame->nav()->disposeRemovedPages();
        MtHomeScreen* home = screenOf<MtHomeScreen>(m_frame->nav()->currentPage());
        if (!home)
            return nullptr;
        if (waitLoaded) {
            const int cards = home->isOwnerView() ? 4 : 1;
            (void)QTest::qWaitFor(
                [&] {
                    // The purchases are awaited separately because the number of cards does not
                    // tell whether both lists behind the purchase figure have been read. A
                    // sub-user has no such card, so this is skipped.
                    const bool purchases =
                        !home->isOwnerView() || (!purchaseTransitionProvider().read().isLoading() &&
                                                 !purchaseArticleTransitionProvider().read().isLoading());
                    return purchases && home->kpiCards().size() == cards && home->stockAlerts() &&
                           (!home->isOwnerView() || (home->salesChart() && home->topDebtors() && home->recentSales()));
                },
                15000);
        }
        return home;
    }

    // Returns the most recently opened dialog, or null when none appears within 5 seconds.
    DialogPage* waitDialog() {
        DialogPage* page = nullptr;
        (void)QTest::qWaitFor(
            [&] {
                const auto pages = DialogPage::openPages(&m_frame->window);
                page = pages.isEmpty() ? nullptr : pages.last();
                return page != nullptr;
            },
            5000);
        return page;
    }

    // The window at `size`, saved when a folder for pictures is given.
    void shot(const QString& name, QSize size) {
        const QString dir = qEnvironmentVariable("TINDREL_SHOTS_DIR");
        // Leaves before the resize, so a run without the variable keeps its window size and skips
        // the pause.
        if (dir.isEmpty())
            return;
        m_frame->window.resize(size);
        QTest::qWait(1200); // the entrances and the counting figures end
        QDir().mkpath(dir);
        m_frame->window.grab().save(QDir(dir).filePath(name));
    }

    // Points below the owner's own node with the token from the first sign-in, whoever is signed
    // in to the app at the time.
    QUrl url(const QString& path) { return m_app.cloud().dbUrl(m_owner.uid + "/" + path, m_owner.idToken); }

    // A refused write is logged with its node and answer, since the callers see just true or
    // false.
    bool put(const QString& node, const Json& value) {
        const auto reply = m_app.cloud().put(url(node), dumpJson(value));
        if (reply.status != 200)
            qWarning() << node << reply.status << reply.body;
        return reply.status == 200;
    }

    // Writes the complete nodes again, so a second call undoes what a test changed. Today's
    // entries are dated seconds after midnight: they are already in the past at nearly any hour
    // the tests run, and the seconds fix their order.
    bool seed() {
        const QDate today = QDate::currentDate();
        const QDate first = firstOfMonth();
        const QDate previous = first.addMonths(-1);
        Json sales = Json::object();
        sales["s1"] =
            sale("1", at(today, QTime(0, 0, 2)), 4000, 1000, 0, false, "Awa", {line("cola", "Cola", 2, "2000")});
        sales["s2"] = sale("2", at(first, QTime(0, 0, 1)), 2000, 500, 500, false, "",
                           {line("pain", "Pain", 1, "500"), line("cola", "Cola", 1, "1500")});
        // Large on purpose: if a cancelled sale slipped into a total or into the best sellers, the
        // figures would be far off.
        sales["s3"] =
            sale("3", at(today, QTime(0, 0, 3)), 9999, 100, 0, true, "Zed", {line("cola", "Cola", 9, "1111")});
        // The 1st of last month lies within the compared period whatever today's day of the month
        // is. It has no lines, so it adds nothing to the best sellers.
        sales["s4"] = sale("4", at(previous, QTime(10, 0)), 3000, 1000, 0, false, "Awa", {});

        Json purchases = Json::object();
        PurchaseTransactionModel p1(QStringLiteral("Fourni"), QStringLiteral("0500"), QStringLiteral("Fournisseur"),
                                    0.0, QStringLiteral("P1"), at(today, QTime(0, 0, 4)));
        p1.totalAmount = 2500;
        p1.amountReceipt = 2500;
        p1.dueAmount = 0;
        p1.returnAmount = 0;
        p1.isCanceled = false;
        purchases["p1"] = p1.toJson();
        // A copy of P1 with its own number and total, marked as cancelled, so the monthly figure
        // must ignore its 1000.
        PurchaseTransactionModel p2 = p1;
        p2.invoiceNumber = QStringLiteral("P2");
        p2.totalAmount = 1000;
        p2.isCanceled = true;
        purchases["p2"] = p2.toJson();
        Json articles = Json::object();
        PurchaseArticleTransactionModel a1(QStringLiteral("Fourni"), QStringLiteral("0500"),
                                           QStringLiteral("Fournisseur"), 0.0, QStringLiteral("A1"),
                                           at(today, QTime(0, 0, 5)));
        a1.totalAmount = 500;
        a1.amountReceipt = 500;
        a1.dueAmount = 0;
        a1.returnAmount = 0;
        articles["a1"] = a1.toJson();

        Json products = Json::object();
        products["cola"] = product("Cola", "10", "null", "1000", "1500");
        products["pain"] = product("Pain", "0", "null", "300", "500");
        products["riz"] = product("Riz", "3", "kg", "800", "1000");
        // A negative stock, to show that it counts as out of stock and does not lower the stock
        // value.
        products["sucre"] = product("Sucre", "-2", "null", "500", "700");
        products["huile"] = product("Huile", "5", "null", "2000", "2600");

        Json parties = Json::object();
        parties["c1"] = party("Awa", "0700000001", QString::fromUtf8("Détaillant"), "1 500,5");
        parties["c2"] = party("Bob", "0700000002", QString::fromUtf8("Détaillant"), "200");
        // An amount that is no number; the debtors panel has to leave this customer out.
        parties["c3"] = party("Chris", "0700000003", QString::fromUtf8("Détaillant"), "abc");
        parties["c4"] = party(QString::fromUtf8("Zoé"), "0500000000", "Fournisseur", "900");

        Json profile = Json::object();
        profile["companyName"] = "Boutique Awa";
        profile["remainingShopBalance"] = 1000;
        // The writes stop at the first one refused, and the result is true only when all six were
        // stored.
        return put("Sales Transition", sales) && put("Purchase Transition", purchases) &&
               put("Purchase Article Transition", articles) && put("Products", products) && put("Customers", parties) &&
               put("Personal Information", profile);
    }

    // Uses the app's own sign-in through the shared repo, so the session is filled as it is for a
    // user. m_context is merely the widget that signIn() is given.
    bool signInThroughTheApp(const QString& email, const QString& password) {
        LogInRepo& repo = logInProvider();
        repo.email = email;
        repo.password = password;
        return awaitTask(repo.signIn(QPointer<QWidget>(&m_context)));
    }

    // Signs out first, so a sub-user's session cannot be mistaken for success; the uid and the
    // role are then both checked.
    bool signInOwner() {
        m_app.signOut();
        if (!signInThroughTheApp(m_owner.email, QStringLiteral("secret123")))
            return false;
        return session().userKey == m_owner.uid && !session().isSubUser;
    }

    // Declared first and so destroyed last, after the frame whose pages use what the harness
    // started.
    AppHarness m_app;
    CloudFixture::Account m_owner;
    std::unique_ptr<FrameWindow> m_frame;
    QWidget m_context;
    // Belongs to the class and not to a test, because Qt Test runs the data rows on the same
    // object and the numbers must go on rising.
    int m_sellers = 0;
};

QTEST_MAIN(TestDashboardScreen)
#include "tst_dashboard_screen.moc"
