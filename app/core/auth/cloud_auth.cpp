#include "cloud_auth.h"

#include "core/platform/platform_services.h"

#include <tindrel/channels/channel_names.h>
#include <tindrel/channels/event_channel.h>

namespace tindrel {

namespace n = channels::names;

namespace {

std::optional<AuthUser> readUser(const QCborValue& v) {
    if (!v.isMap())
        return std::nullopt;
    const QCborMap m = v.toMap();
    AuthUser user{m.value(QString::fromLatin1("uid")).toString(), m.value(QString::fromLatin1("email")).toString()};
    if (user.uid.isEmpty())
        return std::nullopt;
    return user;
}

QCoro::Task<QCborValue> authCall(QString method, QCborMap args) {
    const channels::MethodResult result = co_await PlatformCall(QString::fromLatin1(n::kCloudAuth), method, args);
    if (!result.ok())
        throw AuthException(result.code, result.message);
    co_return result.value;
}

QCoro::Task<AuthCredential> credentialCall(QString method, QString email, QString password) {
    QCborMap args;
    args.insert(QString::fromLatin1("email"), email);
    args.insert(QString::fromLatin1("password"), password);
    const QCborValue v = co_await authCall(method, args);
    const std::optional<AuthUser> user = readUser(v);
    if (!user)
        throw AuthException(QString::fromLatin1("internal-error"), QString::fromLatin1("No user in the answer"));
    co_return AuthCredential{*user, v.toMap().value(QString::fromLatin1("isNewUser")).toBool()};
}

} // namespace

CloudAuth& CloudAuth::instance() {
    static CloudAuth* auth = new CloudAuth();
    return *auth;
}

void CloudAuth::startListening() {
    if (m_listening || !Platform::messenger())
        return;
    m_listening = true;
    channels::EventChannel(Platform::messenger(), QString::fromLatin1(n::kCloudAuthState))
        .listen(
            {}, [this](const QCborValue& event) { applyState(readUser(event)); },
            // An error on the stream leaves nobody signed in as far as the gate knows.
            [this](const QString&, const QString&) { applyState(std::nullopt); });
}

void CloudAuth::applyState(const std::optional<AuthUser>& user) {
    const bool changed =
        !m_stateKnown || user.has_value() != m_user.has_value() || (user && m_user && user->uid != m_user->uid);
    m_user = user;
    m_stateKnown = true;
    if (changed)
        emit authStateChanged();
}

QCoro::Task<AuthCredential> CloudAuth::signInWithEmailAndPassword(QString email, QString password) {
    const AuthCredential credential =
        co_await credentialCall(QString::fromLatin1("signInWithEmailAndPassword"), email, password);
    applyState(credential.user); // the stream says the same a moment later
    co_return credential;
}

QCoro::Task<AuthCredential> CloudAuth::createUserWithEmailAndPassword(QString email, QString password) {
    const AuthCredential credential =
        co_await credentialCall(QString::fromLatin1("createUserWithEmailAndPassword"), email, password);
    applyState(credential.user);
    co_return credential;
}

QCoro::Task<> CloudAuth::sendPasswordResetEmail(QString email) {
    QCborMap args;
    args.insert(QString::fromLatin1("email"), email);
    co_await authCall(QString::fromLatin1("sendPasswordResetEmail"), args);
}

QCoro::Task<> CloudAuth::signOut() {
    co_await authCall(QString::fromLatin1("signOut"), QCborMap());
    applyState(std::nullopt);
}

QCoro::Task<QString> CloudAuth::idToken(bool forceRefresh) {
    QCborMap args;
    args.insert(QString::fromLatin1("forceRefresh"), forceRefresh);
    const channels::MethodResult result =
        co_await PlatformCall(QString::fromLatin1(n::kCloudAuth), QString::fromLatin1("getIdToken"), args);
    if (!result.ok() || !result.value.isString())
        co_return QString();
    co_return result.value.toString();
}

} // namespace tindrel
