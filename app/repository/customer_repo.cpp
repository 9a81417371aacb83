/*
 * Reads the shop's parties from one shared node description, which each getter adjusts before
 * handing it to readNode. Buyers are picked out on this side after the read, while suppliers are
 * selected by the database through the query.
 */
#include "customer_repo.h"

#include "repository/node_reader.h"

namespace tindrel {

using repository::NodeSpec;

namespace {

NodeSpec customersNode(NodeSpec::OnFailure onFailure) {
    NodeSpec spec;
    spec.node = QStringLiteral("Customers");
    spec.status = NodeSpec::Status::Require200;
    spec.onFailure = onFailure;
    return spec;
}

bool isBuyer(const CustomerModel& party) {
    return !party.isSupplier();
}

} // namespace

QCoro::Task<QList<CustomerModel>> CustomerRepo::getAllCustomer(std::shared_ptr<std::exception_ptr> failure) const {
    NodeSpec spec = customersNode(NodeSpec::OnFailure::Caught);
    spec.caughtFailure = std::move(failure);
    return repository::readNode<CustomerModel>(spec);
}

QCoro::Task<QList<CustomerModel>> CustomerRepo::getAllBuyer() const {
    NodeSpec spec = customersNode(NodeSpec::OnFailure::Caught);
    spec.query.append({QStringLiteral("print"), QStringLiteral("pretty")});
    // No failure slot is set here, so unlike with getAllCustomer the caller is not told when a
    // failure cut the list short.
    return repository::readNode<CustomerModel>(spec, isBuyer);
}

QCoro::Task<QList<CustomerModel>> CustomerRepo::getAllSupplier() const {
    NodeSpec spec = customersNode(NodeSpec::OnFailure::Raise);
    // Query values are JSON: the child key and the value, each as a JSON string.
    spec.query.append({QStringLiteral("orderBy"), QStringLiteral("\"type\"")});
    // Must stay the type that isBuyer leaves out, or a party could turn up in both lists or in
    // neither.
    spec.query.append({QStringLiteral("equalTo"), QStringLiteral("\"Fournisseur\"")});
    return repository::readNode<CustomerModel>(spec);
}

CustomerRepo& customerRepo() {
    static CustomerRepo repo;
    return repo;
}

} // namespace tindrel
