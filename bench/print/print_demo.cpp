// Shows the product list preview (31 products) and the same screen when the
// document cannot be made, with the host's real printing service on the
// channel (the test harness's host side), and saves a picture of each and the
// list's PDF beside them.
#include "demo_support.h"
#include "screens/product/view_products_pdf.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>

using namespace tindrel;

namespace {

QList<ProductModel> catalogue(int count, bool readable) {
    const QStringList names{"Riz parfumé 25 kg",  "Huile d'arachide 5 L", "Sucre en poudre 1 kg", "Lait concentré",
                            "Savon de Marseille", "Thé vert 250 g",       "Café moulu 500 g"};
    const QStringList categories{"Épicerie", "Épicerie", "Épicerie", "Crèmerie", "Hygiène", "Boissons", "Boissons"};
    QList<ProductModel> list;
    for (int i = 0; i < count; ++i) {
        ProductModel p;
        p.productName = names.at(i % names.size());
        p.productCategory = categories.at(i % categories.size());
        p.itemCode = QStringLiteral("AR-%1").arg(100 + i);
        p.productStock = QString::number(3 + (i * 7) % 40);
        p.productSalePrice = QString::number(500 + (i % 9) * 250);
        p.productPurchasePrice = readable ? QString::number(400 + (i % 9) * 200) : QStringLiteral("350.5");
        list.append(p);
    }
    return list;
}

void shoot(QWidget* page, const QString& file) {
    page->resize(1366, 820);
    page->show();
    QTest::qWait(2000); // the document, then its pages drawn
    page->grab().save(file);
    page->close();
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

    PersonalInformationModel profile;
    profile.companyName = QStringLiteral("Boutique Awa");

    auto* list = new ViewProductsPDF(catalogue(31, true), profile);
    shoot(list, out + "/print_preview.png");
    // The document itself, to compare the preview with the pages as printed.
    QFile pdf(out + "/print_preview.pdf");
    if (pdf.open(QIODevice::WriteOnly))
        pdf.write(list->preview()->documentBytes());
    auto* failed = new ViewProductsPDF(catalogue(3, false), profile);
    shoot(failed, out + "/print_preview_error.png");
    return 0;
}
