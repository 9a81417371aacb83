#include "shell/frame/nav_table.h"

#include "core/session.h"
#include "shell/frame/navigator.h"
#include "shell/overlay/app_overlay.h"

#include <QHash>

namespace tindrel::shell {

namespace {

QString& selectedTitleSlot() {
    // Shown only on an unnamed page before any navigation: the dashboard's title.
    static QString title = QStringLiteral("Tableau de bord");
    return title;
}

using Flag = bool UserRoleModel::*;

const QHash<QString, Flag>& permissionMap() {
    static const QHash<QString, Flag> map{
        {QStringLiteral("Point de vente"), &UserRoleModel::salePermission},
        {QStringLiteral("Fournisseurs"), &UserRoleModel::partiesPermission},
        {QStringLiteral("Clients"), &UserRoleModel::partiesPermission},
        {QStringLiteral("Achat"), &UserRoleModel::purchasePermission},
        {QStringLiteral("Produits"), &UserRoleModel::productPermission},
        {QStringLiteral("Articles"), &UserRoleModel::articlePermission},
        {QStringLiteral("Achat d'articles"), &UserRoleModel::purchaseArticlePermission},
        {QStringLiteral("Paiements dus"), &UserRoleModel::dueListPermission},
        {QStringLiteral("Stock"), &UserRoleModel::stockPermission},
        {QStringLiteral("Rapports"), &UserRoleModel::reportsPermission},
        {QStringLiteral("Liste de vente"), &UserRoleModel::salesListPermission},
        {QStringLiteral("Liste d'achat"), &UserRoleModel::purchaseListPermission},
        {QStringLiteral("Liste d'articles"), &UserRoleModel::purchaseArticleListPermission},
        {QStringLiteral("Perte/Bénéfice"), &UserRoleModel::lossProfitPermission},
        {QStringLiteral("Dépenses"), &UserRoleModel::addExpensePermission},
        {QStringLiteral("Registre"), &UserRoleModel::ledgerPermission},
        {QStringLiteral("Revenu"), &UserRoleModel::incomePermission},
        {QStringLiteral("Transaction quotidienne"), &UserRoleModel::dailyTransActionPermission},
    };
    return map;
}

} // namespace

const QList<NavEntry>& navEntries() {
    static const QList<NavEntry> entries{
        {QStringLiteral("Tableau de bord"), KitIcon::Dashboard, QStringLiteral("/dashBoard"), QStringLiteral("Général"),
         1},
        {QStringLiteral("Point de vente"), KitIcon::PointOfSale, QStringLiteral("/posSale"), {}, 2},
        {QStringLiteral("Achat"), KitIcon::AddShoppingCart, QStringLiteral("/purchase"), {}, 3},
        {QStringLiteral("Produits"), KitIcon::Inventory, QStringLiteral("/product"), QStringLiteral("Stock & contacts"),
         4},
        {QStringLiteral("Fournisseurs"), KitIcon::LocalShipping, QStringLiteral("/supplier"), {}, 6},
        {QStringLiteral("Clients"), KitIcon::People, QStringLiteral("/customerList"), {}, 5},
        {QStringLiteral("Liste de vente"), KitIcon::ReceiptLong, QStringLiteral("/saleList"),
         QStringLiteral("Historique"), 7},
        {QStringLiteral("Liste d'achat"), KitIcon::Assignment, QStringLiteral("/purchaseList"), {}, std::nullopt},
        {QStringLiteral("Paiements dus"), KitIcon::PendingActions, QStringLiteral("/Due_List"), {}, 9},
        {QStringLiteral("Registre"), KitIcon::MenuBook, QStringLiteral("/ledger"), QStringLiteral("Finances"),
         std::nullopt},
        {QStringLiteral("Perte/Bénéfice"), KitIcon::TrendingUp, QStringLiteral("/Loss_Profit"), {}, std::nullopt},
        {QStringLiteral("Dépenses"), KitIcon::Wallet, QStringLiteral("/expenses"), {}, std::nullopt},
        {QStringLiteral("Revenu"), KitIcon::Savings, QStringLiteral("/Income"), {}, std::nullopt},
        {QStringLiteral("Transaction quotidienne"),
         KitIcon::AccountBalance,
         QStringLiteral("/Daily_Traction"),
         {},
         std::nullopt},
        {QStringLiteral("Rapports"), KitIcon::PieChart, QStringLiteral("/reports"), {}, 8},
        {QStringLiteral("Rôle utilisateur"), KitIcon::AdminShield, QStringLiteral("/user_role"),
         QStringLiteral("Administration"), std::nullopt, true},
    };
    return entries;
}

std::optional<int> navIndexOfRoute(const QString& route) {
    const QList<NavEntry>& entries = navEntries();
    for (int i = 0; i < entries.size(); ++i) {
        if (entries[i].route == route)
            return i;
    }
    return std::nullopt;
}

bool checkPermission(const QString& title) {
    const auto it = permissionMap().constFind(title);
    if (it == permissionMap().constEnd())
        return true;
    return session().finalUserRoleModel.*(*it);
}

QString selectedNavTitle() {
    return selectedTitleSlot();
}

void setSelectedNavTitle(const QString& title) {
    selectedTitleSlot() = title;
}

void navigateTo(QWidget* context, const NavEntry& entry) {
    if (!checkPermission(entry.title)) {
        AppOverlay::showError(kAccessRefusedText);
        return;
    }
    if (Navigator::routeNameOf(context) == entry.route)
        return;
    Navigator* nav = Navigator::of(context);
    if (!nav)
        return;
    setSelectedNavTitle(entry.title);
    nav->replaceAll(entry.route);
}

void navigateTo(QWidget* context, int position) {
    const QList<NavEntry>& entries = navEntries();
    if (position >= 0 && position < entries.size())
        navigateTo(context, entries[position]);
}

} // namespace tindrel::shell
