// Shows the proforma list and the proforma editor for a shop signed in on a
// private tindrel-cloud, and saves a picture of each at the window sizes
// people use, with the document of one proforma.
#include "core/util/dates.h"
#include "core/util/json.h"
#include "demo_support.h"
#include "documents/proforma_pdf.h"
#include "provider/providers.h"
#include "screens/proforma/proforma_list_page.h"
#include "screens/proforma/proforma_page.h"
#include "shell/frame/navigator.h"
#include "test_window.h"

#include <QApplication>
#include <QDate>
#include <QFile>
#include <QTest>

using namespace tindrel;

namespace {

void shoot(QWidget& window, QSize size, const QString& file, int waitMs = 1500) {
    window.resize(size);
    QTest::qWait(waitMs);
    window.grab().save(file);
}

AddToCartModel line(const QString& name, const QString& price, qint64 quantity, QStringList serials = {}) {
    AddToCartModel l;
    l.productName = name;
    l.subTotal = jsonString(price);
    l.quantity = quantity;
    l.itemCartIndex = 0;
    if (!serials.isEmpty())
        l.setSerialNumbers(serials);
    return l;
}

ProformaModel proforma(const QString& number, const QString& name, const QString& phone, int daysAgo, double total,
                       bool confirmed, QList<AddToCartModel> lines) {
    ProformaModel p;
    p.proformaNumber = number;
    p.customerName = name;
    p.customerPhone = phone;
    p.customerType = QString::fromUtf8("Détaillant");
    p.purchaseDate = storedDateText(QDateTime::currentDateTime().addDays(-daysAgo));
    p.totalAmount = total;
    p.status = confirmed ? kProformaConfirmed : kProformaDraft;
    p.productList = std::move(lines);
    return p;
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
    const CloudFixture::Account owner = bench::openDemoShop(harness);
    const auto url = [&](const QString& path) { return harness.cloud().dbUrl(owner.uid + "/" + path, owner.idToken); };

    const QList<AddToCartModel> phoneLines{
        line(QString::fromUtf8("Téléphone Tecno Spark 20"), "95000", 2, {"IMEI 3569", "IMEI 3570"}),
        line("Chargeur rapide 33 W", "7500", 3), line(QString::fromUtf8("Écouteurs Bluetooth"), "12500", 1)};
    const QList<ProformaModel> records{
        proforma("PRO-012", "Koffi Yao", "0102030405", 0, 220000, false, phoneLines),
        proforma("PRO-011", QString::fromUtf8("Aminata Traoré"), "0708091011", 2, 1234567, true,
                 {line("Riz parfumé 25 kg", "18500", 60), line("Huile 20 L", "24567", 5)}),
        proforma("PRO-010", QString::fromUtf8("Indéfini"), QString::fromUtf8("Indéfini"), 5, 45000, false,
                 {line("Savon de Marseille", "500", 90)}),
        proforma("PRO-009", "Diallo & Fils", "0505050505", 12, 880000, true, {line("Ciment 50 kg", "5500", 160)}),
        proforma("PRO-008", "Bakary Coulibaly", "", 30, 15750, false, {line("Sucre 1 kg", "750", 21)})};
    Json node = Json::object();
    qint64 time = QDateTime::currentMSecsSinceEpoch();
    for (int i = 0; i < records.size(); ++i) {
        Json j = records[i].toJson();
        j["time"] = time - i * 1000;
        node[QString("k%1").arg(i).toStdString()] = j;
    }
    harness.cloud().put(url("Proforma"), dumpJson(node));
    harness.cloud().put(url("proformaInvoiceCounter"), "12");
    profileDetailsProvider().invalidate();

    // The document of the first proforma, to look at as a picture.
    PersonalInformationModel shop;
    shop.companyName = "Boutique Awa";
    shop.countryName = "Abidjan";
    shop.phoneNumber = std::string("0700000000");
    SaleTransactionModel sale;
    sale.customerName = "Koffi Yao";
    sale.customerPhone = "0102030405";
    sale.customerType = QString::fromUtf8("Grossiste");
    sale.invoiceNumber = "15";
    sale.productList = phoneLines;
    sale.vat = 9000;
    sale.serviceCharge = 2500;
    sale.discountAmount = 5000;
    sale.totalAmount = 241000;
    {
        const PdfResult pdf = proformaPdf(
            ProformaDocument::ofEditor(sale, "Koffi Yao", "0102030405", "PRO-012", QDate::currentDate()), shop);
        QFile file(out + "/proforma.pdf");
        if (file.open(QIODevice::WriteOnly))
            file.write(pdf.bytes);
    }

    QWidget window;
    auto* nav = new shell::Navigator([](const QString&, const QVariant&) { return new QWidget; }, &window);
    nav->setAnimated(false);
    nav->pushPage(new QWidget);
    showWithOverlay(window, {1366, 768}, nav);

    const QList<QSize> sizes{{1366, 768}, {1920, 1080}};
    for (const QSize& size : sizes) {
        const QString suffix = QStringLiteral("_%1x%2.png").arg(size.width()).arg(size.height());
        auto* list = new ProformaListPage;
        nav->pushPage(list);
        shoot(window, size, out + "/proforma_list" + suffix);
        list->setSearch("pro-01");
        shoot(window, size, out + "/proforma_list_search" + suffix, 300);
        list->setSearch("zzz");
        shoot(window, size, out + "/proforma_list_empty" + suffix, 300);
        nav->pop();
        nav->pushPage(new ProformaPage(sale, std::nullopt, false, {}));
        shoot(window, size, out + "/proforma_editor" + suffix);
        nav->pop();
        ProformaModel stored = records[1];
        stored.key = "k1";
        SaleTransactionModel storedSale;
        storedSale.customerName = stored.customerName;
        storedSale.customerPhone = stored.customerPhone;
        storedSale.customerType = stored.customerType;
        storedSale.productList = stored.productList;
        storedSale.totalAmount = stored.totalAmount;
        nav->pushPage(new ProformaPage(storedSale, stored, true, {}));
        shoot(window, size, out + "/proforma_editor_readonly" + suffix);
        nav->pop();
        nav->disposeRemovedPages();
    }
    return 0;
}
