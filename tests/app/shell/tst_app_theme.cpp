/*
 * Checks the look and layout helpers on live widgets: the light theme, drop-down lists and check
 * boxes drawn under it, the child chosen by width, the page transition and the decoration of input
 * fields. apply() changes the font, palette, style and style sheet of the whole application and
 * nothing here undoes it, so each test that relies on the theme applies it first. The other tests
 * build their own widgets on the stack and share no state apart from that application.
 */
#include "shell/kit/input_decoration.h"
#include "shell/theme/app_theme.h"
#include "shell/theme/page_transition.h"
#include "shell/theme/responsive.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGraphicsEffect>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOption>
#include <QTest>
#include <QVBoxLayout>

using namespace tindrel::shell;

// Test data is kept in QVariant, so the enum must be a known metatype before a column can hold it;
// the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(tindrel::shell::Responsive::Layout)

class TestAppTheme : public QObject {
    Q_OBJECT
private slots:
    void lightThemeOnTheApplication() {
        const AppTheme& theme = AppTheme::light();
        theme.apply(*qApp);
        QCOMPARE(AppTheme::ensureFontFamily(), QString("Inter")); // fonts-inter is a dependency
        QCOMPARE(QApplication::font().family(), QString("Inter"));
        QCOMPARE(QApplication::palette().color(QPalette::Window), QColor::fromRgba(0xFFF4F6FA));
        QCOMPARE(QApplication::palette().color(QPalette::Highlight), QColor::fromRgba(0xFF16A34A));
        // Milliseconds before a tool tip appears. It is a hint of the application's style, so it
        // is asked there and not looked for in the style sheet.
        QCOMPARE(QApplication::style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 400);
        QVERIFY(qApp->styleSheet().contains("border-radius: 12px"));
        // The same colour as the highlight above: 0x16, 0xA3, 0x4A is 22, 163, 74. The text is
        // matched literally, so spaces after the commas in the sheet would fail here.
        QVERIFY(qApp->styleSheet().contains("rgba(22,163,74,255)")); // primary
    }

    // A choice list drops down whole, or scrolls: never cut by the screen, however long or low it is.
    void choiceListsShowEveryItem_data() {
        QTest::addColumn<int>("items");
        QTest::addColumn<int>("top"); // where the box stands in the window
        QTest::newRow("three customer types") << 3 << 40;
        QTest::newRow("three, near the bottom") << 3 << 520;
        // The test leaves maxVisibleItems alone, and Qt's default is 10: ten rows still fit
        // without scrolling, forty do not.
        QTest::newRow("ten invoices") << 10 << 40;
        QTest::newRow("forty categories, near the bottom") << 40 << 520;
    }
    void choiceListsShowEveryItem() {
        QFETCH(int, items);
        QFETCH(int, top);
        AppTheme::light().apply(*qApp);
        // For a box that is not editable, Qt ignores maxVisibleItems when this hint is non-zero,
        // and the row counts below would then mean nothing.
        QCOMPARE(QApplication::style()->styleHint(QStyle::SH_ComboBox_Popup), 0);
        QWidget window;
        const QRect screen = window.screen()->availableGeometry();
        window.setGeometry(screen.left(), screen.top(), 600, qMin(580, screen.height()));
        auto* box = new QComboBox(&window);
        for (int i = 0; i < items; ++i)
            box->addItem(QStringLiteral("Choix %1").arg(i + 1));
        // Keeps the 44 pixel box inside a window cut down by a low screen: at a height of 580 the
        // top stays 520, at 400 it becomes 350.
        box->setGeometry(20, qMin(top, window.height() - 50), 300, 44);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        box->showPopup();
        // The list lives in a top-level window of its own, so it is that window, not the box, that
        // is measured against the screen.
        QWidget* popup = box->view()->window();
        QTRY_VERIFY(popup->isVisible());
        QVERIFY2(screen.contains(popup->frameGeometry()), qPrintable(QStringLiteral("%1,%2 %3x%4")
                                                                         .arg(popup->x())
                                                                         .arg(popup->y())
                                                                         .arg(popup->width())
                                                                         .arg(popup->height())));
        // Every item is reachable: shown whole, or scrolled to; the first ones shown whole.
        const QRect viewport = box->view()->viewport()->rect();
        const int shown = qMin(items, box->maxVisibleItems());
        for (int row = 0; row < shown; ++row) {
            const QRect item = box->view()->visualRect(box->model()->index(row, 0));
            if (items <= box->maxVisibleItems())
                QVERIFY2(viewport.contains(item), qPrintable(QString::number(row)));
        }
        // A maximum above zero means the list can scroll, which is how the rows past the visible
        // ones are reached.
        if (items > box->maxVisibleItems())
            QVERIFY(box->view()->verticalScrollBar()->maximum() > 0);
        box->hidePopup();
    }

    // A ticked box shows a tick, not just a filled square.
    void tickedCheckBoxShowsItsTick() {
        AppTheme::light().apply(*qApp);
        // Draws a check box off screen and returns the number of near-white and of green pixels
        // inside its indicator, in that order.
        const auto whiteInIndicator = [](bool checked) {
            QCheckBox box("Tout sélectionner");
            box.setChecked(checked);
            // No layout sizes this box, so it takes its own hint before the style is asked where
            // the indicator lies.
            box.resize(box.sizeHint());
            box.show();
            QStyleOptionButton option;
            option.initFrom(&box);
            const QRect indicator = box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box);
            const QImage picture = box.grab().toImage();
            int white = 0;
            int green = 0;
            // Three pixels are left out on each side so that the indicator's border is not
            // counted.
            for (int y = indicator.top() + 3; y <= indicator.bottom() - 3; ++y) {
                for (int x = indicator.left() + 3; x <= indicator.right() - 3; ++x) {
                    const QColor c = picture.pixelColor(x, y);
                    if (c.red() > 220 && c.green() > 220 && c.blue() > 220)
                        ++white;
                    else if (c.green() > c.red() + 60)
                        ++green;
                }
            }
            return std::make_pair(white, green);
        };
        const auto [tickWhite, tickGreen] = whiteInIndicator(true);
        QVERIFY2(tickGreen > 10, qPrintable(QString::number(tickGreen)));
        QVERIFY2(tickWhite > 5, qPrintable(QString::number(tickWhite)));
        const auto [emptyWhite, emptyGreen] = whiteInIndicator(false);
        QCOMPARE(emptyGreen, 0);
        // The white strokes of a tick cover part of the square, while an empty square is white
        // nearly throughout.
        QVERIFY(emptyWhite > tickWhite);
    }

    void responsiveChildByWidth_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<Responsive::Layout>("layout");
        // The rows stand on both sides of each limit, 749 and 750, 1099 and 1100, so a comparison
        // that is off by one fails.
        QTest::newRow("749 mobile") << 749 << Responsive::Layout::Mobile;
        QTest::newRow("750 tablet") << 750 << Responsive::Layout::Tablet;
        QTest::newRow("1099 tablet") << 1099 << Responsive::Layout::Tablet;
        QTest::newRow("1100 desktop") << 1100 << Responsive::Layout::Desktop;
    }

    void responsiveChildByWidth() {
        QFETCH(int, width);
        QFETCH(Responsive::Layout, layout);
        auto* mobile = new QLabel("m");
        auto* tablet = new QLabel("t");
        auto* desktop = new QLabel("d");
        Responsive r(mobile, tablet, desktop);
        r.resize(width, 400);
        // A hidden widget gets its resize event only when it is shown, so the layout is read after
        // this.
        r.show();
        QCOMPARE(r.currentLayout(), layout);
        QWidget* expected = layout == Responsive::Layout::Mobile   ? mobile
                            : layout == Responsive::Layout::Tablet ? tablet
                                                                   : desktop;
        QCOMPARE(r.currentChild(), expected);
    }

    void deviceTestsReadTheWindow() {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        // Without margins the Responsive is exactly as wide as the window.
        layout->setContentsMargins(0, 0, 0, 0);
        auto* r = new Responsive(new QLabel("m"), new QLabel("t"), new QLabel("d"));
        layout->addWidget(r);
        window.resize(1150, 700);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The device tests and the layout have different limits: at 1150 the device still counts
        // as a tablet while the layout is already Desktop. By 1200 it is no longer a tablet.
        QVERIFY(Responsive::isTabletDevice(r));
        QVERIFY(!Responsive::isMobileDevice(r));
        QCOMPARE(r->currentLayout(), Responsive::Layout::Desktop);
        window.resize(740, 700);
        // A shown window may take its new size later, hence the retry.
        QTRY_VERIFY(Responsive::isMobileDevice(r));
        QVERIFY(!Responsive::isTabletDevice(r));
        window.resize(1200, 700);
        QTRY_VERIFY(!Responsive::isTabletDevice(r));
    }

    void fadeSlideCurve() {
        // QCOMPARE allows doubles a relative error only, so against 0.0 the value must be exactly
        // zero.
        QCOMPARE(FadeSlidePageTransitionsBuilder::opacityAt(0), 0.0);
        QCOMPARE(FadeSlidePageTransitionsBuilder::opacityAt(1), 1.0);
        QCOMPARE(FadeSlidePageTransitionsBuilder::offsetAt(0, 800), 12); // 1.5 % of the height
        QCOMPARE(FadeSlidePageTransitionsBuilder::offsetAt(1, 800), 0);
        QVERIFY(FadeSlidePageTransitionsBuilder::opacityAt(0.5) > 0.5); // eased out
    }

    void transitionEndsWithThePageInPlace() {
        QStackedWidget stack;
        auto* first = new QLabel("Premier");
        auto* second = new QLabel("Second");
        stack.addWidget(first);
        stack.resize(600, 400);
        stack.show();
        QVERIFY(QTest::qWaitForWindowExposed(&stack));
        // The second page was never added to the stack here; transition() has to add it and make
        // it current before it returns.
        FadeSlidePageTransitionsBuilder::transition(&stack, second, 120);
        QCOMPARE(stack.currentWidget(), second);
        QVERIFY(first->pos() == QPoint(0, 0)); // the page underneath does not move
        // The removed effect marks the end of the fade; from then on no offset may be left.
        QTRY_VERIFY(!second->graphicsEffect());
        QCOMPARE(second->geometry(), stack.contentsRect());
    }

    void emailFieldDecoration() {
        QLineEdit field;
        inputDecoration(&field, KitIcon::Info);
        QCOMPARE(field.placeholderText(), QString("Email"));
        QCOMPARE(field.actions().size(), 1);
        QCOMPARE(field.palette().color(QPalette::PlaceholderText), QColor::fromRgba(0xFF757575));
        QVERIFY(field.styleSheet().contains("border-radius: 7px"));
        setInputError(&field, true);
        // A property that was never set reads as false, so this fails unless setInputError()
        // stored it.
        QCOMPARE(field.property("error").toBool(), true);
    }
};

QTEST_MAIN(TestAppTheme)
#include "tst_app_theme.moc"
