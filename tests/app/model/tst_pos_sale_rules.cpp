/*
 * Data-driven Qt tests of the product filter behind the sale and purchase grids, the category
 * list, and the customer and supplier lists, run on six fixed products. The filter cases turn each
 * product into a row with posGridRow, ask PosGridFilter::matches and compare the names that pass,
 * in list order. Another case drives one ListFilter through a chain of searches, where a step may
 * build on the result before it. Qt Test runs a slot ending in _data first and then its partner
 * once per row, so column names and types must agree with the QFETCH lines.
 */
#include "core/util/list_filter.h"
#include "model/cart.h"
#include "model/pos_sale_rules.h"

#include <QTest>

using namespace tindrel;

namespace {

// The dealer price is the same 10 on each product, so the cases differ by name, code, category,
// retail and wholesale price alone. Leaving out the last argument gives a null wholesale price, as
// on Jus and Savon.
ProductModel product(const QString& name, const QString& code, const QString& category, const QString& sale,
                     const QString& wholesale = QString()) {
    ProductModel p;
    p.productName = name;
    p.productCode = code;
    p.productCategory = category;
    p.productSalePrice = sale;
    p.productWholeSalePrice = wholesale;
    p.productDealerPrice = QStringLiteral("10");
    return p;
}

// The products are chosen to pull the rules apart: Jus has "eau" in its code alone, Cadeau has it
// inside its name but costs 0 at retail, and Sans prix has a wholesale price but an empty retail
// one. Their order matters too, since the tests compare results in it.
QList<ProductModel> shop() {
    return {product(QString::fromUtf8("Eau Minérale"), "A1", "Boissons", "300", "250"),
            product("Jus", "eau-2", "BOISSONS", "500"),
            product("Riz", "R 1", QString::fromUtf8("Épicerie"), "1500", "1400"),
            product("Cadeau", "C1", "Boissons", "0", "100"),
            product("Sans prix", "S1", "Boissons", "", "100"),
            product("Savon", "S2", QString::fromUtf8("Hygiène"), "12.5")};
}

} // namespace

// The grid's filter and the customer list's entries, and the filter's narrowing
// giving what a fresh run gives whatever the order of typing.
class TestPosSaleRules : public QObject {
    Q_OBJECT
private slots:
    void gridFilter_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("names");
        const QString all = kAllCategories;
        const QString retail = QString::fromUtf8("Détaillant");
        QTest::newRow("all, price 0 and no price left out")
            << "" << all << retail << QStringList{QString::fromUtf8("Eau Minérale"), "Jus", "Riz", "Savon"};
        // The trimmed text "eau" is found in the lower-cased name. The code is compared with the
        // blanks still there, and " eau " does not occur in "eau-2", so Jus is missing.
        QTest::newRow("name lower-cased and trimmed, or code as typed")
            << " eau " << all << retail << QStringList{QString::fromUtf8("Eau Minérale")};
        // Without the blanks the same word also meets the code "eau-2", which brings Jus in.
        // Cadeau contains it as well but is dropped for its retail price of 0.
        QTest::newRow("code with its case")
            << "eau" << all << retail << QStringList{QString::fromUtf8("Eau Minérale"), "Jus"};
        // The lower-cased name "riz" does not contain "r 1", so this hit can come from the code
        // alone, capital and inner blank included.
        QTest::newRow("code with its blank") << "R 1" << all << retail << QStringList{"Riz"};
        // Riz is in another category, so this would come out empty if the search still counted
        // once a category is chosen.
        QTest::newRow("category any case, search ignored")
            << "riz"
            << "boissons" << retail << QStringList{QString::fromUtf8("Eau Minérale"), "Jus"};
        // Cadeau and Sans prix come in through their wholesale price of 100, although a retailer
        // is not offered them. Jus gets in on its retail price of 500.
        QTest::newRow("wholesale: no wholesale price, offered at the retail one")
            << ""
            << "Boissons"
            << "Grossiste" << QStringList{QString::fromUtf8("Eau Minérale"), "Jus", "Cadeau", "Sans prix"};
        QTest::newRow("another type offers nothing") << "" << all << "Fournisseur" << QStringList{};
    }
    void gridFilter() {
        QFETCH(QString, search);
        QFETCH(QString, category);
        QFETCH(QString, type);
        QFETCH(QStringList, names);
        const QList<ProductModel> products = shop();
        const PosGridFilter f = PosGridFilter::of(search, category, type);
        QStringList got;
        for (const ProductModel& p : products) {
            if (f.matches(posGridRow(p)))
                got << p.productName;
        }
        QCOMPARE(got, names);
    }

    // A purchase lists every product, whatever its selling prices.
    void purchaseGridFilter_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("category");
        QTest::addColumn<QStringList>("names");
        const QString all = kAllCategories;
        QTest::newRow("all, price 0 and no price kept")
            << "" << all
            << QStringList{QString::fromUtf8("Eau Minérale"), "Jus", "Riz", "Cadeau", "Sans prix", "Savon"};
        // Cadeau appears here but not in the sale grid's case for the same text, because its price
        // of 0 no longer counts against it.
        QTest::newRow("code with its case, or the name")
            << "eau" << all << QStringList{QString::fromUtf8("Eau Minérale"), "Jus", "Cadeau"};
        QTest::newRow("category, search ignored")
            << "riz"
            << "boissons" << QStringList{QString::fromUtf8("Eau Minérale"), "Jus", "Cadeau", "Sans prix"};
    }
    void purchaseGridFilter() {
        QFETCH(QString, search);
        QFETCH(QString, category);
        QFETCH(QStringList, names);
        const PosGridFilter f = PosGridFilter::ofAnyPrice(search, category);
        QStringList got;
        for (const ProductModel& p : shop()) {
            if (f.matches(posGridRow(p)))
                got << p.productName;
        }
        QCOMPARE(got, names);
        // A filter that narrows another may work on the other's result instead of the full list.
        // Here the answer must be no: the filter by type can already have dropped products for
        // their price, and a purchase has to show them.
        QVERIFY(!PosGridFilter::ofAnyPrice(search, category).narrows(PosGridFilter::of(search, category, "Grossiste")));
    }

    // Typing, erasing, switching category and type in any order: the
    // remembered results always equal a fresh filter.
    void narrowingMatchesAFreshRun() {
        const QList<ProductModel> products = shop();
        QList<PosGridRow> rows;
        for (const ProductModel& p : products)
            rows << posGridRow(p);
        // One object serves the whole chain, because its remembered result is what is tested; a
        // new one per step would have nothing to remember. The rows go in before the first apply,
        // and results are positions in them.
        ListFilter<PosGridRow, PosGridFilter> filter;
        filter.setRows(rows);
        const QString all = kAllCategories;
        // The chain mixes steps that shrink the result with steps that must widen it. "eau -"
        // finds nothing, and going back to "eau" must bring positions 0 and 1 back. From " R 1" to
        // "R 1" the trimmed text stays the same, yet the result grows from nothing to Riz, because
        // the code is matched as typed.
        const QList<std::tuple<QString, QString, QString>> steps{{"", all, QString::fromUtf8("Détaillant")},
                                                                 {"e", all, QString::fromUtf8("Détaillant")},
                                                                 {"ea", all, QString::fromUtf8("Détaillant")},
                                                                 {"eau", all, QString::fromUtf8("Détaillant")},
                                                                 {"eau ", all, QString::fromUtf8("Détaillant")},
                                                                 {"eau -", all, QString::fromUtf8("Détaillant")},
                                                                 {"eau", all, QString::fromUtf8("Détaillant")},
                                                                 {"eau", "Boissons", QString::fromUtf8("Détaillant")},
                                                                 {"eau", "Boissons", "Grossiste"},
                                                                 {"", all, "Grossiste"},
                                                                 {" R", all, "Grossiste"},
                                                                 {" R 1", all, "Grossiste"},
                                                                 {"R 1", all, "Grossiste"},
                                                                 {"", all, QString::fromUtf8("Détaillant")}};
        for (const auto& [search, category, type] : steps) {
            const PosGridFilter f = PosGridFilter::of(search, category, type);
            // The reference result comes from a scan of the full list, with no memory of earlier
            // steps.
            QList<int> fresh;
            for (int i = 0; i < rows.size(); ++i) {
                if (f.matches(rows[i]))
                    fresh << i;
            }
            QCOMPARE(filter.apply(f), fresh);
        }
    }

    void categories() {
        QList<CategoryModel> stored;
        for (const char* name : {"Boissons", "Épicerie", "Boissons", "Catégories", "boissons"}) {
            CategoryModel c;
            c.categoryName = QString::fromUtf8(name);
            stored << c;
        }
        // The first "Boissons" keeps its place and its exact repeat is dropped, while "boissons"
        // stays because case counts here. The stored "Catégories" gets no entry of its own after
        // the leading one.
        QCOMPARE(categoryEntries(stored),
                 (QStringList{kAllCategories, "Boissons", QString::fromUtf8("Épicerie"), "boissons"}));
    }

    void customerEntries_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("label");
        // A label is the name, a blank and the phone. The limit is 30 but the cut goes down to 25,
        // so 31 letters end up shorter than 30. An empty label column means that no entry is
        // expected.
        QTest::newRow("31 cut to 25") << QString(31, 'a') << "Grossiste" << QString(25, 'a') + " 07";
        QTest::newRow("30 whole") << QString(30, 'b') << "" << QString(30, 'b') + " 07";
        QTest::newRow("supplier left out") << "Diallo"
                                           << "Fournisseur" << QString();
    }
    void customerEntries() {
        QFETCH(QString, name);
        QFETCH(QString, type);
        QFETCH(QString, label);
        CustomerModel c;
        c.customerName = name;
        c.phoneNumber = "07";
        c.type = type;
        // The namespace is spelled out because the test slot has the same name and would hide the
        // function inside this class.
        const QList<CustomerEntry> entries = tindrel::customerEntries({c});
        QCOMPARE(entries.first().label, kWalkInName);
        QCOMPARE(entries.first().value, kWalkInName);
        QCOMPARE(entries.size(), label.isEmpty() ? 1 : 2);
        if (!label.isEmpty()) {
            QCOMPARE(entries.last().label, label);
            QCOMPARE(entries.last().value, QString("07"));
        }
        // This list has no walk-in entry, so its size is one less than that of the entries above.
        QCOMPARE(listedCustomers({c}).size(), label.isEmpty() ? 0 : 1);
    }

    // The supplier list of a purchase: the suppliers only, in list order, no walk-in entry.
    void supplierEntries() {
        QList<CustomerModel> parties;
        for (const auto& [name, phone, type] :
             QList<std::tuple<QString, QString, QString>>{{QString(31, 'a'), "05", "Fournisseur"},
                                                          {"Awa", "07", QString::fromUtf8("Détaillant")},
                                                          {QString(30, 'b'), "06", "Fournisseur"},
                                                          {"Sow", "08", "fournisseur"}}) {
            CustomerModel c;
            c.customerName = name;
            c.phoneNumber = phone;
            c.type = type;
            parties << c;
        }
        // Awa is left out by type, and Sow because the type is compared with its case:
        // "fournisseur" is not "Fournisseur". The two that remain follow the same 30 and 25 letter
        // rule as customers.
        const QList<CustomerEntry> entries = tindrel::supplierEntries(parties);
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[0].label, QString(25, 'a') + " 05");
        QCOMPARE(entries[0].value, QString("05"));
        QCOMPARE(entries[1].label, QString(30, 'b') + " 06");
    }
};

QTEST_APPLESS_MAIN(TestPosSaleRules)
#include "tst_pos_sale_rules.moc"
