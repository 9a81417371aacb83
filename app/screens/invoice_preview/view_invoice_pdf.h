#pragma once

// The A4 document of one record in the preview, under the title "FACTURE"
// (the due receipt's too) with "Fermer". The document comes from the generator
// given, by default the one handed in when App loads; the preview's page format
// and orientation are not passed to it: the document is always A4 portrait.
// A generator that fails shows the preview's error view with its text.
//
//   pushPage(this, new ViewSalePDF(sale, profile));

#include "screens/invoice_preview/invoice_documents_hook.h"
#include "shell/print/pdf_preview.h"

namespace tindrel {

inline const QString kInvoicePreviewTitle = QStringLiteral("FACTURE");

// The preview's source for a record: the generator's bytes, or the French
// "not available" text when no generator is set.
template <typename Record>
shell::PdfDocumentSource invoiceDocumentSource(Record record, PersonalInformationModel profile,
                                               InvoiceDocumentGenerator<Record> generator) {
    return [record = std::move(record), profile = std::move(profile),
            generator = std::move(generator)](QPageLayout) -> QCoro::Task<QByteArray> {
        if (!generator)
            throw std::runtime_error(kDocumentUnavailableText.toStdString());
        return generator(record, profile);
    };
}

template <typename Record> class ViewInvoicePDF : public shell::PdfPreviewPage {
public:
    ViewInvoicePDF(Record record, PersonalInformationModel profile, InvoiceDocumentGenerator<Record> generator,
                   QWidget* parent = nullptr)
        : shell::PdfPreviewPage(kInvoicePreviewTitle, invoiceDocumentSource(record, profile, std::move(generator)),
                                parent)
        , m_record(std::move(record))
        , m_profile(std::move(profile)) {}

    const Record& record() const { return m_record; }
    const PersonalInformationModel& profile() const { return m_profile; }

private:
    Record m_record;
    PersonalInformationModel m_profile;
};

class ViewSalePDF : public ViewInvoicePDF<SaleTransactionModel> {
    Q_OBJECT
public:
    ViewSalePDF(SaleTransactionModel sale, PersonalInformationModel profile,
                InvoiceDocumentGenerator<SaleTransactionModel> generator = invoiceDocuments().saleDocument,
                QWidget* parent = nullptr);
};

class ViewPurchasePDF : public ViewInvoicePDF<PurchaseTransactionModel> {
    Q_OBJECT
public:
    ViewPurchasePDF(PurchaseTransactionModel purchase, PersonalInformationModel profile,
                    InvoiceDocumentGenerator<PurchaseTransactionModel> generator = invoiceDocuments().purchaseDocument,
                    QWidget* parent = nullptr);
};

class ViewPurchaseArticlePDF : public ViewInvoicePDF<PurchaseArticleTransactionModel> {
    Q_OBJECT
public:
    ViewPurchaseArticlePDF(PurchaseArticleTransactionModel purchase, PersonalInformationModel profile,
                           InvoiceDocumentGenerator<PurchaseArticleTransactionModel> generator =
                               invoiceDocuments().purchaseArticleDocument,
                           QWidget* parent = nullptr);
};

class ViewDuePDF : public ViewInvoicePDF<DueTransactionModel> {
    Q_OBJECT
public:
    ViewDuePDF(DueTransactionModel due, PersonalInformationModel profile,
               InvoiceDocumentGenerator<DueTransactionModel> generator = invoiceDocuments().dueDocument,
               QWidget* parent = nullptr);
};

} // namespace tindrel
