/*
 * Exercises the widgets that present figures on cards and tiles: change badges, counting numbers,
 * the text painter behind them, fade-in, hover, loading and empty states. Most tests show a real
 * widget and let its animation run in the event loop, then compare the settled state. The painter
 * is tested apart, by drawing the same text into two images, once laid out whole and once from
 * glyphs kept per font, and requiring identical pixels.
 */
#include "shell/kit/figure_kit.h"
#include "shell/kit/kit_font.h"

#include <QEnterEvent>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>
#include <QTest>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>

using namespace tindrel::shell;

namespace {
// Waits for the count to end on its target. Not being animated is not enough, as that also holds
// before the count begins. The target must be finite, since NaN never equals itself and the wait
// would time out. A failing QVERIFY returns from this helper alone, so the calling test still runs
// its next lines.
void waitUntilSettled(AnimatedNumber* n) {
    QVERIFY(QTest::qWaitFor([n] { return !n->isAnimating() && n->shownValue() == n->value(); }, 5000));
}

// The kinds of figure compared pixel by pixel. The two tile kinds share a font and differ in their
// text; the money kinds share the text and differ in font size.
enum class Figure { tileMoney, tileQuantity, cardMoney };

QString figureText(Figure figure, double value) {
    return MiniStat::figureText(value, figure != Figure::tileQuantity); // a card writes money as a tile does
}

QFont figureFont(Figure figure) {
    return figure == Figure::cardMoney ? tindrel::shell::kitFont(22, 800) : tindrel::shell::kitFont(16, 800);
}

// The text drawn one way in a white box, as a figure paints it.
QImage drawn(const QString& text, const QFont& font, QSize box, qreal ratio, FigureShaping shaping, bool* fromGlyphs) {
    // The image is sized in device pixels, while the painter works in logical ones once the ratio
    // is set, which happens before the painter opens. A 100 × 20 box at ratio 2 gives a 200 × 40
    // image, still drawn as 100 × 20.
    QImage image(box * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setPen(QColor::fromRgba(0xFF0F172A));
    *fromGlyphs = drawFigureText(p, &image, QRect(QPoint(0, 0), box), text, font, shaping);
    return image;
}

// Width the text takes on a single line. No line width is set, so endLayout() lays the line out
// without a limit, and the width is read after that. It can be fractional, hence the rounding up
// by the caller.
qreal naturalWidth(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    return line.naturalTextWidth();
}
} // namespace

// Lets a test table hold a Figure. It stands outside the unnamed namespace because the macro
// specialises a Qt template and has to be used at global scope.
Q_DECLARE_METATYPE(Figure)

class TestFigureKit : public QObject {
    Q_OBJECT
private slots:
    // One decimal below 100 in size, none from 100 on, and a plus sign for zero as well as for
    // rises.
    void changeBadgeText_data() {
        QTest::addColumn<double>("change");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "+0.0 %";
        QTest::newRow("12.34") << 12.34 << "+12.3 %";
        // 3.25 is exact in binary, so this is a true tie, and it goes to -3.3 rather than -3.2.
        QTest::newRow("-3.25 tie away from zero") << -3.25 << "-3.3 %";
        // The number of decimals is chosen before rounding: 99.96 is below 100 and keeps its
        // decimal, giving "+100.0 %", while 100 itself gives "+100 %".
        QTest::newRow("99.96 rounds up to 100.0") << 99.96 << "+100.0 %";
        QTest::newRow("100") << 100.0 << "+100 %";
        QTest::newRow("150.4") << 150.4 << "+150 %";
        QTest::newRow("-250") << -250.0 << "-250 %";
    }

    void changeBadgeText() {
        QFETCH(double, change);
        QFETCH(QString, text);
        QCOMPARE(KpiCard::changeText(change), text);
    }

    // The direction is read from the badge's "rise" property; the painted colour is not looked at.
    void kpiBadgeColourFollowsSign() {
        KpiCard rise("Ventes", 1000, KitIcon::Money, 0xFF16A34A, 4.0, "ce mois");
        QVERIFY(rise.badge());
        QCOMPARE(rise.badge()->property("rise").toBool(), true);
        KpiCard fall("Ventes", 1000, KitIcon::Money, 0xFF16A34A, -0.5, "ce mois");
        QCOMPARE(fall.badge()->property("rise").toBool(), false);
        QCOMPARE(fall.badge()->text(), QString("-0.5 %"));
        // With no change given there must be no badge at all, neither through the accessor nor as
        // a child left in the widget tree.
        KpiCard none("Ventes", 1000, KitIcon::Money, 0xFF16A34A, std::nullopt, "ce mois");
        QVERIFY(!none.badge());
        QVERIFY(!none.findChild<QLabel*>("changeBadge"));
    }

    void kpiFigureIsMoney() {
        KpiCard card("Chiffre d'affaires", 1234567.5, KitIcon::Money, 0xFF16A34A);
        // The figure counts up once it is shown, so without this call the wait below would time
        // out.
        card.show();
        waitUntilSettled(card.figure());
        QCOMPARE(card.figure()->text(), QString("1 234 567.5 XOF")); // the money text, cents kept
    }

    // Whole quantities round ties away from zero, on both sides: 2.5 becomes 3 and -2.5 becomes
    // -3.
    void miniStatFigure_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("money");
        QTest::addColumn<QString>("text");
        QTest::newRow("2.5 whole") << 2.5 << false << "3";
        QTest::newRow("-2.5 whole") << -2.5 << false << "-3";
        QTest::newRow("1234 grouped") << 1234.0 << false << "1 234";
        QTest::newRow("money") << 2500.0 << true << "2 500 XOF";
    }

    void miniStatFigure() {
        QFETCH(double, value);
        QFETCH(bool, money);
        QFETCH(QString, text);
        MiniStat stat("Stock", value, KitIcon::Inventory, 0xFF2563EB, money);
        stat.show();
        waitUntilSettled(stat.figure());
        QCOMPARE(stat.figure()->text(), text);
    }

    // A figure's text drawn from glyphs shaped once per font gives the pixels of the text laid out
    // whole: kerning between neighbours, the raised minus, the ellipsis when the box is too narrow.
    void figureTextPixels_data() {
        QTest::addColumn<Figure>("figure");
        QTest::addColumn<QList<double>>("values");
        QTest::addColumn<qreal>("ratio");
        QList<double> counted;
        // 253 steps of three values make 759 figures. The uneven step varies the digits (7919,
        // 15838, 23757), 0.37 adds cents, and the third value brings in the minus and, for
        // quantities, a rounding tie.
        for (double v = 0; v <= 2000000; v += 7919)
            counted << v << v + 0.37 << -v - 0.5;
        // Values likely to upset formatting or spacing: signs on tiny amounts, runs of equal
        // digits, 1e19, which exceeds a 64-bit integer, and the two that are not finite.
        const QList<double> edges{0,
                                  0.01,
                                  -0.01,
                                  7,
                                  -7,
                                  77.7,
                                  1e15,
                                  -1e15,
                                  1e19,
                                  -98765432109.99,
                                  4747474.74,
                                  1111111.11,
                                  std::numeric_limits<double>::quiet_NaN(),
                                  std::numeric_limits<double>::infinity()};
        for (const qreal ratio : {1.0, 2.0}) {
            // Row names carry the ratio so that a failure at double density can be told from one
            // at normal density.
            const QByteArray at = ratio == 1.0 ? QByteArray() : QByteArray(" at 2x");
            QTest::newRow("tile money" + at) << Figure::tileMoney << counted << ratio;
            QTest::newRow("tile quantity" + at) << Figure::tileQuantity << counted << ratio;
            QTest::newRow("card money" + at) << Figure::cardMoney << counted << ratio;
            QTest::newRow("tile money, edges" + at) << Figure::tileMoney << edges << ratio;
            QTest::newRow("tile quantity, edges" + at) << Figure::tileQuantity << edges << ratio;
        }
    }
    void figureTextPixels() {
        QFETCH(Figure, figure);
        QFETCH(QList<double>, values);
        QFETCH(qreal, ratio);
        const QFont font = figureFont(figure);
        const int height = QFontMetrics(font).height();
        int fromGlyphs = 0;
        int quick = 0;
        for (const double value : values) {
            const QString text = figureText(figure, value);
            // Rounded up so that a box of this width holds the text. A natural width of 61.2 gives
            // 62, and the boxes below are then 92, 62, 61 and 20 wide.
            const int fits = int(std::ceil(naturalWidth(text, font)));
            // Room to spare, just enough, one pixel short (cut), far too little; an odd height
            // puts the line on a half pixel.
            const QList<QSize> boxes{QSize(fits + 30, height), QSize(fits, height + 3), QSize(fits - 1, height),
                                     QSize(fits / 3, height + 1)};
            for (const QSize box : boxes) {
                bool whole = false;
                bool glyphs = false;
                const QImage expected = drawn(text, font, box, ratio, FigureShaping::whole, &whole);
                const QImage actual = drawn(text, font, box, ratio, FigureShaping::perFont, &glyphs);
                // The reference must not come from the glyph path, or the comparison would set
                // that path against itself.
                QVERIFY(!whole);
                QVERIFY2(actual == expected, qPrintable(QStringLiteral("\"%1\" in %2 px").arg(text).arg(box.width())));
                fromGlyphs += glyphs;
            }
            // Digits, blanks, the point and the unit take the quick way whenever they fit; a minus
            // or a dash, raised beside figures, is laid out with its text.
            static const QRegularExpression plain(QStringLiteral("^[0-9 .A-Z]+$"));
            // Two of the four boxes, the first two, are wide enough. The narrow ones need an
            // ellipsis and are laid out whole.
            if (plain.match(text).hasMatch())
                quick += 2;
        }
        // Equal pixels alone would not reveal that the quick path had stopped being used, as both
        // ways would then be the same. The count does.
        QCOMPARE(fromGlyphs, quick);
    }

    void animatedNumberCountsFromZeroAndFromWhereItIs() {
        AnimatedNumber n(
            -500, [](double v) { return QString::number(qRound(v)); }, QFont(), Qt::black);
        // Before it is shown the number stands at 0, whatever its target.
        QCOMPARE(n.shownValue(), 0.0);
        n.show();
        QVERIFY(n.isAnimating());
        QVERIFY(QTest::qWaitFor([&n] { return n.shownValue() < 0; }, 2000)); // counts down
        waitUntilSettled(&n);
        QCOMPARE(n.text(), QString("-500"));
        n.setValue(100);
        QVERIFY(n.isAnimating());
        // Read right after the new target is set: a count restarted from 0 would fail here. One
        // unit of slack allows for a first small step.
        QVERIFY(n.shownValue() <= -499); // starts from the number shown
        waitUntilSettled(&n);
        QCOMPARE(n.text(), QString("100"));
    }

    // A figure that once was not finite follows the next sound value.
    void animatedNumberRecoversFromANonFiniteValue() {
        // The formatter receives non-finite values too, so it has to sort them out before
        // qRound(), which has no meaningful result for NaN.
        AnimatedNumber n(
            0, [](double v) { return std::isfinite(v) ? QString::number(qRound(v)) : QStringLiteral("—"); }, QFont(),
            Qt::black);
        n.show();
        // The dash is checked at once, without waitUntilSettled(), which could not succeed on NaN.
        n.setValue(std::numeric_limits<double>::quiet_NaN());
        QCOMPARE(n.text(), QStringLiteral("—"));
        // Blending from NaN yields NaN at each step, so the old value must not become the start of
        // the new count.
        n.setValue(1500);
        waitUntilSettled(&n);
        QCOMPARE(n.text(), QStringLiteral("1500"));
    }

    void fadeInUpProgress_data() {
        QTest::addColumn<int>("delay");
        QTest::addColumn<int>("elapsed");
        QTest::addColumn<double>("progress");
        QTest::newRow("no delay, start") << 0 << 0 << 0.0;
        QTest::newRow("no delay, end") << 0 << 450 << 1.0;
        QTest::newRow("delay 200, still waiting") << 200 << 200 << 0.0;
        // After the 200 ms delay, 225 of 450 ms have passed, so half the time. The curve is a
        // cubic that slows towards the end: 1 - (1 - 0.5)³ = 0.875.
        QTest::newRow("delay 200, halfway of 450") << 200 << 425 << 0.875;
        QTest::newRow("delay 200, ends at 650") << 200 << 650 << 1.0;
    }

    void fadeInUpProgress() {
        QFETCH(int, delay);
        QFETCH(int, elapsed);
        QFETCH(double, progress);
        // progressAt() takes the elapsed time first and the delay second, the reverse of the
        // table's columns.
        QCOMPARE(FadeInUp::progressAt(elapsed, delay), progress);
    }

    void fadeInUpMovesWithZeroDelay() {
        // Movement begins at once without a delay: 10 of 450 ms on the same curve is about 0.065.
        QVERIFY(FadeInUp::progressAt(10, 0) > 0);
        QWidget host;
        auto* child = new QLabel("Section");
        auto* fade = new FadeInUp(child, 0, 18, &host);
        // The host has no layout, so the fade gets its size by hand.
        fade->resize(200, 40);
        host.show();
        QVERIFY(QTest::qWaitFor([fade] { return fade->progress() == 1.0; }, 3000));
        // Once the fade has ended, the child must rest at the top with no offset left over.
        QCOMPARE(child->geometry().top(), 0);
    }

    // A card without a tap handler looks and hovers like one with it, and clicking it must simply
    // do nothing.
    void hoverCard() {
        int taps = 0;
        HoverCard tappable(new QLabel("A"), [&taps] { ++taps; });
        HoverCard inert(new QLabel("B"));
        for (HoverCard* card : {&tappable, &inert}) {
            card->resize(200, 100);
            card->show();
            QCOMPARE(card->cursor().shape(), Qt::PointingHandCursor);
            QVERIFY(!card->hovered());
            // Enter and leave events are sent directly, so the result does not depend on where the
            // real pointer is.
            QEnterEvent enter(QPointF(50, 50), QPointF(50, 50), QPointF(50, 50));
            QCoreApplication::sendEvent(card, &enter);
            QVERIFY(card->hovered());
            QEvent leave(QEvent::Leave);
            QCoreApplication::sendEvent(card, &leave);
            QVERIFY(!card->hovered());
            QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(50, 50));
        }
        // Both cards were clicked, but just one has the handler that counts.
        QCOMPARE(taps, 1);
    }

    // A hovered card's frame and shadow end inside the widget: whatever reached its edge would be
    // cut there as a hard grey band.
    void hoverShadowFadesBeforeTheEdge() {
        HoverCard card(new QLabel("A"));
        card.resize(900, 160);
        card.show();
        QEnterEvent enter(QPointF(50, 50), QPointF(50, 50), QPointF(50, 50));
        QCoreApplication::sendEvent(&card, &enter);
        QTest::qWait(400); // the hover animation has ended
        QImage image(card.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // Passing DrawChildren alone leaves out the window background. On the transparent image
        // the alpha at the edge then comes from what the card itself paints; a filled background
        // would make it opaque everywhere.
        card.render(&image, {}, {}, QWidget::DrawChildren);
        int edge = 0;
        // Top and bottom rows here, left and right columns below; the strongest alpha found on the
        // border is kept.
        for (int x = 0; x < image.width(); ++x)
            edge = std::max({edge, qAlpha(image.pixel(x, 0)), qAlpha(image.pixel(x, image.height() - 1))});
        for (int y = 0; y < image.height(); ++y)
            edge = std::max({edge, qAlpha(image.pixel(0, y)), qAlpha(image.pixel(image.width() - 1, y))});
        // Up to 2 of 255 is allowed, too faint to be seen as a band.
        QVERIFY2(edge <= 2, qPrintable(QString::number(edge)));
    }

    // The animation follows visibility, so a hidden placeholder does not keep waking the event
    // loop.
    void skeletonRunsOnlyWhileShown() {
        SkeletonBox box(60);
        QVERIFY(!box.isRunning());
        box.show();
        QVERIFY(box.isRunning());
        QCOMPARE(box.height(), 60);
        box.hide();
        QVERIFY(!box.isRunning());
    }

    void pillAndEmptyState() {
        StatusPill pill("Payée", 0xFF16A34A);
        QCOMPARE(pill.text(), QString("Payée"));
        QVERIFY(pill.sizeHint().width() > 20);
        EmptyState empty("<b>Aucun produit</b>");
        QCOMPARE(empty.messageLabel()->text(), QString("<b>Aucun produit</b>"));
        // The message may hold arbitrary characters, so tags are displayed as typed. A QLabel left
        // on automatic detection would render this one in bold.
        QCOMPARE(empty.messageLabel()->textFormat(), Qt::PlainText);
    }

    // In a card a little wider than its text, or narrow enough to wrap it, the
    // message gets every line it needs: nothing is cut below.
    void emptyStateMessageIsNeverCut_data() {
        QTest::addColumn<int>("width");
        QTest::newRow("one line") << 330;
        QTest::newRow("wrapped") << 120;
    }
    void emptyStateMessageIsNeverCut() {
        QFETCH(int, width);
        QWidget card;
        auto* column = new QVBoxLayout(&card);
        auto* empty = new EmptyState(QStringLiteral("Aucune vente pour le moment."));
        column->addWidget(empty);
        // The stretch takes the spare height, so the empty state gets what it asks for and no
        // more. Without it, a 400 px card could hide a size request that is too small.
        column->addStretch(1);
        card.resize(width, 400);
        card.show();
        QVERIFY(QTest::qWaitForWindowExposed(&card));
        QLabel* message = empty->messageLabel();
        // The height needed is worked out for the width the label really received, after wrapping.
        QVERIFY(message->height() >= message->heightForWidth(message->width()));
        // The label must be as wide as its text or, if the card is narrower, fill the card between
        // its margins. Doubling the left margin assumes the right one is equal.
        QVERIFY(message->width() >= std::min(message->fontMetrics().horizontalAdvance(message->text()),
                                             width - 2 * column->contentsMargins().left()));
    }
};

// Unlike the calculator's tests, these create widgets and use fonts, so they need the full
// application object.
QTEST_MAIN(TestFigureKit)
#include "tst_figure_kit.moc"
