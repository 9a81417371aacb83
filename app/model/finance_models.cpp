#include "model/finance_models.h"

#include "model/record_reading.h"

namespace tindrel {

namespace {

template <typename Category> Category readCategory(const Json& json) {
    const Json& o = fields::object(json);
    Category c;
    c.categoryName = fields::requiredText(o, "categoryName");
    c.categoryDescription = fields::requiredText(o, "categoryDescription");
    fields::integerOrAbsent(o, "time");
    return c;
}

Json writeCategory(const QString& name, const QString& description) {
    Json j = Json::object();
    j["categoryName"] = jsonString(name);
    j["categoryDescription"] = jsonString(description);
    j["time"] = write::timeStamp();
    return j;
}

} // namespace

ExpenseModel ExpenseModel::fromJson(const Json& json) {
    const Json& o = fields::object(json);
    ExpenseModel e;
    e.expenseDate = fields::textual(o, "expenseDate");
    e.category = fields::textual(o, "category");
    e.account = fields::textual(o, "account");
    e.amount = fields::textual(o, "amount");
    e.expanseFor = fields::textual(o, "expanseFor");
    e.paymentType = fields::textual(o, "paymentType");
    e.referenceNo = fields::textual(o, "referenceNo");
    e.note = fields::textual(o, "note");
    fields::integerOrAbsent(o, "time");
    return e;
}

Json ExpenseModel::toJson() const {
    Json j = Json::object();
    j["expenseDate"] = jsonString(expenseDate);
    j["category"] = jsonString(category);
    j["account"] = jsonString(account);
    j["amount"] = jsonString(amount);
    j["expanseFor"] = jsonString(expanseFor);
    j["paymentType"] = jsonString(paymentType);
    j["referenceNo"] = jsonString(referenceNo);
    j["note"] = jsonString(note);
    j["time"] = write::timeStamp();
    return j;
}

IncomeModel IncomeModel::fromJson(const Json& json) {
    const Json& o = fields::object(json);
    IncomeModel i;
    i.incomeDate = fields::textual(o, "incomeDate");
    i.category = fields::textual(o, "category");
    i.account = fields::textual(o, "account");
    i.amount = fields::textual(o, "amount");
    i.incomeFor = fields::textual(o, "incomeFor");
    i.paymentType = fields::textual(o, "paymentType");
    i.referenceNo = fields::textual(o, "referenceNo");
    i.note = fields::textual(o, "note");
    fields::integerOrAbsent(o, "time");
    return i;
}

Json IncomeModel::toJson() const {
    Json j = Json::object();
    j["incomeDate"] = jsonString(incomeDate);
    j["category"] = jsonString(category);
    j["account"] = jsonString(account);
    j["amount"] = jsonString(amount);
    j["incomeFor"] = jsonString(incomeFor);
    j["paymentType"] = jsonString(paymentType);
    j["referenceNo"] = jsonString(referenceNo);
    j["note"] = jsonString(note);
    j["time"] = write::timeStamp();
    return j;
}

ExpenseCategoryModel ExpenseCategoryModel::fromJson(const Json& json) {
    return readCategory<ExpenseCategoryModel>(json);
}

Json ExpenseCategoryModel::toJson() const {
    return writeCategory(categoryName, categoryDescription);
}

IncomeCategoryModel IncomeCategoryModel::fromJson(const Json& json) {
    return readCategory<IncomeCategoryModel>(json);
}

Json IncomeCategoryModel::toJson() const {
    return writeCategory(categoryName, categoryDescription);
}

} // namespace tindrel
