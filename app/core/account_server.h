#pragma once

#include "core/util/json.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>
#include <stdexcept>

namespace tindrel {

struct Metadata {
    Json lastSignInTime; // any value, may be null
    QString creationTime;
    Json lastRefreshTime; // any value, may be null
    static Metadata fromJson(const Json& json);
    Json toJson() const;
};

struct ProviderDatum {
    QString uid;
    QString email;
    QString providerId;
    static ProviderDatum fromJson(const Json& json);
    Json toJson() const;
};

struct UserRecord {
    QString uid;
    QString email;
    bool emailVerified = false;
    bool disabled = false;
    Metadata metadata;
    QString tokensValidAfterTime;
    QList<ProviderDatum> providerData;
    static UserRecord fromJson(const Json& json);
    Json toJson() const;
};

struct FbDataApi {
    UserRecord userRecord;
    static FbDataApi fromJson(const Json& json);
    Json toJson() const;
};

struct ApiResData {
    std::optional<FbDataApi> data; // none when the server did not create the account
};

// A reply of the account server that does not have the expected shape.
class ApiFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Client of the account-administration server: creates and deletes the sign-in
// accounts of sub-users with the owner's ID token.
namespace ApiService {

// The signed-in user's ID token; throws "User not logged in" without one.
QCoro::Task<QString> getToken();
QCoro::Task<ApiResData> createUser(QString email, QString password);
QCoro::Task<bool> deleteUser(QString uid);

} // namespace ApiService

} // namespace tindrel
