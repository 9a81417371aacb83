#pragma once

// The A4 document of a proforma, headed "FACTURE PROFORMA": the shop and the
// customer, the lines, the totals block and the signature footer on every
// page. The list builds it from a stored proforma, the editor from what it
// shows (with the 30-day validity note). Built in memory; a failure comes back
// as a French text in PdfResult::error, with no bytes.

#include "documents/pdf_layout.h"
#include "model/proforma_models.h"
#include "model/shop_models.h"

#include <QDate>
#include <QImage>
#include <optional>

namespace tindrel {

struct ProformaDocument {
    QString number;
    QString date; // dd/MM/yyyy
    QString customerName;
    QString customerPhone;
    QString customerType;
    QList<AddToCartModel> lines;
    double vat = 0;
    double serviceCharge = 0;
    double discount = 0;
    double total = 0;
    bool validityNote = false; // the editor's document only

    // From a stored proforma; none when its date is no date-time text.
    static std::optional<ProformaDocument> ofStored(const ProformaModel& proforma);
    // From the editor: its sale record, the customer it shows, its number and today.
    static ProformaDocument ofEditor(const SaleTransactionModel& sale, const QString& customerName,
                                     const QString& customerPhone, const QString& number, const QDate& today);
};

inline const QString kProformaValidityNote =
    QStringLiteral("Cette proforma est valable 30 jours à compter de sa date d'émission.");
inline const QString kProformaFooterNote =
    QStringLiteral("Ce document est une facture proforma et ne constitue pas une facture officielle.");

// A null logo leaves the logo out. Fails when a line's unit price does not read as a number.
PdfResult proformaPdf(const ProformaDocument& document, const PersonalInformationModel& shop, const QImage& logo = {});

} // namespace tindrel
