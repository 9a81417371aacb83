/*
 * Turns one stored purchase into display text and builds the read-only dialog around it. The row
 * builders work out labels and amounts as ready strings, with fallbacks for missing values, and
 * showPurchaseDetails lays them out below the status pill. The dialog and purchaseSummaryRows draw
 * on the same summary builder, so their wording and amounts agree. Nothing is kept between calls:
 * the dialog's builder carries its own copy of the purchase.
 */
#include "screens/purchase_list/purchase_details.h"

#include "core/util/format.h"
#include "core/util/numbers.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/dialogs/details_parts.h"
#include "shell/kit/figure_kit.h"
#include "shell/kit/table_kit.h"
#include "shell/kit/text_block.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

namespace tindrel {

using namespace shell;

namespace {

constexpr QRgb kRed = 0xFFDC2626;
constexpr QRgb kAmber = 0xFFF59E0B;
constexpr QRgb kGreen = 0xFF16A34A;
constexpr QRgb kStrong = 0xFF0F172A;
// Used both as the table's row height and to work out the table's fixed height in the dialog. The
// two must stay the same value, or the last line would be cut or leave a gap.
constexpr int kLineHeight = 42;

// Missing amounts count as 0, and the discount and remaining-due rows appear only above 0. The
// paid amount is derived as total minus due: a total of 1000 with 300 due gives 700 paid and a due
// row of 300. A discount is listed but not subtracted here, so the total shows as stored.
QList<SummaryRow> summaryOf(const PurchaseTransactionModel& p) {
    const double total = p.totalAmount.value_or(0);
    const double due = p.dueAmount.value_or(0);
    const double discount = p.discountAmount.value_or(0);
    QList<SummaryRow> rows;
    rows.append({QString::fromUtf8("Quantité totale"), formatQty(boughtUnits(p))});
    if (discount > 0)
        rows.append({QStringLiteral("Remise"), QStringLiteral("- ") + formatMoney(discount)});
    rows.append({QStringLiteral("Total"), formatMoney(total), kStrong, 800});
    rows.append({QString::fromUtf8("Payé"), formatMoney(total - due)});
    if (due > 0)
        rows.append({QString::fromUtf8("Reste dû"), formatMoney(due), kAmber});
    rows.append({QStringLiteral("Paiement"), p.paymentType.value_or(QString::fromUtf8("—"))});
    return rows;
}

QList<ProductModel> linesOf(const PurchaseTransactionModel& p) {
    return p.productList.value_or(QList<ProductModel>());
}

} // namespace

// The value `all` shares the paid branch, so it also reads as paid. Leaving out a default label
// lets compilers that check enum switches point out a status added later.
QString purchaseStatusText(PurchaseStatus status) {
    switch (status) {
    case PurchaseStatus::canceled:
        return QString::fromUtf8("Annulé");
    case PurchaseStatus::due:
        return QString::fromUtf8("Dû");
    case PurchaseStatus::paid:
    case PurchaseStatus::all:
        break;
    }
    return QString::fromUtf8("Payé");
}

QRgb purchaseStatusColor(PurchaseStatus status) {
    switch (status) {
    case PurchaseStatus::canceled:
        return kRed;
    case PurchaseStatus::due:
        return kAmber;
    case PurchaseStatus::paid:
    case PurchaseStatus::all:
        break;
    }
    return kGreen;
}

// The status is worked out once and feeds both text and colour, so the two cannot disagree.
StatusPill* purchaseStatusPill(const PurchaseTransactionModel& purchase, QWidget* parent) {
    const PurchaseStatus status = purchaseStatus(purchase);
    return new StatusPill(purchaseStatusText(status), purchaseStatusColor(status), parent);
}

QString purchaseHeaderText(const PurchaseTransactionModel& p) {
    QString line = formatTxDate(p.purchaseDate.value_or(QString())) + QString::fromUtf8(" · Fournisseur : ") +
                   p.customerName.value_or(QString());
    // The supplier label is written even when the name is missing, but the seller part is left out
    // entirely for an absent or empty name.
    if (p.sellerName && !p.sellerName->isEmpty())
        line += QString::fromUtf8(" · Saisi par : ") + *p.sellerName;
    return line;
}

// Gives the dialog's summary without its colours and weights, which the pair type has no place
// for.
QList<QPair<QString, QString>> purchaseSummaryRows(const PurchaseTransactionModel& purchase) {
    QList<QPair<QString, QString>> out;
    for (const SummaryRow& r : summaryOf(purchase))
        out.append({r.label, r.value});
    return out;
}

// The seven cells follow the column order of the dialog's table, so a change here needs the same
// change there. The last cell is worked out from the purchase price: 12.5 for 4 units gives 50.
QList<QStringList> purchaseDetailRows(const PurchaseTransactionModel& purchase) {
    QList<QStringList> out;
    for (const ProductModel& l : linesOf(purchase)) {
        const double quantity = boughtQuantity(l);
        const double price = toNum(l.productPurchasePrice);
        out.append({l.productName, formatQty(quantity), formatMoney(price), formatMoney(toNum(l.productSalePrice)),
                    formatMoney(toNum(l.productWholeSalePrice)), formatMoney(toNum(l.productDealerPrice)),
                    formatMoney(price * quantity)});
    }
    return out;
}

DialogPage* showPurchaseDetails(QWidget* context, const PurchaseTransactionModel& purchase) {
    // The builder below captures this copy, so it does not depend on the caller's reference, which
    // may point into a list that a reload replaces.
    const PurchaseTransactionModel p = purchase;
    return openAppDialog(
        [p](DialogPage*) -> QWidget* {
            auto* content = new QWidget;
            auto* column = new QVBoxLayout(content);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(14);

            auto* header = new QHBoxLayout;
            header->setSpacing(8);
            header->addWidget(purchaseStatusPill(p));
            auto* headerText = plainLabel(purchaseHeaderText(p));
            headerText->setObjectName(QStringLiteral("purchaseDetailsHeader"));
            headerText->setStyleSheet(QStringLiteral("color:#334155;font-size:13px;"));
            headerText->setWordWrap(true);
            header->addWidget(headerText, 1);
            column->addLayout(header);

            // The lines; the table scrolls sideways when the dialog is narrower than its columns.
            auto* table = new ModernTable({{QStringLiteral("Produit"), 1, Qt::AlignLeft, 220.0},
                                           {QString::fromUtf8("Qté"), 1, Qt::AlignRight, std::nullopt, true},
                                           {QStringLiteral("Prix d'achat"), 2, Qt::AlignRight, std::nullopt, true},
                                           {QStringLiteral("Prix de vente"), 2, Qt::AlignRight, std::nullopt, true},
                                           {QStringLiteral("Prix de gros"), 2, Qt::AlignRight, std::nullopt, true},
                                           {QStringLiteral("Prix marchand"), 2, Qt::AlignRight, std::nullopt, true},
                                           {QStringLiteral("Total"), 2, Qt::AlignRight, std::nullopt, true}});
            table->setObjectName(QStringLiteral("purchaseDetailsLines"));
            table->setRowHeight(kLineHeight);
            const QList<QStringList> rows = purchaseDetailRows(p);
            // The rows are captured by value because the table keeps this function and can call it
            // after the builder has returned.
            table->setRows(int(rows.size()), [rows](int row) -> QList<TableCell> {
                const QStringList& r = rows.at(row);
                QList<TableCell> cells{CellText{r.at(0)}};
                // Starts at 1 because the product cell is already in the list, left-aligned. The
                // last index is the line total, the one cell with its second field set.
                for (int c = 1; c < r.size(); ++c)
                    cells << CellText{r.at(c), c == r.size() - 1, std::nullopt, Qt::AlignRight};
                return cells;
            });
            // As high as its lines, up to eight; more scroll inside the table.
            table->setFixedHeight(ModernTable::kHeaderHeight +
                                  kLineHeight * std::max(1, std::min(int(rows.size()), 8)) + 4);
            // With the scroll area resizing its widget, the table fills a wider dialog but never
            // goes below 820, which is when sideways scrolling begins.
            table->setMinimumWidth(820);
            auto* tableScroll = new QScrollArea;
            tableScroll->setObjectName(QStringLiteral("purchaseDetailsLinesScroll"));
            tableScroll->setFrameShape(QFrame::NoFrame);
            tableScroll->setWidgetResizable(true);
            tableScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            tableScroll->setWidget(table);
            // setFixedHeight above has already resized the table, so height() returns the new
            // value here. The 14 extra pixels leave room under the rows for the sideways scroll
            // bar.
            tableScroll->setFixedHeight(table->height() + 14);
            column->addWidget(tableScroll);

            column->addWidget(detailsSummary(summaryOf(p), QStringLiteral("purchaseDetailsSummary")));

            AppDialog::Options options;
            options.title = QString::fromUtf8("Achat n° ") + p.invoiceNumber.value_or(QString());
            options.icon = KitIcon::LocalShipping;
            options.color = kAmber;
            options.content = detailsScroll(content, 700);
            options.maxWidth = 900;
            options.showClose = true;
            auto* dialog = new AppDialog(options);
            dialog->setObjectName(QStringLiteral("purchaseDetailsDialog"));
            return dialog;
        },
        context, true);
}

} // namespace tindrel
