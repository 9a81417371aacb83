/*
 * Checks which printer ReceiptPrinterDetection holds after a series of scans. Each data row feeds
 * its scans one by one to a single detection object through an injected printer source, and only
 * the queue held at the end is compared. No channel or widget is involved, so a guiless main is
 * enough.
 */
#include "await_task.h"
#include "core/platform/platform.h"
#include "core/platform/printer_detection.h"

#include <QTest>

using namespace tindrel;

namespace {

// One scan: the printers listed as "queue=model" ("queue" alone: no model);
// "FAIL" makes the service fail.
using Scans = QList<QStringList>;

// Splits at the first equals sign: "caisse=POS-80C" gives the queue caisse with the model POS-80C.
// An entry without one leaves the model unset, not empty.
QList<PrinterDescriptor> printersOf(const QStringList& entries) {
    QList<PrinterDescriptor> out;
    for (const QString& entry : entries) {
        PrinterDescriptor p;
        p.name = entry.section(u'=', 0, 0);
        p.url = p.name;
        if (entry.contains(u'='))
            p.model = entry.section(u'=', 1);
        p.isAvailable = true;
        out.append(p);
    }
    return out;
}

} // namespace

class TestPrinterDetection : public QObject {
    Q_OBJECT

private slots:
    void scans_data() {
        QTest::addColumn<Scans>("scans");
        QTest::addColumn<QString>("expected"); // the queue held after the last scan, "" for none

        QTest::newRow("fresh run, empty list") << Scans{{}} << "";
        QTest::newRow("office printer only") << Scans{{"bureau=HP LaserJet M404"}} << "";
        QTest::newRow("receipt printer found") << Scans{{"bureau=HP LaserJet", "caisse=EPSON TM-T20II"}} << "caisse";
        // Two entries match in this one scan, and the last of them is held.
        QTest::newRow("later match wins")
            << Scans{{"caisse1=Star TSP100", "bureau=HP LaserJet", "caisse2=POS-80C"}} << "caisse2";
        QTest::newRow("printer without model passed over") << Scans{{"inconnue", "caisse=Thermal 80"}} << "caisse";
        QTest::newRow("label printer is taken") << Scans{{"etiquettes=DYMO LabelWriter 450"}} << "etiquettes";
        QTest::newRow("no match keeps the last")
            << Scans{{"caisse=EPSON TM-T20II"}, {"bureau=HP LaserJet"}, {}} << "caisse";
        QTest::newRow("failed scan keeps the last") << Scans{{"caisse=Citizen CT-S310"}, {"FAIL"}} << "caisse";
        QTest::newRow("new match replaces") << Scans{{"caisse=Citizen CT-S310"}, {"neuve=Xprinter XP-80"}} << "neuve";
        // Matching is case-sensitive: EPSON is recognised above, Epson is not.
        QTest::newRow("mixed-case maker is not known") << Scans{{"caisse=Epson TM-T20II"}} << "";
    }

    void scans() {
        QFETCH(Scans, scans);
        QFETCH(QString, expected);
        QStringList current;
        // The source reads the current scan by reference, so one detection object sees them in
        // turn and can keep a printer from an earlier one. The throw happens inside a coroutine,
        // so it surfaces when the task is awaited.
        ReceiptPrinterDetection detection([&current]() -> QCoro::Task<QList<PrinterDescriptor>> {
            if (current == QStringList{QStringLiteral("FAIL")})
                throw PlatformError(QStringLiteral("failed"), QStringLiteral("Service indisponible"));
            co_return printersOf(current);
        });
        for (const QStringList& scan : scans) {
            current = scan;
            awaitTask(detection.loadPrinters()); // never throws
        }
        const std::optional<PrinterDescriptor>& held = detection.printer();
        QCOMPARE(held ? held->url : QString(), expected);
    }
};

QTEST_GUILESS_MAIN(TestPrinterDetection)
#include "tst_printer_detection.moc"
