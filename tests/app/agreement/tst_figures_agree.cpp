/*
 * Builds a small shop through the app's own save paths and checks that its totals come out the
 * same wherever the app shows them. Setup starts the harness, signs an owner in, writes the
 * catalogue, customers and opening cash, then makes the sales, collection, expenses and income
 * once for the whole run. The tests only read that activity: first through the providers and
 * figure functions, then through the screens opened by route, both against one hand-worked set of
 * expected values. A last test signs sub-users in and checks how much less their dashboard shows.
 * Because the data is shared, changing a sale, price or amount means reworking the expected values
 * too.
 */
#include "../shell/frame_window.h"
#include "app_harness.h"
#include "core/http/cloud_request.h"
#include "core/session.h"
#include "core/stock_settings.h"
#include "core/util/dates.h"
#include "core/util/json.h"
#include "model/cart.h"
#include "model/cash_journal_view.h"
#include "model/dashboard_figures.h"
#include "model/loss_profit.h"
#include "model/report_figures.h"
#include "model/sale_list_filter.h"
#include "model/stock_analytics.h"
#include "provider/providers.h"
#include "repository/exact_writes.h"
#include "screens/auth/login_repo.h"
#include "screens/cash_journal/cash_journal.h"
#include "screens/dashboard/dashboard_panels.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/loss_profit/loss_profit_screen.h"
#include "screens/reports/report_hub.h"
#include "screens/reports/report_tabs.h"
#include "screens/sale_list/sale_list.h"
#include "screens/user_role/user_role_service.h"
#include "services/cash_journal.h"
#include "services/due_collection.h"
#include "services/finance_saves.h"
#include "services/sale_cancel_service.h"
#include "services/sale_service.h"
#include "shell/frame/sign_in_gate.h"
#include "shell/kit/figure_kit.h"

#include <QTest>

using namespace tindrel;
using namespace tindrel::shell;
using namespace std::chrono_literals;

namespace {

ProductModel product(const QString& code, const QString& name, const QString& sale, const QString& purchase,
                     const QString& stock) {
    ProductModel p;
    p.productCode = code;
    p.productName = name;
    p.productCategory = QString::fromUtf8("Épicerie");
    p.productUnit = QStringLiteral("pcs");
    p.productSalePrice = sale;
    p.productPurchasePrice = purchase;
    p.productStock = stock;
    return p;
}

// Cola sells at a profit of 500, Pain of 50.5, Riz at a loss of 100 a unit;
// Sel, never sold, is low on stock.
const QList<ProductModel> kProducts{product("cola", "Cola", "1500", "1000", "50"),
                                    product("pain", "Pain", "250.5", "200", "50"),
                                    product("riz", "Riz", "800", "900", "20"), product("sel", "Sel", "100", "60", "2")};

CustomerModel party(const QString& name, const QString& phone) {
    CustomerModel c;
    c.customerName = name;
    c.phoneNumber = phone;
    c.type = QString::fromUtf8("Détaillant");
    c.dueAmount = QStringLiteral("0");
    return c;
}

const CustomerModel kAwa = party("Awa", "0700000001");
const CustomerModel kBob = party("Bob", "0700000002");

// The cash in the shop before its first sale. It is written to the profile by seed() and is the
// starting point of the expected balance.
constexpr double kOpening = 10000;

// One sale as the point of sale makes it: the lines by code and quantity, the
// customer (none: the walk-in one), and what was received.
struct SaleAsked {
    QList<std::pair<QString, int>> lines;
    std::optional<CustomerModel> customer;
    double received = 0;
    bool onHold = false;
};

// Builds the request through the real cart, so that prices, totals and profit come from the app's
// own code and not from the test.
SaleRequest requestOf(const SaleAsked& asked) {
    Cart cart;
    if (asked.customer)
        cart.chooseCustomer(asked.customer->phoneNumber, {kAwa, kBob});
    // Adding by code gives a quantity of one, and plus() on the last line supplies the rest: cola
    // at 2 is one add and one plus. This counts on a new code being placed last, so a code should
    // appear once in a sale.
    for (const auto& [code, quantity] : asked.lines) {
        cart.addByCode(code, kProducts);
        for (int i = 1; i < quantity; ++i)
            cart.plus(int(cart.lines().size()) - 1);
    }
    const Cart::Checkout out = cart.checkout(1, storedDateTextNow());
    SaleRequest r;
    r.key = ExactWrites::newKey();
    r.record = out.record;
    // What is left to pay never goes below zero. For Bob's sale the total is 2300 and 1000 is
    // received, so the due is 1300; a sale on credit passes an empty received text and its whole
    // total as due.
    const double total = out.record.totalAmount.value_or(0);
    const double due = total - asked.received;
    applyPayment(r.record, {asked.received > 0 ? QString::number(asked.received) : QString(), QStringLiteral("0"),
                            QString::number(due > 0 ? due : 0), QString::fromUtf8("Espèces"), asked.onHold,
                            QStringLiteral("Admin")});
    r.way = asked.onHold ? SaleWay::OnHold : SaleWay::Button;
    return r;
}

// Finds the wanted screen whether the route shows it directly or behind the sign-in gate. Null
// means that the page is of another type, and callers check for it before going on.
template <class T> T* screenOf(QWidget* page) {
    if (auto* screen = qobject_cast<T*>(page))
        return screen;
    if (auto* gate = qobject_cast<SignInGate*>(page))
        return qobject_cast<T*>(gate->screen());
    return nullptr;
}

// What one shop's activity must show everywhere, worked out by hand from the
// activity the test makes.
struct Expected {
    int sales = 4;                                            // the cancelled one left out
    // Quantity times sale price: 2 x 1500, 4 x 250.5, 1500 + 800, and 2 x 800.
    double turnover = 3000 + 1002 + 2300 + 1600;              // 7902
    // Awa's 1002 less the 500 she pays later, plus the 1300 Bob leaves unpaid on 2300.
    double due = 502 + 1300;                                  // what the debtors owe
    double paid = 7902 - 1802;                                // 6100
    // Per unit, cola earns 500, pain 50.5, and riz loses 100: 2 x 500, 4 x 50.5, 500 - 100, and 2
    // x -100.
    double margin = 1000 + 202 + 400 - 200;                   // 1402
    // Profit is counted by sale, not by line. Bob's sale enters as 400 net, so the 100 lost on its
    // riz is not part of the losses.
    double profits = 1602;                                    // the sales at a profit
    double losses = 200;                                      // the sale at a loss
    double expenses = 700 + 1250.5;                           // 1950.5
    double income = 300;                                      // the commission
    double net = 1402 - 1950.5 + 300;                         // -248.5
    // Comes to 6400. The credit sale brings nothing in on the day it is made; only the 500
    // collected on it counts.
    double in = 3000 + 1000 + 1600 + 2000 - 2000 + 500 + 300; // the cancelled sale's money went back
    double out = 1950.5;                                      // the expenses
    // The 6400 is the money in, worked out two lines above.
    double balance = kOpening + 6400 - 1950.5;                // 14449.5
    double collected = 500;                                   // the due collection
};

// Adds first and passes the total through moneyAmount once, the same form the expected amounts are
// compared in.
double sumOf(const QList<double>& values) {
    double s = 0;
    for (double v : values)
        s += v;
    return moneyAmount(s);
}

} // namespace

// One shop's activity made through the app's own saves (sales paid, on
// credit, part paid, at a loss, one cancelled; a due collected; expenses and
// income), then read back through the screens' own readers and screens: the
// dashboard, the loss and profit page, the report tabs, the sale list tiles
// and the cash journal must give the same totals.
class TestFiguresAgree : public QObject {
    Q_OBJECT
private slots:
    // Runs once before the tests. The order matters: the owner's uid and token are needed to write
    // the seed, and the sales need the seeded catalogue. A failed check here makes Qt Test skip
    // the test functions.
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        m_owner = m_app.signInNewOwner();
        QVERIFY2(m_owner.valid(), qPrintable(m_app.errorString()));
        CloudRequest::config().timeout = 2500ms;
        CloudRequest::config().connectionRetryPause = 50ms;
        m_frame = std::make_unique<FrameWindow>();
        QVERIFY(seed());
        // With a limit of 5, Sel at 2 is the one low product; the sales leave cola, pain and riz
        // well above it.
        awaitTask(StockSettings::setLowStockThreshold(5));
        QVERIFY(makeActivity());
    }

    // Qt Test calls this after each test function and data row, including failed ones, so an
    // overlay left open can't disturb the next.
    void cleanup() { AppOverlay::dismiss(); }

    // The lists as the screens' providers deliver them, through the figure
    // functions the screens use.
    void readersAgree() {
        const Expected x;
        const auto sales = awaitTask(transitionProvider().refresh());
        const auto expenses = awaitTask(expenseProvider().refresh());
        const auto income = awaitTask(incomeProvider().refresh());
        const auto journal = awaitTask(dailyTransactionProvider().refresh());
        const auto buyers = awaitTask(buyerCustomerProvider().refresh());
        const auto dues = awaitTask(dueTransactionProvider().refresh());
        const auto profile = awaitTask(profileDetailsProvider().refresh());
        // The cancelled sale stays in the list, which makes five records against four counted
        // sales. The figure functions have to leave it out themselves.
        QCOMPARE(sales.size(), 5);

        const DatePeriod month = DatePeriod::of(PeriodPreset::month);

        // Dashboard: this month up to now.
        const PeriodStats stats = monthToDate({}, {}, sales);
        QCOMPARE(stats.saleCount, qint64(x.sales));
        QCOMPARE(stats.sales, x.turnover);
        QCOMPARE(stats.profit, x.margin);

        // Loss and profit, this month.
        const LossProfitFigures lp = lossProfitFigures(sales, expenses, income, PeriodSpan{month.start, month.end});
        // From here the sales, expenses and income are combined, so a record dated outside the
        // month or the cancelled sale slipping in would show up in these totals.
        QCOMPARE(lp.sales.size(), x.sales);
        QCOMPARE(lp.revenue, x.turnover);
        QCOMPARE(lp.due, x.due);
        QCOMPARE(lp.margin, x.margin);
        QCOMPARE(lp.profits, x.profits);
        QCOMPARE(lp.losses, x.losses);
        QCOMPARE(lp.expenses, x.expenses);
        QCOMPARE(lp.income, x.income);
        // The shop ends at a loss: 1402 of margin and 300 of income don't cover 1950.5 of
        // expenses.
        QCOMPARE(lp.net, x.net);

        // The sales tab and the sale list share their rows.
        const QList<SaleListRow> rows = saleListRows(sales);
        // The same span serves the sales rows here and the due rows below, so both tabs are read
        // over one period.
        const ReportSpan span = ReportSpan::of(month.start, month.end);
        const SalesReportTiles tiles = salesReportTiles(rows, rowsIn(rows, span));
        QCOMPARE(tiles.sales, qint64(x.sales));
        QCOMPARE(tiles.turnover, x.turnover);
        QCOMPARE(tiles.unpaid, x.due);
        QCOMPARE(tiles.cashed, x.paid);
        // The cola sale of 3000 is the only one both fully paid and at a profit, hence the 1000
        // expected further down; the 202 and 400 on the unpaid sales stay out of it.
        const SaleListFigures list = saleListFigures(rows, SaleScope::of(month.start, month.end, std::nullopt));
        QCOMPARE(list.sales, x.sales);
        QCOMPARE(list.turnover, x.turnover);
        QCOMPARE(list.due, x.due);
        QCOMPARE(list.loss, x.losses);
        // The list's profit counts the sales with nothing left to pay only.
        QCOMPARE(list.profit, 1000.0);

        // The due collections tab.
        const QList<DueReportRow> dueRows = dueReportRows(dues);
        const DueReportTiles dueTiles = dueReportTiles(dueRows, rowsIn(dueRows, span));
        QCOMPARE(dueTiles.payments, qint64(1));
        QCOMPARE(dueTiles.paid, x.collected);
        // What remains on the credit sale after the collection: 1002 - 500.
        QCOMPARE(dueTiles.left, 502.0);

        // The cash journal: opening + in - out = its balance = the shop's.
        const PreparedJournal prepared = prepareJournal(journal);
        // No type is given, so the whole journal counts; journalTotal() below passes one to narrow
        // the rows.
        const JournalFigures jf =
            journalFigures(prepared, month.start.toMSecsSinceEpoch(), month.end.toMSecsSinceEpoch(), std::nullopt);
        QCOMPARE(jf.in, x.in);
        QCOMPARE(jf.out, x.out);
        QCOMPARE(jf.balance, x.balance);
        QCOMPARE(moneyAmount(kOpening + jf.in - jf.out), jf.balance);
        // This balance is the one kept in the shop's profile, while the journal's is computed from
        // its rows. Comparing both catches a save that updated one and not the other.
        QCOMPARE(profile.remainingShopBalance, x.balance);
        // By type: the sales' money and the collections make what the sales tab says is cashed;
        // the expenses and income are the loss and profit page's.
        QCOMPARE(moneyAmount(journalTotal(journal, prepared, month, "Vente", true) +
                             journalTotal(journal, prepared, month, "Encaissement", true)),
                 x.paid);
        // Expenses are read from the out column and income from the in column, which is what the
        // last argument selects.
        QCOMPARE(journalTotal(journal, prepared, month, QString::fromUtf8("Dépense"), false), lp.expenses);
        QCOMPARE(journalTotal(journal, prepared, month, "Revenu", true), lp.income);

        // The debtors owe what the sales leave due.
        double owed = 0;
        for (const Debtor& d : topDebtors(buyers))
            owed += d.due;
        // The customers' own records must add up to the same 502 + 1300 that the sales leave
        // unpaid.
        QCOMPARE(moneyAmount(owed), x.due);
    }

    // The screens as the app opens them (route table) show the same figures.
    void screensAgree() {
        const Expected x;
        const DatePeriod month = DatePeriod::of(PeriodPreset::month);

        auto* home = openRoute<MtHomeScreen>("/dashBoard");
        QVERIFY(home);
        // Screens load in the background, so the test keeps the event loop running until the
        // needed parts exist, for at most 15 seconds. Reading the cards straight after opening the
        // route could find none.
        QVERIFY(QTest::qWaitFor([&] { return home->kpiCards().size() == 4 && home->topDebtors(); }, 15000));
        const QList<KpiCard*> cards = home->kpiCards();
        // Cards are taken by position: the first is the turnover, the second the margin.
        QCOMPARE(cards[0]->figure()->value(), x.turnover);
        QCOMPARE(cards[1]->figure()->value(), x.margin);
        double owed = 0;
        for (const Debtor& d : topDebtors(awaitTask(buyerCustomerProvider().future())))
            owed += d.due;
        QCOMPARE(moneyAmount(owed), x.due);
        // Awa and Bob, with 502 and 1300 left to pay.
        QCOMPARE(home->topDebtors()->rows().size(), 2);

        auto* lp = openRoute<LossProfitScreen>("/Loss_Profit");
        QVERIFY(lp);
        // Waiting for loaded() alone is not enough here: the net figure needs expenses and income
        // as well. Without the expenses it would read 1702 and not -248.5.
        QVERIFY(QTest::qWaitFor([&] { return lp->loaded() && lp->figures().expenses > 0 && lp->figures().income > 0; },
                                15000));
        QCOMPARE(lp->figures().revenue, x.turnover);
        QCOMPARE(lp->figures().margin, x.margin);
        QCOMPARE(lp->figures().due, x.due);
        QCOMPARE(lp->figures().net, x.net);

        auto* hub = openRoute<SaleReports>("/reports");
        QVERIFY(hub);
        // Tabs are looked up by their French label, so renaming one breaks this lookup and the
        // checks that follow.
        auto* salesTab = qobject_cast<SalesReportTab*>(hub->tab(QStringLiteral("Ventes")));
        QVERIFY(salesTab);
        QVERIFY(QTest::qWaitFor([&] { return salesTab->loaded(); }, 15000));
        QCOMPARE(salesTab->tiles().turnover, x.turnover);
        QCOMPARE(salesTab->tiles().unpaid, x.due);
        QCOMPARE(salesTab->tiles().cashed, x.paid);
        // The values come in tile order: number of sales, turnover, paid, due.
        QCOMPARE(salesTab->tileValues(), (QList<double>{double(x.sales), x.turnover, x.paid, x.due}));
        hub->select(QStringLiteral("Dus"));
        auto* dueTab = qobject_cast<DueReportTab*>(hub->tab(QStringLiteral("Dus")));
        QVERIFY(dueTab);
        QVERIFY(QTest::qWaitFor([&] { return dueTab->loaded(); }, 15000));
        QCOMPARE(dueTab->tiles().paid, x.collected);
        hub->select(QStringLiteral("Transactions quotidiennes"));
        // The journal is searched for among the hub's child widgets, after its tab has been
        // selected.
        auto* hubJournal = hub->findChild<DailyTransaction*>();
        QVERIFY(hubJournal);
        QVERIFY(QTest::qWaitFor([&] { return hubJournal->loaded(); }, 15000));
        // No period is set on this journal, so only its balance is compared; the full set of tiles
        // is checked on the journal's own page below.
        QCOMPARE(hubJournal->figures().balance, x.balance);

        auto* list = openRoute<SaleList>("/saleList");
        QVERIFY(list);
        // The period is chosen before waiting, so the tiles are read for the month the expected
        // values cover.
        list->setPeriod(month);
        QVERIFY(QTest::qWaitFor([&] { return list->loaded(); }, 15000));
        const QList<double> tiles = list->tileValues();
        // value() gives 0 for a position that doesn't exist, so a missing tile fails the
        // comparison instead of stopping the program.
        QCOMPARE(tiles.value(0), double(x.sales));
        QCOMPARE(tiles.value(1), x.turnover);
        QCOMPARE(tiles.value(2), x.due);
        QCOMPARE(tiles.value(4), x.losses);

        auto* page = openRoute<DailyTransactionScreen>("/Daily_Traction");
        QVERIFY(page);
        DailyTransaction* journal = page->view();
        journal->setPeriod(month);
        QVERIFY(QTest::qWaitFor([&] { return journal->loaded(); }, 15000));
        // The third tile is the month's movement, 6400 - 1950.5 = 4449.5, and the fourth adds the
        // opening 10000 to it.
        QCOMPARE(journal->tileValues(), (QList<double>{x.in, x.out, moneyAmount(x.in - x.out), x.balance}));
    }

    // A sub-user holding every flag the dashboard leads to sees the greeting,
    // the stock card and the alerts, and no sales figure.
    void subUserDashboard_data() {
        QTest::addColumn<bool>("everyFlag");
        // Both rows expect the same dashboard; the flag changes only whether the low product can
        // be adjusted.
        QTest::newRow("seller") << false;
        QTest::newRow("every dashboard flag") << true;
    }
    void subUserDashboard() {
        QFETCH(bool, everyFlag);
        // Starts from the owner's session, even when an earlier test or row stopped before
        // switching back.
        QVERIFY(signInOwner());
        const QList<ProductModel> products = awaitTask(productProvider().refresh());
        // Worked out while the owner is signed in, as the session changes before the sub-user's
        // card is compared with it.
        const StockValuation owners = StockValuation::of(products);

        UserRoleModel role;
        role.salePermission = true;
        if (everyFlag) {
            role.purchasePermission = true;
            role.productPermission = true;
            role.reportsPermission = true;
            role.salesListPermission = true;
            role.lossProfitPermission = true;
            role.purchaseListPermission = true;
        }
        // The counter gives each data row its own title and address, since both rows create their
        // account in the same cloud.
        role.userTitle = QStringLiteral("Vendeur %1").arg(++m_sellers);
        role.userRoleName = role.userTitle;
        const QString email = QStringLiteral("vendeur%1.figures@tindrel.test").arg(m_sellers);
        const RoleChange made = awaitTask(createSubUser(email, QStringLiteral("motdepasse"), role));
        QVERIFY2(made.ok(), qPrintable(roleChangeText(made)));
        QVERIFY(signInThroughTheApp(email, QStringLiteral("motdepasse")));
        QVERIFY(session().isSubUser);

        auto* home = openRoute<MtHomeScreen>("/dashBoard");
        QVERIFY(home);
        // A sub-user's dashboard is ready at exactly one card, where the owner's test waits for
        // four.
        QVERIFY(QTest::qWaitFor([&] { return home->kpiCards().size() == 1 && home->stockAlerts(); }, 15000));
        QVERIFY(!home->isOwnerView());
        QVERIFY(home->greetingText().contains(QStringLiteral("Boutique Figures")));
        QCOMPARE(home->quickActions().size(), 4);
        QCOMPARE(home->kpiTitles(), QStringList{"Valeur du stock (achat)"});
        QCOMPARE(home->sectionTitles(), QStringList{"Alertes de stock"});
        QVERIFY(!home->salesChart() && !home->recentSales() && !home->topProducts() && !home->topDebtors());
        // Hiding the sales panels is not enough: nothing may even be watching the sales list.
        // openRoute() disposes of the replaced pages first, so that earlier screens don't linger
        // as watchers.
        QCOMPARE(transitionProvider().watcherCount(), 0);
        // The stock card shows the owner's valuation of the same catalogue.
        QCOMPARE(home->kpiCards().first()->figure()->value(), owners.purchaseValue);
        // The alerts are the owner's: Sel is low; only the stock flag adjusts it.
        QCOMPARE(home->stockAlerts()->chipTexts(), (QStringList{"0 en rupture", "1 stock bas"}));
        // Only Sel is low, so there is one button to adjust it or none.
        QCOMPARE(home->stockAlerts()->adjustButtons().size(), everyFlag ? 1 : 0);
        QVERIFY(signInOwner());
    }

private:
    // Replaces the whole navigation stack and disposes of the old pages at once. A screen pointer
    // from an earlier call must not be used after the next one.
    template <class T> T* openRoute(const char* route) {
        m_frame->nav()->replaceAll(QString::fromLatin1(route));
        m_frame->nav()->disposeRemovedPages();
        return screenOf<T>(m_frame->nav()->currentPage());
    }

    // The journal's money of one type over the period: in or out.
    static double journalTotal(const QList<DailyTransactionModel>& entries, const PreparedJournal& journal,
                               const DatePeriod& period, const QString& type, bool in) {
        const JournalFigures f =
            journalFigures(journal, period.start.toMSecsSinceEpoch(), period.end.toMSecsSinceEpoch(), type);
        QList<double> values;
        // The shown list holds positions in the prepared rows, already narrowed by type and
        // period, and not the rows themselves.
        for (int i : f.shown) {
            const JournalRow& r = journal.rows.at(i);
            Q_UNUSED(entries);
            values << (in ? r.in : r.out);
        }
        return sumOf(values);
    }

    // Paths are relative to the owner's own node, and the owner's token goes with each request.
    QUrl url(const QString& path) { return m_app.cloud().dbUrl(m_owner.uid + "/" + path, m_owner.idToken); }

    // Writes straight to the test cloud, without the app's save code. A refused write is logged
    // with its node and answer, because the caller only sees false.
    bool put(const QString& node, const Json& value) {
        const auto reply = m_app.cloud().put(url(node), dumpJson(value));
        if (reply.status != 200)
            qWarning() << node << reply.status << reply.body;
        return reply.status == 200;
    }

    // The catalogue, the two customers and the opening cash: the shop before its day.
    bool seed() {
        Json products = Json::object();
        // Products are stored under their code, the same code the sales name them by.
        for (const ProductModel& p : kProducts)
            products[p.productCode.toStdString()] = p.toJson();
        Json parties = Json::object();
        parties["c1"] = kAwa.toJson();
        parties["c2"] = kBob.toJson();
        Json profile = Json::object();
        // The sub-user test looks for this name in the dashboard greeting.
        profile["companyName"] = "Boutique Figures";
        profile["remainingShopBalance"] = kOpening;
        // Stops at the first write that fails, which makes setup fail as well.
        return put("Products", products) && put("Customers", parties) && put("Personal Information", profile);
    }

    // Saves one sale and waits for its outcome. The key is handed back only after a successful
    // save, for later steps that must name this very sale.
    bool sell(const SaleAsked& asked, QString* key = nullptr) {
        const SaleRequest request = requestOf(asked);
        const SaleOutcome out = awaitTask(submitSale(request));
        if (out.status != SaleOutcome::Status::Saved) {
            qWarning() << "sale not saved" << out.message();
            return false;
        }
        if (key)
            *key = request.key;
        return true;
    }

    // Makes the day's activity in a fixed order and gives up at the first failure, since the
    // expected totals hold only when every step went through. The collection and the cancellation
    // use keys returned by earlier sales, so they have to come after them.
    bool makeActivity() {
        // Paid: 3000 at a profit of 1000.
        if (!sell({{{"cola", 2}}, std::nullopt, 3000}))
            return false;
        // On credit: 1002, profit 202.
        QString credit;
        if (!sell({{{"pain", 4}}, kAwa, 0}, &credit))
            return false;
        // Part paid: 2300, 1000 received, profit 400.
        if (!sell({{{"cola", 1}, {"riz", 1}}, kBob, 1000}))
            return false;
        // Paid at a loss of 200.
        if (!sell({{{"riz", 2}}, std::nullopt, 1600}))
            return false;
        // On hold, part paid, then cancelled.
        QString cancelled;
        if (!sell({{{"cola", 3}}, kAwa, 2000, true}, &cancelled))
            return false;
        // The sale was worth 4500 with 2000 received. Cancelling it must take the 2000 out of the
        // journal again and drop the 2500 due from Awa's debt.
        if (!awaitTask(cancelSale(cancelled)).done())
            return false;

        // Awa pays 500 of the credit sale.
        DueCollectionInput input;
        // The party, key, number and amount due all describe the credit sale. The number is that
        // sale's place in the order above, so a sale inserted before it would call for a change
        // here.
        input.party = kAwa;
        input.invoiceKey = credit;
        input.invoiceNumber = QStringLiteral("2");
        input.totalDue = 1002;
        input.received = 500;
        input.paymentType = QString::fromUtf8("Espèces");
        auto collection = std::make_shared<DueCollection>(input);
        const DueCollection::Outcome collected = awaitTask(DueCollection::run(collection));
        if (!collected.ok) {
            qWarning() << "due not collected" << collected.message();
            return false;
        }

        // Today at midnight, which falls inside the month the tests read.
        const QString today = storedDateText(QDateTime(QDate::currentDate(), QTime(0, 0)));
        // Each expense gets a fresh key, so the two are saved as separate entries.
        auto expense = [&](const QString& name, const QString& amount) {
            ExpenseModel e;
            e.expenseDate = today;
            e.category = QStringLiteral("Divers");
            e.expanseFor = name;
            e.paymentType = QString::fromUtf8("Espèces");
            e.amount = amount;
            return awaitTask(FinanceSaves::createExpense(ExactWrites::newKey(), e)).ok();
        };
        if (!expense("Loyer", "700") || !expense("Transport", "1250.5"))
            return false;
        IncomeModel i;
        i.incomeDate = today;
        i.category = QStringLiteral("Divers");
        i.incomeFor = QStringLiteral("Commission");
        i.paymentType = QString::fromUtf8("Espèces");
        i.amount = QStringLiteral("300");
        if (!awaitTask(FinanceSaves::createIncome(ExactWrites::newKey(), i)).ok())
            return false;
        // Journal entries can still be on their way after the saves return. The test waits up to
        // 30 seconds for the journal to go idle, then requires that nothing is pending; reading
        // earlier could give a balance short of some entries.
        return QTest::qWaitFor([] { return CashJournal::instance().isIdle(); }, 30000) &&
               CashJournal::instance().pendingCount() == 0;
    }

    // Goes through the login code the app uses, so that the session and its permissions are set up
    // as for a real user. The hidden context widget stands in for the page that would ask.
    bool signInThroughTheApp(const QString& email, const QString& password) {
        LogInRepo& repo = logInProvider();
        repo.email = email;
        repo.password = password;
        return awaitTask(repo.signIn(QPointer<QWidget>(&m_context)));
    }

    bool signInOwner() {
        m_app.signOut();
        if (!signInThroughTheApp(m_owner.email, QStringLiteral("secret123")))
            return false;
        // A successful sign-in is not taken as proof: the session must belong to this owner and
        // must not be marked as a sub-user.
        return session().userKey == m_owner.uid && !session().isSubUser;
    }

    // Members are destroyed in reverse order, so the harness, declared first, outlives the frame
    // and the pages in it.
    AppHarness m_app;
    CloudFixture::Account m_owner;
    std::unique_ptr<FrameWindow> m_frame;
    QWidget m_context;
    // Kept on the test object and not in the function, because the function runs once for each
    // data row.
    int m_sellers = 0;
};

// Supplies main() and the application object. The moc file is included after it because the class
// is declared in a .cpp file and its generated code needs that declaration.
QTEST_MAIN(TestFiguresAgree)
#include "tst_figures_agree.moc"
