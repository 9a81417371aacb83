// Shows the sale list with a day of sales against a private tindrel-cloud: the
// list, the sellers and products views and the details dialog, and saves a
// picture of each (bench/sale_list/screenshots.sh).
// Arguments: the output folder, then the window size ("1366x768").
#include "core/util/json.h"
#include "demo_support.h"
#include "model/trade_models.h"
#include "screens/sale_list/sale_details.h"
#include "screens/sale_list/sale_list.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/frame/top_bar.h"
#include "shell/kit/table_kit.h"
#include "shell/overlay/app_overlay.h"

#include <QApplication>
#include <QDate>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

using namespace tindrel;

namespace {

// QTest::qWait runs the event loop while it waits, so timers, painting and replies go on; grab()
// then renders the window with its child widgets.
void shoot(QWidget* window, const QString& file, int waitMs = 1500) {
    QTest::qWait(waitMs); // entrance animations and loads
    window->grab().save(file);
}

// Builds one sale from its index alone, so a given i gives the same content on every run, apart
// from the date. The moduli differ from field to field, which mixes customers, sellers, payment
// types and line counts over the day.
Json sale(int i) {
    static const QStringList customers{"Awa Koné", "", "Koffi Yao", "Bintou Traoré", "Moussa Diallo", "Fatou Camara"};
    static const QStringList sellers{"Admin", "Issa", "Mariam"};
    static const QStringList products{"Riz parfumé 5 kg",  "Huile d'arachide 1 L", "Savon noir",
                                      "Sucre en morceaux", "Lait concentré",       "Café moulu 250 g",
                                      "Eau minérale 1,5 L"};
    SaleTransactionModel s;
    s.invoiceNumber = QString::number(1040 + i);
    // The hour rises every three sales and the minute jumps by 17: sale 7 falls at 10:59 and sale
    // 23, the last one seeded, at 15:31. Times do not follow the index inside an hour: sale 3 is
    // at 09:51 and sale 4 at 09:08.
    s.purchaseDate =
        QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd ")) + QStringLiteral("%1:%2:00.000")
                                                                           .arg(8 + i / 3, 2, 10, QLatin1Char('0'))
                                                                           .arg((i * 17) % 60, 2, 10, QLatin1Char('0'));
    // The second name is empty on purpose of variety: sales 1, 7, 13 and 19 have a phone number
    // but no customer name.
    s.customerName = customers[i % customers.size()];
    s.customerPhone = i % 2 ? QStringLiteral("07 08 %1 %2").arg(10 + i).arg(40 + i) : QString();
    s.customerType = QString::fromUtf8("Détaillant");
    s.sellerName = sellers[i % sellers.size()];
    s.paymentType = i % 4 == 1 ? QStringLiteral("Mobile Money") : QString::fromUtf8("Espèces");
    QList<AddToCartModel> lines;
    double total = 0;
    double profit = 0;
    // A sale has one to three lines. The step of 3 over seven products keeps them distinct:
    // offsets 0, 3 and 6 never meet modulo 7.
    for (int l = 0; l <= i % 3; ++l) {
        AddToCartModel line;
        const int p = (i + l * 3) % products.size();
        line.productName = products[p];
        line.productId = Json(QStringLiteral("P%1").arg(p).toStdString());
        line.quantity = 1 + (i + l) % 4;
        const int price = 500 + p * 350;
        line.subTotal = Json(QString::number(price).toStdString());
        // Cost is four fifths of the price, except in sale 7, where it is 200 above. That sale has
        // 4 units at 500 and 1 at 1550, so its total is 3550 and its profit -1000.
        line.productPurchasePrice = Json(i == 7 ? price + 200 : price * 4 / 5);
        total += price * line.quantity;
        // Repeats the cost formula of the line above; change both together, or the stored profit
        // no longer agrees with the lines.
        profit += (price - (i == 7 ? price + 200 : price * 4 / 5)) * double(line.quantity);
        lines << line;
    }
    s.productList = lines;
    s.totalAmount = total;
    s.vat = i % 5 == 0 ? 180.0 : 0.0;
    s.discountAmount = i % 6 == 0 ? 100.0 : 0.0;
    // Every fourth sale from index 2 is half paid. Sale 6 is 3 units at 2600, so 7800 in total,
    // with 3900 received, 3900 due and isPaid false.
    const double due = i % 4 == 2 ? total / 2 : 0;
    s.dueAmount = due;
    s.amountReceipt = total - due;
    s.returnAmount = 0;
    s.lossProfit = profit;
    // The indexes are picked by hand: two pending sales and one cancelled, none of which carries a
    // due.
    s.pending = i == 5 || i == 11;
    s.isCanceled = i == 9;
    s.isPaid = due <= 0;
    return s.toJson();
}

} // namespace

// Seeds the shop first, then builds the window and the list, and last walks one SaleList through
// its views; each picture depends on the state the step before left.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString out = bench::startDemo(app, argc, argv, TINDREL_CLOUD_PROGRAM);

    AppHarness harness;
    if (!harness.start()) {
        qCritical("%s", qPrintable(harness.errorString()));
        return 1;
    }
    const auto owner = bench::openDemoShop(harness);
    // Keys are padded to three digits (s000 to s023), so their text order is the order of the
    // indexes. The whole day goes out in one write, before the list exists to load it.
    Json all = Json::object();
    for (int i = 0; i < 24; ++i)
        all[QStringLiteral("s%1").arg(i, 3, 10, QLatin1Char('0')).toStdString()] = sale(i);
    harness.cloud().put(harness.cloud().dbUrl(owner.uid + "/Sales Transition", owner.idToken), dumpJson(all));

    QSize size(1366, 768);
    // An argument that does not split on "x" into exactly two parts leaves the default size.
    if (argc > 2) {
        const QStringList parts = QString::fromLocal8Bit(argv[2]).split(QLatin1Char('x'));
        if (parts.size() == 2)
            size = QSize(parts[0].toInt(), parts[1].toInt());
    }
    // Made from the size finally used, so runs at different sizes into one folder do not overwrite
    // each other's pictures.
    const QString suffix = QStringLiteral("_%1x%2").arg(size.width()).arg(size.height());

    QWidget window;
    window.resize(size);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    window.show();
    shell::AppOverlay::install(&window);

    auto* list = new SaleList(&window);
    layout->addWidget(list);
    // A load that takes more than 20 seconds only gives a warning; the pictures are still taken,
    // of whatever the window shows by then.
    if (!QTest::qWaitFor([&] { return list->loaded(); }, 20000))
        qWarning("the sales did not load");
    shoot(&window, out + "/sale_list" + suffix + ".png");
    list->setView(SaleList::View::sellers);
    shoot(&window, out + "/sale_list_sellers" + suffix + ".png", 800);
    list->setView(SaleList::View::products);
    shoot(&window, out + "/sale_list_products" + suffix + ".png", 800);
    // The search picture is of the list view, so the view is put back before the word is typed.
    list->setView(SaleList::View::list);
    list->topBar()->searchBox()->setText(QStringLiteral("savon"));
    shoot(&window, out + "/sale_list_search" + suffix + ".png", 800);
    // Neither sale looked for below contains "savon", so the search is emptied before the
    // displayed sales are read.
    list->topBar()->searchBox()->clear();
    // Held as a separate list because the loop runs the event loop, during which the screen may go
    // on working.
    const QList<SaleTransactionModel> shown = list->displayedSales();
    for (const SaleTransactionModel& s : shown) {
        // 1046 is sale 6, half paid with one line; 1047 is sale 7, sold at a loss with two lines
        // and no customer name.
        if (s.invoiceNumber == QStringLiteral("1047") || s.invoiceNumber == QStringLiteral("1046")) {
            showSaleDetails(list, s);
            shoot(&window, out + "/sale_details_" + *s.invoiceNumber + suffix + ".png", 900);
            // The dialog is closed and given time to leave, so that it is not in the next picture.
            for (auto* page : shell::DialogPage::openPages(&window))
                page->close();
            QTest::qWait(400);
        }
    }
    return 0;
}
