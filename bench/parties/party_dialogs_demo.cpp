// The dialogs and choice lists of the party and finance screens at 1366 x 768,
// for a shop signed in on a private tindrel-cloud: the party form in the party
// list's dialog, each choice list opened (customer types, invoices,
// categories), the finance edit forms and a category refused with its reason.
// Pictures are taken of the whole screen, so open pop-ups show as people see
// them. Run under Xvfb (bench/parties/dialog_screenshots.sh).
#include "demo_support.h"
#include "provider/providers.h"
#include "screens/due_collection/due_payment_page.h"
#include "screens/finance/category_pages.h"
#include "screens/finance/entry_form.h"
#include "screens/party/party_form.h"
#include "screens/party/party_list.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/frame/navigator.h"
#include "shell/kit/form_fields.h"
#include "test_window.h"

#include <QApplication>
#include <QComboBox>
#include <QScreen>
#include <QTest>

using namespace tindrel;

namespace {

// Window id 0 means the whole screen, so the picture has the screen's size and not the window's.
// The 1366x768 in the file names is therefore true only on a screen of that size. The wait runs
// the event loop, which lets a list just opened paint itself.
void shoot(const QString& file, int waitMs = 1200) {
    QTest::qWait(waitMs);
    QScreen* screen = QGuiApplication::primaryScreen();
    screen->grabWindow(0).save(file);
}

// Waits 100 ms longer than the dialogs' transition, so a closing dialog is gone before the next
// step opens another one or takes a picture.
void closeDialogs() {
    for (shell::DialogPage* page : shell::DialogPage::openPages())
        page->close();
    QTest::qWait(shell::DialogPage::kTransitionMs + 100);
}

// Searches each open dialog, at any depth, and returns the first widget of type T, or null when
// none holds one, so callers must check. The dialog still owns the widget: the pointer must not be
// used after closeDialogs().
template <typename T> T* dialogContent() {
    for (shell::DialogPage* page : shell::DialogPage::openPages()) {
        if (auto* found = page->findChild<T*>())
            return found;
    }
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString out = bench::startDemo(app, argc, argv, TINDREL_CLOUD_PROGRAM);

    AppHarness harness;
    if (!harness.start()) {
        qCritical("%s", qPrintable(harness.errorString()));
        return 1;
    }
    const CloudFixture::Account owner = bench::openDemoShop(harness);
    const auto url = [&](const QString& path) { return harness.cloud().dbUrl(owner.uid + "/" + path, owner.idToken); };
    // The phone number of c1 is the link to the sales below. c2 has a due that is not a number,
    // "abc", and c3 is the supplier.
    harness.cloud().put(
        url("Customers"),
        QString::fromUtf8(
            "{\"c1\":{\"customerName\":\"Awa Koné Diabaté\",\"phoneNumber\":\"775551234\",\"type\":\"Grossiste\","
            "\"emailAddress\":\"awa@mon-domaine.ci\",\"customerAddress\":\"Abidjan, Cocody Riviera 3\","
            "\"due\":\"752500\",\"remainedBalance\":\"25000\"},"
            "\"c2\":{\"customerName\":\"Aminata Traoré\",\"phoneNumber\":\"0708091011\",\"type\":\"Détaillant\","
            "\"customerAddress\":\"Yopougon\",\"due\":\"abc\"},"
            "\"c3\":{\"customerName\":\"Diallo & Fils\",\"phoneNumber\":\"0505050505\",\"type\":\"Fournisseur\","
            "\"due\":\"180000\"}}")
            .toUtf8());
    QByteArray sales = "{";
    // Each turn adds one sale with something due. i = 0 gives s0, invoice 1040, 10000 due, on
    // 2025-12-10; i = 8 gives s8, invoice 1048, 90000 due, on 2025-12-18. The comma goes before
    // every entry but the first, which keeps the JSON valid.
    for (int i = 0; i < 9; ++i) {
        sales += QStringLiteral("%1\"s%2\":{\"customerName\":\"Awa Koné Diabaté\",\"customerPhone\":\"775551234\","
                                "\"invoiceNumber\":\"%3\",\"totalAmount\":90000,\"dueAmount\":%4,"
                                "\"purchaseDate\":\"2025-12-%5 10:15:00.000\"}")
                     .arg(i ? "," : "")
                     .arg(i)
                     .arg(1040 + i)
                     .arg(10000 * (i + 1))
                     .arg(10 + i)
                     .toUtf8();
    }
    sales += "}";
    harness.cloud().put(url("Sales Transition"), sales);
    harness.cloud().put(url("Income Category"),
                        "{\"k1\":{\"categoryName\":\"Services\",\"categoryDescription\":\"\"},"
                        "\"k2\":{\"categoryName\":\"Réparations\",\"categoryDescription\":\"\"},"
                        "\"k3\":{\"categoryName\":\"Dons\",\"categoryDescription\":\"\"}}");
    // Builds 25 categories, Poste 1 to Poste 25. Their keys are padded to two digits, m00 to m24,
    // so that sorting them as text keeps the order of the numbers.
    QByteArray many = "{";
    for (int i = 0; i < 25; ++i)
        many += QStringLiteral("%1\"m%2\":{\"categoryName\":\"Poste %3\",\"categoryDescription\":\"\"}")
                    .arg(i ? "," : "")
                    .arg(i, 2, 10, QChar('0'))
                    .arg(i + 1)
                    .toUtf8();
    many += "}";
    harness.cloud().put(url("Expense Category"), many);
    // A patch adds these two beside the 25 just written, which makes 27; another put on the same
    // path would replace them.
    harness.cloud().patch(url("Expense Category"),
                          "{\"k1\":{\"categoryName\":\"Loyer\",\"categoryDescription\":\"\"},"
                          "\"k2\":{\"categoryName\":\"Transport\",\"categoryDescription\":\"\"}}");
    // Both expenses name Loyer as their category. That is what puts it in use, and the refusal
    // photographed near the end depends on it.
    harness.cloud().put(url("Expense"), "{\"e1\":{\"expanseFor\":\"Loyer boutique\",\"amount\":\"50000\","
                                        "\"category\":\"Loyer\",\"expenseDate\":\"2025-12-01 09:00:00.000\","
                                        "\"paymentType\":\"Espèce (Cash)\"},"
                                        "\"e2\":{\"expanseFor\":\"Loyer dépôt\",\"amount\":\"30000\","
                                        "\"category\":\"Loyer\",\"expenseDate\":\"2025-12-02 09:00:00.000\","
                                        "\"paymentType\":\"Espèce (Cash)\"}}");
    // Runs after the last write, so that the pages read the seeded records and not lists a
    // provider may have kept from before.
    for (ProviderBase* p :
         QList<ProviderBase*>{&allCustomerProvider(), &transitionProvider(), &expenseProvider(), &incomeProvider(),
                              &expenseCategoryProvider(), &incomeCategoryProvider()})
        p->invalidate();

    QWidget window;
    // Pictures are taken of the screen, so the window is placed at its top left corner to fill
    // them from there.
    window.move(0, 0);
    auto* nav = new shell::Navigator([](const QString&, const QVariant&) { return new QWidget; }, &window);
    nav->setAnimated(false);
    nav->pushPage(new QWidget);
    showWithOverlay(window, {1366, 768}, nav);

    // 2: the party form in the party list's dialog: the party, no second sidebar or top bar.
    auto* customers = new CustomerList;
    nav->pushPage(customers);
    // The rows have to be loaded before edit(0), which works on the first of them.
    QTest::qWait(1500);
    PartyListScreen* list = customers;
    {
        list->edit(0);
        shoot(out + "/party_edit_dialog_1366x768.png");
        // The edit dialog has to go before the add dialog opens, or both would be on the screen.
        closeDialogs();
        list->add();
        QTest::qWait(1200);
        shoot(out + "/party_add_dialog_1366x768.png", 200);
        // 6: the three customer types, all shown.
        if (auto* form = dialogContent<AddCustomer>()) {
            // Without its spaces this is 775551234, the number c1 already has. The form is only
            // photographed, not saved, so no second customer with it is stored.
            form->phoneField()->setText(QStringLiteral("77 555 12 34"));
            form->emailField()->setText(QStringLiteral("awa@mon-domaine.ci"));
            form->typeField()->comboBox()->showPopup();
            shoot(out + "/party_add_dialog_types_1366x768.png", 600);
            // The open list is a window of its own, so it is hidden before the dialog under it is
            // closed.
            form->typeField()->comboBox()->hidePopup();
        }
        closeDialogs();
    }
    nav->pop();

    // 3 and 6: the due collection page, its invoice list opened.
    CustomerModel awa;
    // The phone number ties this customer to the nine sales. Their dues, 10000 up to 90000, add up
    // to 450000, so 302500 of the 752500 belongs to no seeded invoice.
    awa.customerName = QString::fromUtf8("Awa Koné Diabaté");
    awa.phoneNumber = QStringLiteral("775551234");
    awa.type = QStringLiteral("Grossiste");
    awa.dueAmount = QStringLiteral("752500");
    auto* pay = new ShowDuePaymentPopUp2(awa);
    nav->pushPage(pay);
    shoot(out + "/due_payment_start_1366x768.png", 1500);
    // The amount is entered with a space between the thousands and before an invoice is chosen,
    // and it stays in the field while the invoice list is opened.
    pay->receivedField()->lineEdit()->setText(QStringLiteral("5 000"));
    shoot(out + "/due_payment_typed_1366x768.png", 300);
    pay->invoiceField()->comboBox()->showPopup();
    shoot(out + "/due_payment_invoices_1366x768.png", 600);
    pay->invoiceField()->comboBox()->hidePopup();
    nav->pop();

    // 7 and 6: the finance edit forms, the categories opened.
    ExpenseModel expense;
    // Holds the same values as the stored expense e1. The form gets them from this model and is
    // never saved here, so e1 stays as seeded.
    expense.expanseFor = QStringLiteral("Loyer boutique");
    expense.amount = QStringLiteral("50000");
    expense.category = QStringLiteral("Loyer");
    expense.expenseDate = QStringLiteral("2025-12-01 09:00:00.000");
    expense.paymentType = QString::fromUtf8("Espèce (Cash)");
    // One form class serves expenses and incomes; the model wrapped in the Record decides which of
    // them it edits.
    auto* expenseEdit = new FinanceEntryForm(FinanceEntryForm::Record(expense));
    nav->pushPage(expenseEdit);
    shoot(out + "/expense_edit_1366x768.png", 1500);
    // A long list of categories: it drops down and scrolls, never cut by the screen.
    expenseEdit->categoryField()->comboBox()->showPopup();
    shoot(out + "/expense_edit_many_categories_1366x768.png", 600);
    expenseEdit->categoryField()->comboBox()->hidePopup();
    nav->pop();
    IncomeModel income;
    income.incomeFor = QStringLiteral("Vente de sacs");
    income.amount = QStringLiteral("12000");
    // This category is not among the three income categories seeded above, so the opened list
    // belongs to a record whose own category was not stored.
    income.category = QStringLiteral("Accessories");
    income.incomeDate = QStringLiteral("2025-12-03 11:00:00.000");
    income.paymentType = QString::fromUtf8("Espèce (Cash)");
    auto* incomeEdit = new FinanceEntryForm(FinanceEntryForm::Record(income));
    nav->pushPage(incomeEdit);
    QTest::qWait(1500);
    incomeEdit->categoryField()->comboBox()->showPopup();
    shoot(out + "/income_edit_categories_1366x768.png", 600);
    incomeEdit->categoryField()->comboBox()->hidePopup();
    nav->pop();

    // 7 and 8: the category list in French, a category in use refused with its reason.
    auto* categories = new CategoryListPage(FinanceSide::Expense);
    nav->pushPage(categories);
    QTest::qWait(1500);
    // Finds the category by name, since its row depends on how the page orders the 27 entries. The
    // removal is refused because e1 and e2 use it, so the rows do not shift under the loop.
    for (int row = 0; row < categories->shown().size(); ++row) {
        if (categories->shown().at(row).name == QStringLiteral("Loyer"))
            categories->remove(row);
    }
    shoot(out + "/expense_category_in_use_1366x768.png", 700);
    nav->pop();
    auto* incomeCategories = new CategoryListPage(FinanceSide::Income);
    nav->pushPage(incomeCategories);
    shoot(out + "/income_categories_1366x768.png", 1500);
    nav->pop();
    // The popped pages are disposed of together here, when none of the pointers to them is needed
    // any more.
    nav->disposeRemovedPages();
    return 0;
}
