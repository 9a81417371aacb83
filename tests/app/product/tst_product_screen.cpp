/*
 * Drives the real catalogue screen in a shown window against a cloud fixture, and checks both what
 * the screen shows and what the server holds afterwards. A test usually seeds products over HTTP,
 * calls open() to build a screen that reads them, acts on it, then looks at the screen, the toast,
 * the request log or the stored record. The signed-in owner, the session and the window are shared
 * by the whole run, so init() wipes the products, the faults and the sub-user flag before each
 * test. Actions that ask for confirmation are tasks: start them, answer the dialog, then await
 * them.
 */
#include "app_harness.h"
#include "core/session.h"
#include "core/util/clock.h"
#include "core/util/dates.h"
#include "provider/providers.h"
#include "repository/load_progress.h"
#include "screens/product/product_screen.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/kit/figure_kit.h"
#include "shell/kit/load_progress_notice.h"
#include "shell/kit/table_kit.h"
#include "shell/overlay/app_overlay.h"
#include "test_window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

using namespace tindrel;
using namespace tindrel::shell;

namespace {

// Tests fill this by position, so a new field belongs at the end. Stock and prices are texts,
// which lets a test store unreadable ones such as "abc" or "NaN".
struct Seed {
    QString key;
    QString name;
    QString stock;
    QString category = "Boissons";
    QString brand;
    QString sale = "1000";
    QString purchase = "800";
    // A JSON value rather than an int, because the stored field can be a number or a text:
    // moveFirst() writes it as text.
    QJsonValue time = 0;
    QString createAt;
};

// Writes the whole record, with the fields a test does not vary left empty or fixed. The code is
// made from the key, so key "t" gives "C-t", which the search test looks for.
QByteArray productJson(const Seed& s) {
    QJsonObject o{{"productName", s.name},
                  {"productCategory", s.category},
                  {"size", ""},
                  {"color", ""},
                  {"weight", ""},
                  {"capacity", ""},
                  {"type", ""},
                  {"warranty", ""},
                  {"brandName", s.brand},
                  {"productCode", "C-" + s.key},
                  {"productStock", s.stock},
                  {"productUnit", "Pièces (PC)"},
                  {"productSalePrice", s.sale},
                  {"productPurchasePrice", s.purchase},
                  {"productDiscount", ""},
                  {"productWholeSalePrice", ""},
                  {"productDealerPrice", ""},
                  {"productManufacturer", ""},
                  {"productPicture", ""},
                  {"serialNumber", QJsonArray()},
                  {"productContext", QJsonValue::Null},
                  {"time", s.time},
                  {"createAt", s.createAt}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// Counts the style changes of the widgets it watches.
struct StyleChanges : QObject {
    int count = 0;
    // Returning false lets the event go on to its widget, so watching changes nothing. A filter
    // sees only the events of the objects it is installed on, hence the loops that install it
    // widget by widget.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::StyleChange)
            ++count;
        return false;
    }
};

} // namespace

// The catalogue against tindrel-cloud: figures, filters, selection and its writes.
class TestProductScreen : public QObject {
    Q_OBJECT
private slots:
    // Runs once, before the tests. The app has to be up before the sign-in, and the account
    // obtained here supplies the uid and token that url() puts in each address.
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        showWithOverlay(m_window, {1400, 900});
        m_owner = m_app.signInNewOwner();
        QVERIFY2(m_owner.valid(), qPrintable(m_app.errorString()));
        session().isSubUser = false;
    }

    // Runs before each test and before each row of a data-driven one. Faults are cleared first, so
    // that one left armed by the previous test cannot refuse the delete that follows. Without a
    // key, url() names the whole product node.
    void init() {
        session().isSubUser = false;
        QVERIFY(m_app.cloud().clearFaults());
        QCOMPARE(m_app.cloud().del(url()).status, 200);
    }

    void emptyCatalogue() {
        auto screen = open();
        QCOMPARE(screen->countPillText(), QString("0"));
        // The five figures are, in order: number of products, units in stock, purchase value, sale
        // value, and sale less purchase.
        QCOMPARE(screen->figureValues(), (QList<double>{0, 0, 0, 0, 0}));
        QCOMPARE(screen->chip(StockFilter::all)->text(), QString("Tous (0)"));
        // This chip carries no count, unlike the other three.
        QCOMPARE(screen->chip(StockFilter::inStock)->text(), QString("En stock"));
        QCOMPARE(screen->chip(StockFilter::low)->text(), QString::fromUtf8("Stock bas ≤ 5 (0)"));
        QCOMPARE(screen->chip(StockFilter::out)->text(), QString("Rupture (0)"));
        QCOMPARE(screen->shownCount(), 0);
        QVERIFY(screen->findChild<EmptyState*>() != nullptr);
        QVERIFY(!screen->resetVisible());
    }

    void figuresChipsAndPills() {
        // One product for each stock state, plus one whose stock cannot be read. The last argument
        // is "time", which sets the order on screen: 4, 3, 2, 1 gives Sucre, Eau, Jus, Riz.
        seed({{"a", "Eau", "10", "Boissons", "Kirène", "500", "300", 3},
              {"b", "Jus", "5", "Boissons", "", "1000", "700", 2},  // equal to the threshold: low
              {"c", "Riz", "0", "Céréales", "", "2000", "1500", 1}, // out
              {"d", "Sucre", "abc", "null", "", "700", "600", 4}}); // unreadable: out
        auto screen = open();
        QCOMPARE(screen->shownCount(), 4);
        QCOMPARE(screen->chip(StockFilter::all)->text(), QString("Tous (4)"));
        QCOMPARE(screen->chip(StockFilter::low)->text(), QString::fromUtf8("Stock bas ≤ 5 (1)"));
        QCOMPARE(screen->chip(StockFilter::out)->text(), QString("Rupture (2)"));
        // Units 15; purchase 10*300 + 5*700; sale 10*500 + 5*1000.
        QCOMPARE(screen->figureValues(), (QList<double>{4, 15, 6500, 10000, 3500}));
        // Newest first by "time".
        QCOMPARE(names(screen->shownProducts()), (QStringList{"Sucre", "Eau", "Jus", "Riz"}));

        // Rows follow the newest-first order, so 0 is Sucre and 3 is Riz. Column 3 holds the
        // category with the brand beneath it, column 4 the stock pill.
        ModernTable* table = screen->table();
        QCOMPARE(table->model()->cell(1, 4).pillText, QString::fromUtf8("10 Pièces (PC)"));
        QCOMPARE(table->model()->cell(1, 4).pillColor, QColor::fromRgba(0xFF16A34A));
        // Jus, at 5, sits exactly on the threshold and gets the amber pill, while Eau at 10 is
        // green.
        QCOMPARE(table->model()->cell(2, 4).pillColor, QColor::fromRgba(0xFFF59E0B));
        QCOMPARE(table->model()->cell(0, 4).pillText, QString("Rupture"));
        QCOMPARE(table->model()->cell(3, 4).pillText, QString("Rupture"));
        // The category stored as the word "null" is shown as a dash.
        QCOMPARE(table->model()->cell(0, 3).text.text, QString::fromUtf8("—"));
        QCOMPARE(table->model()->cell(1, 3).text.sub, QString::fromUtf8("Kirène"));

        // Chip counts follow the whole list whatever the filters; the pill follows the shown list.
        screen->setStockFilter(StockFilter::low);
        QCOMPARE(names(screen->shownProducts()), QStringList{"Jus"});
        QCOMPARE(screen->countPillText(), QString("1"));
        QCOMPARE(screen->chip(StockFilter::out)->text(), QString("Rupture (2)"));
        screen->setStockFilter(StockFilter::out);
        QCOMPARE(names(screen->shownProducts()), (QStringList{"Sucre", "Riz"}));
        // The three states exclude each other: Jus has 5 units, yet it is low and so not listed as
        // in stock.
        screen->setStockFilter(StockFilter::inStock);
        QCOMPARE(names(screen->shownProducts()), QStringList{"Eau"});
        QVERIFY(screen->resetVisible());
        screen->reset();
        QCOMPARE(screen->shownCount(), 4);
        QVERIFY(!screen->resetVisible());

        // A stored threshold replaces the default.
        screen->setThreshold(10);
        // At 10 both Eau (10) and Jus (5) are low. Riz and Sucre, with nothing in stock, still
        // count as out and not as low.
        QCOMPARE(screen->chip(StockFilter::low)->text(), QString::fromUtf8("Stock bas ≤ 10 (2)"));
    }

    // A stock or price that reads as not finite counts 0 on the cards; once it is mended and the
    // list read again, the cards follow.
    void nonFiniteReadingsCountZeroAndTheCardsFollowTheFix() {
        // 1e309 is too large for a double, so it overflows just as the texts "Infinity" and "NaN"
        // are not finite. Only Jus adds to the sums: 5 units, 5*700 = 3500 and 5*1000 = 5000. Eau
        // still counts as a product, hence the 2.
        seed({{"a", "Eau", "1e309", "Boissons", "", "Infinity", "NaN", 2},
              {"b", "Jus", "5", "Boissons", "", "1000", "700", 1}});
        auto screen = open();
        QCOMPARE(screen->figureValues(), (QList<double>{2, 5, 3500, 5000, 1500}));
        // Reads the text drawn on the cards, which can lag behind figureValues(), so both are
        // checked.
        const auto cardTexts = [&screen] {
            QStringList out;
            for (AnimatedNumber* n : screen->findChildren<AnimatedNumber*>())
                out << n->text();
            return out;
        };
        // Taking the dashes out leaves the joined text unchanged only when there were none, so
        // this waits until no card shows a dash.
        QVERIFY(QTest::qWaitFor([&] { return cardTexts().join('|') == cardTexts().join('|').remove("—"); }, 3000));

        // Writing under the same key replaces Eau alone; Jus stays on the server from the first
        // seeding.
        seed({{"a", "Eau", "10", "Boissons", "", "500", "300", 2}});
        productProvider().invalidate();
        // Units are awaited first, as the sign that the new list has arrived: 10 + 5 = 15. The
        // other figures are compared only after that.
        QVERIFY(QTest::qWaitFor([&] { return screen->figureValues().value(1) == 15; }, 10000));
        QCOMPARE(screen->figureValues(), (QList<double>{2, 15, 6500, 10000, 3500}));
        QVERIFY(QTest::qWaitFor(
            [&] {
                const QStringList texts = cardTexts();
                return texts.contains(MiniStat::figureText(10000, true)) && !texts.join('|').contains("—");
            },
            5000));
    }

    void search_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        // Thé matches by its sale price, 1200, and Café by its purchase price, 312.
        QTest::newRow("price text") << "12" << QStringList{"Thé", "Café"};
        QTest::newRow("name, any case") << "CAF" << QStringList{"Café"};
        QTest::newRow("brand") << "nestl" << QStringList{"Café"};
        QTest::newRow("code") << "c-t" << QStringList{"Thé"};
        QTest::newRow("category") << "épic" << QStringList{"Thé", "Café"};
        // "cafe" alone finds the product, so accents are not what fails here: no single field
        // holds both words, the first being in the name and the second in the brand.
        QTest::newRow("accents typed plain") << "cafe nestle" << QStringList{};
        QTest::newRow("name typed without accent") << "cafe" << QStringList{"Café"};
        QTest::newRow("capitals without accent") << "EPICERIE" << QStringList{"Thé", "Café"};
        QTest::newRow("words with an accent dropped") << "sac a main" << QStringList{QString::fromUtf8("Sac à main")};
        // Accents are folded on both sides, in the typed text as well as in the stored one.
        QTest::newRow("accent typed, none stored") << QString::fromUtf8("fèr") << QStringList{"Fer"};
        QTest::newRow("nothing") << "zzz" << QStringList{};
    }
    void search() {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        // The falling times 2, 1, 0, -1 fix the order in which the expected names are listed.
        seed({{"t", "Thé", "3", "Épicerie", "", "1200", "900", 2},
              {"k", "Café", "3", "Épicerie", "Nestlé", "500", "312", 1},
              {"s", "Sac à main", "3", "Maroquinerie", "", "8000", "5000", 0},
              {"f", "Fer", "3", "Quincaillerie", "", "300", "200", -1}});
        auto screen = open();
        screen->setSearchText(text);
        QCOMPARE(names(screen->shownProducts()), expected);
    }

    // The loading notice counts what the catalogue's reader announces, and only for its node.
    void loadingNoticeFollowsTheReader() {
        seed({{"t", "Thé", "3", "Épicerie", "", "1200", "900", 2},
              {"k", "Café", "3", "Épicerie", "Nestlé", "500", "312", 1}});
        auto screen = open();
        QCOMPARE(screen->loadProgress()->count(), 2);
        // The progress signal is shared by all readers, so 99 records announced for another node
        // must leave this notice at 2.
        emit repository::LoadProgress::instance().recordsRead(QStringLiteral("Sales Transition"), 99);
        QCOMPARE(screen->loadProgress()->count(), 2);
    }

    // A keystroke restyles nothing and keeps the table's built rows: only the shown rows change.
    void keystrokeTouchesOnlyWhatChanged() {
        seed({{"a", "Eau", "10", "Boissons", "Kirène", "500", "300", 3},
              {"b", "Jus", "5", "Boissons", "", "1000", "700", 2},
              {"c", "Riz", "0", QString::fromUtf8("Céréales"), "", "2000", "1500", 1}});
        auto screen = open();
        // Lets the events still queued from opening the screen run first; otherwise late style
        // changes would be counted against the keystrokes.
        QCoreApplication::processEvents();
        StyleChanges styled;
        for (QWidget* w : screen->categoryDropdown()->findChildren<QWidget*>())
            w->installEventFilter(&styled);
        for (QWidget* w : screen->brandDropdown()->findChildren<QWidget*>())
            w->installEventFilter(&styled);
        // The table hides rows through a proxy over its model. A reset of the model would mean
        // that the rows were built anew, which a search must not cause.
        QSignalSpy rowsRebuilt(screen->table()->model(), &QAbstractItemModel::modelReset);

        // Types, erases and types again, so that rows both leave and come back. The last text,
        // "ri", leaves only Riz.
        for (const char* text : {"j", "ju", "jus", "ju", "j", "", "r", "ri"})
            screen->setSearchText(QString::fromUtf8(text));
        QCOMPARE(styled.count, 0);
        QCOMPARE(rowsRebuilt.count(), 0);
        QCOMPARE(screen->table()->visibleRowCount(), 1);
        QCOMPARE(screen->table()->shownCell(0, 2).text.text, QString("Riz"));
        QCOMPARE(screen->countPillText(), QString("1"));

        // A chosen category turns its box's border green: that one box is restyled.
        screen->setSearchText(QString());
        screen->categoryDropdown()->choose(QString("Boissons"));
        // Also proves that the watcher works: without a change seen here, the zeros before and
        // after would mean nothing.
        QVERIFY(styled.count > 0);
        QVERIFY(screen->categoryDropdown()->findChild<QFrame*>("dropdownBox")->styleSheet().contains("#16A34A"));
        QCOMPARE(screen->table()->visibleRowCount(), 2);
        styled.count = 0;
        // The category filter stays on while searching. Jus drops out even though its unit,
        // "Pièces", holds an e: the unit is not searched.
        screen->setSearchText("e");
        QCOMPARE(styled.count, 0);
        QCOMPARE(screen->table()->visibleRowCount(), 1);
        QCOMPARE(screen->table()->shownCell(0, 2).text.text, QString("Eau"));
        QCOMPARE(rowsRebuilt.count(), 0);
        // The threshold colours the stock pills: the rows are built again.
        screen->setThreshold(20);
        QCOMPARE(rowsRebuilt.count(), 1);
        // Eau, with 10 units, was green and turns amber under a threshold of 20. It is still row
        // 0, so the rebuild kept the category and the search.
        QCOMPARE(screen->table()->shownCell(0, 4).pillColor, QColor::fromRgba(0xFFF59E0B));
    }

    void categoryAndBrandFilters() {
        // Two spellings of one category, one empty and one "null", to separate how the options are
        // listed from how the filter compares.
        seed({{"a", "Eau", "10", "boissons", "Zeta", "1", "1", 1},
              {"b", "Jus", "10", "Boissons", "alpha", "1", "1", 2},
              {"c", "Riz", "10", "", "", "1", "1", 3},
              {"d", "Mil", "10", "null", "null", "1", "1", 4}});
        auto screen = open();
        // Distinct, without empty and "null", in character-code order.
        QCOMPARE(screen->categoryDropdown()->options(), (QStringList{"Boissons", "boissons"}));
        // Capitals have lower character codes than small letters, so "Zeta" comes before "alpha".
        QCOMPARE(screen->brandDropdown()->options(), (QStringList{"Zeta", "alpha"}));
        screen->categoryDropdown()->choose(QString("Boissons"));
        // Compared without case: both spellings pass.
        QCOMPARE(names(screen->shownProducts()), (QStringList{"Jus", "Eau"}));
        screen->brandDropdown()->choose(QString("alpha"));
        // The filters add up: Eau passes the category but not the brand.
        QCOMPARE(names(screen->shownProducts()), QStringList{"Jus"});
        QVERIFY(screen->brandDropdown()->hasValueBorder());
        // An empty optional stands for the "all" entry.
        screen->brandDropdown()->choose(std::nullopt);
        QCOMPARE(screen->brandDropdown()->shownText(), QString("Toutes les marques"));
        // A filter no longer among the options shows the "all" entry but keeps filtering.
        screen->setCategoryFilter(QString("Disparue"));
        QCOMPARE(screen->categoryDropdown()->shownText(), QString::fromUtf8("Toutes les catégories"));
        QVERIFY(screen->categoryDropdown()->hasValueBorder());
        // No product carries this category, and the list is empty although the box reads as if
        // nothing were filtered.
        QCOMPARE(screen->shownCount(), 0);
    }

    void addedDateFilter() {
        const QDateTime now = Clock::now();
        // One product added today, one 40 days ago, and one whose date cannot be read.
        seed({{"a", "Neuf", "1", "X", "", "1", "1", 1, storedDateText(now)},
              {"b", "Vieux", "1", "X", "", "1", "1", 2, storedDateText(now.addDays(-40))},
              {"c", "Sans date", "1", "X", "", "1", "1", 3, "pas une date"}});
        auto screen = open();
        QCOMPARE(screen->shownCount(), 3);
        screen->setAddedPeriod(PeriodPreset::today);
        // A product with an unreadable date falls outside any dated period, so only Neuf is left.
        QCOMPARE(names(screen->shownProducts()), QStringList{"Neuf"});
        QCOMPARE(screen->dateChip()->text(), QString("Aujourd'hui"));
        QCOMPARE(screen->table()->shownCell(0, 9).text.text, now.date().toString("dd/MM/yyyy"));
        screen->setAddedPeriod(PeriodPreset::all);
        QCOMPARE(screen->dateChip()->text(), QString("Date d'ajout"));
        // Back on all dates, the undated product is shown again. It has the highest "time", so it
        // is row 0, with a dash in the date column.
        QCOMPARE(screen->table()->shownCell(0, 9).text.text, QString::fromUtf8("—"));
    }

    void selectionSurvivesFiltersAndFeedsPrintAndExport() {
        seed({{"a", "Eau", "10", "Boissons", "", "1", "1", 1},
              {"b", "Jus", "10", "Boissons", "", "1", "1", 2},
              {"c", "Riz", "10", "Céréales", "", "1", "1", 3}});
        auto screen = open();
        QCOMPARE(screen->printButton()->toolTip(), QString::fromUtf8("Imprimer la liste affichée"));
        // Row 0 is the newest, Riz; the tick box is column 0.
        screen->table()->tapCell(0, 0);
        screen->table()->tapCell(2, 0);
        // Keys come back as c then a, while selectedProducts() below gives Eau then Riz.
        QCOMPARE(screen->selectedKeys(), (QStringList{"c", "a"}));
        QCOMPARE(screen->selectionLabel()->text(), QString::fromUtf8("2 produits sélectionnés"));
        QCOMPARE(screen->printButton()->toolTip(), QString::fromUtf8("Imprimer la sélection"));
        QVERIFY(screen->table()->isRowChecked(0));
        QVERIFY(!screen->table()->isRowChecked(1));

        screen->setSearchText("riz");
        QCOMPARE(screen->shownCount(), 1);
        // Hidden by the search, Eau stays selected; the selection follows the whole list's order.
        QCOMPARE(names(screen->selectedProducts()), (QStringList{"Eau", "Riz"}));
        // The box looks at the shown rows only: Riz is the one row left and it is ticked, though
        // Jus is not selected.
        QVERIFY(screen->selectAllBox()->isChecked());

        screen->reset();
        // Reset drops the selection along with the search text.
        QVERIFY(screen->selectedKeys().isEmpty());
        screen->setAllShownSelected(true);
        QCOMPARE(screen->selectedKeys().size(), 3);
        QCOMPARE(screen->selectionLabel()->text(), QString::fromUtf8("3 produits sélectionnés"));
        screen->setAllShownSelected(false);
        QVERIFY(screen->selectedKeys().isEmpty());
        // Row 1 is Jus. With one product the label switches to the singular.
        screen->table()->tapCell(1, 0);
        QCOMPARE(screen->selectionLabel()->text(), QString::fromUtf8("1 produit sélectionné"));
        // The tick is drawn, and a reset that keeps the shown rows takes it off the screen too.
        const auto tickColour = [&screen] {
            // Reads a pixel off the screen, because the model can be right while the view was not
            // repainted. The spot lies slightly up and left of the cell's centre.
            QTableView* view = screen->table()->view();
            QCoreApplication::processEvents();
            const QPoint at = view->visualRect(screen->table()->proxy()->index(1, 0)).center() - QPoint(5, 5);
            // The position is in logical pixels but the grabbed image is in device pixels, so it
            // is scaled: at a ratio of 2, point (20, 10) becomes (40, 20).
            return view->viewport()->grab().toImage().pixelColor(at * view->devicePixelRatioF());
        };
        QCOMPARE(tickColour(), QColor::fromRgba(0xFF2563EB));
        screen->reset();
        QVERIFY(tickColour() != QColor::fromRgba(0xFF2563EB));
    }

    void ownerActionsHiddenAndRefusedForSubUser() {
        seed({{"a", "Eau", "10", "Boissons", "", "1", "1", 1}});
        auto screen = open();
        QVERIFY(screen->rowActionValues().contains("delete"));
        // Set after the screen was opened, so the actions must be worked out from the session at
        // each call and not fixed when the screen is built.
        session().isSubUser = true;
        QVERIFY(!screen->rowActionValues().contains("delete"));
        // With a row ticked an owner could change its category; for a sub-user the button has to
        // stay hidden.
        screen->table()->tapCell(0, 0);
        QVERIFY(screen->changeCategoryButton()->isHidden());
        m_app.cloud().clearLog();
        // Awaited without answering any dialog: the refusal comes before the confirmation is asked
        // for. The button being hidden is not enough, as the call itself must refuse.
        awaitTask(screen->deleteProduct(screen->products().first()));
        QCOMPARE(toast(), QString("Vous n'avez pas cette permission."));
        awaitTask(screen->changeCategory());
        QCOMPARE(toast(), QString("Vous n'avez pas cette permission."));
        QVERIFY(DialogPage::openPages(&m_window).isEmpty());
        QCOMPARE(writes(), 0);
        QVERIFY(m_app.cloud().get(url("a")).object().contains("productName"));
    }

    void deleteAfterConfirmation() {
        seed({{"a", "Eau", "10", "Boissons", "", "1", "1", 1}, {"b", "Jus", "10", "Boissons", "", "1", "1", 2}});
        auto screen = open();
        // The task is kept rather than awaited at once, because it cannot finish until the dialog
        // is answered.
        auto task = screen->deleteProduct(screen->products().first());
        DialogPage* page = waitForDialog();
        page->findChild<QPushButton*>("confirmButton")->click();
        awaitTask(std::move(task));
        QCOMPARE(toast(), QString::fromUtf8("Produit supprimé"));
        // The database answers a read of a node that does not exist with the JSON word null and
        // status 200, so the body is what proves the deletion.
        QCOMPARE(m_app.cloud().get(url("a")).body.trimmed(), QByteArray("null"));
        // The shown list catches up after the task has ended, so it is awaited.
        QVERIFY(QTest::qWaitFor([&] { return screen->shownCount() == 1; }, 10000));
    }

    void deleteRefusedByTheServerIsNoSuccess() {
        seed({{"a", "Eau", "10", "Boissons", "", "1", "1", 1}});
        auto screen = open();
        // Armed after open(), so the fault cannot disturb the loading. The first request on this
        // product gets a 500, and the later read of the same record goes through.
        m_app.cloud().failNth("database", "Products/a", 1, 500);
        auto task = screen->deleteProduct(screen->products().first());
        waitForDialog()->findChild<QPushButton*>("confirmButton")->click();
        awaitTask(std::move(task));
        QCOMPARE(toast(), QString::fromUtf8("Échec de la suppression du produit."));
        QVERIFY(m_app.cloud().get(url("a")).object().contains("productName"));
    }

    void moveFirstStampsTimeAsText() {
        seed({{"a", "Ancien", "10", "X", "", "1", "1", 1}, {"b", "Récent", "10", "X", "", "1", "1", 2}});
        auto screen = open();
        QCOMPARE(names(screen->shownProducts()).first(), QString::fromUtf8("Récent"));
        // products() starts with the record under key a, here Ancien, whereas shownProducts()
        // starts with the newest, so this moves the product at the bottom of the screen.
        awaitTask(screen->moveFirst(screen->products().first()));
        QCOMPARE(toast(), QString::fromUtf8("Produit placé en tête de liste"));
        QVERIFY(!AppOverlay::instance(&m_window)->busy());
        // The seed stored a number, so a text here shows that the field was rewritten. The sort
        // must then cope with both kinds, since Récent keeps its number.
        QVERIFY(m_app.cloud().get(url("a")).object().value("time").isString());
        QVERIFY(QTest::qWaitFor([&] { return names(screen->shownProducts()).first() == "Ancien"; }, 10000));
    }

    void moveFirstFailureLeavesNoBusyNotice() {
        seed({{"a", "Ancien", "10", "X", "", "1", "1", 1}});
        auto screen = open();
        m_app.cloud().failNth("database", "Products/a", 1, 503, 2);
        awaitTask(screen->moveFirst(screen->products().first()));
        QCOMPARE(toast(), QString::fromUtf8("Échec de la mise à jour"));
        // The busy notice has to come down on the failing path too, or it would stay over the
        // window.
        QVERIFY(!AppOverlay::instance(&m_window)->busy());
    }

    void changeCategoryOfSelection() {
        seed({{"a", "Eau", "10", "Boissons", "", "1", "1", 1},
              {"b", "Jus", "10", "Boissons", "", "1", "1", 2},
              {"c", "Riz", "10", "Céréales", "", "1", "1", 3}});
        auto screen = open();
        screen->toggleSelected("a");
        screen->toggleSelected("b");
        // Forgets the requests made so far, so that writes() counts only those of the category
        // change.
        m_app.cloud().clearLog();
        auto task = screen->changeCategory();
        DialogPage* page = waitForDialog();
        auto* apply = page->findChild<QPushButton*>("applyButton");
        QCOMPARE(apply->text(), QString::fromUtf8("Appliquer à 2 produits"));
        // Nothing is chosen when the dialog opens, so the button stays off until a category is
        // picked.
        QVERIFY(!apply->isEnabled());
        auto* choice = page->findChild<QComboBox*>("categoryChoice");
        // Only the categories the loaded products carry.
        QCOMPARE(choice->count(), 2);
        choice->setCurrentIndex(choice->findText(QString::fromUtf8("Céréales")));
        QVERIFY(apply->isEnabled());
        apply->click();
        awaitTask(std::move(task));
        QCOMPARE(toast(), QString::fromUtf8("Catégorie mise à jour"));
        // Success clears the selection; after a failure it is kept, as the next test shows.
        QVERIFY(screen->selectedKeys().isEmpty());
        QCOMPARE(m_app.cloud().get(url("a")).object().value("productCategory").toString(),
                 QString::fromUtf8("Céréales"));
        QCOMPARE(m_app.cloud().get(url("b")).object().value("productCategory").toString(),
                 QString::fromUtf8("Céréales"));
        // One write per product, and none for Riz, which was not selected.
        QCOMPARE(writes(), 2);
    }

    void changeCategoryStopsAtTheFirstFailure() {
        seed({{"a", "Eau", "10", "Boissons", "", "1", "1", 1},
              {"b", "Jus", "10", "Boissons", "", "1", "1", 2},
              {"c", "Riz", "10", "Céréales", "", "1", "1", 3}});
        auto screen = open();
        screen->toggleSelected("a");
        screen->toggleSelected("b");
        // The second product's write is refused.
        m_app.cloud().failNth("database", "Products/b", 1, 500);
        auto task = screen->changeCategory();
        DialogPage* page = waitForDialog();
        auto* choice = page->findChild<QComboBox*>("categoryChoice");
        choice->setCurrentIndex(choice->findText(QString::fromUtf8("Céréales")));
        page->findChild<QPushButton*>("applyButton")->click();
        awaitTask(std::move(task));
        QCOMPARE(toast(), QString::fromUtf8("Échec de la mise à jour"));
        // Both stay selected, including the product that was already changed.
        QCOMPARE(screen->selectedKeys().size(), 2);
        // Products are written one after the other and nothing is rolled back: Eau keeps its new
        // category although the write for Jus was refused.
        QCOMPARE(m_app.cloud().get(url("a")).object().value("productCategory").toString(),
                 QString::fromUtf8("Céréales"));
        QCOMPARE(m_app.cloud().get(url("b")).object().value("productCategory").toString(), QString("Boissons"));
    }

    void cancelledCategoryChangeWritesNothing() {
        seed({{"a", "Eau", "10", "Boissons", "", "1", "1", 1}});
        auto screen = open();
        screen->toggleSelected("a");
        m_app.cloud().clearLog();
        auto task = screen->changeCategory();
        waitForDialog()->findChild<QPushButton*>("cancelButton")->click();
        awaitTask(std::move(task));
        QCOMPARE(writes(), 0);
        // Cancelling keeps the selection as well.
        QCOMPARE(screen->selectedKeys(), QStringList{"a"});
    }

private:
    // Call it after seed(). The provider is reset first, since it outlives a test and could
    // otherwise hand over the previous list. The caller owns the screen, which goes away at the
    // end of the test while the window stays. A list that is not loaded within 10 seconds only
    // logs a warning, and the checks that follow then fail.
    std::unique_ptr<Product> open() {
        productProvider().reset();
        auto screen = std::make_unique<Product>(&m_window);
        m_window.layout()->addWidget(screen.get());
        screen->show();
        if (!QTest::qWaitFor([&] { return screen->isLoaded(); }, 10000))
            qWarning("catalogue did not load");
        return screen;
    }

    // Each put replaces the whole record under its key and leaves the others alone, so a second
    // call can alter one product. QCOMPARE returns from this helper only, so a refused put skips
    // the remaining seeds and marks the test failed.
    void seed(const QList<Seed>& seeds) {
        for (const Seed& s : seeds)
            QCOMPARE(m_app.cloud().put(url(s.key), productJson(s)).status, 200);
    }

    static QStringList names(const QList<ProductModel>& products) {
        QStringList out;
        for (const ProductModel& p : products)
            out << p.productName;
        return out;
    }

    static QStringList labels(QWidget* w) {
        QStringList out;
        for (QLabel* l : w->findChildren<QLabel*>())
            out << l->text();
        return out;
    }

    // Dialogs open some time after the task starts, so this polls for up to 5 seconds and takes
    // the last open page. On a timeout it logs a warning and returns null.
    DialogPage* waitForDialog() {
        DialogPage* page = nullptr;
        const bool opened = QTest::qWaitFor(
            [&] {
                const auto pages = DialogPage::openPages(&m_window);
                page = pages.isEmpty() ? nullptr : pages.last();
                return page != nullptr;
            },
            5000);
        if (!opened)
            qWarning("no dialog opened");
        return page;
    }

    QString toast() { return AppOverlay::instance(&m_window)->toastText(); }

    // Counts the logged requests that are not GET, since the last clearLog().
    int writes() {
        int n = 0;
        for (const QJsonValue& v : m_app.cloud().requestLog()) {
            const QString method = v.toObject().value("method").toString();
            if (method != "GET")
                ++n;
        }
        return n;
    }

    // Without a key it addresses the owner's whole product list, with one a single product. It
    // needs the account that initTestCase() signs in.
    QUrl url(const QString& key = {}) {
        return m_app.cloud().dbUrl(m_owner.uid + "/Products" + (key.isEmpty() ? QString() : "/" + key),
                                   m_owner.idToken);
    }

    // Members are destroyed in reverse order, so the window goes before the app harness.
    AppHarness m_app;
    QWidget m_window;
    CloudFixture::Account m_owner;
};

// Creates the QApplication before the test object, which has a QWidget as a member and could not
// be built without it.
QTEST_MAIN(TestProductScreen)
#include "tst_product_screen.moc"
