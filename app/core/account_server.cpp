#include "account_server.h"

#include "core/auth/cloud_auth.h"
#include "core/cloud_options.h"
#include "core/http/cloud_request.h"

namespace tindrel {

namespace {

const Json& member(const Json& json, const char* key) {
    const Json* v = findMember(json, key);
    if (!v)
        throw ApiFormatError(std::string("missing ") + key);
    return *v;
}

QString text(const Json& json, const char* key) {
    const Json& v = member(json, key);
    if (!v.is_string())
        throw ApiFormatError(std::string("not a text: ") + key);
    return stringValue(v);
}

bool flag(const Json& json, const char* key) {
    const Json& v = member(json, key);
    if (!v.is_boolean())
        throw ApiFormatError(std::string("not a flag: ") + key);
    return v.get<bool>();
}

HttpHeaders headersWith(const QString& token) {
    HttpHeaders h;
    h.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json; charset=UTF-8")));
    h.append(qMakePair(QByteArray("Authorization"), QByteArray("Bearer ") + token.toUtf8()));
    return h;
}

QUrl serverUrl(const char* path) {
    return QUrl(cloudOptions().accountServerUrl + QString::fromLatin1(path));
}

} // namespace

Metadata Metadata::fromJson(const Json& json) {
    if (!json.is_object())
        throw ApiFormatError("metadata is not an object");
    Metadata m;
    const Json* last = findMember(json, "lastSignInTime");
    m.lastSignInTime = last ? *last : Json();
    m.creationTime = text(json, "creationTime");
    const Json* refresh = findMember(json, "lastRefreshTime");
    m.lastRefreshTime = refresh ? *refresh : Json();
    return m;
}

Json Metadata::toJson() const {
    Json j = Json::object();
    j["lastSignInTime"] = lastSignInTime;
    j["creationTime"] = toStdString(creationTime);
    j["lastRefreshTime"] = lastRefreshTime;
    return j;
}

ProviderDatum ProviderDatum::fromJson(const Json& json) {
    if (!json.is_object())
        throw ApiFormatError("provider entry is not an object");
    return {text(json, "uid"), text(json, "email"), text(json, "providerId")};
}

Json ProviderDatum::toJson() const {
    Json j = Json::object();
    j["uid"] = toStdString(uid);
    j["email"] = toStdString(email);
    j["providerId"] = toStdString(providerId);
    return j;
}

UserRecord UserRecord::fromJson(const Json& json) {
    if (!json.is_object())
        throw ApiFormatError("user record is not an object");
    UserRecord r;
    r.uid = text(json, "uid");
    r.email = text(json, "email");
    r.emailVerified = flag(json, "emailVerified");
    r.disabled = flag(json, "disabled");
    r.metadata = Metadata::fromJson(member(json, "metadata"));
    r.tokensValidAfterTime = text(json, "tokensValidAfterTime");
    const Json& providers = member(json, "providerData");
    if (!providers.is_array())
        throw ApiFormatError("providerData is not a list");
    for (const Json& p : providers)
        r.providerData.append(ProviderDatum::fromJson(p));
    return r;
}

Json UserRecord::toJson() const {
    Json j = Json::object();
    j["uid"] = toStdString(uid);
    j["email"] = toStdString(email);
    j["emailVerified"] = emailVerified;
    j["disabled"] = disabled;
    j["metadata"] = metadata.toJson();
    j["tokensValidAfterTime"] = toStdString(tokensValidAfterTime);
    Json list = Json::array();
    for (const ProviderDatum& p : providerData)
        list.push_back(p.toJson());
    j["providerData"] = list;
    return j;
}

FbDataApi FbDataApi::fromJson(const Json& json) {
    return {UserRecord::fromJson(member(json, "userRecord"))};
}

Json FbDataApi::toJson() const {
    Json j = Json::object();
    j["userRecord"] = userRecord.toJson();
    return j;
}

namespace ApiService {

QCoro::Task<QString> getToken() {
    const QString token = co_await CloudAuth::instance().idToken(false);
    if (token.isEmpty())
        throw std::runtime_error("User not logged in");
    co_return token;
}

// Built outside the coroutine: a braced temporary in a co_return leaves members without
// an initializer unset with this compiler.
static ApiResData apiResData(std::optional<FbDataApi> data, WriteResult result) {
    ApiResData out;
    out.data = std::move(data);
    out.result = std::move(result);
    return out;
}

QCoro::Task<ApiResData> createUser(QString email, QString password) {
    QString token;
    try {
        token = co_await getToken();
    } catch (const std::exception&) {
        co_return apiResData(std::nullopt, WriteResult::badInput());
    }
    Json body = Json::object();
    body["email"] = toStdString(email);
    body["password"] = toStdString(password);
    HttpResponse r;
    try {
        r = co_await CloudRequest::post(serverUrl("/create-user"), dumpJson(body), headersWith(token));
    } catch (const RequestError&) {
        co_return apiResData(std::nullopt, WriteResult::noAnswer());
    }
    if (r.status == 200) {
        const std::optional<Json> json = parseJson(QByteArrayView(r.body));
        try {
            if (json && json->is_object())
                co_return apiResData(FbDataApi::fromJson(*json), WriteResult::written(r.status));
        } catch (const ApiFormatError&) {
        }
        co_return apiResData(std::nullopt, WriteResult::refused(r.status));
    }
    ApiResData refused = apiResData(std::nullopt, WriteResult::refused(r.status));
    refused.emailInUse = r.body.contains("The email address is already in use");
    if (const std::optional<Json> json = parseJson(QByteArrayView(r.body)); json && json->is_object()) {
        const auto error = json->find("error");
        if (error != json->end() && error->is_object()) {
            const auto code = error->find("code");
            if (code != error->end() && code->is_string())
                refused.errorCode = fromStdString(code->get<std::string>());
        }
    }
    co_return refused;
}

QCoro::Task<WriteResult> deleteUser(QString uid) {
    QString token;
    try {
        token = co_await getToken();
    } catch (const std::exception&) {
        co_return WriteResult::badInput();
    }
    Json body = Json::object();
    body["uid"] = toStdString(uid);
    HttpResponse r;
    try {
        r = co_await CloudRequest::del(serverUrl("/delete-user"), dumpJson(body), headersWith(token));
    } catch (const RequestError&) {
        co_return WriteResult::noAnswer();
    }
    co_return r.status == 200 ? WriteResult::written(r.status) : WriteResult::refused(r.status);
}

QCoro::Task<AccountOwner> accountOf(QString email, QString password) {
    AccountOwner out;
    const CloudOptions& options = cloudOptions();
    QUrl url(options.authUrl + QStringLiteral("/v1/accounts:signInWithPassword"));
    url.setQuery(QStringLiteral("key=") + QString::fromLatin1(QUrl::toPercentEncoding(options.apiKey)),
                 QUrl::StrictMode);
    Json body = Json::object();
    body["email"] = toStdString(email);
    body["password"] = toStdString(password);
    body["returnSecureToken"] = true;
    password.clear();
    HttpHeaders headers;
    headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json; charset=UTF-8")));
    HttpResponse r;
    try {
        r = co_await CloudRequest::post(url, dumpJson(body), headers);
    } catch (const RequestError&) {
        out.result = WriteResult::noAnswer();
        co_return out;
    }
    const std::optional<Json> json = parseJson(QByteArrayView(r.body));
    if (r.status != 200 || !json || !json->is_object()) {
        out.result = WriteResult::refused(r.status);
        co_return out;
    }
    const Json* uid = findMember(*json, "localId");
    const Json* token = findMember(*json, "idToken");
    if (!uid || !uid->is_string() || !token || !token->is_string()) {
        out.result = WriteResult::refused(r.status);
        co_return out;
    }
    // The claims are the token's middle part; its signature matters to the
    // services, not here, where it only names the shop of an account we made.
    const QList<QByteArray> parts = QByteArray::fromStdString(token->get<std::string>()).split('.');
    if (parts.size() == 3) {
        const QByteArray claims =
            QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        if (const std::optional<Json> c = parseJson(QByteArrayView(claims)); c && c->is_object()) {
            if (const Json* shop = findMember(*c, "shopKey"); shop && shop->is_string())
                out.shopKey = stringValue(*shop);
        }
    }
    out.uid = stringValue(*uid);
    out.result = WriteResult::written(r.status);
    co_return out;
}

} // namespace ApiService
} // namespace tindrel
