// Shows the purchase list with a day of purchases against a private
// tindrel-cloud: the list, a search, the due chip and the details dialog, and
// saves a picture of each (bench/purchase_list/screenshots.sh).
// Arguments: the output folder, then the window size ("1366x768").
#include "core/util/json.h"
#include "demo_support.h"
#include "model/trade_models.h"
#include "screens/purchase_list/purchase_details.h"
#include "screens/purchase_list/purchase_list.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/frame/top_bar.h"
#include "shell/overlay/app_overlay.h"

#include <QApplication>
#include <QDate>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

using namespace tindrel;

namespace {

// The wait comes before the grab because the callers have only just changed the screen. Shorter
// waits are passed for steps that work on purchases already loaded.
void shoot(QWidget* window, const QString& file, int waitMs = 1500) {
    QTest::qWait(waitMs); // entrance animations and loads
    window->grab().save(file);
}

// Builds a purchase whose amounts agree with its lines. Index 8 has three lines, 700 x 6, 1600 x
// 12 and 400 x 18, which make 30600; less the discount of 500 that is 30100, half of it due
// (15050) and half received.
Json purchase(int i) {
    static const QStringList suppliers{"Sodibe", "Sotrac Distribution", "Grands Moulins d'Abidjan", "Nestlé CI"};
    static const QStringList sellers{"Admin", "Issa"};
    static const QStringList products{"Riz parfumé 5 kg",  "Huile d'arachide 1 L", "Savon noir",
                                      "Sucre en morceaux", "Lait concentré",       "Café moulu 250 g",
                                      "Eau minérale 1,5 L"};
    PurchaseTransactionModel p;
    p.invoiceNumber = QString::number(310 + i);
    // Dated on the day of the run, two purchases an hour from 08 to 16. Index order is not quite
    // time order: 10 falls at 13:50 and 11 at 13:07.
    p.purchaseDate =
        QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd ")) + QStringLiteral("%1:%2:00.000")
                                                                           .arg(8 + i / 2, 2, 10, QLatin1Char('0'))
                                                                           .arg((i * 17) % 60, 2, 10, QLatin1Char('0'));
    p.customerName = suppliers[i % suppliers.size()];
    p.customerPhone = QStringLiteral("07 08 %1 %2").arg(10 + i % 4).arg(40 + i % 4);
    p.customerType = QStringLiteral("Fournisseur");
    // Indexes 3, 8 and 13 keep no seller, so the list and the details also meet a purchase without
    // one.
    if (i % 5 != 3)
        p.sellerName = sellers[i % sellers.size()];
    p.paymentType = i % 3 == 1 ? QStringLiteral("Virement bancaire") : QStringLiteral("Espèce (Cash)");
    QList<ProductModel> lines;
    double total = 0;
    for (int l = 0; l <= i % 3; ++l) {
        ProductModel line;
        // Steps of 3 over seven products never repeat one within a purchase of at most three
        // lines: index 8 takes products 1, 4 and 0.
        const int k = (i + l * 3) % products.size();
        const int price = 400 + k * 300;
        line.productName = products[k];
        line.productCode = QStringLiteral("P%1").arg(k);
        // In a purchase line this field carries the quantity bought, and the total below
        // multiplies by it. The remainder is taken first, so the values are 6, 12, 18 or 24.
        line.productStock = QString::number(6 + (i + l) % 4 * 6);
        line.productPurchasePrice = QString::number(price);
        // Multiply before dividing: these are integers, and 5 / 4 alone would be 1. A price of 700
        // gives 875, 770 and 805.
        line.productSalePrice = QString::number(price * 5 / 4);
        line.productWholeSalePrice = QString::number(price * 11 / 10);
        line.productDealerPrice = QString::number(price * 23 / 20);
        total += price * line.productStock.toDouble();
        lines << line;
    }
    p.productList = lines;
    p.discountAmount = i % 4 == 0 ? 500.0 : 0.0;
    // The discount comes off before the split into due and received, so those two still add up to
    // the stored total.
    total -= *p.discountAmount;
    p.totalAmount = total;
    const double due = i % 3 == 2 ? total / 2 : 0;
    p.dueAmount = due;
    p.amountReceipt = total - due;
    p.returnAmount = 0;
    p.isPaid = due <= 0;
    // A single canceled purchase, invoice 317, which has nothing due.
    p.isCanceled = i == 7;
    return p.toJson();
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString out = bench::startDemo(app, argc, argv, TINDREL_CLOUD_PROGRAM);

    AppHarness harness;
    if (!harness.start()) {
        qCritical("%s", qPrintable(harness.errorString()));
        return 1;
    }
    const auto owner = bench::openDemoShop(harness);
    Json all = Json::object();
    // Eighteen purchases, invoices 310 to 327. They are stored before the list is built, so its
    // first load finds them.
    for (int i = 0; i < 18; ++i)
        all[QStringLiteral("b%1").arg(i, 3, 10, QLatin1Char('0')).toStdString()] = purchase(i);
    harness.cloud().put(harness.cloud().dbUrl(owner.uid + "/Purchase Transition", owner.idToken), dumpJson(all));
    // Only two of the four suppliers get a record here; the other two names occur in the purchases
    // alone.
    harness.cloud().put(
        harness.cloud().dbUrl(owner.uid + "/Customers", owner.idToken),
        R"({"c1":{"customerName":"Sodibe","phoneNumber":"0708104040","type":"Fournisseur"},)"
        R"("c2":{"customerName":"Sotrac Distribution","phoneNumber":"0708114141","type":"Fournisseur"}})");

    QSize size(1366, 768);
    if (argc > 2) {
        const QStringList parts = QString::fromLocal8Bit(argv[2]).split(QLatin1Char('x'));
        // Width first, then height; without exactly one "x" the default stays.
        if (parts.size() == 2)
            size = QSize(parts[0].toInt(), parts[1].toInt());
    }
    const QString suffix = QStringLiteral("_%1x%2").arg(size.width()).arg(size.height());

    QWidget window;
    window.resize(size);
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    window.show();
    shell::AppOverlay::install(&window);

    auto* list = new PurchaseList(PurchaseBook::products(), &window);
    layout->addWidget(list);
    if (!QTest::qWaitFor([&] { return list->loaded(); }, 20000))
        qWarning("the purchases did not load");
    shoot(&window, out + "/purchase_list" + suffix + ".png");
    // Goes through the search box itself, so the picture shows the typed text along with the rows
    // it leaves.
    list->topBar()->searchBox()->setText(QStringLiteral("riz"));
    shoot(&window, out + "/purchase_list_search" + suffix + ".png", 800);
    // Empty the search before setting the chip, or the two filters would combine. Six purchases
    // have an amount due: indexes 2, 5, 8, 11, 14 and 17.
    list->topBar()->searchBox()->clear();
    list->setStatus(PurchaseStatus::due);
    shoot(&window, out + "/purchase_list_due" + suffix + ".png", 800);
    // The loop below looks only at displayed purchases, so the filter is widened again before the
    // lookup.
    list->setStatus(PurchaseStatus::all);
    for (const PurchaseTransactionModel& p : list->displayedPurchases()) {
        // Invoice 318 is index 8: three lines, a discount, half the total due and no seller. If it
        // is not displayed, no details picture is saved.
        if (p.invoiceNumber == QStringLiteral("318")) {
            showPurchaseDetails(list, p);
            shoot(&window, out + "/purchase_details" + suffix + ".png", 900);
            for (auto* page : shell::DialogPage::openPages(&window))
                page->close();
            QTest::qWait(400);
        }
    }
    return 0;
}
