#include "shell/kit/load_progress_notice.h"

#include "core/util/format.h"
#include "shell/kit/kit_font.h"
#include "shell/theme/colors.h"

#include <QPainter>
#include <QTimer>

namespace tindrel::shell {

namespace {

constexpr int kArc = 14;
constexpr int kPadding = 12;
constexpr int kGap = 8;
constexpr QRgb kArcColor = 0xFF2563EB;

} // namespace

LoadProgressNotice::LoadProgressNotice(const QString& one, const QString& many, const QString& node, QWidget* parent)
    : QWidget(parent)
    , m_one(one)
    , m_many(many)
    , m_node(node)
    , m_delay(new QTimer(this))
    , m_turn(new QTimer(this)) {
    setObjectName(QStringLiteral("loadProgressNotice"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Its room is kept while hidden, so the page does not move when it appears.
    QSizePolicy policy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    policy.setRetainSizeWhenHidden(true);
    setSizePolicy(policy);
    m_delay->setSingleShot(true);
    m_delay->setInterval(kDelayMs);
    connect(m_delay, &QTimer::timeout, this, [this] {
        if (m_running)
            show();
    });
    m_turn->setInterval(40);
    connect(m_turn, &QTimer::timeout, this, [this] {
        m_angle = (m_angle + 24) % 360;
        update();
    });
    hide();
}

QString LoadProgressNotice::text() const {
    if (m_count < 0)
        return QString::fromUtf8("Chargement…");
    return formatQty(m_count) + QLatin1Char(' ') + (m_count <= 1 ? m_one : m_many) + QString::fromUtf8("…");
}

void LoadProgressNotice::start() {
    m_running = true;
    m_count = -1;
    hide();
    m_delay->start();
    refresh();
}

void LoadProgressNotice::setCount(qint64 count) {
    if (!m_running)
        start();
    m_count = qMax<qint64>(0, count);
    refresh();
}

void LoadProgressNotice::finish() {
    m_running = false;
    m_delay->stop();
    m_turn->stop();
    hide();
}

void LoadProgressNotice::recordsRead(const QString& node, qint64 count) {
    if (watches(node))
        setCount(count);
}

void LoadProgressNotice::finished(const QString& node) {
    if (watches(node))
        finish();
}

void LoadProgressNotice::refresh() {
    updateGeometry();
    update();
    if (isVisible() && !m_turn->isActive())
        m_turn->start();
}

QSize LoadProgressNotice::sizeHint() const {
    const QFontMetrics fm(kitFont(13, 500));
    return {kPadding + kArc + kGap + fm.horizontalAdvance(text()) + kPadding, qMax(fm.height(), kArc) + 12};
}

void LoadProgressNotice::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_turn->stop(); // turns again when painted
}

void LoadProgressNotice::paintEvent(QPaintEvent*) {
    if (!m_turn->isActive() && m_running)
        m_turn->start();
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(QPen(QColor::fromRgba(colors::kBorder), 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    const QRectF arc(kPadding, (height() - kArc) / 2.0, kArc, kArc);
    p.setPen(QPen(QColor::fromRgba(colors::kLightFill), 2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(arc);
    p.setPen(QPen(QColor::fromRgba(kArcColor), 2, Qt::SolidLine, Qt::RoundCap));
    p.drawArc(arc, -m_angle * 16, 100 * 16);
    p.setFont(kitFont(13, 500));
    p.setPen(QColor::fromRgba(colors::kStrongText));
    p.drawText(QRect(kPadding + kArc + kGap, 0, width() - kPadding - kArc - kGap, height()),
               Qt::AlignVCenter | Qt::AlignLeft, text());
}

} // namespace tindrel::shell
