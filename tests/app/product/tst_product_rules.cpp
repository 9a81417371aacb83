/*
 * Checks the text rules for names, numbers, serial numbers and stock figures by plain function
 * calls, with no window or server. Most checks are tables: Qt Test runs a slot once for each row
 * its `_data` twin adds, and QFETCH finds the columns by name, so both methods must agree on names
 * and types. Rows share no state, so their order is free.
 */
#include "screens/product/product_rules.h"

#include <QTest>

using namespace tindrel;
using namespace tindrel::product;

// The text rules the product forms and pop-ups share.
class TestProductRules : public QObject {
    Q_OBJECT
private slots:
    void blankStripping_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("stripped");
        QTest::newRow("words") << " Coca  Cola "
                               << "CocaCola";
        // Blanks alone come back untouched, whereas blanks around or inside words are dropped.
        QTest::newRow("blanks only stay") << "   "
                                          << "   ";
        QTest::newRow("between symbols stays") << "- -"
                                               << "- -";
        QTest::newRow("null around blanks") << " null "
                                            << "null";
        QTest::newRow("empty") << ""
                               << "";
    }
    void blankStripping() {
        QFETCH(QString, text);
        QFETCH(QString, stripped);
        QCOMPARE(blankStrip(text), stripped);
    }

    void missing_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("missingName");
        QTest::addColumn<bool>("missingValue");
        QTest::newRow("empty") << "" << true << true;
        QTest::newRow("null") << "null" << true << true;
        QTest::newRow("null with blanks") << "  null " << true << true;
        // The one row where the two rules part: blanks alone are no name, yet they count as a
        // value.
        QTest::newRow("blanks only") << "   " << true << false;
        QTest::newRow("word") << "Eau" << false << false;
        // The stored word "null" is matched with its case, so a product may be called "Null".
        QTest::newRow("Null is a word") << "Null" << false << false;
    }
    void missing() {
        QFETCH(QString, text);
        QFETCH(bool, missingName);
        QFETCH(bool, missingValue);
        QCOMPARE(isMissingName(text), missingName);
        QCOMPARE(isMissingValue(text), missingValue);
    }

    void numbers_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("number");
        QTest::newRow("point") << "12.5" << true;
        QTest::newRow("blanks around") << " 12 " << true;
        QTest::newRow("comma") << "12,5" << true;
        QTest::newRow("grouped") << "15 000" << true;
        // A lone comma is a decimal mark, but beside a point the text is refused.
        QTest::newRow("comma and point") << "1,500.5" << false;
        // 1e999 is beyond the range of a double, about 1.8e308, and is refused just as the
        // spelled-out infinities are.
        QTest::newRow("too large") << "1e999" << false;
        QTest::newRow("NaN") << "NaN" << false;
        QTest::newRow("Infinity") << "Infinity" << false;
        QTest::newRow("-Infinity") << "-Infinity" << false;
        QTest::newRow("blanks") << "   " << false;
        QTest::newRow("word") << "douze" << false;
    }
    void numbers() {
        QFETCH(QString, text);
        QFETCH(bool, number);
        QCOMPARE(isNumberText(text), number);
    }

    void storedNumbers_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<bool>("negative");
        QTest::newRow("comma") << "12,5"
                               << "12.5" << false;
        QTest::newRow("blank groups") << "15 000"
                                      << "15000" << false;
        QTest::newRow("no-break space groups") << QString::fromUtf8("15\u00A0000") << "15000" << false;
        // Two rules meet here: the narrow blank is dropped as a group mark and the comma becomes a
        // point, giving 1500.5.
        QTest::newRow("narrow no-break space groups") << QString::fromUtf8("1\u202F500,5") << "1500.5" << false;
        QTest::newRow("point") << "250.50"
                               << "250.5" << false;
        QTest::newRow("negative") << "-3"
                                  << "-3" << true;
        // Text that is no number is stored as typed and is not negative.
        QTest::newRow("word kept") << "douze"
                                   << "douze" << false;
        QTest::newRow("empty kept") << ""
                                    << "" << false;
    }
    void storedNumbers() {
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        QFETCH(bool, negative);
        QCOMPARE(storedNumberText(typed), stored);
        QCOMPARE(isNegativeNumberText(typed), negative);
    }

    void takenKeysAndSerials() {
        QCOMPARE(takenKey(" Coca\tCola "), QString("cocacola"));
        QCOMPARE(comparableName("Coca Cola"), takenKey("cocacola"));
        // Serials are compared without blanks or case, so "AB 12" and "ab12" clash.
        QVERIFY(!isSerialNumberUnique({"AB 12"}, "ab12"));
        QVERIFY(isSerialNumberUnique({"AB 12"}, "AB 13"));
        QVERIFY(isSerialNumberUnique({}, ""));
        // An empty serial gets no exemption: it clashes with a stored empty one.
        QVERIFY(!isSerialNumberUnique({""}, ""));
    }

    void stockTexts_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 12.0 << "12";
        QTest::newRow("decimal") << 12.5 << "12.5";
        QTest::newRow("zero") << 0.0 << "0";
        // In doubles 0.1 + 0.2 is not 0.3, and the text must keep all 17 digits that tell them
        // apart.
        QTest::newRow("third") << 0.1 + 0.2 << "0.30000000000000004";
    }
    void stockTexts() {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(stockText(value), text);
    }
};

// The Q_OBJECT class lives in this .cpp, so the moc output is included after it.
QTEST_MAIN(TestProductRules)
#include "tst_product_rules.moc"
