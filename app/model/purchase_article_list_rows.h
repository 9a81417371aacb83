#pragma once

// The article purchase list's rows, pure: one row per stored article purchase,
// the last one the database returned first, with its texts as the table shows
// them (day/month/year without leading zeros, the amounts in plain decimal
// form, "Payé" only when the stored flag says so). The screen makes a row's
// texts only when the table first shows it.

#include "model/trade_models.h"

#include <QList>
#include <QString>

namespace tindrel {

struct ArticlePurchaseRow {
    int purchase = -1; // position in the loaded list
    QString date;      // "1/5/2024", or "—" when the stored date does not read
    QString invoice;
    QString supplier;
    QString paymentType;
    QString total; // "15000.0"
    QString due;   // "0.0"
    bool paid = false;
};

// "1/5/2024" for "2024-05-01 …"; "—" when the text is no date.
QString articlePurchaseDateText(const std::optional<QString>& purchaseDate);
// "Payé" or "Dû".
QString articlePurchaseStatusText(bool paid);

// The row of one purchase, the one at `position` in the loaded list.
ArticlePurchaseRow articlePurchaseRow(const PurchaseArticleTransactionModel& purchase, int position);
// The position in the loaded list of the purchase shown at `row` (the reverse order).
inline int articlePurchaseAt(int row, qsizetype loaded) {
    return int(loaded) - 1 - row;
}
// The rows of `purchases` in the shown order: the reverse of the loaded order.
QList<ArticlePurchaseRow> articlePurchaseRows(const QList<PurchaseArticleTransactionModel>& purchases);

} // namespace tindrel
