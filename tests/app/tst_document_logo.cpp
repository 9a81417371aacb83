/*
 * Runs DocumentLogo::resolve() on addresses in the harness's storage and checks the bytes it hands
 * back. One harness and one signed-in owner serve the whole run, while the cloud's control state
 * is reset before each test and each data row. A row uploads its bytes if it has some, plants its
 * fault, resolves the address, then compares the result with the upload or with the bundled logo.
 */
#include "app_harness.h"
#include "core/document_logo.h"
#include "core/http/cloud_request.h"
#include "core/storage_upload.h"

#include <QBuffer>
#include <QImage>
#include <QTest>

using namespace tindrel;
using namespace std::chrono_literals;

namespace {

QByteArray encoded(const char* format) {
    // The image is encoded into the buffer's own byte array, so no picture file has to sit beside
    // the test.
    QImage image(48, 48, QImage::Format_RGB32);
    image.fill(QColor(0x00, 0x7a, 0xd0));
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return buffer.data();
}

} // namespace

// The documents' logo against tindrel-cloud's storage: the shop's picture when
// storage hands over a whole picture, the bundled logo in every other case.
class TestDocumentLogo : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        QVERIFY2(m_app.signInNewOwner().valid(), qPrintable(m_app.errorString()));
        // config() hands back shared settings, so these short waits hold for each row that follows
        // and keep the offline row brief.
        CloudRequest::config().timeout = 3000ms;
        CloudRequest::config().connectionRetryPause = 50ms;
    }

    void init() { QVERIFY(m_app.cloud().resetControl()); }

    void defaultLogoIsBundled() {
        const QByteArray logo = DocumentLogo::defaultLogo();
        QVERIFY(DocumentLogo::isWholePicture(logo));
        QVERIFY(!QImage::fromData(logo).isNull());
    }

    void resolve_data() {
        QTest::addColumn<QByteArray>("stored"); // uploaded as the shop picture; empty: nothing
        QTest::addColumn<QString>("address");   // used in place of the upload's address when given
        QTest::addColumn<QString>("fault");     // "", or what storage does to the download
        QTest::addColumn<bool>("shopPicture");  // expected: the shop picture, else the default

        const QByteArray png = encoded("PNG");
        // resolve() fills in %1 later. QString::arg() replaces only the lowest numbered marker, so
        // the %20 and %2F of the escaped path stay as they are.
        const QString absent = QStringLiteral("%1Profile%20Picture%2Fabsent?alt=media");
        QTest::newRow("png picture") << png << ""
                                     << "" << true;
        QTest::newRow("jpeg picture") << encoded("JPG") << ""
                                      << "" << true;
        QTest::newRow("object missing (404)") << QByteArray() << absent << "" << false;
        QTest::newRow("not a picture") << QByteArray("<html>Erreur</html>") << ""
                                       << "" << false;
        // Half the bytes still begin with a correct PNG signature, so a look at the start alone
        // would accept them.
        QTest::newRow("picture cut short") << png.left(png.size() / 2) << ""
                                           << "" << false;
        QTest::newRow("refused (403)") << png << ""
                                       << "403" << false;
        QTest::newRow("server error (503)") << png << ""
                                            << "503" << false;
        QTest::newRow("offline") << png << ""
                                 << "drop" << false;
        QTest::newRow("no address") << QByteArray() << ""
                                    << "" << false;
        QTest::newRow("null") << QByteArray() << "null"
                              << "" << false;
        QTest::newRow("no valid address") << QByteArray() << "pas une adresse"
                                          << "" << false;
        QTest::newRow("local file") << QByteArray() << "file:///etc/passwd"
                                    << "" << false;
    }

    void resolve() {
        QFETCH(QByteArray, stored);
        QFETCH(QString, address);
        QFETCH(QString, fault);
        QFETCH(bool, shopPicture);

        // An address without %1, such as "null", comes out of arg() unchanged, with no more than a
        // Qt warning.
        QString url = address.arg(StorageUpload::storageBase());
        if (!stored.isEmpty()) {
            // The counter gives each upload a name of its own ("1", "2" and so on), so no row
            // finds the picture of an earlier one.
            const std::optional<QString> uploaded = awaitTask(StorageUpload::uploadPicture(
                StorageUpload::kProfileFolder, QString::number(++m_uploads), {"logo.png", "/tmp/logo.png", stored}));
            QVERIFY(uploaded);
            url = *uploaded;
        }
        // Planted after the upload, so that the fault meets the download. "drop" is tested first
        // because it is no number; "403" becomes the status through toInt().
        if (fault == QLatin1String("drop"))
            QVERIFY(m_app.cloud().dropNth("storage", "", 1, 0) > 0);
        else if (!fault.isEmpty())
            QVERIFY(m_app.cloud().failNth("storage", "", 1, fault.toInt(), 0) > 0);

        const QByteArray logo = awaitTask(DocumentLogo::resolve(url));
        QCOMPARE(logo, shopPicture ? stored : DocumentLogo::defaultLogo());
        QVERIFY(!QImage::fromData(logo).isNull()); // whatever happened, a picture to draw
    }

    // A new profile's placeholder picture is there in storage, but it is no shop logo.
    void placeholderPictureGivesTheDefaultLogo() {
        // A whole, readable PNG is stored here, so the default logo expected below cannot be put
        // down to a failed or broken download.
        const QByteArray png = encoded("PNG");
        QVERIFY(awaitTask(StorageUpload::uploadPicture(StorageUpload::kProfileFolder, QStringLiteral("default.png"),
                                                       {"default.png", "/tmp/default.png", png})));
        const QString placeholder =
            StorageUpload::storageBase() + QStringLiteral("Profile%20Picture%2Fdefault.png?alt=media");
        QCOMPARE(awaitTask(DocumentLogo::resolve(placeholder)), DocumentLogo::defaultLogo());
    }

private:
    AppHarness m_app;
    int m_uploads = 0;
};

QTEST_MAIN(TestDocumentLogo)
#include "tst_document_logo.moc"
