/*
 * Builds the dashboard page and keeps its cards up to date as lists arrive. The constructor lays
 * out one DashboardSlot per card, then subscribes to the providers; each arriving list ends in a
 * method that swaps new content into the slots it concerns. Sales take a longer path:
 * prepareSales() computes their figures in the background, and the finished result calls
 * onSales(), which draws the month's cards and three panels. A slot therefore moves between a grey
 * placeholder, a failure box with a retry button, and the real panel. The owner gets every
 * section, while a sub-user gets the stock value card and the stock alerts. Work that waits holds
 * the screen through a QPointer and checks it after the wait.
 */
#include "screens/dashboard/dashboard_screen.h"

#include "core/connectivity.h"
#include "core/reachability.h"
#include "core/session.h"
#include "core/stock_settings.h"
#include "core/util/clock.h"
#include "provider/providers.h"
#include "screens/dashboard/dashboard_panels.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/frame/main_frame.h"
#include "shell/frame/nav_table.h"
#include "shell/kit/buttons.h"
#include "shell/kit/figure_kit.h"
#include "shell/kit/kit_font.h"
#include "shell/kit/text_block.h"
#include "shell/theme/colors.h"
#include "shell/update_check.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace tindrel {

using namespace shell;

namespace {

constexpr QRgb kGreen = 0xFF16A34A;
constexpr QRgb kBlue = 0xFF2563EB;
constexpr QRgb kAmber = 0xFFF59E0B;
constexpr QRgb kViolet = 0xFF7C3AED;
constexpr QRgb kGrey = 0xFF64748B;

// These titles are also the keys by which card() finds a section, so makeCard() and the lookups
// have to use the same constant.
const QString kSalesChartTitle = QStringLiteral("Ventes des 30 derniers jours");
const QString kStockAlertsTitle = QStringLiteral("Alertes de stock");
const QString kRecentTitle = QString::fromUtf8("Dernières ventes");
const QString kTopTitle = QStringLiteral("Meilleures ventes");
const QString kDebtsTitle = QString::fromUtf8("Créances clients");

// A tile of the greeting band: a white icon over its label on a light white
// tint; under the mouse it rises by 3 px and its tint deepens, in 150 ms.
class QuickAction : public QWidget {
public:
    QuickAction(KitIcon icon, const QString& label, std::function<void()> onTap)
        : m_icon(icon)
        , m_label(label)
        , m_onTap(std::move(onTap)) {
        setObjectName(QStringLiteral("quickAction"));
        setFixedSize(86, 76);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(label);
        m_hover = new QVariantAnimation(this);
        m_hover->setDuration(150);
        connect(m_hover, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_t = v.toDouble();
            update();
        });
    }
    QString label() const { return m_label; }
    void tap() {
        // An empty callback is allowed: the tile then does nothing when tapped.
        if (m_onTap)
            m_onTap();
    }

protected:
    void enterEvent(QEnterEvent*) override { animateTo(1); }
    void leaveEvent(QEvent*) override { animateTo(0); }
    void mouseReleaseEvent(QMouseEvent*) override { tap(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double rise = 3.0 * m_t;
        // The box keeps a height of 73 in the 76 px tile and slides within it. At rest (m_t 0) it
        // spans y 3 to 76; raised (m_t 1) it spans 0 to 73, so the rise is never clipped.
        const QRectF box = QRectF(rect()).adjusted(0, 3 - rise, 0, -rise);
        p.setPen(Qt::NoPen);
        // The alpha goes from 25 at rest (255 x 0.10, cut to an int) to 45 when raised (255 x
        // 0.18).
        p.setBrush(QColor(255, 255, 255, int(255 * (0.10 + 0.08 * m_t))));
        p.drawRoundedRect(box, 14, 14);
        // The pixmap is asked for at the screen's pixel ratio to stay sharp, and is 24 wide in
        // logical units, hence the 12 taken off the centre.
        const QPixmap icon = kitPixmap(m_icon, Qt::white, 24, devicePixelRatioF());
        p.drawPixmap(QPointF(box.center().x() - 12, box.top() + 12), icon);
        p.setPen(Qt::white);
        p.setFont(kitFont(12, 600));
        p.drawText(QRectF(box.left() + 2, box.top() + 42, box.width() - 4, 22), Qt::AlignCenter, m_label);
    }

private:
    void animateTo(double target) {
        // Starts from the current m_t, not from 0 or 1: when the mouse leaves halfway through the
        // rise, the tile goes back from where it is instead of jumping.
        m_hover->stop();
        m_hover->setStartValue(m_t);
        m_hover->setEndValue(target);
        m_hover->start();
    }

    KitIcon m_icon;
    QString m_label;
    std::function<void()> m_onTap;
    QVariantAnimation* m_hover;
    // Progress of the hover effect, 0 at rest and 1 fully raised; paintEvent() derives both the
    // offset and the tint from it.
    double m_t = 0;
};

// The greeting band: green, rounded.
class GreetingBand : public QWidget {
public:
    GreetingBand() { setObjectName(QStringLiteral("greetingBand")); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient fill(rect().topLeft(), rect().bottomRight());
        fill.setColorAt(0, QColor::fromRgba(0xFF16A34A));
        fill.setColorAt(1, QColor::fromRgba(0xFF0F766E));
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 20, 20);
        p.fillPath(path, fill);
    }
};

// makeCard() takes its icon as an int, so callers cast the enum to int and this turns it back.
KitIcon iconOf(int icon) {
    return KitIcon(icon);
}

} // namespace

DashboardSlot::DashboardSlot(QWidget* parent)
    : QWidget(parent) {
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
}

// Shows `content` in place of what the slot held; null leaves it empty. Passing the widget already
// shown changes nothing, which keeps it from being deleted and then shown again.
void DashboardSlot::setContent(QWidget* content) {
    if (m_content == content)
        return;
    if (m_content) {
        // Hidden at once so the layout stops giving it room, but deleted only from the event loop:
        // the replacement may be triggered by a button inside the old content, whose click handler
        // is still running.
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = content;
    if (content)
        m_layout->addWidget(content);
}

// The role is read once, here. It decides which cards and subscriptions exist, so a change of user
// needs a new screen.
MtHomeScreen::MtHomeScreen(QWidget* parent)
    : QWidget(parent)
    , m_owner(!session().isSubUser) {
    setObjectName(QStringLiteral("MtHomeScreen"));

    auto* body = new QWidget;
    body->setObjectName(QStringLiteral("dashboardBody"));
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(20);

    layout->addWidget(new FadeInUp(buildGreeting(), 0));

    // The figure cards: the month's three for the owner, the stock card for everyone.
    m_kpiBox = new QWidget;
    m_kpiBox->setObjectName(QStringLiteral("kpiBox"));
    m_kpiGrid = new QGridLayout(m_kpiBox);
    m_kpiGrid->setContentsMargins(0, 0, 0, 0);
    m_kpiGrid->setSpacing(16);
    if (m_owner)
        m_kpiTitles << QStringLiteral("Ventes du mois") << QString::fromUtf8("Bénéfice du mois")
                    << QStringLiteral("Achats du mois");
    // The order of the titles is the order of the slots, and showKpis() counts on it: the owner
    // has the month's cards at 0 to 2 and the stock at 3, a sub-user has the stock at 0.
    m_kpiTitles << QStringLiteral("Valeur du stock (achat)");
    for (int i = 0; i < m_kpiTitles.size(); ++i) {
        auto* slot = new DashboardSlot;
        slot->setContent(new SkeletonBox(150));
        m_kpiSlots << slot;
        // Card i enters i x 60 ms after the first.
        m_kpiFades << new FadeInUp(slot, i * 60);
    }
    // The number of columns depends on the width of the box, so its resizes are watched in
    // eventFilter(); the call below makes the first placement.
    m_kpiBox->installEventFilter(this);
    placeKpis();
    layout->addWidget(m_kpiBox);

    // The middle row: the chart (owner) and the stock alerts.
    auto* middle = new QHBoxLayout;
    middle->setSpacing(16);
    // Made before the alerts card, which takes it as its trailing widget. It stays empty until
    // showStockAlerts() puts the threshold button in it.
    m_thresholdHolder = new QWidget;
    auto* holder = new QHBoxLayout(m_thresholdHolder);
    holder->setContentsMargins(0, 0, 0, 0);
    if (m_owner) {
        const Card chart = makeCard(kSalesChartTitle, int(KitIcon::ShowChart));
        // Stretches of 3 and 2 give the chart three fifths of the row; without the chart, the
        // alerts take the whole width.
        middle->addWidget(new FadeInUp(chart.card, 200), 3);
    }
    const Card alerts = makeCard(kStockAlertsTitle, int(KitIcon::Notifications), m_thresholdHolder);
    middle->addWidget(new FadeInUp(alerts.card, 260), 2);
    layout->addLayout(middle);

    // The bottom row, owner only.
    if (m_owner) {
        auto* bottom = new QHBoxLayout;
        bottom->setSpacing(16);
        QPointer<MtHomeScreen> self(this);
        auto* allSales = makeTextButton(QStringLiteral("Tout voir"));
        allSales->setObjectName(QStringLiteral("seeAllSales"));
        connect(allSales, &QPushButton::clicked, this, [this] { navigateTo(this, NavIndex::kSaleList); });
        auto* collect = makeTextButton(QStringLiteral("Encaisser"));
        collect->setObjectName(QStringLiteral("collectDues"));
        connect(collect, &QPushButton::clicked, this, [this] { navigateTo(this, NavIndex::kDueList); });
        const Card recent = makeCard(kRecentTitle, int(KitIcon::ReceiptLong), allSales);
        // A title without a button keeps the height of its neighbours' titles.
        auto* level = new QWidget;
        level->setFixedSize(1, allSales->sizeHint().height());
        const Card top = makeCard(kTopTitle, int(KitIcon::Trophy), level);
        const Card debts = makeCard(kDebtsTitle, int(KitIcon::Wallet), collect);
        bottom->addWidget(new FadeInUp(recent.card, 320), 1);
        bottom->addWidget(new FadeInUp(top.card, 380), 1);
        bottom->addWidget(new FadeInUp(debts.card, 440), 1);
        layout->addLayout(bottom);
    }
    layout->addStretch(1);

    TopBar::Options bar;
    bar.showSearch = false;
    bar.showRefresh = true;
    bar.refreshProfile = true;
    bar.onRefresh = [this] { reload(); };
    m_topBar = fillWithFrame(this, NavIndex::kDashboard, bar, bodyScroll(body))->topBar();

    // The lists shown; a sub-user's dashboard reads only the products and the profile.
    profileDetailsProvider().watch(this, [this](const auto&) { onProfile(); });
    onProfile();
    // What watch() returns is stored and drawn by the direct call below; later values come through
    // the callback, which does the same two steps.
    m_products = productProvider().watch(this, [this](const auto& v) {
        m_products = v;
        onProducts();
    });
    onProducts();
    if (m_owner) {
        // The two purchase watches have no direct onPurchases() after them: the onSales() that
        // closes this block redraws the figure cards with what they returned.
        m_purchases = purchaseTransitionProvider().watch(this, [this](const auto& v) {
            m_purchases = v;
            onPurchases();
        });
        m_articlePurchases = purchaseArticleTransitionProvider().watch(this, [this](const auto& v) {
            m_articlePurchases = v;
            onPurchases();
        });
        m_buyers = buyerCustomerProvider().watch(this, [this](const auto& v) {
            m_buyers = v;
            onBuyers();
        });
        onBuyers();
        m_sales = transitionProvider().watch(this, [this](const auto& v) {
            m_sales = v;
            // Comes before onSales(), in the callback as in the first call below: when there is no
            // list, it clears the old figures, which onSales() would otherwise still take into
            // account.
            prepareSales();
            onSales();
        });
        prepareSales();
        onSales();
    }

    // The stored threshold replaces the default once read.
    QPointer<MtHomeScreen> self(this);
    // The screen is a parameter and not a capture: a coroutine keeps its parameters for as long as
    // it runs, whereas captures belong to the lambda object, which is gone once the constructor
    // returns.
    auto readThreshold = [](QPointer<MtHomeScreen> screen) -> QCoro::Task<> {
        const int stored = co_await StockSettings::lowStockThreshold();
        if (!screen)
            co_return;
        screen->m_threshold = stored;
        screen->showStockAlerts();
    };
    readThreshold(self);
    // Draws at once with the default threshold, without waiting for the stored one to be read.
    showStockAlerts();

    // Every reachability event, whatever it says, checks the connection.
    m_reachability = new ReachabilityWatch(this);
    connect(m_reachability, &ReachabilityWatch::statusChanged, this, [this] { checkConnection(); });
}

MtHomeScreen::~MtHomeScreen() = default;

void MtHomeScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_firstShown)
        return;
    // Set before the checks are queued, so hiding and showing the screen again does not start them
    // a second time.
    m_firstShown = true;
    QPointer<MtHomeScreen> self(this);
    // A zero timer lets the show event finish first: runConnectionCheck() opens its dialog only
    // over a visible screen.
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        checkVersion(QPointer<QWidget>(self.data()));
        self->checkConnection();
    });
}

QWidget* MtHomeScreen::buildGreeting() {
    auto* band = new GreetingBand;
    auto* row = new QHBoxLayout(band);
    row->setContentsMargins(24, 20, 20, 20);
    row->setSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(6);
    m_greeting = plainLabel(QString());
    m_greeting->setObjectName(QStringLiteral("greeting"));
    m_greeting->setFont(kitFont(24, 800));
    m_greeting->setStyleSheet(QStringLiteral("color:white;background:transparent;"));
    m_greeting->setWordWrap(true);
    m_dateLine = plainLabel(QString());
    m_dateLine->setObjectName(QStringLiteral("greetingDate"));
    m_dateLine->setFont(kitFont(14, 500));
    m_dateLine->setStyleSheet(QStringLiteral("color:rgba(255,255,255,0.85);background:transparent;"));
    m_dateLine->setWordWrap(true);
    texts->addStretch(1);
    texts->addWidget(m_greeting);
    texts->addWidget(m_dateLine);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    // The count has to match the kActions table in buildQuickAction().
    for (int kind = 0; kind < 4; ++kind) {
        QWidget* tile = buildQuickAction(kind);
        m_quickActions << tile;
        row->addWidget(tile, 0, Qt::AlignVCenter);
    }
    // Fills both labels, so it has to come after they are made; the constructor subscribes to the
    // profile only later.
    onProfile();
    return band;
}

// `kind` indexes kActions directly and must be from 0 to 3.
QWidget* MtHomeScreen::buildQuickAction(int kind) {
    struct Action {
        KitIcon icon;
        const char* label;
        int entry;
    };
    static const Action kActions[] = {{KitIcon::PointOfSale, "Vendre", NavIndex::kPosSale},
                                      {KitIcon::AddShoppingCart, "Acheter", NavIndex::kPurchase},
                                      {KitIcon::Inventory, "Produits", NavIndex::kProducts},
                                      {KitIcon::BarChart, "Rapports", NavIndex::kReports}};
    const Action& a = kActions[kind];
    const int entry = a.entry;
    return new QuickAction(a.icon, QString::fromUtf8(a.label), [this, entry] { navigateTo(this, entry); });
}

MtHomeScreen::Card MtHomeScreen::makeCard(const QString& title, int icon, QWidget* trailing) {
    Card c;
    c.title = title;
    c.slot = new DashboardSlot;
    c.card = new SectionCard(title, iconOf(icon), c.slot, trailing);
    c.card->setObjectName(QStringLiteral("dashboardCard"));
    c.card->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Registering the card here is what lets card(), and through it the update methods and
    // accessors, find its slot by title.
    m_cards << c;
    return c;
}

// Returns null for a section this user does not have, such as the chart for a sub-user. The
// pointer goes into m_cards, so it must not be kept across a makeCard(), whose append can move the
// elements.
const MtHomeScreen::Card* MtHomeScreen::card(const QString& title) const {
    for (const Card& c : m_cards) {
        if (c.title == title)
            return &c;
    }
    return nullptr;
}

QWidget* MtHomeScreen::failure(const QString& text, std::function<void()> retry) const {
    // The list is read again on the spot: a signed-in user is never sent to sign in.
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    auto* empty = new EmptyState(text);
    empty->setObjectName(QStringLiteral("panelFailure"));
    column->addWidget(empty);
    auto* again = makeTextButton(QStringLiteral("Réessayer"));
    again->setObjectName(QStringLiteral("panelRetry"));
    // `retry` is copied into the connection and is called without a test, so it must not be empty.
    // The box is the context object: the connection ends with it when the slot replaces it.
    connect(again, &QPushButton::clicked, box, [retry] { retry(); });
    column->addWidget(again, 0, Qt::AlignHCenter);
    return box;
}

void MtHomeScreen::onProfile() {
    const auto value = profileDetailsProvider().read();
    // Without a profile the last known name stays, and the greeting is still rewritten for the
    // current time.
    if (const PersonalInformationModel* profile = value.latestValue())
        m_companyName = profile->companyName;
    // Guards against a call made before buildGreeting() has created the labels.
    if (!m_greeting)
        return;
    const QDateTime now = Clock::now();
    m_greeting->setText(dashboardGreeting(now, m_companyName));
    m_dateLine->setText(dashboardDateLine(now.date()));
}

namespace {
bool sameList(const QList<SaleTransactionModel>& a, const QList<SaleTransactionModel>& b) {
    // Compares the shared buffer, not the elements: copies of a QList share one until modified, so
    // this takes constant time even on a long list. Lists equal in content but loaded separately
    // count as different, which only costs a recomputation. The members compared here hold their
    // own copy, so a buffer's address cannot be reused by another list meanwhile.
    return a.constData() == b.constData() && a.size() == b.size();
}
} // namespace

void MtHomeScreen::prepareSales() {
    // Every figure of the sales comes from one walk of a newly loaded list, on
    // the pool: the window stays free meanwhile. A later rebuild (purchases or
    // products arriving) only places them; a newer list supersedes an older one.
    const QList<SaleTransactionModel>* sales = m_sales.latestValue();
    if (!sales) {
        // With no list, pending work is dropped and every trace of the last one cleared, so old
        // figures cannot come back on screen.
        m_figuresWork.drop();
        m_salesFigures.reset();
        m_recent = {};
        m_figuresAsked = {};
        m_figuresAskedSet = false;
        m_figuresOf = {};
        return;
    }
    // This list was already handed over, whether its figures are ready or still being computed.
    if (m_figuresAskedSet && sameList(m_figuresAsked, *sales))
        return;
    m_figuresAsked = *sales;
    // Needed for a shop without sales: an empty list can compare equal to the default
    // m_figuresAsked (null buffer, size 0), and without the flag its figures would never be
    // computed.
    m_figuresAskedSet = true;
    struct Figures {
        DashboardSales sales;
        QList<SaleTransactionModel> recent;
    };
    const QDateTime now = Clock::now();
    m_figuresWork.start(
        this,
        [list = *sales, now] {
            // The work uses its own copy of the list and a time taken beforehand, and touches no
            // member of the screen, since it runs off the window's thread.
            return Figures{dashboardSales(list, now), tindrel::recentSales(list)};
        },
        [this, list = *sales](Figures figures) {
            m_salesFigures = std::move(figures.sales);
            m_recent = std::move(figures.recent);
            // Records which list the figures belong to. It must be set before onSales(), which
            // through salesFiguresReady() would otherwise take them for outdated.
            m_figuresOf = list;
            onSales();
        });
}

// True only when the figures at hand were computed from the latest list. Between the arrival of a
// new list and the end of its computation, m_salesFigures is still filled but describes the older
// one.
bool MtHomeScreen::salesFiguresReady() const {
    const QList<SaleTransactionModel>* sales = m_sales.latestValue();
    return m_salesFigures && sales && sameList(m_figuresOf, *sales);
}

void MtHomeScreen::onSales() {
    showKpis();
    const bool failed = salesFailed();
    const bool ready = salesFiguresReady();
    // Chooses what one sales card shows: the failure box, the panel, or a placeholder while there
    // is nothing to draw. In the remaining case, an older list's figures with a newer list under
    // way, the card is left untouched so it does not flicker.
    const auto place = [this, failed, ready](const QString& title, int height, const char* errorText, auto build) {
        const Card* c = card(title);
        if (!c)
            return;
        if (failed) {
            c->slot->setContent(failure(QString::fromUtf8(errorText), [] { transitionProvider().invalidate(); }));
        } else if (m_sales.value() && ready) {
            c->slot->setContent(build());
        } else if (!m_sales.latestValue() || !m_salesFigures) {
            // Nothing to show yet, or the figures of a list read again still on their way.
            if (!qobject_cast<SkeletonBox*>(c->slot->content()))
                c->slot->setContent(new SkeletonBox(height));
        }
    };
    const QDate today = Clock::now().date();
    // The empty defaults are never drawn: build() is called only when the figures are ready, which
    // requires m_salesFigures to be set.
    const std::array<double, 30> days = m_salesFigures ? m_salesFigures->days : std::array<double, 30>{};
    const QList<TopProduct> top = m_salesFigures ? m_salesFigures->top : QList<TopProduct>();
    const QList<SaleTransactionModel> recent = m_recent;
    place(kSalesChartTitle, 260, "Impossible de charger les ventes.",
          [today, days]() -> QWidget* { return new SalesChartPanel(days, today); });
    place(kRecentTitle, 220, "Erreur de chargement.", [recent]() -> QWidget* { return new RecentSalesPanel(recent); });
    place(kTopTitle, 220, "Erreur de chargement.", [top]() -> QWidget* { return new TopProductsPanel(top); });
}

bool MtHomeScreen::salesFailed() const {
    // Sales read only in part would give totals that agree with no other
    // screen: they count as a failure, read again on request.
    if (m_sales.hasError() && !m_sales.latestValue())
        return true;
    // A list that did arrive still fails here when its reading was not complete. An error with an
    // earlier list at hand, by contrast, does not count in the test above.
    return m_sales.hasData() && !transitionReadComplete();
}

void MtHomeScreen::onPurchases() {
    showKpis();
}

void MtHomeScreen::onProducts() {
    showKpis();
    showStockAlerts();
}

void MtHomeScreen::onBuyers() {
    const Card* c = card(kDebtsTitle);
    if (!c)
        return;
    // An error shows the failure box only when no earlier list exists; otherwise the debts already
    // drawn stay. The same holds for a reload: the placeholder returns only if there was never a
    // list.
    if (m_buyers.hasError() && !m_buyers.latestValue())
        c->slot->setContent(
            failure(QStringLiteral("Erreur de chargement."), [] { buyerCustomerProvider().invalidate(); }));
    else if (const QList<CustomerModel>* buyers = m_buyers.value())
        c->slot->setContent(new TopDebtorsPanel(*buyers));
    else if (!m_buyers.latestValue())
        c->slot->setContent(new SkeletonBox(220));
}

void MtHomeScreen::showStockAlerts() {
    if (!m_thresholdHolder)
        return;
    // The threshold button shows the current threshold.
    if (!m_thresholdButton || m_thresholdButton->text() != QString::fromUtf8("≤ ") + QString::number(m_threshold)) {
        // The button is replaced whenever its text differs from the expected one, "≤ 5" for a
        // threshold of 5, so ThresholdButton has to write its text in exactly this form. The old
        // one is deleted later because a new threshold can come from its own callback.
        if (m_thresholdButton)
            m_thresholdButton->deleteLater();
        QPointer<MtHomeScreen> self(this);
        m_thresholdButton = new ThresholdButton(m_threshold, [self](int value) {
            if (self)
                self->changeThreshold(value);
        });
        m_thresholdHolder->layout()->addWidget(m_thresholdButton);
    }
    const Card* c = card(kStockAlertsTitle);
    if (!c)
        return;
    // A sub-user gets the adjust buttons only with the permission on products.
    const bool canAdjust = m_owner || session().finalUserRoleModel.productPermission;
    if (m_products.hasError() && !m_products.latestValue())
        c->slot->setContent(
            failure(QStringLiteral("Impossible de charger les produits."), [] { productProvider().invalidate(); }));
    else if (const QList<ProductModel>* products = m_products.value()) {
        // Drawn again only when the products or the threshold changed.
        const bool same = qobject_cast<StockAlertsPanel*>(c->slot->content()) && m_alertsThreshold == m_threshold &&
                          m_alertsOf.constData() == products->constData() && m_alertsOf.size() == products->size();
        // Keeping the panel also keeps the rows it has placed and its scroll position. A
        // placeholder or failure box in the slot makes the cast null, so the panel is then built
        // even for an unchanged list.
        if (!same) {
            // The copy holds the list's buffer, which makes the address comparison above reliable
            // next time.
            m_alertsOf = *products;
            m_alertsThreshold = m_threshold;
            c->slot->setContent(new StockAlertsPanel(*products, m_threshold, canAdjust));
        }
    } else if (!m_products.latestValue())
        c->slot->setContent(new SkeletonBox(260));
}

void MtHomeScreen::showKpis() {
    // The next slot to fill. Each branch for the owner has to advance it by 3, even when it draws
    // nothing, or the stock card would land in one of the month's slots.
    int index = 0;
    const auto cardAt = [this, &index](KpiCard* content, const QString& subtitle) {
        // The subtitle is also kept on the slot, where kpiSubtitles() reads it back.
        m_kpiSlots[index]->setProperty("subtitle", subtitle);
        m_kpiSlots[index]->setContent(content);
        ++index;
    };
    if (m_owner) {
        if (salesFailed()) {
            for (int i = 0; i < 3; ++i) {
                m_kpiSlots[index]->setProperty("subtitle", QString());
                m_kpiSlots[index]->setContent(failure(QStringLiteral("Impossible de charger les ventes."),
                                                      [] { transitionProvider().invalidate(); }));
                ++index;
            }
        } else if (m_salesFigures && !salesFiguresReady()) {
            index += 3; // the month's cards stay as they are until the new list's figures arrive
        } else if (m_salesFigures) {
            // Purchases not loaded yet count as none; onPurchases() redraws the cards when they
            // arrive.
            QList<PurchaseTransactionModel> purchases;
            if (const auto* p = m_purchases.latestValue())
                purchases = *p;
            QList<PurchaseArticleTransactionModel> articles;
            if (const auto* a = m_articlePurchases.latestValue())
                articles = *a;
            // A copy, because the purchases are added into it: this method runs on every change,
            // and adding to m_salesFigures itself would count them again each time.
            PeriodStats s = m_salesFigures->month;
            addMonthPurchases(s, purchases, articles, Clock::now());
            const QString salesSubtitle = monthSalesSubtitle(s.saleCount, s.sales);
            cardAt(new KpiCard(QStringLiteral("Ventes du mois"), s.sales, KitIcon::PointOfSale, kGreen,
                               PeriodStats::change(s.sales, s.previousSales), salesSubtitle,
                               [this] { navigateTo(this, NavIndex::kSaleList); }),
                   salesSubtitle);
            cardAt(new KpiCard(QString::fromUtf8("Bénéfice du mois"), s.profit, KitIcon::TrendingUp, kBlue,
                               PeriodStats::change(s.profit, s.previousProfit),
                               QString::fromUtf8("vs même période le mois dernier"),
                               [this] { navigateTo(this, NavIndex::kLossProfit); }),
                   QString::fromUtf8("vs même période le mois dernier"));
            cardAt(new KpiCard(QStringLiteral("Achats du mois"), s.purchases, KitIcon::AddShoppingCart, kAmber,
                               PeriodStats::change(s.purchases, s.previousPurchases),
                               QStringLiteral("Fournisseurs & articles"),
                               [this] { navigateTo(this, NavIndex::kPurchaseList); }),
                   QStringLiteral("Fournisseurs & articles"));
        } else {
            for (int i = 0; i < 3; ++i) {
                if (!qobject_cast<SkeletonBox*>(m_kpiSlots[index]->content()))
                    m_kpiSlots[index]->setContent(new SkeletonBox(150));
                ++index;
            }
        }
    }
    // The stock card depends on the products alone, so it is drawn even when the sales failed or
    // are still loading.
    if (const QList<ProductModel>* products = m_products.latestValue()) {
        const StockValuation v = StockValuation::of(*products);
        cardAt(new KpiCard(QStringLiteral("Valeur du stock (achat)"), v.purchaseValue, KitIcon::Inventory, kViolet,
                           std::nullopt, stockCardSubtitle(v), [this] { navigateTo(this, NavIndex::kProducts); }),
               stockCardSubtitle(v));
    } else if (!qobject_cast<SkeletonBox*>(m_kpiSlots[index]->content())) {
        m_kpiSlots[index]->setContent(new SkeletonBox(150));
    }
}

void MtHomeScreen::placeKpis() {
    // The result has to be from 1 to 4: it divides the index below, and the stretch loop covers
    // four columns.
    const int columns = kpiColumns(int(m_kpiSlots.size()), m_kpiBox->width());
    if (columns == m_kpiColumns)
        return;
    m_kpiColumns = columns;
    // Only takes the cards out of the grid; the widgets live on and are added again below.
    for (QWidget* fade : m_kpiFades)
        m_kpiGrid->removeWidget(fade);
    // Columns no longer used go back to a stretch of 0, or they would keep an empty share of the
    // width after a change from 4 columns to 2.
    for (int c = 0; c < 4; ++c)
        m_kpiGrid->setColumnStretch(c, c < columns ? 1 : 0);
    // Fills row by row: with 2 columns, card 3 goes to row 3 / 2 = 1, column 3 % 2 = 1.
    for (int i = 0; i < m_kpiFades.size(); ++i)
        m_kpiGrid->addWidget(m_kpiFades[i], i / columns, i % columns);
}

bool MtHomeScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_kpiBox && event->type() == QEvent::Resize)
        placeKpis();
    // The resize is only observed, never consumed, so the box still handles it.
    return QWidget::eventFilter(watched, event);
}

// Stores the new threshold first and redraws after, so the button and the alerts change once the
// write is over. The screen may be gone by then, hence the guard.
QCoro::Task<> MtHomeScreen::changeThreshold(int value) {
    QPointer<MtHomeScreen> self(this);
    co_await StockSettings::setLowStockThreshold(value);
    if (!self)
        co_return;
    // A negative value is shown as 0: -3 gives the button "≤ 0".
    self->m_threshold = std::max(0, value);
    self->showStockAlerts();
}

// Only marks the lists for reading again; the new ones arrive through the watches of the
// constructor. The profile is not among them, its refresh being requested from the top bar by
// refreshProfile.
void MtHomeScreen::reload() {
    transitionProvider().invalidate();
    purchaseTransitionProvider().invalidate();
    purchaseArticleTransitionProvider().invalidate();
    dueTransactionProvider().invalidate();
    buyerCustomerProvider().invalidate();
    productProvider().invalidate();
}

QCoro::Task<> MtHomeScreen::checkConnection() {
    // The check gets the screen as a QPointer, not through `this`: it waits for the network and
    // then for a dialog, and the screen can be destroyed during either.
    return runConnectionCheck(QPointer<MtHomeScreen>(this));
}

QCoro::Task<> MtHomeScreen::runConnectionCheck(QPointer<MtHomeScreen> screen) {
    const bool online = co_await checkInternet();
    // The tests run in this order because the screen must be known to exist before its members are
    // read. A hidden screen ends the check silently, and so does a dialog already open.
    if (online || !screen || screen->m_connectionDialog || !screen->isVisible())
        co_return;
    // The flag is tested and set with no wait between: one dialog at most.
    screen->m_connectionDialog = true;
    DialogBuilder builder = [](DialogPage* page) -> QWidget* {
        // The click can come when the page is already going away, so the button reaches it through
        // a guarded pointer.
        QPointer<DialogPage> guard(page);
        auto* content = new QWidget;
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        auto* text = plainLabel(QString::fromUtf8("Veuillez vérifier votre connexion Internet."));
        text->setObjectName(QStringLiteral("connectionText"));
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        text->setFont(kitFont(14));
        text->setStyleSheet(QStringLiteral("color:#334155;"));
        column->addWidget(text);
        auto* retry = makeFilledButton(QString::fromUtf8("Réessayer"));
        retry->setObjectName(QStringLiteral("connectionRetry"));
        QObject::connect(retry, &QPushButton::clicked, page, [guard] {
            // Closing is all the button does: it ends the wait on showAppDialog(), after which the
            // connection is probed again.
            if (guard)
                guard->close();
        });
        AppDialog::Options options;
        options.title = QStringLiteral("Pas de connexion");
        options.icon = KitIcon::WifiOff;
        options.color = kAmber;
        options.content = content;
        options.actions = {retry};
        options.showClose = false;
        return new AppDialog(options);
    };
    co_await showAppDialog(builder, screen.data(), true);
    if (!screen)
        co_return;
    // Cleared before the new check, which would otherwise stop at the flag. The dialog thus comes
    // back after each closing until the connection answers or the screen is hidden.
    screen->m_connectionDialog = false;
    screen->checkConnection(); // closed, whatever closed it: probe again
}

QString MtHomeScreen::greetingText() const {
    return m_greeting ? m_greeting->text() : QString();
}

QString MtHomeScreen::dateLineText() const {
    return m_dateLine ? m_dateLine->text() : QString();
}

// Skips slots that hold a placeholder or a failure box, so positions here are not slot numbers:
// while an owner's sales are loading, the stock card comes first, at index 0.
QList<KpiCard*> MtHomeScreen::kpiCards() const {
    QList<KpiCard*> cards;
    for (DashboardSlot* slot : m_kpiSlots) {
        if (auto* card = qobject_cast<KpiCard*>(slot->content()))
            cards << card;
    }
    return cards;
}

QStringList MtHomeScreen::kpiSubtitles() const {
    QStringList out;
    for (DashboardSlot* slot : m_kpiSlots) {
        // The same filter as in kpiCards(), so that entry i of both lists describes the same card.
        if (qobject_cast<KpiCard*>(slot->content()))
            out << slot->property("subtitle").toString();
    }
    return out;
}

// In the order of creation: chart, alerts, recent sales, best sellers, debts for the owner; the
// alerts alone for a sub-user.
QStringList MtHomeScreen::sectionTitles() const {
    QStringList titles;
    for (const Card& c : m_cards)
        titles << c.title;
    return titles;
}

// Null when the user has no such card, and also while its slot holds a placeholder or a failure
// box. The four accessors below follow the same rule.
SalesChartPanel* MtHomeScreen::salesChart() const {
    const Card* c = card(kSalesChartTitle);
    return c ? qobject_cast<SalesChartPanel*>(c->slot->content()) : nullptr;
}

StockAlertsPanel* MtHomeScreen::stockAlerts() const {
    const Card* c = card(kStockAlertsTitle);
    return c ? qobject_cast<StockAlertsPanel*>(c->slot->content()) : nullptr;
}

RecentSalesPanel* MtHomeScreen::recentSales() const {
    const Card* c = card(kRecentTitle);
    return c ? qobject_cast<RecentSalesPanel*>(c->slot->content()) : nullptr;
}

TopProductsPanel* MtHomeScreen::topProducts() const {
    const Card* c = card(kTopTitle);
    return c ? qobject_cast<TopProductsPanel*>(c->slot->content()) : nullptr;
}

TopDebtorsPanel* MtHomeScreen::topDebtors() const {
    const Card* c = card(kDebtsTitle);
    return c ? qobject_cast<TopDebtorsPanel*>(c->slot->content()) : nullptr;
}

// Gives the error message shown in a section, or an empty text when it shows anything else. The
// figure cards are not in m_cards, so their failures are not found here.
QString MtHomeScreen::placeholderText(const QString& cardTitle) const {
    const Card* c = card(cardTitle);
    if (!c || !c->slot->content())
        return QString();
    // Relies on the object name that failure() gives its message, which sets it apart from an
    // empty state without that name inside a loaded panel.
    if (auto* empty = c->slot->content()->findChild<EmptyState*>(QStringLiteral("panelFailure")))
        return empty->messageLabel()->text();
    return QString();
}

} // namespace tindrel
