/*
 * Checks that scanSaleLines gives, for each sale, the figures that saleLineFigures gives once the
 * lines are read in full. The table test builds sales from stored line texts, scans them, then
 * builds the same sales afresh for the full reading, so the reference takes nothing from lists the
 * scan has handled. A sale with an unreadable line is expected not to be visited, and both paths
 * show that as a default Scanned. Two more tests cover lists already read, set in memory or
 * absent, and a long run with an index filter where the order of visits counts.
 */
#include "model/sale_line_scan.h"

#include <QTest>

using namespace tindrel;

namespace {

// A sale as a node read gives it: its lines kept as their stored texts.
SaleTransactionModel storedSale(const QList<QByteArray>& lines) {
    // Each line enters the list as a JSON string holding its text, not as a nested object. A
    // malformed line can therefore be put in a sale that is itself well formed.
    Json list = Json::array();
    for (const QByteArray& line : lines)
        list.push_back(line.toStdString());
    Json sale = Json::object();
    sale["purchaseDate"] = "2025-03-02 10:00:00.000";
    sale["totalAmount"] = 100;
    sale["productList"] = std::move(list);
    return SaleTransactionModel::fromJson(sale);
}

// The outcome for one sale. The flag tells a sale visited with zero lines, as in the "no lines"
// row, from a sale that got no visit; the empty list alone could not.
struct Scanned {
    bool visited = false;
    QList<SaleLineFigures> lines;
};

QList<Scanned> scan(const QList<SaleTransactionModel>& sales) {
    // Sized before the scan because the callback writes by sale index. A sale that gets no
    // callback keeps its default entry.
    QList<Scanned> out(sales.size());
    scanSaleLines(sales, {}, [&out](qsizetype i, const QList<SaleLineFigures>& lines) {
        // On failure the macro leaves the lambda only, so a second visit marks the test as failed
        // and the first result stays in place.
        QVERIFY(!out[i].visited);
        out[i] = Scanned{true, lines};
    });
    return out;
}

// What the full reader makes of the same sale.
Scanned fullRead(const SaleTransactionModel& sale) {
    // The default result stands for "not visited". The rows marked unreadable also need a list
    // whose text the full reader refuses to end here, since compare() expects equal flags.
    if (!sale.productList)
        return {};
    Scanned s{true, {}};
    for (const AddToCartModel& line : *sale.productList)
        s.lines.append(saleLineFigures(line));
    return s;
}

// A failed QCOMPARE returns from this helper, not from the test that called it. The failure is
// recorded all the same, and the caller goes on to its next step.
void compare(const Scanned& scanned, const Scanned& expected) {
    QCOMPARE(scanned.visited, expected.visited);
    // Has to come before the loop, which runs up to the expected size: with a shorter scanned list
    // the indexes would pass its end.
    QCOMPARE(scanned.lines.size(), expected.lines.size());
    for (qsizetype i = 0; i < expected.lines.size(); ++i) {
        QCOMPARE(scanned.lines[i].name, expected.lines[i].name);
        QCOMPARE(scanned.lines[i].product, expected.lines[i].product);
        QCOMPARE(scanned.lines[i].quantity, expected.lines[i].quantity);
        QCOMPARE(scanned.lines[i].subTotal, expected.lines[i].subTotal);
        QCOMPARE(scanned.lines[i].unitPrice, expected.lines[i].unitPrice);
        QCOMPARE(scanned.lines[i].purchasePrice, expected.lines[i].purchasePrice);
    }
}

// The good line that also fills the neighbours of each tested sale. Its sub_total is a text and
// its purchase price a number, so both forms of an amount are read even there.
const QByteArray kPlain =
    "{\"uuid\":\"u1\",\"product_id\":\"RZ\",\"product_name\":\"Riz\",\"quantity\":2,\"item_cart_index\":0,"
    "\"sub_total\":\"1500\",\"productPurchasePrice\":1200,\"serialNumber\":[]}";

} // namespace

class TestSaleLineScan : public QObject {
    Q_OBJECT

private slots:
    // Each row is one sale: the texts of its lines, and whether the scan should visit it. One bad
    // line refuses the whole sale, as in "missing quantity", where kPlain comes first and is fine.
    // No figures are written down, because the full reader supplies them.
    void sameAsFullReader_data() {
        QTest::addColumn<QList<QByteArray>>("lines");
        QTest::addColumn<bool>("readable");
        QTest::newRow("plain") << QList<QByteArray>{kPlain, kPlain} << true;
        QTest::newRow("numeric code, amounts as text")
            << QList<QByteArray>{"{\"product_id\":12,\"product_name\":\"Riz\",\"quantity\":3,\"item_cart_index\":1,"
                                 "\"sub_total\":\"1 500,5\",\"unit_price\":\"x\",\"productPurchasePrice\":\"900\"}"}
            << true;
        QTest::newRow("no code, no amounts")
            << QList<QByteArray>{"{\"product_name\":\"Savon\",\"quantity\":1,\"item_cart_index\":0}"} << true;
        QTest::newRow("nulls") << QList<QByteArray>{"{\"product_id\":null,\"product_name\":null,\"quantity\":1,"
                                                    "\"item_cart_index\":0,\"serialNumber\":null,\"stock\":null}"}
                               << true;
        QTest::newRow("escaped name") << QList<QByteArray>{"{\"product_name\":\"Caf\\u00e9 \\\"noir\\\" \\\\ "
                                                           "{\",\"quantity\":1,\"item_cart_index\":0}"}
                                      << true;
        // Quantity is given as 1, then as 4. The row does not say which one counts, only that the
        // scan must choose as the full reader does.
        QTest::newRow("repeated key")
            << QList<QByteArray>{"{\"product_name\":\"A\",\"quantity\":1,\"quantity\":4,\"item_cart_index\":0}"}
            << true;
        QTest::newRow("blanks around") << QList<QByteArray>{" \n" + kPlain + " \t"} << true;
        QTest::newRow("no lines") << QList<QByteArray>{} << true;
        QTest::newRow("missing quantity")
            << QList<QByteArray>{kPlain, "{\"product_name\":\"A\",\"item_cart_index\":0}"} << false;
        QTest::newRow("decimal quantity")
            << QList<QByteArray>{"{\"product_name\":\"A\",\"quantity\":1.5,\"item_cart_index\":0}"} << false;
        QTest::newRow("stock as text")
            << QList<QByteArray>{"{\"product_name\":\"A\",\"quantity\":1,\"item_cart_index\":0,\"stock\":\"3\"}"}
            << false;
        QTest::newRow("serial not a list")
            << QList<
                   QByteArray>{"{\"product_name\":\"A\",\"quantity\":1,\"item_cart_index\":0,\"serialNumber\":\"S1\"}"}
            << false;
        QTest::newRow("name not a text")
            << QList<QByteArray>{"{\"product_name\":5,\"quantity\":1,\"item_cart_index\":0}"} << false;
        QTest::newRow("decimal and exponent amounts")
            << QList<QByteArray>{"{\"product_id\":\"A\",\"product_name\":\"A\",\"quantity\":2,\"item_cart_index\":0,"
                                 "\"sub_total\":1250.75,\"unit_price\":-3e2,\"productPurchasePrice\":0.1E+1}"}
            << true;
        // Zeros in front are fine inside a text, whereas the bare number 01 in "leading zero"
        // refuses the sale. The 19-digit text is beyond the integers a double holds exactly, so
        // both paths must round it alike.
        QTest::newRow("amounts as texts of digits")
            << QList<QByteArray>{"{\"product_name\":\"A\",\"quantity\":1,\"item_cart_index\":0,\"sub_total\":\"0012\","
                                 "\"unit_price\":\"1234567890123456789\",\"productPurchasePrice\":\"\"}"}
            << true;
        QTest::newRow("negative and long integers")
            << QList<QByteArray>{"{\"product_id\":-7,\"product_name\":\"A\",\"quantity\":-2,\"item_cart_index\":0,"
                                 "\"stock\":123456789012345678901,\"productContext\":-0}"}
            << false;
        // This 21-digit code is above 18446744073709551615, the largest unsigned 64-bit integer,
        // and the sale must still be readable. The row before holds the same number as stock, and
        // that sale is refused.
        QTest::newRow("long code, negative quantity")
            << QList<QByteArray>{"{\"product_id\":123456789012345678901,\"product_name\":\"A\",\"quantity\":-2,"
                                 "\"item_cart_index\":0,\"stock\":-0}"}
            << true;
        // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold. A code passed
        // through a double would end in 992 instead of 993.
        QTest::newRow("integer codes")
            << QList<QByteArray>{"{\"product_id\":-7,\"product_name\":\"A\",\"quantity\":1,\"item_cart_index\":0}",
                                 "{\"product_id\":0,\"product_name\":\"B\",\"quantity\":2,\"item_cart_index\":1}",
                                 "{\"product_id\":9007199254740993,\"product_name\":\"C\",\"quantity\":1,"
                                 "\"item_cart_index\":2}"}
            << true;
        QTest::newRow("code as a flag, a decimal or a list")
            << QList<QByteArray>{"{\"product_id\":true,\"product_name\":\"A\",\"quantity\":1,\"item_cart_index\":0}",
                                 "{\"product_id\":2.50,\"product_name\":\"B\",\"quantity\":1,\"item_cart_index\":1}",
                                 "{\"product_id\":[1,{\"a\":2}],\"product_name\":\"C\",\"quantity\":1,"
                                 "\"item_cart_index\":2}"}
            << true;
        QTest::newRow("nested values, serials")
            << QList<
                   QByteArray>{"{\"product_name\":\"A\",\"quantity\":1,\"item_cart_index\":0,\"product_details\":"
                               "{\"a\":[1,2.5,\"x\",null,true,false,{}],\"b\":{\"c\":[]}},\"serialNumber\":[\"S1\",2]}"}
            << true;
        QTest::newRow("amount as a list")
            << QList<QByteArray>{"{\"product_name\":\"A\",\"quantity\":1,\"item_cart_index\":0,\"sub_total\":[5]}"}
            << true;
        QTest::newRow("name beyond ASCII")
            << QList<QByteArray>{"{\"product_name\":\"Caf\xc3\xa9 cr\xc3\xa8me \xe2\x82\xac\","
                                 "\"quantity\":1,\"item_cart_index\":0}"}
            << true;
        // The byte e9 opens a three-byte UTF-8 sequence, but a closing quote follows it, so the
        // text is not valid UTF-8 and the sale is refused.
        QTest::newRow("name not UTF-8")
            << QList<QByteArray>{"{\"product_name\":\"Caf\xe9\",\"quantity\":1,\"item_cart_index\":0}"} << false;
        QTest::newRow("empty name, flags")
            << QList<QByteArray>{"{\"product_name\":\"\",\"quantity\":0,\"item_cart_index\":0,\"pending\":true,"
                                 "\"x\":false}"}
            << true;
        QTest::newRow("comma before the end")
            << QList<QByteArray>{"{\"product_name\":\"A\",\"quantity\":1,\"item_cart_index\":0,}"} << false;
        QTest::newRow("number cut short")
            << QList<QByteArray>{"{\"product_name\":\"A\",\"quantity\":1,\"item_cart_index\":0,\"stock\":1.}"} << false;
        QTest::newRow("leading zero")
            << QList<QByteArray>{"{\"product_name\":\"A\",\"quantity\":01,\"item_cart_index\":0}"} << false;
        QTest::newRow("word not a literal")
            << QList<QByteArray>{"{\"product_name\":\"A\",\"quantity\":1,\"item_cart_index\":0,\"x\":nul}"} << false;
        // C++ turns \t into a real tab byte here. JSON wants control characters inside a text to
        // be escaped, so this line is not valid JSON.
        QTest::newRow("control character in a text")
            << QList<QByteArray>{QByteArray("{\"product_name\":\"A\tB\",\"quantity\":1,\"item_cart_index\":0}")}
            << false;
        QTest::newRow("not an object") << QList<QByteArray>{kPlain, "5"} << false;
        QTest::newRow("cut short") << QList<QByteArray>{"{\"product_name\":\"A\",\"quantity\":1,"} << false;
        QTest::newRow("text after the object") << QList<QByteArray>{kPlain + " x"} << false;
        // The text closes its own object and goes on with a second keyed entry. Set inside a
        // larger object it could pass for two well-formed entries, so each line has to be judged
        // as a single object on its own.
        QTest::newRow("a second entry smuggled in")
            << QList<QByteArray>{"{\"quantity\":1,\"item_cart_index\":0},\"9\":{\"quantity\":5,\"item_cart_index\":0}"}
            << false;
    }

    void sameAsFullReader() {
        QFETCH(QList<QByteArray>, lines);
        QFETCH(bool, readable);
        // Between two plain sales, so that a bad one spoils no neighbour.
        const QList<SaleTransactionModel> sales{storedSale({kPlain}), storedSale(lines), storedSale({kPlain})};
        const QList<Scanned> scanned = scan(sales);
        for (const SaleTransactionModel& sale : sales)
            QVERIFY(!sale.productList.isRead()); // nothing read in full, nothing kept
        QCOMPARE(scanned[1].visited, readable);
        for (qsizetype i = 0; i < sales.size(); ++i) {
            // Built again from the texts because fullRead() reads the list. Index 1 takes the
            // row's lines and the two others take kPlain, which also proves that a bad middle sale
            // left its neighbours' figures intact.
            const QList<SaleTransactionModel> again{storedSale(i == 1 ? lines : QList<QByteArray>{kPlain})};
            compare(scanned[i], fullRead(again[0]));
        }
    }

    void linesReadOrGivenOrAbsent() {
        SaleTransactionModel read = storedSale({kPlain});
        QVERIFY(read.productList.has_value()); // read in full before the scan
        SaleTransactionModel given;
        AddToCartModel line;
        line.productName = QStringLiteral("Huile");
        line.quantity = 4;
        line.productPurchasePrice = Json(250);
        given.productList = QList<AddToCartModel>{line};
        const SaleTransactionModel none;
        const QList<SaleTransactionModel> sales{read, given, none};
        const QList<Scanned> scanned = scan(sales);
        compare(scanned[0], fullRead(read));
        compare(scanned[1], fullRead(given));
        QVERIFY(!scanned[2].visited);
        // A fixed number next to the comparisons: if both paths turned Json(250) into the same
        // wrong figure, compare() alone would still pass.
        QCOMPARE(scanned[1].lines[0].purchasePrice, 250.0);
    }

    void onlyTheWantedInOrderOverManyChunks() {
        // Enough lines for several walks of the reader.
        QList<SaleTransactionModel> sales;
        for (int i = 0; i < 6000; ++i) {
            // The 120 filler bytes per line bring the run to more than 1.4 MB of text. The code
            // and quantity vary with i, so figures credited to the wrong sale would upset the sum.
            const QByteArray line = QByteArrayLiteral("{\"product_id\":\"P") + QByteArray::number(i % 50) +
                                    "\",\"product_name\":\"Produit\",\"quantity\":" + QByteArray::number(i % 7) +
                                    ",\"item_cart_index\":0,\"product_details\":\"" + QByteArray(120, 'd') + "\"}";
            // Sale 4321 passes the index filter, as 4321 % 3 is 1, but its second line is an array
            // and not an object. It must be left out whole, its good first line included.
            sales.append(storedSale(i == 4321 ? QList<QByteArray>{line, "[]"} : QList<QByteArray>{line, line}));
        }
        QList<qsizetype> visited;
        qint64 quantity = 0;
        // The callback appends to shared variables without a lock, and the list of visits is
        // compared in order. The calls must therefore come one at a time and by rising index.
        scanSaleLines(
            sales, [](qsizetype i) { return i % 3 != 0; },
            [&](qsizetype i, const QList<SaleLineFigures>& lines) {
                visited.append(i);
                for (const SaleLineFigures& l : lines)
                    quantity += l.quantity;
            });
        qint64 expected = 0;
        QList<qsizetype> expectedVisits;
        for (int i = 0; i < 6000; ++i) {
            if (i % 3 == 0 || i == 4321)
                continue;
            expectedVisits.append(i);
            // Two equal lines per sale: sale 5 adds 2 * 5 = 10. Of the 6000 sales, 4000 pass the
            // filter, and 3999 are expected once 4321 is left out.
            expected += 2 * (i % 7);
        }
        QCOMPARE(visited, expectedVisits);
        QCOMPARE(quantity, expected);
    }
};

QTEST_GUILESS_MAIN(TestSaleLineScan)
#include "tst_sale_line_scan.moc"
