#pragma once

// Printing and sharing a proforma's document, for the list and the editor.
// Both build the document under a notice a tap does not close, then hand it
// to the platform: the system print dialog, or the share service (on this
// desktop: a copy saved where the user chooses). Sharing first writes the PDF
// into the application's data folder as "Proforma_<number>.pdf", the number
// reduced to letters, digits, "_" and "-" so it can never name another folder.

#include "core/write_result.h"
#include "documents/proforma_pdf.h"
#include "model/shop_models.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

namespace tindrel::proforma {

// The platform services used; tests put their own.
struct DocumentServices {
    // The system print dialog; false when cancelled.
    std::function<QCoro::Task<bool>(QByteArray pdf, QString jobName)> print;
    // The share service; the saved copy's path, none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>(QString fileName, QByteArray pdf)> share;
    // The application's data folder.
    std::function<QCoro::Task<QString>()> dataFolder;
    // The logo of the shop picture at `pictureUrl` (the bundled one when it cannot be had).
    std::function<QCoro::Task<QImage>(QString pictureUrl)> logo;
};
DocumentServices& documentServices();
void setDocumentServices(DocumentServices services); // an empty member keeps the platform's
void resetDocumentServices();

// The error texts' beginnings: the list says "Erreur : ", the editor names the action.
struct ErrorPrefixes {
    QString print;
    QString share;
};
inline const ErrorPrefixes kListErrors{QStringLiteral("Erreur : "), QStringLiteral("Erreur : ")};
inline const ErrorPrefixes kEditorErrors{QStringLiteral("Erreur impression : "),
                                         QStringLiteral("Erreur lors de la génération : ")};

// The document's bytes; throws std::runtime_error with a French text.
QCoro::Task<QByteArray> buildProformaBytes(ProformaDocument document, PersonalInformationModel shop);

// True when the document went to the print dialog (whatever the user chose there).
QCoro::Task<bool> printProforma(ProformaDocument document, PersonalInformationModel shop, QString errorPrefix);
// The path written in the data folder, none on failure (the error shown).
QCoro::Task<std::optional<QString>> shareProforma(ProformaDocument document, PersonalInformationModel shop,
                                                  QString errorPrefix);

// What a failed read or write of the proformas says after "Erreur : ".
QString writeFailureText(const WriteResult& result);

} // namespace tindrel::proforma
