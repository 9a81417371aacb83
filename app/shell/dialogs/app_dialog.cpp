/*
 * Opens pop-ups as barrier pages laid over a window and lets coroutines wait for the value a page
 * is closed with. openAppDialog() creates the page, has the builder make its content, then shows
 * and animates it; showAppDialog() adds the wait on the closed signal. Closing marks the page
 * closed, gives focus back, emits the value and only then fades out, after which the page deletes
 * itself, so the builders below hold it through QPointer. The ready-made confirmations are such
 * builders, and BusyButton blocks further presses while its asynchronous action runs.
 */
#include "shell/dialogs/app_dialog.h"

#include "shell/kit/buttons.h"
#include "shell/kit/text_block.h"
#include "shell/theme/colors.h"

#include <QApplication>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <coroutine>

namespace tindrel::shell {

using namespace colors;

namespace {

// Picks the window a page will cover: the one holding the context, else the active one, else the
// first visible top-level widget. For a context inside a page laid over a window, window() gives
// that same window, so a dialog opened from a dialog becomes its sibling, not its child.
QWidget* hostWindow(QWidget* context) {
    if (context)
        return context->window();
    if (QWidget* active = QApplication::activeWindow())
        return active;
    // A page opened without a host is itself a top-level widget, so this fallback skips it rather
    // than make it the host of the next page.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !qobject_cast<DialogPage*>(w))
            return w;
    return nullptr;
}

// Resumes the awaiting coroutine from the event loop once the page has closed.
struct PageClosed {
    QPointer<DialogPage> page;
    QVariant value;

    // The closed signal comes once per page, so waiting on a page that is gone or already closing
    // would never end; the coroutine then goes on at once with an invalid value.
    bool await_ready() const noexcept { return !page || page->isClosing(); }
    void await_suspend(std::coroutine_handle<> handle) {
        // The receiver is qApp, not the page, because the signal may come from the page's
        // destructor. The resume is queued so that the coroutine continues after close() or the
        // destructor has returned, not in the middle of it. The value can be kept in this object
        // because it lives in the suspended coroutine's frame.
        QObject::connect(
            page.data(), &DialogPage::closed, qApp,
            [this, handle](const QVariant& v) {
                value = v;
                QMetaObject::invokeMethod(
                    qApp, [handle] { handle.resume(); }, Qt::QueuedConnection);
            },
            Qt::SingleShotConnection);
    }
    QVariant await_resume() { return value; }
};

} // namespace

// ---- DialogPage ----

DialogPage::DialogPage(QWidget* window, bool barrierDismissible)
    : QWidget(window)
    , m_window(window)
    , m_barrierDismissible(barrierDismissible) {
    setObjectName(QStringLiteral("AppDialogPage"));
    setFocusPolicy(Qt::StrongFocus);
    // Must be read before open() moves the focus into the dialog; close() hands the focus back to
    // this widget if it still exists.
    m_previousFocus = QApplication::focusWidget();
    // On a host the page is a child widget covering it and watches it for resizes. Without one it
    // becomes a frameless window of its own with a fixed starting size.
    if (window) {
        setGeometry(window->rect());
        window->installEventFilter(this);
    } else {
        setWindowFlag(Qt::FramelessWindowHint);
        resize(900, 700);
    }
    setAccessibleName(tr("Ignorer"));
}

DialogPage::~DialogPage() {
    // A page destroyed without close(), for example along with its window, still reports an empty
    // result, otherwise a coroutine waiting in showAppDialog() would stay suspended.
    if (!m_closed) {
        m_closed = true;
        emit closed(QVariant());
    }
}

DialogPage* DialogPage::of(const QWidget* widget) {
    // The search starts at the widget itself, so a page passed in is returned as its own holder.
    for (QObject* o = const_cast<QWidget*>(widget); o; o = o->parent())
        if (auto* page = qobject_cast<DialogPage*>(o))
            return page;
    return nullptr;
}

QList<DialogPage*> DialogPage::openPages(const QWidget* window) {
    QList<DialogPage*> pages;
    const auto collect = [&pages](const QWidget* w) {
        for (DialogPage* p : w->findChildren<DialogPage*>(QString(), Qt::FindDirectChildrenOnly))
            if (!p->isClosing())
                pages << p;
    };
    // With no window given, the search covers the pages that are top-level windows themselves as
    // well as those lying directly on each top-level widget. Pages that are fading out are left
    // out in both cases.
    if (window)
        collect(window);
    else
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* p = qobject_cast<DialogPage*>(w); p && !p->isClosing())
                pages << p;
            collect(w);
        }
    return pages;
}

void DialogPage::setContent(QWidget* content) {
    m_content = content;
    if (!content)
        return;
    // The page takes ownership of the content here. The filter lets the page see the content's
    // layout requests and place it again when its wanted size changes.
    content->setParent(this);
    content->installEventFilter(this);
    content->show();
    placeContent();
}

void DialogPage::placeContent(double scale) {
    if (!m_content)
        return;
    const QRect avail = rect().adjusted(24, 24, -24, -24);
    // A limited maximum width is taken as the wanted width, not just as a cap: a 440 px dialog is
    // 440 px wide even if its size hint is smaller. In a window 400 px wide, 352 px remain between
    // the margins, so it shrinks to 352.
    int w = m_content->maximumWidth() < QWIDGETSIZE_MAX ? m_content->maximumWidth() : m_content->sizeHint().width();
    w = qMax(qMin(w, avail.width()), qMin(m_content->minimumWidth(), avail.width()));
    int h;
    // A fixed height wins, then the height that wrapped text needs at the width just chosen, then
    // the plain size hint. The width must therefore be settled first.
    if (m_content->minimumHeight() == m_content->maximumHeight())
        h = m_content->maximumHeight();
    else if (m_content->hasHeightForWidth())
        h = m_content->heightForWidth(w);
    else
        h = m_content->sizeHint().height();
    h = qMin(h, avail.height());
    const QSize size(qRound(w * scale), qRound(h * scale));
    QRect r(QPoint(0, 0), size);
    r.moveCenter(rect().center());
    m_content->setGeometry(r);
}

void DialogPage::animate(bool opening) {
    // The effect exists only around a transition: the end of the opening removes it, so closing
    // has to create it again.
    if (!m_opacity) {
        m_opacity = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(m_opacity);
    }
    if (m_animation)
        m_animation->stop();
    else
        m_animation = new QVariantAnimation(this);
    m_animation->setDuration(kTransitionMs);
    m_animation->setStartValue(opening ? 0.0 : 1.0);
    m_animation->setEndValue(opening ? 1.0 : 0.0);
    // The same animation object serves both directions. Without dropping the earlier handlers, the
    // end of a closing run would also run the opening's handler, and both would place the content
    // on each frame.
    disconnect(m_animation, nullptr, this, nullptr);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this, opening](const QVariant& v) {
        const double t = v.toDouble(); // 0 closed .. 1 open
        if (m_opacity)
            m_opacity->setOpacity(QEasingCurve(QEasingCurve::OutQuad).valueForProgress(t));
        // Closing runs t from 1 down to 0 through these same formulas. Halfway, at t = 0.5, the
        // opacity is 0.75 and the scale 0.94 + 0.06 * 0.125 = 0.9475. When opening, OutBack goes
        // briefly past 1, so the content grows slightly beyond full size before it settles.
        const double s = opening ? QEasingCurve(QEasingCurve::OutBack).valueForProgress(t)
                                 : QEasingCurve(QEasingCurve::InCubic).valueForProgress(t);
        placeContent(0.94 + 0.06 * s);
    });
    connect(m_animation, &QVariantAnimation::finished, this, [this, opening] {
        if (opening) {
            // Plain painting once in place: sharper text, cheaper frames.
            setGraphicsEffect(nullptr);
            // Removing the effect from the widget deletes it, so the pointer must be cleared or
            // the next animate() would use a dead object.
            m_opacity = nullptr;
            placeContent();
        } else {
            deleteLater();
        }
    });
    m_animation->start();
}

void DialogPage::close(const QVariant& value) {
    if (m_closed)
        return;
    // Set before anything else runs, so a slot on closed or a focus handler that calls close()
    // again returns at once and no second value is sent.
    m_closed = true;
    // The page stays visible during the fade, but clicks already go to what lies beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    if (m_window)
        m_window->removeEventFilter(this);
    if (m_previousFocus)
        m_previousFocus->setFocus();
    // The value is sent before the fade starts, so the opener does not wait for the animation.
    emit closed(value);
    animate(false);
}

bool DialogPage::maybeClose() {
    // The guard is asked only here; a direct close(value) bypasses it. False means that this call
    // closed nothing, either because the guard refused or because the page was already closing.
    if (m_closed || (m_guard && !m_guard()))
        return false;
    close();
    return true;
}

void DialogPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(15, 23, 42, 110));
}

void DialogPage::mousePressEvent(QMouseEvent* event) {
    // Accepted even when the barrier does not dismiss, because an ignored press would travel on to
    // the window beneath.
    event->accept();
    if (m_barrierDismissible)
        maybeClose();
}

void DialogPage::keyPressEvent(QKeyEvent* event) {
    // Keys the dialog's controls leave unused end here instead of reaching the parent window.
    event->accept();
    // Escape closes every dialog, those a tap beside them leaves open included.
    if (event->key() != Qt::Key_Escape)
        return;
    if (m_escapeAction)
        m_escapeAction();
    else
        maybeClose();
}

bool DialogPage::focusNextPrevChild(bool next) {
    QList<QWidget*> chain;
    // The focus chain is a ring through the whole window, so the walk goes once round from the
    // page back to itself and keeps only the dialog's usable tab stops.
    for (QWidget* w = nextInFocusChain(); w && w != this; w = w->nextInFocusChain())
        if (isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(this))
            chain << w;
    if (chain.isEmpty()) {
        setFocus();
        return true;
    }
    const int at = int(chain.indexOf(QApplication::focusWidget()));
    const int count = int(chain.size());
    // Wraps at both ends. With three controls, Tab on the last gives (2 + 1) % 3 = 0, and going
    // back from the first gives (0 + 2) % 3 = 2. If the focus is on none of them, Tab enters at
    // the first and Shift+Tab at the last.
    const int target = at < 0 ? (next ? 0 : count - 1) : (at + (next ? 1 : count - 1)) % count;
    chain.at(target)->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // Returning true tells Qt that the move is done, so the focus does not go on to the window's
    // other widgets.
    return true;
}

bool DialogPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_window && event->type() == QEvent::Resize) {
        setGeometry(m_window->rect());
        placeContent();
    } else if (watched == m_content && event->type() == QEvent::LayoutRequest && !m_animation) {
        placeContent();
    } else if (watched == m_content && event->type() == QEvent::LayoutRequest && m_animation &&
               m_animation->state() != QAbstractAnimation::Running) {
        placeContent();
    }
    return QWidget::eventFilter(watched, event);
}

void DialogPage::open() {
    show();
    raise();
    QWidget* first = m_content ? m_content->nextInFocusChain() : nullptr;
    // Looks for the first widget inside the content that accepts focus. If the chain leaves the
    // content first, the page itself takes the focus, so that Escape still arrives at
    // keyPressEvent().
    while (first && m_content->isAncestorOf(first) && first->focusPolicy() == Qt::NoFocus)
        first = first->nextInFocusChain();
    if (first && m_content->isAncestorOf(first))
        first->setFocus();
    else
        setFocus();
    animate(true);
}

DialogPage* openAppDialog(const DialogBuilder& builder, QWidget* context, bool barrierDismissible) {
    auto* page = new DialogPage(hostWindow(context), barrierDismissible);
    // The builder gets the page before it is shown, so it can connect buttons and set the Escape
    // action or guard in time. Without a builder only the barrier appears.
    page->setContent(builder ? builder(page) : nullptr);
    page->open();
    return page;
}

QCoro::Task<QVariant> showAppDialog(DialogBuilder builder, QWidget* context, bool barrierDismissible) {
    DialogPage* page = openAppDialog(builder, context, barrierDismissible);
    PageClosed closed{QPointer<DialogPage>(page), QVariant()};
    const QVariant value = co_await closed;
    co_return value;
}

} // namespace tindrel::shell

namespace tindrel::shell {

// ---- AppDialog ----

AppDialog::AppDialog(const Options& o, QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("AppDialog"));
    setMaximumWidth(int(o.maxWidth));
    setAttribute(Qt::WA_StyledBackground, false);
    auto* column = new QVBoxLayout(this);
    // The right margin is 8 px narrower than the left so that the close button sits nearer the
    // edge. Content and actions add those 8 px back in their own layouts: 16 + 8 = 24, the same as
    // on the left.
    column->setContentsMargins(24, 20, 16, 20);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setSpacing(0);
    header->setAlignment(Qt::AlignTop);
    auto* badge = new QLabel;
    badge->setObjectName(QStringLiteral("dialogIcon"));
    badge->setFixedSize(42, 42);
    badge->setAlignment(Qt::AlignCenter);
    badge->setPixmap(kitPixmap(o.icon, QColor::fromRgba(o.color), 22, devicePixelRatioF()));
    badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 21px;").arg(css(tint(o.color))));
    header->addWidget(badge, 0, Qt::AlignTop);
    header->addSpacing(14);
    m_title = new QLabel(o.title);
    m_title->setObjectName(QStringLiteral("dialogTitle"));
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    m_title->setContentsMargins(0, 8, 0, 0);
    m_title->setStyleSheet(
        QStringLiteral("color: %1; font-family: Inter; font-size: 18px; font-weight: 700;").arg(css(kStrongText)));
    header->addWidget(m_title, 1, Qt::AlignTop);
    if (o.showClose) {
        m_close = new QToolButton;
        m_close->setObjectName(QStringLiteral("dialogClose"));
        m_close->setIcon(kitIcon(KitIcon::Close, QColor::fromRgba(kMutedText), 22));
        m_close->setIconSize(QSize(22, 22));
        m_close->setToolTip(QStringLiteral("Fermer"));
        m_close->setAutoRaise(true);
        m_close->setCursor(Qt::PointingHandCursor);
        m_close->setFixedSize(40, 40);
        m_close->setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 20px; }"
                                              "QToolButton:hover { background: %1; }")
                                   .arg(css(kLightFill)));
        // The page is looked up at the click, since the dialog may be built without a parent and
        // placed on its page only later by setContent().
        connect(m_close, &QToolButton::clicked, this, [this] {
            if (DialogPage* page = DialogPage::of(this))
                page->maybeClose();
        });
        header->addWidget(m_close, 0, Qt::AlignTop);
    }
    column->addLayout(header);
    column->addSpacing(14);

    m_content = o.content ? o.content : new QWidget;
    auto* contentBox = new QHBoxLayout;
    contentBox->setContentsMargins(0, 0, 8, 0);
    contentBox->addWidget(m_content);
    column->addLayout(contentBox);

    if (!o.actions.isEmpty()) {
        column->addSpacing(22);
        m_actions = new QWidget;
        m_actions->setObjectName(QStringLiteral("dialogActions"));
        auto* row = new QHBoxLayout(m_actions);
        row->setContentsMargins(0, 0, 8, 0);
        row->setSpacing(10);
        row->addStretch(1);
        // Adding the buttons to the layout makes them children of the dialog, so they are
        // destroyed with it.
        for (QWidget* action : o.actions)
            row->addWidget(action);
        column->addWidget(m_actions);
    }
}

void AppDialog::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(rect()), 24, 24);
    p.fillPath(path, Qt::white);
}

// ---- BusyButton ----

BusyButton::BusyButton(const QString& label, QRgb color, Action onPressed, QWidget* parent)
    : QPushButton(label, parent)
    , m_label(label)
    , m_action(std::move(onPressed)) {
    setCursor(Qt::PointingHandCursor);
    styleFilledButton(this, color);
    m_spin = new QVariantAnimation(this);
    m_spin->setStartValue(0.0);
    m_spin->setEndValue(360.0);
    m_spin->setDuration(900);
    // Loops without end; setBusy(false) is what stops it.
    m_spin->setLoopCount(-1);
    connect(m_spin, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    connect(this, &QPushButton::clicked, this, [this] {
        if (!m_busy)
            run();
    });
}

void BusyButton::setBusy(bool busy) {
    if (m_busy == busy)
        return;
    m_busy = busy;
    if (busy) {
        // Holds the current width, as clearing the label would otherwise let the layout shrink the
        // button.
        setMinimumWidth(width());
        setText(QString());
        m_spin->start();
    } else {
        m_spin->stop();
        setText(m_label);
    }
    setEnabled(!busy);
    update();
    emit busyChanged(busy);
}

QCoro::Task<> BusyButton::run() {
    // The action may close the dialog, which destroys this button while the coroutine is
    // suspended. The copied action stays alive in the coroutine's frame, and `self` tells whether
    // the button may still be touched afterwards.
    QPointer<BusyButton> self(this);
    Action action = m_action;
    setBusy(true);
    // The click handler drops the returned task, so nobody further up would see an exception.
    // Catching it here also makes sure the button leaves its busy state.
    try {
        if (action)
            co_await action();
    } catch (const std::exception& e) {
        qWarning("Action of a confirmation failed: %s", e.what());
    } catch (...) {
        qWarning("Action of a confirmation failed");
    }
    if (self)
        self->setBusy(false);
}

void BusyButton::paintEvent(QPaintEvent* event) {
    QPushButton::paintEvent(event);
    if (!m_busy)
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QRectF r(0, 0, 16, 16);
    r.moveCenter(QRectF(rect()).center());
    p.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles in sixteenths of a degree, counter-clockwise, so the minus sign turns
    // the spinner clockwise: at 90 degrees the start is -1440. The arc spans three quarters of the
    // circle.
    const int start = int(-m_spin->currentValue().toDouble() * 16);
    p.drawArc(r, start, 270 * 16);
}

namespace {
QWidget* makeMessage(const QString& message) {
    return makeDialogMessage(message);
}
} // namespace

QCoro::Task<bool> showAppConfirmDialog(QWidget* context, QString title, QString message, QString confirmLabel,
                                       ConfirmAction onConfirm, std::optional<KitIcon> icon) {
    const KitIcon shownIcon = icon.value_or(KitIcon::Delete);
    DialogBuilder builder = [=](DialogPage* page) -> QWidget* {
        QPointer<DialogPage> dialog(page);
        auto* cancel = makeOutlinedButton(QString::fromUtf8("Annuler"));
        cancel->setObjectName(QString::fromLatin1("cancelButton"));
        QObject::connect(cancel, &QPushButton::clicked, page, [dialog] {
            if (dialog)
                dialog->close(false);
        });
        // This lambda is not a coroutine itself; it only passes on the task from onConfirm. With
        // no page or no action it returns a task that ends at once, because calling an empty
        // function would throw.
        auto* confirm = new BusyButton(confirmLabel, kDanger, [dialog, onConfirm]() -> QCoro::Task<> {
            if (dialog && onConfirm)
                return onConfirm(dialog.data());
            return []() -> QCoro::Task<> { co_return; }();
        });
        confirm->setObjectName(QString::fromLatin1("confirmButton"));
        AppDialog::Options o;
        o.title = title;
        o.content = makeMessage(message);
        o.icon = shownIcon;
        o.color = kDanger;
        o.maxWidth = 440;
        o.showClose = true;
        o.actions = {cancel, confirm};
        return new AppDialog(o);
    };
    const QVariant result = co_await showAppDialog(builder, context, true);
    // Escape, the barrier and the close button give an invalid value, which counts as not
    // confirmed. The type check keeps other values that would convert to true, such as a number,
    // from passing as a confirmation.
    co_return result.typeId() == QMetaType::Bool&& result.toBool();
}

QCoro::Task<> alertDialog(QWidget* context, DialogAction onConfirm, DialogAction onCancel) {
    DialogBuilder builder = [=](DialogPage* page) -> QWidget* {
        QPointer<DialogPage> dialog(page);
        auto* cancel = makeOutlinedButton(QString::fromUtf8("Annuler"));
        cancel->setObjectName(QString::fromLatin1("cancelButton"));
        // Shared by the cancel button and Escape, so both leave the dialog the same way. It
        // replaces maybeClose() for Escape, so the page stays open unless onCancel closes it.
        auto cancelled = [dialog, onCancel] {
            if (dialog && onCancel)
                onCancel(dialog.data());
        };
        QObject::connect(cancel, &QPushButton::clicked, page, cancelled);
        page->setEscapeAction(cancelled);
        auto* confirm = makeFilledButton(QString::fromUtf8("Confirmer"), kDanger);
        confirm->setObjectName(QString::fromLatin1("confirmButton"));
        QObject::connect(confirm, &QPushButton::clicked, page, [dialog, onConfirm] {
            if (dialog && onConfirm)
                onConfirm(dialog.data());
        });
        AppDialog::Options o;
        o.title = QString::fromUtf8("Confirmation");
        o.content = makeMessage(QString::fromUtf8("Vous confirmez la suppression ?"));
        o.icon = KitIcon::Warning;
        o.color = kDanger;
        o.maxWidth = 440;
        o.showClose = false;
        o.actions = {cancel, confirm};
        return new AppDialog(o);
    };
    co_await showAppDialog(builder, context, false);
}

QCoro::Task<> showCustomDialog(QWidget* context, DialogAction onValidate) {
    DialogBuilder builder = [=](DialogPage* page) -> QWidget* {
        QPointer<DialogPage> dialog(page);
        auto* frame = new QFrame;
        frame->setObjectName(QString::fromLatin1("customDialog"));
        frame->setMaximumWidth(270);
        // The selector matches the object name set above, which keeps the background and rounding
        // off the labels and buttons inside.
        frame->setStyleSheet(
            QString::fromLatin1("#customDialog { background: rgba(248,248,248,245); border-radius: 14px; }"));
        auto* column = new QVBoxLayout(frame);
        column->setContentsMargins(0, 18, 0, 0);
        column->setSpacing(4);
        auto* title = new QLabel(QString::fromUtf8("Confirmation"));
        title->setTextFormat(Qt::PlainText);
        title->setAlignment(Qt::AlignCenter);
        title->setStyleSheet(
            QString::fromLatin1("font-family: Inter; font-size: 17px; font-weight: 600; color: black;"));
        auto* text = new QLabel(QString::fromUtf8("Vous confirmez ?"));
        text->setTextFormat(Qt::PlainText);
        text->setAlignment(Qt::AlignCenter);
        text->setStyleSheet(
            QString::fromLatin1("font-family: Inter; font-size: 13px; color: black; padding-bottom: 14px;"));
        column->addWidget(title);
        column->addWidget(text);
        auto* row = new QHBoxLayout;
        row->setSpacing(0);
        const QString buttonStyle =
            QString::fromLatin1("QPushButton { border: none; border-top: 1px solid rgba(60,60,67,70); color: #007AFF;"
                                " font-family: Inter; font-size: 17px; min-height: 44px; background: transparent; }"
                                "QPushButton:pressed { background: rgba(0,0,0,20); }");
        auto* close = new QPushButton(QString::fromUtf8("Fermer"));
        close->setObjectName(QString::fromLatin1("closeButton"));
        close->setStyleSheet(buttonStyle);
        auto* validate = new QPushButton(QString::fromUtf8("Valider"));
        validate->setObjectName(QString::fromLatin1("validateButton"));
        // The second rule has the same weight as the first and comes later, so it adds the
        // dividing line despite the earlier "border: none".
        validate->setStyleSheet(buttonStyle +
                                QString::fromLatin1("QPushButton { border-left: 1px solid rgba(60,60,67,70); }"));
        QObject::connect(close, &QPushButton::clicked, page, [dialog] {
            if (dialog)
                dialog->close();
        });
        QObject::connect(validate, &QPushButton::clicked, page, [dialog, onValidate] {
            if (dialog && onValidate)
                onValidate(dialog.data());
        });
        row->addWidget(close);
        row->addWidget(validate);
        column->addLayout(row);
        return frame;
    };
    co_await showAppDialog(builder, context, false);
}

QWidget* makeDialogMessage(const QString& message, QWidget* parent) {
    QFont font(QStringLiteral("Inter"));
    font.setPointSizeF(14.5 * 0.75); // 14.5 px at the standard 96 dpi
    auto* block = new TextBlock(message, font, QColor::fromRgba(kMutedText), 1.45, Qt::AlignLeft, parent);
    block->setObjectName(QStringLiteral("dialogMessage"));
    return block;
}

} // namespace tindrel::shell
