/*
 * Pins down which printer model names count as receipt printers and which entry of a list is
 * picked. QTest runs modelNames() and pick() once for each row that the matching _data() slot
 * adds. The first asks for a yes or no on a single name, the second for an index into a list that
 * may hold entries without a model. The rows are the specification: a changed keyword or letter
 * case in the rule shows up as a named failing row.
 */
#include "model/receipt_printer.h"

#include <QTest>

using namespace tindrel;

// Lets a QTest data column hold an optional text. The macro specialises a Qt template, so it has
// to stay at global scope.
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {
using Models = QList<std::optional<QString>>;
// Typed like the column: a bare std::nullopt streamed into a row would not have the type that
// addColumn registered.
const std::optional<QString> kNoModel = std::nullopt;
std::optional<QString> model(const char* name) {
    return QString::fromUtf8(name);
}
} // namespace

class TestReceiptPrinter : public QObject {
    Q_OBJECT

private slots:
    void modelNames_data() {
        QTest::addColumn<std::optional<QString>>("model");
        QTest::addColumn<bool>("receipt");
        QTest::newRow("no model") << kNoModel << false;
        QTest::newRow("empty") << model("") << false;
        QTest::newRow("office laser") << model("HP LaserJet Pro M404") << false;
        // Letter case counts for some names only: "EPSON TM-T20II" matches and "Epson TM-T20II"
        // does not, while citizen matches in three spellings. Folding case for the whole rule
        // would break the lower-case rows.
        QTest::newRow("EPSON in capitals") << model("EPSON TM-T20II") << true;
        QTest::newRow("Epson mixed case") << model("Epson TM-T20II") << false;
        QTest::newRow("Star") << model("Star TSP100 Cutter") << true;
        QTest::newRow("TSP alone") << model("Generic TSP143") << true;
        QTest::newRow("star tsp in lower case") << model("star tsp143") << false;
        QTest::newRow("Xprinter") << model("Xprinter XP-80") << true;
        QTest::newRow("xprinter lower") << model("xprinter xp-80") << false;
        QTest::newRow("citizen") << model("citizen ct-s310") << true;
        QTest::newRow("Citizen") << model("Citizen CT-S310") << true;
        QTest::newRow("CITIZEN") << model("CITIZEN CT-S310") << true;
        QTest::newRow("Posiflex with blank") << model("Posiflex PP-8800") << true;
        QTest::newRow("Posiflex run together") << model("PosiflexPP8800") << false;
        QTest::newRow("pos-80c") << model("pos-80c series") << true;
        QTest::newRow("thermal") << model("Generic THERMAL printer") << true;
        QTest::newRow("receipt") << model("CUPS-PDF receipt queue") << true;
        QTest::newRow("DYMO") << model("Dymo LabelWriter 450") << true;
        QTest::newRow("Zebra label") << model("zebra ZD420") << true;
        QTest::newRow("GX420t") << model("Zebra-like gx420T") << true;
        QTest::newRow("Bixolon") << model("BIXOLON SRP-350") << true;
        QTest::newRow("Aura") << model("Custom AURA 9000") << true;
        QTest::newRow("IBM SureMark") << model("IBM SUREMARK 4610") << true;
        QTest::newRow("NCR RealPOS") << model("ncr realpos 7197") << true;
        QTest::newRow("58mm Bluetooth") << model("Generic 58MM BLUETOOTH") << true;
        QTest::newRow("MobilePrinter") << model("mobileprinter mp-1") << true;
        QTest::newRow("IBM alone") << model("IBM Infoprint 1552") << false;
    }

    void modelNames() {
        QFETCH(std::optional<QString>, model);
        QFETCH(bool, receipt);
        QCOMPARE(ReceiptPrinterRule::isReceiptPrinter(model), receipt);
    }

    void pick_data() {
        QTest::addColumn<Models>("models");
        QTest::addColumn<int>("expected"); // -1: none
        QTest::newRow("empty list") << Models{} << -1;
        QTest::newRow("no receipt printer") << Models{model("HP LaserJet"), model("Brother HL-L2350DW")} << -1;
        QTest::newRow("one match") << Models{model("HP LaserJet"), model("EPSON TM-T88V")} << 1;
        // Indexes 0 and 2 both match and 2 is expected, so a search that stops at its first hit
        // fails here.
        QTest::newRow("last match wins") << Models{model("EPSON TM-T88V"), model("HP LaserJet"), model("POS-80C")} << 2;
        // An entry without a model still takes up its index, so the answer is 1 and not 0.
        QTest::newRow("no model passed over") << Models{kNoModel, model("Thermal 80")} << 1;
        QTest::newRow("only no models") << Models{kNoModel, kNoModel} << -1;
        QTest::newRow("label printer counts") << Models{model("Thermal 80"), model("DYMO LabelWriter")} << 1;
    }

    void pick() {
        QFETCH(Models, models);
        QFETCH(int, expected);
        const std::optional<qsizetype> found = ReceiptPrinterRule::pick(models);
        // An index is not negative, so -1 can stand for no match and one int column covers both
        // outcomes.
        QCOMPARE(found ? int(*found) : -1, expected);
    }
};

QTEST_APPLESS_MAIN(TestReceiptPrinter)
#include "tst_receipt_printer.moc"
