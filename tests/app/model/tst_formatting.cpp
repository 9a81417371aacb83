/*
 * Fixes the exact texts that show amounts, quantities and dates. Amounts are rounded to cents and
 * lose trailing zeros, and thousands are set apart by plain blanks; formatMoney puts the currency
 * after the same kind of text. Quantities are grouped only when whole and otherwise show two
 * decimals. Dates come out in short French form, those with an offset being converted to UTC.
 * Values that cannot be shown become a dash.
 */
#include "core/util/format.h"

#include <QTest>
#include <cmath>
#include <limits>

using namespace tindrel;

class TestFormatting : public QObject {
    Q_OBJECT

private slots:
    // Every amount shown, printed or written goes through this one text.
    void moneyText_data() {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("expected");
        // In binary this difference is not exactly 3153.4, and the leftover digits must not reach
        // the text.
        QTest::newRow("change of 20 000 on 16 846.6") << 20000.0 - 16846.6 << "3 153.4";
        QTest::newRow("binary drift of a sum") << 0.1 + 0.2 << "0.3";
        QTest::newRow("whole") << 14701.0 << "14 701";
        QTest::newRow("one decimal") << 2646.1 << "2 646.1";
        QTest::newRow("two decimals") << 1250.25 << "1 250.25";
        QTest::newRow("cent halves away from zero") << 0.125 << "0.13";
        QTest::newRow("negative half cent") << -0.125 << "-0.13";
        // Rounding comes before grouping: the value first becomes 1000 and only then gets its
        // blank.
        QTest::newRow("carry into the thousands") << 999.995 << "1 000";
        QTest::newRow("zero") << 0.0 << "0";
        QTest::newRow("negative zero") << -0.0 << "0";
        // The sign is decided after rounding, so -0.004 gives "0" and not "-0".
        QTest::newRow("below half a cent") << -0.004 << "0";
        QTest::newRow("negative") << -1500.5 << "-1 500.5";
        QTest::newRow("millions") << 1234567.5 << "1 234 567.5";
        QTest::newRow("three digits") << 100.0 << "100";
        // A qint64 ends near 9.2e18, so the digits cannot be obtained by converting the amount to
        // an integer.
        QTest::newRow("beyond 64 bits") << 1e21 << "1 000 000 000 000 000 000 000";
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "—";
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "—";
    }
    void moneyText() {
        QFETCH(double, amount);
        QFETCH(QString, expected);
        // The slot has the same name as the function and hides it inside the class, hence the
        // namespace prefix.
        const QString text = tindrel::moneyText(amount);
        QCOMPARE(text, expected);
        // French number formatting commonly groups with U+202F or U+00A0. They look like a blank
        // but would not match one in a search or comparison, so only plain blanks are allowed.
        QVERIFY(!text.contains(QChar(0x202F)));
        QVERIFY(!text.contains(QChar(0x00A0)));
        // moneyShown must return the very value the text stands for, so formatting it again
        // changes nothing. NaN and infinity have no such value.
        if (std::isfinite(amount))
            QCOMPARE(tindrel::moneyText(tindrel::moneyShown(amount)), expected);
    }

    // Three lines of 1 000.005 show 1 000.01 each: their sum shown is 3 000.03.
    void shownFiguresAddUp() {
        // Each line is rounded before it is added. Adding the raw values gives about 3000.015,
        // which cannot round to 3 000.03, so a total made that way would disagree with its lines.
        double sum = 0;
        for (int i = 0; i < 3; ++i)
            sum += tindrel::moneyShown(1000.005);
        QCOMPARE(tindrel::moneyText(sum), QStringLiteral("3 000.03"));
    }

    void formatMoneyOfDoubles_data() {
        QTest::addColumn<double>("amount");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << 0.0 << "0 XOF";
        QTest::newRow("999.49") << 999.49 << "999.49 XOF";
        QTest::newRow("negative") << -1500.0 << "-1 500 XOF";
        QTest::newRow("halfway millions") << 1234567.5 << "1 234 567.5 XOF";
        QTest::newRow("small negative is zero") << -0.004 << "0 XOF";
        QTest::newRow("three digits") << 100.0 << "100 XOF";
        QTest::newRow("beyond 64 bits") << 1e21 << "1 000 000 000 000 000 000 000 XOF";
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "— XOF";
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << "— XOF";
    }
    void formatMoneyOfDoubles() {
        QFETCH(double, amount);
        QFETCH(QString, expected);
        const QString text = formatMoney(amount);
        QCOMPARE(text, expected);
        QVERIFY(!text.contains(QChar(0x202F)));
        QVERIFY(!text.contains(QChar(0x00A0)));
    }

    void formatMoneyOfIntegers_data() {
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<QString>("expected");
        QTest::newRow("million") << qint64(1000000) << "1 000 000 XOF";
        QTest::newRow("zero") << qint64(0) << "0 XOF";
        QTest::newRow("negative thousands") << qint64(-1500) << "-1 500 XOF";
        // A double holds integers exactly only up to 2^53, so these 19 digits come out right only
        // if the amount stays an integer throughout.
        QTest::newRow("largest") << std::numeric_limits<qint64>::max() << "9 223 372 036 854 775 807 XOF";
        // The magnitude of the smallest qint64 does not fit in a qint64, so removing the sign by
        // negating it would overflow.
        QTest::newRow("smallest") << std::numeric_limits<qint64>::min() << "-9 223 372 036 854 775 808 XOF";
    }
    void formatMoneyOfIntegers() {
        QFETCH(qint64, amount);
        QFETCH(QString, expected);
        QCOMPARE(formatMoney(amount), expected);
    }

    // An int converts equally well to double and to qint64, so with those two overloads alone the
    // call would be ambiguous; this test fails to build if plain ints stop being accepted.
    void formatMoneyTakesPlainInts() {
        QCOMPARE(formatMoney(1000000), QStringLiteral("1 000 000 XOF"));
        QCOMPARE(tindrel::formatQty(3), QStringLiteral("3"));
    }

    void formatQty_data() {
        QTest::addColumn<double>("quantity");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole double") << 3.0 << "3";
        QTest::newRow("grouped") << 12500.0 << "12 500";
        QTest::newRow("half") << 0.5 << "0.50";
        QTest::newRow("negative quarter") << -0.25 << "-0.25";
        QTest::newRow("no grouping with decimals") << 1234.5 << "1234.50";
        // 0.125 is exact in binary, so this is a true half and it rounds away from zero, as -0.375
        // does below.
        QTest::newRow("exact tie goes up") << 0.125 << "0.13";
        QTest::newRow("negative exact tie") << -0.375 << "-0.38";
        // The double nearest to 1.005 lies slightly under it, so it rounds down.
        QTest::newRow("1.005 is below the tie") << 1.005 << "1.00";
        // Whether decimals appear is decided before rounding: 9.999 is not whole, so it shows
        // "10.00" and not "10".
        QTest::newRow("carry") << 9.999 << "10.00";
        QTest::newRow("one third") << (1.0 / 3.0) << "0.33";
        QTest::newRow("negative whole") << -12500.0 << "-12 500";
    }
    void formatQty() {
        QFETCH(double, quantity);
        QFETCH(QString, expected);
        const QString text = tindrel::formatQty(quantity);
        QCOMPARE(text, expected);
        QVERIFY(!text.contains(QChar(0x202F)));
        QVERIFY(!text.contains(QChar(0x00A0)));
    }

    void formatQtyOfIntegers() {
        QCOMPARE(tindrel::formatQty(qint64(3)), QStringLiteral("3"));
        QCOMPARE(tindrel::formatQty(qint64(12500)), QStringLiteral("12 500"));
    }

    void formatTxDate_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("stored") << "2025-01-05 09:05:00.000" << QString::fromUtf8("5 janv. 2025 · 09:05");
        QTest::newRow("date only") << "2024-08-31" << QString::fromUtf8("31 août 2024 · 00:00");
        QTest::newRow("microseconds") << "2024-05-01 14:33:12.123456" << QString::fromUtf8("1 mai 2024 · 14:33");
        QTest::newRow("T separator") << "2024-02-10T23:59:59" << QString::fromUtf8("10 févr. 2024 · 23:59");
        QTest::newRow("utc shown as utc") << "2024-12-31T23:30:00Z" << QString::fromUtf8("31 déc. 2024 · 23:30");
        // 10:00 at +02:00 is 08:00 in UTC. Texts without an offset keep the time they were written
        // with.
        QTest::newRow("offset shown in utc")
            << "2024-07-14T10:00:00+02:00" << QString::fromUtf8("14 juil. 2024 · 08:00");
        QTest::newRow("september") << "2024-09-09 07:00" << QString::fromUtf8("9 sept. 2024 · 07:00");
        QTest::newRow("empty") << "" << QString::fromUtf8("—");
        QTest::newRow("word") << "bonjour" << QString::fromUtf8("—");
        QTest::newRow("null") << "null" << QString::fromUtf8("—");
    }
    void formatTxDate() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        const QString shown = tindrel::formatTxDate(text);
        QCOMPARE(shown, expected);
        QVERIFY(!shown.contains(QChar(0x00A0)));
    }

    void allTwelveMonthAbbreviations() {
        const QStringList expected =
            QString::fromUtf8("janv.|févr.|mars|avr.|mai|juin|juil.|août|sept.|oct.|nov.|déc.").split(u'|');
        for (int m = 1; m <= 12; ++m) {
            // The month is padded to two digits, as in "2025-03-01"; the names are stored from
            // index 0, hence m - 1 below.
            const QString text = tindrel::formatTxDate(QStringLiteral("2025-%1-01").arg(m, 2, 10, QLatin1Char('0')));
            QCOMPARE(text, QStringLiteral("1 %1 2025 · 00:00").arg(expected[m - 1]));
        }
    }
};

QTEST_GUILESS_MAIN(TestFormatting)
#include "tst_formatting.moc"
