#include "core/util/amount_words.h"

#include <QTest>
#include <limits>

using namespace tindrel;

class TestAmountWords : public QObject {
    Q_OBJECT

private slots:
    void amountInWords_data() {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("words");
        // As the invoices print them (upper case).
        QTest::newRow("1500.0") << 1500.0 << "UNE MILLE CINQ CENT";
        QTest::newRow("12345.0") << 12345.0 << "DOUZE MILLE TROIS CENT ET QUARANTE CINQ";
        QTest::newRow("2000000.0") << 2000000.0 << "DEUX MILLION";
        QTest::newRow("1500.25") << 1500.25 << "UNE MILLE CINQ CENT VIRGULE VINGT CINQ";
        QTest::newRow("2000.0") << 2000.0 << "DEUX MILLE";
        QTest::newRow("zero is empty") << 0.0 << "";
        // The fraction keeps its leading zeros: .05 and .5 differ.
        QTest::newRow("1500.05") << 1500.05 << "UNE MILLE CINQ CENT VIRGULE ZÉRO CINQ";
        QTest::newRow("1500.5") << 1500.5 << "UNE MILLE CINQ CENT VIRGULE CINQ";
        QTest::newRow("0.5 has no whole words") << 0.5 << "VIRGULE CINQ";
        QTest::newRow("7.005") << 7.005 << "SEPT VIRGULE ZÉRO ZÉRO CINQ";
        // Groups: hundreds, "et", tens and units.
        QTest::newRow("100") << 100.0 << "UNE CENT";
        QTest::newRow("105") << 105.0 << "UNE CENT ET CINQ";
        QTest::newRow("250") << 250.0 << "DEUX CENT ET CINQUANTE";
        QTest::newRow("21") << 21.0 << "VINGT UNE";
        QTest::newRow("17") << 17.0 << "DIX-SEPT";
        QTest::newRow("70") << 70.0 << "SOIXANTE-DIX";
        QTest::newRow("71") << 71.0 << "SOIXANTE-DIX UNE";
        QTest::newRow("80") << 80.0 << "QUATRE-VINGTS";
        QTest::newRow("81") << 81.0 << "QUATRE-VINGTS UNE";
        QTest::newRow("90") << 90.0 << "QUATRE-VINGT DIX";
        QTest::newRow("99") << 99.0 << "QUATRE-VINGT DIX NEUF";
        // Scales: zero groups left out, no plural, one is "une".
        QTest::newRow("1000") << 1000.0 << "UNE MILLE";
        QTest::newRow("1000000") << 1e6 << "UNE MILLION";
        QTest::newRow("1000001") << 1000001.0 << "UNE MILLION UNE";
        QTest::newRow("300000000") << 3e8 << "TROIS CENT MILLION";
        QTest::newRow("5e9") << 5e9 << "CINQ MILLIARD";
        QTest::newRow("2e12") << 2e12 << "DEUX BILLION";
        QTest::newRow("3e15+1") << 3000000000000001.0 << "TROIS QUADRILLION UNE";
        QTest::newRow("negative") << -12.0 << "MOINS DOUZE";
    }
    void amountInWords() {
        QFETCH(double, amount);
        QFETCH(QString, words);
        const auto written = frenchAmountInWords(amount);
        QVERIFY(written.has_value());
        QCOMPARE(written->toUpper(), words);
    }

    void outOfRange_data() {
        QTest::addColumn<double>("amount");
        QTest::newRow("1e18") << 1e18;
        QTest::newRow("1e21") << 1e21;
        QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN();
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
    }
    void outOfRange() {
        QFETCH(double, amount);
        QVERIFY(!frenchAmountInWords(amount).has_value());
    }

    void largestWhole() {
        QCOMPARE(frenchWholeNumberWords(999'999'999'999'999'999LL).value_or(QString()).left(40),
                 QStringLiteral("neuf cent et quatre-vingt dix neuf quadr"));
        QVERIFY(!frenchWholeNumberWords(-1).has_value());
    }
};

QTEST_APPLESS_MAIN(TestAmountWords)
#include "tst_amount_words.moc"
