/*
 * Checks how the shop records are read from stored JSON and written back. A data row names a
 * record as text; the tables roundTrips, fastRoundTrips and readers turn that name into a call, so
 * one test body serves many record types. Entries of the larger records also go through a second
 * reader that works on raw bytes, and both readers must agree on the result and on refusal.
 * Writing a record other than a cart line stamps the current time, so init() sets a fixed clock
 * before each row and the expected values are built on kNow.
 */
#include "core/util/clock.h"
#include "model/fast_record_reading.h"
#include "model/finance_models.h"
#include "model/journal_models.h"
#include "model/party_models.h"
#include "model/product_models.h"
#include "model/record_reading.h"
#include "model/shop_models.h"
#include "model/trade_models.h"

#include <QTest>
#include <functional>
#include <map>

using namespace tindrel;

namespace {

// The "time" value in the fixtures. It differs from kNow on purpose: a written entry that still
// shows this number was copied through and not stamped.
const qint64 kStoredTime = 1700000000000;
const qint64 kNow = 1736087400123; // the fixed clock of these tests

// Fixtures write ' for " to stay readable; no fixture text holds an apostrophe.
QString quoted(QString text) {
    // The parameter is a copy, so the caller's text stays as it was. A backslash before an
    // apostrophe survives, so \' turns into \" and a fixture can hold one JSON text inside
    // another.
    return text.replace(u'\'', u'"');
}

// Goes through UTF-8, so accented fixture texts reach the parser unchanged. The quotes are swapped
// here, which means that text already written with double quotes passes through as it is and both
// styles can be mixed in one fixture.
Json parse(const QString& text) {
    return Json::parse(quoted(text).toStdString());
}

// Decodes the literal as UTF-8 and hands it to the other overload, so the swap of quotes happens
// in one place.
Json parse(const char* text) {
    return parse(QString::fromUtf8(text));
}

// Comparing dumped values compares kind as well as content: the text "null" dumps with quotes and
// a JSON null without, and 1500.0 keeps its decimal where 1500 has none. QCOMPARE can also print
// both sides when they differ.
QString dumped(const Json& value) {
    return QString::fromStdString(value.dump());
}

// Lists the top-level keys in iteration order, so comparing two such lists checks the order of the
// keys and not just their presence. Keys of nested objects are not looked at.
QStringList keysOf(const Json& object) {
    QStringList keys;
    // The iterator form is needed for it.key(); a range-for over the object would give the values
    // only.
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.append(QString::fromStdString(it.key()));
    return keys;
}

// Reads a stored entry of the named record type and writes it back.
using RoundTrip = std::function<Json(const Json&)>;
// Hides the record type behind one function type, so that records with no common base can share a
// table. The stamp is taken when the returned function runs, not when it is made, so the clock in
// force at the call counts.
template <typename Record> RoundTrip roundTripOf() {
    return [](const Json& stored) { return Record::fromJson(stored).toJson(); };
}

// Finds the round trip for the record name given in a data row. The tests use at(), which throws
// on an unknown name, so a misspelt or unregistered record fails the row and does not pass in
// silence.
const std::map<QString, RoundTrip>& roundTrips() {
    // Built once, on first use. The cart line has a lambda of its own because its toJson() and
    // fromJson() work on text; toMap() and fromMap() are its Json counterparts.
    static const std::map<QString, RoundTrip> table = {
        {"ProductModel", roundTripOf<ProductModel>()},
        {"ArticleModel", roundTripOf<ArticleModel>()},
        {"CategoryModel", roundTripOf<CategoryModel>()},
        {"BrandsModel", roundTripOf<BrandsModel>()},
        {"UnitModel", roundTripOf<UnitModel>()},
        {"SaleTransactionModel", roundTripOf<SaleTransactionModel>()},
        {"PurchaseTransactionModel", roundTripOf<PurchaseTransactionModel>()},
        {"PurchaseArticleTransactionModel", roundTripOf<PurchaseArticleTransactionModel>()},
        {"CustomerModel", roundTripOf<CustomerModel>()},
        {"DueTransactionModel", roundTripOf<DueTransactionModel>()},
        {"DailyTransactionModel", roundTripOf<DailyTransactionModel>()},
        {"ExpenseModel", roundTripOf<ExpenseModel>()},
        {"IncomeModel", roundTripOf<IncomeModel>()},
        {"ExpenseCategoryModel", roundTripOf<ExpenseCategoryModel>()},
        {"IncomeCategoryModel", roundTripOf<IncomeCategoryModel>()},
        {"PersonalInformationModel", roundTripOf<PersonalInformationModel>()},
        {"UserRoleModel", roundTripOf<UserRoleModel>()},
        {"AddToCartModel", [](const Json& stored) { return AddToCartModel::fromMap(stored).toMap(); }},
    };
    return table;
}

// The same entry read by simdjson from its bytes, as a big node is read:
// none when the record refuses it, the record written back otherwise.
using FastRoundTrip = std::function<std::optional<Json>(const QByteArray&)>;
// Gives three outcomes, kept apart on purpose: a written record, none when the record refuses the
// entry, and an exception when the walker did not deliver the entry at all.
template <typename Record> FastRoundTrip fastRoundTripOf() {
    return [](const QByteArray& stored) {
        // The walker goes through the children of a node, so the single entry is wrapped as the
        // child "k". With {"a":1} stored, the walker sees {"k":{"a":1}} and hands over the fields
        // of the inner object.
        QByteArray node = "{\"k\":" + stored + "}";
        std::optional<Json> written;
        // Set before anything else in the callback. Without it, a walk that never called back
        // would leave the result empty and look like a refusal.
        bool visited = false;
        FastNodeWalker walker;
        const bool read = walker.walk(node, [&](std::string_view, const FieldTable* entry) {
            visited = true;
            // A null table means that the child has no fields to offer. The result stays none,
            // which counts as a refusal, as with an entry that is a plain text.
            if (!entry)
                return;
            // Only RecordReadError counts as a refusal. Any other exception leaves the callback
            // and fails the test, so a different fault cannot pass for a properly refused entry.
            try {
                written = Record::read(*entry).toJson();
            } catch (const RecordReadError&) {
            }
        });
        // Thrown and not returned as none: the tests for bad entries expect none, and would
        // otherwise pass although the fast reader had never judged the entry.
        if (!read || !visited)
            throw std::runtime_error("the fast reader left the entry to the tolerant one");
        return written;
    };
}

// Holds just the records that are also read from bytes. Tests whose rows may name other records
// look here with find() and skip the fast check when nothing is found; tests whose rows stay
// within this table use at().
const std::map<QString, FastRoundTrip>& fastRoundTrips() {
    static const std::map<QString, FastRoundTrip> table = {
        {"ProductModel", fastRoundTripOf<ProductModel>()},
        {"SaleTransactionModel", fastRoundTripOf<SaleTransactionModel>()},
        {"PurchaseTransactionModel", fastRoundTripOf<PurchaseTransactionModel>()},
        {"PurchaseArticleTransactionModel", fastRoundTripOf<PurchaseArticleTransactionModel>()},
        {"CustomerModel", fastRoundTripOf<CustomerModel>()},
        {"DueTransactionModel", fastRoundTripOf<DueTransactionModel>()},
        {"DailyTransactionModel", fastRoundTripOf<DailyTransactionModel>()},
    };
    return table;
}

using Reader = std::function<void(const Json&)>;
// Reads and drops the record. Nothing is written back, so a refusal seen through this function
// comes from reading alone and cannot be caused by toJson().
template <typename Record> Reader readerOf() {
    return [](const Json& stored) { (void)Record::fromJson(stored); };
}

// Carries the same names as roundTrips, so a new record has to be entered in both tables before
// rows for reading failures and for round trips can name it.
const std::map<QString, Reader>& readers() {
    static const std::map<QString, Reader> table = {
        {"ProductModel", readerOf<ProductModel>()},
        {"ArticleModel", readerOf<ArticleModel>()},
        {"CategoryModel", readerOf<CategoryModel>()},
        {"BrandsModel", readerOf<BrandsModel>()},
        {"UnitModel", readerOf<UnitModel>()},
        {"SaleTransactionModel", readerOf<SaleTransactionModel>()},
        {"PurchaseTransactionModel", readerOf<PurchaseTransactionModel>()},
        {"PurchaseArticleTransactionModel", readerOf<PurchaseArticleTransactionModel>()},
        {"CustomerModel", readerOf<CustomerModel>()},
        {"DueTransactionModel", readerOf<DueTransactionModel>()},
        {"DailyTransactionModel", readerOf<DailyTransactionModel>()},
        {"ExpenseModel", readerOf<ExpenseModel>()},
        {"IncomeModel", readerOf<IncomeModel>()},
        {"ExpenseCategoryModel", readerOf<ExpenseCategoryModel>()},
        {"IncomeCategoryModel", readerOf<IncomeCategoryModel>()},
        {"PersonalInformationModel", readerOf<PersonalInformationModel>()},
        {"UserRoleModel", readerOf<UserRoleModel>()},
        {"AddToCartModel", [](const Json& stored) { (void)AddToCartModel::fromMap(stored); }},
    };
    return table;
}

// Entries as the database holds them, keys in written order, "time" last
// where the record writes it.
const char* const kProduct =
    "{'productName':'Riz parfumé 5 kg','productContext':null,'productCategory':'Épicerie',"
    "'createAt':'2025-01-05 14:30:00.000','size':'null','color':'null','weight':'5',"
    "'capacity':'null','type':'null','warranty':'null','brandName':'Mamy','productCode':'RZ-5',"
    "'productStock':'12','productUnit':'sac','productSalePrice':'4500','productPurchasePrice':'3800',"
    "'productDiscount':'','productWholeSalePrice':'4200','productDealerPrice':'4300',"
    "'productManufacturer':'null','productPicture':'https://img/rz.png',"
    "'serialNumber':['S1','S2'],'time':1700000000000,'itemCode':'IC-9'}";

// Differs from the product in its keys: it has productModel, and has no productContext, createAt
// or itemCode. Its empty serialNumber checks that an empty list comes back as [] and not as null.
const char* const kArticle = "{'productName':'Carton','productCategory':'Emballage','size':'null','color':'null',"
                             "'weight':'null','capacity':'null','type':'null','warranty':'null','brandName':'null',"
                             "'productCode':'A-1','productStock':'1','productUnit':'pièce','productModel':'Article',"
                             "'productSalePrice':'0','productPurchasePrice':'250','productDiscount':'null',"
                             "'productWholeSalePrice':'0','productDealerPrice':'0','productManufacturer':'null',"
                             "'productPicture':'null','serialNumber':[],'time':1700000000000}";

// A cart line as it looks before it is packed into a sale. It has no "time" key, and it mixes
// kinds on purpose: sub_total is a text, quantity a whole number and productPurchasePrice the
// decimal 3800.0, all of which must survive the round trip.
const char* const kLine = "{'uuid':null,'product_id':'RZ-5','product_name':'Riz parfumé 5 kg',"
                          "'product_brand_name':'Mamy','unit_price':null,'sub_total':'4500','unique_check':null,"
                          "'quantity':2,'item_cart_index':-1,'stock':12,'productPurchasePrice':3800.0,"
                          "'productContext':null,'product_details':null,'serialNumber':['S1','S2']}";

// Builds a stored sale whose productList holds its line as a text, not as an object. The figures
// agree with each other: 2 × 4500 plus 450 vat gives 9450, and 10000 received leaves 550 to
// return.
QString saleJson() {
    // Two dumps, for two levels of JSON. The inner one turns the line into a text such as
    // {"uuid":null,...}; wrapped in Json and dumped again, that text gains outer quotes and a
    // backslash before each inner quote, so it can be pasted in as a string value.
    const QString line = QString::fromStdString(Json(parse(kLine).dump()).dump());
    return QStringLiteral("{'customerName':'Awa Diop','customerPhone':'770000001','customerType':'Détaillant',"
                          "'invoiceNumber':'17','purchaseDate':'2025-01-05 14:30:00.000','discountAmount':0.0,"
                          "'vat':450.0,'serviceCharge':0.0,'totalAmount':9450.0,'amountReceipt':10000.0,"
                          "'dueAmount':0.0,'returnAmount':550.0,'lossProfit':1400.0,'totalQuantity':2,"
                          "'sellerName':'Admin','isPaid':true,'pending':false,'canceled':false,"
                          "'paymentType':'Espèces','productList':[%1],'time':1700000000000}")
        .arg(line);
}

} // namespace

// Each slot that has a _data() partner runs once per row of its table, the others once. The only
// state shared between slots is the clock, which is renewed around each run, so the slots do not
// depend on their order.
class TestRecords : public QObject {
    Q_OBJECT

private:
    // Optional so that the clock can be created and destroyed around each test while the test
    // object itself lives on.
    std::optional<FixedClock> m_clock;

private slots:
    // QTest calls this before each test function and before each row, so a test that advances the
    // clock leaves the next one starting at kNow again.
    void init() { m_clock.emplace(QDateTime::fromMSecsSinceEpoch(kNow)); }
    // Runs after each row, also when the row failed, so the fixed clock does not outlive the test
    // that needed it.
    void cleanup() { m_clock.reset(); }

    // ---- Round trips: same keys, same order, same kinds; only "time" re-stamped.

    void storedEntryRoundTrips_data() {
        // The name in this column must be a key of roundTrips. The stored text is written with
        // apostrophes and is turned into real JSON by the test body.
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("stored");
        QTest::newRow("product") << "ProductModel" << QString(kProduct);
        QTest::newRow("article") << "ArticleModel" << QString(kArticle);
        // The flags alternate between true and false, so a record that mixed up two neighbouring
        // flags would write a different entry.
        QTest::newRow("category") << "CategoryModel"
                                  << "{'categoryName':'Boissons','variationSize':true,'variationColor':false,"
                                     "'variationCapacity':true,'variationType':false,'variationWeight':true,"
                                     "'variationWarranty':false,'time':1700000000000}";
        QTest::newRow("brand") << "BrandsModel"
                               << "{'brandName':'Mamy','time':1700000000000}";
        QTest::newRow("unit") << "UnitModel"
                              << "{'unitName':'sac','time':1700000000000}";
        // The lines are texts inside the list, so re-stamping the expected entry does not reach
        // into them. That is right, since a cart line has no time.
        QTest::newRow("sale with lines") << "SaleTransactionModel" << saleJson();
        // Here the list holds whole product objects. Each is a record with its own "time", so the
        // expected entry changes at two depths.
        QTest::newRow("purchase")
            << "PurchaseTransactionModel"
            << QStringLiteral("{'customerName':'Sotiba','customerPhone':'338000000','customerType':'Fournisseur',"
                              "'invoiceNumber':'4','purchaseDate':'2025-01-05 10:00:00.000','discountAmount':0.0,"
                              "'totalAmount':38000.0,'amountReceipt':30000.0,'dueAmount':8000.0,'returnAmount':0.0,"
                              "'sellerName':'Admin','isPaid':false,'canceled':false,'paymentType':'Espèces',"
                              "'productList':[%1],'time':1700000000000}")
                   .arg(kProduct);
        // Has no "canceled" key, unlike the purchase above: 15 keys against 16. A record that
        // added the key while writing would fail the comparison.
        QTest::newRow("article purchase")
            << "PurchaseArticleTransactionModel"
            << QStringLiteral("{'customerName':'Sotiba','customerPhone':'338000000','customerType':'Fournisseur',"
                              "'invoiceNumber':'2','purchaseDate':'2025-01-05 10:00:00.000','discountAmount':0.0,"
                              "'totalAmount':250.0,'amountReceipt':250.0,'dueAmount':0.0,'returnAmount':0.0,"
                              "'sellerName':'null','isPaid':true,'paymentType':'Espèces',"
                              "'productList':[%1],'time':1700000000000}")
                   .arg(kArticle);
        QTest::newRow("customer") << "CustomerModel"
                                  << "{'customerName':'Awa Diop','phoneNumber':'770000001','type':'Détaillant',"
                                     "'profilePicture':'','emailAddress':'awa@example.com','customerAddress':'Dakar',"
                                     "'due':'1500','openingBalance':'0','remainedBalance':'0','time':1700000000000}";
        QTest::newRow("due") << "DueTransactionModel"
                             << "{'customerName':'Awa Diop','customerPhone':'770000001','customerType':'Détaillant',"
                                "'invoiceNumber':'3','purchaseDate':'2025-01-05 14:30:00.000','totalDue':1500.0,"
                                "'amountReceipt':2000.0,'returnAmount':500.0,'sellerName':'Admin',"
                                "'dueAmountAfterPay':0.0,'payDueAmount':1500.0,'isPaid':true,"
                                "'paymentType':'Espèces','time':1700000000000}";
        // The embedded records that are absent are stored as null keys. They must be written back
        // as null and not left out, or the key list would shrink.
        QTest::newRow("journal with due")
            << "DailyTransactionModel"
            << "{'name':'Awa Diop','date':'2025-01-05 14:30:00.000','type':'Encaissement','total':1500.0,"
               "'paymentIn':1500.0,'paymentOut':0.0,'remainingBalance':101500.0,'id':'3',"
               "'saleTransactionModel':null,'purchaseTransactionModel':null,"
               "'purchaseArticleTransactionModel':null,'dueTransactionModel':{'customerName':'Awa Diop',"
               "'customerPhone':'770000001','customerType':'Détaillant','invoiceNumber':'3',"
               "'purchaseDate':'2025-01-05 14:30:00.000','totalDue':1500.0,'amountReceipt':1500.0,"
               "'returnAmount':0.0,'sellerName':'Admin','dueAmountAfterPay':0.0,'payDueAmount':1500.0,"
               "'isPaid':true,'paymentType':'Espèces','time':1700000000000},'incomeModel':null,"
               "'expenseModel':null,'time':1700000000000}";
        // The deepest nesting among these rows: a journal entry holds a sale object, which in turn
        // holds its cart line as an escaped text.
        QTest::newRow("journal with sale")
            << "DailyTransactionModel"
            << QStringLiteral("{'name':'Awa Diop','date':'2025-01-05 14:30:00.000','type':'Vente','total':9450.0,"
                              "'paymentIn':9450.0,'paymentOut':0.0,'remainingBalance':109450.0,'id':'17',"
                              "'saleTransactionModel':%1,'purchaseTransactionModel':null,"
                              "'purchaseArticleTransactionModel':null,'dueTransactionModel':null,"
                              "'incomeModel':null,'expenseModel':null,'time':1700000000000}")
                   .arg(saleJson());
        QTest::newRow("expense") << "ExpenseModel"
                                 << "{'expenseDate':'2025-01-05 00:00:00.000','category':'Loyer','account':'Caisse',"
                                    "'amount':'50000','expanseFor':'Janvier','paymentType':'Espèces',"
                                    "'referenceNo':'','note':'null','time':1700000000000}";
        QTest::newRow("income") << "IncomeModel"
                                << "{'incomeDate':'2025-01-05 00:00:00.000','category':'Divers','account':'Caisse',"
                                   "'amount':'2000','incomeFor':'Location','paymentType':'Espèces',"
                                   "'referenceNo':'R1','note':'','time':1700000000000}";
        QTest::newRow("expense category") << "ExpenseCategoryModel"
                                          << "{'categoryName':'Loyer','categoryDescription':'','time':1700000000000}";
        QTest::newRow("income category") << "IncomeCategoryModel"
                                         << "{'categoryName':'Divers','categoryDescription':'x','time':1700000000000}";
        QTest::newRow("profile") << "PersonalInformationModel"
                                 << "{'phoneNumber':'770000000','companyName':'Boutique Awa','pictureUrl':'',"
                                    "'businessCategory':'Épicerie','language':'Français','countryName':'Sénégal',"
                                    "'invoiceCounter':18,'purchaseInvoiceCounter':5,"
                                    "'purchaseArticleInvoiceCounter':3,'dueInvoiceCounter':4,"
                                    "'shopOpeningBalance':100000,'remainingShopBalance':101500,'time':1700000000000}";
        // The phone number is stored as a number here and has to come back as one; a record that
        // turned it into a text would write quotes around it. The balance of -3 checks that a
        // negative whole number keeps its sign and gains no decimals.
        QTest::newRow("profile with numeric phone")
            << "PersonalInformationModel"
            << "{'phoneNumber':770000000,'companyName':'B','pictureUrl':'','businessCategory':'',"
               "'language':'',"
               "'countryName':'','invoiceCounter':1,'purchaseInvoiceCounter':1,"
               "'purchaseArticleInvoiceCounter':1,"
               "'dueInvoiceCounter':0,'shopOpeningBalance':0,'remainingShopBalance':-3,'time':1700000000000}";
        // The eighteen flags alternate between true and false in written order, so swapping two
        // adjacent permissions changes the output.
        QTest::newRow("role") << "UserRoleModel"
                              << "{'email':'vendeur@example.com','userUid':'uid-1','userTitle':'Vendeur',"
                                 "'databaseId':'shop-1','salePermission':true,'partiesPermission':false,"
                                 "'purchasePermission':true,'purchaseArticlePermission':false,"
                                 "'purchaseArticleListPermission':true,'productPermission':false,"
                                 "'articlePermission':true,'profileEditPermission':false,"
                                 "'addExpensePermission':true,'lossProfitPermission':false,"
                                 "'dueListPermission':true,'stockPermission':false,'reportsPermission':true,"
                                 "'salesListPermission':false,'purchaseListPermission':true,"
                                 "'userRoleName':'Caisse','dailyTransActionPermission':false,"
                                 "'incomePermission':true,'ledgerPermission':false,'time':1700000000000}";
        QTest::newRow("cart line") << "AddToCartModel" << QString(kLine);
        // The same keys with other kinds than in the fixture line: prices as texts, a number for
        // productContext and null for stock. In product_details the key b stands before a, so a
        // writer that sorted the keys of nested objects would fail.
        QTest::newRow("cart line from the sale edit screen")
            << "AddToCartModel"
            << "{'uuid':'u-1','product_id':'RZ-5','product_name':'Riz','product_brand_name':'Mamy',"
               "'unit_price':'4500','sub_total':'4500','unique_check':'RZ-5','quantity':1,'item_cart_"
               "index':0,"
               "'stock':null,'productPurchasePrice':'3800','productContext':1,"
               "'product_details':{'b':1,'a':[2]},'serialNumber':null}";
    }
    // Builds the expected entry from the stored one by changing nothing but the stamps, then
    // compares both reading paths with it. Whatever else differs is a loss or a change made by the
    // record.
    void storedEntryRoundTrips() {
        QFETCH(QString, record);
        QFETCH(QString, stored);
        const Json entry = parse(stored);
        Json expected = entry;
        // Every record but a cart line is re-stamped at serialisation, embedded ones too.
        std::function<void(Json&)> restamp = [&](Json& j) {
            // The lambda calls itself by name, which is why it is held in a std::function captured
            // by reference. It goes down through objects and lists and stops at texts and numbers.
            if (j.is_object()) {
                for (auto& [key, value] : j.items()) {
                    // Assigning through the reference changes the expected entry in place. A
                    // "time" is replaced at whatever depth it is found, without looking at its old
                    // value.
                    if (key == "time")
                        value = kNow;
                    else
                        restamp(value);
                }
            } else if (j.is_array()) {
                for (Json& item : j)
                    restamp(item);
            }
        };
        restamp(expected);
        const Json written = roundTrips().at(record)(entry);
        // Compared before the full text, so that a missing or misplaced key is reported by name
        // and not buried in two long dumps.
        QCOMPARE(keysOf(written), keysOf(expected));
        QCOMPARE(QString::fromStdString(written.dump()), QString::fromStdString(expected.dump()));
        // Read from the bytes by the fast reader, the entry gives the same record.
        if (const auto fast = fastRoundTrips().find(record); fast != fastRoundTrips().end()) {
            // The fast path gets the UTF-8 bytes of the fixture and not a dump of the parsed
            // entry, so it does not depend on the other parser having read them first.
            const std::optional<Json> fastWritten = fast->second(quoted(stored).toUtf8());
            // A refusal must stop the test here, because the next line dereferences the result.
            QVERIFY(fastWritten);
            QCOMPARE(QString::fromStdString(fastWritten->dump()), QString::fromStdString(expected.dump()));
        }
    }

    // Entries whose numbers, texts and keys the two parsers might see
    // differently: both paths give the same record, or both refuse it.
    void bothPathsAgree_data() {
        // The rows carry no expected result. They state just that the two paths end alike, so a
        // row may be added without knowing whether its entry is readable.
        QTest::addColumn<QString>("record");
        QTest::addColumn<QByteArray>("stored"); // as stored: " quotes, escapes kept
        // Filled with an amount, a name and a quantity. The outer braces are added after the
        // filling, so a row can put raw JSON of whatever kind in each place.
        const QByteArray sale = "\"totalAmount\":%1,\"customerName\":%2,\"totalQuantity\":%3";
        const auto saleRow = [&](const char* name, const char* amount, const char* customer, const char* quantity) {
            QTest::newRow(name) << "SaleTransactionModel"
                                << QByteArray("{" + QString::fromUtf8(sale).arg(amount, customer, quantity).toUtf8() +
                                              "}");
        };
        // Minus zero may be taken for the integer 0 or for the decimal -0.0, and a dump shows the
        // difference in the sign.
        saleRow("minus zero", "-0", "\"A\"", "-0");
        // Written with an exponent and without a decimal point. Its value is the whole number 100,
        // but JSON parsers commonly treat the form as a decimal.
        saleRow("exponent", "1E2", "\"A\"", "2");
        saleRow("decimal exponent", "-1.25e-3", "\"A\"", "2");
        // This is 2^64 - 1, the largest value that fits an unsigned 64-bit integer; a signed one
        // cannot hold it. The next row gives the quantity 2^63, just one above the signed maximum.
        saleRow("unsigned beyond signed", "18446744073709551615", "\"A\"", "1");
        saleRow("quantity beyond signed", "1", "\"A\"", "9223372036854775808");
        // Thirty digits fit no 64-bit integer. One parser may fall back to a decimal where another
        // gives up, so this row and the negative one after it make sure that the records end
        // alike.
        saleRow("integer beyond 64 bits", "123456789012345678901234567890", "\"A\"", "1");
        saleRow("negative beyond 64 bits", "-123456789012345678901234567890", "\"A\"", "1");
        saleRow("amount as text", "\"1 500,5\"", "\"A\"", "1");
        saleRow("amount word null", "\"Null\"", "\"A\"", "1");
        // Puts escapes of several kinds in one name: an accented letter, a quote, a backslash and
        // a surrogate pair. The closing brackets at its end are part of the text, so a scan that
        // counted them would cut the entry short.
        saleRow("escaped name", "1", "\"A\\u00e9\\\"\\\\ \\ud83d\\ude00 }]\"", "1");
        saleRow("quantity as text", "1", "\"A\"", "\"2\"");
        saleRow("name as number", "1", "7", "1");
        QTest::newRow("escaped key") << "SaleTransactionModel" << QByteArray("{\"\\u0074otalAmount\":5}");
        // The amount appears as 5 and later as 7. Both paths have to settle on the same one of the
        // two.
        QTest::newRow("repeated key") << "SaleTransactionModel"
                                      << QByteArray("{\"totalAmount\":5,\"customerName\":\"A\",\"totalAmount\":7}");
        // The line is a text that holds JSON, and its product name contains ]}. The end of the
        // list must be found by the quotes and not by the first bracket.
        QTest::newRow("lines as text") << "SaleTransactionModel"
                                       << QByteArray("{\"productList\":[\"{\\\"quantity\\\":1,\\\"item_cart_"
                                                     "index\\\":0,\\\"product_name\\\":\\\"x]}\\\"}\"]}");
        QTest::newRow("product text time") << "ProductModel" << QByteArray("{\"productName\":\"P\",\"time\":\"17\"}");
        QTest::newRow("product serials") << "ProductModel"
                                         << QByteArray("{\"productName\":\"P\",\"serialNumber\":[\"a\",\"b]\"]}");
        // A serial number that is not a text is refused, so this row passes when both paths give
        // none.
        QTest::newRow("product serial number")
            << "ProductModel" << QByteArray("{\"productName\":\"P\",\"serialNumber\":[1]}");
        // Customer fields accept kinds other than text. The paths must therefore render nested
        // values alike, including the 1.50 with its trailing zero and the brace inside a text.
        QTest::newRow("customer kinds") << "CustomerModel"
                                        << QByteArray("{\"customerName\":{\"a\":[1,{\"b\":\"}\"}]},\"phoneNumber\":"
                                                      "[1.50,true,null],\"due\":2.0,\"type\":false}");
        // The name of the embedded sale holds braces and an escaped quote, and the key "name"
        // follows after the sale. If the embedded object were skipped wrongly, that later key
        // would be lost or misread.
        QTest::newRow("journal embedded sale")
            << "DailyTransactionModel"
            << QByteArray("{\"total\":1,\"paymentIn\":1,\"paymentOut\":0,\"remainingBalance\":1,"
                          "\"saleTransactionModel\":{\"customerName\":\"} \\\" {\",\"totalAmount\":1,"
                          "\"productList\":[]},\"name\":\"after\"}");
        QTest::newRow("journal embedded text") << "DailyTransactionModel"
                                               << QByteArray("{\"total\":1,\"paymentIn\":1,\"paymentOut\":0,"
                                                             "\"remainingBalance\":1,\"incomeModel\":\"x\"}");
        QTest::newRow("due text amounts")
            << "DueTransactionModel"
            << QByteArray("{\"customerName\":\"A\",\"totalDue\":\"10\",\"dueAmountAfterPay\":0,\"payDueAmount\":"
                          "\"10.5\",\"isPaid\":null}");
        QTest::newRow("purchase lines") << "PurchaseTransactionModel"
                                        << QByteArray("{\"customerName\":\"S\",\"totalAmount\":1,\"discountAmount\":0,"
                                                      "\"returnAmount\":0,\"dueAmount\":0,\"productList\":[{"
                                                      "\"productName\":\"P\",\"productStock\":\"3\"}]}");
    }
    // Runs the tolerant path first and turns its refusal into none, the form that the fast path
    // already uses, so that the two outcomes can be compared directly.
    void bothPathsAgree() {
        QFETCH(QString, record);
        QFETCH(QByteArray, stored);
        std::optional<Json> tolerant;
        try {
            // The parse stands inside the try, but its own errors are not caught: a row that is
            // not valid JSON fails the test and does not count as a refusal.
            tolerant = roundTrips().at(record)(Json::parse(stored.toStdString()));
        } catch (const RecordReadError&) {
        }
        const std::optional<Json> fast = fastRoundTrips().at(record)(stored);
        // Settles first whether both gave a record. After it, one check on the fast result is
        // enough before both are dereferenced, and a row that both paths refuse is finished here.
        QCOMPARE(bool(fast), bool(tolerant));
        if (fast)
            QCOMPARE(QString::fromStdString(fast->dump()), QString::fromStdString(tolerant->dump()));
    }

    // Every fixture sale: its lines read on first use equal the lines read
    // one by one from the stored texts, on both paths.
    void linesOnDemandEqualEagerLines_data() {
        QTest::addColumn<QString>("stored");
        // Dumped twice for the same reason as in saleJson(). It differs from the fixture line in
        // its numeric product id, its empty serial list and a closing brace inside a text of
        // product_details.
        const QString line2 = QString::fromStdString(
            Json(parse("{'uuid':'u-2','product_id':7,'product_name':'Savon \\u00e9','quantity':3,'item_cart_"
                       "index':1,'sub_total':'250','serialNumber':[],'product_details':{'a':[1,'}']}}")
                     .dump())
                .dump());
        QTest::newRow("one line") << saleJson();
        // The new line goes in front of the fixture line, so the sale holds quantity 3 first and
        // quantity 2 second. A reader that returned the lines in another order would fail.
        QTest::newRow("two lines") << QString(saleJson())
                                          .replace(QStringLiteral("'productList':["),
                                                   QStringLiteral("'productList':[") + line2 + QStringLiteral(","));
        QTest::newRow("escapes around and inside the line texts") << QStringLiteral(
            "{'customerName':'A','productList':[ \"{\\n\\\"quantity\\\":\\u0031,\\\"item_cart_index\\\":0,\\"
            "\"product_name\\\":\\\"\\u00e9\\ud83d\\ude00\\/\\\\u00e9\\\"\\t}\" , "
            "\"{\\\"quantity\\\":2,\\\"item_cart_index\\\":1}\" ]}");
        // An empty list is still a list, so its expected result is a list with no lines. The two
        // rows after it have no list at all and expect none.
        QTest::newRow("no lines") << "{'customerName':'A','productList':[]}";
        QTest::newRow("lines null") << "{'customerName':'A','productList':null}";
        QTest::newRow("lines missing") << "{'customerName':'A'}";
    }
    // Works out the lines by hand from the stored texts and compares them with what the sale
    // delivers. The checks on isRead() depend on the order of the steps, since using the list is
    // what reads it.
    void linesOnDemandEqualEagerLines() {
        QFETCH(QString, stored);
        const Json entry = parse(stored);
        std::optional<QStringList> eager;
        // Covers a missing key and a null in one condition; both leave the expected result at
        // none. The optional is filled before the loop so that an empty list is told apart from
        // them.
        if (const Json* list = findMember(entry, "productList"); list && list->is_array()) {
            eager.emplace();
            for (const Json& text : *list)
                eager->append(
                    dumped(AddToCartModel::fromUtf8(QByteArray::fromStdString(text.get<std::string>())).toMap()));
        }
        // Testing productList is a use of it, so calling this reads the lines. Each line is dumped
        // to text, which makes kinds and key order part of the comparison.
        const auto linesOf = [](const SaleTransactionModel& sale) {
            std::optional<QStringList> lines;
            if (sale.productList) {
                lines.emplace();
                for (const AddToCartModel& line : *sale.productList)
                    lines->append(dumped(line.toMap()));
            }
            return lines;
        };
        const SaleTransactionModel tolerant = SaleTransactionModel::fromJson(entry);
        // Right after fromJson() a stored list must still be waiting, even an empty one, while a
        // sale without a list has nothing left to read. This has to come before the first call of
        // linesOf.
        QVERIFY(tolerant.productList.isRead() == !eager);
        // Taken before the lines are read. A copy made afterwards would hold them anyway and would
        // prove nothing about sharing.
        const SaleTransactionModel copy = tolerant; // copies share the lines, read once
        QCOMPARE(linesOf(tolerant), eager);
        // Only the first sale has been used so far, so the copy can have its lines at this point
        // just by sharing them.
        QVERIFY(copy.productList.isRead());
        QCOMPARE(linesOf(copy), eager);

        QByteArray node = "{\"k\":" + quoted(stored).toUtf8() + "}";
        std::optional<SaleTransactionModel> fast;
        FastNodeWalker walker;
        // The callback copies the record out of the walk and dereferences the fields without a
        // check, which holds because each row here stores an object.
        QVERIFY(
            walker.walk(node, [&](std::string_view, const FieldTable* e) { fast = SaleTransactionModel::read(*e); }));
        QVERIFY(fast);
        // The lines are read after the callback has ended, so the record must have kept what it
        // needs and cannot lean on the field table it was read from.
        QCOMPARE(linesOf(*fast), eager);
    }

    // Stored lines are read on first use: a list that cannot be read leaves
    // the record readable on both paths, shows no lines, and is written back
    // as it was stored.
    void unreadableLinesKeepTheRecord_data() {
        // Each row breaks the list in another way while the rest of the record stays readable. The
        // purchase rows also carry the amounts and the name that a purchase insists on, so nothing
        // but the list can be at fault.
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("entry");
        QTest::newRow("sale line not text") << "SaleTransactionModel"
                                            << "{'productList':[{'quantity':1}]}";
        // This is a text, as a line should be, but its content is not JSON.
        QTest::newRow("sale line not json") << "SaleTransactionModel"
                                            << "{'productList':['{oops']}";
        // After the outer unescaping the line reads {"quantity":1, followed by a line break, and
        // then ends. The outer text is valid, so the damage shows only when the line itself is
        // parsed.
        QTest::newRow("sale line cut short, escaped") << "SaleTransactionModel"
                                                      << "{'productList':[\"{\\\"quantity\\\":\\u0031,\\n\"]}";
        // The first line is good and the second is a number. One bad item makes the whole list
        // unreadable; the good line is not shown alone, which would hide the loss.
        QTest::newRow("sale line text then number")
            << "SaleTransactionModel"
            << "{'productList':['{\\'quantity\\':1,\\'item_cart_index\\':0}',2]}";
        // Valid JSON inside the text, but a list where a line has to be an object.
        QTest::newRow("sale line json array") << "SaleTransactionModel"
                                              << "{'productList':['[1]']}";
        QTest::newRow("sale line without quantity") << "SaleTransactionModel"
                                                    << "{'productList':['{\\'item_cart_index\\':-1}']}";
        // The embedded product has no productName, which a product requires.
        QTest::newRow("purchase bad line")
            << "PurchaseTransactionModel"
            << "{'customerName':'S','totalAmount':1,'discountAmount':0,'returnAmount':0,'dueAmount':0,"
               "'productList':[{'productStock':'1'}]}";
        QTest::newRow("article purchase line text")
            << "PurchaseArticleTransactionModel"
            << "{'customerName':'S','totalAmount':1,'discountAmount':0,'returnAmount':0,'dueAmount':0,"
               "'productList':['A']}";
    }
    // Both paths must return a record here, where badEntriesAreRefused() expects a refusal. A
    // damaged list is the exception: it does not cost the user the rest of the entry.
    void unreadableLinesKeepTheRecord() {
        QFETCH(QString, record);
        QFETCH(QString, entry);
        const Json stored = parse(entry);
        const Json written = roundTrips().at(record)(stored);
        // For the stored list [{"quantity":1}] the same text must come out again. Writing null or
        // [] in its place would destroy the stored lines the next time the record is saved.
        QCOMPARE(dumped(written["productList"]), dumped(stored["productList"]));
        const std::optional<Json> fast = fastRoundTrips().at(record)(quoted(entry).toUtf8());
        QVERIFY(fast);
        QCOMPARE(dumped((*fast)["productList"]), dumped(stored["productList"]));
        if (record == u"SaleTransactionModel") {
            const SaleTransactionModel s = SaleTransactionModel::fromJson(stored);
            // An unreadable list tests false, as an absent one does; unreadable() is what tells
            // the two apart.
            QVERIFY(!s.productList);
            QVERIFY(s.productList.unreadable());
        }
    }

    void keyCounts_data() {
        // Counts the keys of records built with no values, so a field left empty must still be
        // written as a key. The counts are taken in this slot, which QTest runs outside init() and
        // cleanup(); the fixed clock is not in place, but the stamp does not affect the number of
        // keys.
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("expected");
        QTest::newRow("product") << int(ProductModel().toJson().size()) << 24;
        QTest::newRow("article") << int(ArticleModel().toJson().size()) << 22;
        QTest::newRow("category") << int(CategoryModel().toJson().size()) << 8;
        QTest::newRow("sale") << int(SaleTransactionModel().toJson().size()) << 21;
        // Fourteen keys with no "time" among them, since a cart line is not stamped.
        QTest::newRow("cart line") << int(AddToCartModel().toMap().size()) << 14;
        QTest::newRow("purchase") << int(PurchaseTransactionModel().toJson().size()) << 16;
        QTest::newRow("article purchase") << int(PurchaseArticleTransactionModel().toJson().size()) << 15;
        QTest::newRow("customer") << int(CustomerModel().toJson().size()) << 10;
        QTest::newRow("due") << int(DueTransactionModel().toJson().size()) << 14;
        QTest::newRow("journal") << int(DailyTransactionModel().toJson().size()) << 15;
        QTest::newRow("expense") << int(ExpenseModel().toJson().size()) << 9;
        QTest::newRow("income") << int(IncomeModel().toJson().size()) << 9;
        QTest::newRow("expense category") << int(ExpenseCategoryModel().toJson().size()) << 3;
        QTest::newRow("profile") << int(PersonalInformationModel().toJson().size()) << 13;
        QTest::newRow("role") << int(UserRoleModel().toJson().size()) << 24;
        // The seller record is not in the round-trip tables, so this row and sellerInfoKeyOrder()
        // are what cover it.
        QTest::newRow("seller") << int(SellerInfoModel().toJson().size()) << 9;
    }
    void keyCounts() {
        QFETCH(int, count);
        QFETCH(int, expected);
        QCOMPARE(count, expected);
    }

    // The initialiser fills the fields by position and the text comparison covers names, order and
    // stamp at once. Moving a field in the struct would put a value under the wrong key and fail
    // here.
    void sellerInfoKeyOrder() {
        SellerInfoModel seller{"77", "Boutique", "", "Épicerie", "Français", "Sénégal", "uid-1", "a@b.c"};
        QCOMPARE(QString::fromStdString(seller.toJson().dump()),
                 quoted("{'phoneNumber':'77','companyName':'Boutique','pictureUrl':'',"
                        "'businessCategory':'Épicerie','language':'Français','countryName':'Sénégal',"
                        "'userId':'uid-1','email':'a@b.c','time':1736087400123}"));
    }

    // ---- "time" and keyId

    void timeIsStampedAtEachSerialisation() {
        BrandsModel brand{"Mamy"};
        const Json first = brand.toJson();
        // The record itself is left alone; just the clock moves by 5. The second stamp can
        // therefore be kNow + 5 only if toJson() asks for the time on each call.
        m_clock->advance(5);
        const Json second = brand.toJson();
        QCOMPARE(first["time"].get<qint64>(), kNow);
        QCOMPARE(second["time"].get<qint64>(), kNow + 5);
        QVERIFY(first["time"].is_number_integer());
    }

    // The time read from the entry stays available to callers, but it is not what gets written:
    // the same product holds 1700000000000 in memory and writes 1736087400123.
    void productKeepsTimeAsReadButWritesTheClock() {
        const ProductModel p = ProductModel::fromJson(parse(kProduct));
        QCOMPARE(p.time, std::optional<qint64>(kStoredTime));
        QCOMPARE(p.toJson()["time"].get<qint64>(), kNow);
    }

    // keyId is held in memory next to the record and is not part of the stored entry. Each record
    // gets a recognisable value first, since an unset keyId could be missing from the output for
    // that reason alone.
    void keyIdIsNeverWritten() {
        ProductModel product = ProductModel::fromJson(parse(kProduct));
        product.keyId = QStringLiteral("-Nabc");
        ArticleModel article = ArticleModel::fromJson(parse(kArticle));
        article.keyId = QStringLiteral("-Nabc");
        CategoryModel category;
        category.keyId = QStringLiteral("-Nabc");
        SaleTransactionModel sale = SaleTransactionModel::fromJson(parse(saleJson()));
        sale.keyId = QStringLiteral("-Nabc");
        PurchaseTransactionModel purchase;
        purchase.keyId = QStringLiteral("-Nabc");
        PurchaseArticleTransactionModel articlePurchase;
        articlePurchase.keyId = QStringLiteral("-Nabc");
        DueTransactionModel due;
        due.keyId = QStringLiteral("-Nabc");
        UserRoleModel role;
        role.keyId = QStringLiteral("-Nabc");
        for (const Json& j : {product.toJson(), article.toJson(), category.toJson(), sale.toJson(), purchase.toJson(),
                              articlePurchase.toJson(), due.toJson(), role.toJson()}) {
            const std::string text = j.dump();
            QVERIFY2(text.find("keyId") == std::string::npos, text.c_str());
            // Looks for the value as well as the name, so a key id written under some other key
            // would also be caught. The dump is passed as the message to show which record did it.
            QVERIFY2(text.find("-Nabc") == std::string::npos, text.c_str());
        }
    }

    // ---- Products, articles, categories, brands, units

    void productTime_data() {
        // The column holds JSON text, and an empty one means that the key is left out. Kinds that
        // give no whole number, such as 12.5 or true, read as 0 here; a text that is a plain word
        // is refused instead, as badEntriesAreRefused() shows.
        QTest::addColumn<QString>("time");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("integer") << "1700000000000" << qint64(1700000000000);
        QTest::newRow("whole number text") << "'1700000000000'" << qint64(1700000000000);
        QTest::newRow("absent") << "" << qint64(0);
        QTest::newRow("null") << "null" << qint64(0);
        QTest::newRow("decimal") << "12.5" << qint64(0);
        QTest::newRow("flag") << "true" << qint64(0);
    }
    void productTime() {
        QFETCH(QString, time);
        QFETCH(qint64, expected);
        const QString json = time.isEmpty() ? QStringLiteral("{'productName':'P'}")
                                            : QStringLiteral("{'productName':'P','time':%1}").arg(time);
        const ProductModel p = ProductModel::fromJson(parse(json));
        QCOMPARE(p.time, std::optional<qint64>(expected));
    }

    // Two kinds of absence meet in a product. Missing texts such as productPicture read as the
    // four-letter text "null" and are written as that text; itemCode, createAt and productContext
    // are none and are written as a JSON null.
    void productWithMissingTextsReadsNullText() {
        const ProductModel p = ProductModel::fromJson(parse("{'productName':'P','productStock':12}"));
        QCOMPARE(p.productPicture, QStringLiteral("null"));
        QCOMPARE(p.productCategory, QStringLiteral("null"));
        // A number is accepted for a text field and kept as its digits, so the 12 read here is
        // written back as "12" in quotes.
        QCOMPARE(p.productStock, QStringLiteral("12"));
        QVERIFY(p.serialNumber.isEmpty());
        QVERIFY(!p.itemCode && !p.createAt && !p.productContext);
        const Json j = p.toJson();
        // Json("null") is a text of four letters and dumps with quotes, so this line fails if the
        // record writes a real null.
        QCOMPARE(dumped(j["productPicture"]), dumped(Json("null")));
        QCOMPARE(dumped(j["productCategory"]), dumped(Json("null")));
        QCOMPARE(dumped(j["productStock"]), dumped(Json("12")));
        QCOMPARE(dumped(j["serialNumber"]), dumped(Json::array()));
        QVERIFY(j["itemCode"].is_null());
        QVERIFY(j["createAt"].is_null());
        QVERIFY(j["productContext"].is_null());
    }

    // Most arguments are texts, so the compiler cannot notice two in the wrong order. The values
    // differ from each other where it matters: 90 and 95 stand side by side, and only the second
    // may arrive as the dealer price.
    void productConstructorSetsFieldsInOrder() {
        const ProductModel p("Nom", "Cat", "S", "C", "W", "Cap", "T", "G", "Marque", "CODE", "3", "u", "100", "80", "0",
                             "90", "95", "Fab", "pic", {"A"}, 1, QStringLiteral("2025-01-05 14:30:00.000"));
        const Json j = p.toJson();
        QCOMPARE(dumped(j["productName"]), dumped(Json("Nom")));
        QCOMPARE(dumped(j["productCode"]), dumped(Json("CODE")));
        QCOMPARE(dumped(j["productStock"]), dumped(Json("3")));
        QCOMPARE(dumped(j["productDealerPrice"]), dumped(Json("95")));
        QCOMPARE(dumped(j["productContext"]), dumped(Json(1)));
        QCOMPARE(dumped(j["createAt"]), dumped(Json("2025-01-05 14:30:00.000")));
        QVERIFY(j["itemCode"].is_null());
        // The constructor takes neither a time nor a key id, so a product made in memory has none
        // of them until it is read or given one.
        QVERIFY(!p.time && !p.keyId);
    }

    // The product fixture has no productModel key, so the article reads it as none and writes
    // null, not the text "null". Keys that only a product has do not make the article fail.
    void articleWithoutModelNameWritesNull() {
        // The add-article form posts a product map to "Articles".
        const ArticleModel a = ArticleModel::fromJson(parse(kProduct));
        QVERIFY(!a.productModel);
        QVERIFY(a.toJson()["productModel"].is_null());
        QCOMPARE(a.serialNumber, QStringList({"S1", "S2"}));
    }

    // productModel is not among the constructor's arguments, so it stays none until a caller sets
    // it. The last argument is the empty list of serial numbers.
    void articleConstructorLeavesModelNameNone() {
        const ArticleModel a("Carton", "Emballage", "null", "null", "null", "null", "null", "null", "null", "A-1", "1",
                             "pièce", "0", "250", "null", "0", "0", "null", "null", {});
        QVERIFY(!a.productModel && !a.keyId);
        QCOMPARE(dumped(a.toJson()["productStock"]), dumped(Json("1")));
    }

    // A missing category name reads as an empty text, not as "null" as the unit name does. Flags
    // read as false both when the key is null, as for the warranty, and when it is absent, as for
    // the colour.
    void categoryDefaults() {
        const CategoryModel c = CategoryModel::fromJson(parse("{'variationSize':true,'variationWarranty':null}"));
        QCOMPARE(c.categoryName, QString());
        QVERIFY(c.size);
        QVERIFY(!c.warranty && !c.color);
    }

    void unitWithoutNameReadsNullText() { QCOMPARE(UnitModel::fromJson(parse("{}")).unitName, QStringLiteral("null")); }

    // ---- Sales and cart lines

    void saleWithCartLinesReads() {
        // The fixture's line passes from text to fields here: the list is parsed on the first use
        // of productList below, and the checks then read typed values from it.
        const SaleTransactionModel s = SaleTransactionModel::fromJson(parse(saleJson()));
        QCOMPARE(s.customerName, std::optional<QString>("Awa Diop"));
        QCOMPARE(s.totalAmount, std::optional<double>(9450.0));
        QCOMPARE(s.totalQuantity, std::optional<qint64>(2));
        QVERIFY(s.productList);
        QCOMPARE(s.productList->size(), 1);
        const AddToCartModel& line = s.productList->front();
        QVERIFY(line.productId);
        // productId and subTotal are held as Json and not as text, so the kind they were stored
        // with is kept and the dump has to show the quotes.
        QCOMPARE(dumped(*line.productId), dumped(Json("RZ-5")));
        QCOMPARE(line.productName, std::optional<QString>("Riz parfumé 5 kg"));
        QCOMPARE(line.quantity, qint64(2));
        QCOMPARE(line.itemCartIndex, qint64(-1));
        QCOMPARE(line.stock, std::optional<qint64>(12));
        QVERIFY(line.subTotal);
        QCOMPARE(dumped(*line.subTotal), dumped(Json("4500")));
        QCOMPARE(line.serialNumbers(), QStringList({"S1", "S2"}));
        QVERIFY(!line.uuid && !line.unitPrice && !line.productDetails);

        // Lines are written back as JSON texts, snake_case keys in their order.
        const Json written = s.toJson();
        QVERIFY(written["productList"].is_array());
        QVERIFY(written["productList"][0].is_string());
        // Byte for byte the line that went in, so a sale that is read and saved does not change
        // its lines, not even the decimal in 3800.0.
        QCOMPARE(QString::fromStdString(written["productList"][0].get<std::string>()),
                 QString::fromStdString(parse(kLine).dump()));
    }

    // Sets just some of the fields. The others must appear as null in the text, except
    // item_cart_index, which starts at -1.
    void lineMadeByThePointOfSale() {
        AddToCartModel line;
        line.productId = Json("RZ-5");
        line.productName = QStringLiteral("Riz");
        line.productBrandName = Json("Mamy");
        line.subTotal = Json("4500");
        // Zero is a real quantity and must be written as 0; a record that took it for an unset
        // value would write something else.
        line.quantity = 0;
        line.stock = 12;
        line.productPurchasePrice = Json(3800.0);
        const QString text = line.toJson();
        QCOMPARE(text, quoted("{'uuid':null,'product_id':'RZ-5','product_name':'Riz',"
                              "'product_brand_name':'Mamy','unit_price':null,'sub_total':'4500',"
                              "'unique_check':null,'quantity':0,'item_cart_index':-1,'stock':12,"
                              "'productPurchasePrice':3800.0,'productContext':null,"
                              "'product_details':null,'serialNumber':null}"));
        // Reading the text back and writing it again must give the same text, which shows that the
        // nulls are read as none and not as some default.
        const AddToCartModel back = AddToCartModel::fromJson(text);
        QCOMPARE(back.quantity, qint64(0));
        QCOMPARE(back.toJson(), text);
    }

    // Two groups with different rules. The lenient amounts take the words 'null' and 'Null' as 0,
    // while amountReceipt and vat refuse them. A number written as text is accepted in both
    // groups, and so is an absent key, which reads as 0.
    void saleAmounts_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value"); // JSON text; empty: key absent
        QTest::addColumn<bool>("reads");
        QTest::addColumn<double>("expected");
        // lossProfit and the other lenient amounts
        QTest::newRow("lossProfit Null") << "lossProfit"
                                         << "'Null'" << true << 0.0;
        QTest::newRow("lossProfit null text") << "lossProfit"
                                              << "'null'" << true << 0.0;
        QTest::newRow("lossProfit number") << "lossProfit"
                                           << "1500" << true << 1500.0;
        QTest::newRow("lossProfit text") << "lossProfit"
                                         << "'1500.5'" << true << 1500.5;
        // Leniency covers the null words and not words in general: this text is refused and not
        // taken for 0, so a damaged amount does not turn into a silent zero.
        QTest::newRow("lossProfit word") << "lossProfit"
                                         << "'abc'" << false << 0.0;
        QTest::newRow("lossProfit absent") << "lossProfit"
                                           << "" << true << 0.0;
        QTest::newRow("totalAmount null") << "totalAmount"
                                          << "null" << true << 0.0;
        QTest::newRow("totalAmount text") << "totalAmount"
                                          << "'9450'" << true << 9450.0;
        QTest::newRow("dueAmount whole text") << "dueAmount"
                                              << "'1500'" << true << 1500.0;
        QTest::newRow("dueAmount Null") << "dueAmount"
                                        << "'Null'" << true << 0.0;
        QTest::newRow("discountAmount absent") << "discountAmount"
                                               << "" << true << 0.0;
        QTest::newRow("returnAmount negative") << "returnAmount"
                                               << "-2.5" << true << -2.5;
        QTest::newRow("totalAmount flag") << "totalAmount"
                                          << "true" << false << 0.0;
        // plain amounts
        QTest::newRow("amountReceipt absent") << "amountReceipt"
                                              << "" << true << 0.0;
        QTest::newRow("amountReceipt null") << "amountReceipt"
                                            << "null" << true << 0.0;
        QTest::newRow("amountReceipt text") << "amountReceipt"
                                            << "'10000'" << true << 10000.0;
        QTest::newRow("amountReceipt null text") << "amountReceipt"
                                                 << "'null'" << false << 0.0;
        QTest::newRow("vat Null text") << "vat"
                                       << "'Null'" << false << 0.0;
        QTest::newRow("serviceCharge number") << "serviceCharge"
                                              << "250" << true << 250.0;
    }
    void saleAmounts() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(bool, reads);
        QFETCH(double, expected);
        // Starts from an entry that reads by itself and adds the one key under test, so a refusal
        // can be traced to that key.
        Json entry = parse("{'customerName':'A'}");
        if (!value.isEmpty())
            entry[key.toStdString()] = parse(value);
        // Gives none where fromJson() would throw, so both outcomes can be compared with one
        // column.
        const auto sale = tryReadRecord<SaleTransactionModel>(entry);
        QCOMPARE(sale.has_value(), reads);
        if (!reads)
            return;
        // Picks the field that belongs to the key in the row. An amount used in a new row has to
        // be listed here too, or at() throws.
        const std::map<QString, std::optional<double>> amounts = {{"lossProfit", sale->lossProfit},
                                                                  {"totalAmount", sale->totalAmount},
                                                                  {"dueAmount", sale->dueAmount},
                                                                  {"discountAmount", sale->discountAmount},
                                                                  {"returnAmount", sale->returnAmount},
                                                                  {"amountReceipt", sale->amountReceipt},
                                                                  {"vat", sale->vat},
                                                                  {"serviceCharge", sale->serviceCharge}};
        QCOMPARE(amounts.at(key), std::optional<double>(expected));
    }

    // An empty entry is readable as a sale. The fallbacks differ by field: pending and canceled
    // become false, the customer name an empty text and the phone the text "null", while isPaid,
    // the seller and the lines stay none.
    void saleReadWithoutFlags() {
        const SaleTransactionModel s = SaleTransactionModel::fromJson(parse("{}"));
        QCOMPARE(s.pending, std::optional<bool>(false));
        QCOMPARE(s.isCanceled, std::optional<bool>(false));
        QCOMPARE(s.customerName, std::optional<QString>(QString()));
        QCOMPARE(s.customerPhone, std::optional<QString>("null"));
        QCOMPARE(s.purchaseDate, std::optional<QString>("null"));
        QVERIFY(!s.productList && !s.sellerName && !s.isPaid && !s.totalQuantity);
        const Json j = s.toJson();
        QCOMPARE(dumped(j["pending"]), dumped(Json(false)));
        QCOMPARE(dumped(j["canceled"]), dumped(Json(false)));
        QVERIFY(j["productList"].is_null());
    }

    // The counterpart of the test above: a sale that was not read from an entry has no fallbacks,
    // so pending and canceled are null here where the read sale writes false.
    void saleBuiltInMemoryWritesNulls() {
        SaleTransactionModel s;
        // An empty list given by the caller is written as []; only a sale with no list writes
        // null.
        s.productList = QList<AddToCartModel>();
        const Json j = s.toJson();
        QVERIFY(j["pending"].is_null());
        QVERIFY(j["canceled"].is_null());
        QVERIFY(j["totalAmount"].is_null());
        QCOMPARE(dumped(j["productList"]), dumped(Json::array()));
        QCOMPARE(keysOf(j), QStringList({"customerName", "customerPhone",  "customerType", "invoiceNumber",
                                         "purchaseDate", "discountAmount", "vat",          "serviceCharge",
                                         "totalAmount",  "amountReceipt",  "dueAmount",    "returnAmount",
                                         "lossProfit",   "totalQuantity",  "sellerName",   "isPaid",
                                         "pending",      "canceled",       "paymentType",  "productList",
                                         "time"}));
    }

    // Amounts are held as decimals, so the kind of the stored value is lost on purpose: 1500 comes
    // back as 1500.0 and the text '700' as 700.0.
    void amountsAreWrittenAsDecimals() {
        SaleTransactionModel s = SaleTransactionModel::fromJson(parse("{'totalAmount':1500,'dueAmount':'700'}"));
        const Json j = s.toJson();
        QVERIFY(j["totalAmount"].is_number_float());
        QCOMPARE(QString::fromStdString(j["totalAmount"].dump()), QStringLiteral("1500.0"));
        QCOMPARE(QString::fromStdString(j["dueAmount"].dump()), QStringLiteral("700.0"));
    }

    // ---- Purchases

    void purchaseDefaults() {
        // Carries just what a purchase insists on. The other fields show their fallbacks below:
        // 0.0 for the amount received and false for the canceled flag.
        const Json entry = parse("{'customerName':'S','totalAmount':100,'discountAmount':0,'dueAmount':'0',"
                                 "'returnAmount':0}");
        const PurchaseTransactionModel p = PurchaseTransactionModel::fromJson(entry);
        QCOMPARE(p.amountReceipt, std::optional<double>(0.0));
        QCOMPARE(p.isCanceled, std::optional<bool>(false));
        QVERIFY(!p.sellerName);
        QVERIFY(p.toJson()["sellerName"].is_null());
        QVERIFY(!p.productList);

        const PurchaseArticleTransactionModel a = PurchaseArticleTransactionModel::fromJson(entry);
        // The same entry gives another result for an article purchase: its missing seller reads as
        // the text "null", where the purchase leaves it none.
        QCOMPARE(a.sellerName, std::optional<QString>("null"));

        PurchaseTransactionModel built("S", "77", "Fournisseur", 0.0, "4", "2025-01-05 10:00:00.000");
        // Built in memory and not read, so the canceled flag has no value yet and is written as
        // null.
        QVERIFY(built.toJson()["canceled"].is_null());
        QCOMPARE(dumped(built.toJson()["discountAmount"]), dumped(Json(0.0)));
    }

    // ---- Parties, dues, journal, expenses

    void customerTolerance() {
        // A customer puts up with a time that is no number, where a product refuses the entry. The
        // due of 1500 is turned into text, a missing opening balance reads as "0" and a missing
        // address as an empty text.
        const CustomerModel c = CustomerModel::fromJson(parse("{'customerName':'A','due':1500,'time':'abc'}"));
        QCOMPARE(c.dueAmount, QStringLiteral("1500"));
        QCOMPARE(c.emailAddress, QString());
        QCOMPARE(c.openingBalance, QStringLiteral("0"));
        const CustomerModel d = CustomerModel::fromJson(parse("{'time':'1700000000000','due':null}"));
        QCOMPARE(d.dueAmount, QStringLiteral("0"));
        QCOMPARE(d.customerName, QString());
        QCOMPARE(CustomerModel::fromJson(parse("{'time':12.5,'phoneNumber':770}")).phoneNumber, QStringLiteral("770"));
    }

    // The three amounts in the entry are required and may be numbers or numeric texts. The amount
    // received may be missing and then reads as 0.0, while a missing isPaid stays none and is
    // written as null, not as false.
    void dueAmounts() {
        const Json base = parse("{'customerName':'A','totalDue':1500,'dueAmountAfterPay':0,'payDueAmount':'1500'}");
        const DueTransactionModel d = DueTransactionModel::fromJson(base);
        QCOMPARE(d.amountReceipt, 0.0);
        QCOMPARE(d.payDueAmount, 1500.0);
        QCOMPARE(d.sellerName, QStringLiteral("null"));
        QVERIFY(!d.isPaid);
        QVERIFY(d.toJson()["isPaid"].is_null());
    }

    // An embedded record follows the rules it has when stored alone: the expense lacks a note,
    // reads it as "null" and writes it so. A null incomeModel gives no record at all.
    void journalEmbeddedRecords() {
        const Json entry = parse("{'name':'x','total':'250','paymentIn':0,'paymentOut':250,"
                                 "'remainingBalance':0,'incomeModel':null,"
                                 "'expenseModel':{'amount':'250','category':'Loyer'}}");
        const DailyTransactionModel d = DailyTransactionModel::fromJson(entry);
        QCOMPARE(d.total, 250.0);
        QVERIFY(!d.incomeModel);
        QVERIFY(d.expenseModel);
        QCOMPARE(d.expenseModel->note, QStringLiteral("null"));
        QCOMPARE(d.date, QStringLiteral("null"));
        const Json j = d.toJson();
        QVERIFY(j["incomeModel"].is_null());
        QCOMPARE(dumped(j["expenseModel"]["note"]), dumped(Json("null")));
        // The embedded expense had no time in the entry. It gets the stamp of the moment it is
        // written, as the record around it does.
        QCOMPARE(dumped(j["expenseModel"]["time"]), dumped(Json(kNow)));
    }

    // ---- Shop profile and roles

    void profileDefaultsAndBalance_data() {
        // The balance is written as a whole number when it has no fraction and as a decimal
        // otherwise. So 1500.0 loses its decimal and comes back as 1500, while 1500.4 must neither
        // be rounded nor cut.
        QTest::addColumn<QString>("balance"); // JSON text; empty: absent
        QTest::addColumn<double>("expected");
        QTest::addColumn<bool>("whole"); // written back as a whole number
        QTest::newRow("absent") << "" << 0.0 << true;
        QTest::newRow("decimal 1500.4") << "1500.4" << 1500.4 << false;
        QTest::newRow("text 1500.5") << "'1500.5'" << 1500.5 << false;
        QTest::newRow("-2.5") << "-2.5" << -2.5 << false;
        QTest::newRow("44987.5") << "44987.5" << 44987.5 << false;
        QTest::newRow("integer") << "101500" << 101500.0 << true;
        QTest::newRow("whole decimal") << "1500.0" << 1500.0 << true;
    }
    void profileDefaultsAndBalance() {
        QFETCH(QString, balance);
        QFETCH(double, expected);
        QFETCH(bool, whole);
        Json entry = parse("{}");
        if (!balance.isEmpty())
            entry["remainingShopBalance"] = parse(balance);
        const PersonalInformationModel p = PersonalInformationModel::fromJson(entry);
        QCOMPARE(p.remainingShopBalance, expected);
        // Profiles without counters start the invoice numbers for sales and purchases at 1, but
        // the one for dues at 0.
        QCOMPARE(p.saleInvoiceCounter, qint64(1));
        QCOMPARE(p.purchaseInvoiceCounter, qint64(1));
        QCOMPARE(p.purchaseArticleInvoiceCounter, qint64(1));
        QCOMPARE(p.dueInvoiceCounter, qint64(0));
        QCOMPARE(p.phoneNumberText(), QString());
        const Json j = p.toJson();
        // Comparing the value alone would not be enough, since 1500 and 1500.0 are equal as
        // doubles; this line checks the kind that was written.
        QCOMPARE(isInteger(j["remainingShopBalance"]), whole);
        QCOMPARE(j["remainingShopBalance"].get<double>(), expected);
    }

    // The placeholder shows three dots where a name would stand and takes the given picture
    // address. Its counter for dues starts at 1, unlike the 0 of a profile read from an empty
    // entry.
    void placeholderProfile() {
        const PersonalInformationModel p = PersonalInformationModel::placeholder(QStringLiteral("https://pic/def.png"));
        QCOMPARE(p.phoneNumberText(), QStringLiteral("..."));
        QCOMPARE(p.companyName, QStringLiteral("..."));
        QCOMPARE(p.countryName, QStringLiteral("..."));
        QCOMPARE(p.pictureUrl, QStringLiteral("https://pic/def.png"));
        QCOMPARE(p.dueInvoiceCounter, qint64(1));
        QCOMPARE(p.saleInvoiceCounter, qint64(1));
        QCOMPARE(p.remainingShopBalance, 0.0);
    }

    // An older entry lacks some permissions. They read as false, so a missing key does not grant
    // access, and the entry stays usable.
    void roleStoredBeforeLaterFlags() {
        const Json entry = parse("{'email':'v@x.y','userTitle':'V','databaseId':'s','salePermission':true,"
                                 "'partiesPermission':true,'purchasePermission':true,'productPermission':true,"
                                 "'profileEditPermission':false,'lossProfitPermission':false,"
                                 "'dueListPermission':true,'stockPermission':true,'reportsPermission':false,"
                                 "'salesListPermission':true,'purchaseListPermission':true,'password':'secret'}");
        const UserRoleModel r = UserRoleModel::fromJson(entry);
        QVERIFY(!r.articlePermission && !r.ledgerPermission && !r.incomePermission && !r.addExpensePermission);
        QVERIFY(!r.userUid && !r.userRoleName);
        const std::string written = r.toJson().dump();
        // The record drops keys it does not know when it writes. The value is searched for as
        // well, so the password cannot come out under another key.
        QVERIFY(written.find("password") == std::string::npos);
        QVERIFY(written.find("secret") == std::string::npos);

        // Not every permission may be missing: without this one the same entry is refused. Working
        // on a copy keeps that key the only difference.
        Json withoutSale = entry;
        withoutSale.erase("salePermission");
        QVERIFY(!tryReadRecord<UserRoleModel>(withoutSale));
    }

    // Walks the written entry and not the fields, so a permission added to the record later is
    // checked without a change to the loop.
    void ownerRoleGrantsEverything() {
        const Json j = UserRoleModel::ownerRole().toJson();
        int flags = 0;
        for (auto it = j.begin(); it != j.end(); ++it) {
            if (it->is_boolean()) {
                QVERIFY2(it->get<bool>(), it.key().c_str());
                ++flags;
            }
        }
        // Without the count the loop would also pass on an entry with no flags at all, or with one
        // written as something other than true or false. A new permission has to raise this
        // number.
        QCOMPARE(flags, 18);
    }

    // ---- Failures: one bad entry is refused cleanly, naming the key only

    void badEntriesAreRefused_data() {
        // Each row has one fault and otherwise meets what its record requires where the fault lies
        // deeper, so that the refusal has a single cause. The name must be a key of readers.
        QTest::addColumn<QString>("record");
        QTest::addColumn<QString>("entry");
        QTest::newRow("not an object") << "ProductModel"
                                       << "'Riz'";
        QTest::newRow("array entry") << "CustomerModel"
                                     << "[1,2]";
        QTest::newRow("product without name") << "ProductModel"
                                              << "{'productStock':'1'}";
        QTest::newRow("product numeric name") << "ProductModel"
                                              << "{'productName':12}";
        QTest::newRow("product word time") << "ProductModel"
                                           << "{'productName':'P','time':'hier'}";
        QTest::newRow("product decimal context") << "ProductModel"
                                                 << "{'productName':'P','productContext':1.5}";
        QTest::newRow("product numeric itemCode") << "ProductModel"
                                                  << "{'productName':'P','itemCode':5}";
        QTest::newRow("product numeric serial") << "ProductModel"
                                                << "{'productName':'P','serialNumber':[5]}";
        QTest::newRow("article decimal time") << "ArticleModel"
                                              << "{'productName':'A','time':12.5}";
        QTest::newRow("article numeric model") << "ArticleModel"
                                               << "{'productName':'A','productModel':3}";
        QTest::newRow("category numeric name") << "CategoryModel"
                                               << "{'categoryName':3}";
        QTest::newRow("category text flag") << "CategoryModel"
                                            << "{'variationSize':'true'}";
        QTest::newRow("brand without name") << "BrandsModel"
                                            << "{}";
        // A number written as text is not good enough for the time of a unit or a sale, although a
        // product accepts it. Sharing one rule for the time between the records would break one
        // side or the other.
        QTest::newRow("unit text time") << "UnitModel"
                                        << "{'unitName':'kg','time':'1'}";
        QTest::newRow("sale text time") << "SaleTransactionModel"
                                        << "{'time':'1700000000000'}";
        QTest::newRow("sale decimal quantity") << "SaleTransactionModel"
                                               << "{'totalQuantity':2.5}";
        QTest::newRow("sale numeric customer") << "SaleTransactionModel"
                                               << "{'customerName':5}";
        QTest::newRow("sale list not array") << "SaleTransactionModel"
                                             << "{'productList':'x'}";
        QTest::newRow("line decimal quantity") << "AddToCartModel"
                                               << "{'quantity':1.5,'item_cart_index':-1}";
        QTest::newRow("line without index") << "AddToCartModel"
                                            << "{'quantity':1}";
        QTest::newRow("line numeric name") << "AddToCartModel"
                                           << "{'quantity':1,'item_cart_index':0,'product_name':3}";
        // A purchase needs its due amount: leaving it out and storing null are both refused, where
        // a sale takes null or absent amounts as 0.
        QTest::newRow("purchase without due")
            << "PurchaseTransactionModel"
            << "{'customerName':'S','totalAmount':1,'discountAmount':0,'returnAmount':0}";
        QTest::newRow("purchase null due")
            << "PurchaseTransactionModel"
            << "{'customerName':'S','totalAmount':1,'discountAmount':0,'returnAmount':0,'dueAmount':null}";
        QTest::newRow("purchase without supplier")
            << "PurchaseTransactionModel"
            << "{'totalAmount':1,'discountAmount':0,'returnAmount':0,'dueAmount':0}";
        QTest::newRow("due without payDueAmount") << "DueTransactionModel"
                                                  << "{'customerName':'A','totalDue':1,'dueAmountAfterPay':0}";
        QTest::newRow("due word amount")
            << "DueTransactionModel"
            << "{'customerName':'A','totalDue':'beaucoup','dueAmountAfterPay':0,'payDueAmount':0}";
        QTest::newRow("journal without total") << "DailyTransactionModel"
                                               << "{'paymentIn':0,'paymentOut':0,'remainingBalance':0}";
        QTest::newRow("journal embedded text")
            << "DailyTransactionModel"
            << "{'total':0,'paymentIn':0,'paymentOut':0,'remainingBalance':0,'incomeModel':'x'}";
        // A bad embedded record makes the whole journal entry fail, in contrast to an unreadable
        // list of lines, which leaves its record readable.
        QTest::newRow("journal embedded bad due")
            << "DailyTransactionModel"
            << "{'total':0,'paymentIn':0,'paymentOut':0,'remainingBalance':0,'dueTransactionModel':{}}";
        QTest::newRow("expense decimal time") << "ExpenseModel"
                                              << "{'time':1.5}";
        QTest::newRow("expense category without description") << "ExpenseCategoryModel"
                                                              << "{'categoryName':'Loyer'}";
        QTest::newRow("income category numeric name") << "IncomeCategoryModel"
                                                      << "{'categoryName':1,'categoryDescription':''}";
        // 2.0 is a whole number by value but a decimal by kind, and a counter accepts only the
        // integer kind.
        QTest::newRow("profile decimal counter") << "PersonalInformationModel"
                                                 << "{'invoiceCounter':2.0}";
        QTest::newRow("profile numeric name") << "PersonalInformationModel"
                                              << "{'companyName':5}";
        QTest::newRow("profile word balance") << "PersonalInformationModel"
                                              << "{'remainingShopBalance':'abc'}";
        // Some number parsers accept this word. Such a value would be of no use in later sums, so
        // it is refused like other words.
        QTest::newRow("profile nan balance") << "PersonalInformationModel"
                                             << "{'remainingShopBalance':'NaN'}";
        // A finite number, but far beyond the 64-bit integer range of about 9.2e18, in which a
        // whole balance would have to be written.
        QTest::newRow("profile huge balance") << "PersonalInformationModel"
                                              << "{'remainingShopBalance':1e30}";
        QTest::newRow("role without email") << "UserRoleModel"
                                            << "{'userTitle':'V','databaseId':'s'}";
        // The text 'true' is not a flag. A permission is granted only by a real JSON true.
        QTest::newRow("role text flag") << "UserRoleModel"
                                        << "{'email':'v','userTitle':'V','databaseId':'s','salePermission':'true'}";
    }
    void badEntriesAreRefused() {
        QFETCH(QString, record);
        QFETCH(QString, entry);
        // Parsed before the try, so a mistake in a fixture shows up as an error of its own and not
        // as a refusal.
        const Json value = parse(entry);
        bool refused = false;
        try {
            readers().at(record)(value);
        } catch (const RecordReadError& error) {
            refused = true;
            // The message names a key, never the stored value.
            QVERIFY(!QString::fromUtf8(error.what()).contains(u"beaucoup"));
            // These two words are the stored values of the rows with a word for an amount and for
            // a time. For the other rows the two checks hold without effect.
            QVERIFY(!QString::fromUtf8(error.what()).contains(u"hier"));
        }
        QVERIFY(refused);
        // Here none means that the record refused the entry; if the walker had given up on it, the
        // call would throw and the row would fail.
        if (const auto fast = fastRoundTrips().find(record); fast != fastRoundTrips().end())
            QVERIFY(!fast->second(quoted(entry).toUtf8()));
    }

    // A customer takes values of the wrong kind as text: the number 5 becomes "5" and true becomes
    // "true". Even a list for the due and an object for the time do not make the reading fail.
    void partyNeverFailsOnFields() {
        const Json entry = parse("{'customerName':5,'phoneNumber':true,'due':[1],'time':{'a':1}}");
        const CustomerModel c = CustomerModel::fromJson(entry);
        QCOMPARE(c.customerName, QStringLiteral("5"));
        QCOMPARE(c.phoneNumber, QStringLiteral("true"));
    }
};

// Runs the tests with a QCoreApplication and without a GUI, so no display is needed.
QTEST_GUILESS_MAIN(TestRecords)
#include "tst_records.moc"
