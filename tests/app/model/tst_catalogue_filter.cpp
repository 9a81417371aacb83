/*
 * Tests the search and the filters of a product catalogue and of an article list, largely by
 * comparing incremental results with a plain scan of the whole list. A model becomes a row, the
 * typed text and other choices become a filter through of(), and ListFilter or CatalogueSearch
 * applies the filter to the rows and gives back positions in the list. Both are used across
 * several calls, so order matters: rows are set before the first apply, and setting new rows must
 * make earlier results void. The expected names, positions and call counts depend on the content
 * and order of the sample lists.
 */
#include "core/util/list_filter.h"
#include "model/catalogue_filter.h"

#include <QTest>

using namespace tindrel;

namespace {

// The codes are cut from the name: Jus gets C-Jus and R-Ju. The purchase price is 800 throughout,
// so only the sale price tells products apart by price. When createAt is empty the model keeps its
// own default, which the period tests use as a product without a date.
ProductModel product(const QString& name, const QString& category, const QString& brand, const QString& stock,
                     const QString& sale = "1000", const QString& createAt = QString()) {
    ProductModel p;
    p.productName = name;
    p.productCategory = category;
    p.brandName = brand;
    p.productStock = stock;
    p.productSalePrice = sale;
    p.productPurchasePrice = "800";
    p.productCode = "C-" + name.left(3);
    p.itemCode = "R-" + name.left(2);
    if (!createAt.isEmpty())
        p.createAt = createAt;
    return p;
}

// A shop's shelf, in the order the list shows it.
QList<ProductModel> shelf() {
    // The products carry the edge cases. At threshold 5 the stocks 3 and 5 are low, 12 is above,
    // and 0 and abc both count as out. Eau has a date that cannot be read and Jus has none.
    // Boissons and boissons differ in case only, and Œufs has the text null as category and brand.
    return {product(QString::fromUtf8("Sac à main"), "Maroquinerie", "", "3", "8000", "2025-03-10T09:00:00.000"),
            product(QString::fromUtf8("Café moulu"), QString::fromUtf8("Épicerie"), QString::fromUtf8("Nestlé"), "12",
                    "1250", "2025-03-01T09:00:00.000"),
            product("Eau", "Boissons", "Kirene", "0", "300", "pas une date"),
            product("Jus", "boissons", "kirene", "5", "500"),
            product(QString::fromUtf8("Œufs"), "null", "null", "abc", "100", "2025-02-01T09:00:00.000")};
}

// Valid only for positions in shelf(), so they must come from a filter that was given rows(). An
// index from a longer list could name the wrong product or run past the end.
QStringList names(const QList<int>& positions) {
    const QList<ProductModel> list = shelf();
    QStringList out;
    for (int i : positions)
        out << list.at(i).productName;
    return out;
}

// Keeps the order of the shelf, so the index of a row is also the index of its product.
QList<CatalogueRow> rows() {
    QList<CatalogueRow> out;
    for (const ProductModel& p : shelf())
        out << catalogueRow(p);
    return out;
}

// A longer shelf: texts longer than a few characters, searches found at their start, in
// the middle and at their very end, in the words or the prices.
QList<ProductModel> longShelf() {
    // The additions take positions 5 to 9 and the first five keep theirs. Tomate and Tomato share
    // a beginning, the price 1250 now occurs twice, and the runs of t and of a give texts in which
    // a partial match overlaps itself.
    QList<ProductModel> list = shelf();
    list << product(QString::fromUtf8("Tomate concentrée double 400 g"), QString::fromUtf8("Épicerie"), "Dieg", "40",
                    "650", "2025-03-02T09:00:00.000")
         << product(QString::fromUtf8("Eau minérale naturelle 1,5 L pack de 6"), "Boissons", "Kirene", "2", "1800")
         << product("Tomato ketchup", "Sauces", "Heinz", "0", "1250", "2025-01-05T09:00:00.000")
         << product("Pâtes tttt", "Epicerie", "Panzani", "7", "725")
         << product("aaaaaaaaaaaaaaaaaaab", "Test", "Marque", "1", "10");
    return list;
}

// A step of a search: "text", or "text|category|stock" (stock: all, in, low or out).
CatalogueFilter filterOf(const QString& step) {
    // Parts left out stay unset: "e" has only a text, while "e||out" has an empty category, which
    // counts as none, and a stock choice. An empty step still splits into one empty part, so at(0)
    // is valid for it.
    const QStringList parts = step.split(QLatin1Char('|'));
    std::optional<QString> category;
    if (parts.size() > 1 && !parts.at(1).isEmpty())
        category = parts.at(1);
    StockFilter stock = StockFilter::all;
    // value(2) gives an empty string when the part is missing, where at(2) would be out of range.
    // An empty or unknown word leaves the choice at all.
    const QString s = parts.value(2);
    if (s == "in")
        stock = StockFilter::inStock;
    else if (s == "low")
        stock = StockFilter::low;
    else if (s == "out")
        stock = StockFilter::out;
    return CatalogueFilter::of(parts.at(0), category, std::nullopt, stock, 5);
}

// What filtering the whole list at once gives: its rows and their stock figures, the
// search text looked for with QString::contains.
void compareWithFreshFilter(const CatalogueSearch::Result& result, const QList<CatalogueRow>& rows,
                            const CatalogueFilter& filter, const QString& step) {
    // This copy checks only the choices other than the text, which is looked for separately below.
    // query and letters are reset together so that nothing of the text is left in it.
    CatalogueFilter others = filter;
    others.query.clear();
    others.letters = 0;
    QList<int> passing;
    StockValuation valuation;
    for (int i = 0; i < rows.size(); ++i) {
        const CatalogueRow& r = rows.at(i);
        // Words and prices are searched separately, so a text that begins in one and ends in the
        // other is not found. An empty query is contained in any string, which leaves the decision
        // to the other choices.
        const bool found = r.words.contains(filter.query) || r.prices.contains(filter.query);
        if (found && others.matches(r)) {
            passing << i;
            // Only passing rows are added, so the figures must describe the filtered list and not
            // the whole stock.
            valuation.add(rows.at(i).stock, rows.at(i).purchase, rows.at(i).sale);
        }
    }
    // A failed check returns from this helper only, not from the test that called it, so callers
    // must ask currentTestFailed() before they go on. The step is printed to show which stroke
    // went wrong.
    QVERIFY2(result.passing == passing, qPrintable(step));
    QCOMPARE(result.valuation.references, valuation.references);
    QCOMPARE(result.valuation.units, valuation.units);
    QCOMPARE(result.valuation.purchaseValue, valuation.purchaseValue);
    QCOMPARE(result.valuation.saleValue, valuation.saleValue);
}

using Added = std::optional<std::pair<QDateTime, QDateTime>>;

// Counts the rows a filter is asked about, to see what typing on tries.
struct CountingFilter {
    CatalogueFilter filter;
    // A pointer, because matches is const and filters get copied: the copies all raise the same
    // counter. It must be set before matches is called, and the counter must outlive them.
    int* asked = nullptr;
    bool matches(const CatalogueRow& row) const {
        ++*asked;
        return filter.matches(row);
    }
    // Narrowing and equality are passed on uncounted, and equality ignores the counter, so the
    // list under test decides as it would with a bare CatalogueFilter.
    bool narrows(const CountingFilter& previous) const { return filter.narrows(previous.filter); }
    bool operator==(const CountingFilter& other) const { return filter == other.filter; }
};

} // namespace

// Lets the type be a column of a test table. The macro belongs outside any namespace, hence the
// fully qualified name.
Q_DECLARE_METATYPE(tindrel::StockFilter)
Q_DECLARE_METATYPE(std::optional<QString>)

class TestCatalogueFilter : public QObject {
    Q_OBJECT

private slots:
    void matches_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<std::optional<QString>>("category");
        QTest::addColumn<std::optional<QString>>("brand");
        QTest::addColumn<StockFilter>("stock");
        QTest::addColumn<QStringList>("expected");
        const std::optional<QString> none;
        const StockFilter all = StockFilter::all;
        QTest::newRow("nothing set") << "" << none << none << all
                                     << QStringList{QString::fromUtf8("Sac à main"), QString::fromUtf8("Café moulu"),
                                                    "Eau", "Jus", QString::fromUtf8("Œufs")};
        QTest::newRow("accents and case dropped")
            << "sac a main" << none << none << all << QStringList{QString::fromUtf8("Sac à main")};
        QTest::newRow("capitals typed") << "CAFE" << none << none << all
                                        << QStringList{QString::fromUtf8("Café moulu")};
        // Folding applies to the typed text as well as to the row: éau becomes eau. In the same
        // way both oeufs and the ligature œu find Œufs.
        QTest::newRow("accent typed, none stored")
            << QString::fromUtf8("éau") << none << none << all << QStringList{"Eau"};
        QTest::newRow("ligature written out")
            << "oeufs" << none << none << all << QStringList{QString::fromUtf8("Œufs")};
        QTest::newRow("brand") << "nestle" << none << none << all << QStringList{QString::fromUtf8("Café moulu")};
        QTest::newRow("category words") << "epicerie" << none << none << all
                                        << QStringList{QString::fromUtf8("Café moulu")};
        QTest::newRow("codes") << "c-ja" << none << none << all << QStringList{};
        QTest::newRow("product code") << "c-jus" << none << none << all << QStringList{"Jus"};
        QTest::newRow("identifier") << "r-ea" << none << none << all << QStringList{"Eau"};
        QTest::newRow("price as stored") << "125" << none << none << all
                                         << QStringList{QString::fromUtf8("Café moulu")};
        // moulu ends the name and nestle is the brand of the same product, but a match may not
        // span two fields.
        QTest::newRow("never across two fields") << "moulu nestle" << none << none << all << QStringList{};
        QTest::newRow("several words") << "cafe moulu" << none << none << all
                                       << QStringList{QString::fromUtf8("Café moulu")};
        QTest::newRow("capitals with accents typed")
            << QString::fromUtf8("SAC À MAIN") << none << none << all << QStringList{QString::fromUtf8("Sac à main")};
        QTest::newRow("ligature typed") << QString::fromUtf8("œu") << none << none << all
                                        << QStringList{QString::fromUtf8("Œufs")};
        // A single blank is a real search text and is not trimmed away: it finds the two products
        // with a blank in their name. If the fields of a row were joined by blanks, all five would
        // match.
        QTest::newRow("a blank") << " " << none << none << all
                                 << QStringList{QString::fromUtf8("Sac à main"), QString::fromUtf8("Café moulu")};
        QTest::newRow("letters in no row") << "zq" << none << none << all << QStringList{};
        QTest::newRow("found at a later start")
            << "ulu" << none << none << all << QStringList{QString::fromUtf8("Café moulu")};
        QTest::newRow("longer than any text") << "sac a main maroquinerie sac a main maroquinerie c-sac r-sa 8000 800"
                                              << none << none << all << QStringList{};
        // uomlu has exactly the letters of moulu, so a check on which letters occur would let it
        // through; their order has to be checked too.
        QTest::newRow("letters of a row, not in its order") << "uomlu" << none << none << all << QStringList{};
        QTest::newRow("sale price only") << "8000" << none << none << all
                                         << QStringList{QString::fromUtf8("Sac à main")};
        QTest::newRow("category without case")
            << "" << std::optional<QString>("BOISSONS") << none << all << QStringList{"Eau", "Jus"};
        // As a search text Boiss would be found inside Boissons, but a chosen category must be
        // equal as a whole, apart from case.
        QTest::newRow("category is not a search")
            << "" << std::optional<QString>("Boiss") << none << all << QStringList{};
        QTest::newRow("brand without case")
            << "" << none << std::optional<QString>("KIRENE") << all << QStringList{"Eau", "Jus"};
        QTest::newRow("category and search")
            << "jus" << std::optional<QString>("boissons") << none << all << QStringList{"Jus"};
        // At threshold 5 the three stock choices split the shelf without overlap: 12 is in stock,
        // 3 and 5 are low, 0 and abc are out.
        QTest::newRow("in stock, above the threshold")
            << "" << none << none << StockFilter::inStock << QStringList{QString::fromUtf8("Café moulu")};
        QTest::newRow("low: above zero up to the threshold")
            << "" << none << none << StockFilter::low << QStringList{QString::fromUtf8("Sac à main"), "Jus"};
        QTest::newRow("out: zero and unreadable")
            << "" << none << none << StockFilter::out << QStringList{"Eau", QString::fromUtf8("Œufs")};
    }
    void matches() {
        QFETCH(QString, search);
        QFETCH(std::optional<QString>, category);
        QFETCH(std::optional<QString>, brand);
        QFETCH(StockFilter, stock);
        QFETCH(QStringList, expected);
        ListFilter<CatalogueRow, CatalogueFilter> list;
        list.setRows(rows());
        QCOMPARE(names(list.apply(CatalogueFilter::of(search, category, brand, stock, 5))), expected);
    }

    void addedPeriod_data() {
        QTest::addColumn<QDateTime>("from");
        QTest::addColumn<QDateTime>("to");
        QTest::addColumn<QStringList>("expected");
        const auto at = [](const char* text) { return QDateTime::fromString(text, Qt::ISODate); };
        QTest::newRow("March") << at("2025-03-01T00:00:00") << at("2025-03-31T23:59:59")
                               << QStringList{QString::fromUtf8("Sac à main"), QString::fromUtf8("Café moulu")};
        // Both bounds equal the date of Café moulu, so it is found only if each of them is
        // included.
        QTest::newRow("bounds included") << at("2025-03-01T09:00:00") << at("2025-03-01T09:00:00")
                                         << QStringList{QString::fromUtf8("Café moulu")};
        // Even a period of a hundred years leaves out Eau and Jus: once a period is set, a product
        // without a readable date does not pass.
        QTest::newRow("no date and unreadable dates outside")
            << at("2000-01-01T00:00:00") << at("2100-01-01T00:00:00")
            << QStringList{QString::fromUtf8("Sac à main"), QString::fromUtf8("Café moulu"), QString::fromUtf8("Œufs")};
    }
    void addedPeriod() {
        QFETCH(QDateTime, from);
        QFETCH(QDateTime, to);
        QFETCH(QStringList, expected);
        ListFilter<CatalogueRow, CatalogueFilter> list;
        list.setRows(rows());
        // The pair becomes the optional period. The other tests leave this argument out, and then
        // products without a date must stay in the result.
        const Added added = std::pair(from, to);
        QCOMPARE(names(list.apply(CatalogueFilter::of("", std::nullopt, std::nullopt, StockFilter::all, 5, added))),
                 expected);
    }

    void thresholdMoves_data() {
        QTest::addColumn<int>("threshold");
        QTest::addColumn<QStringList>("low");
        // At 2 even a stock of 3 is above the threshold, and Eau with 0 is out rather than low, so
        // nothing is left. At 12 the stock of exactly 12 joins, and the result keeps the order of
        // the shelf.
        QTest::newRow("2") << 2 << QStringList{};
        QTest::newRow("5") << 5 << QStringList{QString::fromUtf8("Sac à main"), "Jus"};
        QTest::newRow("12") << 12
                            << QStringList{QString::fromUtf8("Sac à main"), QString::fromUtf8("Café moulu"), "Jus"};
    }
    void thresholdMoves() {
        QFETCH(int, threshold);
        QFETCH(QStringList, low);
        ListFilter<CatalogueRow, CatalogueFilter> list;
        list.setRows(rows());
        QCOMPARE(names(list.apply(CatalogueFilter::of("", std::nullopt, std::nullopt, StockFilter::low, threshold))),
                 low);
    }

    void narrows_data() {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("now");
        QTest::addColumn<bool>("narrows");
        // Narrowing is right only when a row that holds the new text must also hold the old one,
        // because rows dropped earlier are not tried again.
        QTest::newRow("typed on") << "ca"
                                  << "caf" << true;
        // The texts are compared after folding: CAFÉ becomes cafe, which begins with ca.
        QTest::newRow("typed on with an accent") << "ca" << QString::fromUtf8("CAFÉ") << true;
        QTest::newRow("from nothing") << ""
                                      << "c" << true;
        QTest::newRow("same text") << "caf"
                                   << "caf" << true;
        QTest::newRow("erased") << "caf"
                                << "ca" << false;
        // Café moulu contains caf but not cf, so a search narrowed from the result of cf would
        // lose it.
        QTest::newRow("typed in the middle") << "cf"
                                             << "caf" << false;
    }
    void narrows() {
        QFETCH(QString, before);
        QFETCH(QString, now);
        QFETCH(bool, narrows);
        const auto of = [](const QString& text) {
            return CatalogueFilter::of(text, std::nullopt, std::nullopt, StockFilter::all, 5);
        };
        QCOMPARE(of(now).narrows(of(before)), narrows);
        // Any other filter changed: the whole list is filtered again.
        CatalogueFilter other = of(now);
        // The text is still one that may narrow in several cases, so there it is the category
        // alone that must forbid it.
        other.category = "boissons";
        QVERIFY(!other.narrows(of(before)));
        other = of(now);
        other.stock = StockFilter::out;
        QVERIFY(!other.narrows(of(before)));
        other = of(now);
        // A changed threshold counts even here, where the stock choice is all.
        other.threshold = 6;
        QVERIFY(!other.narrows(of(before)));
    }

    // Typing tries only the rows left by the text before; erasing and other filters give the
    // same rows as filtering the whole list would.
    void typingNarrowsTheLastResult() {
        int asked = 0;
        ListFilter<CatalogueRow, CountingFilter> list;
        QList<CatalogueRow> many;
        // 200 copies of the five rows make 1000, large enough for the counts below to show which
        // rows were tried.
        for (int i = 0; i < 200; ++i)
            many << rows();
        list.setRows(many);
        // The filters point at the local counter, which is declared before the list and therefore
        // outlives it.
        const auto filter = [&asked](const QString& text, std::optional<QString> category = std::nullopt) {
            return CountingFilter{CatalogueFilter::of(text, category, std::nullopt, StockFilter::all, 5), &asked};
        };
        // The reference result comes from the bare filter, so these scans do not touch the
        // counter.
        const auto fullScan = [&many](const CatalogueFilter& f) {
            QList<int> out;
            for (int i = 0; i < many.size(); ++i) {
                if (f.matches(many.at(i)))
                    out << i;
            }
            return out;
        };

        QCOMPARE(list.apply(filter("m")).size(), 400); // "Sac à main", "Café moulu"
        // No result exists yet, so all 1000 rows are tried. Two of the five products contain m,
        // which leaves 400.
        QCOMPARE(asked, 1000);
        asked = 0;
        QCOMPARE(list.apply(filter("mo")), fullScan(filter("mo").filter));
        // Only the 400 rows left by m are tried. mo leaves 200 of them, the rows of Café moulu, so
        // the next stroke tries 200.
        QCOMPARE(asked, 400);
        asked = 0;
        QCOMPARE(list.apply(filter("mou")), fullScan(filter("mou").filter));
        QCOMPARE(asked, 200);
        // Erasing goes back to a result already known.
        asked = 0;
        QCOMPARE(list.apply(filter("mo")), fullScan(filter("mo").filter));
        QCOMPARE(list.apply(filter("m")), fullScan(filter("m").filter));
        // Going back two strokes must not call matches at all, so the list has to keep more than
        // its last result.
        QCOMPARE(asked, 0);
        // Another filter starts again from the whole list.
        QCOMPARE(list.apply(filter("m", QString("boissons"))), fullScan(filter("m", QString("boissons")).filter));
        // m was searched before, but without a category. That result does not answer this filter,
        // so all rows are tried.
        QCOMPARE(asked, 1000);
        QCOMPARE(list.apply(filter("", QString("boissons"))), fullScan(filter("", QString("boissons")).filter));
        // The result before this one was empty, as neither drink contains m. Narrowing from it
        // would give 0 rows instead of 400.
        QCOMPARE(list.passing().size(), 400); // "Eau", "Jus"
        // A new load forgets every result.
        list.setRows(rows());
        asked = 0;
        QCOMPARE(names(list.apply(filter("ca"))), QStringList{QString::fromUtf8("Café moulu")});
        // The new list has five rows and all are tried. Positions kept from the old list could
        // reach 999 and would point past its end.
        QCOMPARE(asked, 5);
    }

    // The screen's search keeps its last results: whatever the strokes, each result and its
    // figures are those of filtering the whole list at once.
    void searchAsAFreshFilter_data() {
        // A case is a sequence of strokes given to one CatalogueSearch, so the order of its steps
        // is part of what it tests.
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("typing on") << QStringList{"t", "to", "tom", "toma", "tomate", "tomate ", "tomate c"};
        // Starts with the long text, so the shorter ones have no earlier result of their own to
        // return to.
        QTest::newRow("erasing") << QStringList{"tomate", "tomat", "toma", "tom", "to", "t", ""};
        // Goes back to c, branches off to co and returns to ca: a result kept for one branch must
        // not answer for the other.
        QTest::newRow("erased, then typed again") << QStringList{"ca", "c", "co", "con", "co", "c", "ca", "caf"};
        // ulu lies inside moulu without extending it, and to shortens tomato without having been
        // searched before.
        QTest::newRow("another text pasted") << QStringList{"sac", "moulu", "ulu", "tomato", "to"};
        // Steps such as "ea||out" to "ea||low" change the stock choice while the text stays, so
        // the text alone cannot identify a result.
        QTest::newRow("a chip between strokes")
            << QStringList{"e", "e||out", "ea||out", "ea||low", "ea", "eau", "eau||in"};
        // The category is set, typed under, then dropped. Going from "ju|boissons" to "ju" can
        // only keep or widen the result, so it must not be narrowed from the one before.
        QTest::newRow("a category between strokes")
            << QStringList{"u", "u|boissons", "ju|boissons", "ju", "j", "j|sauces", ""};
        QTest::newRow("one letter, digit or sign") << QStringList{"8", "0", "-", " ", ",", "g", QString::fromUtf8("é")};
        // The run of a ending in b equals a whole product name, and the step after it has one more
        // a, so it must fail. The codes are folded like names: C-Pât answers to c-pat and C-Œu to
        // c-oeu. The last step holds 0, the control character 0x1f and 800; its literal is split
        // in two because a hex escape would otherwise swallow the digits that follow.
        QTest::newRow("found at the very end") << QStringList{"b",
                                                              "ab",
                                                              "aab",
                                                              "aaaaaaaaaaaaaaaaaaab",
                                                              "aaaaaaaaaaaaaaaaaaaab",
                                                              "c-tom",
                                                              "c-eau",
                                                              "c-caf",
                                                              "c-sac",
                                                              "c-jus",
                                                              "c-pat",
                                                              "c-aaa",
                                                              "c-oeu",
                                                              "0\x1f"
                                                              "800"};
        // Pâtes tttt has four t in a row, so tttt is found and ttttt is not.
        QTest::newRow("a character repeated") << QStringList{"tt", "ttt", "tttt", "ttttt"};
        // pack de 6 ends a product name, so pack de 66 agrees with it up to the last character and
        // must still fail.
        QTest::newRow("long words") << QStringList{"pack", "pack de", "pack de 6", "pack de 66"};
        QTest::newRow("prices only") << QStringList{"1", "12", "125", "1250", "18", "1800"};
        // Eau has the code C-Eau and the sale price 300, but the two are searched separately, so
        // c-eau300 finds nothing. 800cafe would join the purchase price of Sac à main to the name
        // of the next product.
        QTest::newRow("never from words into prices or the next row")
            << QStringList{"c-eau300", "c-sac8000", "800cafe", "800c", "c-pat725"};
        // r-aa is the identifier of the last product, so the end of the list is reached as well.
        QTest::newRow("codes and identifiers") << QStringList{"c-", "c-t", "c-to", "r-", "r-aa"};
    }
    void searchAsAFreshFilter() {
        QFETCH(QStringList, steps);
        QList<CatalogueRow> rows;
        for (const ProductModel& p : longShelf())
            rows << catalogueRow(p);
        // One object goes through all the steps, since what it carries over from earlier strokes
        // is what could go wrong.
        CatalogueSearch search;
        search.setRows(rows);
        for (const QString& step : steps) {
            const CatalogueFilter filter = filterOf(step);
            compareWithFreshFilter(search.apply(filter), rows, filter, step);
            if (QTest::currentTestFailed())
                return;
        }
    }

    // A product added, changed or removed while a search is typed: the next stroke sees the new list.
    void searchAfterNewRows_data() {
        QTest::addColumn<QString>("change");
        QTest::newRow("added") << "added";
        QTest::newRow("renamed") << "renamed";
        QTest::newRow("stock changed") << "stock";
        QTest::newRow("removed") << "removed";
    }
    void searchAfterNewRows() {
        QFETCH(QString, change);
        QList<ProductModel> products = longShelf();
        const auto rowsOf = [](const QList<ProductModel>& list) {
            QList<CatalogueRow> out;
            for (const ProductModel& p : list)
                out << catalogueRow(p);
            return out;
        };
        CatalogueSearch search;
        search.setRows(rowsOf(products));
        // Leaves a result for ca behind before the list changes, so that any reuse of it shows up
        // below.
        QCOMPARE(search.apply(filterOf("ca")).passing.size(), 1); // "Café moulu"
        // Adding in front shifts the old positions: Café moulu moves from 1 to 2, and Cacao at 0
        // matches too. Renaming makes the product at 4 a new match for ca. The stock change keeps
        // the same matches and moves only the figures, from 12 units to 30. Removing takes away
        // the only match.
        if (change == "added")
            products.prepend(product("Cacao en poudre", "Epicerie", "Nestle", "4", "2100"));
        else if (change == "renamed")
            products[4].productName = "Cacahuètes";
        else if (change == "stock")
            products[1].productStock = "30";
        else
            products.removeAt(1);
        const QList<CatalogueRow> rows = rowsOf(products);
        search.setRows(rows);
        // cac comes first because it extends the ca searched before the change: narrowing that old
        // result would miss Cacao and Cacahuètes. The shorter texts then widen the result up to
        // the whole list.
        for (const QString& step : {QString("cac"), QString("ca"), QString("c"), QString()}) {
            const CatalogueFilter filter = filterOf(step);
            compareWithFreshFilter(search.apply(filter), rows, filter, step);
            if (QTest::currentTestFailed())
                return;
        }
    }

    // The article list's search: name and brand folded, prices and code as typed.
    void articleSearch_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("empty") << "" << QStringList{"Stylo Bleu", "Cahier", QString::fromUtf8("Équerre")};
        // Blanks alone count as no search, unlike in the catalogue, where a single blank is looked
        // for.
        QTest::newRow("blanks") << "   " << QStringList{"Stylo Bleu", "Cahier", QString::fromUtf8("Équerre")};
        // Cahier is found through its brand, STYLO.
        QTest::newRow("name or brand, any case") << "stylo" << QStringList{"Stylo Bleu", "Cahier"};
        QTest::newRow("accented capital") << QString::fromUtf8("équ") << QStringList{QString::fromUtf8("Équerre")};
        // 12 is inside Cahier's purchase price 412 and Équerre's code E-1234, so a match may begin
        // anywhere in a field.
        QTest::newRow("price or code") << "12" << QStringList{"Cahier", QString::fromUtf8("Équerre")};
        QTest::newRow("purchase price though not shown") << "77" << QStringList{QString::fromUtf8("Équerre")};
        // The stored code is ABC-1, and it is compared without folding, so abc misses it while ABC
        // finds it.
        QTest::newRow("code keeps its case") << "abc" << QStringList{};
        QTest::newRow("code as typed") << "ABC" << QStringList{"Stylo Bleu"};
        QTest::newRow("name trimmed") << " cahier " << QStringList{"Cahier"};
    }
    void articleSearch() {
        QFETCH(QString, search);
        QFETCH(QStringList, found);
        const QList<ArticleModel> articles = sampleArticles();
        QStringList out;
        const ArticleFilter filter = ArticleFilter::of(search);
        for (const ArticleModel& a : articles)
            if (filter.matches(articleRow(a)))
                out << a.productName;
        QCOMPARE(out, found);
    }

    void articleSearchNarrows() {
        QVERIFY(ArticleFilter::of("sty").narrows(ArticleFilter::of("st")));
        QVERIFY(ArticleFilter::of("st ").narrows(ArticleFilter::of("st")));
        QVERIFY(ArticleFilter::of("a").narrows(ArticleFilter::of("")));
        QVERIFY(!ArticleFilter::of("st").narrows(ArticleFilter::of("sty")));
        // Capitals matter here, unlike in the catalogue. Since codes are matched as typed, a code
        // Sty-1 would contain Sty but not st, and the result for st could lack that article.
        QVERIFY(!ArticleFilter::of("Sty").narrows(ArticleFilter::of("st")));
        // Typing on gives what a whole scan gives.
        ListFilter<ArticleRow, ArticleFilter> list;
        QList<ArticleRow> rows;
        for (const ArticleModel& a : sampleArticles())
            rows << articleRow(a);
        list.setRows(rows);
        // 1 occurs in all three articles, 12 in the price 412 and the code E-1234, and 123 in that
        // code only, so each stroke leaves fewer rows.
        QCOMPARE(list.apply(ArticleFilter::of("1")).size(), 3);
        QCOMPARE(list.apply(ArticleFilter::of("12")), (QList<int>{1, 2}));
        QCOMPARE(list.apply(ArticleFilter::of("123")), (QList<int>{2}));
    }

private:
    // A plain private function and not a slot, so Qt Test does not run it as a test. The order of
    // the articles fixes the positions 0 to 2 that articleSearchNarrows expects.
    static QList<ArticleModel> sampleArticles() {
        auto article = [](QString name, QString brand, QString sale, QString purchase, QString code) {
            ArticleModel a;
            a.productName = name;
            a.brandName = brand;
            a.productSalePrice = sale;
            a.productPurchasePrice = purchase;
            a.productCode = code;
            return a;
        };
        return {article("Stylo Bleu", "Bic", "150", "100", "ABC-1"), article("Cahier", "STYLO", "500", "412", "C-9"),
                article(QString::fromUtf8("Équerre"), "Maped", "300", "77", "E-1234")};
    }
};

// Qt Test runs the private slots as tests and calls the matching _data slot first where there is
// one, so a table and its test must keep names that differ only by that suffix.
QTEST_GUILESS_MAIN(TestCatalogueFilter)
#include "tst_catalogue_filter.moc"
