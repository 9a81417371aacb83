/*
 * Drives the party ledger screen, its details dialog and the invoice pages inside a real window
 * and navigator, with data stored in a cloud fixture. Before each test a fixed set of parties,
 * sales and purchases is written and the shared providers are invalidated, so the expected amounts
 * can be traced back to that data. A test usually calls the private open helper, which pushes the
 * screen and waits for its four lines, then reads cells, figures or pages. The window, navigator
 * and signed-in owner last for the whole run, so the per-test cleanup closes dialogs and pops
 * pages back to the blank base page.
 */
#include "app_harness.h"
#include "core/http/cloud_request.h"
#include "core/util/dates.h"
#include "core/util/format.h"
#include "core/util/json.h"
#include "provider/providers.h"
#include "screens/invoice/purchase_invoice.h"
#include "screens/invoice/sale_invoice.h"
#include "screens/party_ledger/ledger_screen.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/frame/navigator.h"
#include "shell/kit/figure_kit.h"
#include "shell/kit/load_progress_notice.h"
#include "shell/kit/table_kit.h"
#include "shell/overlay/app_overlay.h"
#include "test_window.h"

#include <QDateTime>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>

using namespace tindrel;
using namespace tindrel::shell;
using namespace std::chrono_literals;

namespace {

// Reads one column as the user sees it, over the visible rows in their shown order, so a search or
// a chip changes the result. A pill cell gives its pill text, another kind its main text; the
// smaller second line of a cell is left out.
QStringList texts(ModernTable* table, int column) {
    QStringList out;
    for (int row = 0; row < table->visibleRowCount(); ++row) {
        const TableCell& cell = table->shownCell(row, column);
        out << (cell.kind == TableCell::Kind::Pill ? cell.pillText : cell.text.text);
    }
    return out;
}

// Builds a stored-style date for the current day: on 5 March 2024, "08:30:00.000" gives
// "2024-03-05 08:30:00.000". The blank between the two parts comes from the format.
QString today(const QString& time) {
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd ")) + time;
}

// Looks in the last open dialog page and gives null when no dialog is open or that page holds no
// details. That makes it fit for polling with QTRY_VERIFY while the dialog is still being built.
LedgerDetails* openDetails() {
    const QList<DialogPage*> pages = DialogPage::openPages();
    return pages.isEmpty() ? nullptr : pages.last()->findChild<LedgerDetails*>();
}

} // namespace

// The party ledger against tindrel-cloud: one line per party from the stored
// parties, sales and purchases, the five figures, the chips and the search, a
// list that fails to load, and the details dialog with its period and invoices.
class TestLedgerScreen : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        m_nav = new Navigator([](const QString&, const QVariant&) { return new QWidget; }, &m_window);
        m_nav->setAnimated(false);
        // The blank base page stays at the bottom of the stack: cleanup pops while the depth is
        // over 1, so it stops here.
        m_nav->pushPage(new QWidget);
        showWithOverlay(m_window, {1366, 768}, m_nav);
        m_owner = m_app.signInNewOwner();
        QVERIFY2(m_owner.valid(), qPrintable(m_app.errorString()));
        // Delays set by a test must stay under this limit if the request is meant to be slow but
        // still succeed.
        CloudRequest::config().timeout = 2500ms;
    }

    // Restores the whole data set, because refreshReadsAgain adds a sale and other tests leave
    // faults behind. Everything is written under the owner's own path, so the sign-in in
    // initTestCase has to come first.
    void init() {
        QVERIFY(m_app.cloud().resetControl());
        QCOMPARE(m_app.cloud().put(url("Personal Information"), "{\"companyName\":\"Boutique Awa\"}").status, 200);
        // The parties carry the edge cases: Koffi's due "abc" is not a number, and "Sans achat"
        // has an empty type and neither a sale nor a purchase. Dues are stored as text here while
        // the invoices mix numbers and text.
        QCOMPARE(
            m_app.cloud()
                .put(url("Customers"),
                     QString::fromUtf8(
                         "{\"c1\":{\"customerName\":\"Awa Traoré\",\"phoneNumber\":\"0700000001\","
                         "\"type\":\"Détaillant\",\"due\":\"4000\"},"
                         "\"c2\":{\"customerName\":\"Koffi\",\"phoneNumber\":\"0700000002\",\"type\":\"Grossiste\","
                         "\"due\":\"abc\"},"
                         "\"c3\":{\"customerName\":\"Diallo & Fils\",\"phoneNumber\":\"0505050505\","
                         "\"type\":\"Fournisseur\",\"due\":\"180000\"},"
                         "\"c4\":{\"customerName\":\"Sans achat\",\"phoneNumber\":\"0700000004\",\"type\":\"\","
                         "\"due\":\"0\"}}")
                         .toUtf8())
                .status,
            200);
        // Sales: Awa's 10 000 with 4 000 due and a canceled one, a sale on the
        // supplier's phone, one of an unknown phone, and one of Koffi today.
        const QString sales =
            QStringLiteral("{\"s1\":{\"customerPhone\":\"0700000001\",\"invoiceNumber\":\"101\",\"totalAmount\":10000,"
                           "\"dueAmount\":4000,\"purchaseDate\":\"2024-03-05 10:00:00.000\"},"
                           "\"s2\":{\"customerPhone\":\"0700000001\",\"invoiceNumber\":\"102\",\"totalAmount\":7000,"
                           "\"dueAmount\":\"0\",\"purchaseDate\":\"2024-04-01 09:00:00.000\",\"canceled\":true},"
                           "\"s3\":{\"customerPhone\":\"0505050505\",\"invoiceNumber\":\"103\",\"totalAmount\":5000,"
                           "\"dueAmount\":0,\"purchaseDate\":\"2024-01-01 09:00:00.000\"},"
                           "\"s4\":{\"customerPhone\":\"0999999999\",\"invoiceNumber\":\"104\",\"totalAmount\":8000,"
                           "\"dueAmount\":0,\"purchaseDate\":\"2024-01-01 09:00:00.000\"},"
                           "\"s5\":{\"customerPhone\":\"0700000002\",\"invoiceNumber\":\"105\",\"totalAmount\":2500,"
                           "\"dueAmount\":\"500\",\"purchaseDate\":\"%1\"}}")
                .arg(today(QStringLiteral("08:30:00.000")));
        // The %1 in s5 has been replaced by today's date, which makes it the one sale that the
        // period of today can keep.
        QCOMPARE(m_app.cloud().put(url("Sales Transition"), sales.toUtf8()).status, 200);
        // Purchases: the supplier's 200 000 with 180 000 due, one on a customer's phone.
        QCOMPARE(m_app.cloud()
                     .put(url("Purchase Transition"),
                          "{\"p1\":{\"customerName\":\"Diallo & "
                          "Fils\",\"customerPhone\":\"0505050505\",\"invoiceNumber\":\"7\",\"discountAmount\":0,"
                          "\"returnAmount\":0,\"totalAmount\":200000,"
                          "\"dueAmount\":180000,\"purchaseDate\":\"2024-02-10 11:00:00.000\"},"
                          "\"p2\":{\"customerName\":\"Awa\",\"customerPhone\":\"0700000001\",\"invoiceNumber\":\"8\","
                          "\"discountAmount\":0,\"returnAmount\":0,\"totalAmount\":3000,"
                          "\"dueAmount\":0,\"purchaseDate\":\"2024-02-11 11:00:00.000\"}}")
                     .status,
                 200);
        // The providers outlive a test, so they are told to read again after the writes above;
        // otherwise a screen could show what the previous test left.
        transitionProvider().invalidate();
        purchaseTransitionProvider().invalidate();
        allCustomerProvider().invalidate();
        profileDetailsProvider().invalidate();
    }

    void cleanup() {
        // Faults go first, then dialogs, then pages: a fault left on would also hit the next test.
        QVERIFY(m_app.cloud().clearFaults());
        for (DialogPage* page : DialogPage::openPages())
            page->close();
        // Waits a little longer than the closing transition, so the dialogs are done before the
        // pages under them are popped.
        QTest::qWait(DialogPage::kTransitionMs + 100);
        while (m_nav->depth() > 1)
            m_nav->pop();
        m_nav->disposeRemovedPages();
        AppOverlay::dismiss();
    }

    // One line per party, largest total first; what each column shows.
    void rowsAndFigures() {
        LedgerScreen* screen = open();
        ModernTable* t = screen->table();
        QCOMPARE(texts(t, 1), (QStringList{"Diallo & Fils", QString::fromUtf8("Awa Traoré"), "Koffi", "Sans achat"}));
        QCOMPARE(t->shownCell(1, 1).text.sub, QString("0700000001"));
        QCOMPARE(texts(t, 2),
                 (QStringList{"Fournisseur", QString::fromUtf8("Détaillant"), "Grossiste", QString::fromUtf8("—")}));
        // The value is read as alpha, red, green, blue, so the leading FF means fully opaque.
        // Supplier and retail customer must differ in both pill colour and icon.
        QCOMPARE(t->shownCell(0, 2).pillColor, QColor::fromRgba(0xFFF59E0B));
        QCOMPARE(t->shownCell(1, 2).pillColor, QColor::fromRgba(0xFF2563EB));
        QCOMPARE(t->shownCell(0, 0).icon, KitIcon::LocalShipping);
        QCOMPARE(t->shownCell(1, 0).icon, KitIcon::People);
        // The canceled sale, the sale on the supplier's phone and the purchase on a
        // customer's phone count nowhere.
        QCOMPARE(texts(t, 3), (QStringList{"1", "1", "1", "0"}));
        QCOMPARE(texts(t, 4),
                 (QStringList{formatMoney(200000), formatMoney(10000), formatMoney(2500), formatMoney(0)}));
        // Paid is the total less the due of the counted invoices: 200 000 - 180 000 = 20 000, 10
        // 000 - 4 000 = 6 000 and 2 500 - 500 = 2 000.
        QCOMPARE(texts(t, 5), (QStringList{formatMoney(20000), formatMoney(6000), formatMoney(2000), formatMoney(0)}));
        // The stored due, not a sum over the operations; one that does not read is 0.
        QCOMPARE(texts(t, 6), (QStringList{formatMoney(180000), formatMoney(4000), QString::fromUtf8("À jour"),
                                           QString::fromUtf8("À jour")}));
        // The date is that of the latest counted operation. Awa's canceled sale of 1 April 2024 is
        // later than the one of 5 March, yet March is what shows; a party without operations gets
        // a dash.
        QCOMPARE(texts(t, 7),
                 (QStringList{"10/02/2024", "05/03/2024", QDate::currentDate().toString(QStringLiteral("dd/MM/yyyy")),
                              QString::fromUtf8("—")}));
        const LedgerFigures f = screen->figures();
        // Customer sales are 10 000 + 2 500 and the collected sum is 6 000 + 2 000. The due adds
        // the stored 4 000 of Awa and 0 for Koffi, although his sale still has 500 open.
        QCOMPARE(f.customerSales, 12500.0);
        QCOMPARE(f.collected, 8000.0);
        QCOMPARE(f.customerDue, 4000.0);
        QCOMPARE(f.supplierPurchases, 200000.0);
        QCOMPARE(f.supplierDue, 180000.0);
        // The cards are found by position, and the fourth one shows the supplier purchases.
        QCOMPARE(screen->stats().at(3)->figure()->value(), 200000.0);
        QCOMPARE(screen->figureGrid()->perRow(), 5); // 1366 less the sidebar is over 1000
    }

    // The chips in order of first appearance; a chip and the search narrow the
    // lines while the figures stay those of every line.
    void chipsAndSearch() {
        LedgerScreen* screen = open();
        QStringList chips;
        for (QPushButton* chip : screen->typeChips())
            chips << chip->text();
        // The chips follow the stored parties c1, c2, c3 and not the table, where the supplier
        // comes first. The empty type of c4 gets no chip.
        QCOMPARE(chips, (QStringList{"Tout", QString::fromUtf8("Détaillant"), "Grossiste", "Fournisseur"}));
        QVERIFY(screen->typeChips().first()->isChecked());
        const LedgerFigures before = screen->figures();

        screen->typeChips().last()->click();
        QVERIFY(screen->typeChips().last()->isChecked());
        QVERIFY(!screen->typeChips().first()->isChecked());
        QCOMPARE(texts(screen->table(), 1), QStringList{"Diallo & Fils"});
        QVERIFY(screen->figures() == before);

        screen->typeChips().first()->click();
        // Blanks around the text and its case do not matter: "  TRAO " finds "Awa Traoré". The
        // next search shows that a part of the phone number matches too.
        screen->setSearch(QStringLiteral("  TRAO "));
        QCOMPARE(texts(screen->table(), 1), QStringList{QString::fromUtf8("Awa Traoré")});
        screen->setSearch(QStringLiteral("0505"));
        QCOMPARE(texts(screen->table(), 1), QStringList{"Diallo & Fils"});
        screen->setSearch(QStringLiteral("personne"));
        QVERIFY(screen->tableEmpty());
        screen->setSearch(QString());
        QCOMPARE(screen->table()->visibleRowCount(), 4);
        QVERIFY(!screen->tableEmpty());
    }

    // A list whose load fails counts as empty: the others still show, no error text.
    void failedPurchasesCountAsEmpty() {
        // The fault answers reads of the purchases with status 500, while the sales and the
        // parties load as usual. The rows come from the parties, so open() still finds its four
        // lines.
        m_app.cloud().addFault(QJsonObject{{"service", "database"},
                                           {"method", "GET"},
                                           {"match", "Purchase Transition"},
                                           {"times", 0},
                                           {"action", "status"},
                                           {"status", 500}});
        LedgerScreen* screen = open();
        QVERIFY(!screen->isLoading());
        // With no purchases the supplier's total falls to 0, which leaves Awa's 10 000 as the
        // largest.
        QCOMPARE(texts(screen->table(), 1).first(), QString::fromUtf8("Awa Traoré"));
        QCOMPARE(screen->figures().supplierPurchases, 0.0);
        // The supplier due survives the failed list because it is read from the stored party and
        // not added up from purchases.
        QCOMPARE(screen->figures().supplierDue, 180000.0);
        QCOMPARE(screen->figures().customerSales, 12500.0);
    }

    // The details of a customer: both sales, the canceled one marked, the figures
    // over the others; the period of today keeps only today's.
    void detailsOfACustomer() {
        LedgerScreen* screen = open();
        // Row 1 is Awa, second by total after the supplier.
        screen->table()->tapCell(1, 1);
        QTRY_VERIFY(openDetails());
        LedgerDetails* details = openDetails();
        const QList<DialogPage*> pages = DialogPage::openPages();
        auto* dialog = pages.last()->findChild<AppDialog*>();
        QCOMPARE(dialog->titleLabel()->text(), QString::fromUtf8("Registre · Awa Traoré"));
        ModernTable* t = details->table();
        // Newest first: the canceled sale of April stands above the one of March. It is listed but
        // its due shows a dash, and its 7 000 stays out of the figures below.
        QCOMPARE(texts(t, 1), (QStringList{"#102", "#101"}));
        QCOMPARE(texts(t, 4), (QStringList{QString::fromUtf8("Annulée"), "Due"}));
        QCOMPARE(texts(t, 3), (QStringList{QString::fromUtf8("—"), formatMoney(4000)}));
        QCOMPARE(texts(t, 0).last(), formatTxDate(u"2024-03-05 10:00:00.000"));
        QCOMPARE(details->figures().total, 10000.0);
        QCOMPARE(details->figures().paid, 6000.0);
        QCOMPARE(details->figures().remaining, 4000.0);

        // Both of Awa's sales are from 2024, so this period leaves no line and the figures go to 0
        // with the list.
        details->setPeriod(DatePeriod::of(PeriodPreset::today));
        QVERIFY(details->tableEmpty());
        QCOMPARE(details->figures().total, 0.0);
    }

    void detailsOfTodayOnly() {
        LedgerScreen* screen = open();
        screen->setSearch(QStringLiteral("koffi"));
        // With the search on, a position among the visible rows is not the number tapCell takes;
        // sourceRowAt translates the first visible row.
        screen->table()->tapCell(screen->table()->sourceRowAt(0), 1);
        QTRY_VERIFY(openDetails());
        LedgerDetails* details = openDetails();
        details->setPeriod(DatePeriod::of(PeriodPreset::today));
        QCOMPARE(texts(details->table(), 1), QStringList{"#105"});
        QCOMPARE(texts(details->table(), 4), QStringList{"Due"});
        QCOMPARE(details->figures().total, 2500.0);
        QCOMPARE(details->figures().paid, 2000.0);
        QCOMPARE(details->figures().remaining, 500.0);
    }

    // A supplier's details list its purchases; the print button opens the purchase
    // invoice over the dialog, which comes back when the invoice closes.
    void printFromTheDetails() {
        QObject profileWatcher;
        profileDetailsProvider().watch(&profileWatcher, nullptr);
        // The dialog can print only once the shop profile is there, so the profile is watched and
        // awaited before the screen opens. The watcher is a local object and ends with the test.
        QTRY_VERIFY(profileDetailsProvider().read().hasData());
        LedgerScreen* screen = open();
        screen->table()->tapCell(0, 1);
        QTRY_VERIFY(openDetails());
        LedgerDetails* details = openDetails();
        QVERIFY(details->canPrint());
        QCOMPARE(texts(details->table(), 1), QStringList{"#7"});
        QCOMPARE(details->table()->shownCell(0, LedgerDetails::kPrintColumn).toolTip, QString("Imprimer la facture"));
        // Kept now because the dialog is hidden while the invoice is up, and the test must later
        // check that this same page comes back.
        DialogPage* dialog = DialogPage::of(details);
        details->table()->tapCell(0, LedgerDetails::kPrintColumn);
        QTRY_VERIFY(qobject_cast<PurchaseInvoice*>(m_nav->currentPage()));
        // Hidden and not closed: the dialog has to survive under the invoice to be shown again
        // after the pop.
        QVERIFY(!dialog->isVisible());
        QCOMPARE(qobject_cast<PurchaseInvoice*>(m_nav->currentPage())->purchase().invoiceNumber, QString("7"));
        m_nav->pop();
        m_nav->disposeRemovedPages();
        QTRY_VERIFY(dialog->isVisible());
        QCOMPARE(m_nav->currentPage(), screen);
    }

    // Leaving the ledger from the invoice page closes the waiting dialog.
    void leavingFromTheInvoiceClosesTheDialog() {
        QObject profileWatcher;
        profileDetailsProvider().watch(&profileWatcher, nullptr);
        QTRY_VERIFY(profileDetailsProvider().read().hasData());
        LedgerScreen* screen = open();
        screen->table()->tapCell(1, 1);
        QTRY_VERIFY(openDetails());
        // Leaving may delete the dialog, so it is held by a QPointer, which turns null on
        // deletion. The last check accepts either a deleted dialog or one that is closing.
        QPointer<DialogPage> dialog = DialogPage::of(openDetails());
        // Row 0 is the canceled sale 102, which shows that a canceled sale can be printed as well.
        openDetails()->table()->tapCell(0, LedgerDetails::kPrintColumn);
        QTRY_VERIFY(qobject_cast<SaleInvoice*>(m_nav->currentPage()));
        QCOMPARE(qobject_cast<SaleInvoice*>(m_nav->currentPage())->sale().invoiceNumber, QString("102"));
        m_nav->replaceAll(QStringLiteral("/dashBoard"));
        m_nav->disposeRemovedPages();
        QTRY_VERIFY(!dialog || dialog->isClosing());
    }

    // While a list is still coming the placeholder shows, then the content.
    void loadingThenContent() {
        // The 1500 ms stay below the request timeout of 2500 ms, so the list arrives late but does
        // not fail.
        m_app.cloud().addFault(QJsonObject{{"service", "database"},
                                           {"method", "GET"},
                                           {"match", "Sales Transition"},
                                           {"action", "delay"},
                                           {"delayMs", 1500}});
        // Pushed by hand, since open() would wait until the loading is over and miss the
        // placeholder.
        auto* screen = new LedgerScreen;
        m_nav->pushPage(screen);
        QTest::qWait(200);
        QVERIFY(screen->isLoading());
        QVERIFY(screen->rows().isEmpty());
        QTRY_VERIFY_WITH_TIMEOUT(!screen->isLoading(), 10000);
        QCOMPARE(screen->rows().size(), 4);
        QVERIFY(!screen->loadProgress()->isRunning());
    }

    // The refresh reads the three lists again.
    void refreshReadsAgain() {
        LedgerScreen* screen = open();
        // Written after the screen has loaded, on the phone of the party that had no operation, so
        // it can appear only through a new read.
        QCOMPARE(m_app.cloud()
                     .put(url("Sales Transition/s9"),
                          "{\"customerPhone\":\"0700000004\",\"invoiceNumber\":\"109\",\"totalAmount\":99000,"
                          "\"dueAmount\":0,\"purchaseDate\":\"2024-05-01 09:00:00.000\"}")
                     .status,
                 200);
        screen->refresh();
        // Below the supplier's 200 000, above Awa's 10 000.
        QTRY_VERIFY_WITH_TIMEOUT(screen->rows().size() == 4 && screen->rows().at(1).party.customerName == "Sans achat",
                                 10000);
        // The party goes from 0 operations to 1, and the sales figure from 12 500 to 111 500.
        QCOMPARE(screen->rows().at(1).operations, 1);
        QCOMPARE(texts(screen->table(), 7).at(1), QString("01/05/2024"));
        QCOMPARE(screen->figures().customerSales, 12500.0 + 99000.0);
    }

    // Five figures a row when the page is over 1000 wide, else three.
    void figuresPerRow_data() {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<int>("perRow");
        QTest::newRow("1366") << 1366 << 5;
        QTest::newRow("1920") << 1920 << 5;
        QTest::newRow("1100") << 1100 << 3;
    }
    // The screen opens at 1366 and is resized afterwards, so the grid has to rearrange itself
    // while shown. The row of 1100 gives three because the sidebar takes the page below the limit
    // of 1000.
    void figuresPerRow() {
        QFETCH(int, windowWidth);
        QFETCH(int, perRow);
        LedgerScreen* screen = open();
        m_window.resize(windowWidth, 768);
        QTRY_COMPARE(screen->figureGrid()->perRow(), perRow);
        // Equal widths, one row or two.
        const int first = screen->stats().first()->width();
        QTRY_COMPARE(screen->stats().last()->width(), first);
        // The window is shared by all tests, and the cleanup does not touch its size.
        m_window.resize(1366, 768);
    }

    // Without a shop profile the invoices cannot be drawn: the buttons do nothing.
    void noProfileNoPrint() {
        m_app.cloud().addFault(QJsonObject{{"service", "database"},
                                           {"method", "GET"},
                                           {"match", "Personal Information"},
                                           {"status", 500},
                                           {"times", 0}});
        // An earlier test may have loaded the profile; it has to be dropped before the screen
        // opens, or the fault would have nothing to act on.
        profileDetailsProvider().reset();
        LedgerScreen* screen = open();
        screen->table()->tapCell(1, 1);
        QTRY_VERIFY(openDetails());
        LedgerDetails* details = openDetails();
        QVERIFY(!details->canPrint());
        QVERIFY(details->table()->shownCell(0, LedgerDetails::kPrintColumn).toolTip.isEmpty());
        details->table()->tapCell(0, LedgerDetails::kPrintColumn);
        // Gives a page opened by mistake time to arrive before the check that the ledger is still
        // the current page.
        QTest::qWait(200);
        QCOMPARE(m_nav->currentPage(), screen);
    }

private:
    // Waits up to 10 seconds for loading to end with four lines, so it does not suit a test that
    // expects another count. QVERIFY returns without a value, which a function returning a pointer
    // cannot do, hence the lambda. On a timeout the test is marked as failed, but the screen is
    // still returned and the caller goes on.
    LedgerScreen* open() {
        auto* screen = new LedgerScreen;
        m_nav->pushPage(screen);
        [&] { QVERIFY(QTest::qWaitFor([&] { return !screen->isLoading() && screen->rows().size() == 4; }, 10000)); }();
        return screen;
    }

    // Addresses a path below the owner's uid with the owner's token; a deeper path such as "Sales
    // Transition/s9" writes one entry and leaves the others.
    QUrl url(const QString& path) { return m_app.cloud().dbUrl(m_owner.uid + "/" + path, m_owner.idToken); }

    // Members are destroyed in reverse order, so the window goes before the harness whose cloud
    // its pages use.
    AppHarness m_app;
    QWidget m_window;
    Navigator* m_nav = nullptr;
    CloudFixture::Account m_owner;
};

// Supplies main with an application object and runs the slots. The moc file is included below
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestLedgerScreen)
#include "tst_ledger_screen.moc"
