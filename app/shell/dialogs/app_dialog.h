#pragma once

// The one way every pop-up opens (showAppDialog), the shared dialog frame
// (AppDialog) and the confirmation of deletions and cancellations
// (showAppConfirmDialog).

#include "shell/kit/icons.h"

#include <QFrame>
#include <QPointer>
#include <QPushButton>
#include <QVariant>
#include <QWidget>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

class QGraphicsOpacityEffect;
class QLabel;
class QToolButton;
class QVariantAnimation;

namespace tindrel::shell {

// A modal page over the whole top-level window: a barrier behind, the content
// centred in front, kept 24 px from the window edges. It is the dialog's own
// context: content closes it through DialogPage::of(widget)->close(value).
class DialogPage : public QWidget {
    Q_OBJECT
public:
    static constexpr int kTransitionMs = 260;

    DialogPage(QWidget* window, bool barrierDismissible);
    ~DialogPage() override;

    // The page that holds `widget`, or null.
    static DialogPage* of(const QWidget* widget);
    // Every page open on `window`, the top one last.
    static QList<DialogPage*> openPages(const QWidget* window = nullptr);

    void setContent(QWidget* content);
    // Shows the page on top with its entrance animation.
    void open();
    QWidget* content() const { return m_content; }
    bool barrierDismissible() const { return m_barrierDismissible; }
    bool isClosing() const { return m_closed; }

    // Closes with `value` (invalid = no value). Only the first close counts.
    void close(const QVariant& value = {});
    // Closes without a value when the guard (if any) agrees; the barrier, the
    // Escape key and the close button of AppDialog go through here.
    bool maybeClose();
    void setCloseGuard(std::function<bool()> guard) { m_guard = std::move(guard); }
    // What Escape does instead of maybeClose() (a dialog whose own cancel action decides).
    void setEscapeAction(std::function<void()> action) { m_escapeAction = std::move(action); }

signals:
    void closed(const QVariant& value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    // Tab moves among the dialog's own controls only, never to the page beneath.
    bool focusNextPrevChild(bool next) override;

private:
    void placeContent(double scale = 1.0);
    void animate(bool opening);

    QPointer<QWidget> m_window;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_previousFocus;
    bool m_barrierDismissible;
    bool m_closed = false;
    std::function<bool()> m_guard;
    std::function<void()> m_escapeAction;
    QGraphicsOpacityEffect* m_opacity = nullptr;
    QVariantAnimation* m_animation = nullptr;
};

using DialogBuilder = std::function<QWidget*(DialogPage* page)>;

// Opens the page on the window of `context` (the active window when null) and
// returns it at once.
DialogPage* openAppDialog(const DialogBuilder& builder, QWidget* context, bool barrierDismissible = true);
// Opens the page and completes with the value it is closed with (invalid for none).
QCoro::Task<QVariant> showAppDialog(DialogBuilder builder, QWidget* context, bool barrierDismissible = true);

template <typename T>
QCoro::Task<std::optional<T>> showAppDialogFor(DialogBuilder builder, QWidget* context,
                                               bool barrierDismissible = true) {
    const QVariant value = co_await showAppDialog(std::move(builder), context, barrierDismissible);
    if (value.isValid() && value.canConvert<T>())
        co_return value.value<T>();
    co_return std::nullopt;
}

// The shared frame: icon in a tinted circle, title, optional close button, the
// content and a right-aligned row of actions.
class AppDialog : public QFrame {
    Q_OBJECT
public:
    struct Options {
        QString title;
        QWidget* content = nullptr;
        KitIcon icon = KitIcon::Info;
        QRgb color = 0xFF16A34A;
        QList<QWidget*> actions;
        double maxWidth = 440;
        bool showClose = true;
    };

    explicit AppDialog(const Options& options, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return m_title; }
    QToolButton* closeButton() const { return m_close; }
    QWidget* content() const { return m_content; }
    QWidget* actionRow() const { return m_actions; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* m_title = nullptr;
    QToolButton* m_close = nullptr;
    QWidget* m_content = nullptr;
    QWidget* m_actions = nullptr;
};

// A filled button that runs an asynchronous action and shows a spinner, disabled,
// until the action ends; a failure only returns it to idle.
class BusyButton : public QPushButton {
    Q_OBJECT
public:
    using Action = std::function<QCoro::Task<>()>;
    BusyButton(const QString& label, QRgb color, Action onPressed, QWidget* parent = nullptr);

    bool isBusy() const { return m_busy; }

signals:
    void busyChanged(bool busy);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QCoro::Task<> run();
    void setBusy(bool busy);

    QString m_label;
    Action m_action;
    bool m_busy = false;
    QVariantAnimation* m_spin = nullptr;
};

// The muted message text of confirmations: 14.5 px, line height 1.45, plain text.
QWidget* makeDialogMessage(const QString& message, QWidget* parent = nullptr);

// A red AppDialog asking to confirm; "Annuler" closes with false, the confirm
// button runs `onConfirm` (which closes the dialog itself). True only when the
// action closes the dialog with true.
using ConfirmAction = std::function<QCoro::Task<>(DialogPage* dialog)>;
QCoro::Task<bool> showAppConfirmDialog(QWidget* context, QString title, QString message, QString confirmLabel,
                                       ConfirmAction onConfirm, std::optional<KitIcon> icon = std::nullopt);

// The delete confirmation: "Confirmation", "Vous confirmez la suppression ?",
// not closed by a tap outside; the given actions close it.
using DialogAction = std::function<void(DialogPage* dialog)>;
QCoro::Task<> alertDialog(QWidget* context, DialogAction onConfirm, DialogAction onCancel);

// The plain confirmation "Vous confirmez ?" with "Fermer" and "Valider";
// "Valider" runs the action and leaves the dialog open unless the action closes it.
QCoro::Task<> showCustomDialog(QWidget* context, DialogAction onValidate);

} // namespace tindrel::shell
