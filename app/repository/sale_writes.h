#pragma once

// The writes of a new sale, one function per step, each answering whether it
// is stored. The sale's service runs them in order: every change a sale makes
// carries an id the service makes from the sale's own key (chosen before the
// first attempt), so the same step run again after a failure or a lost answer
// finds its earlier attempt instead of counting twice.

#include "core/util/json.h"
#include "core/write_result.h"
#include "model/trade_models.h"
#include "repository/exact_writes.h"

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace tindrel::SaleWrites {

// Takes the next sale invoice number ("invoiceCounter" of the profile) under
// `changeId`; the note is the number taken. Two tills never take the same one.
QCoro::Task<ExactWrites::ChangeResult> takeInvoiceNumber(QString changeId);

// Stores the sale under its key in "Sales Transition".
QCoro::Task<WriteResult> storeSale(QString saleKey, SaleTransactionModel record);

// A whole shop node as the database lists it (an object, in stored order);
// the result says whether it was read.
struct NodeRead {
    WriteResult result;
    Json entries; // an object; empty when the node is empty or not read
};
QCoro::Task<NodeRead> readNode(QString node);

// The key of the first product whose "productCode" is `code`.
std::optional<QString> productKeyFor(const Json& products, const QString& code);
// The key of the last party whose "phoneNumber" is `phone`.
std::optional<QString> customerKeyFor(const Json& customers, const QString& phone);

// Lowers a product's stock by `quantity`, the stored text read leniently.
QCoro::Task<WriteResult> lowerStock(QString productKey, qint64 quantity, QString changeId);

// Raises a party's due by `amount` (decimals kept), the stored text read leniently.
QCoro::Task<WriteResult> raiseDue(QString customerKey, double amount, QString changeId);

// Marks a proforma confirmed.
QCoro::Task<WriteResult> confirmProforma(QString proformaKey);

} // namespace tindrel::SaleWrites
