// The screens as the application opens them: the whole frame, the route table
// with its sign-in gate, a shop owner signed in against tindrel-cloud, and the
// sidebar and buttons clicked. Each form must close the way it says and hand
// over to the screen beneath.
#include "app_harness.h"
#include "core/http/cloud_request.h"
#include "core/util/json.h"
#include "frame_window.h"
#include "model/party_models.h"
#include "model/product_models.h"
#include "provider/providers.h"
#include "screens/due_collection/due_payment_page.h"
#include "screens/due_list/due_list.h"
#include "screens/finance/entry_form.h"
#include "screens/finance/finance_register.h"
#include "screens/invoice/sale_invoice.h"
#include "screens/party/party_form.h"
#include "screens/party/party_list.h"
#include "screens/pos_sale/pos_sale_screen.h"
#include "screens/product/product_screen.h"
#include "screens/sale_list/sale_list.h"
#include "screens/sale_payment/sale_payment_page.h"
#include "services/cash_journal.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/frame/navigator.h"
#include "shell/frame/route_table.h"
#include "shell/frame/sidebar.h"
#include "shell/frame/sign_in_gate.h"
#include "shell/frame/top_bar.h"
#include "shell/kit/figure_kit.h"
#include "shell/kit/form_fields.h"
#include "shell/kit/table_kit.h"
#include "shell/overlay/app_overlay.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using namespace tindrel;
using namespace tindrel::shell;
using namespace std::chrono_literals;

namespace {

// Builds the JSON a customer or supplier is stored as in the cloud. The four fields are set as
// text, the due amount included, and the rest keep the model's defaults. The type decides on which
// side of the due list the party falls: "Fournisseur" is looked for among the suppliers.
Json party(const QString& name, const QString& phone, const QString& type, const QString& due) {
    CustomerModel p;
    p.customerName = name;
    p.phoneNumber = phone;
    p.type = type;
    p.dueAmount = due;
    return p.toJson();
}

// The screen a page of the stack shows: the page itself, or what the sign-in gate holds.
template <class T> T* screenOf(QWidget* page) {
    // A null page gives null, so callers may pass the navigator's current page without checking it
    // first.
    if (!page)
        return nullptr;
    // The page itself is tried before the gate. A gate is a widget too, so screenOf<QWidget> on a
    // gated page returns the gate, not the screen inside it.
    if (auto* screen = qobject_cast<T*>(page))
        return screen;
    if (auto* gate = qobject_cast<SignInGate*>(page))
        return qobject_cast<T*>(gate->screen());
    return nullptr;
}

// The shown button of that text, once the screen has shown it.
QPushButton* buttonTexted(QWidget* in, const QString& text) {
    // Stays null when no such button shows within 10 seconds. The result of the wait is dropped
    // because this pointer already tells it, so callers check the pointer. If several shown
    // buttons bear the text, the last one found is returned.
    QPushButton* found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            for (QPushButton* b : in->findChildren<QPushButton*>())
                if (b->text() == text && b->isVisible())
                    found = b;
            return found != nullptr;
        },
        10000);
    return found;
}

} // namespace

// One harness, one signed-in owner and one window serve all the tests. init() puts the parties,
// the finance nodes and the page stack back to a known state, but leaves "Products" and "Sales
// Transition" as the last test that wrote them left them.
class TestRoutedNavigation : public QObject {
    Q_OBJECT
private slots:
    // The order matters: the harness runs first, then the owner signs in, and the frame is built
    // last, so its gated routes find a signed-in account.
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        m_owner = m_app.signInNewOwner();
        QVERIFY2(m_owner.valid(), qPrintable(m_app.errorString()));
        // Short limits, so that a request that gets no answer ends within the waits of the tests,
        // which run from 5 to 30 seconds.
        CloudRequest::config().timeout = 2500ms;
        CloudRequest::config().connectionRetryPause = 50ms;
        m_frame = std::make_unique<FrameWindow>();
        m_frame->window.activateWindow();
        // The keyboard tests send keys to QApplication::focusWidget(), which is null as long as no
        // window of the application is active.
        QVERIFY(QTest::qWaitForWindowActive(&m_frame->window));
    }

    void init() {
        QVERIFY(m_app.cloud().resetControl());
        // Storing the whole node replaces what earlier tests added, so each test starts with
        // exactly two parties: Awa, who owes 1500, and the supplier Zoé, with 900 due. The count
        // of 3 in the add-customer test rests on this.
        Json all = Json::object();
        all["a"] = party("Awa", "0700000001", QString::fromUtf8("Détaillant"), "1500");
        all["z"] = party(QString::fromUtf8("Zoé"), "0500000000", "Fournisseur", "900");
        QCOMPARE(m_app.cloud().put(url("Customers"), dumpJson(all)).status, 200);
        // These nodes start empty, so a finance test that saves one entry can expect a node size
        // of exactly 1.
        for (const char* node : {"Expense", "Income", "Daily Transaction"})
            QCOMPARE(m_app.cloud().del(url(node)).status, 200);
        QCOMPARE(m_app.cloud()
                     .put(url("Personal Information"), R"({"companyName":"Boutique Awa","remainingShopBalance":1000})")
                     .status,
                 200);
        // The provider outlives a single test, so it is told to drop the parties it loaded before
        // the node was replaced.
        allCustomerProvider().invalidate();
        // Signed in, the owner lands on the dashboard, as the sign-in screen leaves it.
        nav()->replaceAll(QStringLiteral("/dashBoard"));
        // Any widget satisfies this cast, so the check says no more than that the navigator has a
        // page. clickTile() needs one, as it looks for the sidebar inside the current page.
        QVERIFY(screenOf<QWidget>(nav()->currentPage()));
    }

    void cleanup() {
        // Waited for before anything is torn down, so that journal work begun by this test does
        // not run on into the next init(), which deletes and rewrites nodes.
        QVERIFY(QTest::qWaitFor([] { return CashJournal::instance().isIdle(); }, 30000));
        AppOverlay::dismiss();
        nav()->replaceAll(QStringLiteral("/dashBoard"));
        // Replacing the stack takes the pages out of it; this call then disposes of them, so that
        // none lives on into the next test.
        nav()->disposeRemovedPages();
    }

    // Every gated route: its screen sits inside the gate, and the navigator still
    // tells whether that screen is the page on top.
    void everyGatedScreenKnowsItIsOnTop_data() {
        QTest::addColumn<QString>("route");
        // The rows come from the route table itself, so a gated route added there is tested with
        // no change here.
        for (const RouteDef& route : routeTable())
            if (route.access == RouteAccess::Gated)
                QTest::newRow(qPrintable(route.name)) << route.name;
    }
    // The navigator stacks gates while the screens inside them ask about themselves. The test
    // checks that the navigator takes a screen for the gate around it, both when the gate is on
    // top and when another page covers it.
    void everyGatedScreenKnowsItIsOnTop() {
        QFETCH(QString, route);
        nav()->pushNamed(route);
        auto* gate = qobject_cast<SignInGate*>(nav()->currentPage());
        QVERIFY(gate);
        QVERIFY(gate->showsScreen());
        QWidget* screen = gate->screen();
        QVERIFY(screen != nav()->currentPage());
        QVERIFY(nav()->isOnTop(screen));
        // Indexes count from the bottom of the stack: with two pages, the one on top has index 1.
        QCOMPARE(nav()->indexOfPage(screen), nav()->depth() - 1);

        // A bare widget with no gate, to show that the same calls also work for a page that stands
        // in the stack itself.
        auto* cover = new QWidget;
        nav()->pushPage(cover);
        QVERIFY(!nav()->isOnTop(screen));
        QVERIFY(!nav()->popIfOnTop(screen)); // covered: the page over it stays
        QVERIFY(nav()->isOnTop(cover));
        // The page below is given as the stack holds it, that is the gate and not its screen. The
        // cast is there because QCOMPARE wants both sides of one type.
        QCOMPARE(nav()->pageBelow(cover), static_cast<QWidget*>(gate));
        QVERIFY(nav()->popIfOnTop(cover));
        QVERIFY(nav()->isOnTop(screen));
    }

    // "Encaisser" on a customer, "Régler" on a supplier: the collection page of
    // that party over the due list; its "Annuler" and Escape bring the list back.
    void dueListButtonsOpenTheCollection_data() {
        // The names are those init() stores: Awa is found in the customers' view and Zoé in the
        // suppliers'. The action is the text expected on the row's button, which differs between
        // the two views.
        QTest::addColumn<bool>("suppliers");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("close");
        QTest::newRow("Encaisser, Annuler") << false << "Awa"
                                            << "Encaisser"
                                            << "cancel";
        QTest::newRow("Encaisser, Escape") << false << "Awa"
                                           << "Encaisser"
                                           << "escape";
        QTest::newRow("Régler, Annuler") << true << QString::fromUtf8("Zoé") << QString::fromUtf8("Régler") << "cancel";
        QTest::newRow("Régler, Escape") << true << QString::fromUtf8("Zoé") << QString::fromUtf8("Régler") << "escape";
    }
    void dueListButtonsOpenTheCollection() {
        QFETCH(bool, suppliers);
        QFETCH(QString, name);
        QFETCH(QString, action);
        QFETCH(QString, close);
        clickTile("Paiements dus");
        auto* list = waitScreen<DueList>("/Due_List");
        QVERIFY(list);
        // The list opens on the customers, so the supplier rows have to switch it before looking
        // for Zoé.
        if (suppliers)
            QTest::mouseClick(list->suppliersButton(), Qt::LeftButton);
        // The rows arrive from the cloud after the screen shows. rowOf() gives -1 until then, so
        // the wait ends on the first row that bears the name.
        QVERIFY(QTest::qWaitFor([&] { return rowOf(list->table(), name) >= 0; }, 10000));
        const int row = rowOf(list->table(), name);
        QCOMPARE(list->table()->shownCell(row, DueList::kButtonColumn).pillText, action);

        clickCell(list->table(), row, DueList::kButtonColumn);
        QVERIFY(QTest::qWaitFor([&] { return screenOf<ShowDuePaymentPopUp2>(nav()->currentPage()); }, 10000));
        auto* page = screenOf<ShowDuePaymentPopUp2>(nav()->currentPage());
        QVERIFY(nav()->isOnTop(page));
        // The list stands inside its gate, so its parent widget is the page the navigator holds
        // beneath the collection page.
        QCOMPARE(nav()->pageBelow(page), list->parentWidget());

        if (close == "cancel")
            QTest::mouseClick(page->cancelButton(), Qt::LeftButton);
        else
            pressEscapeIn(page);
        // Read with no wait: closing the page has to bring the list back within the click or key
        // press itself.
        QCOMPARE(nav()->currentRouteName(), QString("/Due_List"));
        QVERIFY(nav()->isOnTop(list));
    }

    // The new expense and new income forms, opened from their list: "Enregistrer"
    // stores the entry, closes the form and the list beneath shows it.
    void financeFormSaveClosesIntoTheList_data() {
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QString>("listRoute");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("formRoute");
        QTest::addColumn<QString>("node");
        QTest::newRow("expense") << QString::fromUtf8("Dépenses") << "/expenses"
                                 << QString::fromUtf8("+  Nouvelle dépense") << "/expenseslist/newexpense"
                                 << "Expense";
        QTest::newRow("income") << "Revenu"
                                << "/Income"
                                << "+  Nouveau revenu"
                                << "/IncomeList/NewIncome"
                                << "Income";
    }
    // Goes from the sidebar tile to the list, from the list's button to the form, and back by
    // saving. The list pointer taken at the start is compared at the end, so a fresh copy of the
    // list would not pass.
    void financeFormSaveClosesIntoTheList() {
        QFETCH(QString, tile);
        QFETCH(QString, listRoute);
        QFETCH(QString, button);
        QFETCH(QString, formRoute);
        QFETCH(QString, node);
        clickTile(tile);
        auto* list = waitScreen<FinanceEntriesScreen>(listRoute);
        QVERIFY(list);
        QPushButton* add = buttonTexted(list, button);
        QVERIFY(add);
        QTest::mouseClick(add, Qt::LeftButton);
        auto* form = waitScreen<FinanceEntryForm>(formRoute);
        QVERIFY(form);
        QTest::keyClicks(form->nameField()->lineEdit(), "Loyer boutique");
        QTest::keyClicks(form->amountField()->lineEdit(), "1500");
        QTest::mouseClick(form->saveButton(), Qt::LeftButton);

        // The form leaves only after the save, which goes through the cloud, hence a longer wait
        // than for a plain change of page.
        QVERIFY(QTest::qWaitFor([&] { return nav()->currentRouteName() == listRoute; }, 15000));
        QVERIFY(nav()->isOnTop(list));
        // A depth of 1 shows that the tile put the list in place of the dashboard and that the
        // form left nothing behind on top of it.
        QCOMPARE(nav()->depth(), 1);
        // The list reloads on its own after the form has closed, so the new entry may show a
        // little later than the list itself.
        QVERIFY(QTest::qWaitFor(
            [&] {
                for (const FinanceEntry& e : list->entries())
                    if (e.label == QLatin1String("Loyer boutique") && e.amount == 1500)
                        return true;
                return false;
            },
            10000));
        // init() emptied the node, so 1 means that the entry was stored once; a second save from
        // the same click would make it 2.
        QCOMPARE(nodeSize(node), 1);
    }

    // The point of sale's add-customer page: "Enregistrer" stores the customer
    // and returns to the same point of sale, which offers the new customer.
    void posAddCustomerSaveReturnsToTheSale() {
        clickTile("Point de vente");
        auto* pos = waitScreen<PosSale>("/posSale");
        QVERIFY(pos);
        QTest::mouseClick(pos->addPartyButton(), Qt::LeftButton);
        auto* form = waitScreen<AddCustomer>("/addCustomer");
        QVERIFY(form);
        QTest::keyClicks(form->nameField()->lineEdit(), "Moussa");
        QTest::keyClicks(form->phoneField()->lineEdit(), "0701020304");
        QTest::mouseClick(form->saveButton(), Qt::LeftButton);

        QVERIFY(QTest::qWaitFor([&] { return nav()->currentRouteName() == QLatin1String("/posSale"); }, 15000));
        QVERIFY(nav()->isOnTop(pos));
        // Matches part of the text, because an entry of the box may show more than the bare name.
        QVERIFY(QTest::qWaitFor([&] { return pos->customerBox()->findText("Moussa", Qt::MatchContains) >= 0; }, 10000));
        // The two parties stored by init() and the one just added.
        QCOMPARE(nodeSize("Customers"), 3);
    }

    // A sale rung up with the keyboard alone, as a cashier with a scanner does:
    // the code and Enter, Tab to the quantity, Tab to "Paiement" and Enter,
    // the amount, the keypad's Enter; the invoice with its ticket shows.
    void keyboardOnlySale() {
        // The figures checked further down follow from this product: 3 bags at 1500 make 4500,
        // 5000 received leaves 500 to give back, and a stock of 20 falls to 17.
        ProductModel riz;
        riz.productCode = "6001";
        riz.productName = "Riz 5 kg";
        riz.productStock = "20";
        riz.productSalePrice = "1500";
        riz.productPurchasePrice = "1000";
        riz.productCategory = "Divers";
        Json products = Json::object();
        products["p1"] = riz.toJson();
        QCOMPARE(m_app.cloud().put(url("Products"), dumpJson(products)).status, 200);
        // Emptied so that the sale rung up below is the sole one in the node and can be read
        // without knowing its key.
        QCOMPARE(m_app.cloud().del(url("Sales Transition")).status, 200);
        productProvider().invalidate();

        clickTile("Point de vente");
        auto* pos = waitScreen<PosSale>("/posSale");
        QVERIFY(pos);
        // Until the reload ends, the point of sale shows the catalogue it had, without the new product.
        const auto hasRiz = [&] {
            for (const ProductModel& p : pos->products())
                if (p.productCode == QLatin1String("6001"))
                    return true;
            return false;
        };
        // Being loaded is not enough, as it may hold for the earlier catalogue, so the product
        // itself is looked for. The search field must also have the focus, since the keys below go
        // to whichever widget holds it.
        QVERIFY(QTest::qWaitFor([&] { return pos->isLoaded() && hasRiz() && pos->searchField()->hasFocus(); }, 10000));
        // A function and not a stored pointer: the focus moves between the steps, and each key
        // must go where a real keyboard would send it at that moment.
        const auto focused = [] { return QApplication::focusWidget(); };

        // The scanner types the code and Enter.
        QTest::keyClicks(focused(), "6001");
        QTest::keyClick(focused(), Qt::Key_Return);
        QCOMPARE(pos->cart().lines().size(), 1);
        // Adding the line must leave the focus in the search field, ready for the next scan.
        QVERIFY(pos->searchField()->hasFocus());
        // Tab: the quantity of the line just added, its text chosen to be typed over.
        QTest::keyClick(focused(), Qt::Key_Tab);
        QCOMPARE(focused(), static_cast<QWidget*>(pos->quantityField(0)));
        // Typing replaces the chosen text. Were it not selected, the 3 would join the digits
        // already there and the quantity would not be 3.
        QTest::keyClicks(focused(), "3");
        QCOMPARE(pos->cart().lines().first().quantity, 3);
        // Tab: "Paiement"; Enter on it opens the payment page.
        QTest::keyClick(focused(), Qt::Key_Tab);
        QCOMPARE(focused(), static_cast<QWidget*>(pos->payButton()));
        // Pictures are taken only when TINDREL_SHOTS names a folder. Once it is set, a picture
        // that cannot be saved fails the test.
        if (const QString shots = qEnvironmentVariable("TINDREL_SHOTS"); !shots.isEmpty()) {
            QTest::qWait(300);
            QVERIFY(m_frame->window.grab().save(shots + "/pos_pay_focused.png"));
        }
        QTest::keyClick(focused(), Qt::Key_Return);
        ShowPaymentPopUp* pay = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] {
                // The payment page is looked for as the current page itself, with no gate around
                // it. The assignment inside the condition keeps the pointer for the steps after
                // the wait.
                return (pay = qobject_cast<ShowPaymentPopUp*>(nav()->currentPage())) && pay->receivedEdit()->hasFocus();
            },
            10000));
        // The amount on the keypad, and the keypad's Enter.
        QTest::keyClicks(focused(), "5000");
        // 5000 received less the 4500 due, worked out while the amount is being typed and before
        // anything is confirmed.
        QCOMPARE(pay->changeEdit()->text(), QString("500"));
        if (const QString shots = qEnvironmentVariable("TINDREL_SHOTS"); !shots.isEmpty()) {
            // For a person to look at: the page at the usual laptop size.
            m_frame->window.resize(1366, 768);
            QTest::qWait(300);
            QVERIFY(m_frame->window.grab().save(shots + "/payment_with_change.png"));
            m_frame->window.resize(1366, 820);
        }
        // Qt tells the keypad's Enter from the main Return key used above, so this checks that the
        // amount field takes that one as well.
        QTest::keyClick(focused(), Qt::Key_Enter, Qt::KeypadModifier);

        SaleInvoice* invoice = nullptr;
        // The invoice replaces the payment page as the current page once the sale has gone
        // through, hence the long wait. It too is looked for without a gate.
        QVERIFY(QTest::qWaitFor([&] { return (invoice = qobject_cast<SaleInvoice*>(nav()->currentPage())); }, 15000));
        QCOMPARE(invoice->lineRows().size(), 1);
        QCOMPARE(invoice->lineRows().first().value(0), QString("Riz 5 kg"));
        QCOMPARE(invoice->lineRows().first().value(2), QString("3"));
        QVERIFY(buttonTexted(invoice, "Ticket"));
        const QJsonObject sales = m_app.cloud().get(url("Sales Transition")).json().object();
        QCOMPARE(sales.size(), 1);
        // The key is not known beforehand; the size check above makes sure that there is a first
        // entry to read.
        const QJsonObject sale = sales.begin()->toObject();
        QCOMPARE(sale.value("totalAmount").toDouble(), 4500.0);
        QCOMPARE(sale.value("amountReceipt").toDouble(), 5000.0);
        QCOMPARE(sale.value("returnAmount").toDouble(), 500.0);
        QCOMPARE(sale.value("totalQuantity").toDouble(), 3.0);
        // The stock is read from the cloud again and again, as its update may land after the
        // invoice shows. 20 less 3 sold gives 17, stored as text.
        QVERIFY(QTest::qWaitFor(
            [&] { return m_app.cloud().get(url("Products/p1")).object().value("productStock").toString() == "17"; },
            10000));
    }

    // "Annuler" on a cart with lines asks first; a cart left empty is left at once.
    void cancelAsksBeforeDroppingTheCart_data() {
        QTest::addColumn<bool>("withLine");
        QTest::addColumn<bool>("confirm");
        // The second value has no effect in this row: an empty cart raises no question, so there
        // is nothing to confirm.
        QTest::newRow("empty cart") << false << false;
        QTest::newRow("lines, kept") << true << false;
        QTest::newRow("lines, dropped") << true << true;
    }
    void cancelAsksBeforeDroppingTheCart() {
        QFETCH(bool, withLine);
        QFETCH(bool, confirm);
        clickTile("Point de vente");
        auto* pos = waitScreen<PosSale>("/posSale");
        QVERIFY(pos);
        QVERIFY(QTest::qWaitFor([&] { return pos->isLoaded(); }, 10000));
        if (withLine) {
            // This is the product stored by keyboardOnlySale(). init() leaves the products in
            // place and Qt Test runs the slots in the order they are declared, so that test has to
            // stay above this one.
            QTest::keyClicks(pos->searchField(), "6001");
            QTest::keyClick(pos->searchField(), Qt::Key_Return);
            QCOMPARE(pos->cart().lines().size(), 1);
        }
        QTest::mouseClick(pos->cancelButton(), Qt::LeftButton);
        if (!withLine) {
            QVERIFY(QTest::qWaitFor([&] { return nav()->currentRouteName() == QLatin1String("/dashBoard"); }, 5000));
            // Leaving must not have raised a dialog on the way.
            QVERIFY(openDialogs().isEmpty());
            return;
        }
        QList<DialogPage*> dialogs;
        QVERIFY(QTest::qWaitFor([&] { return !(dialogs = openDialogs()).isEmpty(); }, 5000));
        QVERIFY(buttonTexted(dialogs.last(), "Abandonner"));
        QVERIFY(dialogs.last()->findChild<QLabel*>() != nullptr);
        // The question is a dialog over the frame and not a page of the stack, so the sale still
        // counts as the page on top.
        QVERIFY(nav()->isOnTop(pos));
        // Searched inside the dialog, not in the whole window, so that the sale's own cancel
        // button behind it cannot be the one found.
        QTest::mouseClick(buttonTexted(dialogs.last(), confirm ? "Abandonner" : "Annuler"), Qt::LeftButton);
        if (confirm) {
            QVERIFY(QTest::qWaitFor([&] { return nav()->currentRouteName() == QLatin1String("/dashBoard"); }, 5000));
        } else {
            QVERIFY(QTest::qWaitFor([&] { return openDialogs().isEmpty(); }, 5000));
            QVERIFY(nav()->isOnTop(pos));
            // Declining keeps the same sale with its line, not merely the same route.
            QCOMPARE(pos->cart().lines().size(), 1);
        }
    }

    // Each routed form opened as the owner opens it, closed each way it offers:
    // the form goes and the screen named next is the only page, the very one
    // the form was opened from when it was pushed over it.
    void routedFormsClose_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("way");
        QTest::addColumn<QString>("next");
        // True where the form was pushed over its opener, which must then come back as the same
        // object. False where the route name and a depth of 1 are enough.
        QTest::addColumn<bool>("backToOpener");
        // The finance forms alone have a cross besides "Annuler" and Escape, so they get three
        // rows each.
        for (const char* way : {"cancel", "cross", "escape"}) {
            QTest::addRow("new expense, %s", way) << "expense" << way << "/expenses" << true;
            QTest::addRow("new income, %s", way) << "income" << way << "/Income" << true;
        }
        for (const char* way : {"cancel", "escape"})
            QTest::addRow("add customer, %s", way) << "customer" << way << "/posSale" << true;
        // Here "back" stands for the arrow in the header bar, which the test keeps in the pointer
        // meant for the cancel button.
        for (const char* way : {"back", "escape"}) {
            QTest::addRow("purchase, %s", way) << "purchase" << way << "/dashBoard" << false;
            QTest::addRow("purchase of articles, %s", way) << "purchaseArticle" << way << "/dashBoard" << false;
        }
        QTest::addRow("point of sale, cancel") << "pos"
                                               << "cancel"
                                               << "/dashBoard" << false;
    }
    void routedFormsClose() {
        QFETCH(QString, form);
        QFETCH(QString, way);
        QFETCH(QString, next);
        QFETCH(bool, backToOpener);
        QWidget* screen = nullptr;
        QAbstractButton* cancel = nullptr;
        // Set by the finance forms alone. A row that asked for a cross on another form would stop
        // at the null check before the click.
        QAbstractButton* cross = nullptr;
        if (form == "expense" || form == "income") {
            const bool expense = form == "expense";
            clickTile(expense ? QString::fromUtf8("Dépenses") : QStringLiteral("Revenu"));
            auto* list = waitScreen<FinanceEntriesScreen>(next);
            QVERIFY(list);
            QPushButton* add =
                buttonTexted(list, expense ? QString::fromUtf8("+  Nouvelle dépense") : QString("+  Nouveau revenu"));
            QVERIFY(add);
            QTest::mouseClick(add, Qt::LeftButton);
            auto* f = waitScreen<FinanceEntryForm>(expense ? "/expenseslist/newexpense" : "/IncomeList/NewIncome");
            QVERIFY(f);
            screen = f;
            cancel = f->cancelButton();
            cross = f->closeButton();
        } else if (form == "customer") {
            clickTile("Point de vente");
            auto* pos = waitScreen<PosSale>("/posSale");
            QVERIFY(pos);
            QTest::mouseClick(pos->addPartyButton(), Qt::LeftButton);
            auto* f = waitScreen<AddCustomer>("/addCustomer");
            QVERIFY(f);
            screen = f;
            cancel = f->cancelButton();
        } else if (form == "purchase" || form == "purchaseArticle") {
            if (form == "purchase")
                clickTile("Achat");
            else
                nav()->pushNamed(QStringLiteral("/purchase_article"));
            // Read with no wait, so the purchase screen must be the current page as soon as the
            // click or the push returns.
            auto* gate = qobject_cast<SignInGate*>(nav()->currentPage());
            QVERIFY(gate);
            screen = gate->screen();
            QVERIFY(screen);
            auto* header = screen->findChild<ScreenHeaderBar*>();
            QVERIFY(header);
            cancel = header->backButton();
        } else if (form == "pos") {
            clickTile("Point de vente");
            auto* pos = waitScreen<PosSale>("/posSale");
            QVERIFY(pos);
            screen = pos;
            cancel = pos->cancelButton();
        }
        QVERIFY(screen);
        QVERIFY(nav()->isOnTop(screen));
        // Taken before the form closes, since afterwards the form is no longer in the stack to ask
        // about. It may be null where the form is the sole page.
        QWidget* below = nav()->pageBelow(screen);
        // The guarded pointer turns null if the page is deleted on closing, so the later search
        // through the stack never compares a dangling address.
        QPointer<QWidget> gone(nav()->currentPage());

        if (way == "escape") {
            pressEscapeIn(screen);
        } else {
            // Anything but "cross" falls to the cancel pointer, so "cancel" and "back" share this
            // path.
            QAbstractButton* button = way == "cross" ? cross : cancel;
            QVERIFY(button);
            QTest::mouseClick(button, Qt::LeftButton);
        }
        QVERIFY(QTest::qWaitFor([&] { return nav()->currentRouteName() == next; }, 5000));
        QVERIFY(!nav()->pages().contains(gone.data()));
        if (backToOpener) {
            QVERIFY(below);
            // The same object as before, not a new page opened under the same route.
            QCOMPARE(nav()->currentPage(), below);
        }
        QCOMPARE(nav()->depth(), 1);
    }

    // The same add form in the customer list's dialog: Escape and "Annuler" close
    // the dialog only, and the list stays the page on top.
    void partyFormInADialogClosesTheDialogOnly_data() {
        QTest::addColumn<QString>("way");
        QTest::newRow("Annuler") << "cancel";
        QTest::newRow("Escape") << "escape";
    }
    // The form is the very class used as a page in the tests above. In a dialog, closing it must
    // end the dialog and must not pop the list beneath.
    void partyFormInADialogClosesTheDialogOnly() {
        QFETCH(QString, way);
        clickTile("Clients");
        auto* list = waitScreen<CustomerList>("/customerList");
        QVERIFY(list);
        auto* add = list->findChild<QPushButton*>(QStringLiteral("addParty"));
        QVERIFY(add);
        QTest::mouseClick(add, Qt::LeftButton);
        QVERIFY(QTest::qWaitFor([&] { return DialogPage::openPages(&m_frame->window).size() == 1; }, 10000));
        DialogPage* dialog = DialogPage::openPages(&m_frame->window).constFirst();
        auto* form = dialog->findChild<AddCustomer*>();
        QVERIFY(form);
        // The form stands in no page of the stack, which is how it differs here from the routed
        // one.
        QVERIFY(!nav()->isOnTop(form));
        if (way == "cancel") {
            QTest::mouseClick(form->cancelButton(), Qt::LeftButton);
        } else {
            // Puts the focus in a field of the form, so that Escape starts inside the dialog as it
            // would for someone typing.
            form->nameField()->lineEdit()->setFocus();
            pressEscapeIn(dialog);
        }
        // openPages() also counts dialogs that are still closing, so this waits until the dialog
        // is really gone, which openDialogs() would not.
        QVERIFY(QTest::qWaitFor([&] { return DialogPage::openPages(&m_frame->window).isEmpty(); }, 5000));
        QCOMPARE(nav()->currentRouteName(), QString("/customerList"));
        QVERIFY(nav()->isOnTop(list));
        QCOMPARE(nav()->depth(), 1);
    }

    // At 1366 x 768, beside the sidebar, the catalogue's figure tiles show their figures whole,
    // large as they are; and the sale list shows its payment column whole.
    void catalogueAndSaleListAt1366x768() {
        QJsonObject products;
        // Large stocks and prices make the totals long, which is what strains the width of a tile:
        // 4 products of 125000 pieces at 27500 come to 13 750 000 000.
        for (int i = 0; i < 4; ++i)
            products.insert(QStringLiteral("p%1").arg(i),
                            QJsonObject{{"productName", QStringLiteral("Produit %1").arg(i)},
                                        {"productStock", "125000"},
                                        {"productPurchasePrice", "19500"},
                                        {"productSalePrice", "27500"},
                                        {"productCategory", "Divers"},
                                        {"time", i}});
        QCOMPARE(m_app.cloud().put(url("Products"), QJsonDocument(products).toJson()).status, 200);
        const QJsonObject sale{{"invoiceNumber", "1"},
                               {"customerName", "Awa"},
                               {"totalAmount", 15000},
                               {"dueAmount", 0},
                               {"paymentType", "Virement bancaire"},
                               {"purchaseDate", QDateTime::currentDateTime().toString("yyyy-MM-dd HH:mm:ss.zzz")},
                               {"sellerName", "Admin"},
                               {"isPaid", true}};
        QCOMPARE(m_app.cloud().put(url("Sales Transition"), QJsonDocument(QJsonObject{{"s1", sale}}).toJson()).status,
                 200);
        // Both nodes were written straight to the cloud, past the providers, so these are told to
        // load again before the screens open.
        productProvider().invalidate();
        transitionProvider().invalidate();
        // Resized before the screens open, so that they are laid out at this size from the start.
        m_frame->window.resize(1366, 768);
        const QString shots = qEnvironmentVariable("TINDREL_SHOTS");

        nav()->pushNamed(QStringLiteral("/product"));
        Product* catalogue = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] {
                catalogue = screenOf<Product>(nav()->currentPage());
                return catalogue && catalogue->isLoaded();
            },
            10000));
        const QList<MiniStat*> tiles = catalogue->findChildren<MiniStat*>();
        QCOMPARE(tiles.size(), 5);
        // The figures count up to their values.
        QVERIFY(QTest::qWaitFor(
            [&] {
                // A figure still counting shows a smaller number, often with fewer digits.
                // Measuring it then could pass for a width too small for the final value.
                for (MiniStat* tile : tiles)
                    if (tile->figure()->isAnimating())
                        return false;
                return true;
            },
            10000));
        for (MiniStat* tile : tiles) {
            AnimatedNumber* figure = tile->figure();
            // The width the text takes in the tile's own font, so a figure shrunk to fit is
            // measured as it is shown.
            const int needed = figure->fontMetrics().horizontalAdvance(figure->text());
            QVERIFY2(figure->width() >= needed,
                     qPrintable(QString("%1: %2 < %3").arg(figure->text()).arg(figure->width()).arg(needed)));
        }
        if (!shots.isEmpty()) {
            QTest::qWait(FadeInUp::kDurationMs + 200); // pictures taken once the tiles have faded in
            QVERIFY(m_frame->window.grab().save(shots + "/catalogue_1366x768.png"));
        }

        nav()->pushNamed(QStringLiteral("/saleList"));
        SaleList* sales = nullptr;
        QVERIFY(QTest::qWaitFor(
            [&] {
                sales = screenOf<SaleList>(nav()->currentPage());
                return sales && sales->loaded();
            },
            10000));
        ModernTable* table = sales->table();
        QVERIFY(table->visibleRowCount() > 0);
        // Column 4 holds the payment type. value() gives 0 if there is no such column, so the next
        // check fails in place of an index out of range.
        const int paymentWidth = table->columnWidths().value(4);
        QVERIFY(paymentWidth > 0);
        // Row 0 is the sole sale stored above, whose "Virement bancaire" is the text that has to
        // fit.
        QVERIFY2(paymentWidth >= ModernTable::cellContentWidth(table->shownCell(0, 4)),
                 qPrintable(QString::number(paymentWidth)));
        if (!shots.isEmpty()) {
            QTest::qWait(AnimatedNumber::kDurationMs + FadeInUp::kDurationMs);
            QVERIFY(m_frame->window.grab().save(shots + "/sale_list_1366x768.png"));
        }
        // Gives the shared window back the height that the payment picture also returns to.
        m_frame->window.resize(1366, 820);
    }

private:
    Navigator* nav() const { return m_frame->nav(); }

    // Each path lies under the owner's own uid and carries the owner's token, so the tests read
    // and write the same data as the signed-in application.
    QUrl url(const QString& path) { return m_app.cloud().dbUrl(m_owner.uid + "/" + path, m_owner.idToken); }

    // The dialogs open on the frame's window, those closing left out.
    QList<DialogPage*> openDialogs() const {
        QList<DialogPage*> open;
        // A dialog on its way out is still listed by openPages(). Leaving it out lets a test go on
        // as soon as closing has begun.
        for (DialogPage* page : DialogPage::openPages(&m_frame->window))
            if (!page->isClosing())
                open << page;
        return open;
    }

    // The number of entries in a node as the cloud has it now, not as a provider remembers it. A
    // deleted node reads as an empty object and counts 0.
    qsizetype nodeSize(const QString& node) { return m_app.cloud().get(url(node)).json().object().size(); }

    // A tile of the sidebar of the screen on top, clicked.
    void clickTile(const QString& title) {
        // The sidebar belongs to the page and not to the frame, so the page on top must have one.
        // The tests call this from the dashboard that init() opens.
        auto* bar = nav()->currentPage()->findChild<SideBarWidget*>();
        QVERIFY(bar);
        NavTile* tile = nullptr;
        for (NavTile* t : bar->tiles())
            if (t->entry().title == title)
                tile = t;
        // Names the missing title in the message. A failed check leaves this helper only; the
        // calling test runs on to its own checks.
        QVERIFY2(tile, qPrintable(title));
        QTest::mouseClick(tile, Qt::LeftButton);
    }

    // The screen of `route` once it is the page on top, behind the sign-in gate.
    template <class T> T* waitScreen(const QString& route) {
        // Waits for the route alone. Once it is current, the gate must already hold the screen, as
        // nothing below waits again.
        if (!QTest::qWaitFor([&] { return nav()->currentRouteName() == route; }, 5000))
            return nullptr;
        QWidget* page = nav()->currentPage();
        // A bare page is refused even if it is of the right type, which makes each use of this
        // helper also a check that the route is gated.
        if (!qobject_cast<SignInGate*>(page))
            return nullptr;
        T* screen = screenOf<T>(page);
        return screen && nav()->isOnTop(screen) ? screen : nullptr;
    }

    // Escape as the keyboard sends it: to the widget that has the focus, which
    // the page must hold once it is on top.
    void pressEscapeIn(QWidget* page) {
        QWidget* focus = QApplication::focusWidget();
        // Sending the key straight to the page would hide a lost focus, so the test fails here if
        // the focus lies outside it, and names the class of the widget that has it.
        QVERIFY2(focus && (focus == page || page->isAncestorOf(focus)),
                 qPrintable(focus ? focus->metaObject()->className() : QString("no focus")));
        QTest::keyClick(focus, Qt::Key_Escape);
    }

    // Looks among the rows now shown, by the exact text of column 1. Gives -1 when there is none,
    // which also covers a table still loading.
    static int rowOf(ModernTable* table, const QString& name) {
        for (int row = 0; row < table->visibleRowCount(); ++row)
            if (table->shownCell(row, 1).text.text == name)
                return row;
        return -1;
    }

    static void clickCell(ModernTable* table, int row, int column) {
        QTableView* view = table->view();
        const QModelIndex index = view->model()->index(row, column);
        // Scrolled into view first, because visualRect() is measured in the viewport as it stands
        // and a row out of sight would give a point outside it.
        view->scrollTo(index);
        // Item views take their mouse events on the viewport, so the click goes there and not to
        // the view.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    }

    // Members are destroyed in reverse order, so the frame goes first, while the harness behind
    // its screens still stands.
    AppHarness m_app;
    CloudFixture::Account m_owner;
    std::unique_ptr<FrameWindow> m_frame;
};

// Makes the QApplication and runs the private slots in the order they are declared, with init()
// and cleanup() around each data row. The moc file is included below because the class with
// Q_OBJECT is defined in this source file.
QTEST_MAIN(TestRoutedNavigation)
#include "tst_routed_navigation.moc"
