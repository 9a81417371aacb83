#include "documents/invoice_documents.h"

namespace tindrel {

namespace {

PdfResult notYet() {
    return {{}, QStringLiteral("Document indisponible.")};
}

} // namespace

PdfResult saleTicket(const SaleTransactionModel&, const PersonalInformationModel&) {
    return notYet();
}
PdfResult purchaseTicket(const PurchaseTransactionModel&, const PersonalInformationModel&) {
    return notYet();
}
PdfResult articlePurchaseTicket(const PurchaseArticleTransactionModel&, const PersonalInformationModel&) {
    return notYet();
}
PdfResult dueTicket(const DueTransactionModel&, const PersonalInformationModel&) {
    return notYet();
}
PdfResult saleInvoiceA4(const SaleTransactionModel&, const PersonalInformationModel&, const QImage&) {
    return notYet();
}
PdfResult purchaseInvoiceA4(const PurchaseTransactionModel&, const PersonalInformationModel&, const QImage&) {
    return notYet();
}
PdfResult articlePurchaseInvoiceA4(const PurchaseArticleTransactionModel&, const PersonalInformationModel&,
                                   const QImage&) {
    return notYet();
}
PdfResult dueReceiptA4(const DueTransactionModel&, const PersonalInformationModel&, const QImage&) {
    return notYet();
}

QImage defaultDocumentLogo() {
    return QImage(QStringLiteral(":/images/logo.png"));
}

} // namespace tindrel
