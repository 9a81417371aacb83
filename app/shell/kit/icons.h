#pragma once

// The kit's line icons, drawn from small SVG paths in one colour, so no icon
// font or platform theme is needed.

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace tindrel::shell {

enum class KitIcon {
    Close,
    Delete,
    Warning,
    Search,
    DateRange,
    Clock,
    TrendingUp,
    TrendingDown,
    Photo,
    Copy,
    Table,
    Document,
    Pdf,
    Print,
    Inbox,
    CheckCircle,
    Error,
    Info,
    Calculate,
    MoreVert,
    Edit,
    Money,
    Inventory,
    People,
    // The application frame: sidebar entries, top bar and account menu.
    Dashboard,
    PointOfSale,
    AddShoppingCart,
    LocalShipping,
    ReceiptLong,
    Assignment,
    PendingActions,
    MenuBook,
    Wallet,
    Savings,
    AccountBalance,
    PieChart,
    AdminShield,
    Lock,
    Refresh,
    Logout,
    AccountSettings,
    UploadFile,
    ArrowDropDown,
    ArrowBack,
    SystemUpdate,
    Download,
    // The dashboard's cards and dialogs.
    ShowChart,
    Notifications,
    Trophy,
    Tune,
    WifiOff,
    BarChart,
    // The article purchase screens.
    ShoppingBag,
};

// The icon at `size` logical pixels in `color`, sharp on high-density screens.
QPixmap kitPixmap(KitIcon icon, const QColor& color, int size, qreal devicePixelRatio = 1.0);
QIcon kitIcon(KitIcon icon, const QColor& color, int size = 24);

} // namespace tindrel::shell
