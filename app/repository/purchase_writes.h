#pragma once

// The writes of a new purchase, one function per step, each answering whether
// it is stored. The purchase's service runs them in order, every change under
// an id made from the purchase's own key (chosen before the first attempt), so
// the same step run again after a failure or a lost answer finds its earlier
// attempt instead of counting twice.
//
// A purchase of products and a purchase of articles differ only by the book
// they are kept in: the node of the records, the catalogue whose stock rises,
// the cash-journal type and the invoice counter.

#include "core/util/json.h"
#include "core/write_result.h"
#include "repository/exact_writes.h"

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

namespace tindrel {

struct PurchaseBook {
    QString node;        // where the purchases are stored
    QString catalogue;   // where the bought items' stock rises
    QString journalType; // the type of its cash-journal entries (money out)
    QString counterKey;  // the profile counter its invoice numbers come from
    // Every line's item found, with a stock that reads as a number, before the
    // purchase is stored: else nothing is stored and the lines are named.
    bool linesCheckedFirst = false;
    // An edit stores as paid the total less what stays due (no change kept),
    // so paid, change and due add up in every record; else the amount paid
    // first stays as it was.
    bool editPaidFollowsDue = false;

    static PurchaseBook products(); // "Purchase Transition", "Products", "Achat", "purchaseInvoiceCounter"
    static PurchaseBook
    articles(); // "Purchase Article Transition", "Articles", "Article", "purchaseArticleInvoiceCounter"
};

namespace PurchaseWrites {

// Takes the book's next invoice number under `changeId`; the note is the number taken.
QCoro::Task<ExactWrites::ChangeResult> takeInvoiceNumber(PurchaseBook book, QString changeId);

// Stores the purchase record (its JSON) under its key in the book's node.
QCoro::Task<WriteResult> storePurchase(PurchaseBook book, QString purchaseKey, Json record);

// What one bought line writes into its catalogue item.
struct LineRaise {
    qint64 quantity = 0;
    QString purchasePrice;
    QString salePrice;
    QString dealerPrice;
    QString wholesalePrice;
};
// Raises the item's stock by the quantity and sets its four prices, as one
// change. BadInput when the item is gone: it is never recreated.
QCoro::Task<WriteResult> raiseLine(PurchaseBook book, QString itemKey, LineRaise line, QString changeId);

// Appends the serial numbers bought that the item does not hold yet (blank
// ones left out), as one change. BadInput when the item is gone.
QCoro::Task<WriteResult> addSerials(PurchaseBook book, QString itemKey, QStringList serials, QString changeId);

// The serial numbers of a line worth appending: not blank, each once.
QStringList serialsToAdd(const QStringList& typed);

// Raises the supplier's due by `amount` (decimals kept), the stored text read leniently.
QCoro::Task<WriteResult> raiseSupplierDue(QString customerKey, double amount, QString changeId);

} // namespace PurchaseWrites

} // namespace tindrel
