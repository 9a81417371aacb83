/*
 * Builds a proforma's PDF and passes it to the print dialog or the share service. Both routes go
 * through one shared set of replaceable service functions, and both build the bytes first, with
 * the logo fetched on the way. Building reports failure by throwing; printing and sharing catch
 * what is thrown there, show it as an error with the caller's prefix and return false or nothing,
 * so their callers need no handler.
 */
#include "screens/proforma/proforma_actions.h"

#include "core/document_logo.h"
#include "core/platform/file_selector.h"
#include "core/platform/platform.h"
#include "core/platform/platform_services.h"
#include "core/platform/printing.h"
#include "shell/overlay/app_overlay.h"

#include <QDir>
#include <QSaveFile>
#include <stdexcept>

namespace tindrel::proforma {

namespace {

// None of these lambdas captures anything, and new ones should not: a coroutine lambda's captures
// live in the closure, which setDocumentServices() may replace while a call is suspended. By-value
// parameters are kept in the coroutine's own frame.
DocumentServices platformServices() {
    DocumentServices s;
    s.print = [](QByteArray pdf, QString jobName) -> QCoro::Task<bool> {
        co_return co_await Printing::layoutPdf(std::move(pdf), std::move(jobName));
    };
    s.share = [](QString fileName, QByteArray pdf) -> QCoro::Task<std::optional<QString>> {
        co_return co_await ShareSheet::shareFile(std::move(fileName), std::move(pdf));
    };
    s.dataFolder = []() -> QCoro::Task<QString> { co_return co_await PathProvider::applicationSupportDirectory(); };
    s.logo = [](QString pictureUrl) -> QCoro::Task<QImage> {
        const QByteArray bytes = co_await DocumentLogo::resolve(std::move(pictureUrl));
        QImage image;
        if (!image.loadFromData(bytes))
            co_return QImage();
        co_return image;
    };
    return s;
}

// Rethrowing is how the stored exception gets its type back. PlatformError comes first so its own
// message is used, with what() only when that is empty.
QString messageOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const PlatformError& e) {
        return e.message().isEmpty() ? QString::fromUtf8(e.what()) : e.message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("erreur inconnue");
    }
}

} // namespace

DocumentServices& documentServices() {
    static DocumentServices services = platformServices();
    return services;
}

// Empty members fall back to the platform's function, not to the one set before. Setting only
// print after a call that set share puts share back to the platform's.
void setDocumentServices(DocumentServices services) {
    const DocumentServices platform = platformServices();
    DocumentServices& s = documentServices();
    s.print = services.print ? std::move(services.print) : platform.print;
    s.share = services.share ? std::move(services.share) : platform.share;
    s.dataFolder = services.dataFolder ? std::move(services.dataFolder) : platform.dataFolder;
    s.logo = services.logo ? std::move(services.logo) : platform.logo;
}

void resetDocumentServices() {
    documentServices() = platformServices();
}

QCoro::Task<QByteArray> buildProformaBytes(ProformaDocument document, PersonalInformationModel shop) {
    // Any failure of the logo only leaves it out.
    QImage logo;
    try {
        logo = co_await documentServices().logo(shop.pictureUrl);
    } catch (...) {
        logo = QImage();
    }
    const PdfResult pdf = proformaPdf(document, shop, logo);
    // An empty PDF counts as a failure even when no error was given, so no empty document is
    // printed or shared.
    if (!pdf.ok() || pdf.bytes.isEmpty())
        throw std::runtime_error(
            (pdf.error.isEmpty() ? QStringLiteral("le document n'a pas pu être créé.") : pdf.error).toStdString());
    co_return pdf.bytes;
}

QCoro::Task<bool> printProforma(ProformaDocument document, PersonalInformationModel shop, QString errorPrefix) {
    std::exception_ptr failure;
    try {
        // Declared outside the block so the bytes outlive the notice, which ends before the print
        // dialog opens.
        QByteArray bytes;
        {
            shell::BusyScope busy(QStringLiteral("Préparation…"));
            bytes = co_await buildProformaBytes(document, shop);
        }
        co_await documentServices().print(bytes, QStringLiteral("Proforma ") + document.number);
        co_return true;
    } catch (...) {
        failure = std::current_exception();
    }
    shell::AppOverlay::showError(errorPrefix + messageOf(failure));
    co_return false;
}

QCoro::Task<std::optional<QString>> shareProforma(ProformaDocument document, PersonalInformationModel shop,
                                                  QString errorPrefix) {
    std::exception_ptr failure;
    try {
        QByteArray bytes;
        QString path;
        {
            shell::BusyScope busy(QStringLiteral("Génération PDF…"));
            bytes = co_await buildProformaBytes(document, shop);
            const QString folder = co_await documentServices().dataFolder();
            if (folder.isEmpty() || !QDir().mkpath(folder))
                throw std::runtime_error("le dossier de l'application n'est pas accessible.");
            path = QDir(folder).filePath(proformaFileName(document.number));
            // QSaveFile writes to a temporary file and replaces the target only on commit, so a
            // failed write leaves an earlier PDF of the same name intact.
            QSaveFile file(path);
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
                throw std::runtime_error(QStringLiteral("le fichier %1 n'a pas pu être écrit.")
                                             .arg(proformaFileName(document.number))
                                             .toStdString());
        }
        // The share result is not looked at: a cancelled share still returns the path, since the
        // file is already written. If sharing throws, the caller gets none although the file
        // stays.
        co_await documentServices().share(proformaFileName(document.number), bytes);
        co_return path;
    } catch (...) {
        failure = std::current_exception();
    }
    shell::AppOverlay::showError(errorPrefix + messageOf(failure));
    co_return std::nullopt;
}

// The texts start in lower case because they follow a prefix: status 403 reads "Erreur : le
// serveur a refusé la demande (code 403)."
QString writeFailureText(const WriteResult& result) {
    switch (result.outcome) {
    case WriteResult::Outcome::NoAnswer:
        return QStringLiteral("le serveur ne répond pas. Vérifiez votre connexion internet.");
    case WriteResult::Outcome::Refused:
        return QStringLiteral("le serveur a refusé la demande (code %1).").arg(result.status);
    case WriteResult::Outcome::BadInput:
        return QStringLiteral("les données reçues ne sont pas lisibles.");
    case WriteResult::Outcome::Written:
        break;
    }
    return {};
}

} // namespace tindrel::proforma
