#pragma once

// What makes a purchase screen buy products or articles: the book its save
// writes to, its title, the catalogue it lists, the counter its invoice
// number comes from, the form that adds an item and the invoice that ends the
// save. The purchase screen and its payment page take one; the product
// purchase ("/purchase") uses PurchaseSetup::products(), an article purchase
// gives its own with PurchaseBook::articles().

#include "model/product_models.h"
#include "model/shop_models.h"
#include "model/trade_models.h"
#include "provider/async_value.h"
#include "repository/purchase_writes.h"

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

    static PurchaseSetup products();
};

} // namespace tindrel
