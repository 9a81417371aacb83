/*
 * Drives the sale list screen in a shown window against a cloud harness, and checks what it
 * displays and what it asks of other pages. Before each test six known sales are written and the
 * cached reads invalidated; a screen is then pushed, normally waited on until loaded, and compared
 * with values worked out from those sales. The cancel, delete, edit and report hooks are set once
 * to recorders that append to m_calls, and m_writeActions decides whether cancel and delete also
 * reach the cloud. Window, navigator and account are shared by the whole run, so cleanup puts
 * faults, session, dialogs and pages back after each test.
 */
#include "app_harness.h"
#include "core/connectivity.h"
#include "core/http/cloud_request.h"
#include "core/session.h"
#include "core/util/format.h"
#include "core/util/json.h"
#include "provider/providers.h"
#include "screens/sale_hooks/sale_hooks.h"
#include "screens/sale_hooks/sales_report_hook.h"
#include "screens/sale_list/sale_details.h"
#include "screens/sale_list/sale_list.h"
#include "services/sale_cancel_service.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/frame/navigator.h"
#include "shell/frame/top_bar.h"
#include "shell/kit/table_kit.h"
#include "shell/overlay/app_overlay.h"
#include "test_window.h"

#include <QComboBox>
#include <QDate>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace tindrel;
using namespace tindrel::shell;
using namespace std::chrono_literals;

namespace {

// Dates are counted back from the current day, because the list opens on today's sales and fixed
// dates would fall out of that period. day(3, "12:00:00") gives the date three days ago followed
// by " 12:00:00.000".
QString day(int daysAgo, const QString& time) {
    return QDate::currentDate().addDays(-daysAgo).toString(QStringLiteral("yyyy-MM-dd ")) + time +
           QStringLiteral(".000");
}

// One sale in short form. The tests fill it by position, so a new field belongs at the end, or
// every braced list has to be changed with it.
struct Seed {
    QString invoice;
    QString date;
    QString customer;
    QString seller; // "<none>": absent
    double total = 0;
    double due = 0;
    double profit = 0;
    bool pending = false;
    bool canceled = false;
    QStringList products; // one unit each at 100, bought at 60
    QString phone;
};

// Builds the stored form of a sale through the model's own toJson(), so the seeded data has the
// field names the application itself writes.
Json saleJson(const Seed& s) {
    SaleTransactionModel m;
    m.invoiceNumber = s.invoice;
    m.purchaseDate = s.date;
    m.customerName = s.customer;
    m.customerPhone = s.phone;
    if (s.seller != "<none>")
        m.sellerName = s.seller;
    m.totalAmount = s.total;
    // The received amount is derived, so the three amounts agree: sale 2 has a total of 2000 and
    // 500 due, hence 1500 received, the figure the sellers view is checked against.
    m.amountReceipt = s.total - s.due;
    m.dueAmount = s.due;
    m.lossProfit = s.profit;
    m.pending = s.pending;
    m.isCanceled = s.canceled;
    m.paymentType = QStringLiteral("Espèces");
    QList<AddToCartModel> lines;
    for (const QString& p : s.products) {
        AddToCartModel l;
        l.productName = p;
        // The id is the lower-case name, so two sales of "Riz" share the id "riz" and count as the
        // same product.
        l.productId = Json(p.toLower().toStdString());
        l.quantity = 1;
        // The subtotal is written as text and the purchase price below as a number; the details
        // test expects both to come out as money, 100 and 60.
        l.subTotal = Json("100");
        l.productPurchasePrice = Json(60);
        lines << l;
    }
    m.productList = lines;
    return m.toJson();
}

// Reads one column as the user sees it: shown rows in their current order, after sorting and
// filtering. A status cell keeps its words in the pill, not in the plain text, so it is read from
// there.
QStringList column(ModernTable* table, int c) {
    QStringList out;
    for (int row = 0; row < table->visibleRowCount(); ++row) {
        const TableCell& cell = table->shownCell(row, c);
        out << (cell.kind == TableCell::Kind::Pill ? cell.pillText : cell.text.text);
    }
    return out;
}

// Sales are compared by invoice number, which is short and unique in the seeds. A sale without a
// number gives an empty entry, so it still counts in the comparison.
QStringList invoices(const QList<SaleTransactionModel>& sales) {
    QStringList out;
    for (const auto& s : sales)
        out << s.invoiceNumber.value_or(QString());
    return out;
}

// Runs a cancel or delete the way the flows do, then tells whether it was done.
QCoro::Task<> runService(QCoro::Task<SaleActionOutcome> call, std::function<void(bool)> done) {
    // The flows below drop the returned task: a QCoro task starts at once and runs on to its end
    // without its handle. Both parameters are taken by value so that they live in the coroutine
    // across this wait.
    const SaleActionOutcome out = co_await std::move(call);
    if (done)
        done(out.done());
}

// Dividers become "-", so a comparison also pins down where the menu is split, as in view, print,
// -, delete.
QStringList actionValues(const QList<ActionItem>& items) {
    QStringList out;
    for (const auto& i : items)
        out << (i.divider ? QStringLiteral("-") : i.value);
    return out;
}

} // namespace

// The sale list against tindrel-cloud: today's rows at first, the period, status,
// seller and search filters, the tiles and chips, the two other views, and
// the owner's and a sub-user's actions.
class TestSaleList : public QObject {
    Q_OBJECT
private slots:
    // Runs once, before the first test. The harness has to be up before the owner can sign in, and
    // m_owner is needed by url(), which init() uses for its writes.
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        // Pages the navigator opens by route are blank widgets here; the tests push the real
        // SaleList themselves.
        m_nav = new Navigator([](const QString&, const QVariant&) { return new QWidget; }, &m_window);
        // Without animation a page change is complete when the call returns, so tests can look at
        // the new page directly.
        m_nav->setAnimated(false);
        // A blank base page stays at the bottom of the stack; cleanup() pops down to it and leaves
        // it there.
        m_nav->pushPage(new QWidget);
        showWithOverlay(m_window, {1366, 768}, m_nav);
        m_owner = m_app.signInNewOwner();
        QVERIFY2(m_owner.valid(), qPrintable(m_app.errorString()));
        // Bounds how long a request may wait. newestSalesFirst() delays an answer by 2000 ms,
        // which must stay below this value or the read would fail instead of being late.
        CloudRequest::config().timeout = 2500ms;
        // What the list hands to the other sale-side pages, recorded.
        sales::setSaleCancelFlow(
            [this](QWidget*, QString key, SaleTransactionModel, QList<ProductModel>, std::function<void(bool)> done) {
                // Recorded before anything else, so a test sees the request whether or not it is
                // carried out. With m_writeActions off the flow answers done(false): the sale
                // stays as it was and the row numbers a test has taken remain usable.
                m_calls << "cancel:" + key;
                if (m_writeActions)
                    runService(SaleCancelService::instance().cancelSale(key), done);
                else if (done)
                    done(false);
            });
        sales::setSaleDeleteFlow(
            [this](QWidget*, QString key, SaleTransactionModel, QList<ProductModel>, std::function<void(bool)> done) {
                // Same two paths as the cancel flow: a real delete through the service when
                // m_writeActions is on, otherwise just the record and a negative answer.
                m_calls << "delete:" + key;
                if (m_writeActions)
                    runService(SaleCancelService::instance().deleteSale(key), done);
                else if (done)
                    done(false);
            });
        // Both the database key and the invoice number are recorded, so a key paired with the
        // wrong sale would show: sale 3 gives "edit:k3:3".
        sales::setSaleEditOpener([this](QWidget*, QString key, SaleTransactionModel sale, QList<ProductModel>) {
            m_calls << "edit:" + key + ":" + sale.invoiceNumber.value_or(QString());
        });
        // The report gets a list of sales, recorded as joined invoice numbers, which shows both
        // which sales were handed over and in what order.
        sales::setSalesReportOpener([this](QWidget*, QList<SaleTransactionModel> sales, PersonalInformationModel) {
            m_calls << "report:" + invoices(sales).join(',');
        });
    }

    // Runs before each test and each data row, so all of them start from the same six sales as an
    // owner, with no recorded calls and with writing actions off.
    void init() {
        QVERIFY(m_app.cloud().resetControl());
        session().isSubUser = false;
        session().subUserTitle.clear();
        m_calls.clear();
        m_writeActions = false;
        Json all = Json::object();
        // Each sale covers one case. Today: 1 is paid, 2 has 500 due and no customer name, 3 is
        // pending with a loss and no seller, 4 is cancelled. Sale 5 is three days old, and sale 6
        // has a date that cannot be parsed: it is read with the others but appears in no list,
        // even over all time. Changing a figure here changes the expected values of many tests.
        const QList<Seed> seeds{
            {"1", day(0, "08:00:00"), "Awa", "Admin", 1000, 0, 400, false, false, {"Savon noir"}, "0700000001"},
            {"2", day(0, "09:00:00"), "", "Moussa", 2000, 500, 300, false, false, {"Riz", "Huile"}, ""},
            {"3", day(0, "10:00:00"), "Koffi", "<none>", 1500, 0, -200, true, false, {"Savon de Marseille"}, ""},
            {"4", day(0, "11:00:00"), "Awa", "Moussa", 3000, 0, 900, false, true, {"Riz"}, ""},
            {"5", day(3, "12:00:00"), "Bintou", "Moussa", 700, 0, 100, false, false, {"Sucre"}, ""},
            {"6", "hier", "Fatou", "Admin", 999, 0, 0, false, false, {}, ""},
        };
        for (const Seed& s : seeds)
            all["k" + s.invoice.toStdString()] = saleJson(s);
        // The put replaces the whole node, which also removes what an earlier test added, such as
        // the 2100 old sales of failedReadShowsFailure().
        QCOMPARE(m_app.cloud().put(url("Sales Transition"), dumpJson(all)).status, 200);
        Json profile = Json::object();
        profile["companyName"] = "Boutique";
        QCOMPARE(m_app.cloud().put(url("Personal Information"), dumpJson(profile)).status, 200);
        // The providers outlive a test and keep what they have read; without this the next screen
        // could show the previous test's sales.
        transitionProvider().invalidate();
        profileDetailsProvider().invalidate();
    }

    // Runs after a failed test as well. Faults go first so that nothing done afterwards meets
    // them, and the session becomes an owner's again because init() and later screens read it.
    void cleanup() {
        QVERIFY(m_app.cloud().clearFaults());
        session().isSubUser = false;
        session().subUserTitle.clear();
        for (DialogPage* page : DialogPage::openPages(&m_window))
            page->close();
        // Stops at one page: the blank one pushed in initTestCase(). The popped screens are then
        // disposed of, so an old list does not go on reacting to the providers during the next
        // test.
        while (m_nav->depth() > 1)
            m_nav->pop();
        m_nav->disposeRemovedPages();
        AppOverlay::dismiss();
    }

    // On opening: today's sales only, newest first, with the owner's five tiles.
    void todaysSalesAtFirst() {
        // The expected rows are sales 4, 3, 2 and 1, from 11:00 back to 08:00. Sale 5 is too old
        // and sale 6 has no usable date.
        SaleList* screen = open();
        ModernTable* t = screen->table();
        QCOMPARE(column(t, 1), (QStringList{"#4", "#3", "#2", "#1"}));
        QCOMPARE(screen->countText(), QString("4"));
        // Each sale falls under one status, so the four counts add up to the total: 1 + 1 + 1 + 1
        // = 4. The cancelled sale is part of "Toutes" although the tiles leave it out.
        QCOMPARE(screen->chipTexts(), (QStringList{"Toutes (4)", QString::fromUtf8("Payées (1)"), "Dues (1)",
                                                   "En attente (1)", QString::fromUtf8("Annulées (1)")}));
        // Sale 2 has an empty customer name and is shown as a counter customer; the line under the
        // name gives the number of articles, followed by the phone when there is one.
        QCOMPARE(column(t, 2), (QStringList{"Awa", "Koffi", "Client comptoir", "Awa"}));
        QCOMPARE(t->shownCell(2, 2).text.sub, QString("2 articles"));
        QCOMPARE(t->shownCell(3, 2).text.sub, QString::fromUtf8("1 article · 0700000001"));
        QCOMPARE(column(t, 3), (QStringList{"Moussa", QString::fromUtf8("—"), "Moussa", "Admin"}));
        // An amount due of zero is shown as a dash, so the column draws the eye to sale 2, the one
        // with money owing.
        QCOMPARE(column(t, 6), (QStringList{QString::fromUtf8("—"), QString::fromUtf8("—"), formatMoney(500.0),
                                            QString::fromUtf8("—")}));
        QCOMPARE(column(t, 7),
                 (QStringList{QString::fromUtf8("Annulée"), "En attente", "Due", QString::fromUtf8("Payée")}));
        // The cancelled sale: light red row, counted in no tile.
        QCOMPARE(t->proxy()->data(t->proxy()->index(0, 0), ModernTableModel::RowColorRole).value<QColor>(),
                 QColor::fromRgba(0xFFFEF2F2));
        QCOMPARE(screen->tileLabels().size(), 5);
        // The first three values come from sales 1, 2 and 3: three sales, 1000 + 2000 + 1500 =
        // 4500 in total, and 500 due. With the cancelled sale counted they would be 4 and 7500.
        QCOMPARE(screen->tileValues(), (QList<double>{3, 4500, 500, 400, 200}));
        QVERIFY(screen->viewSwitch()->isVisible());
        QVERIFY(screen->printButton()->isVisible());
        QVERIFY(screen->sellerFilter()->isVisible());
    }

    // Each row names the period, status, seller and search to apply and the invoices expected, in
    // display order. An empty seller leaves that filter alone, and status 0 is expected to let all
    // sales through.
    void filters_data() {
        QTest::addColumn<bool>("allTime");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("seller");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("all time") << true << 0 << ""
                                  << "" << QStringList{"4", "3", "2", "1", "5"};
        QTest::newRow("due") << false << int(SaleStatus::due) << ""
                             << "" << QStringList{"2"};
        QTest::newRow("cancelled") << false << int(SaleStatus::canceled) << ""
                                   << "" << QStringList{"4"};
        // Cancelled sales stay in the list under a seller filter: sale 4 comes with 2 and 5.
        QTest::newRow("seller") << true << 0 << "Moussa"
                                << "" << QStringList{"4", "2", "5"};
        // Sale 3, which has no seller, is not credited to the owner, and sale 6 is out because of
        // its date, so sale 1 is left alone.
        QTest::newRow("Admin") << true << 0 << "Admin"
                               << "" << QStringList{"1"};
        // The search ignores case and matches part of a product name: "savon" finds "Savon de
        // Marseille" in sale 3 and "Savon noir" in sale 1.
        QTest::newRow("product name part") << false << 0 << ""
                                           << "savon" << QStringList{"3", "1"};
        QTest::newRow("product, any customer") << true << 0 << ""
                                               << "riz" << QStringList{"4", "2"};
        QTest::newRow("phone") << false << 0 << ""
                               << "0700" << QStringList{"1"};
        // The filters combine: "awa" alone would find sales 4 and 1, but 1 was sold by Admin.
        QTest::newRow("seller and search") << true << 0 << "Moussa"
                                           << "awa" << QStringList{"4"};
        QTest::newRow("nothing") << false << 0 << ""
                                 << "zzz" << QStringList{};
    }
    void filters() {
        QFETCH(bool, allTime);
        QFETCH(int, status);
        QFETCH(QString, seller);
        QFETCH(QString, search);
        QFETCH(QStringList, rows);
        SaleList* screen = open();
        if (allTime)
            screen->setPeriod(DatePeriod::of(PeriodPreset::all));
        screen->setStatus(SaleStatus(status));
        if (!seller.isEmpty())
            screen->setSeller(seller);
        // Goes through the search box itself, so the link from typing to filtering is tested too.
        // The comparison follows at once, which means the filter has to be applied without delay.
        screen->topBar()->searchBox()->setText(search);
        QCOMPARE(invoices(screen->displayedSales()), rows);
        QCOMPARE(screen->tableEmpty(), rows.isEmpty());
        QCOMPARE(screen->countText(), QString::number(rows.size()));
        // Typing on and erasing come back to the same rows.
        screen->topBar()->searchBox()->setText(search + "x");
        screen->topBar()->searchBox()->setText(search);
        QCOMPARE(invoices(screen->displayedSales()), rows);
    }

    // A search over today's sales, once their words are read, then the period widened and
    // narrowed again: the older sales are searched as well, today's are still found.
    void searchKeptWhileThePeriodChanges() {
        SaleList* screen = open();
        // Waits until the words of today's sales have been prepared, so the period change below
        // happens with a finished search state that covers just those sales.
        QTRY_VERIFY(screen->searchReady());
        screen->setSearch("sucre");
        QCOMPARE(invoices(screen->displayedSales()), QStringList{});
        screen->setPeriod(DatePeriod::of(PeriodPreset::all));
        // No wait here on purpose of the check: sale 5 has only now entered the period and has to
        // be found even if its words are not prepared yet.
        QCOMPARE(invoices(screen->displayedSales()), QStringList{"5"});
        screen->setSearch("awa");
        QCOMPARE(invoices(screen->displayedSales()), (QStringList{"4", "1"}));
        // The second half repeats the change with the words of all sales prepared, then narrows:
        // "bintou" must vanish with its period, while "savon" still finds today's two sales.
        QTRY_VERIFY(screen->searchReady());
        screen->setSearch("bintou");
        QCOMPARE(invoices(screen->displayedSales()), QStringList{"5"});
        screen->setPeriod(DatePeriod::of(PeriodPreset::today));
        QCOMPARE(invoices(screen->displayedSales()), QStringList{});
        screen->setSearch("savon");
        QCOMPARE(invoices(screen->displayedSales()), (QStringList{"3", "1"}));
    }

    // A sub-user: its own sales only, three tiles, none of the owner's controls,
    // and the owner's actions refused even when asked for directly.
    void subUserSeesOwnSalesOnly() {
        // Set before the screen is created, since the controls it builds depend on who is signed
        // in. The title is what ties a sub-user to its sales: it is compared with their seller
        // name.
        session().isSubUser = true;
        session().subUserTitle = "Moussa";
        SaleList* screen = open();
        QCOMPARE(invoices(screen->displayedSales()), (QStringList{"4", "2"}));
        screen->setSeller(QString("Admin")); // not the sub-user's to choose
        screen->setPeriod(DatePeriod::of(PeriodPreset::all));
        // The attempt to choose Admin changed nothing: the rows are still Moussa's, now joined by
        // his older sale 5.
        QCOMPARE(invoices(screen->displayedSales()), (QStringList{"4", "2", "5"}));
        QCOMPARE(screen->tileLabels(), (QStringList{"Ventes", "Chiffre d'affaires", QString::fromUtf8("Reste dû")}));
        // For a sub-user these controls do not exist at all, so the accessors give null; hiding
        // them would not pass.
        QVERIFY(!screen->viewSwitch());
        QVERIFY(!screen->printButton());
        QVERIFY(!screen->sellerFilter());
        screen->setView(SaleList::View::sellers);
        QCOMPARE(screen->view(), SaleList::View::list);
        const int row = screen->table()->sourceRowAt(1); // sale 2
        QCOMPARE(actionValues(screen->actionsOf(row)), (QStringList{"view", "print"}));
        screen->runAction(row, "cancel");
        screen->runAction(row, "delete");
        screen->printList();
        // The flows can be reached a moment after runAction() returns, so an immediate check could
        // pass too early.
        QTest::qWait(50);
        QVERIFY2(m_calls.isEmpty(), qPrintable(m_calls.join(' ')));
    }

    // The owner's actions reach the other pages with the sale's database key.
    void ownerActions() {
        // Actions are addressed by source row, whereas the expected order is that of the shown
        // rows; sourceRowAt() converts between them. Shown rows 0, 1 and 2 are sales 4, 3 and 2.
        SaleList* screen = open();
        ModernTable* t = screen->table();
        QTRY_VERIFY(profileDetailsProvider().read().hasData());
        // The cancel, delete and edit hooks are handed the product list, so the products are
        // waited for before an action is run.
        QTRY_VERIFY_WITH_TIMEOUT(productProvider().read().hasData(), 10000);
        const int cancelled = t->sourceRowAt(0);
        const int pending = t->sourceRowAt(1);
        const int due = t->sourceRowAt(2);
        // The menu follows the sale's state: a cancelled sale can no longer be edited or
        // cancelled, and "edit" is offered on the pending one.
        QCOMPARE(actionValues(screen->actionsOf(cancelled)), (QStringList{"view", "print", "-", "delete"}));
        QCOMPARE(actionValues(screen->actionsOf(pending)),
                 (QStringList{"view", "print", "edit", "-", "cancel", "delete"}));
        screen->runAction(cancelled, "cancel"); // already cancelled: nothing
        screen->runAction(due, "cancel");
        screen->runAction(cancelled, "delete");
        screen->runAction(due, "edit"); // not pending: nothing
        screen->runAction(pending, "edit");
        // Five actions were asked for and three are expected. The exact comparison also shows that
        // the two refused ones left no trace and that the order was kept.
        QTRY_COMPARE(m_calls, (QStringList{"cancel:k2", "delete:k4", "edit:k3:3"}));
        m_calls.clear();
        // The report takes the rows left by the filters, not the whole period: with "paid" chosen
        // that is sale 1 alone.
        screen->setStatus(SaleStatus::paid);
        screen->printList();
        QCOMPARE(m_calls, QStringList{"report:1"});
        // The invoice of a row opens over the list.
        screen->runAction(due, "print");
        QTRY_VERIFY(m_nav->currentPage() != screen);
    }

    // The sellers and products views take the period's sales that are not cancelled.
    // At 1366 x 768 the list has what the sidebar leaves it (1126 px): the payment column shows
    // whole, the longest payment included, beside every other column.
    void paymentColumnIsNotCutAt1366() {
        // Gives two of today's sales a longer payment text than the seeded "Espèces", so the
        // column has to fit its widest content and not just the usual one.
        for (const char* key : {"k1", "k2"})
            QCOMPARE(m_app.cloud()
                         .request("PATCH", url(QStringLiteral("Sales Transition/") + key),
                                  R"({"paymentType":"Virement bancaire"})")
                         .status,
                     200);
        // The test window has no sidebar, so its width is taken off by hand: 1366 - 240 = 1126.
        m_window.resize(1366 - 240, 768);
        SaleList* screen = open();
        ModernTable* t = screen->table();
        // Widths are set by the layout, which may come after the load; value() gives 0 for a
        // column that is not there yet, so this waits without reading out of range.
        QTRY_VERIFY(t->columnWidths().value(4) > 0);
        const QList<int> widths = t->columnWidths();
        for (int r = 0; r < t->visibleRowCount(); ++r)
            QVERIFY2(widths.at(4) >= ModernTable::cellContentWidth(t->shownCell(r, 4)),
                     qPrintable(
                         QString("%1 < %2").arg(widths.at(4)).arg(ModernTable::cellContentWidth(t->shownCell(r, 4)))));
        int total = 0;
        for (int w : widths)
            total += w;
        // Holds the other side of the bargain: the payment column must not get its room by pushing
        // the table wider than the viewport.
        QVERIFY(total <= t->view()->viewport()->width());
        // The window is shared, so the later tests need its full width back.
        m_window.resize(1366, 768);
    }

    void sellersAndProducts() {
        SaleList* screen = open();
        screen->setSearch("awa"); // the views ignore the search and the chip
        screen->setStatus(SaleStatus::due);
        screen->setView(SaleList::View::sellers);
        QVERIFY(!screen->topBar()->searchBox()->isVisible());
        ModernTable* s = screen->sellersTable();
        // Grouped by seller over sales 1, 2 and 3. The sale without a seller gets a line of its
        // own under a dash, and "MOUSSA" counts one sale because his other one of the day is
        // cancelled.
        QCOMPARE(column(s, 0), (QStringList{"MOUSSA", QString::fromUtf8("—"), "ADMIN"}));
        QCOMPARE(column(s, 1), (QStringList{"1", "1", "1"}));
        // What each received: Moussa 1500 of his 2000 (500 still due).
        QCOMPARE(column(s, 4), (QStringList{formatMoney(1500.0), formatMoney(1500.0), formatMoney(1000.0)}));
        // 1500 + 1500 + 1000 = 4000, which is the 4500 sold less the 500 still due.
        QCOMPARE(screen->sellersTotalText(), formatMoney(4000.0));
        screen->setView(SaleList::View::products);
        ModernTable* p = screen->productsTable();
        // The pending sale counts here, the cancelled one does not: "Riz" comes from sale 2 alone.
        // Four products of one unit at 100 make the 4 units and 400 below.
        QCOMPARE(column(p, 1), (QStringList{"Savon noir", "Riz", "Huile", "Savon de Marseille"}));
        QCOMPARE(column(p, 0), (QStringList{"1", "2", "3", "4"}));
        QCOMPARE(screen->productsTotalText(), QString::fromUtf8("4 unités vendues | ") + formatMoney(400.0));
        screen->setView(SaleList::View::list);
        QVERIFY(screen->topBar()->searchBox()->isVisible());
        // Switching views hides the search box but keeps its text, so the user finds the same
        // search on returning to the list.
        QCOMPARE(screen->searchText(), QString("awa"));
        // A period with only a cancelled sale: both views empty.
        screen->setSeller(QString("Moussa"));
        screen->setPeriod(DatePeriod::of(PeriodPreset::today));
        screen->setStatus(SaleStatus::all);
        screen->setSearch("");
        QCOMPARE(invoices(screen->displayedSales()), (QStringList{"4", "2"}));
        screen->setSearch("riz");
        screen->setView(SaleList::View::products);
        // Unlike the search and the status, the seller filter does reach this view: with Moussa
        // chosen, both kinds of "Savon" are gone and the two products of sale 2 remain.
        QCOMPARE(column(screen->productsTable(), 1), (QStringList{"Riz", "Huile"}));
    }

    void emptyViews() {
        SaleList* screen = open();
        screen->setPeriod(DatePeriod::of(PeriodPreset::today));
        // No sale has this seller, so both views and the list come out empty; each view has its
        // own wording for that.
        screen->setSeller(QString("Personne"));
        screen->setView(SaleList::View::sellers);
        QCOMPARE(screen->viewEmptyText(), QString::fromUtf8("Aucune vente sur la période."));
        screen->setView(SaleList::View::products);
        QCOMPARE(screen->viewEmptyText(), QString::fromUtf8("Aucun produit vendu sur la période."));
        screen->setView(SaleList::View::list);
        QVERIFY(screen->tableEmpty());
    }

    // The refresh puts every filter back and reads the sales again.
    void refreshResets() {
        SaleList* screen = open();
        screen->setPeriod(DatePeriod::of(PeriodPreset::all));
        screen->setStatus(SaleStatus::due);
        screen->setSeller(QString("Moussa"));
        screen->topBar()->searchBox()->setText("riz");
        screen->setView(SaleList::View::products);
        // Written behind the screen's back, straight to the cloud. Sale 7 can appear only if
        // refresh() really reads again, which a mere reset of the filters would not do.
        Json extra = saleJson({"7", day(0, "12:00:00"), "Nouveau", "Admin", 100, 0, 10, false, false, {"Sel"}, ""});
        QCOMPARE(m_app.cloud().put(url("Sales Transition/k7"), dumpJson(extra)).status, 200);
        screen->refresh();
        // Five rows are today's four plus the new one; the wait covers the read. The values
        // checked after it are the defaults the screen opened with.
        QTRY_COMPARE(screen->rowCount(), 5);
        QCOMPARE(screen->view(), SaleList::View::list);
        QCOMPARE(screen->status(), SaleStatus::all);
        QVERIFY(!screen->seller());
        QCOMPARE(screen->period().preset, PeriodPreset::today);
        QCOMPARE(screen->topBar()->searchBox()->text(), QString());
        QCOMPARE(invoices(screen->displayedSales()), (QStringList{"7", "4", "3", "2", "1"}));
    }

    void seller_filter_options() {
        Json roles = Json::object();
        UserRoleModel r1;
        r1.userTitle = "Moussa";
        r1.email = "m@example.com";
        r1.databaseId = m_owner.uid;
        roles["r1"] = r1.toJson();
        QCOMPARE(m_app.cloud().put(url("User Role"), dumpJson(roles)).status, 200);
        // The roles were written directly, so the provider is told to read them again before the
        // screen fills its seller choices.
        userRoleProvider().invalidate();
        SaleList* screen = open();
        // Three entries: the first one, the owner's own sales, and one for the single role written
        // above.
        QTRY_COMPARE(screen->sellerFilter()->count(), 3);
        QCOMPARE(screen->sellerFilter()->itemText(1), QString("Mes ventes (Admin)"));
        QCOMPARE(screen->sellerFilter()->itemText(2), QString("Moussa"));
        screen->sellerFilter()->setCurrentIndex(2);
        // Setting the index from code does not make a QComboBox emit activated(), which is sent
        // for a user's choice, so the signal is raised by hand.
        emit screen->sellerFilter()->activated(2);
        QCOMPARE(screen->seller().value_or(""), QString("Moussa"));
        QCOMPARE(invoices(screen->displayedSales()), (QStringList{"4", "2"}));
    }

    // The details dialog: its summary and lines.
    void details() {
        SaleList* screen = open();
        const SaleTransactionModel due = screen->displayedSales().at(2); // a copy: the list returned is a temporary
        // Each line gives the product, quantity, purchase price, unit price, subtotal and gain:
        // 100 - 60 = 40 for one unit.
        QCOMPARE(saleDetailRows(due),
                 (QList<QStringList>{
                     {"Riz", "1", formatMoney(60.0), formatMoney(100.0), formatMoney(100.0), formatMoney(40.0)},
                     {"Huile", "1", formatMoney(60.0), formatMoney(100.0), formatMoney(100.0), formatMoney(40.0)}}));
        QList<QPair<QString, QString>> summary = saleSummaryRows(due);
        QStringList labels;
        for (const auto& r : summary)
            labels << r.first;
        QCOMPARE(labels, (QStringList{"Total", QString::fromUtf8("Reçu"), QString::fromUtf8("Reste dû"), "",
                                      QString::fromUtf8("Bénéfice"), "Paiement"}));
        // The sale's stored result, as the "Bénéfice" tile adds it up.
        QCOMPARE(summary.at(4).second, formatMoney(300.0));
        QCOMPARE(summary.at(4).second, formatMoney(due.lossProfit.value_or(0)));
        // Tapping the invoice cell of the third shown row, sale 2, opens the dialog; the title
        // checked below proves that it is the right sale.
        screen->table()->tapCell(screen->table()->sourceRowAt(2), 1);
        QTRY_COMPARE(DialogPage::openPages(&m_window).size(), 1);
        auto* dialog = DialogPage::openPages(&m_window).first()->findChild<AppDialog*>();
        QVERIFY(dialog);
        QCOMPARE(dialog->titleLabel()->text(), QString::fromUtf8("Vente n° 2"));
    }

    // A read that fails, at once or between two pages, shows the failure and a
    // retry, never the sales read before it as the list; the provider still
    // holds those for the screens that show totals.
    void failedReadShowsFailure_data() {
        // failingGet is the read of the node that fails, and kept is how many sales the provider
        // holds afterwards: none if the first page fails, the 2000 of that page if the second
        // does.
        QTest::addColumn<int>("failingGet");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("kept");
        QTest::addColumn<QString>("reason");
        const QString refused = QString::fromUtf8("Le serveur a refusé la lecture.");
        QTest::newRow("refused") << 1 << "status" << 0 << refused;
        QTest::newRow("refused between pages") << 2 << "status" << 2000 << refused;
        QTest::newRow("dropped between pages") << 2 << "drop" << 2000 << kOfflineText;
    }
    void failedReadShowsFailure() {
        QFETCH(int, failingGet);
        QFETCH(QString, action);
        QFETCH(int, kept);
        QFETCH(QString, reason);
        // Old sales whose keys come first, so today's sales are on the second page.
        Json old = Json::object();
        // Zero-padded keys sort in number order, and "a" sorts before "k". The first page of 2000
        // thus holds old sales alone; the second has the other 100 and the six seeds.
        for (int i = 0; i < 2100; ++i)
            old[QString::asprintf("a%05d", i).toStdString()] = saleJson(
                {QString::number(100 + i), day(400, "08:00:00"), "Ancien", "Admin", 10, 0, 1, false, false, {}, ""});
        // A patch adds to the node and leaves the seeds in place, which gives the 2100 + 6 = 2106
        // sales counted at the end.
        QCOMPARE(m_app.cloud().patch(url("Sales Transition"), dumpJson(old)).status, 200);
        transitionProvider().invalidate();
        QVERIFY(m_app.cloud().addFault(QJsonObject{{"service", "database"},
                                                   {"method", "GET"},
                                                   {"match", "Sales Transition"},
                                                   {"nth", failingGet},
                                                   {"times", 0},
                                                   {"action", action},
                                                   {"status", 401}}) > 0);
        // open() is not used here because it waits for a loaded list, and this screen has to fail
        // first.
        auto* screen = new SaleList;
        m_nav->pushPage(screen);
        QTRY_VERIFY_WITH_TIMEOUT(screen->showsFailure(), 15000);
        QVERIFY(!screen->loaded());
        // What failed, in French, under the heading.
        QCOMPARE(screen->stateText(), QString("Impossible de charger les ventes.\n") + reason);
        QVERIFY(screen->retryButton()->isVisible());
        QVERIFY(screen->topBar()->isVisible());
        // The partial read stays available from the provider while the screen refuses to present
        // it as the list.
        QCOMPARE(transitionProvider().read().value()->size(), kept);
        // The retry reads again, and the whole list comes.
        QVERIFY(m_app.cloud().clearFaults());
        // The fault has to be cleared before this click, or the retry would fail in the same way.
        QTest::mouseClick(screen->retryButton(), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(screen->loaded(), 15000);
        QVERIFY(!screen->showsFailure());
        // The old sales are 400 days back, so the list shows today's four although the provider
        // now holds all 2106.
        QCOMPARE(screen->rowCount(), 4);
        QCOMPARE(transitionProvider().read().value()->size(), 2106);
    }

    // Nothing held: the newest sales show while the whole node is still read
    // (here another screen's read, whose answer is late), with the controls
    // working on them; the whole list then takes their place.
    void newestSalesFirst() {
        // Holds back one answer, the first read of the node. It must be the whole read started by
        // the other screen; the list's own short read then passes undelayed.
        QVERIFY(m_app.cloud().addFault(QJsonObject{{"service", "database"},
                                                   {"method", "GET"},
                                                   {"match", "Sales Transition"},
                                                   {"nth", 1},
                                                   {"times", 1},
                                                   {"action", "delay"},
                                                   {"delayMs", 2000}}) > 0);
        const quint64 loads = transitionProvider().loadCount();
        QObject otherScreen;
        transitionProvider().watch(&otherScreen, {});
        // Gives the other screen's read time to go out first and take the delay. If the list were
        // pushed at once, its read could be the one held back.
        QTest::qWait(300);
        auto* screen = new SaleList;
        m_nav->pushPage(screen);
        // The limit lies below the roughly 1700 ms that remain of the delay, so the rows have to
        // come from the quick read and not from the whole one.
        QTRY_VERIFY_WITH_TIMEOUT(screen->showsNewestOnly(), 1500);
        QVERIFY(!screen->loaded());
        QCOMPARE(column(screen->table(), 1), (QStringList{"#4", "#3", "#2", "#1"}));
        QVERIFY(screen->table()->isVisible());
        screen->setSearch(QStringLiteral("riz"));
        QCOMPARE(column(screen->table(), 1), (QStringList{"#4", "#2"}));
        QTRY_VERIFY_WITH_TIMEOUT(screen->loaded(), 10000);
        QVERIFY(!screen->showsNewestOnly());
        // All six seeds are held, the undated one included, and the search typed on the first rows
        // still applies after they have been replaced.
        QCOMPARE(screen->sales().size(), 6);
        QCOMPARE(column(screen->table(), 1), (QStringList{"#4", "#2"}));
        // The list joined the read already under way; a second whole read would make this loads +
        // 2.
        QCOMPARE(transitionProvider().loadCount(), loads + 1); // one whole read
    }

    // Sales already held (another screen read them): the list reads nothing.
    void heldSalesAreNotReadAgain() {
        SaleList* first = open();
        // Emptied after the first screen has loaded, so any sales request found in the log belongs
        // to the second one.
        QVERIFY(m_app.cloud().clearLog());
        auto* second = new SaleList;
        m_nav->pushPage(second);
        // Checked without a wait: with the sales already held, the screen must be loaded as soon
        // as it is pushed.
        QVERIFY(second->loaded());
        QCOMPARE(second->rowCount(), 4);
        QTest::qWait(300);
        for (const QJsonValue& request : m_app.cloud().requestLog())
            QVERIFY2(!request.toObject().value("path").toString().contains("Sales"),
                     qPrintable(request.toObject().value("path").toString()));
        QCOMPARE(first->rowCount(), 4);
    }

    // A cancel or delete done from the list reads the sales again once.
    void actionReloadsOnce_data() {
        // Statuses are listed newest first after the action on sale 2. A cancel turns the third
        // row from "Due" to "Annulée"; a delete removes it and leaves three rows.
        QTest::addColumn<QString>("action");
        QTest::addColumn<QStringList>("statuses");
        QTest::newRow("cancel") << "cancel"
                                << QStringList{QString::fromUtf8("Annulée"), "En attente", QString::fromUtf8("Annulée"),
                                               QString::fromUtf8("Payée")};
        QTest::newRow("delete") << "delete"
                                << QStringList{QString::fromUtf8("Annulée"), "En attente", QString::fromUtf8("Payée")};
    }
    void actionReloadsOnce() {
        QFETCH(QString, action);
        QFETCH(QStringList, statuses);
        // Lets the flows write through the service; with the plain recorders nothing would change
        // in the cloud and no reload could be seen.
        m_writeActions = true;
        SaleList* screen = open();
        QTRY_VERIFY_WITH_TIMEOUT(productProvider().read().hasData(), 10000);
        // Taken after the screen has loaded, so the difference checked at the end counts just the
        // reads caused by the action.
        const quint64 loads = transitionProvider().loadCount();
        screen->runAction(screen->table()->sourceRowAt(2), action); // the due sale #2
        QTRY_COMPARE(m_calls, QStringList{action + ":k2"});
        QTRY_COMPARE_WITH_TIMEOUT(column(screen->table(), 7), statuses, 10000);
        QTest::qWait(300); // a second load would have started by now
        QCOMPARE(transitionProvider().loadCount(), loads + 1);
        QVERIFY(screen->loaded());
    }

private:
    // Pushes a new list and waits up to 10 seconds for its sales. QVERIFY contains a plain return,
    // which does not compile in a function returning a pointer, hence the lambda. On a timeout the
    // failure is recorded but the screen is still returned, and the calling test goes on.
    SaleList* open() {
        auto* screen = new SaleList;
        m_nav->pushPage(screen);
        [&] { QVERIFY(QTest::qWaitFor([&] { return screen->loaded(); }, 10000)); }();
        return screen;
    }
    // Places a path under the owner's own node and signs the request with the owner's token, so it
    // needs a successful sign-in first.
    QUrl url(const QString& path) { return m_app.cloud().dbUrl(m_owner.uid + "/" + path, m_owner.idToken); }

    // Declared first and so destroyed last: the window, with the navigator created as its child,
    // is gone before the harness is.
    AppHarness m_app;
    QWidget m_window;
    Navigator* m_nav = nullptr;
    CloudFixture::Account m_owner;
    // What the hooks were asked to do, in order of arrival. The recorders capture this object, so
    // they share one list, which init() empties.
    QStringList m_calls;
    bool m_writeActions = false; // the cancel and delete flows write through the service
};

QTEST_MAIN(TestSaleList)
#include "tst_sale_list.moc"
