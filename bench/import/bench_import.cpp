// Imports a stock workbook of N rows (5 000 by default) into a fresh shop of
// tindrel-cloud: the first run creates every product, the second updates them.
// Prints the time of each phase (reading the workbook, the whole import) and
// the rows written per second; every row is one awaited request.
//
//   bench_import [--rows N]

#include "app_harness.h"
#include "core/http/cloud_request.h"
#include "core/session.h"
#include "exchange/product_import.h"
#include "exchange/workbook_reader.h"
#include "exchange/xlsx_writer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <cstdio>

using namespace tindrel;
using namespace std::chrono_literals;

namespace {

// The content depends only on the row count, so every run imports the same data. Row 10, for
// instance, is "Produit 10" with entries 23 and 1, exits 0 and an empty cell, note "lot 10", and
// prices "510" and "660". Quantities are integer cells and prices are text cells. Cells must keep
// the order of the header row.
QByteArray stockWorkbook(int rows) {
    XlsxWorkbook book;
    XlsxSheet& sheet = book.addSheet(QStringLiteral("Stock"));
    sheet.rows.append({XlsxCell::fromText(QStringLiteral("Produit")), XlsxCell::fromText(QStringLiteral("Entrée 1")),
                       XlsxCell::fromText(QStringLiteral("Entrée 2")), XlsxCell::fromText(QStringLiteral("Sortie 1")),
                       XlsxCell::fromText(QStringLiteral("Sortie 2")), XlsxCell::fromText(QStringLiteral("Note")),
                       XlsxCell::fromText(QStringLiteral("Prix achat")),
                       XlsxCell::fromText(QStringLiteral("Prix vente"))});
    for (int i = 0; i < rows; ++i)
        sheet.rows.append({XlsxCell::fromText(QStringLiteral("Produit %1").arg(i)), XlsxCell::fromInteger(20 + i % 7),
                           XlsxCell::fromInteger(i % 3), XlsxCell::fromInteger(i % 5), XlsxCell::empty(),
                           XlsxCell::fromText(QStringLiteral("lot %1").arg(i)),
                           XlsxCell::fromText(QString::number(500 + i % 100)),
                           XlsxCell::fromText(QString::number(650 + i % 100))});
    return writeXlsx(book);
}

// The fallback applies only when the option is missing or is the last argument. A value that is
// not a number gives 0 from toInt, not the fallback.
int argValue(const QStringList& args, const QString& name, int fallback) {
    const qsizetype i = args.indexOf(name);
    return i >= 0 && i + 1 < args.size() ? args.at(i + 1).toInt() : fallback;
}

// The time covers the whole import, workbook reading included, because the service receives the
// raw bytes. The rate divides the requested row count by that time, whatever the result reports.
void runOnce(const char* what, const QByteArray& bytes, int rows) {
    QElapsedTimer timer;
    timer.start();
    int lastShown = -1;
    const ImportResult r = awaitTask(
        ExcelImportService().importFromExcel(QStringLiteral("stock.xlsx"), bytes, [&lastShown](int done, int total) {
            // Prints only when the completed tenth changes, so the console output barely weighs on
            // the timing. With 5000 rows, 499 gives 0 and 500 gives 1. Starting from -1 lets the
            // first call print too, and the test on total avoids a division by zero.
            if (total > 0 && done * 10 / total != lastShown) {
                lastShown = done * 10 / total;
                std::fprintf(stderr, "\r  %d / %d lignes", done, total);
            }
        }));
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::fprintf(stderr, "\n");
    std::printf("%-8s %6.2f s  %7.0f rows/s  (%s)\n", what, seconds, rows / seconds, qPrintable(r.toString()));
    for (qsizetype i = 0; i < r.errors.size() && i < 5; ++i)
        std::printf("  %s\n", qPrintable(r.errors.at(i)));
}

} // namespace

int main(int argc, char** argv) {
    // Must come before QApplication, which picks its platform plugin while being constructed. A
    // value already set by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("TINDREL_CLOUD_BIN"))
        qputenv("TINDREL_CLOUD_BIN", TINDREL_CLOUD_BIN_DEFAULT);
    QApplication app(argc, argv);
    // At least one row: "--rows abc" or a negative count ends up as 1.
    const int rows = std::max(1, argValue(app.arguments(), QStringLiteral("--rows"), 5000));

    AppHarness harness;
    if (!harness.start())
        qFatal("tindrel-cloud did not start: %s", qPrintable(harness.errorString()));
    const CloudFixture::Account account = harness.cloud().createAccount();
    if (harness.signIn(account.email, QStringLiteral("secret123")).isEmpty())
        qFatal("sign-in failed");
    // The user key has to be in the session before the first import.
    session().userKey = account.uid;
    CloudRequest::config().timeout = 120s;

    const QByteArray bytes = stockWorkbook(rows);
    // Times the reader alone. The parsed book serves only this report, as each import below starts
    // again from the bytes.
    QElapsedTimer reading;
    reading.start();
    const Workbook book = readWorkbook(bytes, QStringLiteral("stock.xlsx"));
    std::printf("%d rows, %.1f KB of xlsx, read in %.1f ms (%s)\n", rows, bytes.size() / 1024.0,
                reading.nsecsElapsed() / 1e6, book.ok() ? "ok" : qPrintable(book.error));

    // The order matters: the second run sends the same product names to the same shop, so it finds
    // them already created.
    runOnce("create", bytes, rows);
    runOnce("update", bytes, rows);
    return 0;
}
