#include "repository/party_writes.h"

#include "core/http/cloud_request.h"
#include "core/http/db_paths.h"
#include "core/session.h"
#include "core/util/clock.h"
#include "core/util/numbers.h"
#include "model/party_rules.h"
#include "repository/database_write.h"
#include "repository/exact_writes.h"
#include "repository/node_reader.h"

namespace tindrel::PartyWrites {

namespace {

// Paths are built outside the coroutines: GCC 12 mishandles an initializer
// list inside a co_await expression.
QStringList pathOf(const QString& node, const QString& key = {}) {
    QStringList path(node);
    if (!key.isNull())
        path.append(key);
    return path;
}

const QString kCustomers = QString::fromUtf8("Customers");

// Each entry of `node` (an object of entries), in written order; false when
// the answer is not such a node (null counts as no entries).
bool forEachEntry(const QString& node, const HttpResponse& answer,
                  const std::function<void(const std::string& key, Json&& value)>& visit) {
    repository::WalkCount count;
    try {
        repository::walkEntries(
            node, QByteArrayView(answer.body), false,
            [&](const std::string& key, Json&& value) {
                visit(key, std::move(value));
                return true;
            },
            count);
    } catch (const std::exception&) {
        return false;
    }
    return true;
}

QString textOf(const Json& entry, const char* field) {
    const Json* value = findMember(entry, field);
    return value ? textualForm(value) : QString();
}

} // namespace

bool mayManageParties() {
    return session().finalUserRoleModel.partiesPermission;
}

QCoro::Task<PartyLookup> findParty(QString phone) {
    PartyLookup out;
    HttpResponse answer;
    try {
        answer = co_await CloudRequest::get(DbPath::shop(pathOf(kCustomers)));
    } catch (const std::exception&) {
        co_return out; // Failed, no answer
    }
    out.status = answer.status;
    if (answer.status != 200)
        co_return out;
    QString key;
    Json entry;
    const bool read = forEachEntry(kCustomers, answer, [&](const std::string& k, Json&& value) {
        if (value.is_object() && textOf(value, "phoneNumber") == phone) {
            key = fromStdString(k); // the last match wins, as everywhere else
            entry = std::move(value);
        }
    });
    if (!read)
        co_return out;
    out.outcome = key.isEmpty() ? PartyLookup::Outcome::Missing : PartyLookup::Outcome::Found;
    out.key = key;
    out.entry = std::move(entry);
    co_return out;
}

QCoro::Task<WriteResult> createParty(CustomerModel party, QString key) {
    if (key.isEmpty())
        key = ExactWrites::newKey();
    co_return co_await ExactWrites::create(pathOf(kCustomers), key, party.toJson());
}

QCoro::Task<PartyEditResult> editParty(QString key, CustomerModel former, CustomerModel edited) {
    PartyEditResult out;
    if (!isValidKey(key)) {
        out.party = WriteResult::badInput();
        co_return out;
    }
    // A PATCH of an entry deleted meanwhile would leave a party without due behind: check it is there.
    HttpResponse there;
    try {
        there = co_await CloudRequest::get(DbPath::shop(pathOf(kCustomers, key)));
    } catch (const std::exception&) {
        out.party = WriteResult::noAnswer();
        co_return out;
    }
    if (there.status != 200) {
        out.party = WriteResult::refused(there.status);
        co_return out;
    }
    const std::optional<Json> entry = parseJson(QByteArrayView(there.body));
    if (!entry || !entry->is_object()) {
        out.party = WriteResult::refused(404);
        co_return out;
    }
    Json fields = Json::object();
    fields["customerName"] = jsonString(edited.customerName);
    fields["phoneNumber"] = jsonString(edited.phoneNumber);
    fields["type"] = jsonString(edited.type);
    fields["profilePicture"] = jsonString(edited.profilePicture);
    fields["emailAddress"] = jsonString(edited.emailAddress);
    fields["customerAddress"] = jsonString(edited.customerAddress);
    fields["time"] = Clock::currentMSecsSinceEpoch();
    out.party = co_await DatabaseWrite::patch(DatabaseWrite::Base::Shop, pathOf(kCustomers, key), fields);
    if (!out.party.ok())
        co_return out;
    out.carryOver = WriteResult::written(200);
    if (edited.phoneNumber == former.phoneNumber && edited.customerName == former.customerName)
        co_return out;

    // The sales and purchases carry a copy of their party's name and phone.
    const QString node =
        former.isSupplier() ? QString::fromUtf8("Purchase Transition") : QString::fromUtf8("Sales Transition");
    HttpResponse answer;
    try {
        answer = co_await CloudRequest::get(DbPath::shop(pathOf(node)));
    } catch (const std::exception&) {
        out.carryOver = WriteResult::noAnswer();
        co_return out;
    }
    if (answer.status != 200) {
        out.carryOver = WriteResult::refused(answer.status);
        co_return out;
    }
    QStringList keys;
    const bool read = forEachEntry(node, answer, [&](const std::string& k, Json&& value) {
        if (value.is_object() && textOf(value, "customerPhone") == former.phoneNumber)
            keys.append(fromStdString(k));
    });
    if (!read) {
        out.carryOver = WriteResult::refused(answer.status);
        co_return out;
    }
    Json carried = Json::object();
    carried["customerName"] = jsonString(edited.customerName);
    carried["customerPhone"] = jsonString(edited.phoneNumber);
    // One at a time and awaited, so a failure is known and the rest is done by the next save.
    for (const QString& entryKey : keys) {
        const WriteResult r = co_await DatabaseWrite::patch(DatabaseWrite::Base::Shop, pathOf(node, entryKey), carried);
        if (!r.ok()) {
            out.carryOver = r;
            co_return out;
        }
        ++out.carried;
    }
    co_return out;
}

QCoro::Task<PartyDeleteResult> deleteParty(QString phone) {
    PartyDeleteResult out;
    if (!mayManageParties()) {
        out.outcome = PartyDeleteResult::Outcome::NotAllowed;
        out.write = WriteResult::badInput();
        co_return out;
    }
    const PartyLookup found = co_await findParty(phone);
    if (found.outcome == PartyLookup::Outcome::Failed) {
        out.write = found.status ? WriteResult::refused(found.status) : WriteResult::noAnswer();
        co_return out;
    }
    if (!found.found()) {
        out.outcome = PartyDeleteResult::Outcome::NotFound;
        out.write = WriteResult::refused(404);
        co_return out;
    }
    // Checked on the stored entry, not on the list: a sale may have moved it since. Read as the list
    // reads it: a due that is no number counts as 0, so a party shown "À jour" can go.
    const double balance = toNum(findMember(found.entry, "due"));
    if (balance != 0) {
        out.outcome = PartyDeleteResult::Outcome::HasBalance;
        out.balance = balance;
        out.write = WriteResult::badInput();
        co_return out;
    }
    out.write = co_await DatabaseWrite::remove(DatabaseWrite::Base::Shop, pathOf(kCustomers, found.key));
    out.outcome = out.write.ok() ? PartyDeleteResult::Outcome::Deleted : PartyDeleteResult::Outcome::Failed;
    co_return out;
}

QString deletedText(bool supplier) {
    return supplier ? QString::fromUtf8("Fournisseur supprimé") : QString::fromUtf8("Client supprimé");
}

} // namespace tindrel::PartyWrites
