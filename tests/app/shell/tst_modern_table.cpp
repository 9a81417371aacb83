/*
 * Exercises a table widget that builds its rows on demand, through real windows, simulated mouse
 * input and images of what it paints. Rows pass through three layers: the source model, which
 * calls a builder for each row it needs, then the shown rows, which pick a subset, then a sorting
 * proxy, which the view displays. Much of the checking is about keeping source row numbers right
 * across these layers and about not building, resetting or repainting more than a change needs.
 * Tests that read geometry or send clicks first show the window and wait until it is exposed. The
 * last tests paint straight into images, without a table.
 */
#include "shell/kit/band_paint.h"
#include "shell/kit/table_kit.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QMenu>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

using namespace tindrel::shell;

namespace {

// Five columns shared by most tests: 48 and 60 pixels fixed at the ends, and weights 4, 2 and 2
// between them. Tests address them by index, so column 1 is the name, 2 the stock and 4 the
// actions; reordering them breaks those tests.
QList<ListColumn> productColumns() {
    return {{"", 1, Qt::AlignLeft, 48},
            {"Catégorie", 4},
            {"Stock", 2, Qt::AlignRight},
            {"Statut", 2, Qt::AlignHCenter},
            {"", 1, Qt::AlignLeft, 60}};
}

// Builds row i of a product list and counts how often rows are built.
struct Rows {
    // Goes up once per builder call, so a row built twice counts twice.
    int built = 0;
    CellsBuilder builder(int offset = 0) {
        // The returned builder keeps a pointer to this object, so a Rows must outlive the table
        // that uses it. The tests declare it before the table for that reason.
        return [this, offset](int i) {
            ++built;
            // The stock is given both as text and as a sort value. As 7 and 100 share no factor,
            // (i * 7) % 100 differs for each of rows 0 to 99, which leaves sorting no ties to
            // settle.
            return QList<TableCell>{
                TableCell::image(QString()),
                CellText{QString("Produit %1").arg(i + offset), true, {}, Qt::AlignLeft, "Boissons"},
                TableCell(CellText{QString::number((i * 7) % 100)}).sortBy((i * 7) % 100),
                TableCell::pill("Payée", 0xFF16A34A), TableCell::actions()};
        };
    }
};

// The point is in viewport coordinates, the same ones visualRowRect() and the view's visualRect()
// give.
void press(ModernTable& t, QPoint at) {
    QTest::mouseClick(t.view()->viewport(), Qt::LeftButton, {}, at);
}

// The area a widget paints from now on.
class PaintSeen : public QObject {
public:
    explicit PaintSeen(QWidget* widget) { widget->installEventFilter(this); }
    // Grows with each paint event and is never cleared here; a test that wants a fresh start
    // assigns an empty region.
    QRegion region;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint)
            region += static_cast<QPaintEvent*>(event)->region();
        // The event goes on to the widget, so watching does not stop the painting.
        return false;
    }
};

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills the table whose rows the
// slot of the same name then fetches one at a time.
class TestModernTable : public QObject {
    Q_OBJECT
private slots:
    void headerInCapitalsAndEmptyBody() {
        ModernTable table(productColumns());
        table.resize(800, 400);
        table.show();
        QCOMPARE(table.itemCount(), 0);
        QCOMPARE(table.model()->headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QString("CATÉGORIE"));
        QCOMPARE(table.model()->headerData(0, Qt::Horizontal, Qt::DisplayRole).toString(), QString());
        QVERIFY(table.view()->horizontalHeader()->isVisible());
        // The header keeps its height with no row set, so an empty list still shows its column
        // titles.
        QCOMPARE(table.view()->horizontalHeader()->height(), ModernTable::kHeaderHeight);
    }

    void columnWidths_data() {
        QTest::addColumn<QList<ListColumn>>("columns");
        QTest::addColumn<QList<int>>("widths");
        // Of 800 pixels, 48 + 60 are fixed and 692 are left for weights 4 + 2 + 2 = 8. That gives
        // 692 * 4 / 8 = 346 and 692 * 2 / 8 = 173 twice, and the five widths add up to 800 again.
        QTest::newRow("fixed then flex shares") << productColumns() << QList<int>{48, 346, 173, 173, 60};
        // Fixed columns are not stretched: 100 + 200 leaves 500 pixels unused.
        QTest::newRow("all fixed leaves the rest empty")
            << QList<ListColumn>{{"A", 1, Qt::AlignLeft, 100}, {"B", 1, Qt::AlignLeft, 200}} << QList<int>{100, 200};
    }

    void columnWidths() {
        QFETCH(QList<ListColumn>, columns);
        QFETCH(QList<int>, widths);
        ModernTable table(columns);
        table.resize(800, 300);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        // The expected widths assume that no frame or scroll bar takes space from the viewport;
        // this check tells such a cause apart from wrong sharing.
        QCOMPARE(table.view()->viewport()->width(), 800);
        QCOMPARE(table.columnWidths(), widths);
    }

    // Numbers are fitted to their widest cell and never cut; when the row is short, the
    // columns that give way leave, the most dispensable first, and the name column shrinks.
    void fittedColumnsNeverCut_data() {
        QTest::addColumn<int>("width");
        QTest::addColumn<QStringList>("leftOut");
        QTest::newRow("wide: everything") << 1400 << QStringList{};
        QTest::newRow("laptop: dealer price leaves first") << 680 << QStringList{"Marchand"};
        QTest::newRow("narrow: then the date") << 560 << QStringList{"Marchand", "Ajouté le"};
    }
    void fittedColumnsNeverCut() {
        QFETCH(int, width);
        QFETCH(QStringList, leftOut);
        // The true flag marks columns fitted to their content. The number after it ranks those
        // that may leave, the higher first: Marchand with 2 goes before Ajouté le with 1. Stock
        // and Prix achat have no rank and must stay. The name column has no fitting, but a floor
        // of 150 pixels.
        const QList<ListColumn> columns{{"", 1, Qt::AlignLeft, 40.0},
                                        {"Produit", 5, Qt::AlignLeft, std::nullopt, false, 0, 150},
                                        {"Stock", 2, Qt::AlignHCenter, std::nullopt, true},
                                        {"Prix achat", 2, Qt::AlignRight, std::nullopt, true},
                                        {"Marchand", 2, Qt::AlignRight, std::nullopt, true, 2},
                                        {"Ajouté le", 2, Qt::AlignRight, std::nullopt, true, 1}};
        ModernTable table(columns);
        table.resize(width, 300);
        // A long pill far down the list, built only when it scrolls into view.
        const auto stock = [](int i) {
            return i == 500 ? QString("15 000 Kilogrammes (Kg)") : QString("%1 PC").arg(i);
        };
        // The widest price is in row 3, near the top, and the widest pill in row 500, so one
        // column's need is known early and the other's only once a distant row is built.
        table.setRows(600, [&](int i) {
            return QList<TableCell>{TableCell::check(),
                                    CellText{QString("Produit au nom assez long %1").arg(i), true},
                                    TableCell::pill(stock(i), 0xFF16A34A),
                                    CellText{i == 3 ? QString("1 250 000 XOF") : QString("900 XOF"), true},
                                    CellText{QString("1 000 XOF")},
                                    CellText{QString("17/10/2026")}};
        });
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        // Rows past the first screenfuls are built as they come into view; the columns follow.
        for (int row = 0; row < table.itemCount(); ++row)
            table.model()->cell(row, 0);
        // Lets work left to the event loop finish, so the widths read next take the late wide pill
        // into account.
        QCoreApplication::processEvents();

        const QList<int> widths = table.columnWidths();
        QStringList hidden;
        for (int c = 0; c < columns.size(); ++c) {
            // A column that left is recognised by its width of 0. Collecting labels in column
            // order makes the result comparable with leftOut, which is written in that order too.
            if (widths[c] == 0) {
                hidden << columns[c].label;
                continue;
            }
            // Only fitted columns promise to hold their content; the name column may shrink below
            // its text.
            if (!columns[c].fitContent)
                continue;
            for (int row = 0; row < table.itemCount(); ++row) {
                const TableCell& cell = table.model()->cell(row, c);
                QVERIFY2(widths[c] >= ModernTable::cellContentWidth(cell),
                         qPrintable(QString("%1 row %2: %3 < %4")
                                        .arg(columns[c].label)
                                        .arg(row)
                                        .arg(widths[c])
                                        .arg(ModernTable::cellContentWidth(cell))));
            }
        }
        QCOMPARE(hidden, leftOut);
        QVERIFY(widths[1] >= 150);
    }

    // The row menu opens under its button, and stays on the screen near its edges (a maximised window).
    void actionMenuStaysOnScreen_data() {
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<QPoint>("expected");
        // The menu is 220 by 300. Its left is 1000 + 44 - 220 = 824, which lines up the right
        // edges, and its top is 300 + 52 = 352, the bottom of the cell.
        QTest::newRow("mid screen: below, right edges aligned") << QRect(1000, 300, 44, 52) << QPoint(824, 352);
        // Below the cell the menu would run from 1052 to 1352, past the 1080 of the screen, so it
        // goes above: 1000 - 300 = 700.
        QTest::newRow("last row: above the cell") << QRect(1000, 1000, 44, 52) << QPoint(824, 700);
        // Lining up the right edges would give 1900 + 44 - 220 = 1724 and end at 1944, so the left
        // is held at 1920 - 220 = 1700.
        QTest::newRow("cell at the screen's right edge") << QRect(1900, 300, 44, 52) << QPoint(1700, 352);
        // Lining up would give 40 + 44 - 220 = -136, so the left is held at 0.
        QTest::newRow("cell near the left edge") << QRect(40, 300, 44, 52) << QPoint(0, 352);
    }
    void actionMenuStaysOnScreen() {
        QFETCH(QRect, anchor);
        QFETCH(QPoint, expected);
        const QRect screen(0, 0, 1920, 1080);
        const QSize menu(220, 300);
        const QPoint at = ModernTable::actionMenuPosition(anchor, menu, screen);
        QCOMPARE(at, expected);
        QVERIFY(screen.contains(QRect(at, menu)));
    }

    void rowsAreBuiltLazily() {
        Rows rows;
        ModernTable table(productColumns());
        table.resize(800, 400);
        table.setRows(20000, rows.builder());
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        QCoreApplication::processEvents();
        QCOMPARE(table.itemCount(), 20000);
        QVERIFY(rows.built > 0);
        // The bounds are loose on purpose of the check: they hold for a few screenfuls in a 400
        // pixel high table, whatever the exact row height, but not for a share of the 20000 rows.
        QVERIFY2(rows.built < 100, qPrintable(QString::number(rows.built)));
        // Never one widget per row.
        QVERIFY(table.view()->viewport()->findChildren<QWidget*>().size() < 5);
        table.view()->scrollToBottom();
        QCoreApplication::processEvents();
        // Jumping to the end must not build the rows skipped on the way; fewer than 200 in all
        // leaves room for the first rows and the last ones only.
        QVERIFY(rows.built < 200);
        QCOMPARE(table.model()->cell(19999, 1).text.text, QString("Produit 19999"));
    }

    void cellsBeyondColumnsIgnoredAndMissingOnesEmpty() {
        ModernTable table({{"A"}, {"B"}});
        table.setRows(1, [](int) { return QList<TableCell>{CellText{"a"}, CellText{"b"}, CellText{"c"}}; });
        QCOMPARE(table.model()->cell(0, 1).text.text, QString("b"));
        // The builder gives three cells for two columns. The third is dropped, and asking for it
        // gives an Empty cell rather than an out of range access.
        QCOMPARE(table.model()->cell(0, 2).kind, TableCell::Kind::Empty);
        ModernTable shortRows({{"A"}, {"B"}});
        shortRows.setRows(1, [](int) { return QList<TableCell>{CellText{"a"}}; });
        QCOMPARE(shortRows.model()->cell(0, 1).kind, TableCell::Kind::Empty);
    }

    void tapReportsSourceRowAfterSorting() {
        Rows rows;
        ModernTable table(productColumns());
        table.resize(800, 400);
        table.setRows(50, rows.builder());
        QList<int> taps;
        table.setOnRowTap([&taps](int row) { taps << row; });
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        QCOMPARE(table.view()->viewport()->cursor().shape(), Qt::PointingHandCursor);
        table.sortBy(2, Qt::DescendingOrder); // by stock value, numerically
        const int top = table.sourceRowAt(0);
        // The highest stock among rows 0 to 49 is 98, at row 14 (14 * 7 = 98); 99 would need row
        // 57. The check goes by value, so it does not repeat the row number.
        QCOMPARE((top * 7) % 100, 98);
        press(table, table.visualRowRect(0).center());
        // The press lands on visual row 0, yet the callback must receive the row number the
        // builder knows.
        QCOMPARE(taps, QList<int>{top});
    }

    void filterKeepsMatchingRows() {
        Rows rows;
        ModernTable table(productColumns());
        table.setRows(120, rows.builder());
        // The filter is in lower case while the cells say "Produit", so a match also shows that
        // case is ignored.
        table.setFilterText("produit 11");
        // 11 and 110..119
        QCOMPARE(table.visibleRowCount(), 11);
        table.setFilterText(QString());
        QCOMPARE(table.visibleRowCount(), 120);
    }

    // A list's filter shows the rows it lets through without building any row again;
    // taps, checks and sorting still speak of source rows.
    void shownRowsKeepBuiltRows() {
        Rows rows;
        ModernTable table(productColumns());
        table.resize(800, 400);
        // The testers go on before any rows are set, so they follow every later change. Fatal
        // makes a broken model signal abort the run at the point where it happens.
        QAbstractItemModelTester shownTester(table.shownRows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        QAbstractItemModelTester sortedTester(table.proxy(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        table.setRows(100, rows.builder());
        QList<int> taps;
        table.setOnRowTap([&taps](int row) { taps << row; });
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        const int builtBefore = rows.built;

        // The order given is the order shown. 250 is beyond the 100 rows and -1 is below 0, so
        // both are dropped and 90, 3, 41 remain.
        table.setShownRows({90, 3, 41, 250, -1});
        QCOMPARE(table.visibleRowCount(), 3); // out of range left out
        QCOMPARE(table.sourceRowAt(0), 90);
        QCOMPARE(table.shownCell(2, 1).text.text, QString("Produit 41"));
        press(table, table.visualRowRect(1).center());
        QCOMPARE(taps, QList<int>{3});
        // Source row 3 was built already; 90 and 41 are built as shown, once.
        QCoreApplication::processEvents();
        QVERIFY(rows.built <= builtBefore + 2);
        const int builtShown = rows.built;
        table.setShownRows({3});
        // Rows 90 and 41 leave the shown list and come back; an unchanged build count shows that
        // built rows are kept while they are not shown.
        table.setShownRows({90, 3, 41});
        QCoreApplication::processEvents();
        QCOMPARE(rows.built, builtShown);

        // Sorting orders the shown rows only: stock 90*7%100 = 30, 3*7 = 21, 41*7%100 = 87.
        // The columns keep their widths and a tap still names the source row.
        const QList<int> widths = table.columnWidths();
        table.sortBy(2, Qt::DescendingOrder);
        QCOMPARE(table.visibleRowCount(), 3);
        QCOMPARE(table.sourceRowAt(0), 41);
        QCOMPARE(table.sourceRowAt(2), 3);
        QCOMPARE(table.columnWidths(), widths);
        taps.clear();
        press(table, table.visualRowRect(0).center());
        QCOMPARE(taps, QList<int>{41});
        // A row colour change reaches the shown rows.
        table.setRowColor(
            [](int row) -> std::optional<QColor> { return row == 41 ? std::optional<QColor>(Qt::red) : std::nullopt; });
        // The sort is still on, so proxy row 0 is source row 41. Reading the colour through the
        // proxy checks that the role passes through both layers above the source model.
        QCOMPARE(table.proxy()->index(0, 0).data(ModernTableModel::RowColorRole).value<QColor>(), QColor(Qt::red));
        // Column -1 ends the sorting, so the shown rows are back in their own order for what
        // follows.
        table.sortBy(-1);

        table.showAllRows();
        QCOMPARE(table.visibleRowCount(), 100);
        // An empty list means no row at all here; only showAllRows() brings back every row.
        table.setShownRows({});
        QCOMPARE(table.visibleRowCount(), 0);
        // New rows show every row again.
        table.setRows(7, rows.builder());
        QCOMPARE(table.visibleRowCount(), 7);
        QVERIFY(table.shownRows()->showsAllRows());
    }

    // A change of the shown rows is told in place: rows removed or added at the end and the
    // others changed, never a reset, so the view keeps its per-row state (its vertical header)
    // instead of building it again for every row. An empty list stands for every row.
    void shownRowsChangeInPlace_data() {
        QTest::addColumn<QList<int>>("before");
        QTest::addColumn<QList<int>>("after");
        QTest::addColumn<QList<int>>("removed");  // first, last; empty: none
        QTest::addColumn<QList<int>>("inserted"); // first, last; empty: none
        QTest::addColumn<int>("changed");         // rows told their data changed, from row 0
        // Out of 10 rows, 3 stay: rows 3 to 9 are removed and rows 0 to 2 now show other records.
        QTest::newRow("narrower") << QList<int>{} << QList<int>{1, 3, 5} << QList<int>{3, 9} << QList<int>{} << 3;
        // The reverse: 3 rows grow to 10, so rows 3 to 9 are inserted and the first 3 are told as
        // changed.
        QTest::newRow("wider") << QList<int>{1, 3, 5} << QList<int>{} << QList<int>{} << QList<int>{3, 9} << 3;
        QTest::newRow("as many") << QList<int>{1, 3} << QList<int>{2, 4} << QList<int>{} << QList<int>{} << 2;
        // -1 is out of range, so it stands for a list that shows nothing, which an empty list
        // cannot do in this table. Both rows go and none is left to change.
        QTest::newRow("none left") << QList<int>{1, 3} << QList<int>{-1} << QList<int>{0, 1} << QList<int>{} << 0;
    }
    void shownRowsChangeInPlace() {
        QFETCH(QList<int>, before);
        QFETCH(QList<int>, after);
        QFETCH(QList<int>, removed);
        QFETCH(QList<int>, inserted);
        QFETCH(int, changed);
        Rows rows;
        ModernTable table(productColumns());
        table.resize(800, 400);
        QAbstractItemModelTester tester(table.shownRows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        table.setRows(10, rows.builder());
        // Turns the data table's convention into calls: an empty list would otherwise hide every
        // row instead of showing them all.
        const auto show = [&table](const QList<int>& shown) {
            if (shown.isEmpty())
                table.showAllRows();
            else
                table.setShownRows(shown);
        };
        show(before);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        // The spies are created after the first list is in place, so they record only the change
        // from before to after.
        QSignalSpy resets(table.shownRows(), &QAbstractItemModel::modelReset);
        QSignalSpy removes(table.shownRows(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserts(table.shownRows(), &QAbstractItemModel::rowsInserted);
        QSignalSpy changes(table.shownRows(), &QAbstractItemModel::dataChanged);

        show(after);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(removes.count(), removed.isEmpty() ? 0 : 1);
        // rowsRemoved and rowsInserted carry the parent, the first and the last row, so the range
        // is in arguments 1 and 2.
        if (!removed.isEmpty())
            QCOMPARE((QList<int>{removes[0][1].toInt(), removes[0][2].toInt()}), removed);
        QCOMPARE(inserts.count(), inserted.isEmpty() ? 0 : 1);
        if (!inserted.isEmpty())
            QCOMPARE((QList<int>{inserts[0][1].toInt(), inserts[0][2].toInt()}), inserted);
        QCOMPARE(changes.count(), changed > 0 ? 1 : 0);
        if (changed > 0) {
            QCOMPARE(changes[0][0].toModelIndex().row(), 0);
            // dataChanged carries the top left and the bottom right index. With 3 changed rows the
            // last is row 2, and the column check that follows requires whole rows to be covered.
            QCOMPARE(changes[0][1].toModelIndex().row(), changed - 1);
            QCOMPARE(changes[0][1].toModelIndex().column(), int(productColumns().size()) - 1);
        }
        const QList<int> expected = after.isEmpty()           ? QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}
                                    : after == QList<int>{-1} ? QList<int>{}
                                                              : after;
        QCOMPARE(table.visibleRowCount(), int(expected.size()));
        // The header's own section count must follow too; it would lag behind if a row signal were
        // missed.
        QCOMPARE(table.view()->verticalHeader()->count(), int(expected.size()));
        for (int i = 0; i < expected.size(); ++i) {
            QCOMPARE(table.sourceRowAt(i), expected[i]);
            QCOMPARE(table.shownCell(i, 1).text.text, QString("Produit %1").arg(expected[i]));
        }

        // Once the table sorts, the sorting proxy over the shown rows orders them again at each change.
        table.sortBy(2, Qt::AscendingOrder);
        // Drops what sorting itself may have recorded, so the single reset counted below comes
        // from setShownRows() alone. With sorting on, the change is told as a reset and no longer
        // in place.
        resets.clear();
        table.setShownRows({7, 8});
        QCOMPARE(resets.count(), 1);
        QCOMPARE(table.visibleRowCount(), 2);
    }

    // A search keystroke repaints the rows on screen that show another record, or none
    // now, not the rows that stay nor the header.
    void changedRowsAloneRepaint() {
        Rows rows;
        ModernTable table(productColumns());
        table.resize(800, 400);
        table.setRows(100, rows.builder());
        table.setShownRows({0, 1, 2, 3, 4});
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        // Lets the first paints finish; otherwise they would be recorded as if the change had
        // caused them.
        QTest::qWait(50);
        // Row 1 shows the same record before and after, row 3 goes from record 3 to 40, and row 4
        // is left without one. The rectangles are taken now because row 4 is about to disappear.
        const QRect kept = table.visualRowRect(1);
        const QRect changed = table.visualRowRect(3);
        const QRect emptied = table.visualRowRect(4);
        // Row 4 must lie wholly inside the viewport, or its repaint could not be seen.
        QVERIFY(emptied.bottom() < table.view()->viewport()->height());
        PaintSeen body(table.view()->viewport());
        PaintSeen header(table.view()->horizontalHeader()->viewport());

        table.setShownRows({0, 1, 2, 40});
        QTRY_VERIFY(!body.region.isEmpty());
        // The wait above ends at the first paint; 20 ms more let a late one arrive before the
        // checks that something was not painted.
        QTest::qWait(20);
        QCOMPARE(table.sourceRowAt(3), 40);
        QVERIFY(body.region.contains(changed.center()));
        QVERIFY(body.region.contains(emptied.center()));
        QVERIFY(!body.region.intersects(kept));
        // A model reset or a new column layout would be likely to repaint the header as well, so
        // an untouched header confirms the narrow update.
        QVERIFY(header.region.isEmpty());

        // Erasing back: the same rows change again.
        body.region = QRegion();
        table.setShownRows({0, 1, 2, 3, 4});
        QTRY_VERIFY(body.region.contains(emptied.center()));
        QVERIFY(body.region.contains(changed.center()));
        QVERIFY(!body.region.intersects(kept));
        QCOMPARE(table.sourceRowAt(4), 4);
    }

    // On the colour it lies on, the table paints that colour itself, rows or none, the
    // hovered row blended as on the card: changed rows repaint without what lies beneath.
    void onItsBackgroundRowsRepaintAlone() {
        const QColor card = QColor::fromRgba(0xFFF4F6FA);
        Rows rows;
        QWidget page;
        page.setAutoFillBackground(true);
        QPalette palette = page.palette();
        // The page is filled with the very colour later given to the table, so both ways of
        // painting can be compared pixel by pixel.
        palette.setColor(QPalette::Window, card);
        page.setPalette(palette);
        auto* layout = new QVBoxLayout(&page);
        layout->setContentsMargins(10, 10, 10, 10);
        auto* table = new ModernTable(productColumns(), &page);
        layout->addWidget(table);
        table->setRows(100, rows.builder());
        table->setShownRows({0, 1, 2});
        page.resize(820, 420);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QTest::mouseMove(table->view()->viewport(), table->visualRowRect(1).center());
        // The highlight eases in. Waiting for its full level makes both grabs show the same stage,
        // and includes a blended row in the comparison.
        QTRY_COMPARE(table->hoverLevel(1), 1.0);
        const QImage seeThrough = page.grab().toImage();

        table->setBackground(card);
        QWidget* viewport = table->view()->viewport();
        // This attribute tells Qt that the widget paints all its pixels, so what lies beneath is
        // not drawn first. It holds only if the table fills the area without rows too, which the
        // pixel below the last row checks.
        QVERIFY(viewport->testAttribute(Qt::WA_OpaquePaintEvent));
        QCOMPARE(page.grab().toImage(), seeThrough);
        const QPoint belowRows = table->visualRowRect(2).bottomLeft() + QPoint(5, 20);
        QCOMPARE(viewport->grab().toImage().pixelColor(belowRows), card);

        QTest::qWait(50);
        PaintSeen rowsPainted(viewport);
        // Watches the page itself: with the table see-through, repainting a row would also need
        // the page behind it.
        PaintSeen beneath(&page);
        table->setShownRows({0, 1, 40});
        QTRY_VERIFY(rowsPainted.region.contains(table->visualRowRect(2).center()));
        QTest::qWait(20);
        QVERIFY(beneath.region.isEmpty());

        table->setBackground(QColor()); // see-through again
        QVERIFY(!viewport->testAttribute(Qt::WA_OpaquePaintEvent));
    }

    void withoutTapRowsHighlightButKeepPointer() {
        Rows rows;
        ModernTable table(productColumns());
        table.resize(800, 400);
        table.setRows(5, rows.builder());
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        QVERIFY(table.view()->viewport()->cursor().shape() != Qt::PointingHandCursor);
        const QPoint inRow1 = table.visualRowRect(1).center();
        QTest::mouseMove(table.view()->viewport(), inRow1);
        // Hovering works without a tap callback; only the pointer shape depends on one.
        QTRY_COMPARE(table.hoveredRow(), 1);
        QTRY_COMPARE(table.hoverLevel(1), 1.0); // eased in
        press(table, inRow1);                   // nothing happens, nothing breaks
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(table.view()->viewport(), &leave);
        QCOMPARE(table.hoveredRow(), -1);
        // Read straight after the leave event, before the event loop runs, so the fade has not had
        // time to end. The hovered row itself is already -1.
        QVERIFY(table.hoverLevel(1) > 0); // fading out, not cut
        QTRY_COMPARE(table.hoverLevel(1), 0.0);
    }

    void rowColourGivesRestingBackground() {
        ModernTable table({{"A"}});
        table.setRows(3, [](int i) { return QList<TableCell>{CellText{QString::number(i)}}; });
        table.setRowColor([](int row) -> std::optional<QColor> {
            if (row == 1)
                return QColor::fromRgba(0xFFFEF2F2);
            return std::nullopt;
        });
        const auto color = [&table](int row) {
            return table.model()->index(row, 0).data(ModernTableModel::RowColorRole);
        };
        // A row without a colour gives an invalid QVariant, which differs from any colour, even a
        // transparent one.
        QVERIFY(!color(0).isValid());
        QCOMPARE(color(1).value<QColor>(), QColor::fromRgba(0xFFFEF2F2));
    }

    void actionsCellOpensMenuWithValues() {
        Rows rows;
        ModernTable table(productColumns());
        table.resize(800, 400);
        table.setRows(3, rows.builder());
        int tapped = 0;
        table.setOnRowTap([&tapped](int) { ++tapped; });
        QString chosen;
        int chosenRow = -1;
        table.setActions(
            [](int) {
                return QList<ActionItem>{actionItem("edit", KitIcon::Edit, "Modifier"), actionDivider(),
                                         actionItem("delete", KitIcon::Delete, "Supprimer", 0xFFDC2626)};
            },
            [&](int row, const QString& value) {
                chosenRow = row;
                chosen = value;
            });
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        // Set before the press, because the checks right after press() expect the choice to be
        // made already: the timer must fire while the click is still being handled and the menu is
        // open.
        QTimer::singleShot(0, [] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            // The divider counts as an action, so "delete" is at index 2. It is triggered there
            // and its value, not its label, must reach the callback.
            QCOMPARE(menu->actions().size(), 3);
            QVERIFY(menu->actions().at(1)->isSeparator());
            menu->actions().at(2)->trigger();
            menu->close();
        });
        // The view displays the proxy, so visualRect() needs a proxy index; one from the source
        // model would not belong to the view.
        const QRect actionsCell = table.view()->visualRect(table.proxy()->index(2, 4));
        press(table, actionsCell.center());
        QCOMPARE(chosen, QString("delete"));
        QCOMPARE(chosenRow, 2);
        QCOMPARE(tapped, 0); // the menu button is not a row tap
    }

    // A pill, a badge or a picture under its rounded clip drawn a few lines at a time gives the
    // pixels of the same drawn in one pass: on a row's veil, inside a paint event's clip or not.
    void bandsKeepPixels_data() {
        QTest::addColumn<int>("shape");
        QTest::addColumn<int>("format");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<bool>("clipped");
        // The numbers index the boxes in bandsKeepPixels() and choose the drawing there, so the
        // two lists must stay in step. Four shapes, two formats, two ratios and two clip states
        // make 32 rows.
        const QList<QPair<QByteArray, int>> shapes{{"pill", 0}, {"tall pill", 1}, {"badge", 2}, {"picture", 3}};
        for (const auto& [name, shape] : shapes)
            for (const int format : {int(QImage::Format_RGB32), int(QImage::Format_ARGB32_Premultiplied)})
                for (const qreal ratio : {1.0, 2.0})
                    for (const bool clipped : {false, true})
                        QTest::addRow("%s, format %d, at %gx%s", name.constData(), format, ratio,
                                      clipped ? ", clipped" : "")
                            << shape << format << ratio << clipped;
    }
    void bandsKeepPixels() {
        QFETCH(int, shape);
        QFETCH(int, format);
        QFETCH(qreal, ratio);
        QFETCH(bool, clipped);
        QImage picture(QSize(36, 36) * ratio, QImage::Format_ARGB32_Premultiplied);
        // The colour changes from pixel to pixel, so a line shifted or drawn twice at the edge of
        // a band shows up in the comparison.
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, qRgb(x * 3, 255 - y * 3, (x * y) % 256));
        // The image holds 36 * ratio pixels a side but must be drawn 36 units wide, the size of
        // its box, at both ratios.
        picture.setDevicePixelRatio(ratio);
        const QRect boxes[] = {QRect(10, 40, 140, 24), QRect(20, 30, 180, 30), QRect(60, 30, 34, 34),
                               QRect(30, 35, 36, 36)};
        const QRect box = boxes[shape];
        const auto drawn = [&](bool banded) {
            QImage image(QSize(220, 120) * ratio, QImage::Format(format));
            image.setDevicePixelRatio(ratio);
            image.fill(QColor::fromRgba(0xFFF8FAFC));
            QPainter p(&image);
            if (clipped) // two rows repainted, the gap between them left alone
                p.setClipRegion(QRegion(0, 0, 220, 50) + QRegion(0, 60, 220, 60));
            p.fillRect(QRect(0, 0, 220, 120), QColor::fromRgba(0x332563EB));
            p.setRenderHint(QPainter::Antialiasing);
            p.setPen(Qt::NoPen);
            // The brush is translucent on purpose of the comparison: a line covered by two bands
            // would come out stronger than in one pass.
            p.setBrush(QColor::fromRgba(0x1F16A34A));
            const auto draw = [&] {
                if (shape == 2) {
                    p.drawEllipse(box);
                } else if (shape == 3) {
                    // The banded run may call draw several times on the same painter, so the clip
                    // set here must not carry over to the next call.
                    p.save();
                    QPainterPath clip;
                    clip.addRoundedRect(QRectF(box), 8, 8);
                    // Intersecting keeps the clip already set, both the one of the paint event and
                    // that of the band; replacing it would draw the whole picture every time.
                    p.setClipPath(clip, Qt::IntersectClip);
                    p.fillRect(box, QColor(0x80, 0x80, 0x80, 80));
                    p.drawImage(box.topLeft(), picture);
                    p.restore();
                } else {
                    // A radius of half the height makes the ends full half circles: 12 for the 24
                    // high pill, 15 for the 30 high one.
                    p.drawRoundedRect(QRectF(box), box.height() / 2.0, box.height() / 2.0);
                }
            };
            if (banded)
                drawInBands(&p, box, draw);
            else
                draw();
            // Painting must end before the image is returned and compared, while the painter still
            // exists in this scope.
            p.end();
            return image;
        };
        QCOMPARE(drawn(true), drawn(false));
    }

    void cellTextKeepsSecondLineOnlyWhenGiven() {
        const CellText single{"Nom", false, {}, Qt::AlignRight, ""};
        QVERIFY(single.sub.isEmpty());
        QImage image(200, 52, QImage::Format_ARGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        // The painting function needs only a painter and a rectangle, so its alignment is checked
        // without a table or a window.
        ModernTableDelegate::paintText(&p, image.rect(), CellText{"Nom", true, {}, Qt::AlignRight, "sous-titre"});
        p.end();
        // Right-aligned lines leave the left part of the cell blank.
        bool leftBlank = true;
        // The first 60 of 200 columns must stay white on every line. This covers the title and the
        // line under it together: one drawn from the left would mark them.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < 60; ++x)
                if (image.pixel(x, y) != qRgb(255, 255, 255))
                    leftBlank = false;
        QVERIFY(leftBlank);
    }
};

// Creates the QApplication these widgets need and runs the slots. The .moc include below belongs
// to it, as the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(TestModernTable)
#include "tst_modern_table.moc"
