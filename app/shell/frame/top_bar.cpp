#include "shell/frame/top_bar.h"

#include "core/auth/cloud_auth.h"
#include "core/connectivity.h"
#include "core/session.h"
#include "core/util/clock.h"
#include "provider/provider_container.h"
#include "provider/providers.h"
#include "repository/profile_repo.h"
#include "shell/frame/nav_table.h"
#include "shell/frame/navigator.h"
#include "shell/frame/route_table.h"
#include "shell/kit/buttons.h"
#include "shell/kit/kit_font.h"
#include "shell/kit/placeholders.h"
#include "shell/overlay/app_overlay.h"
#include "shell/theme/colors.h"

#include <QCoreApplication>
#include <QEasingCurve>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolButton>
#include <QTransform>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWidgetAction>

namespace tindrel::shell {

namespace {

const QString kBusyText = QStringLiteral("Un instant...");

// One choosable row of the account menu: icon, gap, label, in the item's colour.
class MenuRow : public QWidget {
public:
    MenuRow(KitIcon icon, const QString& label, QRgb color, std::function<void()> onChoose, QWidget* parent = nullptr)
        : QWidget(parent)
        , m_onChoose(std::move(onChoose)) {
        setObjectName(QStringLiteral("menuRow"));
        setAccessibleName(label);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_StyledBackground);
        setMouseTracking(true);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 9, 18, 9);
        row->setSpacing(10);
        auto* iconLabel = new QLabel(this);
        iconLabel->setPixmap(kitPixmap(icon, QColor::fromRgba(color), 18, devicePixelRatioF()));
        row->addWidget(iconLabel);
        auto* text = new QLabel(label, this);
        text->setTextFormat(Qt::PlainText);
        text->setFont(kitFont(13.5, 500));
        text->setStyleSheet(QStringLiteral("color: %1;").arg(colors::css(color)));
        row->addWidget(text, 1);
        setHovered(false);
    }
    void choose() {
        if (m_onChoose)
            m_onChoose();
    }

protected:
    void enterEvent(QEnterEvent*) override { setHovered(true); }
    void leaveEvent(QEvent*) override { setHovered(false); }
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            choose();
    }

private:
    void setHovered(bool hovered) {
        setStyleSheet(hovered ? QStringLiteral("#menuRow { background: #F1F5F9; border-radius: 8px; }")
                              : QStringLiteral("#menuRow { background: transparent; }"));
    }
    std::function<void()> m_onChoose;
};

QWidgetAction* widgetAction(QMenu* menu, QWidget* widget) {
    auto* action = new QWidgetAction(menu);
    action->setDefaultWidget(widget);
    menu->addAction(action);
    return action;
}

} // namespace

QString topBarRole() {
    return session().isSubUser ? session().subUserTitle : QStringLiteral("Administrateur");
}

// ---- refresh button -------------------------------------------------------

RefreshButton::RefreshButton(QWidget* parent)
    : QPushButton(QStringLiteral("Rafraîchir"), parent)
    , m_turn(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("refreshButton"));
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(42);
    setFont(kitFont(13.5, 600));
    setStyleSheet(QStringLiteral("QPushButton { background: white; color: #0F172A; border: 1px solid #E5E7EB;"
                                 " border-radius: 12px; padding: 0 16px; }"
                                 "QPushButton:hover { background: #F8FAFC; }"));
    setIconSize(QSize(18, 18));
    setIcon(kitIcon(KitIcon::Refresh, QColor::fromRgba(colors::kStrongText), 18));
    m_turn->setDuration(kTurnMs);
    m_turn->setEasingCurve(QEasingCurve::InOutCubic);
    m_turn->setStartValue(0.0);
    m_turn->setEndValue(360.0);
    connect(m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_angle = v.toDouble();
        const QPixmap base = kitPixmap(KitIcon::Refresh, QColor::fromRgba(colors::kStrongText), 18, 2.0);
        QPixmap turned(base.size());
        turned.fill(Qt::transparent);
        QPainter p(&turned);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.translate(turned.width() / 2.0, turned.height() / 2.0);
        p.rotate(m_angle);
        p.translate(-turned.width() / 2.0, -turned.height() / 2.0);
        p.drawPixmap(0, 0, base);
        p.end();
        turned.setDevicePixelRatio(2.0);
        setIcon(QIcon(turned));
    });
}

bool RefreshButton::turning() const {
    return m_turn->state() == QAbstractAnimation::Running;
}

void RefreshButton::turn() {
    // Each press starts a full turn from the rest position.
    m_turn->stop();
    m_angle = 0;
    m_turn->start();
}

// ---- top bar --------------------------------------------------------------

TopBar::TopBar(const Options& options, QWidget* parent)
    : QWidget(parent)
    , m_options(options) {
    setObjectName(QStringLiteral("topBar"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(24, 16, 24, 12);
    row->setSpacing(12);

    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("topBarTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(kitFont(22, 800));
    m_title->setStyleSheet(QStringLiteral("color: #0F172A;"));
    titles->addWidget(m_title);
    m_company = new QLabel(this);
    m_company->setObjectName(QStringLiteral("topBarCompany"));
    m_company->setTextFormat(Qt::PlainText);
    m_company->setFont(kitFont(13));
    m_company->setStyleSheet(QStringLiteral("color: #64748B;"));
    m_company->setFixedHeight(QFontMetrics(m_company->font()).height() + 2);
    m_company->setMinimumWidth(40);
    titles->addWidget(m_company);
    row->addLayout(titles, 0);

    if (options.showRefresh) {
        m_refresh = new RefreshButton(this);
        connect(m_refresh, &QPushButton::clicked, this, [this] {
            m_refresh->turn();
            refresh();
        });
        row->addWidget(m_refresh, 0, Qt::AlignVCenter);
    }
    row->addStretch(1);

    if (options.showSearch) {
        m_search = new QLineEdit(options.searchText, this);
        m_search->setObjectName(QStringLiteral("topBarSearch"));
        m_search->setPlaceholderText(QStringLiteral("Rechercher…"));
        m_search->setMinimumWidth(220);
        m_search->setMaximumWidth(420);
        m_search->setFixedHeight(42);
        m_search->setFont(kitFont(14));
        m_search->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        m_search->addAction(kitIcon(KitIcon::Search, QColor::fromRgba(colors::kMutedText), 18),
                            QLineEdit::LeadingPosition);
        m_search->setStyleSheet(
            QStringLiteral("QLineEdit { background: white; color: #0F172A; border: 1px solid #E5E7EB;"
                           " border-radius: 12px; padding: 0 10px; selection-background-color: %1; }"
                           "QLineEdit:focus { border: 1.6px solid #16A34A; }")
                .arg(colors::css(colors::tint(colors::kPrimary))));
        connect(m_search, &QLineEdit::textChanged, this, [this](const QString& text) {
            if (m_options.onSearch)
                m_options.onSearch(text);
        });
        row->addWidget(m_search, 1, Qt::AlignVCenter);
    }

    if (checkPermission(QStringLiteral("Point de vente"))) {
        m_newSale = makeFilledButton(QStringLiteral("Nouvelle vente"), colors::kPrimary, this);
        m_newSale->setObjectName(QStringLiteral("newSaleButton"));
        m_newSale->setIcon(kitIcon(KitIcon::PointOfSale, Qt::white, 18));
        m_newSale->setIconSize(QSize(18, 18));
        m_newSale->setFixedHeight(42);
        m_newSale->setCursor(Qt::PointingHandCursor);
        connect(m_newSale, &QPushButton::clicked, this, [this] { navigateTo(this, NavIndex::kPosSale); });
        row->addWidget(m_newSale, 0, Qt::AlignVCenter);
    }

    m_accountSlot = new QWidget(this);
    auto* slotLayout = new QHBoxLayout(m_accountSlot);
    slotLayout->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_accountSlot, 0, Qt::AlignVCenter);

    const AsyncValue<PersonalInformationModel> now = profileDetailsProvider().watch(
        this, [this](const AsyncValue<PersonalInformationModel>& v) { applyProfile(v); });
    applyProfile(now);
    m_title->setText(pageTitle());
}

QString TopBar::pageTitle() const {
    const QString route = Navigator::routeNameOf(this);
    if (!route.isEmpty()) {
        if (const std::optional<int> index = navIndexOfRoute(route))
            return navEntries()[*index].title;
    }
    return selectedNavTitle();
}

QString TopBar::companyLine() const {
    return m_company->text();
}

void TopBar::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_title->setText(pageTitle()); // the route is known once the bar sits in its page
}

void TopBar::setAccountWidget(QWidget* widget) {
    if (m_account) {
        m_account->hide();
        m_account->deleteLater();
    }
    m_account = widget;
    m_accountSlot->layout()->addWidget(widget);
}

void TopBar::applyProfile(const AsyncValue<PersonalInformationModel>& value) {
    AccountState state = AccountState::Loading;
    if (value.hasData())
        state = AccountState::Loaded;
    else if (value.hasError())
        state = AccountState::Failed;
    m_profile = value.hasData() ? std::optional<PersonalInformationModel>(*value.value()) : std::nullopt;
    m_company->setText(m_profile ? m_profile->companyName + QStringLiteral(" · ") + topBarRole() : QString());
    if (state == m_accountState && m_account && state != AccountState::Loaded)
        return;
    m_accountState = state;
    if (state == AccountState::Loaded) {
        auto* pill = new QPushButton(m_accountSlot);
        pill->setObjectName(QStringLiteral("accountMenuButton"));
        pill->setToolTip(QStringLiteral("Mon compte"));
        pill->setCursor(Qt::PointingHandCursor);
        pill->setFixedHeight(46);
        pill->setStyleSheet(QStringLiteral("#accountMenuButton { background: white; border: 1px solid #E5E7EB;"
                                           " border-radius: 23px; padding: 0; }"
                                           "#accountMenuButton:hover { background: #F8FAFC; }"));
        auto* inner = new QHBoxLayout(pill);
        inner->setContentsMargins(6, 5, 8, 5);
        inner->setSpacing(4);
        const QString source = ProfileRepo::isDefaultPicture(m_profile->pictureUrl) ? QString() : m_profile->pictureUrl;
        auto* picture = new CachedImageWidget(source, 34, 34, ImageFit::Cover, 8, pill);
        picture->setAttribute(Qt::WA_TransparentForMouseEvents);
        inner->addWidget(picture);
        auto* arrow = new QLabel(pill);
        arrow->setPixmap(
            kitPixmap(KitIcon::ArrowDropDown, QColor::fromRgba(colors::kMutedText), 18, devicePixelRatioF()));
        arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
        inner->addWidget(arrow);
        pill->setFixedWidth(6 + 34 + 4 + 18 + 8 + 2);
        connect(pill, &QPushButton::clicked, this, &TopBar::openAccountMenu);
        setAccountWidget(pill);
    } else if (state == AccountState::Failed) {
        auto* out = new QToolButton(m_accountSlot);
        out->setObjectName(QStringLiteral("signOutButton"));
        out->setToolTip(QStringLiteral("Se déconnecter"));
        out->setCursor(Qt::PointingHandCursor);
        out->setIcon(kitIcon(KitIcon::Logout, QColor::fromRgba(colors::kDanger), 22));
        out->setIconSize(QSize(22, 22));
        out->setFixedSize(42, 42);
        out->setAutoRaise(true);
        connect(out, &QToolButton::clicked, this, [this] { signOut(this); });
        setAccountWidget(out);
    } else {
        setAccountWidget(new CardLoaderLottie(40, m_accountSlot));
    }
}

QMenu* TopBar::buildAccountMenu() {
    delete m_menu.data();
    auto* menu = new QMenu(this);
    m_menu = menu;
    menu->setObjectName(QStringLiteral("accountMenu"));
    menu->setStyleSheet(QStringLiteral("QMenu { background: white; border: 1px solid #E5E7EB; border-radius: 12px;"
                                       " padding: 6px; }"
                                       "QMenu::separator { height: 1px; background: #E5E7EB; margin: 4px 6px; }"));
    const bool owner = !session().isSubUser;

    auto* heading = new QWidget(menu);
    heading->setObjectName(QStringLiteral("accountMenuHeading"));
    auto* lines = new QVBoxLayout(heading);
    lines->setContentsMargins(14, 8, 18, 6);
    lines->setSpacing(2);
    auto* company = new QLabel(m_profile ? m_profile->companyName : QString(), heading);
    company->setObjectName(QStringLiteral("accountMenuCompany"));
    company->setTextFormat(Qt::PlainText);
    company->setFont(kitFont(14, 700));
    company->setStyleSheet(QStringLiteral("color: #0F172A;"));
    lines->addWidget(company);
    QString who;
    if (!owner) {
        who = session().subUserTitle;
    } else if (const std::optional<AuthUser> user = CloudAuth::instance().currentUser()) {
        who = user->email;
    }
    auto* sub = new QLabel(who, heading);
    sub->setObjectName(QStringLiteral("accountMenuWho"));
    sub->setTextFormat(Qt::PlainText);
    sub->setFont(kitFont(12));
    sub->setStyleSheet(QStringLiteral("color: #64748B;"));
    lines->addWidget(sub);
    widgetAction(menu, heading)->setEnabled(false);
    menu->addSeparator();

    QPointer<QMenu> guard(menu);
    auto row = [this, menu, guard](KitIcon icon, const QString& label, QRgb color, AccountItem item) {
        auto* r = new MenuRow(icon, label, color, [this, guard, item] {
            if (guard)
                guard->close();
            choose(item);
        });
        widgetAction(menu, r);
    };
    if (owner) {
        row(KitIcon::AccountSettings, QStringLiteral("Mon profil"), colors::kStrongText, AccountItem::Profile);
        row(KitIcon::UploadFile, QStringLiteral("Importer depuis Excel"), colors::kStrongText,
            AccountItem::ExcelImport);
    }
    row(KitIcon::Logout, QStringLiteral("Se déconnecter"), colors::kDanger, AccountItem::SignOut);
    return menu;
}

void TopBar::openAccountMenu() {
    QMenu* menu = buildAccountMenu();
    const QWidget* anchor = m_account ? m_account : this;
    QPoint at = anchor->mapToGlobal(QPoint(anchor->width(), anchor->height() + 6));
    at.rx() -= menu->sizeHint().width();
    menu->popup(at); // not exec(): a choice may free this bar while the menu is up
}

void TopBar::choose(AccountItem item) {
    switch (item) {
    case AccountItem::Profile:
        if (!session().isSubUser && m_profile)
            pushPage(this, profileSetUpPage(*m_profile));
        break;
    case AccountItem::ExcelImport:
        if (!session().isSubUser)
            pushPage(this, excelImportPage());
        break;
    case AccountItem::SignOut:
        signOut(this);
        break;
    }
}

QCoro::Task<> TopBar::refresh() {
    QPointer<TopBar> self(this);
    const bool refreshProfile = m_options.refreshProfile;
    const std::function<void()> onRefresh = m_options.onRefresh;
    const bool online = co_await checkInternet();
    if (!online) {
        AppOverlay::showInfo(kOfflineText);
        co_return;
    }
    if (refreshProfile)
        profileDetailsProvider().invalidate();
    if (self && onRefresh)
        onRefresh();
}

// ---- sign-out -------------------------------------------------------------

QCoro::Task<> signOut(QWidget* context) {
    QPointer<QWidget> caller(context);
    // The caller's screen is freed by the sign-in gate as soon as the cloud
    // sign-out lands, so the navigator is taken now.
    QPointer<Navigator> nav(Navigator::of(context));
    AppOverlay::showBusy(kBusyText);
    try {
        co_await CloudAuth::instance().signOut();
        co_await clearUserDataOnLocalData();
    } catch (...) {
        AppOverlay::dismiss(); // never leave the busy notice up
        co_return;
    }
    Session& s = session();
    s.userKey.clear();
    s.subUserTitle.clear();
    s.isSubUser = false;
    AppOverlay::dismiss();
    if (nav)
        nav->replaceAll(QStringLiteral("/"));
    s.finalUserRoleModel = UserRoleModel::ownerRole();
    // Nothing of this shop may show to the next user; by the time this runs the
    // old screens are gone, so nothing reloads.
    QMetaObject::invokeMethod(
        qApp, [] { ProviderContainer::instance().invalidateAll(); }, Qt::QueuedConnection);
}

// ---- header bar -----------------------------------------------------------

QString ScreenHeaderBar::dateSubtitle(const QDate& date) {
    QString text = QLocale(QLocale::French, QLocale::France).toString(date, QStringLiteral("dddd d MMMM yyyy"));
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

ScreenHeaderBar::ScreenHeaderBar(const Options& options, QWidget* parent)
    : QWidget(parent)
    , m_background(options.background) {
    setObjectName(QStringLiteral("screenHeaderBar"));
    setFixedHeight(kHeight);
    auto* shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(14);
    shadow->setOffset(0, 3);
    shadow->setColor(QColor(15, 23, 42, 60));
    setGraphicsEffect(shadow);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 0, 20, 0);
    row->setSpacing(12);

    m_back = new QPushButton(options.backLabel, this);
    m_back->setObjectName(QStringLiteral("headerBack"));
    m_back->setToolTip(QStringLiteral("Retour"));
    m_back->setCursor(Qt::PointingHandCursor);
    m_back->setIcon(kitIcon(KitIcon::ArrowBack, colors::withOpacity(0xFFFFFFFF, 0.85), 18));
    m_back->setIconSize(QSize(18, 18));
    m_back->setFont(kitFont(13.5, 600));
    m_back->setStyleSheet(
        QStringLiteral("QPushButton { color: rgba(255,255,255,217); background: transparent; border: none;"
                       " border-radius: 12px; padding: 8px 12px; }"
                       "QPushButton:hover { background: rgba(255,255,255,20); }"));
    const std::function<void()> onBack = options.onBack;
    connect(m_back, &QPushButton::clicked, this, [onBack] {
        if (onBack)
            onBack();
    });
    row->addWidget(m_back);

    auto* divider = new QWidget(this);
    divider->setFixedSize(1, 28);
    divider->setStyleSheet(QStringLiteral("background: rgba(255,255,255,40);"));
    row->addWidget(divider);

    auto* tile = new QLabel(this);
    tile->setFixedSize(38, 38);
    tile->setAlignment(Qt::AlignCenter);
    tile->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(colors::css(options.iconColor)));
    tile->setPixmap(kitPixmap(options.icon, Qt::white, 20, devicePixelRatioF()));
    row->addWidget(tile);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(1);
    texts->addStretch(1);
    auto* title = new QLabel(options.title, this);
    title->setObjectName(QStringLiteral("headerTitle"));
    title->setTextFormat(Qt::PlainText);
    title->setFont(kitFont(16, 700));
    title->setStyleSheet(QStringLiteral("color: white;"));
    texts->addWidget(title);
    m_subtitle = new QLabel(options.subtitle ? *options.subtitle : dateSubtitle(Clock::now().date()), this);
    m_subtitle->setObjectName(QStringLiteral("headerSubtitle"));
    m_subtitle->setTextFormat(Qt::PlainText);
    m_subtitle->setFont(kitFont(12));
    m_subtitle->setStyleSheet(QStringLiteral("color: rgba(255,255,255,153);"));
    m_subtitle->setVisible(!m_subtitle->text().isEmpty());
    texts->addWidget(m_subtitle);
    texts->addStretch(1);
    row->addLayout(texts);
    row->addStretch(1);
    for (QWidget* action : options.actions)
        row->addWidget(action);
}

QString ScreenHeaderBar::subtitleText() const {
    return m_subtitle->text();
}

void ScreenHeaderBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor::fromRgba(m_background));
}

} // namespace tindrel::shell
