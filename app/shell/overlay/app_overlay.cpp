/*
 * Shows toasts, blocking busy notices and snack bars over a window, with one overlay per top-level
 * window, made on first use. The static calls find the overlay and pass to show() or snack(),
 * which set the content, restart the timers and then place everything with relayout(). Toast and
 * busy notice share one panel, so a new one replaces the last, while the snack bar has its own
 * widget and timer. A generation number, raised whenever the panel is shown or hidden, lets a
 * BusyScope end only the notice it started.
 */
#include "shell/overlay/app_overlay.h"

#include "core/connectivity.h"
#include "shell/kit/figure_kit.h"
#include "shell/kit/icons.h"
#include "shell/theme/colors.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace tindrel::shell {

using namespace colors;

namespace {

const char* kOverlayName = "AppOverlay";

// A white arc turning once per 900 ms.

QWidget* fallbackWindow() {
    // The active window comes first; without one, the first visible top-level window serves. With
    // neither, the result is null and the static calls show nothing.
    if (QWidget* w = QApplication::activeWindow())
        return w->window();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            return w;
    return nullptr;
}

} // namespace

AppOverlay::AppOverlay(QWidget* window)
    : QWidget(window)
    , m_window(window) {
    setObjectName(QString::fromLatin1(kOverlayName));
    // This attribute covers the children too, so the page under the overlay stays usable. show()
    // lifts it for a busy notice, which also lets the hide button in the panel take clicks.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);

    m_toast = new QWidget(this);
    m_toast->setObjectName(QStringLiteral("toast"));
    m_toast->setAttribute(Qt::WA_StyledBackground);
    m_toast->setStyleSheet(QStringLiteral("#toast { background: rgba(15,23,42,230); border-radius: 14px; }"));
    auto* column = new QVBoxLayout(m_toast);
    column->setContentsMargins(22, 18, 22, 18);
    column->setSpacing(10);
    m_spinner = new ArcSpinner(Qt::white, 36, 3, 4, m_toast);
    m_toastIcon = new QLabel(m_toast);
    m_toastIcon->setAlignment(Qt::AlignCenter);
    m_toastText = new QLabel(m_toast);
    m_toastText->setObjectName(QStringLiteral("toastText"));
    m_toastText->setTextFormat(Qt::PlainText);
    m_toastText->setWordWrap(true);
    m_toastText->setAlignment(Qt::AlignCenter);
    m_toastText->setStyleSheet(QStringLiteral("color: white; font-family: Inter; font-size: 14px;"));
    column->addWidget(m_spinner, 0, Qt::AlignHCenter);
    column->addWidget(m_toastIcon, 0, Qt::AlignHCenter);
    column->addWidget(m_toastText);
    auto* hideBusy = new QPushButton(QStringLiteral("Masquer"), m_toast);
    hideBusy->setObjectName(QStringLiteral("busyHide"));
    hideBusy->setCursor(Qt::PointingHandCursor);
    hideBusy->setStyleSheet(QStringLiteral("QPushButton { color: white; background: rgba(255,255,255,38);"
                                           " border: 1px solid rgba(255,255,255,90); border-radius: 8px;"
                                           " padding: 6px 16px; font-family: Inter; font-size: 13px; }"
                                           "QPushButton:hover { background: rgba(255,255,255,64); }"));
    // Hiding takes away only the notice; the work behind it is not told. It also raises the
    // generation, so when the scope of that work ends later, it leaves any newer notice alone.
    connect(hideBusy, &QPushButton::clicked, this, [this] {
        if (busy())
            hideToast();
    });
    // Stays hidden until busyIsSlow() shows it, so a short wait offers no button.
    hideBusy->hide();
    column->addWidget(hideBusy, 0, Qt::AlignHCenter);
    m_busyHide = hideBusy;
    m_toast->hide();

    // A child of the window, not of the overlay, which lets clicks through: its close button must take them.
    m_snack = new QWidget(window);
    m_snack->setObjectName(QStringLiteral("snackBar"));
    m_snack->setAttribute(Qt::WA_StyledBackground);
    auto* row = new QHBoxLayout(m_snack);
    row->setContentsMargins(16, 14, 16, 14);
    m_snackText = new QLabel(m_snack);
    m_snackText->setObjectName(QStringLiteral("snackBarText"));
    m_snackText->setTextFormat(Qt::PlainText);
    m_snackText->setWordWrap(true);
    m_snackText->setStyleSheet(QStringLiteral("color: white; font-family: Inter; font-size: 14px;"));
    row->addWidget(m_snackText, 1);
    auto* close = new QToolButton(m_snack);
    close->setObjectName(QStringLiteral("snackBarClose"));
    close->setIcon(kitIcon(KitIcon::Close, Qt::white, 18));
    close->setToolTip(QStringLiteral("Fermer"));
    close->setAccessibleName(QStringLiteral("Fermer"));
    close->setCursor(Qt::PointingHandCursor);
    close->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 4px; }"
                                        "QToolButton:hover { background: rgba(255,255,255,40); border-radius: 8px; }"));
    connect(close, &QToolButton::clicked, this, &AppOverlay::dismissSnackBar);
    row->addWidget(close, 0, Qt::AlignVCenter);
    m_snackClose = close;
    m_snack->hide();

    m_toastTimer = new QTimer(this);
    m_toastTimer->setSingleShot(true);
    connect(m_toastTimer, &QTimer::timeout, this, &AppOverlay::hideToast);
    m_snackTimer = new QTimer(this);
    m_snackTimer->setSingleShot(true);
    connect(m_snackTimer, &QTimer::timeout, m_snack, &QWidget::hide);
    m_slowTimer = new QTimer(this);
    m_slowTimer->setSingleShot(true);
    connect(m_slowTimer, &QTimer::timeout, this, &AppOverlay::busyIsSlow);

    // The overlay is in no layout, so it learns of the window's size changes through this filter.
    window->installEventFilter(this);
    setGeometry(window->rect());
    // Named with its class because the overlay's own show(), which takes a kind, a text and a
    // time, hides the inherited one.
    QWidget::show();
}

AppOverlay* AppOverlay::install(QWidget* window) {
    if (!window)
        return nullptr;
    // Any widget may be given; its top-level window carries the overlay. The search by name among
    // direct children then makes repeated calls return the same overlay instead of stacking new
    // ones.
    window = window->window();
    if (auto* existing = window->findChild<AppOverlay*>(QString::fromLatin1(kOverlayName), Qt::FindDirectChildrenOnly))
        return existing;
    return new AppOverlay(window);
}

AppOverlay* AppOverlay::instance(QWidget* context) {
    QWidget* window = context ? context->window() : fallbackWindow();
    return window ? install(window) : nullptr;
}

void AppOverlay::showBusy(const QString& status) {
    if (auto* o = instance())
        o->show(ToastKind::Busy, status, 0);
}
void AppOverlay::dismiss() {
    if (auto* o = instance())
        o->hideToast();
}
void AppOverlay::showSuccess(const QString& text, int ms) {
    if (auto* o = instance())
        o->show(ToastKind::Success, text, ms);
}
void AppOverlay::showError(const QString& text, int ms) {
    if (auto* o = instance())
        o->show(ToastKind::Error, text, ms);
}
void AppOverlay::showInfo(const QString& text, int ms) {
    if (auto* o = instance())
        o->show(ToastKind::Info, text, ms);
}
void AppOverlay::showSnackBar(const QString& text, int ms, QWidget* context, SnackTone tone) {
    if (auto* o = instance(context))
        o->snack(text, ms, tone);
}

QString AppOverlay::toastText() const {
    return m_toastVisible ? m_toastText->text() : QString();
}
bool AppOverlay::snackBarVisible() const {
    // Asks whether the bar was hidden explicitly, so it still counts as shown while its window is
    // not on screen.
    return !m_snack->isHidden();
}
QString AppOverlay::snackBarText() const {
    return snackBarVisible() ? m_snackText->text() : QString();
}

const QString& AppOverlay::slowBusyText() {
    static const QString text = QStringLiteral("Le serveur met du temps à répondre. ") + kOfflineText;
    return text;
}

void AppOverlay::show(ToastKind kind, const QString& text, int ms) {
    // Raised even when one busy notice replaces another. With nested scopes, the outer holds 1 and
    // the inner 2; the inner's end hides the panel and makes it 3, so the outer's end finds no
    // match and does nothing.
    ++m_generation;
    m_kind = kind;
    m_toastVisible = true;
    m_toastText->setText(text);
    m_toastText->setVisible(!text.isEmpty());
    m_busyHide->hide();
    // The slow timer of an earlier busy notice must not fire into this one; only a busy notice
    // starts it again.
    m_slowTimer->stop();
    if (kind == ToastKind::Busy) {
        m_busyStatus = text;
        m_slowTimer->start(m_slowBusyMs > 0 ? m_slowBusyMs : kSlowBusyMs);
    }
    m_spinner->setVisible(kind == ToastKind::Busy);
    m_toastIcon->setVisible(kind != ToastKind::Busy);
    if (kind != ToastKind::Busy) {
        const KitIcon icon = kind == ToastKind::Success ? KitIcon::CheckCircle
                             : kind == ToastKind::Error ? KitIcon::Error
                                                        : KitIcon::Info;
        m_toastIcon->setPixmap(kitPixmap(icon, Qt::white, 34, devicePixelRatioF()));
    }
    // A busy notice holds input back; toasts let it through.
    setAttribute(Qt::WA_TransparentForMouseEvents, kind != ToastKind::Busy);
    m_toast->show();
    // A timer left from the previous toast would hide this one early. A busy notice ignores `ms`,
    // and a toast with 0 or less stays until it is replaced or hidden.
    m_toastTimer->stop();
    if (kind != ToastKind::Busy && ms > 0)
        m_toastTimer->start(ms);
    relayout();
    raise();
    update();
}

void AppOverlay::busyIsSlow() {
    if (!busy())
        return;
    // Said in place of the status, not as a new notice: the generation stays,
    // so the scope that showed it still ends it.
    m_toastText->setText(m_busyStatus.isEmpty() ? slowBusyText() : m_busyStatus + QLatin1Char('\n') + slowBusyText());
    // A notice without a status had its label hidden by show(), so it must be made visible for the
    // slow text.
    m_toastText->setVisible(true);
    m_busyHide->show();
    relayout();
    update();
}

void AppOverlay::hideToast() {
    ++m_generation;
    m_toastVisible = false;
    m_toastTimer->stop();
    m_slowTimer->stop();
    m_busyHide->hide();
    m_toast->hide();
    setAttribute(Qt::WA_TransparentForMouseEvents, true);
    update();
}

void AppOverlay::snack(const QString& text, int ms, SnackTone tone) {
    m_snackTone = tone;
    const QRgb fill = tone == SnackTone::Success ? kPrimary : tone == SnackTone::Error ? kDanger : kStrongText;
    m_snack->setStyleSheet(QStringLiteral("#snackBar { background: %1; border-radius: 12px; }").arg(css(fill)));
    m_snackText->setText(text);
    const bool untilDismissed = ms == kUntilDismissed;
    // The close button appears only on a bar without a time limit; the others leave by their
    // timer. That special value is tested before the `ms > 0` fallback below, which gives the
    // default time.
    m_snackClose->setVisible(untilDismissed);
    m_snack->show();
    m_snackTimer->stop();
    if (!untilDismissed)
        m_snackTimer->start(ms > 0 ? ms : kSnackBarMs);
    relayout();
    raise();
    // The bar is a sibling of the overlay, so it is raised last to lie above it and keep its
    // button within reach.
    m_snack->raise();
}

void AppOverlay::dismissSnackBar() {
    m_snackTimer->stop();
    m_snack->hide();
}

void AppOverlay::relayout() {
    if (m_window)
        setGeometry(m_window->rect());
    // In a window 1000 px wide the panel may take 320 px and its text 276, the 44 being the two
    // side margins of 22. At 300 px wide they become 252 and 208.
    const int maxToast = qMin(320, width() - 48);
    m_toastText->setMaximumWidth(qMax(100, maxToast - 44));
    m_toast->adjustSize();
    // The lower bound is applied last, so the panel keeps at least 120 by 60 even where the window
    // leaves less.
    QRect t(QPoint(0, 0), m_toast->sizeHint().boundedTo(QSize(maxToast, height())).expandedTo(QSize(120, 60)));
    t.moveCenter(rect().center());
    m_toast->setGeometry(t);

    // Keeps 24 px free on each side up to a width of 720: a window of 1000 gives 720, starting at
    // x = 140. The height follows the wrapped text at that width, or the size hint when the layout
    // gives no height for a width.
    const int snackWidth = qMax(100, qMin(width() - 48, 720));
    const int snackHeight = m_snack->layout()->heightForWidth(snackWidth) > 0
                                ? m_snack->layout()->heightForWidth(snackWidth)
                                : m_snack->sizeHint().height();
    m_snack->setGeometry((width() - snackWidth) / 2, height() - snackHeight - 24, snackWidth, snackHeight);
}

bool AppOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window) {
        if (event->type() == QEvent::Resize)
            relayout();
        else if (event->type() == QEvent::ChildAdded && (m_toastVisible || snackBarVisible())) {
            // ChildAdded arrives while the new child is still being set up, so raising waits for
            // the event loop. The two calls run in the order queued, which leaves the snack bar on
            // top.
            QMetaObject::invokeMethod(this, &QWidget::raise, Qt::QueuedConnection);
            QMetaObject::invokeMethod(m_snack, &QWidget::raise, Qt::QueuedConnection);
        }
    }
    // The window's events are only watched, and go on to it as usual.
    return QWidget::eventFilter(watched, event);
}

void AppOverlay::paintEvent(QPaintEvent*) {
    if (!busy())
        return;
    QPainter p(this);
    // A light black veil, 40 of 255, dims the page during a busy notice; for toasts the overlay
    // paints nothing of its own.
    p.fillRect(rect(), QColor(0, 0, 0, 40));
}

void AppOverlay::mousePressEvent(QMouseEvent* event) {
    // A tap does not end a busy notice; it only stops the click reaching the page.
    event->accept();
}

BusyScope::BusyScope(const QString& status) {
    AppOverlay::showBusy(status);
    // Read after showBusy(), which raises the generation; read earlier, the number would never
    // match at the end. Without a window there is no overlay, and the destructor does nothing.
    m_overlay = AppOverlay::instance();
    m_generation = m_overlay ? m_overlay->generation() : 0;
}

BusyScope::~BusyScope() {
    if (m_overlay && m_overlay->generation() == m_generation)
        m_overlay->hideToast();
}

} // namespace tindrel::shell
