#pragma once

// The pages the purchase side opens from one another: the purchase list opens
// the edit screen of a stored purchase, the article purchase list the edit
// screen of a stored article purchase. The edit screen puts its opener here
// when the library loads (a static installer in its own .cpp), so the list
// does not include its header. Until one is installed, the list says in
// French that the page is not available.

#include "model/product_models.h"
#include "model/trade_models.h"
#include "repository/purchase_writes.h"

#include <QList>
#include <QString>
#include <functional>

class QWidget;

namespace tindrel::purchases {

// What the edit screen of a stored purchase is opened with.
struct PurchaseEditRequest {
    PurchaseBook book = PurchaseBook::products();
    QString purchaseKey; // the database key the purchase was read with
    PurchaseTransactionModel purchase;
};

// The edit screen ("/purchaseEdit"), pushed over `context` (the list's page).
using PurchaseEditOpener = std::function<void(QWidget* context, PurchaseEditRequest request)>;
void setPurchaseEditOpener(PurchaseEditOpener opener);
bool hasPurchaseEditOpener();
void openPurchaseEdit(QWidget* context, PurchaseEditRequest request);

// The edit screen of a stored article purchase, pushed over `context` with the
// database key the purchase was read with.
using PurchaseArticleEditOpener =
    std::function<void(QWidget* context, QString purchaseKey, PurchaseArticleTransactionModel purchase)>;
void setPurchaseArticleEditOpener(PurchaseArticleEditOpener opener);
bool hasPurchaseArticleEditOpener();
void openPurchaseArticleEdit(QWidget* context, QString purchaseKey, PurchaseArticleTransactionModel purchase);

} // namespace tindrel::purchases
