#pragma once

// The ordered table of main-screen entries. Positions are binding: screens
// name their targets and their own sidebar entry by position (1 is the point
// of sale, 14 the reports, ...).

#include "shell/kit/icons.h"

#include <QList>
#include <QString>
#include <optional>

class QWidget;

namespace tindrel::shell {

struct NavEntry {
    QString title; // tile label, page title, permission key
    KitIcon icon;
    QString route;               // a route of the route table
    QString section;             // heading shown above the entry when not empty
    std::optional<int> shortcut; // digit 1..9 bound to Ctrl/Cmd
    bool adminOnly = false;      // hidden from sub-users
};

namespace NavIndex {
inline constexpr int kDashboard = 0;
inline constexpr int kPosSale = 1;
inline constexpr int kPurchase = 2;
inline constexpr int kProducts = 3;
inline constexpr int kSuppliers = 4;
inline constexpr int kCustomers = 5;
inline constexpr int kSaleList = 6;
inline constexpr int kPurchaseList = 7;
inline constexpr int kDueList = 8;
inline constexpr int kLedger = 9;
inline constexpr int kLossProfit = 10;
inline constexpr int kExpenses = 11;
inline constexpr int kIncome = 12;
inline constexpr int kDailyTransaction = 13;
inline constexpr int kReports = 14;
inline constexpr int kUserRole = 15;
} // namespace NavIndex

// The sixteen entries, built once.
const QList<NavEntry>& navEntries();
// The entry of `route`, or none.
std::optional<int> navIndexOfRoute(const QString& route);

// Whether the session's effective role allows the entry titled `title`
// (titles outside the permission map are always allowed). Read at each call.
bool checkPermission(const QString& title);

// The title of the entry last opened through navigateTo or a shortcut.
QString selectedNavTitle();
void setSelectedNavTitle(const QString& title);

// The refusal shown when a permission is missing.
inline const QString kAccessRefusedText = QStringLiteral("Accès non autorisé !");

// Opens the entry from `context`: refused -> error toast, nothing else; the
// route of `context` already -> nothing; otherwise the entry's route becomes
// the only page of the navigator.
void navigateTo(QWidget* context, const NavEntry& entry);
void navigateTo(QWidget* context, int position);

} // namespace tindrel::shell
