#include "core/util/json.h"

#include <QTest>

using namespace tindrel;

class TestJson : public QObject {
    Q_OBJECT

private slots:
    void keepsKeyOrderThroughARoundTrip() {
        const QByteArray text = R"({"zeta":1,"alpha":2,"mid":{"b":1,"a":2}})";
        const auto value = parseJson(QByteArrayView(text));
        QVERIFY(value);
        QCOMPARE(dumpJson(*value), text);
    }

    void keepsIntegersApartFromDecimals() {
        const auto value = parseJson(QByteArrayView(R"({"i":1500,"d":1500.0,"n":-3,"f":12.5})"));
        QVERIFY(value);
        QVERIFY(isInteger((*value)["i"]));
        QVERIFY(isInteger((*value)["n"]));
        QVERIFY(!isInteger((*value)["d"]));
        QVERIFY((*value)["d"].is_number_float());
        QCOMPARE(dumpJson(*value), QByteArray(R"({"i":1500,"d":1500.0,"n":-3,"f":12.5})"));
    }

    void hugeUnsignedIsNoInteger() {
        const auto value = parseJson(QByteArrayView("18446744073709551615"));
        QVERIFY(value);
        QVERIFY(!isInteger(*value));
    }

    void malformedTextGivesNone_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("truncated") << QByteArray(R"({"a":)");
        QTest::newRow("trailing garbage") << QByteArray(R"({"a":1}x)");
        QTest::newRow("single quotes") << QByteArray("{'a':1}");
    }
    void malformedTextGivesNone() {
        QFETCH(QByteArray, text);
        QVERIFY(!parseJson(QByteArrayView(text)));
    }

    void keepsNonAsciiTextAsUtf8() {
        const QString name = QStringLiteral("Février – café ✓");
        Json object = Json::object();
        object["name"] = jsonString(name);
        const QString dumped = dumpJsonText(object);
        QCOMPARE(dumped, QStringLiteral("{\"name\":\"Février – café ✓\"}"));
        const auto back = parseJson(dumped);
        QVERIFY(back);
        QCOMPARE(stringValue((*back)["name"]), name);
    }

    void optionalTextIsNullWhenNone() {
        QVERIFY(jsonString(std::optional<QString>()).is_null());
        QCOMPARE(stringValue(jsonString(std::optional<QString>(QStringLiteral("x")))), QStringLiteral("x"));
    }

    void textualForm_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("expected");
        QTest::newRow("text") << QByteArray(R"("abc")") << "abc";
        QTest::newRow("empty text") << QByteArray(R"("")") << "";
        QTest::newRow("integer") << QByteArray("12") << "12";
        QTest::newRow("negative integer") << QByteArray("-7") << "-7";
        QTest::newRow("decimal") << QByteArray("12.5") << "12.5";
        QTest::newRow("whole decimal") << QByteArray("12.0") << "12.0";
        QTest::newRow("true") << QByteArray("true") << "true";
        QTest::newRow("false") << QByteArray("false") << "false";
        QTest::newRow("null") << QByteArray("null") << "null";
        QTest::newRow("array") << QByteArray("[1, \"a\"]") << R"([1,"a"])";
    }
    void textualForm() {
        QFETCH(QByteArray, json);
        QFETCH(QString, expected);
        const auto value = parseJson(QByteArrayView(json));
        QVERIFY(value);
        QCOMPARE(tindrel::textualForm(*value), expected);
    }

    void missingMemberReadsAsNullText() {
        const Json object = Json::parse(R"({"a":1})");
        QVERIFY(findMember(object, "a"));
        QVERIFY(!findMember(object, "b"));
        QVERIFY(!findMember(Json::array(), "a"));
        QCOMPARE(tindrel::textualForm(findMember(object, "b")), QStringLiteral("null"));
    }

    void forEachMemberVisitsInWrittenOrder() {
        const QByteArray text = R"({"-Nb":{"z":1,"a":{"k":[1,2]}},"-Na":"texte","0":null,"-Nc":[{"x":1}],"-Nd":2.5})";
        QStringList keys;
        QStringList values;
        const bool ok = forEachMember(QByteArrayView(text), [&](const std::string& key, Json&& value) {
            keys.append(QString::fromStdString(key));
            values.append(dumpJsonText(value));
        });
        QVERIFY(ok);
        QCOMPARE(keys, QStringList({"-Nb", "-Na", "0", "-Nc", "-Nd"}));
        QCOMPARE(values, QStringList({R"({"z":1,"a":{"k":[1,2]}})", R"("texte")", "null", R"([{"x":1}])", "2.5"}));
    }

    void forEachMemberKeysArrayItemsByIndex() {
        QStringList keys;
        QStringList values;
        QVERIFY(forEachMember(QByteArrayView(R"([null,{"a":1},"b"])"), [&](const std::string& key, Json&& value) {
            keys.append(QString::fromStdString(key));
            values.append(dumpJsonText(value));
        }));
        QCOMPARE(keys, QStringList({"0", "1", "2"}));
        QCOMPARE(values, QStringList({"null", R"({"a":1})", R"("b")"}));
    }

    void forEachMemberOfManyEntries() {
        Json node = Json::object();
        for (int i = 0; i < 20000; ++i)
            node["k" + std::to_string(i)] = Json{{"n", i}};
        const QByteArray text = dumpJson(node);
        int expected = 0;
        bool inOrder = true;
        QVERIFY(forEachMember(QByteArrayView(text), [&](const std::string& key, Json&& value) {
            inOrder = inOrder && key == "k" + std::to_string(expected) && value["n"] == expected;
            ++expected;
        }));
        QVERIFY(inOrder);
        QCOMPARE(expected, 20000);
    }

    void forEachMemberRefusesOtherTexts_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("visited");
        QTest::newRow("empty") << QByteArray() << 0;
        QTest::newRow("number") << QByteArray("42") << 0;
        QTest::newRow("text") << QByteArray(R"("abc")") << 0;
        QTest::newRow("null") << QByteArray("null") << 0;
        QTest::newRow("truncated after one entry") << QByteArray(R"({"a":{"x":1},"b":{"y")") << 1;
    }
    void forEachMemberRefusesOtherTexts() {
        QFETCH(QByteArray, text);
        QFETCH(int, visited);
        int count = 0;
        QVERIFY(!forEachMember(QByteArrayView(text), [&](const std::string&, Json&&) { ++count; }));
        QCOMPARE(count, visited);
    }

    void dumpNeverThrowsOnBadUtf8() {
        const Json value = std::string("\xff\xfe");
        QVERIFY(!dumpJson(value).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestJson)
#include "tst_json.moc"
