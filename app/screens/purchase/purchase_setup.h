#pragma once

// What makes a purchase screen buy products or articles: the book its save
// writes to, its title, the catalogue it lists, the counter its invoice
// number comes from, the form that adds an item and the invoice that ends the
// save. The purchase screen and its payment page take one; the product
// purchase ("/purchase") uses PurchaseSetup::products(), an article purchase
// gives its own with PurchaseBook::articles().

#include "model/cart_core.h"
#include "model/product_models.h"
#include "model/shop_models.h"
#include "model/trade_models.h"
#include "provider/async_value.h"
#include "repository/purchase_writes.h"
#include "shell/kit/icons.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QObject;
class QWidget;

namespace tindrel {

class ProviderBase;

struct PurchaseSetup {
    using Catalogue = AsyncValue<QList<ProductModel>>;

    PurchaseBook book;
    QString title;    // the header bar's title
    QString route;    // the screen's own route: a fresh screen after a save
    int navIndex = 0; // the sidebar entry the forms it opens draw as active
    // Watches the catalogue for `watcher` (items as ProductModel); answers the value held now.
    std::function<Catalogue(QObject* watcher, std::function<void(const Catalogue&)> onChange)> watchCatalogue;
    // The catalogue's provider, read again by the grid's "Réessayer".
    std::function<ProviderBase&()> catalogueProvider;
    // The invoice number the next purchase receives, as the profile holds it.
    std::function<qint64(const PersonalInformationModel&)> nextInvoiceNumber;
    // The form that adds an item, given the taken names and codes (compare form).
    std::function<void(QWidget* context, QStringList takenNames, QStringList takenCodes)> openAddItem;
    // The invoice a saved purchase opens, whose "Terminer" opens a fresh screen.
    std::function<QWidget*(const PurchaseTransactionModel& record, const PersonalInformationModel& profile)>
        invoicePage;

    // What the article screens say and do otherwise; the defaults are the product screens'.
    shell::KitIcon headerIcon = shell::KitIcon::AddShoppingCart;
    QString kindCard = QStringLiteral("Fournisseur"); // the card closing the second row; empty: no caption
    QString cartNameTitle = QStringLiteral("Nom du produit");
    QString emptyGridAddText = QStringLiteral("Ajouter le produit");
    bool searchesNames = true;         // the grid's search looks at the names too, not only the codes
    bool cutsLongSupplierNames = true; // a supplier name over 30 characters shows its first 25
    // The role flag that lets the add-item buttons open the form: the one its save needs.
    bool UserRoleModel::*addItemPermission = &UserRoleModel::productPermission;
    // The screen's own wording of a cart notice (empty: the shared text).
    std::function<QString(CartNotice)> noticeText;
    QString paymentTitle = QStringLiteral("Achat");
    QString receivedAtOpening;     // the amount-paid field's text when the payment page opens
    bool walkInPaysInFull = false; // the walk-in supplier may not be left owed anything
    QString editBackLabel = QStringLiteral("Liste d'achat");
    QString editTitle = QString::fromUtf8("Modifier l'achat");
    bool editQuantityAsWritten = true; // else a typed quantity reads as on a new purchase
    bool editKeepsGoneLines = false;   // the edit opens with lines whose item left the catalogue

    // The text of `notice` on this screen.
    QString textOf(CartNotice notice) const;

    static PurchaseSetup products();
    // The article purchase ("/purchase_article"): screens/purchase_article/article_purchase.cpp.
    static PurchaseSetup articles();
};

} // namespace tindrel
