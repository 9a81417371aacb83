#pragma once

// One stored purchase shown on its own: its coloured status pill and the
// read-only details dialog (status, date, supplier and who entered it; the
// bought lines with their four prices; the amounts). The purchase list uses
// both; the purchase report may too.

#include "model/purchase_list_filter.h"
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

// "Annulé" red, "Dû" amber, "Payé" green.
QString purchaseStatusText(PurchaseStatus status);
QRgb purchaseStatusColor(PurchaseStatus status);
shell::StatusPill* purchaseStatusPill(const PurchaseTransactionModel& purchase, QWidget* parent = nullptr);

// The dialog's header line after the pill.
QString purchaseHeaderText(const PurchaseTransactionModel& purchase);
// The summary of the dialog, label and value per row, in order.
QList<QPair<QString, QString>> purchaseSummaryRows(const PurchaseTransactionModel& purchase);
// The cells of each line row: product, quantity, purchase, sale, wholesale and
// dealer prices, total.
QList<QStringList> purchaseDetailRows(const PurchaseTransactionModel& purchase);

// Opens the dialog over `context`'s window (a tap outside closes it) and returns at once.
shell::DialogPage* showPurchaseDetails(QWidget* context, const PurchaseTransactionModel& purchase);

} // namespace tindrel
