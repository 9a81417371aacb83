/*
 * Checks what a started application leaves in invoiceDocuments(): four document generators and
 * four ticket functions. The tests install none themselves, so start() has to come first, and they
 * then await the installed functions directly, with no invoice page involved.
 */
#include "app_harness.h"
#include "screens/invoice_preview/invoice_documents_hook.h"
#include "services/printing.h"

#include <QPointer>
#include <QTest>

using namespace tindrel;

namespace {

// The date has a space between day and time, unlike a "T" form, and the sale document must accept
// it.
SaleTransactionModel sale() {
    SaleTransactionModel s;
    s.customerName = QStringLiteral("Aïcha Koné");
    s.invoiceNumber = QStringLiteral("1042");
    s.purchaseDate = QStringLiteral("2024-03-05 14:30:00.000");
    s.totalAmount = 12500;
    return s;
}

PersonalInformationModel shop() {
    PersonalInformationModel profile;
    profile.companyName = QStringLiteral("Boutique Awa");
    return profile;
}

} // namespace

// What App hands the invoice pages when it loads: the real documents and the
// ticket path through the printer chooser.
class TestDocumentWiring : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY2(m_app.start(), qPrintable(m_app.errorString())); }

    void everyGeneratorIsSet() {
        const InvoiceDocuments& documents = invoiceDocuments();
        QVERIFY(documents.saleDocument && documents.purchaseDocument && documents.purchaseArticleDocument &&
                documents.dueDocument);
        QVERIFY(documents.saleTicket && documents.purchaseTicket && documents.purchaseArticleTicket &&
                documents.dueTicket);
    }

    void saleDocumentIsAPdfWithTheDefaultLogo() {
        // No picture address: the bundled logo, no request.
        const QByteArray pdf = awaitTask(invoiceDocuments().saleDocument(sale(), shop()));
        QVERIFY(pdf.startsWith("%PDF"));
    }

    // An unreadable date has to come out of the awaited task as a std::exception with a non-empty
    // message. The flag is needed because a task that ended normally would skip the catch block
    // and its check.
    void unreadableSaleIsAFrenchFailure() {
        SaleTransactionModel bad = sale();
        bad.purchaseDate = QStringLiteral("pas une date");
        bool threw = false;
        try {
            awaitTask(invoiceDocuments().saleDocument(bad, shop()));
        } catch (const std::exception& e) {
            threw = true;
            QVERIFY(!QString::fromUtf8(e.what()).isEmpty());
        }
        QVERIFY(threw);
    }

    void ticketWithoutDetectedPrinterAsksTheUser() {
        int asked = 0;
        host::setPrinterChooserStandIn([&](const QStringList&) {
            ++asked;
            return -1; // dismissed: nothing is printed
        });
        awaitTask(invoiceDocuments().saleTicket(QPointer<QWidget>(), sale(), shop()));
        host::setPrinterChooserStandIn({});
        QCOMPARE(asked, 1);
    }

private:
    AppHarness m_app;
};

QTEST_MAIN(TestDocumentWiring)
#include "tst_document_wiring.moc"
