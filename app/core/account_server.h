#pragma once

#include "core/util/json.h"
#include "core/write_result.h"

#include <QList>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>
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

// What creating an account gave, in the same terms as a database write.
struct ApiResData {
    std::optional<FbDataApi> data; // none when the server did not create the account
    WriteResult result;
    bool emailInUse = false; // refused because the address already has an account
    QString errorCode;       // the refusal's "error.code" when the server gave one
};

// A reply of the account server that does not have the expected shape.
class ApiFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Client of the account-administration server: creates and deletes the sign-in
// accounts of sub-users with the owner's ID token. Like the repository writes,
// neither call throws nor shows anything: without a signed-in owner nothing is
// sent (BadInput), no answer is NoAnswer, any answer but 200 is Refused.
namespace ApiService {

// The signed-in user's ID token; throws "User not logged in" without one.
QCoro::Task<QString> getToken();
// A 200 whose account record does not read is Refused too.
QCoro::Task<ApiResData> createUser(QString email, QString password);
QCoro::Task<WriteResult> deleteUser(QString uid);

// The account an address and password open, and the shop it was made for.
struct AccountOwner {
    WriteResult result; // Written when the sign-in service accepted them
    QString uid;
    QString shopKey; // empty for an account made by signing up (a shop's owner)
};
// Asks the sign-in service, apart from the app's own session: the answer's
// token is read for its claims and dropped, and the signed-in user stays.
// The account server never says who holds an address it refuses, so this is
// how a create whose answer was lost finds the account it made.
QCoro::Task<AccountOwner> accountOf(QString email, QString password);

} // namespace ApiService

} // namespace tindrel
