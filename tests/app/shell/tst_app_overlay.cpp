/*
 * Drives the one AppOverlay of a real 900 x 600 window: the static show functions raise a toast,
 * busy notice or snack bar, and the tests read the result back through the instance that install()
 * returned. initTestCase() must run first, since the tests that follow share its window and
 * pointer. Qt Test runs the slots in the order they are declared, and cleanup() hides the toast
 * after each one, so a notice does not leak into the next test. Snack bars are not covered by
 * cleanup(); the tests that show one wait for its end or close it.
 */
#include "shell/overlay/app_overlay.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <stdexcept>

using namespace tindrel::shell;

class TestAppOverlay : public QObject {
    Q_OBJECT
private:
    QWidget window;
    AppOverlay* overlay = nullptr;

private slots:
    void initTestCase() {
        window.resize(900, 600);
        window.show();
        // Visibility checks and grabbed pixels below need a window that is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        overlay = AppOverlay::install(&window);
        QVERIFY(overlay);
        QCOMPARE(AppOverlay::install(&window), overlay); // one per window
    }

    void cleanup() { overlay->hideToast(); }

    void busyThenToastReplacesIt() {
        AppOverlay::showBusy("Chargement...");
        QVERIFY(overlay->busy());
        QCOMPARE(overlay->toastText(), QString("Chargement..."));
        AppOverlay::showSuccess("Ajouté avec succès");
        QVERIFY(!overlay->busy());
        QCOMPARE(overlay->toastKind(), ToastKind::Success);
        QCOMPARE(overlay->toastText(), QString("Ajouté avec succès"));
        // A toast goes by itself; a busy notice never does.
        QVERIFY(QTest::qWaitFor([this] { return !overlay->toastVisible(); }, 6000));
    }

    void busyIgnoresTapsAndHoldsInputBack() {
        auto* button = new QPushButton("Enregistrer", &window);
        button->setGeometry(10, 10, 120, 40);
        button->show();
        // A new child stacks above its older siblings, so the overlay is put back on top of the
        // button.
        overlay->raise();
        int clicks = 0;
        connect(button, &QPushButton::clicked, [&clicks] { ++clicks; });
        AppOverlay::showBusy("Veuillez patienter");
        // The point lies inside the button, which spans x 10 to 129 and y 10 to 49.
        QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(50, 30));
        QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(50, 30));
        QVERIFY(overlay->busy()); // a tap does not end it
        QCOMPARE(clicks, 0);
        AppOverlay::dismiss();
        QVERIFY(!overlay->busy());
        // Once the notice is gone, clicks must pass through the overlay again, or the page beneath
        // would stay blocked.
        QVERIFY(overlay->testAttribute(Qt::WA_TransparentForMouseEvents));
        delete button;
    }

    void busyScopeDismissesOnEveryPath() {
        try {
            // The throw unwinds this scope, so the destructor alone has to take the notice down.
            BusyScope busy("Enregistrement...");
            QVERIFY(overlay->busy());
            throw std::runtime_error("request failed");
        } catch (const std::runtime_error&) {
        }
        QVERIFY(!overlay->toastVisible());

        {
            BusyScope busy("Enregistrement...");
            AppOverlay::showError("Vérifiez votre connexion internet.");
        }
        // The error toast that replaced the busy notice stays on screen.
        QVERIFY(overlay->toastVisible());
        QCOMPARE(overlay->toastKind(), ToastKind::Error);
        QCOMPARE(overlay->toastText(), QString("Vérifiez votre connexion internet."));
    }

    void toastTextIsPlain() {
        AppOverlay::showInfo("<i>Nom</i>");
        QCOMPARE(overlay->toastText(), QString("<i>Nom</i>"));
        auto* label = overlay->findChild<QLabel*>("toastText");
        // With Qt's automatic text format the tags would vanish and the name would turn italic.
        QCOMPARE(label->textFormat(), Qt::PlainText);
    }

    void snackBarAtTheFootOfTheWindow() {
        AppOverlay::showSnackBar("Produit supprimé", 3000, &window);
        QVERIFY(overlay->snackBarVisible());
        QCOMPARE(overlay->snackBarText(), QString("Produit supprimé"));
        auto* bar = window.findChild<QWidget*>("snackBar");
        QVERIFY(bar);
        QVERIFY(!overlay->snackBarCloseButton()->isVisible());
        // At a height of 600 the bar must end below y 560 and start below y 300.
        QVERIFY(bar->geometry().bottom() > window.height() - 40);
        QVERIFY(bar->geometry().top() > window.height() / 2);
        QVERIFY(QTest::qWaitFor([this] { return !overlay->snackBarVisible(); }, 8000));
    }

    // Success green, error red, the kit's colours; the dark one for plain notices.
    void snackBarTones_data() {
        // The tone travels as an int and is cast back in the test, so the enum needs no metatype
        // here.
        QTest::addColumn<int>("tone");
        QTest::addColumn<QColor>("fill");
        QTest::newRow("neutral") << int(SnackTone::Neutral) << QColor::fromRgba(0xFF0F172A);
        QTest::newRow("success") << int(SnackTone::Success) << QColor::fromRgba(0xFF16A34A);
        QTest::newRow("error") << int(SnackTone::Error) << QColor::fromRgba(0xFFDC2626);
    }
    void snackBarTones() {
        QFETCH(int, tone);
        QFETCH(QColor, fill);
        AppOverlay::showSnackBar("Fichier exporté: produits.xlsx", 3000, &window, SnackTone(tone));
        auto* bar = window.findChild<QWidget*>("snackBar");
        QVERIFY(bar);
        QCOMPARE(overlay->snackBarTone(), SnackTone(tone));
        const QImage picture = bar->grab().toImage();
        // Middle of the top edge, three pixels down, where the plain fill shows.
        QCOMPARE(picture.pixelColor(picture.width() / 2, 3), fill);
        overlay->dismissSnackBar();
    }

    // A snack bar kept until dismissed outlives the usual time and closes by its button,
    // which takes the click although the overlay lets clicks through to the page.
    void snackBarUntilDismissed() {
        AppOverlay::showSnackBar("Fichier exporté: produits.xlsx", AppOverlay::kUntilDismissed, &window,
                                 SnackTone::Success);
        QWidget* close = overlay->snackBarCloseButton();
        QVERIFY(close->isVisible());
        // Half a second past the usual time: a bar with the ordinary timeout would be gone by now.
        QTest::qWait(AppOverlay::kSnackBarMs + 500);
        QVERIFY(overlay->snackBarVisible());
        const QPoint centre = close->mapTo(&window, close->rect().center());
        // childAt() skips widgets that are transparent for mouse events, so finding the button
        // shows that a real click would reach it.
        QCOMPARE(window.childAt(centre), close);
        QTest::mouseClick(close, Qt::LeftButton);
        QVERIFY(!overlay->snackBarVisible());

        // The next timed one goes away on its own again.
        AppOverlay::showSnackBar("Produit supprimé", 300, &window);
        QVERIFY(!close->isVisible());
        QTRY_VERIFY(!overlay->snackBarVisible());
    }

    void followsTheWindowSize() {
        // The window keeps this size afterwards, so a test added below would no longer start from
        // 900 x 600.
        window.resize(700, 500);
        QVERIFY(QTest::qWaitFor([this] { return overlay->size() == QSize(700, 500); }, 2000));
    }
};

QTEST_MAIN(TestAppOverlay)
#include "tst_app_overlay.moc"
