/*
 * Works the set-up page and the profile editor as widgets and checks field errors, toasts, the
 * saved signal and the stored "Personal Information" record. The cases share one owner and the
 * record is not reset between them, so their order counts. The refused set-ups expect no record,
 * setUpSaves() creates it, and the editor cases build on what is stored by then. A new case that
 * writes the profile therefore cannot go before setUpSaves().
 */
#include "app_harness.h"
#include "core/session.h"
#include "screens/auth/auth_widgets.h"
#include "screens/profile/profile_pages.h"
#include "shell/overlay/app_overlay.h"
#include "test_window.h"

#include <QBuffer>
#include <QCborArray>
#include <QCborMap>
#include <QComboBox>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <tindrel/channels/channel_names.h>
#include <tindrel/channels/method_channel.h>

using namespace tindrel;
using namespace tindrel::channels;
using shell::AppOverlay;

// The set-up page after sign-up and the profile editor, driven as the owner would.
class TestProfilePages : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        showWithOverlay(m_window, {1300, 900});
        m_owner = m_app.signInNewOwner();
        QVERIFY2(m_owner.valid(), qPrintable(m_app.errorString()));
    }

    void setUpNeedsACategory() {
        ProfileAdd page(&m_window);
        page.companyField()->setText("Chez Awa");
        page.phoneField()->setText("07");
        // Picks a category and goes back to the first entry, so the refusal covers a choice taken
        // back and not just an untouched box.
        page.categoryBox()->setCurrentIndex(3);
        page.categoryBox()->setCurrentIndex(0);
        awaitTask(page.save());
        QCOMPARE(AppOverlay::instance(&m_window)->toastText(),
                 QString::fromUtf8("Veuillez sélectionner la catégorie d'entreprise"));
        // A missing record reads as an empty object, so this shows that nothing was written.
        QVERIFY(profile().isEmpty());
    }

    void setUpChecksItsFields() {
        ProfileAdd page(&m_window);
        // With a category chosen, the save gets as far as the text fields. One press must then
        // mark both empty fields, not just the first.
        page.categoryBox()->setCurrentText("Boutiques");
        awaitTask(page.save());
        QCOMPARE(page.companyField()->errorText(), QString::fromUtf8("Le nom de l'entreprise ne peut pas être vide"));
        QCOMPARE(page.phoneField()->errorText(), QString::fromUtf8("Le numéro de téléphone ne peut pas être vide"));
        QVERIFY(profile().isEmpty());
    }

    void setUpSaves() {
        ProfileAdd page(&m_window);
        // The spy has to be connected before save(), or the signal would be missed.
        QSignalSpy saved(&page, &ProfileAdd::saved);
        page.categoryBox()->setCurrentText("Boutiques");
        page.companyField()->setText(" "); // one blank is a name
        page.phoneField()->setText("0700000000");
        QTest::keyClicks(page.balanceField()->lineEdit(), "15a0000"); // the field takes digits only
        QCOMPARE(page.balanceField()->text(), QString("150000"));
        awaitTask(page.save());
        QCOMPARE(saved.count(), 1);
        const QJsonObject p = profile();
        QCOMPARE(p.value("shopOpeningBalance").toInt(), 150000);
        // A new shop's remaining balance starts out equal to its opening balance.
        QCOMPARE(p.value("remainingShopBalance").toInt(), 150000);
        QCOMPARE(p.value("dueInvoiceCounter").toInt(), 1);
        QCOMPARE(p.value("businessCategory").toString(), QString("Boutiques"));
    }

    void editorRefusesABadBalance() {
        PersonalInformationModel original;
        original.companyName = "Kept";
        ProfileSetUp page(original, &m_window);
        page.companyEdit()->setText("Changed");
        page.balanceEdit()->setText("12,5");
        awaitTask(page.save());
        // The stored name is still the single blank from setUpSaves(). "Kept" is only in the model
        // handed to the page, so finding it here would also mean that a write took place.
        QCOMPARE(profile().value("companyName").toString(), QString(" "));
    }

    void editorSavesTheFormFieldsOnly() {
        // Moves the balance and the invoice counter in the cloud only; the page's model does not
        // know of 900 and 12. If the editor sent its whole model, these values would be lost.
        QCOMPARE(m_app.cloud()
                     .patch(dbUrl("Personal Information"), "{\"remainingShopBalance\":900,\"invoiceCounter\":12}")
                     .status,
                 200);
        PersonalInformationModel original;
        original.companyName = "Chez Awa";
        original.countryName = QString::fromUtf8("Côte d'Ivoire");
        original.shopOpeningBalance = 150000;
        ProfileSetUp page(original, &m_window);
        // The address field shows and saves countryName.
        QCOMPARE(page.addressEdit()->text(), QString::fromUtf8("Côte d'Ivoire"));
        QCOMPARE(page.balanceEdit()->text(), QString("150000"));
        QSignalSpy saved(&page, &ProfileSetUp::saved);
        page.addressEdit()->setText("Abidjan");
        awaitTask(page.save());
        QCOMPARE(saved.count(), 1);
        const QJsonObject p = profile();
        QCOMPARE(p.value("countryName").toString(), QString("Abidjan"));
        QCOMPARE(p.value("remainingShopBalance").toInt(), 900);
        QCOMPARE(p.value("invoiceCounter").toInt(), 12);
    }

    // Ctrl+S is the save button: pressed twice at once, it still writes once.
    void ctrlSSavesTheEditorOnce() {
        PersonalInformationModel original;
        original.companyName = "Chez Awa";
        original.countryName = "Abidjan";
        original.shopOpeningBalance = 150000;
        ProfileSetUp page(original, &m_window);
        page.resize(m_window.size());
        // A shortcut needs a visible page in a window on screen, so this case shows the page where
        // the others only build it.
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
        QSignalSpy saved(&page, &ProfileSetUp::saved);
        page.addressEdit()->setText("Bouaké");
        page.addressEdit()->setFocus();
        QVERIFY(m_app.cloud().clearLog());
        // keyClick() does not wait for the save it starts, so the second press comes right behind
        // the first.
        QTest::keyClick(page.addressEdit(), Qt::Key_S, Qt::ControlModifier);
        QTest::keyClick(page.addressEdit(), Qt::Key_S, Qt::ControlModifier);
        QVERIFY(QTest::qWaitFor([&] { return saved.count() == 1; }, 10000));
        // The wait above ends at the first signal. These extra 300 ms give a second save the time
        // to show itself.
        QTest::qWait(300);
        QCOMPARE(saved.count(), 1);
        QCOMPARE(profile().value("countryName").toString(), QString::fromUtf8("Bouaké"));
        int writes = 0;
        for (const QJsonValue& v : m_app.cloud().requestLog()) {
            const QJsonObject o = v.toObject();
            // Counts writes to the profile record only: reads and database writes to other paths
            // are left out.
            writes += o.value("service").toString() == "database" && o.value("method").toString() != "GET" &&
                      o.value("path").toString().contains("Personal");
        }
        QCOMPARE(writes, 1);
    }

    void pictureUploadReplacesTheAddress() {
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        // Answers the file picker's channel in place of a system dialog, with a list of one file.
        // The bytes are captured by value because the handler may be called after this scope has
        // ended.
        MethodChannel(m_app.hostMessenger(), names::kFilePicker)
            .setMethodCallHandler([png](const MethodCall&, ResultSink r) {
                r.success(QCborArray{QCborMap{{"name", "shop.png"}, {"path", "/tmp/shop.png"}, {"bytes", png}}});
            });

        PersonalInformationModel original;
        original.pictureUrl = "https://example.com/old.png";
        ProfileSetUp page(original, &m_window);
        awaitTask(page.uploadFile());
        // The folder's blank and slash are percent-encoded, so folder and name form a single path
        // segment of the address.
        QVERIFY(page.pictureUrl().contains("Profile%20Picture%2F"));
        QVERIFY(page.pictureUrl().contains("token="));
        // Fetching the address must give back the very bytes that were picked.
        QCOMPARE(m_app.cloud().get(QUrl(page.pictureUrl())).body, png);
        QVERIFY(profile().value("pictureUrl").toString() != page.pictureUrl()); // only saving stores it
    }

private:
    // Paths are relative to the owner's own branch, so the owner has to be signed in before this
    // is called.
    QUrl dbUrl(const QString& path) { return m_app.cloud().dbUrl(m_owner.uid + "/" + path, m_owner.idToken); }
    QJsonObject profile() { return m_app.cloud().get(dbUrl("Personal Information")).object(); }

    AppHarness m_app;
    QWidget m_window;
    CloudFixture::Account m_owner;
};

QTEST_MAIN(TestProfilePages)
#include "tst_profile_pages.moc"
