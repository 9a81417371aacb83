#pragma once

#include "model/party_models.h"

#include <QList>
#include <exception>
#include <memory>
#include <qcoro/qcorotask.h>

namespace tindrel {

// Parties of node "Customers": customers and suppliers, told apart by type.
// Parties keep no key: the phone number finds them again.
class CustomerRepo {
public:
    // Every party; status 200 only; a failure ends with the parties read so far.
    QCoro::Task<QList<CustomerModel>> getAllCustomer(std::shared_ptr<std::exception_ptr> failure = {}) const;
    // The parties whose type is not exactly "Fournisseur"; as getAllCustomer.
    QCoro::Task<QList<CustomerModel>> getAllBuyer() const;
    // The suppliers, filtered by the database (orderBy "type", equalTo
    // "Fournisseur"). A status other than 200 (400 when the database cannot
    // serve the query) is an empty list; a failed request or an unreadable
    // answer is thrown.
    QCoro::Task<QList<CustomerModel>> getAllSupplier() const;
};

CustomerRepo& customerRepo();

} // namespace tindrel
