// Cloud authentication: e-mail and password accounts over the identity-toolkit
// REST interface, the secure-token refresh, and the auth-state stream. Tokens
// live in memory only; passwords are sent once and never kept.
#include "cloud_settings.h"
#include "method_service.h"
#include "services.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>
#include <QUrlQuery>
#include <memory>
#include <optional>
#include <tindrel/channels/channel_names.h>
#include <tindrel/channels/event_channel.h>

namespace tindrel::host {

using namespace tindrel::channels;

namespace {

// Applies to each request separately, through the transfer timeout set in send().
constexpr int kTimeoutMs = 30000;
// A token this close to its expiry is renewed rather than handed out.
constexpr qint64 kRefreshMarginSecs = 60;

// The whole session. It is filled by signIn(), renewed in place by getIdToken() and dropped by
// setUser(std::nullopt).
struct SignedInUser {
    QString uid;
    QString email;
    QString idToken;
    QString refreshToken;
    // A UTC moment worked out on arrival from the lifetime in seconds that the server sends.
    QDateTime expiresAt;
};

// What send() passes to its callback. An HTTP error such as 400 still counts as answered; status
// and body mean something only then.
struct Outcome {
    bool answered = false; // false: no answer at all (network, time-out)
    int status = 0;
    QJsonObject body;
};

} // namespace

// The REST error names, as the platform client reports them to the app.
QString authErrorCode(const QString& restMessage) {
    // "WEAK_PASSWORD : Password should be at least 6 characters"
    const QString name = restMessage.section(QLatin1Char(':'), 0, 0).trimmed();
    // INVALID_LOGIN_CREDENTIALS maps to itself on purpose of the lookup: without the entry, the
    // fallback below would turn it into "invalid-login-credentials".
    static const QHash<QString, QString> table{
        {"EMAIL_NOT_FOUND", "user-not-found"},
        {"INVALID_PASSWORD", "wrong-password"},
        {"INVALID_LOGIN_CREDENTIALS", "INVALID_LOGIN_CREDENTIALS"},
        {"EMAIL_EXISTS", "email-already-in-use"},
        {"WEAK_PASSWORD", "weak-password"},
        {"INVALID_EMAIL", "invalid-email"},
        {"MISSING_EMAIL", "invalid-email"},
        {"MISSING_PASSWORD", "missing-password"},
        {"USER_DISABLED", "user-disabled"},
        {"TOO_MANY_ATTEMPTS_TRY_LATER", "too-many-requests"},
        {"INVALID_ID_TOKEN", "invalid-user-token"},
        {"TOKEN_EXPIRED", "user-token-expired"},
        {"INVALID_REFRESH_TOKEN", "invalid-user-token"},
        {"USER_NOT_FOUND", "user-not-found"},
        {"OPERATION_NOT_ALLOWED", "operation-not-allowed"},
    };
    const auto it = table.constFind(name);
    if (it != table.constEnd())
        return *it;
    // Reached when the error body was missing, was not JSON or carried no message.
    if (name.isEmpty())
        return QStringLiteral("internal-error");
    // An unlisted name is still passed on in the same style: "SOME_NEW_ERROR" becomes
    // "some-new-error".
    return name.toLower().replace(QLatin1Char('_'), QLatin1Char('-'));
}

namespace {

// Keeps one signed-in user and serves it in two ways: as answers to method calls and as events on
// the state stream. Requests are asynchronous; each callback answers its own ResultSink and
// changes the session through setUser(), except for a token renewal, which edits the tokens in
// place because the user stays the same.
class HostedAuthService : public QObject {
public:
    explicit HostedAuthService(PluginRegistrar* registrar)
        : QObject(registrar->owner())
        , m_methods(new MethodService(registrar, names::kCloudAuth)) {
        m_methods->on("signInWithEmailAndPassword", [this](const MethodCall& c, ResultSink r) {
            signIn(QStringLiteral("accounts:signInWithPassword"), c, std::move(r), false);
        });
        m_methods->on("createUserWithEmailAndPassword", [this](const MethodCall& c, ResultSink r) {
            signIn(QStringLiteral("accounts:signUp"), c, std::move(r), true);
        });
        // Needs no signed-in user and leaves the session as it is.
        m_methods->on("sendPasswordResetEmail", [this](const MethodCall& c, ResultSink r) {
            QJsonObject body{{"requestType", "PASSWORD_RESET"}, {"email", c.arg("email").toString()}};
            postJson(accountsUrl(QStringLiteral("accounts:sendOobCode")), body, [r](const Outcome& o) {
                if (!answerFailure(o, r))
                    r.success(true);
            });
        });
        // Purely local: no request is sent. A listener receives the null state before the caller
        // gets its answer.
        m_methods->on("signOut", [this](const MethodCall&, ResultSink r) {
            setUser(std::nullopt);
            r.success(true);
        });
        m_methods->on("currentUser", [this](const MethodCall&, ResultSink r) { r.success(userValue()); });
        m_methods->on("getIdToken", [this](const MethodCall& c, ResultSink r) {
            getIdToken(c.arg("forceRefresh").toBool(false), std::move(r));
        });

        EventChannel(registrar->messenger(), names::kCloudAuthState)
            .setStreamHandler(
                {[this](const QCborValue&, std::shared_ptr<EventSink> sink) -> std::optional<MethodResult> {
                     // There is one slot, so a later listener takes the place of the earlier one.
                     m_stateSink = std::move(sink);
                     m_stateSink->success(userValue()); // the present state first
                     return std::nullopt;
                 },
                 [this](const QCborValue&) { m_stateSink.reset(); }});
    }

private:
    // Only the uid and e-mail leave through this map, for both currentUser and the stream; the
    // tokens stay out of it.
    QCborValue userValue() const {
        if (!m_user)
            return QCborValue(nullptr);
        return QCborMap{{QStringLiteral("uid"), m_user->uid}, {QStringLiteral("email"), m_user->email}};
    }

    void setUser(std::optional<SignedInUser> user) {
        // True for signing in, signing out and switching to another uid. Signing in again as the
        // same user replaces the tokens without an event.
        const bool changed = user.has_value() != m_user.has_value() || (user && m_user && user->uid != m_user->uid);
        // Must come before the event, because userValue() reads the stored user.
        m_user = std::move(user);
        if (changed && m_stateSink)
            m_stateSink->success(userValue());
    }

    // The settings are loaded on each call, so the address and key are those in force when the
    // request is made.
    QUrl accountsUrl(const QString& action) const {
        const QCborMap settings = loadCloudSettings();
        QUrl url(settings.value(QStringLiteral("authUrl")).toString() + QStringLiteral("/v1/") + action);
        QUrlQuery q;
        // Encoded beforehand because QUrlQuery does not escape characters such as "+" or "&" by
        // itself in the way a query value needs.
        q.addQueryItem(QStringLiteral("key"), QString::fromLatin1(QUrl::toPercentEncoding(
                                                  settings.value(QStringLiteral("apiKey")).toString())));
        url.setQuery(q);
        return url;
    }

    QUrl tokenUrl() const {
        const QCborMap settings = loadCloudSettings();
        QUrl url(settings.value(QStringLiteral("secureTokenUrl")).toString() + QStringLiteral("/v1/token"));
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("key"), QString::fromLatin1(QUrl::toPercentEncoding(
                                                  settings.value(QStringLiteral("apiKey")).toString())));
        url.setQuery(q);
        return url;
    }

    // Answers the caller with the mapped error when the outcome is a failure.
    static bool answerFailure(const Outcome& o, const ResultSink& r) {
        // A true return means the call has been answered and the caller must stop; false means r
        // is still unused.
        if (!o.answered) {
            r.error(QStringLiteral("network-request-failed"), QStringLiteral("A network error occurred"));
            return true;
        }
        if (o.status >= 200 && o.status < 300)
            return false;
        // Each missing level of error.message reads as an empty object or string, so a body of
        // another shape ends up as "internal-error".
        const QString message = o.body.value("error").toObject().value("message").toString();
        r.error(authErrorCode(message), message.section(QLatin1Char(':'), 0, 0).trimmed());
        return true;
    }

    // Serves both signing in and creating an account. The two differ in the REST action and in
    // isNew, which is only echoed in the answer.
    void signIn(const QString& action, const MethodCall& c, ResultSink r, bool isNew) {
        QJsonObject body{{"email", c.arg("email").toString()},
                         {"password", c.arg("password").toString()},
                         {"returnSecureToken", true}};
        postJson(accountsUrl(action), body, [this, r, isNew](const Outcome& o) {
            if (answerFailure(o, r))
                return;
            SignedInUser user;
            user.uid = o.body.value("localId").toString();
            user.email = o.body.value("email").toString();
            user.idToken = o.body.value("idToken").toString();
            user.refreshToken = o.body.value("refreshToken").toString();
            // The lifetime arrives as text, so "3600" sets the expiry one hour ahead. Missing or
            // unreadable text counts as 0, which makes the next getIdToken() renew at once.
            user.expiresAt = QDateTime::currentDateTimeUtc().addSecs(o.body.value("expiresIn").toString().toLongLong());
            // A success status alone is not enough. Without a uid and an ID token the call fails
            // and the previous session, if there was one, stays.
            if (user.uid.isEmpty() || user.idToken.isEmpty()) {
                r.error(QStringLiteral("internal-error"),
                        QStringLiteral("Incomplete answer from the authentication service"));
                return;
            }
            // Stored before answering, so by the time the caller hears of success, currentUser and
            // the stream already show this user.
            setUser(user);
            r.success(QCborMap{{QStringLiteral("uid"), user.uid},
                               {QStringLiteral("email"), user.email},
                               {QStringLiteral("isNewUser"), isNew}});
        });
    }

    // Answers null when nobody is signed in, the stored token while it is fresh enough, and
    // otherwise the result of a renewal request. Forcing skips the freshness test.
    void getIdToken(bool force, ResultSink r) {
        if (!m_user) {
            r.success(QCborValue(nullptr));
            return;
        }
        const qint64 left = QDateTime::currentDateTimeUtc().secsTo(m_user->expiresAt);
        // With 61 seconds left the stored token is returned; with 60 it is renewed. An expired
        // token gives a negative number and is renewed too.
        if (!force && left > kRefreshMarginSecs) {
            r.success(m_user->idToken);
            return;
        }
        QUrlQuery form;
        form.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("refresh_token"));
        // Percent-encoded so that a "+", "&" or "=" inside the token is not read as form syntax:
        // "a+b" travels as "a%2Bb".
        form.addQueryItem(QStringLiteral("refresh_token"),
                          QString::fromLatin1(QUrl::toPercentEncoding(m_user->refreshToken)));
        // Remembers whose token is being renewed, since the user may change before the reply
        // arrives.
        const QString uid = m_user->uid;
        send(tokenUrl(), "application/x-www-form-urlencoded", form.query(QUrl::FullyEncoded).toUtf8(),
             [this, r, uid](const Outcome& o) {
                 // Without this test, a late reply could write one user's tokens into another
                 // user's session, or dereference an empty optional after signing out.
                 if (!m_user || m_user->uid != uid) {
                     r.success(QCborValue(nullptr)); // signed out meanwhile
                     return;
                 }
                 if (!o.answered) {
                     r.error(QStringLiteral("network-request-failed"), QStringLiteral("A network error occurred"));
                     return;
                 }
                 if (o.status < 200 || o.status >= 300) {
                     // The refresh token no longer works: the session is over.
                     answerFailure(o, r);
                     // Other failures, such as 503, are reported but keep the session, so a later
                     // call can try again. On a 400 the caller gets its error before the stream
                     // shows null.
                     if (o.status == 400)
                         setUser(std::nullopt);
                     return;
                 }
                 m_user->idToken = o.body.value("id_token").toString();
                 // Falls back to the token already held when the reply brings no replacement.
                 m_user->refreshToken = o.body.value("refresh_token").toString(m_user->refreshToken);
                 m_user->expiresAt =
                     QDateTime::currentDateTimeUtc().addSecs(o.body.value("expires_in").toString().toLongLong());
                 r.success(m_user->idToken);
             });
    }

    void postJson(const QUrl& url, const QJsonObject& body, std::function<void(const Outcome&)> done) {
        send(url, "application/json", QJsonDocument(body).toJson(QJsonDocument::Compact), std::move(done));
    }

    // Posts the body and calls done once when the reply finishes, whether it succeeded or not. It
    // never answers a channel call itself; that is left to done.
    void send(const QUrl& url, const QByteArray& contentType, const QByteArray& body,
              std::function<void(const Outcome&)> done) {
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
        request.setTransferTimeout(kTimeoutMs);
        QNetworkReply* reply = m_network.post(request, body);
        // Passing this as the context drops the connection when the service is destroyed, so
        // callbacks that captured it cannot run afterwards.
        connect(reply, &QNetworkReply::finished, this, [reply, done = std::move(done)] {
            // Deferred because the reply is still emitting its signal here; deleting it directly
            // would destroy the sender in mid-call.
            reply->deleteLater();
            Outcome o;
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            // The attribute exists only once an HTTP response has come in. A failed name lookup or
            // refused connection leaves answered false.
            if (status.isValid()) {
                o.answered = true;
                o.status = status.toInt();
                // A body that is not a JSON object becomes an empty one, so the readers above see
                // missing fields rather than a parse error.
                o.body = QJsonDocument::fromJson(reply->readAll()).object();
            }
            done(o);
        });
    }

    // A child of the registrar's owner, not of this object, so it is not deleted here.
    MethodService* m_methods;
    QNetworkAccessManager m_network;
    std::optional<SignedInUser> m_user;
    // Null while nobody listens. Changes made then send no event, and the next listener is given
    // the state on connecting.
    std::shared_ptr<EventSink> m_stateSink;
};

} // namespace

void HostedAuthPlugin::registerWithRegistrar(PluginRegistrar* registrar) {
    // The pointer is not kept, because the registrar's owner is the parent and deletes the
    // service.
    new HostedAuthService(registrar);
}

} // namespace tindrel::host
