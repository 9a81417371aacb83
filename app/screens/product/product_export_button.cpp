/*
 * Pressing the button exports the products that the stored callback returns at that moment to an
 * Excel file. An empty list ends with a snack bar. Otherwise a progress dialog is opened, the
 * export is awaited, and the dialog is closed before the outcome is reported. Exceptions become a
 * French failure text, so success and failure share the same closing step. The button can be
 * destroyed during the await, so the code after it goes through guarded pointers instead of using
 * this.
 */
#include "product_export_button.h"

#include "core/platform/platform.h"
#include "exchange/table_export.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/kit/buttons.h"
#include "shell/kit/figure_kit.h"
#include "shell/kit/icons.h"
#include "shell/overlay/app_overlay.h"
#include "shell/theme/colors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

namespace tindrel {

using namespace shell;

namespace {

QWidget* progressContent() {
    auto* box = new QFrame();
    box->setObjectName(QStringLiteral("exportProgress"));
    box->setStyleSheet(QStringLiteral("#exportProgress{background:white;border-radius:16px;}"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(24, 20, 24, 20);
    row->setSpacing(16);
    // The kit's turning ring, as every other wait in the application.
    auto* ring = new ArcSpinner(QColor::fromRgba(colors::kPrimary), 36, 3, 4, box);
    ring->setObjectName(QStringLiteral("exportRing"));
    row->addWidget(ring);
    auto* label = new QLabel(QStringLiteral("Génération du fichier Excel..."), box);
    row->addWidget(label);
    return box;
}

} // namespace

ExportButton::ExportButton(ProductsSource products, QWidget* parent)
    : QPushButton(QStringLiteral("Exporter en Excel"), parent)
    , m_products(std::move(products)) {
    setObjectName(QStringLiteral("productExportButton"));
    setIcon(kitIcon(KitIcon::Download, Qt::white, 18));
    styleFilledButton(this, 0xFF16A34A);
    connect(this, &QPushButton::clicked, this, [this] { exportNow(); });
}

QCoro::Task<> ExportButton::exportNow() {
    QPointer<ExportButton> self(this);
    // An unset callback counts as an empty list, so it takes the same early exit and no dialog is
    // opened.
    const QList<ProductModel> products = m_products ? m_products() : QList<ProductModel>();
    if (products.isEmpty()) {
        AppOverlay::showSnackBar(QStringLiteral("Aucun produit à exporter"), 4000, this);
        co_return;
    }
    QPointer<DialogPage> dialog = openAppDialog([](DialogPage*) { return progressContent(); }, this, false);
    // The handlers below only record a text. Reporting waits until after the try block, so the
    // dialog is closed on every handled path.
    QString failure;
    std::optional<QString> path;
    try {
        path = co_await ExcelExporter::exportProductsToExcel(products);
    } catch (const ExportError& e) {
        failure = e.message();
    } catch (const PlatformError&) {
        failure = QStringLiteral("le fichier n'a pas pu être enregistré.");
    } catch (const std::exception&) {
        failure = QStringLiteral("le fichier n'a pas pu être créé.");
    }
    if (dialog)
        dialog->close();
    // If the button died during the export, the snack bar gets a null context instead of a
    // dangling pointer.
    QWidget* context = self ? static_cast<QWidget*>(self.data()) : nullptr;
    if (!failure.isEmpty()) {
        AppOverlay::showSnackBar(QStringLiteral("Erreur: ") + failure, AppOverlay::kSnackBarMs, context,
                                 SnackTone::Error);
        co_return;
    }
    // No path and no failure text means there is nothing to report, so the method ends silently.
    if (path) {
        // Takes the part after the last slash: "/home/docs/stock.xlsx" gives "stock.xlsx", and a
        // path without a slash is kept whole.
        const QString name = path->section(QLatin1Char('/'), -1);
        // Stays until closed: the owner needs the file's name to find it.
        AppOverlay::showSnackBar(QStringLiteral("Fichier exporté: ") + name, AppOverlay::kUntilDismissed, context,
                                 SnackTone::Success);
    }
}

} // namespace tindrel
