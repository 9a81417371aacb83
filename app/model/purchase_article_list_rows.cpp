/*
 * Turns loaded article purchases into the texts of table rows. articlePurchaseRows walks the shown
 * rows, maps each one to its place in the loaded list, and lets articlePurchaseRow fill in the
 * texts; absent fields become empty text, 0 or unpaid.
 */
#include "model/purchase_article_list_rows.h"

#include "core/util/dates.h"
#include "core/util/numbers.h"

namespace tindrel {

QString articlePurchaseDateText(const std::optional<QString>& purchaseDate) {
    const std::optional<QDateTime> at = purchaseDate ? parseDateTime(*purchaseDate) : std::nullopt;
    if (!at)
        return QString::fromUtf8("—");
    // The day is taken as parsed, with no conversion to local time.
    const QDate d = at->date();
    return QString::number(d.day()) + QLatin1Char('/') + QString::number(d.month()) + QLatin1Char('/') +
           QString::number(d.year());
}

QString articlePurchaseStatusText(bool paid) {
    return paid ? QString::fromUtf8("Payé") : QString::fromUtf8("Dû");
}

ArticlePurchaseRow articlePurchaseRow(const PurchaseArticleTransactionModel& p, int position) {
    ArticlePurchaseRow r;
    r.purchase = position;
    r.date = articlePurchaseDateText(p.purchaseDate);
    r.invoice = p.invoiceNumber.value_or(QString());
    r.supplier = p.customerName.value_or(QString());
    r.paymentType = p.paymentType.value_or(QString());
    r.total = plainDecimalText(p.totalAmount.value_or(0));
    r.due = plainDecimalText(p.dueAmount.value_or(0));
    r.paid = p.isPaid.value_or(false);
    return r;
}

QList<ArticlePurchaseRow> articlePurchaseRows(const QList<PurchaseArticleTransactionModel>& purchases) {
    QList<ArticlePurchaseRow> rows;
    rows.reserve(purchases.size());
    for (int row = 0; row < purchases.size(); ++row) {
        // With three purchases, row 0 takes position 2 and row 2 takes position 0. The row keeps
        // that position, so it still leads back to its purchase.
        const int at = articlePurchaseAt(row, purchases.size());
        rows << articlePurchaseRow(purchases.at(at), at);
    }
    return rows;
}

} // namespace tindrel
