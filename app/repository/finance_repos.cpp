#include "finance_repos.h"

#include "repository/node_reader.h"

namespace tindrel {

using repository::NodeSpec;

namespace {

NodeSpec financeNode(const char* node, NodeSpec::Status status, NodeSpec::OnFailure onFailure) {
    NodeSpec spec;
    spec.node = QString::fromUtf8(node);
    spec.status = status;
    spec.onFailure = onFailure;
    return spec;
}

} // namespace

QCoro::Task<QList<ExpenseModel>> ExpenseRepo::getAllExpense() const {
    return repository::readNode<ExpenseModel>(
        financeNode("Expense", NodeSpec::Status::Any, NodeSpec::OnFailure::CaughtEmpty));
}

QCoro::Task<QList<IncomeModel>> IncomeRepo::getAllIncome() const {
    return repository::readNode<IncomeModel>(financeNode("Income", NodeSpec::Status::Any, NodeSpec::OnFailure::Caught));
}

QCoro::Task<QList<ExpenseCategoryModel>> ExpenseCategoryRepo::getAllExpenseCategory() const {
    return repository::readNode<ExpenseCategoryModel>(
        financeNode("Expense Category", NodeSpec::Status::Any, NodeSpec::OnFailure::Caught));
}

QCoro::Task<QList<IncomeCategoryModel>> IncomeCategoryRepo::getAllIncomeCategory() const {
    return repository::readNode<IncomeCategoryModel>(
        financeNode("Income Category", NodeSpec::Status::Require200, NodeSpec::OnFailure::Raise));
}

ExpenseRepo& expenseRepo() {
    static ExpenseRepo repo;
    return repo;
}

IncomeRepo& incomeRepo() {
    static IncomeRepo repo;
    return repo;
}

ExpenseCategoryRepo& expenseCategoryRepo() {
    static ExpenseCategoryRepo repo;
    return repo;
}

IncomeCategoryRepo& incomeCategoryRepo() {
    static IncomeCategoryRepo repo;
    return repo;
}

} // namespace tindrel
