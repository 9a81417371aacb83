#pragma once

// The home screen of a signed-in user (route "/dashBoard"): the greeting with
// four quick actions, the month and stock figure cards, the 30-day sales
// chart and the stock alerts, then the recent sales, the best sellers and the
// customer debts. A sub-user sees the greeting, the stock card and the stock
// alerts only, and the lists it is not shown are not read.
//
// While shown it follows the network's reachability and keeps a
// "Pas de connexion" dialog up while the connection is lost.

#include "core/util/background.h"
#include "model/dashboard_figures.h"
#include "model/shop_models.h"
#include "model/stock_analytics.h"
#include "provider/async_value.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <optional>
#include <qcoro/qcorotask.h>

class QGridLayout;
class QLabel;
class QVBoxLayout;

namespace tindrel {

class ReachabilityWatch;
class SalesChartPanel;
class StockAlertsPanel;
class RecentSalesPanel;
class TopProductsPanel;
class TopDebtorsPanel;
class ThresholdButton;

namespace shell {
class KpiCard;
class SectionCard;
class TopBar;
} // namespace shell

// A place in the page whose content is replaced as its list loads.
class DashboardSlot : public QWidget {
    Q_OBJECT
public:
    explicit DashboardSlot(QWidget* parent = nullptr);
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

private:
    QVBoxLayout* m_layout;
    QPointer<QWidget> m_content;
};

class MtHomeScreen : public QWidget {
    Q_OBJECT
public:
    explicit MtHomeScreen(QWidget* parent = nullptr);
    ~MtHomeScreen() override;

    int threshold() const { return m_threshold; }
    // The threshold button's action: stores the value, then redraws the alerts.
    QCoro::Task<> changeThreshold(int value);
    // The lists read again: sales, purchases, article purchases, due
    // collections, buyers and products (not the shop profile).
    void reload();
    // Probes the connection; while it is lost, one dialog "Pas de connexion",
    // opened again each time it closes.
    QCoro::Task<> checkConnection();
    bool connectionDialogOpen() const { return m_connectionDialog; }

    // What the screen shows, for checks.
    QString greetingText() const;
    QString dateLineText() const;
    QList<QWidget*> quickActions() const { return m_quickActions; }
    // The figure cards shown, in order (a card still loading is absent).
    QList<shell::KpiCard*> kpiCards() const;
    QStringList kpiTitles() const { return m_kpiTitles; }
    QStringList kpiSubtitles() const;
    int kpiColumnCount() const { return m_kpiColumns; }
    QStringList sectionTitles() const;
    SalesChartPanel* salesChart() const;
    StockAlertsPanel* stockAlerts() const;
    RecentSalesPanel* recentSales() const;
    TopProductsPanel* topProducts() const;
    TopDebtorsPanel* topDebtors() const;
    ThresholdButton* thresholdButton() const { return m_thresholdButton; }
    // The placeholder text a card shows instead of its panel ("" when none).
    QString placeholderText(const QString& cardTitle) const;
    shell::TopBar* topBar() const { return m_topBar; }
    bool isOwnerView() const { return m_owner; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    struct Card {
        QString title;
        shell::SectionCard* card = nullptr;
        DashboardSlot* slot = nullptr;
    };

    QWidget* buildGreeting();
    QWidget* buildQuickAction(int kind);
    Card makeCard(const QString& title, int icon, QWidget* trailing = nullptr);
    void onSales();
    void prepareSales();
    bool salesFiguresReady() const;
    bool salesFailed() const;
    void onPurchases();
    void onProducts();
    void onBuyers();
    void onProfile();
    void showKpis();
    void placeKpis();
    void showStockAlerts();
    const Card* card(const QString& title) const;
    QWidget* failure(const QString& text, std::function<void()> retry) const;
    static QCoro::Task<> runConnectionCheck(QPointer<MtHomeScreen> screen);

    bool m_owner = true;
    int m_threshold = 5;
    bool m_connectionDialog = false;
    bool m_firstShown = false;
    ReachabilityWatch* m_reachability = nullptr;

    AsyncValue<QList<SaleTransactionModel>> m_sales;
    // The sales' figures, worked out once per loaded list in the background:
    // the list asked for, and the one the figures held come from.
    std::optional<DashboardSales> m_salesFigures;
    QList<SaleTransactionModel> m_recent;
    QList<SaleTransactionModel> m_figuresAsked;
    bool m_figuresAskedSet = false;
    QList<SaleTransactionModel> m_figuresOf;
    LatestWork m_figuresWork;
    AsyncValue<QList<PurchaseTransactionModel>> m_purchases;
    AsyncValue<QList<PurchaseArticleTransactionModel>> m_articlePurchases;
    AsyncValue<QList<ProductModel>> m_products;
    // The products and threshold the stock alerts shown were drawn from.
    QList<ProductModel> m_alertsOf;
    int m_alertsThreshold = -1;
    AsyncValue<QList<CustomerModel>> m_buyers;
    std::optional<QString> m_companyName;

    shell::TopBar* m_topBar = nullptr;
    QLabel* m_greeting = nullptr;
    QLabel* m_dateLine = nullptr;
    QList<QWidget*> m_quickActions;
    QWidget* m_kpiBox = nullptr;
    QGridLayout* m_kpiGrid = nullptr;
    QList<DashboardSlot*> m_kpiSlots;
    QList<QWidget*> m_kpiFades;
    QStringList m_kpiTitles;
    int m_kpiColumns = 0;
    QList<Card> m_cards;
    ThresholdButton* m_thresholdButton = nullptr;
    QWidget* m_thresholdHolder = nullptr;
};

} // namespace tindrel
