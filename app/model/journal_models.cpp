/*
 * Converts a cash-journal entry from and to JSON. Both ways of reading end in the same
 * member-based reader, so an entry obeys the same field rules whether it comes as a Json value or
 * as members. Embedded source records are optional in both directions, and their own types do the
 * converting. The entry's time is the exception to the round trip: it is read as stored but not
 * written back.
 */
#include "model/journal_models.h"

#include "model/record_reading.h"

namespace tindrel {

namespace {

template <typename Record> std::optional<Record> readEmbedded(const Members& object, const char* key) {
    const MemberView value = object.member(key);
    if (!value.present())
        return std::nullopt;
    // A member that is there but is no object fails the whole entry, with the key in the error,
    // where an absent one just gives no record.
    if (value.kind != MemberView::Kind::Object)
        throw RecordReadError(key);
    // A member that already holds a Json value is used in place; otherwise one has to be built
    // from it first.
    if (value.json)
        return Record::fromJson(*value.json);
    return Record::fromJson(value.toJson());
}

// A missing record becomes an explicit null, so its key is in the output either way.
template <typename Record> Json writeEmbedded(const std::optional<Record>& record) {
    return record ? record->toJson() : Json(nullptr);
}

} // namespace

DailyTransactionModel DailyTransactionModel::fromJson(const Json& json) {
    return read(JsonMembers(fields::object(json)));
}

DailyTransactionModel DailyTransactionModel::read(const Members& o) {
    DailyTransactionModel d;
    d.name = fields::textual(o, "name");
    d.date = fields::textual(o, "date");
    d.type = fields::textual(o, "type");
    d.id = fields::textual(o, "id");
    d.total = fields::strictAmount(o, "total");
    d.paymentIn = fields::strictAmount(o, "paymentIn");
    d.paymentOut = fields::strictAmount(o, "paymentOut");
    d.remainingBalance = fields::strictAmount(o, "remainingBalance");
    d.saleTransactionModel = readEmbedded<SaleTransactionModel>(o, "saleTransactionModel");
    d.purchaseTransactionModel = readEmbedded<PurchaseTransactionModel>(o, "purchaseTransactionModel");
    d.purchaseArticleTransactionModel =
        readEmbedded<PurchaseArticleTransactionModel>(o, "purchaseArticleTransactionModel");
    d.dueTransactionModel = readEmbedded<DueTransactionModel>(o, "dueTransactionModel");
    d.incomeModel = readEmbedded<IncomeModel>(o, "incomeModel");
    d.expenseModel = readEmbedded<ExpenseModel>(o, "expenseModel");
    d.time = fields::optionalInteger(o, "time");
    return d;
}

Json DailyTransactionModel::toJson() const {
    Json j = Json::object();
    j["name"] = jsonString(name);
    j["date"] = jsonString(date);
    j["type"] = jsonString(type);
    j["total"] = total;
    j["paymentIn"] = paymentIn;
    j["paymentOut"] = paymentOut;
    j["remainingBalance"] = remainingBalance;
    j["id"] = jsonString(id);
    j["saleTransactionModel"] = writeEmbedded(saleTransactionModel);
    j["purchaseTransactionModel"] = writeEmbedded(purchaseTransactionModel);
    j["purchaseArticleTransactionModel"] = writeEmbedded(purchaseArticleTransactionModel);
    j["dueTransactionModel"] = writeEmbedded(dueTransactionModel);
    j["incomeModel"] = writeEmbedded(incomeModel);
    j["expenseModel"] = writeEmbedded(expenseModel);
    // The `time` field is left aside here: an entry that is read and then written again gets the
    // write stamp, not its old time.
    j["time"] = write::timeStamp();
    return j;
}

} // namespace tindrel
