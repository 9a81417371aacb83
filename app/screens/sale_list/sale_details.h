#pragma once

// One stored sale shown on its own: its coloured status pill and the read-only
// details dialog (header, lines with purchase price, sale price and margin,
// amounts). The sale list uses both; the reports may too.

#include "model/sale_list_filter.h"
#include "model/trade_models.h"

#include <QPair>
#include <QRgb>
#include <QString>
#include <QStringList>

class QWidget;

namespace tindrel {

namespace shell {
class DialogPage;
class StatusPill;
} // namespace shell

// "Annulée" red, "En attente" blue, "Due" amber, "Payée" green.
QString saleStatusText(SaleStatus status);
QRgb saleStatusColor(SaleStatus status);
shell::StatusPill* saleStatusPill(const SaleTransactionModel& sale, QWidget* parent = nullptr);

// The summary of the dialog, label and value per row, in order; an empty
// label is the separator line.
QList<QPair<QString, QString>> saleSummaryRows(const SaleTransactionModel& sale);
// The cells of each line row: product, quantity, purchase, sale, total, margin.
QList<QStringList> saleDetailRows(const SaleTransactionModel& sale);

// Opens the dialog over `context`'s window and returns at once.
shell::DialogPage* showSaleDetails(QWidget* context, const SaleTransactionModel& sale);

} // namespace tindrel
