#include "repository/user_role_writes.h"

#include "core/http/cloud_request.h"
#include "core/http/db_paths.h"
#include "repository/database_write.h"
#include "repository/exact_writes.h"

namespace tindrel::UserRoleWrites {

namespace {

using DatabaseWrite::Base;

QStringList shopRoles() {
    return {QStringLiteral("User Role")};
}
QStringList sharedRoles() {
    return DbPath::node(QStringLiteral("Admin Panel/User Role"));
}

// One entry: an empty key is refused by the path check, so it never stands for the whole node.
QStringList entry(QStringList node, const QString& key) {
    node.append(key.isNull() ? QStringLiteral("") : key);
    return node;
}

// What the role dialogs change; the e-mail and the account ids stay as created.
Json roleChanges(const UserRoleModel& r) {
    Json j = Json::object();
    j["userTitle"] = toStdString(r.userTitle);
    j["salePermission"] = r.salePermission;
    j["partiesPermission"] = r.partiesPermission;
    j["purchasePermission"] = r.purchasePermission;
    j["purchaseArticlePermission"] = r.purchaseArticlePermission;
    j["purchaseArticleListPermission"] = r.purchaseArticleListPermission;
    j["productPermission"] = r.productPermission;
    j["articlePermission"] = r.articlePermission;
    j["profileEditPermission"] = r.profileEditPermission;
    j["addExpensePermission"] = r.addExpensePermission;
    j["lossProfitPermission"] = r.lossProfitPermission;
    j["dueListPermission"] = r.dueListPermission;
    j["stockPermission"] = r.stockPermission;
    j["reportsPermission"] = r.reportsPermission;
    j["salesListPermission"] = r.salesListPermission;
    j["purchaseListPermission"] = r.purchaseListPermission;
    j["userRoleName"] = toStdString(r.userRoleName.value_or(QString()));
    j["dailyTransActionPermission"] = r.dailyTransActionPermission;
    j["incomePermission"] = r.incomePermission;
    j["ledgerPermission"] = r.ledgerPermission;
    return j;
}

Json newRole(UserRoleModel role) {
    role.keyId.reset(); // the key is the entry's name, never a field of it
    return role.toJson();
}

const QByteArray kNullEtag("null_etag");

// Rounds of one index create, and how many of them may go unanswered.
constexpr int kMaxRounds = 6;
constexpr int kMaxUnclearRounds = 2;

// The value as the database keeps it: members without order, nulls dropped.
nlohmann::json kept(const Json& value) {
    if (value.is_object()) {
        nlohmann::json out = nlohmann::json::object();
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!it.value().is_null())
                out[it.key()] = kept(it.value());
        }
        return out;
    }
    return nlohmann::json::parse(value.dump());
}

WriteResult unclearOr(bool unclear, WriteResult definite) {
    return unclear ? WriteResult::noAnswer() : definite;
}

enum class Stored { Absent, Same, Different, Unknown };

// Whether the index holds `record` under `key`, asked as the owner may ask: its
// own entries, by query.
QCoro::Task<Stored> storedShared(QString key, Json record, QString databaseId) {
    QUrl url;
    try {
        url = DbPath::root(sharedRoles());
    } catch (const InvalidPathError&) {
        co_return Stored::Unknown;
    }
    url.setQuery(QStringLiteral("orderBy=%1&equalTo=%2")
                     .arg(QString::fromLatin1(QUrl::toPercentEncoding(QStringLiteral("\"databaseId\""))),
                          QString::fromLatin1(QUrl::toPercentEncoding(dumpJsonText(jsonString(databaseId))))),
                 QUrl::StrictMode);
    HttpResponse answer;
    try {
        answer = co_await CloudRequest::get(url);
    } catch (const RequestError&) {
        co_return Stored::Unknown;
    }
    if (answer.status != 200)
        co_return Stored::Unknown;
    const std::optional<Json> entries = parseJson(QByteArrayView(answer.body));
    if (!entries || !(entries->is_object() || entries->is_null()))
        co_return Stored::Unknown;
    const Json* there = entries->is_object() ? findMember(*entries, toStdString(key)) : nullptr;
    if (!there)
        co_return Stored::Absent;
    co_return kept(*there) == kept(record) ? Stored::Same : Stored::Different;
}

} // namespace

QCoro::Task<WriteResult> postShopRole(UserRoleModel role) {
    return DatabaseWrite::post(Base::Shop, shopRoles(), newRole(std::move(role)));
}

QCoro::Task<WriteResult> createShopRole(QString key, UserRoleModel role) {
    return ExactWrites::create(shopRoles(), std::move(key), newRole(std::move(role)));
}

QCoro::Task<WriteResult> createSharedRole(QString key, UserRoleModel role) {
    QUrl url;
    try {
        if (!isValidKey(key))
            co_return WriteResult::badInput();
        url = DbPath::root(entry(sharedRoles(), key));
    } catch (const InvalidPathError&) {
        co_return WriteResult::badInput();
    }
    const QString databaseId = role.databaseId;
    const Json record = newRole(std::move(role));
    const QByteArray body = dumpJson(record);
    bool conditional = true; // nothing there yet
    bool unclear = false;    // an attempt may have been stored without our hearing of it
    int unclearRounds = 0;
    for (int round = 0; round < kMaxRounds; ++round) {
        HttpHeaders headers;
        if (conditional)
            headers.append({QByteArray("if-match"), kNullEtag});
        HttpResponse answer;
        try {
            answer = co_await CloudRequest::put(url, body, headers);
        } catch (const RequestError&) {
            // The next round's conditional write finds out whether this one was stored.
            unclear = true;
            if (++unclearRounds >= kMaxUnclearRounds)
                co_return WriteResult::noAnswer();
            continue;
        }
        if (answer.ok())
            co_return WriteResult::written(answer.status, key);
        // The condition fails on an entry already there, and the owner, who may not read
        // it, is answered 401 rather than 412 then. An unanswered attempt re-sent by the
        // request helper ends the same way: only the query can tell.
        if (answer.status != 401 && answer.status != 412)
            co_return unclearOr(unclear, WriteResult::refused(answer.status));
        switch (co_await storedShared(key, record, databaseId)) {
        case Stored::Same:
            co_return WriteResult::written(200, key);
        case Stored::Different:
            // Our own earlier attempt (keys are never reused), made before the form
            // changed: what the form holds now replaces it.
            conditional = false;
            continue;
        case Stored::Absent:
            if (!unclear)
                co_return WriteResult::refused(answer.status);
            // No earlier attempt was stored: one more try tells a real refusal.
            unclear = false;
            conditional = true;
            continue;
        case Stored::Unknown:
            break;
        }
        co_return unclearOr(unclear, WriteResult::refused(answer.status));
    }
    co_return unclearOr(unclear, WriteResult::refused(412));
}

QCoro::Task<WriteResult> patchShopRole(QString key, UserRoleModel role) {
    return DatabaseWrite::patch(Base::Shop, entry(shopRoles(), key), roleChanges(role));
}

QCoro::Task<WriteResult> patchSharedRole(QString key, UserRoleModel role) {
    return DatabaseWrite::patch(Base::Root, entry(sharedRoles(), key), roleChanges(role));
}

QCoro::Task<WriteResult> deleteShopRole(QString key) {
    return DatabaseWrite::remove(Base::Shop, entry(shopRoles(), key));
}

QCoro::Task<WriteResult> deleteSharedRole(QString key) {
    return DatabaseWrite::remove(Base::Root, entry(sharedRoles(), key));
}

} // namespace tindrel::UserRoleWrites
