#include "transaction_repos.h"

#include "repository/node_reader.h"

namespace tindrel {

using repository::NodeSpec;

namespace {

NodeSpec movementNode(const char* node, NodeSpec::Status status, bool keepKey, NodeSpec::OnFailure onFailure) {
    NodeSpec spec;
    spec.node = QString::fromLatin1(node);
    spec.status = status;
    spec.keepKey = keepKey;
    spec.onFailure = onFailure;
    return spec;
}

} // namespace

QCoro::Task<QList<SaleTransactionModel>> TransitionRepo::getAllTransition() const {
    SalesRead read = co_await readAllTransition();
    co_return std::move(read.sales);
}

QCoro::Task<SalesRead> TransitionRepo::readAllTransition() const {
    NodeSpec spec = movementNode("Sales Transition", NodeSpec::Status::Any, true, NodeSpec::OnFailure::Caught);
    spec.failureLogTag = QStringLiteral("getAllTransition");
    const auto failure = std::make_shared<std::exception_ptr>();
    spec.caughtFailure = failure;
    SalesRead read;
    read.sales = co_await repository::readNode<SaleTransactionModel>(spec);
    read.failure = *failure;
    co_return read;
}

QCoro::Task<QList<SaleTransactionModel>> TransitionRepo::readNewest(int count) const {
    NodeSpec spec = movementNode("Sales Transition", NodeSpec::Status::Require200, true, NodeSpec::OnFailure::Raise);
    spec.query = {{QStringLiteral("orderBy"), QStringLiteral("\"$key\"")},
                  {QStringLiteral("limitToLast"), QString::number(qMax(1, count))}};
    return repository::readNode<SaleTransactionModel>(std::move(spec));
}

QCoro::Task<QList<PurchaseTransactionModel>> PurchaseTransitionRepo::getAllTransition() const {
    return repository::readNode<PurchaseTransactionModel>(
        movementNode("Purchase Transition", NodeSpec::Status::Require200, true, NodeSpec::OnFailure::Raise));
}

QCoro::Task<QList<PurchaseArticleTransactionModel>> PurchaseArticleTransitionRepo::getAllTransition() const {
    return repository::readNode<PurchaseArticleTransactionModel>(
        movementNode("Purchase Article Transition", NodeSpec::Status::Require200, true, NodeSpec::OnFailure::Raise));
}

QCoro::Task<QList<DueTransactionModel>> DueTransitionRepo::getAllTransition() const {
    return repository::readNode<DueTransactionModel>(
        movementNode("Due Transaction", NodeSpec::Status::Require200, true, NodeSpec::OnFailure::Raise));
}

QCoro::Task<QList<DailyTransactionModel>> DailyTransactionRepo::getAllDailyTransition() const {
    return repository::readNode<DailyTransactionModel>(
        movementNode("Daily Transaction", NodeSpec::Status::Any, false, NodeSpec::OnFailure::Caught));
}

TransitionRepo& transitionRepo() {
    static TransitionRepo repo;
    return repo;
}

PurchaseTransitionRepo& purchaseTransitionRepo() {
    static PurchaseTransitionRepo repo;
    return repo;
}

PurchaseArticleTransitionRepo& purchaseArticleTransitionRepo() {
    static PurchaseArticleTransitionRepo repo;
    return repo;
}

DueTransitionRepo& dueTransitionRepo() {
    static DueTransitionRepo repo;
    return repo;
}

DailyTransactionRepo& dailyTransactionRepo() {
    static DailyTransactionRepo repo;
    return repo;
}

} // namespace tindrel
