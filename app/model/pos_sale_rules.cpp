/*
 * Prepares products and parties for the lists of the point of sale and decides which products its
 * grid shows. posGridRow does the lower-casing and the price tests up front, so matches is left
 * with an array lookup and plain text tests. The PosGridFilter factories build on one another,
 * starting from of. The customer and supplier lists split the same parties by a single type text.
 */
#include "model/pos_sale_rules.h"

#include "model/cart.h"

#include <QSet>

namespace tindrel {

namespace {
const QString kSupplierType = QStringLiteral("Fournisseur");
}

PosGridRow posGridRow(const ProductModel& product) {
    PosGridRow r;
    r.code = product.productCode;
    r.name = product.productName.toLower();
    r.category = product.productCategory.toLower();
    // The slots follow the numbering of customerTypeIndex; changing one without the other would
    // test the wrong price.
    r.offered[0] = offeredAtType(kRetailType, product);
    r.offered[1] = offeredAtType(kWholesaleType, product);
    r.offered[2] = offeredAtType(kDealerType, product);
    return r;
}

std::optional<int> customerTypeIndex(const QString& type) {
    if (type == kRetailType)
        return 0;
    if (type == kWholesaleType)
        return 1;
    if (type == kDealerType)
        return 2;
    return std::nullopt;
}

PosGridFilter PosGridFilter::of(const QString& searchText, const QString& selectedCategory,
                                const QString& customerType) {
    PosGridFilter f;
    f.typeIndex = customerTypeIndex(customerType).value_or(-1);
    if (selectedCategory != kAllCategories) {
        // The search is not applied inside a category.
        f.category = selectedCategory.toLower();
        // Both search texts stay empty here, so filters of the same category and type compare
        // equal whatever is typed.
        return f;
    }
    f.search = searchText;
    f.lowerSearch = searchText.trimmed().toLower();
    return f;
}

PosGridFilter PosGridFilter::ofAnyPrice(const QString& searchText, const QString& selectedCategory) {
    PosGridFilter f = of(searchText, selectedCategory, QString());
    // Replaces whatever index of worked out, so the customer type passed above has no effect.
    f.typeIndex = kAnyPrice;
    return f;
}

PosGridFilter PosGridFilter::ofCodesAnyPrice(const QString& searchText, const QString& selectedCategory) {
    PosGridFilter f = ofAnyPrice(searchText, selectedCategory);
    f.byName = false;
    return f;
}

bool PosGridFilter::matches(const PosGridRow& row) const {
    // Both special values lie outside the three slots (-1 before, 3 after), so they must be sorted
    // out before offered is indexed.
    if (typeIndex != kAnyPrice && (typeIndex < 0 || !row.offered[typeIndex]))
        return false;
    if (category)
        return row.category == *category;
    // Codes are compared with the text exactly as typed, case and outer blanks included; names use
    // the trimmed, lower-case form.
    return row.code.contains(search) || (byName && row.name.contains(lowerSearch));
}

bool PosGridFilter::narrows(const PosGridFilter& previous) const {
    if (typeIndex != previous.typeIndex || category != previous.category || byName != previous.byName)
        return false;
    // Both forms must have grown from the earlier ones. Going from "Riz" to "riz" leaves
    // lowerSearch alone but is no narrowing, since codes are case-sensitive.
    return category || (search.contains(previous.search) && lowerSearch.contains(previous.lowerSearch));
}

QStringList categoryEntries(const QList<CategoryModel>& categories) {
    QStringList out{kAllCategories};
    QSet<QString> seen{kAllCategories}; // a stored "Catégories" would show twice
    for (const CategoryModel& c : categories) {
        if (seen.contains(c.categoryName))
            continue;
        seen.insert(c.categoryName);
        out << c.categoryName;
    }
    return out;
}

QList<CustomerModel> listedCustomers(const QList<CustomerModel>& parties) {
    QList<CustomerModel> out;
    out.reserve(parties.size());
    for (const CustomerModel& c : parties) {
        if (c.type != kSupplierType)
            out << c;
    }
    return out;
}

namespace {
CustomerEntry partyEntry(const CustomerModel& c) {
    // A name of 30 characters is shown whole and one of 31 drops to 25. Only the label is cut; the
    // value is the full phone.
    const QString name = c.customerName.size() > 30 ? c.customerName.left(25) : c.customerName;
    return CustomerEntry{name + QLatin1Char(' ') + c.phoneNumber, c.phoneNumber};
}
} // namespace

QList<CustomerEntry> customerEntries(const QList<CustomerModel>& parties) {
    // The walk-in entry carries its own name as value where the others carry a phone, so a reader
    // of the value must tell them apart.
    QList<CustomerEntry> out{{kWalkInName, kWalkInName}};
    for (const CustomerModel& c : parties) {
        if (c.type != kSupplierType)
            out << partyEntry(c);
    }
    return out;
}

// There is no walk-in entry here, so the list is empty when no party is a supplier.
QList<CustomerEntry> supplierEntries(const QList<CustomerModel>& parties) {
    QList<CustomerEntry> out;
    for (const CustomerModel& c : parties) {
        if (c.type == kSupplierType)
            out << partyEntry(c);
    }
    return out;
}

} // namespace tindrel
