#pragma once

// The point of sale's lists as pure rules: the product grid's filter (one row
// per product prepared once per load, run through ListFilter) and the entries
// of the customer list.

#include "model/party_models.h"
#include "model/product_models.h"

#include <QList>
#include <QString>
#include <optional>

namespace tindrel {

// The category entry that stands for every category.
inline const QString kAllCategories = QString::fromUtf8("Catégories");

// What the grid's filter looks at in one product, read once per load.
struct PosGridRow {
    QString code;     // as stored: the search matches it as typed
    QString name;     // lower case
    QString category; // lower case
    // Offered at "Détaillant", "Grossiste", "Marchand" (a price that is "0" or no number is not).
    bool offered[3] = {false, false, false};
};

PosGridRow posGridRow(const ProductModel& product);

// The position of a customer type among the three; none for another type.
std::optional<int> customerTypeIndex(const QString& type);

struct PosGridFilter {
    QString search;                  // as typed; applied only with every category
    QString lowerSearch;             // trimmed, lower case
    std::optional<QString> category; // lower case; none for every category
    int typeIndex = 0;               // -1: a type other than the three offers nothing; kAnyPrice: no price test
    bool byName = true;              // the search looks at the names too, not only the codes

    static constexpr int kAnyPrice = 3;

    static PosGridFilter of(const QString& searchText, const QString& selectedCategory, const QString& customerType);
    // A purchase grid: every product is bought whatever its selling prices.
    static PosGridFilter ofAnyPrice(const QString& searchText, const QString& selectedCategory);
    // A purchase grid whose search looks at the codes only (the article purchase screens).
    static PosGridFilter ofCodesAnyPrice(const QString& searchText, const QString& selectedCategory);

    bool matches(const PosGridRow& row) const;
    // Every row passing this filter passes `previous`.
    bool narrows(const PosGridFilter& previous) const;
    bool operator==(const PosGridFilter& other) const = default;
};

// The category panel's entries: "Catégories", then each distinct name in the
// order it first occurs.
QStringList categoryEntries(const QList<CategoryModel>& categories);

// One entry of the customer list: what it shows and the value it chooses.
struct CustomerEntry {
    QString label;
    QString value;
};
// "Indéfini" first, then every party that is no supplier, in list order; a
// name longer than 30 characters shows its first 25.
QList<CustomerEntry> customerEntries(const QList<CustomerModel>& parties);
// The parties the list offers (suppliers left out), in order.
QList<CustomerModel> listedCustomers(const QList<CustomerModel>& parties);
// The supplier list of a purchase: every party of type "Fournisseur", in list
// order, shown as the customer list shows its entries.
QList<CustomerEntry> supplierEntries(const QList<CustomerModel>& parties);

} // namespace tindrel
