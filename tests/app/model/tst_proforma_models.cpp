/*
 * Tests of how proformas are read from and written to their stored JSON, how they are numbered,
 * and how their amounts, dates, search, file names and default customer appear. Reading starts
 * from raw bytes and yields a ProformaList with a success flag, the records and a count of what
 * could not be read, so one bad entry does not hide the others. Writing is checked by key order
 * and value type, then by reading the result back. The remaining cases give one input to a free
 * function and compare its text or value.
 */
#include "model/proforma_models.h"

#include <QTest>

using namespace tindrel;

namespace {

// A stored line is a JSON string that itself holds the text of a JSON object, hence the doubled
// escapes. The name and price go in unescaped, so they must contain no quotes or backslashes. The
// price is written as text and the quantity as a bare number.
QByteArray line(const char* name, const char* price, int quantity) {
    return QByteArray("\"{\\\"product_name\\\":\\\"") + name + "\\\",\\\"sub_total\\\":\\\"" + price +
           "\\\",\\\"quantity\\\":" + QByteArray::number(quantity) + ",\\\"item_cart_index\\\":0}\"";
}

ProformaModel record(const QString& number, const QString& name) {
    ProformaModel p;
    p.proformaNumber = number;
    p.customerName = name;
    return p;
}

} // namespace

// The stored form of a proforma and the rules of its screens.
class TestProformaModels : public QObject {
    Q_OBJECT
private slots:
    void readsTolerantly() {
        // The five entries have one trait each: "a" is nearly complete, "b" has few fields, "c"
        // has a broken line, "d" is no object and "e" has a decimal counter. Times 100, 300 and
        // 200 are out of order, so the sorting shows.
        const QByteArray body =
            "{\"a\":{\"proformaNumber\":\"PRO-001\",\"customerName\":\"Awa\",\"totalAmount\":\"1500\","
            "\"vat\":12.5,\"proformaCounter\":1,\"time\":100,\"productList\":[" +
            line("Riz", "1500", 2) +
            "]},"
            "\"b\":{\"proformaNumber\":\"PRO-002\",\"time\":300,\"status\":\"confirmed\"},"
            "\"c\":{\"proformaNumber\":\"PRO-003\",\"productList\":[\"not json\"]},"
            "\"d\":\"not a record\","
            "\"e\":{\"proformaNumber\":\"PRO-004\",\"time\":200,\"proformaCounter\":12.0}}";
        const ProformaList list = readProformaList(body);
        QVERIFY(list.ok);
        QCOMPARE(list.skipped, 2); // the bad line and the entry that is no object; the rest still shows
        // The broken line costs "c" its whole record, which leaves "b", "e" and "a". A bad counter
        // is milder: "e" stays in the list with its counter at 0.
        QCOMPARE(list.records.size(), 3);
        QCOMPARE(list.records[0].proformaNumber, QString("PRO-002")); // newest first
        QVERIFY(list.records[0].confirmed());
        QCOMPARE(list.records[1].proformaNumber, QString("PRO-004"));
        QCOMPARE(list.records[1].proformaCounter, 0); // 12.0 is no base-ten integer
        const ProformaModel& a = list.records[2];
        QCOMPARE(*a.key, QString("a"));
        // A field that is absent takes its default: the draft status here, and an empty phone
        // below.
        QCOMPARE(a.status, kProformaDraft);
        QCOMPARE(a.totalAmount, 1500.0); // numeric text
        QCOMPARE(a.vat, 12.5);
        QCOMPARE(a.customerPhone, QString());
        QCOMPARE(a.productList.size(), 1);
        QCOMPARE(a.productList[0].quantity, 2);
        QCOMPARE(*a.productList[0].productName, QString("Riz"));
    }

    void unreadableRecordsAreCounted_data() {
        QTest::addColumn<int>("skipped");
        QTest::addColumn<QString>("text");
        QTest::newRow("none") << 0 << "";
        QTest::newRow("one") << 1 << "1 proforma illisible";
        QTest::newRow("three") << 3 << "3 proformas illisibles";
    }
    void unreadableRecordsAreCounted() {
        QFETCH(int, skipped);
        QFETCH(QString, text);
        QCOMPARE(unreadableProformasText(skipped), text);
    }

    void readsAbsentAndBrokenNodes_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        // A null or empty body stands for a node with nothing stored, which is a success with no
        // records. Valid JSON that is not an object, such as [1,2] or 42, fails just like text
        // that is no JSON.
        QTest::newRow("null") << QByteArray("null") << true;
        QTest::newRow("empty") << QByteArray("") << true;
        QTest::newRow("array") << QByteArray("[1,2]") << false;
        QTest::newRow("not json") << QByteArray("<html>") << false;
        QTest::newRow("number") << QByteArray("42") << false;
    }
    void readsAbsentAndBrokenNodes() {
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        const ProformaList list = readProformaList(body);
        QCOMPARE(list.ok, ok);
        QVERIFY(list.records.isEmpty());
    }

    void writesThirteenKeysInOrder() {
        ProformaModel p = record("PRO-007", QString::fromUtf8("Indéfini"));
        p.key = "k";
        p.customerType = QString::fromUtf8("Détaillant");
        p.totalAmount = 4500;
        p.proformaCounter = 7;
        AddToCartModel l;
        l.productName = "Riz";
        l.subTotal = jsonString(QStringLiteral("1500"));
        l.quantity = 3;
        p.productList = {l};
        // The expected keys are not in alphabetical order, so the Json type must keep the order of
        // insertion; a type that sorts its keys would fail here. The record's own key is not among
        // them and is handed to fromJson separately.
        const Json j = p.toJson();
        QStringList keys;
        for (auto it = j.begin(); it != j.end(); ++it)
            keys << QString::fromStdString(it.key());
        QCOMPARE(keys, (QStringList{"proformaNumber", "customerName", "customerPhone", "customerType", "purchaseDate",
                                    "totalAmount", "discountAmount", "serviceCharge", "vat", "status",
                                    "proformaCounter", "time", "productList"}));
        // The amount was set from the whole number 4500 and must still be written as a floating
        // value, while the counter must stay an integer.
        QVERIFY(j["totalAmount"].is_number_float());
        QVERIFY(j["proformaCounter"].is_number_integer());
        // No time was set on the record above, yet a positive one is written.
        QVERIFY(j["time"].get<qint64>() > 0);
        // Product lines go out as strings of JSON text, the same form that the reading test feeds
        // in.
        QVERIFY(j["productList"][0].is_string());
        const ProformaModel back = ProformaModel::fromJson("k", j);
        QCOMPARE(back.productList.size(), 1);
        QCOMPARE(back.productList[0].quantity, 3);
        QCOMPARE(back.customerName, p.customerName);
    }

    // A new proforma takes the next number, so 41 gives 42, while a stored one keeps the counter
    // as it is, so 42 stays 42. An absent or empty counter gives 1 in both cases. An empty number
    // column means that its text is not compared.
    void numbering_data() {
        QTest::addColumn<QByteArray>("counter");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<qint64>("value"); // -1: the save stops
        QTest::addColumn<QString>("number");
        QTest::newRow("absent, new") << QByteArray("null") << false << qint64(1) << "PRO-001";
        QTest::newRow("absent, stored") << QByteArray("null") << true << qint64(1) << "";
        QTest::newRow("empty") << QByteArray("") << false << qint64(1) << "PRO-001";
        QTest::newRow("6, new") << QByteArray("6") << false << qint64(7) << "PRO-007";
        QTest::newRow("41, new") << QByteArray("41") << false << qint64(42) << "PRO-042";
        QTest::newRow("42, stored") << QByteArray("42") << true << qint64(42) << "";
        // Three digits is the least width and not a limit: 7 is padded to 007, while 1000 keeps
        // its four digits.
        QTest::newRow("999, new") << QByteArray("999") << false << qint64(1000) << "PRO-1000";
        // A counter that is there but is not a bare integer yields no value. Starting again from 1
        // instead could hand out a number already in use.
        QTest::newRow("text") << QByteArray("\"41\"") << false << qint64(-1) << "";
        QTest::newRow("decimal") << QByteArray("41.0") << false << qint64(-1) << "";
        QTest::newRow("object") << QByteArray("{\"n\":41}") << true << qint64(-1) << "";
        QTest::newRow("garbage") << QByteArray("4x") << false << qint64(-1) << "";
    }
    void numbering() {
        QFETCH(QByteArray, counter);
        QFETCH(bool, stored);
        QFETCH(qint64, value);
        QFETCH(QString, number);
        const std::optional<qint64> c = proformaCounterFor(counter, stored);
        if (value < 0) {
            QVERIFY(!c);
            return;
        }
        QVERIFY(c);
        QCOMPARE(*c, value);
        if (!number.isEmpty())
            QCOMPARE(proformaNumberText(*c), number);
    }

    void amounts_data() {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("text");
        // Thousands are set apart by a blank, and decimals appear only when they are needed.
        // 999.995 goes to 1000.00 at the cent and is shown as "1 000", so rounding comes before
        // grouping.
        QTest::newRow("millions") << 1234567.0 << "1 234 567";
        QTest::newRow("decimals kept") << 1234567.4 << "1 234 567.4";
        QTest::newRow("to the cent") << 999.995 << "1 000";
        QTest::newRow("small") << 950.0 << "950";
        QTest::newRow("zero") << 0.0 << "0";
    }
    void amounts() {
        QFETCH(double, amount);
        QFETCH(QString, text);
        QCOMPARE(proformaAmountText(amount), text);
    }

    void dates_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("stored form") << "2025-03-05 14:30:00.123"
                                     << "05/03/2025";
        QTest::newRow("microseconds") << "2025-12-31 23:59:59.123456"
                                      << "31/12/2025";
        // Text that cannot be read as a date comes back unchanged, so the screen still shows what
        // was stored.
        QTest::newRow("not a date") << "hier"
                                    << "hier";
        QTest::newRow("empty") << ""
                               << "";
    }
    void dates() {
        QFETCH(QString, stored);
        QFETCH(QString, shown);
        QCOMPARE(proformaDateText(stored), shown);
    }

    void search_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QList<int>>("shown");
        QTest::newRow("empty") << "" << QList<int>{0, 1, 2, 3};
        // The expected values are positions in the records, not numbers. "pro-00" meets PRO-001
        // and PRO-009 whatever the case, but neither PRO-010 nor PRO-1000, where another digit
        // follows.
        QTest::newRow("number prefix") << "pro-00" << QList<int>{0, 1};
        QTest::newRow("lower finds capitals") << "koffi" << QList<int>{2};
        QTest::newRow("accent") << QString::fromUtf8("traoré") << QList<int>{1};
        QTest::newRow("nothing") << "zzz" << QList<int>{};
    }
    void search() {
        QFETCH(QString, search);
        QFETCH(QList<int>, shown);
        const QList<ProformaModel> records{record("PRO-001", "Awa"), record("PRO-009", QString::fromUtf8("TRAORÉ")),
                                           record("PRO-010", "KOFFI Yao"), record("PRO-1000", "Bintou")};
        QCOMPARE(filterProformas(records, search), shown);
    }

    void fileNames_data() {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("file");
        QTest::newRow("stored") << "PRO-007"
                                << "Proforma_PRO-007.pdf";
        QTest::newRow("unsaved") << "PRO-???"
                                 << "Proforma_PRO-___.pdf";
        // Characters are replaced one for one: the six dots and slashes in front become six
        // underscores after the one that ends "Proforma_". No path separator is left in the file
        // name.
        QTest::newRow("path") << "../../etc/x"
                              << "Proforma_______etc_x.pdf";
        // An accented letter is replaced as well, so "Ô" and the blank after it give two
        // underscores.
        QTest::newRow("accent") << QString::fromUtf8("PRÔ 1") << "Proforma_PR__1.pdf";
    }
    void fileNames() {
        QFETCH(QString, number);
        QFETCH(QString, file);
        QCOMPARE(proformaFileName(number), file);
    }

    void customerDefaults() {
        QCOMPARE(proformaCustomerText(std::nullopt), QString::fromUtf8("Indéfini"));
        // The text "null" counts as a missing name, just like an absent value.
        QCOMPARE(proformaCustomerText(QString("null")), QString::fromUtf8("Indéfini"));
        QCOMPARE(proformaCustomerText(QString("Awa")), QString("Awa"));
        QCOMPARE(proformaCustomerType(QString()), QString::fromUtf8("Détaillant"));
        QCOMPARE(proformaCustomerType(QString("Grossiste")), QString("Grossiste"));
    }
};

QTEST_APPLESS_MAIN(TestProformaModels)
#include "tst_proforma_models.moc"
