/*
 * Checks the French wording of amounts through two calls: one takes a double and writes a sign and
 * a decimal part, the other takes a whole number. A data table feeds one comparison. Both calls
 * answer with an optional, which is empty when the value cannot be written. Zero is not such a
 * case: it gives a value that holds an empty text.
 */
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
        // As the invoices print them (upper case), in correct French.
        QTest::newRow("1500.0") << 1500.0 << "MILLE CINQ CENTS";
        QTest::newRow("12345.0") << 12345.0 << "DOUZE MILLE TROIS CENT QUARANTE-CINQ";
        QTest::newRow("2000000.0") << 2000000.0 << "DEUX MILLIONS";
        QTest::newRow("1500.25") << 1500.25 << "MILLE CINQ CENTS VIRGULE VINGT-CINQ";
        QTest::newRow("2000.0") << 2000.0 << "DEUX MILLE";
        QTest::newRow("zero is empty") << 0.0 << "";
        // The fraction keeps its leading zeros: .05 and .5 differ.
        QTest::newRow("1500.05") << 1500.05 << "MILLE CINQ CENTS VIRGULE ZÉRO CINQ";
        QTest::newRow("1500.5") << 1500.5 << "MILLE CINQ CENTS VIRGULE CINQ";
        QTest::newRow("0.5") << 0.5 << "ZÉRO VIRGULE CINQ";
        QTest::newRow("7.005") << 7.005 << "SEPT VIRGULE ZÉRO ZÉRO CINQ";
        // 16846.6 has no exact binary form, so the digits must come from the number as written;
        // its exact binary value would give many more decimals than the single 6.
        QTest::newRow("16846.6") << 16846.6 << "SEIZE MILLE HUIT CENT QUARANTE-SIX VIRGULE SIX";
        // Hundreds take their rest directly, "cents" only at the end.
        QTest::newRow("100") << 100.0 << "CENT";
        QTest::newRow("105") << 105.0 << "CENT CINQ";
        QTest::newRow("200") << 200.0 << "DEUX CENTS";
        QTest::newRow("250") << 250.0 << "DEUX CENT CINQUANTE";
        // CENT loses its plural s before MILLE, which is a number word, and keeps it before
        // MILLIONS, which is a noun. QUATRE-VINGT follows the same rule below.
        QTest::newRow("200000") << 200000.0 << "DEUX CENT MILLE";
        QTest::newRow("200000000") << 2e8 << "DEUX CENTS MILLIONS";
        // Tens and units.
        QTest::newRow("17") << 17.0 << "DIX-SEPT";
        QTest::newRow("21") << 21.0 << "VINGT ET UN";
        QTest::newRow("46") << 46.0 << "QUARANTE-SIX";
        QTest::newRow("61") << 61.0 << "SOIXANTE ET UN";
        QTest::newRow("70") << 70.0 << "SOIXANTE-DIX";
        QTest::newRow("71") << 71.0 << "SOIXANTE ET ONZE";
        QTest::newRow("77") << 77.0 << "SOIXANTE-DIX-SEPT";
        QTest::newRow("80") << 80.0 << "QUATRE-VINGTS";
        QTest::newRow("81") << 81.0 << "QUATRE-VINGT-UN";
        QTest::newRow("90") << 90.0 << "QUATRE-VINGT-DIX";
        QTest::newRow("91") << 91.0 << "QUATRE-VINGT-ONZE";
        QTest::newRow("99") << 99.0 << "QUATRE-VINGT-DIX-NEUF";
        QTest::newRow("80000") << 80000.0 << "QUATRE-VINGT MILLE";
        QTest::newRow("80000000") << 8e7 << "QUATRE-VINGTS MILLIONS";
        QTest::newRow("21000") << 21000.0 << "VINGT ET UN MILLE";
        // Scales: zero groups left out, "mille" alone, plural nouns.
        QTest::newRow("1000") << 1000.0 << "MILLE";
        QTest::newRow("1001") << 1001.0 << "MILLE UN";
        QTest::newRow("1000000") << 1e6 << "UN MILLION";
        QTest::newRow("1000001") << 1000001.0 << "UN MILLION UN";
        QTest::newRow("300000000") << 3e8 << "TROIS CENTS MILLIONS";
        QTest::newRow("5e9") << 5e9 << "CINQ MILLIARDS";
        QTest::newRow("1e9") << 1e9 << "UN MILLIARD";
        QTest::newRow("2e12") << 2e12 << "DEUX BILLIONS";
        // Below 2 to the power 53, about 9.007e15, so the double holds the final 1 exactly and it
        // must be written.
        QTest::newRow("3e15+1") << 3000000000000001.0 << "TROIS BILLIARDS UN";
        QTest::newRow("negative") << -12.0 << "MOINS DOUZE";
    }
    void amountInWords() {
        QFETCH(double, amount);
        QFETCH(QString, words);
        // The words come in lower case and are raised before they are compared. The optional is
        // tested first, so a refused amount fails there and is not read.
        const auto written = frenchAmountInWords(amount);
        QVERIFY(written.has_value());
        QCOMPARE(written->toUpper(), words);
    }

    void outOfRange_data() {
        QTest::addColumn<double>("amount");
        // One more than the largest number that is written, 999 999 999 999 999 999.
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
        // Passed as an integer, since a double would round these eighteen nines up to 1e18, which
        // is refused. The first 40 characters end right after billiard, so what follows it is not
        // compared. A negative number is refused here, although the call for amounts writes -12
        // with MOINS.
        QCOMPARE(frenchWholeNumberWords(999'999'999'999'999'999LL).value_or(QString()).left(40),
                 QStringLiteral("neuf cent quatre-vingt-dix-neuf billiard"));
        QVERIFY(!frenchWholeNumberWords(-1).has_value());
    }
};

QTEST_APPLESS_MAIN(TestAmountWords)
#include "tst_amount_words.moc"
