#pragma once

// Parties (customers and suppliers, node "Customers") and due collections or
// payments (node "Due Transaction").

#include "core/util/json.h"

#include <QString>
#include <optional>

namespace tindrel {

class Members;

// A party; every field is text. Found again by its phone number, so it keeps
// no database key. Reading never fails on field contents.
struct CustomerModel {
    QString customerName;
    QString phoneNumber;
    QString type; // "Fournisseur" marks a supplier
    QString profilePicture;
    QString emailAddress;
    QString customerAddress;
    QString dueAmount = QStringLiteral("0"); // stored under "due"
    QString openingBalance = QStringLiteral("0");
    QString remainedBalance = QStringLiteral("0");

    bool isSupplier() const { return type == u"Fournisseur"; }

    static CustomerModel fromJson(const Json& json);
    static CustomerModel read(const Members& members);
    Json toJson() const;
};

struct DueTransactionModel {
    QString customerName;
    QString customerPhone;
    QString customerType;
    QString invoiceNumber; // the due invoice number
    // The number of the sale (or purchase) whose due this settles; none for a
    // party's opening balance and in collections stored without it.
    std::optional<QString> saleInvoiceNumber;
    QString purchaseDate; // local date-time text
    double totalDue = 0;  // due before the payment
    double amountReceipt = 0;
    double dueAmountAfterPay = 0;
    double returnAmount = 0; // change given back
    double payDueAmount = 0; // totalDue - dueAmountAfterPay
    std::optional<bool> isPaid;
    QString paymentType;
    QString sellerName; // sub-user title, or "Admin" for the owner
    std::optional<QString> keyId;

    static DueTransactionModel fromJson(const Json& json);
    static DueTransactionModel read(const Members& members);
    Json toJson() const;
};

} // namespace tindrel

// Big lists of these grow by moving their bytes, not by copying each record.
Q_DECLARE_TYPEINFO(tindrel::CustomerModel, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(tindrel::DueTransactionModel, Q_RELOCATABLE_TYPE);
