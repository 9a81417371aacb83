#include "core/util/helpers.h"

#include <QTest>

using namespace tindrel;

namespace {
const QChar kNarrow(0x202F);
QString grouped(const char* pattern) {
    // '_' marks the French group separator in the expected texts below.
    return QString::fromUtf8(pattern).replace(u'_', kNarrow);
}
} // namespace

class TestHelpers : public QObject {
    Q_OBJECT

private slots:
    void cleanup() { setCreditFirmName(QString()); }

    void displayPrice_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("rounded and grouped") << "1234567.8" << grouped("1_234_568");
        QTest::newRow("word") << "abc"
                              << "0";
        QTest::newRow("negative") << "-2500" << grouped("-2_500");
        QTest::newRow("zero") << "0"
                              << "0";
        QTest::newRow("empty") << ""
                               << "0";
        QTest::newRow("null") << "null"
                              << "0";
        QTest::newRow("below a thousand") << "999.4"
                                          << "999";
        QTest::newRow("half goes up") << "999.5" << grouped("1_000");
        QTest::newRow("blanks around") << " 1500 " << grouped("1_500");
        QTest::newRow("comma is no point") << "1,5"
                                           << "0";
    }
    void displayPrice() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(PriceParsing::displayPrice(text), expected);
    }

    void formatterUsesTheFrenchGroupSeparator() {
        QCOMPARE(formatter().groupSeparator(), kNarrow);
        QCOMPARE(formatter().format(1e6), grouped("1_000_000"));
        QCOMPARE(formatter().format(-0.2), QStringLiteral("0"));
    }

    void months() {
        const QMap<int, QString>& names = tindrel::months();
        QCOMPARE(names.size(), 12);
        QCOMPARE(names.value(1), QStringLiteral("Janvier"));
        QCOMPARE(names.value(2), QString::fromUtf8("Février"));
        QCOMPARE(names.value(8), QString::fromUtf8("Août"));
        QCOMPARE(names.value(12), QString::fromUtf8("Décembre"));
        QVERIFY(!names.contains(0));
        QVERIFY(!names.contains(13));
    }

    void cleanPoweredBy_data() {
        QTest::addColumn<QString>("credit");
        QTest::addColumn<QString>("expected");
        QTest::newRow("joined by et") << QString::fromUtf8("Conçu par Alpha et Acme Services, Abidjan")
                                      << QString::fromUtf8("Conçu par Alpha, Abidjan");
        QTest::newRow("only the firm") << "Acme Services"
                                       << "";
        QTest::newRow("capitals") << "Alpha & ACME SARL; Dakar"
                                  << "Alpha; Dakar";
        QTest::newRow("small letters") << "Alpha and acme"
                                       << "Alpha";
        QTest::newRow("after a comma") << "Alpha, Acme, Dakar"
                                       << "Alpha, Dakar";
        QTest::newRow("not named") << "  Conçu par Alpha  "
                                   << "Conçu par Alpha";
        QTest::newRow("twice") << "Acme; Alpha et Acme"
                               << "; Alpha";
        QTest::newRow("word ending in et") << "Budget Acme"
                                           << "Budget";
    }
    void cleanPoweredBy() {
        QFETCH(QString, credit);
        QFETCH(QString, expected);
        QCOMPARE(tindrel::cleanPoweredBy(credit, QStringLiteral("Acme")), expected);
        setCreditFirmName(QStringLiteral("Acme"));
        QCOMPARE(tindrel::cleanPoweredBy(credit), expected);
    }

    void cleanPoweredByTreatsTheNameLiterally() {
        QCOMPARE(tindrel::cleanPoweredBy(QStringLiteral("Alpha et A.B (Tech)"), QStringLiteral("A.B (Tech)")),
                 QStringLiteral("Alpha"));
        QCOMPARE(tindrel::cleanPoweredBy(QStringLiteral("Alpha et AxB"), QStringLiteral("A.B")),
                 QStringLiteral("Alpha et AxB"));
    }

    void cleanPoweredByWithoutFirmKeepsTheText() {
        QCOMPARE(tindrel::cleanPoweredBy(QStringLiteral(" Alpha, Dakar "), QString()), QStringLiteral("Alpha, Dakar"));
    }
};

QTEST_GUILESS_MAIN(TestHelpers)
#include "tst_helpers.moc"
