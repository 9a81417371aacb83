// Shows the sale invoice, the due receipt and the sale invoice's preview for a
// shop signed in on a private tindrel-cloud, and saves a picture of each at
// the window sizes people use. The preview's document is a stand-in A4 page:
// the pictures are of the screen around it.
#include "demo_support.h"
#include "screens/invoice/due_invoice.h"
#include "screens/invoice/sale_invoice.h"
#include "screens/invoice_preview/view_invoice_pdf.h"

#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QTest>

using namespace tindrel;

namespace {

// The price is passed as text and wrapped by jsonString. Serial numbers are set only when there
// are some, so other lines keep the model's own default for that field.
AddToCartModel line(const QString& name, const QString& price, qint64 quantity, const QStringList& serials = {}) {
    AddToCartModel l;
    l.productName = name;
    l.subTotal = jsonString(price);
    l.quantity = quantity;
    if (!serials.isEmpty())
        l.setSerialNumbers(serials);
    return l;
}

// The lines mix fractional prices, a long amount and one product with two serial numbers for a
// quantity of 2. The change is the amount received less the total: 1500000 - 1494151.25 = 5848.75,
// which leaves nothing due. These figures are typed in, so changing one means changing the others
// by hand.
SaleTransactionModel sale() {
    SaleTransactionModel s;
    s.invoiceNumber = QStringLiteral("1042");
    s.customerName = QStringLiteral("Koffi Yao");
    s.customerPhone = QStringLiteral("0102030405");
    s.customerType = QStringLiteral("Détaillant");
    s.purchaseDate = QStringLiteral("2024-05-01T14:03:22.000");
    s.sellerName = QStringLiteral("Awa");
    s.productList = QList<AddToCartModel>{
        line(QStringLiteral("Riz parfumé 25 kg"), QStringLiteral("18500"), 2),
        line(QStringLiteral("Huile d'arachide 5 L"), QStringLiteral("7250.5"), 3),
        line(QStringLiteral("Téléphone Tecno Spark 10"), QStringLiteral("89000"), 2,
             {QStringLiteral("356789104563219"), QStringLiteral("356789104563227")}),
        line(QStringLiteral("Sucre en poudre 1 kg"), QStringLiteral("850"), 12),
        line(QStringLiteral("Groupe électrogène 7,5 kVA"), QStringLiteral("1249999.75"), 1),
    };
    s.vat = 1800;
    s.serviceCharge = 500;
    s.discountAmount = 1500.5;
    s.totalAmount = 1494151.25;
    s.amountReceipt = 1500000;
    s.returnAmount = 5848.75;
    s.dueAmount = 0;
    return s;
}

// A partial payment: 1250000.5 due less 500000 paid leaves 750000.5. The amount received equals
// the amount paid, so there is no change to return.
DueTransactionModel due() {
    DueTransactionModel d;
    d.invoiceNumber = QStringLiteral("D-27");
    d.customerName = QStringLiteral("Koffi Yao");
    d.customerPhone = QStringLiteral("0102030405");
    d.customerType = QStringLiteral("Grossiste");
    d.purchaseDate = QStringLiteral("2024-05-01T14:03:00.000");
    d.sellerName = QStringLiteral("Awa");
    d.totalDue = 1250000.5;
    d.amountReceipt = 500000;
    d.payDueAmount = 500000;
    d.dueAmountAfterPay = 750000.5;
    d.returnAmount = 0;
    return d;
}

// Has the signature the preview expects of its document builder, and draws one page in memory. The
// parameters are taken by value so that the coroutine keeps its own copies.
QCoro::Task<QByteArray> standInDocument(SaleTransactionModel s, PersonalInformationModel profile) {
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // At 72 dots per inch one drawing unit is one PDF point, so the text positions below are in
    // points.
    writer.setResolution(72);
    QPainter p(&writer);
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 18, QFont::Bold));
    p.drawText(QPointF(60, 90), profile.companyName);
    p.setFont(QFont(QStringLiteral("DejaVu Sans"), 12));
    p.drawText(QPointF(60, 130), QStringLiteral("Facture n° ") + s.invoiceNumber.value_or(QString()));
    // Ending the painter completes the PDF. Read before this, the buffer would hold an unfinished
    // document.
    p.end();
    co_return buffer.data();
}

// Stands in for a document that cannot be built, to bring up the preview's error view.
QCoro::Task<QByteArray> failingDocument(SaleTransactionModel, PersonalInformationModel) {
    throw std::runtime_error("Le logo de la boutique n'a pas pu être chargé.");
    // Never reached, but its co_return is what makes this function a coroutine. The exception is
    // therefore kept in the task and comes out where the task is awaited, instead of at the call
    // itself.
    co_return QByteArray();
}

// The page is hidden afterwards but not deleted: it stays with the caller, who may shoot it again
// at another size. The wait runs the event loop so that layout and loading can finish before the
// grab.
void shoot(QWidget* page, QSize size, const QString& file, int waitMs = 1500) {
    page->resize(size);
    page->show();
    QTest::qWait(waitMs);
    page->grab().save(file);
    page->hide();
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
    bench::openDemoShop(harness);

    // One profile serves all the pages, so every picture shows the same shop.
    PersonalInformationModel profile;
    profile.companyName = QStringLiteral("Boutique Awa");
    profile.countryName = QStringLiteral("Abidjan, Cocody Riviera 3");
    profile.phoneNumber = std::string("0700000000");
    profile.pictureUrl = QStringLiteral("assets/images/logo.png");

    const QList<QSize> sizes{{1366, 768}, {1920, 1080}};
    for (const QSize& size : sizes) {
        const QString suffix = QStringLiteral("_%1x%2.png").arg(size.width()).arg(size.height());
        // The pages are created without a parent, so nothing else deletes them; each pass frees
        // its three at the end.
        auto* invoice = new SaleInvoice(sale(), profile);
        shoot(invoice, size, out + "/sale_invoice" + suffix);
        auto* receipt = new DueInvoice(due(), profile);
        shoot(receipt, size, out + "/due_receipt" + suffix);
        // The builder is passed as a function, which lets the preview run without the real invoice
        // PDF.
        auto* preview = new ViewSalePDF(sale(), profile, standInDocument);
        shoot(preview, size, out + "/sale_preview" + suffix);
        delete invoice;
        delete receipt;
        delete preview;
    }
    // The receipt's tablet and narrow layouts, the invoice's narrow buttons, the preview's error view.
    auto* tablet = new DueInvoice(due(), profile);
    // The same receipt is shot twice, so the second picture also shows it adapting from 1000 to
    // 700 pixels wide instead of being built at that width.
    shoot(tablet, {1000, 768}, out + "/due_receipt_tablet_1000x768.png");
    shoot(tablet, {700, 768}, out + "/due_receipt_narrow_700x768.png");
    auto* narrow = new SaleInvoice(sale(), profile);
    shoot(narrow, {700, 768}, out + "/sale_invoice_narrow_700x768.png");
    // Same sale and size as an ordinary preview; only the builder differs, so the error view comes
    // from its exception alone.
    auto* failed = new ViewSalePDF(sale(), profile, failingDocument);
    shoot(failed, {1366, 768}, out + "/sale_preview_error_1366x768.png");
    delete tablet;
    delete narrow;
    delete failed;
    return 0;
}
