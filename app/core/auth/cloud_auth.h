#pragma once

#include <QObject>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>

namespace tindrel {

struct AuthUser {
    QString uid;
    QString email;
};

struct AuthCredential {
    AuthUser user;
    bool isNewUser = false;
};

// An authentication failure with the platform client's code
// ("user-not-found", "wrong-password", "network-request-failed", ...).
class AuthException : public std::runtime_error {
public:
    AuthException(QString code, QString message)
        : std::runtime_error(message.toStdString())
        , m_code(std::move(code)) {}
    const QString& code() const { return m_code; }

private:
    QString m_code;
};

// App's face of the cloud authentication service. The signed-in user follows
// the service's auth-state stream; tokens stay on the host side.
class CloudAuth : public QObject {
    Q_OBJECT
public:
    static CloudAuth& instance();

    // Subscribes to the auth-state stream (once); the present state comes first.
    void startListening();

    QCoro::Task<AuthCredential> signInWithEmailAndPassword(QString email, QString password);
    QCoro::Task<AuthCredential> createUserWithEmailAndPassword(QString email, QString password);
    QCoro::Task<> sendPasswordResetEmail(QString email);
    QCoro::Task<> signOut();

    // The current user as last reported by the auth-state stream.
    std::optional<AuthUser> currentUser() const { return m_user; }
    bool stateKnown() const { return m_stateKnown; }

    // The ID token, renewed by the service when it has expired; empty when
    // nobody is signed in or the token cannot be had.
    QCoro::Task<QString> idToken(bool forceRefresh = false);

signals:
    // Emitted on every change of the signed-in user (and once for the first state).
    void authStateChanged();

private:
    CloudAuth() = default;
    void applyState(const std::optional<AuthUser>& user);

    std::optional<AuthUser> m_user;
    bool m_stateKnown = false;
    bool m_listening = false;
};

} // namespace tindrel
