#pragma once

// The documents a shop hands over for one stored record: the 80 mm tickets
// printed straight to the receipt printer, and the A4 invoices and receipts
// shown in the previews. Each builds a complete PDF from the record and the
// shop profile alone; nothing is downloaded, shown or stored here. A failure
// comes back as a French text in PdfResult::error, with no bytes.

#include "documents/pdf_layout.h"
#include "model/party_models.h"
#include "model/shop_models.h"
#include "model/trade_models.h"

#include <QImage>

namespace tindrel {

// Tickets: 80 x 200 mm pages, as many as the content needs.
inline constexpr qreal kTicketWidthPt = 80.0 * 72 / 25.4;
inline constexpr qreal kTicketHeightPt = 200.0 * 72 / 25.4;
inline constexpr qreal kTicketMarginPt = 5.0 * 72 / 25.4;

PdfResult saleTicket(const SaleTransactionModel& sale, const PersonalInformationModel& shop);
PdfResult purchaseTicket(const PurchaseTransactionModel& purchase, const PersonalInformationModel& shop);
PdfResult articlePurchaseTicket(const PurchaseArticleTransactionModel& purchase, const PersonalInformationModel& shop);
PdfResult dueTicket(const DueTransactionModel& due, const PersonalInformationModel& shop);

// A4 documents. `logo` is drawn in a disc at the top of every page; a null
// image stands for the bundled default logo (defaultDocumentLogo()).
PdfResult saleInvoiceA4(const SaleTransactionModel& sale, const PersonalInformationModel& shop,
                        const QImage& logo = {});
PdfResult purchaseInvoiceA4(const PurchaseTransactionModel& purchase, const PersonalInformationModel& shop,
                            const QImage& logo = {});
PdfResult articlePurchaseInvoiceA4(const PurchaseArticleTransactionModel& purchase,
                                   const PersonalInformationModel& shop, const QImage& logo = {});
PdfResult dueReceiptA4(const DueTransactionModel& due, const PersonalInformationModel& shop, const QImage& logo = {});

// The logo printed when the shop has none that can be read.
QImage defaultDocumentLogo();

} // namespace tindrel
