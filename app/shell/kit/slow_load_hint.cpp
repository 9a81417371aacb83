/*
 * Reveals a text and a retry button once a wait has run out. Both start hidden; each show event
 * hides them again and restarts a single-shot timer, and the hide event stops it, so the wait is
 * not counted while the widget is hidden.
 */
#include "shell/kit/slow_load_hint.h"

#include "shell/kit/kit_font.h"
#include "shell/overlay/app_overlay.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace tindrel::shell {

namespace {
// Shared by all hints; 0 or below stands for kAfterMs.
int g_afterMs = 0;
}

void SlowLoadHint::setAfterMs(int ms) {
    g_afterMs = ms;
}

SlowLoadHint::SlowLoadHint(std::function<void()> retry, QWidget* parent)
    : QWidget(parent)
    , m_onRetry(std::move(retry)) {
    setObjectName(QStringLiteral("slowLoadHint"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(8, 4, 8, 4);
    column->setSpacing(6);
    m_text = new QLabel(AppOverlay::slowBusyText(), this);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setFont(kitFont(13, 500));
    m_text->setStyleSheet(QStringLiteral("QLabel { color: #475569; background: transparent; }"));
    m_text->setMaximumWidth(320);
    column->addWidget(m_text, 0, Qt::AlignHCenter);
    m_retry = new QPushButton(QStringLiteral("Réessayer"), this);
    m_retry->setObjectName(QStringLiteral("slowLoadRetry"));
    m_retry->setFocusPolicy(Qt::NoFocus);
    m_retry->setCursor(Qt::PointingHandCursor);
    m_retry->setFont(kitFont(13, 600));
    m_retry->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; color: #2563EB;"
                                          " padding: 2px 6px; } QPushButton:hover { text-decoration: underline; }"));
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (m_onRetry)
            m_onRetry();
    });
    column->addWidget(m_retry, 0, Qt::AlignHCenter);
    // Hidden explicitly, so that showing the parent does not bring them up with it.
    m_text->hide();
    m_retry->hide();
    m_timer = new QTimer(this);
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, [this] {
        m_text->show();
        m_retry->show();
    });
}

bool SlowLoadHint::telling() const {
    // isHidden() reads the label's own flag, not whether it is on screen: a hint that was telling
    // and is then hidden with its page still answers true until it is shown again.
    return !m_text->isHidden();
}

QString SlowLoadHint::text() const {
    return telling() ? m_text->text() : QString();
}

void SlowLoadHint::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    m_text->hide();
    m_retry->hide();
    // The wait is read here, so a new setAfterMs() value applies from the next show and not to a
    // timer already running.
    m_timer->start(g_afterMs > 0 ? g_afterMs : kAfterMs);
}

void SlowLoadHint::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    m_timer->stop();
}

} // namespace tindrel::shell
