#pragma once

namespace tindrel {

// Hands the invoice pages and previews the real documents and ticket printing:
// A4 documents with the shop's logo, tickets on the receipt printer found last
// (or one the user picks). Called once when App loads.
void installInvoiceDocuments();

} // namespace tindrel
