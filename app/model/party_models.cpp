/*
 * Reads parties and due transactions from stored records and turns them back into JSON. Each
 * fromJson wraps the object in JsonMembers and passes it to read, so both ways in share one set of
 * field rules. A party is read with a fallback for each field, while a due transaction mixes
 * required, strict and optional readers. The two toJson functions must use the same keys as the
 * readers, or a field is lost on the next load.
 */
#include "model/party_models.h"

#include "model/record_reading.h"

namespace tindrel {

CustomerModel CustomerModel::fromJson(const Json& json) {
    return read(JsonMembers(fields::object(json)));
}

CustomerModel CustomerModel::read(const Members& o) {
    CustomerModel c;
    c.customerName = fields::textualOr(o, "customerName", QString());
    c.phoneNumber = fields::textualOr(o, "phoneNumber", QString());
    c.type = fields::textualOr(o, "type", QString());
    c.profilePicture = fields::textualOr(o, "profilePicture", QString());
    c.emailAddress = fields::textualOr(o, "emailAddress", QString());
    c.customerAddress = fields::textualOr(o, "customerAddress", QString());
    // The key is "due" although the member is dueAmount; toJson writes the same key. The "0"
    // fallbacks repeat the member defaults of the struct.
    c.dueAmount = fields::textualOr(o, "due", QStringLiteral("0"));
    c.openingBalance = fields::textualOr(o, "openingBalance", QStringLiteral("0"));
    c.remainedBalance = fields::textualOr(o, "remainedBalance", QStringLiteral("0"));
    // "time" may be anything here: parties were stamped differently over time.
    return c;
}

Json CustomerModel::toJson() const {
    Json j = Json::object();
    j["customerName"] = jsonString(customerName);
    j["phoneNumber"] = jsonString(phoneNumber);
    j["type"] = jsonString(type);
    j["profilePicture"] = jsonString(profilePicture);
    j["emailAddress"] = jsonString(emailAddress);
    j["customerAddress"] = jsonString(customerAddress);
    j["due"] = jsonString(dueAmount);
    j["openingBalance"] = jsonString(openingBalance);
    j["remainedBalance"] = jsonString(remainedBalance);
    // The struct keeps no time, so the value comes from write::timeStamp() at the moment of
    // writing and not from the record that was read.
    j["time"] = write::timeStamp();
    return j;
}

DueTransactionModel DueTransactionModel::fromJson(const Json& json) {
    return read(JsonMembers(fields::object(json)));
}

DueTransactionModel DueTransactionModel::read(const Members& o) {
    DueTransactionModel d;
    d.customerName = fields::requiredText(o, "customerName");
    d.customerPhone = fields::textual(o, "customerPhone");
    d.invoiceNumber = fields::textual(o, "invoiceNumber");
    // An empty number is kept as none, so toJson later leaves the key out instead of writing an
    // empty text.
    if (const QString sale = fields::textualOr(o, "saleInvoiceNumber", QString()); !sale.isEmpty())
        d.saleInvoiceNumber = sale;
    d.customerType = fields::textual(o, "customerType");
    d.purchaseDate = fields::textual(o, "purchaseDate");
    d.sellerName = fields::textual(o, "sellerName");
    d.paymentType = fields::textual(o, "paymentType");
    d.totalDue = fields::strictAmount(o, "totalDue");
    d.dueAmountAfterPay = fields::strictAmount(o, "dueAmountAfterPay");
    d.payDueAmount = fields::strictAmount(o, "payDueAmount");
    d.amountReceipt = fields::plainAmount(o, "amountReceipt");
    d.returnAmount = fields::plainAmount(o, "returnAmount");
    d.isPaid = fields::optionalFlag(o, "isPaid");
    // The result is dropped because the struct has no time member; the call can matter only
    // through its check of the field.
    fields::integerOrAbsent(o, "time");
    return d;
}

// keyId is not part of the written record, and read does not fill it either, so a caller that
// needs it sets it after reading.
Json DueTransactionModel::toJson() const {
    Json j = Json::object();
    j["customerName"] = jsonString(customerName);
    j["customerPhone"] = jsonString(customerPhone);
    j["customerType"] = jsonString(customerType);
    j["invoiceNumber"] = jsonString(invoiceNumber);
    if (saleInvoiceNumber)
        j["saleInvoiceNumber"] = jsonString(*saleInvoiceNumber);
    j["purchaseDate"] = jsonString(purchaseDate);
    j["totalDue"] = totalDue;
    j["amountReceipt"] = amountReceipt;
    j["returnAmount"] = returnAmount;
    j["sellerName"] = jsonString(sellerName);
    j["dueAmountAfterPay"] = dueAmountAfterPay;
    j["payDueAmount"] = payDueAmount;
    // An unknown isPaid still gets its key, through orNull, whereas a missing saleInvoiceNumber
    // has no key at all.
    j["isPaid"] = write::orNull(isPaid);
    j["paymentType"] = jsonString(paymentType);
    j["time"] = write::timeStamp();
    return j;
}

} // namespace tindrel
