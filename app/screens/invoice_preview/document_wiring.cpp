/*
 * Adapts plain PDF-making functions to the function types the invoice pages use, and puts the
 * resulting set in the shared store. An A4 request first waits for the logo bytes, then lays out
 * the page under a busy notice and yields PDF bytes. A ticket request makes its PDF first, then
 * waits for printing. On both paths a result with an error or without bytes becomes an exception.
 */
#include "screens/invoice_preview/document_wiring.h"

#include "core/document_logo.h"
#include "core/platform/printer_detection.h"
#include "core/platform/printing.h"
#include "documents/invoice_documents.h"
#include "screens/invoice_preview/invoice_documents_hook.h"
#include "shell/overlay/app_overlay.h"

#include <QImage>
#include <stdexcept>

namespace tindrel {
namespace {

QImage logoImage(const QByteArray& bytes) {
    QImage image;
    if (!image.loadFromData(bytes))
        return {}; // the documents draw the bundled logo for a null image
    return image;
}

QByteArray bytesOrThrow(const PdfResult& result) {
    // An error text wins even if bytes came with it. Empty bytes without an error count as a
    // failure too, under the fixed French text.
    if (!result.error.isEmpty() || result.bytes.isEmpty())
        throw std::runtime_error(
            (result.error.isEmpty() ? QStringLiteral("Le document n'a pas pu être créé.") : result.error)
                .toStdString());
    return result.bytes;
}

template <typename Record>
InvoiceDocumentGenerator<Record> withLogo(PdfResult (*make)(const Record&, const PersonalInformationModel&,
                                                            const QImage&)) {
    return [make](Record record, PersonalInformationModel profile) -> QCoro::Task<QByteArray> {
        const QByteArray logo = co_await DocumentLogo::resolve(profile.pictureUrl);
        // The page is laid out under the loading notice; "Ok" says it is ready.
        shell::AppOverlay::showBusy(QStringLiteral("Chargement..."));
        const PdfResult result = make(record, profile, logoImage(logo));
        // The notice is dismissed before the result is checked, because bytesOrThrow may leave the
        // coroutine here and a failed document would otherwise keep "Chargement..." on screen.
        shell::AppOverlay::dismiss();
        QByteArray bytes = bytesOrThrow(result);
        shell::AppOverlay::showSuccess(QStringLiteral("Ok"));
        co_return bytes;
    };
}

// The outcome's own French text is shown here; only a ticket that could not be
// made at all is thrown back to the page's generic notice.
template <typename Record>
InvoiceTicketPrinter<Record> ticketOn(PdfResult (*make)(const Record&, const PersonalInformationModel&)) {
    return [make](QPointer<QWidget>, Record record, PersonalInformationModel profile) -> QCoro::Task<> {
        const QByteArray pdf = bytesOrThrow(make(record, profile));
        // The printer is looked up when the PDF is ready, so a printer detected after installation
        // is used.
        const TicketOutcome outcome = co_await Printing::printTicket(ReceiptPrinterDetection::shared().printer(), pdf);
        if (outcome.failed())
            shell::AppOverlay::showError(outcome.error);
    };
}

} // namespace

void installInvoiceDocuments() {
    InvoiceDocuments documents;
    documents.saleDocument = withLogo<SaleTransactionModel>(&saleInvoiceA4);
    documents.purchaseDocument = withLogo<PurchaseTransactionModel>(&purchaseInvoiceA4);
    documents.purchaseArticleDocument = withLogo<PurchaseArticleTransactionModel>(&articlePurchaseInvoiceA4);
    documents.dueDocument = withLogo<DueTransactionModel>(&dueReceiptA4);
    documents.saleTicket = ticketOn<SaleTransactionModel>(&saleTicket);
    documents.purchaseTicket = ticketOn<PurchaseTransactionModel>(&purchaseTicket);
    documents.purchaseArticleTicket = ticketOn<PurchaseArticleTransactionModel>(&articlePurchaseTicket);
    documents.dueTicket = ticketOn<DueTransactionModel>(&dueTicket);
    // Replaces the whole set at once. A preview copies its generator when it is constructed, so
    // one built earlier keeps what it had.
    setInvoiceDocuments(std::move(documents));
}

} // namespace tindrel
