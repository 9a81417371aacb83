#include "screens/routes.h"

#include "model/shop_models.h"
#include "screens/article/articles_screen.h"
#include "screens/auth/forgot_password.h"
#include "screens/auth/new_login_screen.h"
#include "screens/auth/sign_up_screen.h"
#include "screens/cash_journal/cash_journal.h"
#include "screens/dashboard/dashboard_screen.h"
#include "screens/due_list/due_list.h"
#include "screens/finance/entry_form.h"
#include "screens/finance/finance_register.h"
#include "screens/invoice_preview/document_wiring.h"
#include "screens/loss_profit/loss_profit_screen.h"
#include "screens/party/party_form.h"
#include "screens/party/party_list.h"
#include "screens/party_ledger/ledger_screen.h"
#include "screens/pos_sale/pos_sale_screen.h"
#include "screens/product/excel_import_page.h"
#include "screens/product/product_screen.h"
#include "screens/profile/profile_pages.h"
#include "screens/purchase/purchase_screen.h"
#include "screens/purchase_article/article_purchase.h"
#include "screens/purchase_article_list/purchase_article_list.h"
#include "screens/purchase_list/purchase_list.h"
#include "screens/reports/report_hub.h"
#include "screens/sale_list/sale_list.h"
#include "screens/user_role/user_role_screen.h"
#include "shell/frame/nav_table.h"
#include "shell/frame/navigator.h"
#include "shell/frame/placeholder_screen.h"
#include "shell/frame/route_table.h"
#include "shell/frame/top_bar.h"
#include "shell/kit/buttons.h"
#include "shell/kit/kit_font.h"
#include "shell/overlay/app_overlay.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace tindrel::shell {

namespace {

// A screen still to be built: its name on a plain page, or inside the main
// frame (sidebar and top bar) when it is a main screen with a sidebar entry.
ScreenFactory placeholder(const QString& screenName, std::optional<int> navIndex = std::nullopt,
                          const QString& title = {}) {
    return [screenName, navIndex, title](const QVariant&) -> QWidget* {
        return new PlaceholderScreen(screenName, {}, navIndex, title);
    };
}

// A full-page form still to be built: its dark header returns to the dashboard.
[[maybe_unused]] ScreenFactory formPlaceholder(const QString& screenName, const QString& title, KitIcon icon,
                                               QRgb color) {
    return [screenName, title, icon, color](const QVariant&) -> QWidget* {
        auto* page = new PlaceholderScreen(screenName, {}, std::nullopt, title);
        QPointer<PlaceholderScreen> guard(page);
        ScreenHeaderBar::Options header;
        header.backLabel = QStringLiteral("Tableau de bord");
        header.title = title;
        header.icon = icon;
        header.iconColor = color;
        header.onBack = [guard] {
            if (guard)
                Navigator::of(guard)->replaceAll(QStringLiteral("/dashBoard"));
        };
        closeOnEscape(page, header.onBack);
        page->setHeader(new ScreenHeaderBar(header));
        return page;
    };
}

// A route without a sidebar entry of its own, kept to the users whose role
// holds the permission of the entry named `navTitle`: the others get the
// refusal and a way back to the dashboard, and the screen is never built.
ScreenFactory withPermission(const QString& navTitle, ScreenFactory screen) {
    return [navTitle, screen](const QVariant& argument) -> QWidget* {
        if (checkPermission(navTitle))
            return screen(argument);
        AppOverlay::showError(kAccessRefusedText);
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("accessRefusedPage"));
        auto* column = new QVBoxLayout(page);
        column->addStretch(1);
        auto* text = new QLabel(kAccessRefusedText);
        text->setTextFormat(Qt::PlainText);
        text->setFont(kitFont(18, 600));
        column->addWidget(text, 0, Qt::AlignHCenter);
        column->addSpacing(20);
        auto* back = makeFilledButton(QStringLiteral("Tableau de bord"));
        QPointer<QWidget> guard(page);
        QObject::connect(back, &QPushButton::clicked, page, [guard] {
            if (Navigator* nav = guard ? Navigator::of(guard) : nullptr)
                nav->replaceAll(QStringLiteral("/dashBoard"));
        });
        column->addWidget(back, 0, Qt::AlignHCenter);
        column->addStretch(1);
        return page;
    };
}

QList<RouteDef> appRouteTable() {
    using A = RouteAccess;
    return {
        {QStringLiteral("/"), A::Open, [](const QVariant&) -> QWidget* { return new NewLoginScreen(pageParent()); }},
        {QStringLiteral("/dashBoard"), A::Gated, [](const QVariant&) -> QWidget* { return new MtHomeScreen; }},
        {QStringLiteral("/posSale"), A::Gated, [](const QVariant&) -> QWidget* { return new PosSale; }},
        {QStringLiteral("/purchase"), A::Gated, [](const QVariant&) -> QWidget* { return new Purchase; }},
        {QStringLiteral("/product"), A::Gated, [](const QVariant&) -> QWidget* { return new Product; }},
        // No sidebar entry leads here: the role's "Articles" permission guards the route itself.
        {QStringLiteral("/articles"), A::Gated, [](const QVariant&) -> QWidget* { return articlesRoutePage(); }},
        // Refused, behind the sign-in gate, for a role without the article purchase entry.
        {QStringLiteral("/purchase_article"), A::Gated,
         [](const QVariant&) -> QWidget* { return makePurchaseArticleScreen(); }},
        {QStringLiteral("/purchaseArticleList"), A::Gated,
         withPermission(QStringLiteral("Liste d'articles"),
                        [](const QVariant&) -> QWidget* { return new PurchaseArticleList; })},
        {QStringLiteral("/supplier"), A::Gated, [](const QVariant&) -> QWidget* { return new SupplierList; }},
        {QStringLiteral("/customerList"), A::Gated, [](const QVariant&) -> QWidget* { return new CustomerList; }},
        {QStringLiteral("/expenses"), A::Gated, [](const QVariant&) -> QWidget* { return new ExpensesList; }},
        {QStringLiteral("/Income"), A::Gated, [](const QVariant&) -> QWidget* { return new IncomeList; }},
        {QStringLiteral("/expenseslist/newexpense"), A::Gated,
         [](const QVariant&) -> QWidget* { return new NewExpense; }},
        {QStringLiteral("/IncomeList/NewIncome"), A::Gated, [](const QVariant&) -> QWidget* { return new NewIncome; }},
        {QStringLiteral("/user_role"), A::Gated, [](const QVariant&) -> QWidget* { return new UserRoleScreen; }},
        {QStringLiteral("/reports"), A::Gated,
         [](const QVariant& argument) -> QWidget* { return new SaleReports(reportsFirstTab(argument)); }},
        {QStringLiteral("/saleList"), A::Gated, [](const QVariant&) -> QWidget* { return new SaleList; }},
        {QStringLiteral("/purchaseList"), A::Gated, [](const QVariant&) -> QWidget* { return new PurchaseList; }},
        {QStringLiteral("/login"), A::Open,
         [](const QVariant&) -> QWidget* { return new NewLoginScreen(pageParent()); }},
        {QStringLiteral("/resetPassword"), A::Open, [](const QVariant&) -> QWidget* { return new ForgotPassword; }},
        {QStringLiteral("/signup"), A::Open, [](const QVariant&) -> QWidget* { return new SignUp; }},
        {QStringLiteral("/Daily_Traction"), A::Gated,
         [](const QVariant&) -> QWidget* { return new DailyTransactionScreen; }},
        {QStringLiteral("/ledger"), A::Gated, [](const QVariant&) -> QWidget* { return new LedgerScreen; }},
        {QStringLiteral("/Loss_Profit"), A::Gated, [](const QVariant&) -> QWidget* { return new LossProfitScreen; }},
        {QStringLiteral("/Due_List"), A::Gated, [](const QVariant&) -> QWidget* { return new DueList; }},
        // The add-party form pushed as a page (point of sale, purchase): AddCustomer::routeArgument.
        {QStringLiteral("/addCustomer"), A::Gated,
         [](const QVariant& argument) -> QWidget* { return AddCustomer::fromRouteArgument(argument); }},
    };
}

// The table goes to the shell when App loads: App is one shared library, so
// this runs in the program and in every test before any page is built.
[[maybe_unused]] const bool kRoutesInstalled = [] {
    AccountPages pages;
    pages.profileSetUp = [](const PersonalInformationModel& profile) -> QWidget* { return new ProfileSetUp(profile); };
    pages.excelImport = []() -> QWidget* { return new ExcelImportPage; };
    setRoutes(appRouteTable(), std::move(pages));
    installInvoiceDocuments();
    return true;
}();

} // namespace

QString reportsFirstTab(const QVariant& argument) {
    if (!argument.isValid() || argument.isNull())
        return QStringLiteral("Ventes");
    return argument.toString();
}

} // namespace tindrel::shell
