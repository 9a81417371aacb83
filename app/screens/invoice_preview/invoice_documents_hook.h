#pragma once

// Where the invoice pages get their documents and tickets. The document and
// ticket code sits in other folders and is handed in once when App loads
// (setInvoiceDocuments), so the pages and previews depend on function types
// only. An unset generator makes the preview show its error view; an unset
// ticket printer shows a French error notice.

#include "model/party_models.h"
#include "model/shop_models.h"
#include "model/trade_models.h"

#include <QByteArray>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <qcoro/qcorotask.h>

namespace tindrel {

// The A4 document of a record, as PDF bytes. Throws, with a French text as its
// message, when it cannot be made. Takes its arguments by value: it may run on
// after the page that asked has closed.
template <typename Record>
using InvoiceDocumentGenerator =
    std::function<QCoro::Task<QByteArray>(Record record, PersonalInformationModel profile)>;

// Prints the 80 mm ticket of a record on the receipt printer detected last
// (read when it runs). `context` is the page that asked; it may be gone.
template <typename Record>
using InvoiceTicketPrinter =
    std::function<QCoro::Task<>(QPointer<QWidget> context, Record record, PersonalInformationModel profile)>;

struct InvoiceDocuments {
    InvoiceDocumentGenerator<SaleTransactionModel> saleDocument;
    InvoiceDocumentGenerator<PurchaseTransactionModel> purchaseDocument;
    InvoiceDocumentGenerator<PurchaseArticleTransactionModel> purchaseArticleDocument;
    InvoiceDocumentGenerator<DueTransactionModel> dueDocument;

    InvoiceTicketPrinter<SaleTransactionModel> saleTicket;
    InvoiceTicketPrinter<PurchaseTransactionModel> purchaseTicket;
    InvoiceTicketPrinter<PurchaseArticleTransactionModel> purchaseArticleTicket;
    InvoiceTicketPrinter<DueTransactionModel> dueTicket;
};

const InvoiceDocuments& invoiceDocuments();
void setInvoiceDocuments(InvoiceDocuments documents);

// Shown when a document or ticket was asked for before its code was handed in.
inline const QString kDocumentUnavailableText = QStringLiteral("Ce document n'est pas disponible.");
inline const QString kTicketUnavailableText = QStringLiteral("Impression du ticket impossible.");

} // namespace tindrel
