/*
 * Turns one stored sale into display form: a status word with its colour, rows of text, and a
 * read-only dialog. Line totals, margins, profit and loss come from saleDetails(), while
 * summaryOf() decides which amounts are listed and in what order. The dialog and the plain-text
 * functions draw on the same two, so the text rows follow what the dialog shows. No state is kept
 * between calls, and the dialog works on its own copy of the sale.
 */
#include "screens/sale_list/sale_details.h"

#include "core/util/format.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/dialogs/details_parts.h"
#include "shell/kit/figure_kit.h"
#include "shell/kit/kit_font.h"
#include "shell/kit/table_kit.h"
#include "shell/kit/text_block.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tindrel {

using namespace shell;

namespace {

constexpr QRgb kRed = 0xFFDC2626;
constexpr QRgb kBlue = 0xFF2563EB;
constexpr QRgb kAmber = 0xFFF59E0B;
constexpr QRgb kGreen = 0xFF16A34A;
constexpr QRgb kStrong = 0xFF0F172A;
constexpr QRgb kGrey = 0xFF64748B;

QString money(double v) {
    return formatMoney(v);
}

// Builds the summary in display order. A missing amount counts as zero, and discount, VAT,
// service, due, change and loss are listed only above zero. A sale of 100 with 60 received, 40
// due, no other amount and no loss gives Total, Reçu, Reste dû, the separator, Bénéfice and
// Paiement.
QList<SummaryRow> summaryOf(const SaleTransactionModel& s) {
    const SaleDetails d = saleDetails(s);
    QList<SummaryRow> rows;
    const double discount = s.discountAmount.value_or(0);
    const double vat = s.vat.value_or(0);
    const double service = s.serviceCharge.value_or(0);
    const double due = s.dueAmount.value_or(0);
    const double change = s.returnAmount.value_or(0);
    if (discount > 0)
        rows.append({QStringLiteral("Remise"), QStringLiteral("- ") + money(discount)});
    if (vat > 0)
        rows.append({QStringLiteral("TVA"), money(vat)});
    if (service > 0)
        rows.append({QString::fromUtf8("Service / expédition"), money(service)});
    rows.append({QStringLiteral("Total"), money(s.totalAmount.value_or(0)), kStrong, 800});
    rows.append({QString::fromUtf8("Reçu"), money(s.amountReceipt.value_or(0))});
    if (due > 0)
        rows.append({QString::fromUtf8("Reste dû"), money(due), kAmber});
    if (change > 0)
        rows.append({QStringLiteral("Rendu"), money(change)});
    rows.append({QString(), QString()});
    rows.append({QString::fromUtf8("Bénéfice"), money(d.profit), kGreen});
    if (d.loss > 0)
        rows.append({QStringLiteral("Perte"), money(d.loss), kRed});
    rows.append({QStringLiteral("Paiement"), s.paymentType.value_or(QString::fromUtf8("—"))});
    return rows;
}

} // namespace

QString saleStatusText(SaleStatus status) {
    switch (status) {
    case SaleStatus::canceled:
        return QString::fromUtf8("Annulée");
    case SaleStatus::pending:
        return QStringLiteral("En attente");
    case SaleStatus::due:
        return QStringLiteral("Due");
    // These two leave the switch and share the text after it, as would a value outside the enum.
    // With no default label, a compiler can still warn when a new status has no case.
    case SaleStatus::paid:
    case SaleStatus::all:
        break;
    }
    return QString::fromUtf8("Payée");
}

// Has to keep pace with saleStatusText(): the pill takes its text from one and its colour from the
// other, so a new status needs a case in both.
QRgb saleStatusColor(SaleStatus status) {
    switch (status) {
    case SaleStatus::canceled:
        return kRed;
    case SaleStatus::pending:
        return kBlue;
    case SaleStatus::due:
        return kAmber;
    case SaleStatus::paid:
    case SaleStatus::all:
        break;
    }
    return kGreen;
}

StatusPill* saleStatusPill(const SaleTransactionModel& sale, QWidget* parent) {
    const SaleStatus status = saleStatus(sale);
    return new StatusPill(saleStatusText(status), saleStatusColor(status), parent);
}

QList<QPair<QString, QString>> saleSummaryRows(const SaleTransactionModel& sale) {
    QList<QPair<QString, QString>> out;
    for (const SummaryRow& r : summaryOf(sale))
        out.append({r.label, r.value});
    return out;
}

// Same columns and number formats as the table cells in showSaleDetails(), which are built
// separately; a column changed in one place has to be changed in the other.
QList<QStringList> saleDetailRows(const SaleTransactionModel& sale) {
    QList<QStringList> out;
    for (const SaleDetailLine& l : saleDetails(sale).lines)
        out.append({l.product, QString::number(l.quantity), money(l.purchase), money(l.sale), money(l.total),
                    money(l.margin)});
    return out;
}

DialogPage* showSaleDetails(QWidget* context, const SaleTransactionModel& sale) {
    // The builder captures this copy by value, so it does not depend on the caller's reference
    // staying alive.
    const SaleTransactionModel s = sale;
    return openAppDialog(
        [s](DialogPage*) -> QWidget* {
            auto* content = new QWidget;
            auto* column = new QVBoxLayout(content);
            column->setContentsMargins(0, 0, 0, 0);
            column->setSpacing(14);

            // Header line: status, date, customer and, when known, seller.
            auto* header = new QHBoxLayout;
            header->setSpacing(8);
            header->addWidget(saleStatusPill(s));
            // A missing and an empty customer name both read "Client comptoir"; the dereference is
            // reached only for a non-empty name, hence a present one.
            QString line =
                formatTxDate(s.purchaseDate.value_or(QString())) + QString::fromUtf8(" · Client : ") +
                (s.customerName.value_or(QString()).isEmpty() ? QStringLiteral("Client comptoir") : *s.customerName);
            if (s.sellerName && !s.sellerName->isEmpty())
                line += QString::fromUtf8(" · Vendeur : ") + *s.sellerName;
            auto* headerText = plainLabel(line);
            headerText->setObjectName(QStringLiteral("saleDetailsHeader"));
            headerText->setStyleSheet(QStringLiteral("color:#334155;font-size:13px;"));
            header->addWidget(headerText, 1);
            column->addLayout(header);

            // The lines.
            auto* table = new ModernTable({{QStringLiteral("Produit"), 1, Qt::AlignLeft, 220.0},
                                           {QString::fromUtf8("Qté"), 1, Qt::AlignRight, std::nullopt, true},
                                           {QStringLiteral("Prix d'achat"), 2, Qt::AlignRight, std::nullopt, true},
                                           {QStringLiteral("Prix de vente"), 2, Qt::AlignRight, std::nullopt, true},
                                           {QStringLiteral("Total"), 2, Qt::AlignRight, std::nullopt, true},
                                           {QStringLiteral("Marge"), 2, Qt::AlignRight, std::nullopt, true}});
            table->setObjectName(QStringLiteral("saleDetailsLines"));
            // The fixed height below multiplies by the same 42, so both numbers have to change
            // together.
            table->setRowHeight(42);
            // Worked out once and captured by value, since the table keeps the row callback after
            // this builder has returned and its locals are gone.
            const SaleDetails details = saleDetails(s);
            table->setRows(int(details.lines.size()), [details](int row) -> QList<TableCell> {
                const SaleDetailLine& l = details.lines.at(row);
                // A margin of exactly zero is green; only a negative one is red.
                const QColor marginColor = QColor::fromRgba(l.margin >= 0 ? kGreen : kRed);
                return {CellText{l.product},
                        CellText{QString::number(l.quantity), false, std::nullopt, Qt::AlignRight},
                        CellText{money(l.purchase), false, std::nullopt, Qt::AlignRight},
                        CellText{money(l.sale), false, std::nullopt, Qt::AlignRight},
                        CellText{money(l.total), true, std::nullopt, Qt::AlignRight},
                        CellText{money(l.margin), true, marginColor, Qt::AlignRight}};
            });
            // Three lines give the header plus 126 plus 4, twelve give the header plus 336 plus 4,
            // and a sale with no line keeps the height of one row.
            const int rows = int(details.lines.size());
            // As high as its lines, up to eight; more scroll inside the table.
            table->setFixedHeight(ModernTable::kHeaderHeight + 42 * std::max(1, std::min(rows, 8)) + 4);
            column->addWidget(table);

            // The summary, at the right.
            column->addWidget(detailsSummary(summaryOf(s), QStringLiteral("saleDetailsSummary")));
            auto* scroll = detailsScroll(content, 700);

            AppDialog::Options options;
            options.title = QString::fromUtf8("Vente n° ") + s.invoiceNumber.value_or(QString());
            options.icon = KitIcon::ReceiptLong;
            options.color = kGreen;
            options.content = scroll;
            options.maxWidth = 860;
            options.showClose = true;
            auto* dialog = new AppDialog(options);
            dialog->setObjectName(QStringLiteral("saleDetailsDialog"));
            return dialog;
        },
        context, true);
}

} // namespace tindrel
