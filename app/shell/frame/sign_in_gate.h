#pragma once

// The sign-in gate of gated routes, the redirection page it shows while nobody
// is signed in, and the page of a route name outside the table.

#include <QPointer>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace tindrel::shell {

// A centred message over a grey button 30 % of the window wide; the button
// replaces the current page with "/login".
class MessagePage : public QWidget {
    Q_OBJECT
public:
    MessagePage(const QString& message, const QString& buttonLabel, QWidget* parent = nullptr);

    QLabel* messageLabel() const { return m_message; }
    QPushButton* button() const { return m_button; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void fitButton();

    QLabel* m_message;
    QPushButton* m_button;
};

inline const QString kSignInRequiredText = QStringLiteral("Vous devez vous connecter.");
inline const QString kUnknownRouteText = QStringLiteral("Oups erreur détectée...");

// "Vous devez vous connecter." with "Se connecter".
MessagePage* makeRedirectionPage(QWidget* parent = nullptr);
// "Oups erreur détectée..." with "Retour".
MessagePage* makeUnknownRoutePage(QWidget* parent = nullptr);

// isConnected: follows the auth-state stream for as long as it lives and shows
// the screen while a user is signed in, the redirection page otherwise (also
// before the first state is known). The screen is built when a user appears
// and freed when the user signs out; the session globals are not consulted.
class SignInGate : public QWidget {
    Q_OBJECT
public:
    using Factory = std::function<QWidget*()>;
    explicit SignInGate(Factory screen, QWidget* parent = nullptr);

    bool showsScreen() const { return bool(m_screen); }
    QWidget* screen() const { return m_screen; }
    QWidget* redirection() const { return m_redirection; }

private:
    void follow();

    Factory m_factory;
    QPointer<QWidget> m_screen;
    QPointer<QWidget> m_redirection;
};

// The gate around a screen, by the name the route table gives it.
inline SignInGate* isConnected(SignInGate::Factory screen) {
    return new SignInGate(std::move(screen));
}

} // namespace tindrel::shell
