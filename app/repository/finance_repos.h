#pragma once

// Expenses and income with their categories. None of these keeps entry keys.

#include "model/finance_models.h"

#include <QList>
#include <qcoro/qcorotask.h>

namespace tindrel {

// Node "Expense".
class ExpenseRepo {
public:
    // Read whatever the status; any failure ends with an empty list.
    QCoro::Task<QList<ExpenseModel>> getAllExpense() const;
};

// Node "Income".
class IncomeRepo {
public:
    // Read whatever the status; a failure ends with the entries read so far.
    QCoro::Task<QList<IncomeModel>> getAllIncome() const;
};

// Node "Expense Category".
class ExpenseCategoryRepo {
public:
    // Read whatever the status; a failure ends with the categories read so far.
    QCoro::Task<QList<ExpenseCategoryModel>> getAllExpenseCategory() const;
};

// Node "Income Category".
class IncomeCategoryRepo {
public:
    // Status 200 only; a failed request or an unreadable answer is thrown.
    QCoro::Task<QList<IncomeCategoryModel>> getAllIncomeCategory() const;
};

ExpenseRepo& expenseRepo();
IncomeRepo& incomeRepo();
ExpenseCategoryRepo& expenseCategoryRepo();
IncomeCategoryRepo& incomeCategoryRepo();

} // namespace tindrel
