#pragma once

// The shop's trade: sales with their cart lines ("Sales Transition"),
// purchases of products ("Purchase Transition") and of articles
// ("Purchase Article Transition"). Amounts are stored as JSON numbers.

#include "core/util/json.h"
#include "model/lazy_lines.h"
#include "model/product_models.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string_view>

namespace tindrel {

class Members;

// One cart line. Stored only inside sales and proformas, each line as its own
// JSON text with snake_case keys. Values the system only carries keep their
// JSON kind as read.
struct AddToCartModel {
    std::optional<Json> uuid;
    std::optional<Json> productId; // the product's code
    std::optional<QString> productName;
    std::optional<Json> productBrandName;
    std::optional<Json> unitPrice; // set by the sale edit screen only
    std::optional<Json> subTotal;  // the price per unit the line is sold at (text in new lines)
    std::optional<Json> uniqueCheck;
    qint64 quantity = 0;
    qint64 itemCartIndex = -1;
    std::optional<qint64> stock;
    std::optional<Json> productPurchasePrice; // a number, or text from the sale edit screen
    std::optional<qint64> productContext;
    std::optional<Json> productDetails;
    std::optional<Json> serialNumber; // an array when present

    // Serial numbers as texts (non-text items in their textual form).
    QStringList serialNumbers() const;
    void setSerialNumbers(const QStringList& serials);

    static AddToCartModel fromMap(const Json& map);
    // From the stored JSON text of one line.
    static AddToCartModel fromJson(const QString& text);
    static AddToCartModel fromUtf8(QByteArrayView text);
    // A sale's stored "productList": an array of line texts, or the packed
    // form of one that the sale keeps while its lines are not read.
    static QList<AddToCartModel> readList(QByteArrayView arrayText);
    Json toMap() const;
    // The JSON text stored for the line.
    QString toJson() const;
};

// The line texts of a sale's lines kept unread (LazyLines::storedText), each
// the JSON object text of one line, in order; false when `stored` is not in
// the packed form the sale keeps (then it is the stored array itself).
bool forEachStoredLine(QByteArrayView stored, const std::function<void(std::string_view line)>& visit);

struct SaleTransactionModel {
    std::optional<QString> customerName;
    std::optional<QString> customerPhone;
    std::optional<QString> customerType;
    std::optional<QString> invoiceNumber;
    std::optional<QString> purchaseDate; // local date-time text
    std::optional<double> totalAmount;
    std::optional<double> amountReceipt;
    std::optional<double> dueAmount;
    std::optional<double> returnAmount;
    std::optional<double> serviceCharge;
    std::optional<double> vat;
    std::optional<double> discountAmount;
    std::optional<double> lossProfit;
    std::optional<qint64> totalQuantity;
    std::optional<bool> isPaid;
    std::optional<bool> pending;
    std::optional<bool> isCanceled; // stored as "canceled"
    std::optional<QString> paymentType;
    LazyLines<AddToCartModel> productList; // read on first use
    std::optional<QString> sellerName;
    std::optional<QString> keyId;

    static SaleTransactionModel fromJson(const Json& json);
    static SaleTransactionModel read(const Members& members);
    Json toJson() const;
};

struct PurchaseTransactionModel {
    std::optional<QString> customerName; // the supplier
    std::optional<QString> customerPhone;
    std::optional<QString> customerType;
    std::optional<QString> invoiceNumber;
    std::optional<QString> purchaseDate;
    std::optional<double> totalAmount;   // payable after the discount
    std::optional<double> amountReceipt; // paid to the supplier
    std::optional<double> dueAmount;
    std::optional<double> returnAmount;
    std::optional<double> discountAmount;
    std::optional<bool> isPaid;
    std::optional<bool> isCanceled; // stored as "canceled"
    std::optional<QString> paymentType;
    LazyLines<ProductModel> productList; // productStock holds the quantity bought; read on first use
    std::optional<QString> sellerName;
    std::optional<QString> keyId;

    PurchaseTransactionModel() = default;
    // The remaining fields are set by name after construction.
    PurchaseTransactionModel(std::optional<QString> customerName, std::optional<QString> customerPhone,
                             std::optional<QString> customerType, std::optional<double> discountAmount,
                             std::optional<QString> invoiceNumber, std::optional<QString> purchaseDate);

    static PurchaseTransactionModel fromJson(const Json& json);
    static PurchaseTransactionModel read(const Members& members);
    Json toJson() const;
};

struct PurchaseArticleTransactionModel {
    std::optional<QString> customerName;
    std::optional<QString> customerPhone;
    std::optional<QString> customerType;
    std::optional<QString> invoiceNumber;
    std::optional<QString> purchaseDate;
    std::optional<double> totalAmount;
    std::optional<double> amountReceipt;
    std::optional<double> dueAmount;
    std::optional<double> returnAmount;
    std::optional<double> discountAmount;
    std::optional<bool> isPaid;
    std::optional<QString> paymentType;
    LazyLines<ArticleModel> productList; // read on first use
    std::optional<QString> sellerName;
    std::optional<QString> keyId;

    PurchaseArticleTransactionModel() = default;
    PurchaseArticleTransactionModel(std::optional<QString> customerName, std::optional<QString> customerPhone,
                                    std::optional<QString> customerType, std::optional<double> discountAmount,
                                    std::optional<QString> invoiceNumber, std::optional<QString> purchaseDate);

    static PurchaseArticleTransactionModel fromJson(const Json& json);
    static PurchaseArticleTransactionModel read(const Members& members);
    Json toJson() const;
};

} // namespace tindrel

// Big lists of these grow by moving their bytes, not by copying each record.
Q_DECLARE_TYPEINFO(tindrel::SaleTransactionModel, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(tindrel::PurchaseTransactionModel, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(tindrel::PurchaseArticleTransactionModel, Q_RELOCATABLE_TYPE);
