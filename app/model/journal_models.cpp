#include "model/journal_models.h"

#include "model/record_reading.h"

namespace tindrel {

namespace {

template <typename Record> std::optional<Record> readEmbedded(const Json& object, const char* key) {
    const Json* value = findMember(object, key);
    if (!value || value->is_null())
        return std::nullopt;
    if (!value->is_object())
        throw RecordReadError(key);
    return Record::fromJson(*value);
}

template <typename Record> Json writeEmbedded(const std::optional<Record>& record) {
    return record ? record->toJson() : Json(nullptr);
}

} // namespace

DailyTransactionModel DailyTransactionModel::fromJson(const Json& json) {
    const Json& o = fields::object(json);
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
    fields::integerOrAbsent(o, "time");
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
    j["time"] = write::timeStamp();
    return j;
}

} // namespace tindrel
