#include "core/util/numbers.h"

#include <QTest>
#include <cmath>
#include <limits>

using namespace tindrel;

namespace {
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();
} // namespace

class TestNumbers : public QObject {
    Q_OBJECT

private slots:
    void plainDecimalText_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole") << 1500.0 << "1500.0";
        QTest::newRow("fraction") << 1250.5 << "1250.5";
        QTest::newRow("zero") << 0.0 << "0.0";
        QTest::newRow("negative zero") << -0.0 << "-0.0";
        QTest::newRow("negative") << -2500.25 << "-2500.25";
        QTest::newRow("shortest 0.1") << 0.1 << "0.1";
        QTest::newRow("sum 0.1+0.2") << (0.1 + 0.2) << "0.30000000000000004";
        QTest::newRow("tenth of a cent") << 1234.567 << "1234.567";
        QTest::newRow("large whole") << 1e20 << "100000000000000000000.0";
        QTest::newRow("1e21 exponent") << 1e21 << "1e+21";
        QTest::newRow("1.5e21") << 1.5e21 << "1.5e+21";
        QTest::newRow("1e-6 fixed") << 1e-6 << "0.000001";
        QTest::newRow("1.5e-7 exponent") << 1.5e-7 << "1.5e-7";
        QTest::newRow("1e-7") << 1e-7 << "1e-7";
        QTest::newRow("nan") << kNaN << "NaN";
        QTest::newRow("inf") << kInf << "Infinity";
        QTest::newRow("-inf") << -kInf << "-Infinity";
    }
    void plainDecimalText() {
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(tindrel::plainDecimalText(value), expected);
    }

    void oneDecimalText_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole") << 1500.0 << "1500.0";
        QTest::newRow("rounds up") << 1234.56 << "1234.6";
        QTest::newRow("half away from zero") << 0.25 << "0.3";
        QTest::newRow("negative half") << -0.25 << "-0.3";
        QTest::newRow("tiny negative is zero") << -0.04 << "0.0";
        QTest::newRow("sum 0.1+0.2") << (0.1 + 0.2) << "0.3";
        QTest::newRow("large") << 123456789012.35 << "123456789012.4";
        QTest::newRow("nan") << kNaN << "0.0";
    }
    void oneDecimalText() {
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(tindrel::oneDecimalText(value), expected);
    }

    void plainNumberText_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("100000") << 100000.0 << "100000";
        QTest::newRow("1000000") << 1000000.0 << "1000000";
        QTest::newRow("12.5") << 12.5 << "12.5";
        QTest::newRow("negative") << -2500.25 << "-2500.25";
        QTest::newRow("0.1+0.2") << (0.1 + 0.2) << "0.30000000000000004";
        QTest::newRow("1e21 still digits") << 1e21 << "1000000000000000000000";
        QTest::newRow("1e-7 still digits") << 1e-7 << "0.0000001";
        QTest::newRow("negative zero") << -0.0 << "0";
        QTest::newRow("nan") << kNaN << "0";
        QTest::newRow("inf") << kInf << "0";
    }
    void plainNumberText() {
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(tindrel::plainNumberText(value), expected);
    }

    void plainDecimalTextReadsBack() {
        const double values[] = {
            0.1, 1.0 / 3.0, 123456789.123, 1e-5, 9007199254740993.0, 5e-324, 1.7976931348623157e308};
        for (double v : values) {
            const auto back = tindrel::readDecimal(tindrel::plainDecimalText(v));
            QVERIFY2(back.has_value(), qPrintable(tindrel::plainDecimalText(v)));
            QCOMPARE(*back, v);
        }
    }

    void readWholeNumber_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("digits") << "12" << qint64(12);
        QTest::newRow("leading zeros") << "007" << qint64(7);
        QTest::newRow("zero") << "0" << qint64(0);
        QTest::newRow("empty") << "" << qint64(0);
        QTest::newRow("null") << "null" << qint64(0);
        QTest::newRow("negative") << "-3" << qint64(0);
        QTest::newRow("plus sign") << "+3" << qint64(0);
        QTest::newRow("decimal point") << "2.5" << qint64(0);
        QTest::newRow("blank") << " 12" << qint64(0);
        QTest::newRow("arabic-indic digits") << QString::fromUtf8("١٢") << qint64(0);
        QTest::newRow("largest") << "9223372036854775807" << qint64(9223372036854775807LL);
        QTest::newRow("too large") << "9223372036854775808" << qint64(0);
    }
    void readWholeNumber() {
        QFETCH(QString, text);
        QFETCH(qint64, expected);
        QCOMPARE(tindrel::readWholeNumber(text), expected);
    }

    void readDecimal_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<double>("expected");
        QTest::newRow("integer") << "12" << true << 12.0;
        QTest::newRow("fraction") << "12.5" << true << 12.5;
        QTest::newRow("sign") << "-2500" << true << -2500.0;
        QTest::newRow("plus") << "+3" << true << 3.0;
        QTest::newRow("blanks around") << "  7.25 " << true << 7.25;
        QTest::newRow("exponent") << "1.5e3" << true << 1500.0;
        QTest::newRow("exponent sign") << "25E-1" << true << 2.5;
        QTest::newRow("leading point") << ".5" << true << 0.5;
        QTest::newRow("trailing point") << "5." << true << 5.0;
        QTest::newRow("comma") << "12,5" << false << 0.0;
        QTest::newRow("inner blank") << "1 500" << false << 0.0;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("null") << "null" << false << 0.0;
        QTest::newRow("point alone") << "." << false << 0.0;
        QTest::newRow("exponent alone") << "e5" << false << 0.0;
        QTest::newRow("dangling exponent") << "5e" << false << 0.0;
        QTest::newRow("nan word") << "NaN" << false << 0.0;
        QTest::newRow("hex") << "0x10" << false << 0.0;
        QTest::newRow("overflow is no number") << "1e400" << false << 0.0;
        QTest::newRow("1e309 is no number") << "1e309" << false << 0.0;
        QTest::newRow("underflow") << "1e-400" << true << 0.0;
        QTest::newRow("long fraction underflow") << ("0." + QString(400, u'0') + "1") << true << 0.0;
    }
    void readDecimal() {
        QFETCH(QString, text);
        QFETCH(bool, reads);
        QFETCH(double, expected);
        const auto value = tindrel::readDecimal(text);
        QCOMPARE(value.has_value(), reads);
        if (reads)
            QCOMPARE(*value, expected);
        QCOMPARE(readDecimalOrZero(text), reads ? expected : 0.0);
    }

    void parseNumberTextAcceptsWords() {
        QVERIFY(std::isnan(*parseNumberText(u"NaN")));
        QCOMPARE(*parseNumberText(u"Infinity"), kInf);
        QCOMPARE(*parseNumberText(u" -Infinity "), -kInf);
        QCOMPARE(*parseNumberText(u"1500.5"), 1500.5);
        QVERIFY(!parseNumberText(u"null"));
        QVERIFY(!parseNumberText(u"Null"));
        QVERIFY(!parseNumberText(u"true"));
        QVERIFY(!parseNumberText(u"1,5"));
    }

    void readTypedNumber_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<double>("expected");
        QTest::newRow("comma decimal") << "12,5" << true << 12.5;
        QTest::newRow("point decimal") << "12.5" << true << 12.5;
        QTest::newRow("blank groups") << "15 000" << true << 15000.0;
        QTest::newRow("no-break space groups") << QString::fromUtf8("15\u00A0000") << true << 15000.0;
        QTest::newRow("narrow no-break space groups")
            << QString::fromUtf8("1\u202F500\u202F000,25") << true << 1500000.25;
        QTest::newRow("blanks around") << "  7 " << true << 7.0;
        QTest::newRow("negative") << "-3,5" << true << -3.5;
        QTest::newRow("whole") << "250" << true << 250.0;
        QTest::newRow("comma and point") << "1,500.50" << false << 0.0;
        QTest::newRow("two commas") << "1,5,0" << false << 0.0;
        QTest::newRow("word") << "abc" << false << 0.0;
        QTest::newRow("empty") << "" << false << 0.0;
        QTest::newRow("blanks only") << "   " << false << 0.0;
        QTest::newRow("NaN") << "NaN" << false << 0.0;
        QTest::newRow("Infinity") << "Infinity" << false << 0.0;
        QTest::newRow("overflow") << "1e999" << false << 0.0;
    }
    void readTypedNumber() {
        QFETCH(QString, text);
        QFETCH(bool, reads);
        QFETCH(double, expected);
        const std::optional<double> value = tindrel::readTypedNumber(text);
        QCOMPARE(value.has_value(), reads);
        if (reads)
            QCOMPARE(*value, expected);
    }

    void parseIntegerText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("reads");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("digits") << "1735689600000" << true << qint64(1735689600000LL);
        QTest::newRow("signed") << "-42" << true << qint64(-42);
        QTest::newRow("blanks") << " 42 " << true << qint64(42);
        QTest::newRow("decimal") << "12.5" << false << qint64(0);
        QTest::newRow("word") << "abc" << false << qint64(0);
        QTest::newRow("empty") << "" << false << qint64(0);
        QTest::newRow("sign only") << "-" << false << qint64(0);
        QTest::newRow("min") << "-9223372036854775808" << true << std::numeric_limits<qint64>::min();
        QTest::newRow("too large") << "9223372036854775808" << false << qint64(0);
    }
    void parseIntegerText() {
        QFETCH(QString, text);
        QFETCH(bool, reads);
        QFETCH(qint64, expected);
        const auto value = tindrel::parseIntegerText(text);
        QCOMPARE(value.has_value(), reads);
        if (reads)
            QCOMPARE(*value, expected);
    }

    void toNumOfText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("expected");
        QTest::newRow("grouped with comma decimals") << "1 500,50" << 1500.5;
        QTest::newRow("english grouping") << "1,500.50" << 0.0;
        QTest::newRow("word") << "abc" << 0.0;
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("null text") << "null" << 0.0;
        QTest::newRow("plain") << "42" << 42.0;
        QTest::newRow("exponent") << "1e3" << 1000.0;
        QTest::newRow("tab stays and is trimmed") << "\t12" << 12.0;
        QTest::newRow("no-break space stays") << QString::fromUtf8("1\u00A0500") << 0.0;
        QTest::newRow("infinity") << "Infinity" << 0.0;
        QTest::newRow("minus infinity") << "-Infinity" << 0.0;
        QTest::newRow("NaN") << "NaN" << 0.0;
        QTest::newRow("overflow") << "1e999" << 0.0;
    }
    void toNumOfText() {
        QFETCH(QString, text);
        QFETCH(double, expected);
        QCOMPARE(toNum(text), expected);
        QCOMPARE(toNum(jsonString(text)), expected);
    }

    void toNumOfOtherValues() {
        QCOMPARE(toNum(Json(7)), 7.0);
        QCOMPARE(toNum(Json(7.25)), 7.25);
        QCOMPARE(toNum(Json(nullptr)), 0.0);
        QCOMPARE(toNum(static_cast<const Json*>(nullptr)), 0.0);
        QCOMPARE(toNum(std::optional<QString>()), 0.0);
        QCOMPARE(toNum(std::optional<double>()), 0.0);
        QCOMPARE(toNum(Json(true)), 0.0);
        QCOMPARE(toNum(QStringLiteral("NaN")), 0.0);
        QCOMPARE(toNum(Json(kInf)), 0.0);
        QCOMPARE(toNum(Json(kNaN)), 0.0);
    }

    void roundsHalfAwayFromZero_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<double>("expected");
        QTest::newRow("2.5") << 2.5 << 3.0;
        QTest::newRow("-2.5") << -2.5 << -3.0;
        QTest::newRow("1500.4") << 1500.4 << 1500.0;
        QTest::newRow("0.5") << 0.5 << 1.0;
    }
    void roundsHalfAwayFromZero() {
        QFETCH(double, value);
        QFETCH(double, expected);
        QCOMPARE(roundHalfAwayFromZero(value), expected);
    }
};

QTEST_GUILESS_MAIN(TestNumbers)
#include "tst_numbers.moc"
