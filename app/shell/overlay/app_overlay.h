#pragma once

// The app-wide loading and toast overlay and the snack bar at the foot of the
// window. Busy notices stay until the next toast or dismiss() (a tap does not
// end them); one still up after 15 s says that the server is slow to answer
// and offers "Masquer", which gives the window back while the work goes on
// (its outcome still shows as a notice). Toasts stay 2 s unless a time is given.

#include <QPointer>
#include <QString>
#include <QWidget>

class QLabel;
class QTimer;

namespace tindrel::shell {

enum class ToastKind { Busy, Success, Error, Info };
// The snack bar's colour: dark by default, the kit's green for a success, its red for an error.
enum class SnackTone { Neutral, Success, Error };

class AppOverlay : public QWidget {
    Q_OBJECT
public:
    static constexpr int kToastMs = 2000;
    static constexpr int kSnackBarMs = 4000; // screens pass 3000 where they give a time
    // A snack bar shown with this time stays until its close button is pressed.
    static constexpr int kUntilDismissed = -1;
    // How long a busy notice shows its own text before it tells the server is slow.
    static constexpr int kSlowBusyMs = 15000;
    static const QString& slowBusyText();

    // The overlay of `window` (created on first use). The root view installs it
    // on its window; without one, the active window is used.
    static AppOverlay* install(QWidget* window);
    static AppOverlay* instance(QWidget* context = nullptr);

    static void showBusy(const QString& status = {});
    static void dismiss();
    static void showSuccess(const QString& text, int ms = kToastMs);
    static void showError(const QString& text, int ms = kToastMs);
    static void showInfo(const QString& text, int ms = kToastMs);
    static void showSnackBar(const QString& text, int ms = kSnackBarMs, QWidget* context = nullptr,
                             SnackTone tone = SnackTone::Neutral);

    bool busy() const { return m_kind == ToastKind::Busy && m_toastVisible; }
    bool toastVisible() const { return m_toastVisible; }
    ToastKind toastKind() const { return m_kind; }
    QString toastText() const;
    bool snackBarVisible() const;
    QString snackBarText() const;
    SnackTone snackBarTone() const { return m_snackTone; }
    // The button that closes a snack bar shown until dismissed (hidden otherwise).
    QWidget* snackBarCloseButton() const { return m_snackClose; }
    void dismissSnackBar();

    // "Masquer" on a busy notice that has been up for kSlowBusyMs (hidden otherwise).
    QWidget* busyHideButton() const { return m_busyHide; }
    // Tests shorten the wait (0 or below: kSlowBusyMs).
    void setSlowBusyMs(int ms) { m_slowBusyMs = ms; }

    // Bumped by every notice, so a scope knows whether its busy notice is still shown.
    quint64 generation() const { return m_generation; }

    void show(ToastKind kind, const QString& text, int ms);
    void hideToast();
    void snack(const QString& text, int ms, SnackTone tone = SnackTone::Neutral);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    explicit AppOverlay(QWidget* window);
    void relayout();
    void updateMask();
    void busyIsSlow();

    QPointer<QWidget> m_window;
    QWidget* m_toast;
    QLabel* m_toastIcon;
    QLabel* m_toastText;
    QWidget* m_spinner;
    QWidget* m_snack;
    QLabel* m_snackText;
    QWidget* m_snackClose;
    SnackTone m_snackTone = SnackTone::Neutral;
    QTimer* m_toastTimer;
    QTimer* m_snackTimer;
    QTimer* m_slowTimer;
    QWidget* m_busyHide;
    QString m_busyStatus;
    int m_slowBusyMs = 0;
    ToastKind m_kind = ToastKind::Info;
    bool m_toastVisible = false;
    quint64 m_generation = 0;
};

// Shows the busy notice for the life of the object and dismisses it on every
// way out of the scope, failures included, unless a toast has replaced it.
class BusyScope {
public:
    explicit BusyScope(const QString& status = {});
    ~BusyScope();
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    QPointer<AppOverlay> m_overlay;
    quint64 m_generation;
};

} // namespace tindrel::shell
