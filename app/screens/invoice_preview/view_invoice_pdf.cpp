/*
 * Gives each record type a concrete preview class over the ViewInvoicePDF template, since Q_OBJECT
 * does not work in a class template. The constructors only move their arguments on; the base puts
 * a copy of record and profile into the document source and keeps another for its accessors.
 */
#include "view_invoice_pdf.h"

namespace tindrel {

// An empty generator is accepted here; the source throws the "not available" text when it is asked
// for the document.
ViewSalePDF::ViewSalePDF(SaleTransactionModel sale, PersonalInformationModel profile,
                         InvoiceDocumentGenerator<SaleTransactionModel> generator, QWidget* parent)
    : ViewInvoicePDF(std::move(sale), std::move(profile), std::move(generator), parent) {}

ViewPurchasePDF::ViewPurchasePDF(PurchaseTransactionModel purchase, PersonalInformationModel profile,
                                 InvoiceDocumentGenerator<PurchaseTransactionModel> generator, QWidget* parent)
    : ViewInvoicePDF(std::move(purchase), std::move(profile), std::move(generator), parent) {}

ViewPurchaseArticlePDF::ViewPurchaseArticlePDF(PurchaseArticleTransactionModel purchase,
                                               PersonalInformationModel profile,
                                               InvoiceDocumentGenerator<PurchaseArticleTransactionModel> generator,
                                               QWidget* parent)
    : ViewInvoicePDF(std::move(purchase), std::move(profile), std::move(generator), parent) {}

ViewDuePDF::ViewDuePDF(DueTransactionModel due, PersonalInformationModel profile,
                       InvoiceDocumentGenerator<DueTransactionModel> generator, QWidget* parent)
    : ViewInvoicePDF(std::move(due), std::move(profile), std::move(generator), parent) {}

} // namespace tindrel
