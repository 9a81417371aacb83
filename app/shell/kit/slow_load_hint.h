#pragma once

// Under a loading animation: nothing for the first 15 s, then what is
// happening ("Le serveur met du temps à répondre. Vérifiez votre connexion
// internet.") and "Réessayer". It counts from each time it is shown, so a
// loading view that comes back starts again from nothing.

#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QTimer;

namespace tindrel::shell {

class SlowLoadHint : public QWidget {
    Q_OBJECT
public:
    static constexpr int kAfterMs = 15000;

    explicit SlowLoadHint(std::function<void()> retry, QWidget* parent = nullptr);

    // The text and the button are shown.
    bool telling() const;
    QPushButton* retryButton() const { return m_retry; }
    QString text() const;
    // Tests shorten the wait (0 or below: kAfterMs).
    static void setAfterMs(int ms);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QLabel* m_text;
    QPushButton* m_retry;
    QTimer* m_timer;
    std::function<void()> m_onRetry;
};

} // namespace tindrel::shell
