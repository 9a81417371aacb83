#pragma once

// Expenses and income with their categories (nodes "Expense", "Income",
// "Expense Category", "Income Category"). Every field is text; entries keep
// no key and are found again by name, amount and date.

#include "core/util/json.h"

#include <QString>

namespace tindrel {

struct ExpenseModel {
    QString expenseDate;
    QString category;
    QString expanseFor; // what the expense is for
    QString paymentType;
    QString account;
    QString amount;
    QString referenceNo;
    QString note;

    static ExpenseModel fromJson(const Json& json);
    Json toJson() const;
};

struct IncomeModel {
    QString incomeDate;
    QString category;
    QString incomeFor; // where the income comes from
    QString paymentType;
    QString account;
    QString amount;
    QString referenceNo;
    QString note;

    static IncomeModel fromJson(const Json& json);
    Json toJson() const;
};

struct ExpenseCategoryModel {
    QString categoryName;
    QString categoryDescription;

    static ExpenseCategoryModel fromJson(const Json& json);
    Json toJson() const;
};

struct IncomeCategoryModel {
    QString categoryName;
    QString categoryDescription;

    static IncomeCategoryModel fromJson(const Json& json);
    Json toJson() const;
};

} // namespace tindrel
