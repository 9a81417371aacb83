/*
 * Drives the calculator by mouse, by key events sent straight to the widget and through the
 * clipboard, then reads the result from its controller. Keyboard input ends up as presses on the
 * same grid of keys that the mouse uses, so both report through one change callback. The last test
 * opens the calculator in a dialog page and checks that it follows the window's height without
 * losing what was typed.
 */
#include "shell/calculator/simple_calculator.h"
#include "shell/dialogs/app_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QPushButton>
#include <QTest>

using namespace tindrel::shell;

namespace {
// U+202F, the narrow no-break space, which the display puts between groups of three digits.
const QString nnbsp = QString(QChar(0x202F));

// Delivers the event directly, so the widget needs no focus. A new QKeyEvent counts as accepted,
// so false means that the widget explicitly ignored it.
bool sendKey(QWidget* w, int key, Qt::KeyboardModifiers mods = {}, const QString& text = {}, bool repeat = false) {
    QKeyEvent e(QEvent::KeyPress, key, mods, text, repeat);
    QCoreApplication::sendEvent(w, &e);
    return e.isAccepted();
}
} // namespace

class TestSimpleCalculator : public QObject {
    Q_OBJECT
private slots:
    void opensAtZeroWithClearKeyC() {
        SimpleCalculator calc;
        calc.resize(300, 410);
        calc.show();
        QCOMPARE(calc.controller()->display(), QString("0"));
        QCOMPARE(calc.controller()->expression(), QString("0"));
        QCOMPARE(calc.key(0, 0)->text(), QString("C"));
        QTest::mouseClick(calc.key(0, 0), Qt::LeftButton);
        QCOMPARE(calc.key(0, 0)->text(), QString("AC"));
    }

    void gridLabelsAndPlaces() {
        SimpleCalculator calc;
        // Row by row from the top left, so key(3, 0) is "1" and key(4, 3) is "=".
        const QStringList expected{"C", "→", "%", "÷", "7", "8", "9", "×", "4", "5",
                                   "6", "-", "1", "2", "3", "+", "0", ",", "±", "="};
        QStringList labels;
        for (int r = 0; r < 5; ++r)
            for (int c = 0; c < 4; ++c)
                labels << calc.key(r, c)->text();
        QCOMPARE(labels, expected);
        calc.resize(300, 600);
        calc.show();
        // Six equal parts: the display, then five rows of keys; keys never take focus.
        QVERIFY(calc.key(0, 0)->geometry().top() >= 100 && calc.key(0, 0)->geometry().top() <= 101);
        QVERIFY(calc.key(4, 3)->geometry().bottom() >= 598);
        QCOMPARE(calc.key(2, 2)->focusPolicy(), Qt::NoFocus);
    }

    void keyboardSequence() {
        SimpleCalculator calc;
        calc.resize(300, 410);
        calc.show();
        QStringList pressed;
        calc.setOnChanged([&pressed](const QString& key, double, const QString&) { pressed << key; });
        QVERIFY(sendKey(&calc, Qt::Key_1, {}, "1"));
        QVERIFY(sendKey(&calc, Qt::Key_2, {}, "2"));
        QVERIFY(sendKey(&calc, Qt::Key_Plus, {}, "+"));
        QVERIFY(sendKey(&calc, Qt::Key_3, {}, "3"));
        // Sent without any text, so it is the key code that makes Return act as "=".
        QVERIFY(sendKey(&calc, Qt::Key_Return));
        QCOMPARE(calc.controller()->display(), QString("15"));
        // Each key went through the grid, as a click on it.
        QCOMPARE(pressed, (QStringList{"1", "2", "+", "3", "="}));
    }

    // Both characters must enter the decimal comma, whatever the user's keyboard offers.
    void decimalKeys_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::newRow("comma") << int(Qt::Key_Comma) << ",";
        QTest::newRow("period") << int(Qt::Key_Period) << ".";
    }

    void decimalKeys() {
        QFETCH(int, key);
        QFETCH(QString, text);
        SimpleCalculator calc;
        calc.resize(300, 410);
        calc.show();
        sendKey(&calc, Qt::Key_4, {}, "4");
        sendKey(&calc, key, {}, text);
        sendKey(&calc, Qt::Key_5, {}, "5");
        QCOMPARE(calc.controller()->display(), QString("4,5"));
    }

    void clipboard() {
        SimpleCalculator calc;
        calc.resize(300, 410);
        calc.show();
        calc.controller()->setValue(15);
        for (auto mod : {Qt::ControlModifier, Qt::MetaModifier}) {
            // Emptied on each pass, so the copy made with the first modifier cannot pass for the
            // second.
            QGuiApplication::clipboard()->clear();
            QVERIFY(sendKey(&calc, Qt::Key_C, mod, "c"));
            // The copied text uses a point and keeps one decimal even for a whole number, unlike
            // the display, which uses a comma.
            QCOMPARE(QGuiApplication::clipboard()->text(), QString("15.0"));
        }
        QGuiApplication::clipboard()->setText("2.5");
        QVERIFY(sendKey(&calc, Qt::Key_V, Qt::ControlModifier, "v"));
        QCOMPARE(calc.controller()->display(), QString("2,5"));
        QGuiApplication::clipboard()->setText("2,5");
        sendKey(&calc, Qt::Key_V, Qt::ControlModifier, "v");
        QCOMPARE(calc.controller()->value(), 2.5); // a French text is no number here
        // Surrounding blanks and an exponent are accepted: the text is read as -1000 and shown
        // with its thousands separated.
        QGuiApplication::clipboard()->setText(" -1e3 ");
        sendKey(&calc, Qt::Key_V, Qt::ControlModifier, "v");
        QCOMPARE(calc.controller()->display(), "-1" + nnbsp + "000");
    }

    // The calculator leaves these events unaccepted, so others can still act on them, and its
    // display must not change.
    void modifierDigitsArePassedOn() {
        SimpleCalculator calc;
        calc.resize(300, 410);
        calc.show();
        QVERIFY(!sendKey(&calc, Qt::Key_3, Qt::ControlModifier, "3"));
        QVERIFY(!sendKey(&calc, Qt::Key_3, Qt::MetaModifier, "3"));
        QVERIFY(!sendKey(&calc, Qt::Key_Tab));
        QVERIFY(!sendKey(&calc, Qt::Key_Control));
        QVERIFY(!sendKey(&calc, Qt::Key_F5));
        QCOMPARE(calc.controller()->display(), QString("0"));
    }

    void repeatsActLikePresses() {
        SimpleCalculator calc;
        calc.resize(300, 410);
        calc.show();
        // The first press is a real one and the other eleven are auto-repeats. Ten sevens end up
        // on the display, so entry stops at ten digits and the last two are dropped.
        for (int i = 0; i < 12; ++i)
            sendKey(&calc, Qt::Key_7, {}, "7", i > 0);
        QCOMPARE(calc.controller()->display(), "7" + nnbsp + "777" + nnbsp + "777" + nnbsp + "777");
    }

    // The widget has no size and is never shown, and the key handler is called directly. The press
    // must then be dropped without touching the display.
    void withoutLayoutNothingHappens() {
        SimpleCalculator calc;
        calc.resize(0, 0);
        calc.handleKeyEvent(3, 0);
        QCOMPARE(calc.controller()->display(), QString("0"));
    }

    void popupFollowsTheWindowAndKeepsItsState() {
        QWidget window;
        window.resize(1000, 800);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Kept in a variable because it ends only when the popup closes and is waited for at the
        // end of the test.
        auto task = showCalculatorPopup(&window);
        QTRY_VERIFY(!DialogPage::openPages(&window).isEmpty());
        DialogPage* page = DialogPage::openPages(&window).last();
        auto* panel = page->findChild<CalcButton*>();
        QVERIFY(panel);
        QCOMPARE(panel->width(), 300);
        // Half of the window's height: 800 gives 400, and after the resize below 600 gives 300.
        QCOMPARE(panel->height(), 400);
        QTest::mouseClick(panel->calculator()->key(3, 0), Qt::LeftButton);
        window.resize(1000, 600);
        QTRY_COMPARE(panel->height(), 300);
        // The "1" typed before the resize is still there, so the panel was resized with its
        // calculator and not rebuilt.
        QCOMPARE(panel->calculator()->controller()->display(), QString("1"));
        QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(5, 5)); // closed by a tap outside
        // Runs the event loop until the popup's task ends, which shows that the tap outside really
        // finished it.
        QCoro::waitFor(task);
        QVERIFY(DialogPage::openPages(&window).isEmpty());
    }
};

QTEST_MAIN(TestSimpleCalculator)
#include "tst_simple_calculator.moc"
