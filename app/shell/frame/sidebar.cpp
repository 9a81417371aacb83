#include "shell/frame/sidebar.h"

#include "core/http/cloud_request.h"
#include "core/http/db_paths.h"
#include "core/session.h"
#include "core/util/helpers.h"
#include "core/util/json.h"
#include "shell/kit/icons.h"
#include "shell/kit/kit_font.h"
#include "shell/theme/colors.h"

#include <QEasingCurve>
#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace tindrel::shell {

namespace {

const QString kProductName = QStringLiteral("Tindrel");

QColor white(double opacity) {
    return colors::withOpacity(0xFFFFFFFF, opacity);
}

QCoro::Task<> readCredit() {
    std::optional<QString> credit;
    try {
        QStringList path;
        path.append(QString::fromLatin1("config"));
        const HttpResponse r = co_await CloudRequest::get(DbPath::root(path));
        credit = SidebarCache::creditFromResponse(r.status, r.body);
    } catch (...) {
        credit.reset(); // any failure falls back to the product name
    }
    SidebarCache::instance().settle(credit);
}

} // namespace

// ---- credit ---------------------------------------------------------------

SidebarCache& SidebarCache::instance() {
    static SidebarCache* cache = new SidebarCache();
    return *cache;
}

void SidebarCache::ensure() {
    SidebarCache& cache = instance();
    if (cache.m_started)
        return;
    cache.m_started = true;
    readCredit();
}

std::optional<QString> SidebarCache::creditFromResponse(int status, const QByteArray& body) {
    if (status != 200 || body.trimmed() == "null")
        return std::nullopt;
    const std::optional<Json> json = parseJson(QByteArrayView(body));
    if (!json)
        return std::nullopt;
    QString text;
    if (json->is_object()) {
        const Json* value = findMember(*json, "poweredBy");
        if (value && !value->is_null())
            text = cleanPoweredBy(textualForm(*value));
    }
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

void SidebarCache::settle(std::optional<QString> credit) {
    m_started = true;
    m_finished = true;
    m_credit = std::move(credit);
    emit creditReady();
}

void SidebarCache::resetForTests() {
    m_started = false;
    m_finished = false;
    m_credit.reset();
}

QString creditLineText(const std::optional<QString>& credit) {
    return credit ? QStringLiteral("Powered by ") + *credit : kProductName;
}

QString sidebarRoleLine() {
    const Session& s = session();
    if (s.isSubUser && !s.subUserTitle.isEmpty())
        return s.subUserTitle;
    return QStringLiteral("Gestion de stock");
}

// ---- tile -----------------------------------------------------------------

NavTile::NavTile(const NavEntry& entry, int position, bool active, bool allowed, QWidget* parent)
    : QWidget(parent)
    , m_entry(entry)
    , m_position(position)
    , m_active(active)
    , m_allowed(allowed)
    , m_hoverAnimation(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("navTile"));
    setAccessibleName(entry.title);
    setAttribute(Qt::WA_Hover);
    setCursor(allowed ? Qt::PointingHandCursor : Qt::ForbiddenCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_hoverAnimation->setDuration(kHoverMs);
    m_hoverAnimation->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_hoverAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_hoverT = v.toDouble();
        update();
    });
    // Every tile starts together; the lower ones take longer, so they arrive later.
    auto* entrance = new QVariantAnimation(this);
    entrance->setDuration(entranceMs());
    entrance->setEasingCurve(QEasingCurve::OutCubic);
    entrance->setStartValue(0.0);
    entrance->setEndValue(1.0);
    connect(entrance, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_entrance = v.toDouble();
        update();
    });
    connect(entrance, &QVariantAnimation::finished, this, [this] {
        m_entrance = 1;
        update();
    });
    entrance->start(QAbstractAnimation::DeleteWhenStopped);
}

QSize NavTile::sizeHint() const {
    return {SideBarWidget::kWidth - 24, 38};
}

QString NavTile::trailingMark() const {
    if (!m_allowed || !m_entry.shortcut || !(m_hovered || m_active))
        return {};
#ifdef Q_OS_MACOS
    return QStringLiteral("⌘") + QString::number(*m_entry.shortcut);
#else
    return QStringLiteral("Ctrl+") + QString::number(*m_entry.shortcut);
#endif
}

void NavTile::setHovered(bool hovered) {
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    m_hoverAnimation->stop();
    m_hoverAnimation->setStartValue(m_hoverT);
    m_hoverAnimation->setEndValue(hovered ? 1.0 : 0.0);
    m_hoverAnimation->start();
    update();
}

QColor NavTile::labelColor() const {
    if (!m_allowed)
        return white(0.28);
    if (m_active)
        return white(1.0);
    return white(0.72 + (0.95 - 0.72) * m_hoverT);
}

void NavTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_entrance);
    p.translate(-12.0 * (1.0 - m_entrance), 0);
    const QRectF box = QRectF(rect()).adjusted(4, 2, -4, -2);
    if (m_active) {
        // A soft green glow under the active tile.
        for (int i = 4; i >= 1; --i) {
            QPainterPath glow;
            glow.addRoundedRect(box.adjusted(-i, -i + 2, i, i + 2), 10 + i, 10 + i);
            p.fillPath(glow, colors::withOpacity(colors::kPrimary, 0.06));
        }
        QPainterPath path;
        path.addRoundedRect(box, 10, 10);
        p.fillPath(path, QColor::fromRgba(colors::kPrimary));
    } else if (m_allowed && m_hoverT > 0) {
        QPainterPath path;
        path.addRoundedRect(box, 10, 10);
        p.fillPath(path, colors::withOpacity(0xFF1E293B, m_hoverT));
    }
    const QColor color = labelColor();
    const double scale = m_active ? 1.0 : 1.0 + 0.12 * m_hoverT;
    const int iconSize = 20;
    const QPointF iconCentre(box.left() + 12 + iconSize / 2.0, box.center().y());
    p.save();
    p.translate(iconCentre);
    p.scale(scale, scale);
    p.drawPixmap(QPointF(-iconSize / 2.0, -iconSize / 2.0),
                 kitPixmap(m_entry.icon, color, iconSize, devicePixelRatioF()));
    p.restore();

    const double textLeft = box.left() + 12 + iconSize + 12;
    double right = box.right() - 10;
    const QString mark = trailingMark();
    if (!m_allowed) {
        const int lock = 16;
        p.drawPixmap(QPointF(right - lock, box.center().y() - lock / 2.0),
                     kitPixmap(KitIcon::Lock, color, lock, devicePixelRatioF()));
        right -= lock + 6;
    } else if (!mark.isEmpty()) {
        const QFont markFont = kitFont(11, 600);
        p.setFont(markFont);
        p.setPen(white(0.6));
        const double w = QFontMetricsF(markFont).horizontalAdvance(mark);
        p.drawText(QRectF(right - w, box.top(), w, box.height()), Qt::AlignVCenter | Qt::AlignRight, mark);
        right -= w + 6;
    }
    const QFont font = kitFont(13.5, m_active ? 700 : 500);
    p.setFont(font);
    p.setPen(color);
    const QRectF textBox(textLeft, box.top(), qMax(0.0, right - textLeft), box.height());
    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(font).elidedText(m_entry.title, Qt::ElideRight, textBox.width()));
}

void NavTile::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    setHovered(true);
}

void NavTile::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHovered(false);
}

void NavTile::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        navigateTo(this, m_entry); // a refused tile gets its refusal from navigateTo
    QWidget::mouseReleaseEvent(event);
}

// ---- column ---------------------------------------------------------------

SideBarWidget::SideBarWidget(int activeIndex, QWidget* parent)
    : QWidget(parent)
    , m_activeIndex(activeIndex) {
    setObjectName(QStringLiteral("sideBar"));
    setFixedWidth(kWidth);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor::fromRgba(kBackground));
    setPalette(pal);
    SidebarCache::ensure();

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 16, 12, 12);
    column->setSpacing(8);

    // Header: the logo in a small white box, the product name and the role line.
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(4, 0, 4, 6);
    row->setSpacing(10);
    auto* logo = new QLabel(header);
    logo->setFixedSize(40, 40);
    logo->setAlignment(Qt::AlignCenter);
    logo->setStyleSheet(QStringLiteral("background: white; border-radius: 10px;"));
    const QPixmap picture(QStringLiteral(":/images/logo.png"));
    if (!picture.isNull())
        logo->setPixmap(picture.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    else
        logo->setPixmap(kitPixmap(KitIcon::Inventory, QColor::fromRgba(kBackground), 24));
    row->addWidget(logo);
    auto* names = new QVBoxLayout;
    names->setSpacing(1);
    auto* product = new QLabel(kProductName, header);
    product->setTextFormat(Qt::PlainText);
    product->setFont(kitFont(17, 800));
    product->setStyleSheet(QStringLiteral("color: white;"));
    names->addWidget(product);
    m_role = new QLabel(header);
    m_role->setObjectName(QStringLiteral("sideBarRole"));
    m_role->setTextFormat(Qt::PlainText);
    m_role->setFont(kitFont(11.5));
    m_role->setStyleSheet(QStringLiteral("color: rgba(255,255,255,150);"));
    m_role->setMinimumWidth(10);
    const QString role = sidebarRoleLine();
    m_role->setText(QFontMetrics(m_role->font()).elidedText(role, Qt::ElideRight, kWidth - 100));
    m_role->setToolTip(role);
    names->addWidget(m_role);
    row->addLayout(names, 1);
    column->addWidget(header);

    // Headings and tiles in a scrolling list that takes the free height.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // When the entries do not fit (a 768 px high screen), a light bar on the dark side shows there is more.
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setObjectName(QStringLiteral("sideBarScroll"));
    scroll->setStyleSheet(QStringLiteral(
        "QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"
        "QScrollBar:vertical { background: rgba(255,255,255,18); width: 8px; margin: 0; border-radius: 4px; }"
        "QScrollBar::handle:vertical { background: rgba(255,255,255,120); border-radius: 4px; min-height: 32px; }"
        "QScrollBar::handle:vertical:hover { background: rgba(255,255,255,170); }"
        "QScrollBar::add-line, QScrollBar::sub-line, QScrollBar::add-page, QScrollBar::sub-page "
        "{ background: none; width: 0; height: 0; }"));
    auto* list = new QWidget;
    auto* items = new QVBoxLayout(list);
    items->setContentsMargins(0, 0, 0, 0);
    items->setSpacing(1);
    const bool subUser = session().isSubUser;
    const QList<NavEntry>& entries = navEntries();
    for (int i = 0; i < entries.size(); ++i) {
        const NavEntry& entry = entries[i];
        if (subUser && entry.adminOnly)
            continue;
        if (!entry.section.isEmpty()) {
            auto* heading = new QLabel(entry.section.toUpper(), list);
            heading->setObjectName(QStringLiteral("navSection"));
            heading->setTextFormat(Qt::PlainText);
            heading->setFont(kitFont(10.5, 700));
            heading->setStyleSheet(QStringLiteral("color: rgba(255,255,255,105); padding: 9px 10px 3px 10px;"));
            items->addWidget(heading);
            m_sections << heading;
        }
        auto* tile = new NavTile(entry, i, i == activeIndex, checkPermission(entry.title), list);
        items->addWidget(tile);
        m_tiles << tile;
        if (i == activeIndex) {
            // On a short window a screen low in the list (journal, reports) keeps its entry in view.
            QPointer<NavTile> active(tile);
            connect(scroll->verticalScrollBar(), &QScrollBar::rangeChanged, scroll, [scroll, active] {
                if (active)
                    scroll->ensureWidgetVisible(active, 0, 8);
            });
        }
    }
    items->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);

    m_credit = new QLabel(this);
    m_credit->setObjectName(QStringLiteral("sideBarCredit"));
    m_credit->setTextFormat(Qt::PlainText);
    m_credit->setAlignment(Qt::AlignCenter);
    m_credit->setWordWrap(true);
    m_credit->setFont(kitFont(11));
    m_credit->setStyleSheet(QStringLiteral("color: rgba(255,255,255,110);"));
    m_credit->setMaximumHeight(QFontMetrics(m_credit->font()).lineSpacing() * 2 + 2);
    column->addWidget(m_credit);
    connect(&SidebarCache::instance(), &SidebarCache::creditReady, this, &SideBarWidget::updateCredit);
    updateCredit();
}

void SideBarWidget::updateCredit() {
    m_credit->setText(creditLineText(SidebarCache::instance().credit()));
}

QStringList SideBarWidget::sectionHeadings() const {
    QStringList list;
    for (const QLabel* l : m_sections)
        list << l->text();
    return list;
}

QString SideBarWidget::roleLine() const {
    return m_role->toolTip();
}

QString SideBarWidget::creditLine() const {
    return m_credit->text();
}

} // namespace tindrel::shell
