/*
 * Holds one shared set of document functions, empty until set; each set call replaces it whole.
 */
#include "invoice_documents_hook.h"

namespace tindrel {

namespace {
InvoiceDocuments& store() {
    static InvoiceDocuments documents;
    return documents;
}
} // namespace

const InvoiceDocuments& invoiceDocuments() {
    return store();
}

void setInvoiceDocuments(InvoiceDocuments documents) {
    store() = std::move(documents);
}

} // namespace tindrel
