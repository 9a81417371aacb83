/*
 * Checks what the user sees when the export button is clicked, with the test itself playing the
 * host that saves the file. A click makes the button send the workbook bytes over the pipe to the
 * handler set in initTestCase(), which writes them or answers with an error depending on m_fail.
 * The reply comes back to the button, and outcome() reads the snack bar from the overlay. The
 * messenger, the window and the overlay are set up once and shared by both data rows.
 */
#include "core/platform/platform.h"
#include "model/product_models.h"
#include "screens/product/product_export_button.h"
#include "shell/kit/figure_kit.h"
#include "shell/overlay/app_overlay.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <tindrel/channels/channel_names.h>
#include <tindrel/channels/method_channel.h>
#include <tindrel/channels/pipe.h>

using namespace tindrel;
using namespace tindrel::shell;

// The catalogue's export button: the kit's ring while the file is made, then a green snack bar
// that stays until closed, or a red one on failure.
class TestProductExportButton : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY(m_dir.isValid());
        Platform::setMessenger(m_pipe.appEnd());
        const channels::MethodChannel service(m_pipe.hostEnd(), QString::fromLatin1(channels::names::kFileSelector));
        // Reads m_fail at the time of the call, so outcome() can choose the answer for each row
        // just before it clicks.
        service.setMethodCallHandler([this](const channels::MethodCall& call, channels::ResultSink result) {
            if (m_fail) {
                result.error(QStringLiteral("write-failed"), QStringLiteral("The file could not be written"));
                return;
            }
            const QString path = m_dir.filePath(QStringLiteral("produits.xlsx"));
            QSaveFile file(path);
            const QByteArray bytes = call.arg(QStringLiteral("bytes")).toByteArray();
            // A short write or a failed commit is answered as an error too, so a success reply
            // means the file is complete under its final name.
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
                result.error(QStringLiteral("write-failed"), QStringLiteral("The file could not be written"));
                return;
            }
            result.success(path);
        });
        m_window.resize(1000, 700);
        m_window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&m_window));
        m_overlay = AppOverlay::install(&m_window);
        QVERIFY(m_overlay);
    }

    // Runs after each data row. A bar left standing would satisfy the next row's wait for a
    // visible bar before its own export had answered.
    void cleanup() { m_overlay->dismissSnackBar(); }

    void outcome_data() {
        QTest::addColumn<bool>("fail");
        // SnackTone travels as an int, which QTest can hold without a metatype declaration, and is
        // cast back for the comparison.
        QTest::addColumn<int>("tone");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("staysUntilClosed");
        QTest::newRow("saved") << false << int(SnackTone::Success) << "Fichier exporté: produits.xlsx" << true;
        QTest::newRow("not saved") << true << int(SnackTone::Error)
                                   << QString::fromUtf8("Erreur: le fichier n'a pas pu être enregistré.") << false;
    }
    void outcome() {
        QFETCH(bool, fail);
        QFETCH(int, tone);
        QFETCH(QString, text);
        QFETCH(bool, staysUntilClosed);
        m_fail = fail;
        ProductModel eau;
        eau.productName = QStringLiteral("Eau");
        eau.productStock = QStringLiteral("3");
        eau.productSalePrice = QStringLiteral("500");
        eau.productPurchasePrice = QStringLiteral("300");
        auto* button = new ExportButton([eau] { return QList<ProductModel>{eau}; }, &m_window);
        button->show();
        button->click();
        // While the file is made: the kit's turning ring, no bar.
        auto* ring = m_window.findChild<ArcSpinner*>(QStringLiteral("exportRing"));
        // Checked without waiting: the ring has to exist as soon as click() returns, before the
        // event loop runs again.
        QVERIFY(ring);
        QTRY_VERIFY(m_overlay->snackBarVisible());
        QCOMPARE(m_overlay->snackBarText(), text);
        QCOMPARE(m_overlay->snackBarTone(), SnackTone(tone));
        QCOMPARE(m_overlay->snackBarCloseButton()->isVisible(), staysUntilClosed);
        // findChild() also finds hidden children, so the ring must be destroyed, not merely
        // hidden.
        QTRY_VERIFY(!m_window.findChild<ArcSpinner*>(QStringLiteral("exportRing")));
        if (staysUntilClosed) {
            // Waits half a second past the overlay's own display time, to show that the success
            // bar does not close by itself.
            QTest::qWait(AppOverlay::kSnackBarMs + 500);
            QVERIFY(m_overlay->snackBarVisible());
        }
        delete button;
    }

private:
    // Declared before m_window, so it is destroyed after the window and the widgets in it.
    channels::ChannelPipe m_pipe;
    QTemporaryDir m_dir;
    QWidget m_window;
    AppOverlay* m_overlay = nullptr;
    bool m_fail = false;
};

QTEST_MAIN(TestProductExportButton)
#include "tst_product_export_button.moc"
