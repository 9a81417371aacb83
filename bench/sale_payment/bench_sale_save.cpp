// The whole save of a 30-line sale from the payment page (main Enter to the
// invoice shown, the cash journal written) against a private tindrel-cloud,
// next to the same requests sent bare, one after the other, by a plain
// network client. The ratio is the cost of the app's own work and waits.
//
// Usage: bench_sale_save [rounds]   (default 7; medians are printed)
#include "app_harness.h"
#include "core/platform/printer_detection.h"
#include "core/util/json.h"
#include "demo_support.h"
#include "model/cart.h"
#include "provider/providers.h"
#include "screens/invoice/sale_invoice.h"
#include "screens/sale_payment/sale_payment_page.h"
#include "services/cash_journal.h"
#include "shell/frame/navigator.h"
#include "test_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cstdio>

using namespace tindrel;

namespace {

// Sets both the number of products seeded and the number of lines sold, one line for each product.
constexpr int kLines = 30;

// One database request taken from the cloud's log, in the form send() needs to repeat it.
struct Logged {
    QByteArray method;
    QString target; // path and query, auth put back
    // Stays empty for GET and DELETE; for other methods it is the value read back after the save,
    // not the bytes the app sent.
    QByteArray body;
};

// Takes its list by value because it sorts it. With an even count it gives the upper of the two
// middle values (10, 20, 30, 40 gives 30), and 0 for an empty list.
double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

// Keeps the event loop turning until the condition holds, with no time limit. The condition is
// called again and again, also halfway through a page change, so it must be cheap and free of side
// effects.
void runUntil(const std::function<bool()>& done) {
    while (!done())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

} // namespace

// Runs two scenarios of several rounds each. A round resets the data, saves through the real page,
// then repeats the logged requests bare, so both times come from the same sale and the same
// server.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // atoi gives 0 for text that is not a number, which the lower bound turns into one round.
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 7;
    // Only the program name is passed on, so that the number of rounds is not taken for the output
    // folder the demos expect there.
    char* noArgs[] = {argv[0]};
    bench::startDemo(app, 1, noArgs, TINDREL_CLOUD_PROGRAM);
    AppHarness harness;
    if (!harness.start()) {
        qCritical("%s", qPrintable(harness.errorString()));
        return 1;
    }
    const CloudFixture::Account owner = bench::openDemoShop(harness);
    CloudFixture& cloud = harness.cloud();
    // Paths are relative to the signed-in owner's node, and the token is added here.
    const auto url = [&](const QString& path) { return cloud.dbUrl(owner.uid + "/" + path, owner.idToken); };
    // The bench measures requests, not the printing service.
    ReceiptPrinterDetection::shared().setPrinterSource(
        []() -> QCoro::Task<QList<PrinterDescriptor>> { co_return QList<PrinterDescriptor>{}; });

    // 30 products, and the sale of one unit of each to a named customer who keeps a due.
    Json products = Json::object();
    SaleTransactionModel sale;
    QList<AddToCartModel> lines;
    double total = 0;
    // The node key (k0) and the product code (P0) differ, and the sale line carries the code.
    // Quantities cycle through 1, 2 and 3, which makes 60 units and a total of 60890.
    for (int i = 0; i < kLines; ++i) {
        const std::string code = "P" + std::to_string(i);
        products["k" + std::to_string(i)] = {
            {"productName", "Produit " + std::to_string(i)}, {"productCode", code}, {"productStock", "1000"}};
        AddToCartModel l;
        l.productId = Json(code);
        l.productName = QStringLiteral("Produit %1").arg(i);
        l.subTotal = Json(std::to_string(1000 + i));
        l.quantity = 1 + i % 3;
        l.productPurchasePrice = Json(500.0);
        total += double(1000 + i) * double(l.quantity);
        lines << l;
    }
    // The name and phone are those of customer c1, put back at the start of each round; change
    // them together.
    sale.customerName = QStringLiteral("Awa");
    sale.customerPhone = QStringLiteral("77");
    sale.customerType = kRetailType;
    sale.purchaseDate = QStringLiteral("2026-03-01 10:00:00.000");
    sale.invoiceNumber = QStringLiteral("1");
    sale.totalAmount = total;
    sale.vat = 0;
    sale.serviceCharge = 0;
    sale.discountAmount = 0;
    sale.productList = lines;

    QWidget window;
    // Every route gives an empty widget, so reaching "/saleList" changes the route name without
    // the cost of loading a real list.
    auto* nav = new shell::Navigator([](const QString&, const QVariant&) { return new QWidget; }, &window);
    // Page animations would otherwise count as time spent saving.
    nav->setAnimated(false);
    nav->pushPage(new QWidget);
    showWithOverlay(window, {1366, 768}, nav);

    QNetworkAccessManager bare;
    // Sends one request and returns when its reply has finished. The nested event loop is what
    // makes the repeated requests follow one another instead of overlapping.
    const auto send = [&](const Logged& r) {
        QNetworkRequest request(QUrl(cloud.databaseUrl().toString() + r.target));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/json"));
        QNetworkReply* reply = bare.sendCustomRequest(request, r.method, r.body);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        reply->deleteLater();
    };

    // Main Enter with the whole amount (the invoice opens), and "En attente"
    // with half of it (the customer's due rises; the sale list opens).
    for (const bool onHold : {false, true}) {
        QList<double> appMs, bareMs;
        int requestCount = 0;
        for (int round = 0; round < rounds; ++round) {
            // Puts the stock back to 1000 and the due to 0, so that each round saves from the same
            // starting data.
            cloud.put(url("Products"), dumpJson(products));
            cloud.put(url("Customers"), R"({"c1":{"customerName":"Awa","phoneNumber":"77","due":"0"}})");
            profileDetailsProvider().invalidate();
            // The end of a save is read from the current page and route, so the page the last
            // round finished on must be gone before this one starts.
            nav->replaceAll(QStringLiteral("/posSale"));
            nav->disposeRemovedPages();
            auto* page = new ShowPaymentPopUp(sale);
            nav->pushPage(page);
            runUntil([&] { return page->receivedEdit()->isVisible(); });
            // On hold types 30445, half of the total; the paid case types 60891, one above it, so
            // the amount is not below the total.
            QTest::keyClicks(page->receivedEdit(), QString::number(qint64(onHold ? total / 2 : total + 1)));
            // Cleared after the reset and the opening of the page, so the log starts with the save
            // itself.
            cloud.clearLog();

            QElapsedTimer timer;
            timer.start();
            if (onHold)
                QTest::mouseClick(page->onHoldButton(), Qt::LeftButton);
            else
                QTest::keyClick(page->receivedEdit(), Qt::Key_Return);
            // Both conditions are needed: the page can change while the journal is still writing,
            // and the journal can be idle before the save has reached it.
            runUntil([&] {
                const bool ended = onHold ? nav->currentRouteName() == QStringLiteral("/saleList")
                                          : qobject_cast<SaleInvoice*>(nav->currentPage()) != nullptr;
                return ended && CashJournal::instance().isIdle();
            });
            appMs << timer.nsecsElapsed() / 1e6;

            // The same requests, bare: each write sends the value it left.
            QList<Logged> log;
            for (const QJsonValue& v : cloud.requestLog()) {
                const QJsonObject o = v.toObject();
                // The targets are repeated against the database address, so requests to other
                // services are left out.
                if (o.value("service").toString() != "database")
                    continue;
                Logged r;
                r.method = o.value("method").toString().toUtf8();
                r.target = o.value("path").toString().replace("REDACTED", owner.idToken);
                if (r.method != "GET" && r.method != "DELETE") {
                    const QString path = QUrl::fromPercentEncoding(r.target.section('?', 0, 0).toUtf8());
                    // Read after the whole save, so a path written twice sends its last value both
                    // times. These reads come before the timer restarts and are not counted.
                    r.body = cloud.get(QUrl(cloud.databaseUrl().toString() + path + "?auth=" + owner.idToken)).body;
                }
                log << r;
            }
            // Overwritten each round; the count printed is that of the last one.
            requestCount = int(log.size());
            timer.restart();
            for (const Logged& r : log)
                send(r);
            bareMs << timer.nsecsElapsed() / 1e6;
        }
        const double a = median(appMs);
        const double b = median(bareMs);
        std::printf("%s: sale of %d lines, %d requests, median of %d rounds\n",
                    onHold ? "\"En attente\", half paid" : "main Enter, paid", kLines, requestCount, rounds);
        std::printf("  whole save from the payment page: %8.1f ms\n", a);
        std::printf("  same requests sent bare:          %8.1f ms\n", b);
        // 300 ms for the app against 200 ms bare prints 1.50.
        std::printf("  ratio: %.2f\n", b > 0 ? a / b : 0.0);
        std::fflush(stdout);
    }
    return 0;
}
