/*
 * Runs the report hub and the cash journal on one shop that is seeded once and shared by the test
 * functions, so the expected figures all come from the amounts in seed(). A test pushes a screen
 * on a bare Navigator, waits until it has loaded, then compares tiles, table columns and texts.
 * Exports go through a file channel handler that writes the bytes to a temporary folder and
 * records the path, from which the workbook is read back. cleanup() returns the navigator to its
 * bottom page, and tests that change the account or inject a fault restore the state themselves.
 */
#include "app_harness.h"
#include "await_task.h"
#include "core/http/cloud_request.h"
#include "core/session.h"
#include "core/util/format.h"
#include "core/util/json.h"
#include "exchange/workbook_reader.h"
#include "provider/providers.h"
#include "screens/auth/login_repo.h"
#include "screens/cash_journal/cash_journal.h"
#include "screens/purchase_list/purchase_details.h"
#include "screens/reports/purchase_article_report.h"
#include "screens/reports/report_hub.h"
#include "screens/reports/report_tabs.h"
#include "screens/sale_list/sale_list.h"
#include "screens/user_role/user_role_service.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/frame/nav_table.h"
#include "shell/frame/navigator.h"
#include "shell/frame/sidebar.h"
#include "shell/kit/period_selector.h"
#include "shell/kit/table_kit.h"
#include "shell/overlay/app_overlay.h"
#include "test_window.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>
#include <tindrel/channels/channel_names.h>
#include <tindrel/channels/method_channel.h>

using namespace tindrel;
using namespace tindrel::shell;
using namespace std::chrono_literals;

namespace {

// The hour decides the expected order of the rows: sales stamped 09:00 to 12:00 are listed as #4,
// #3, #2, #1.
QString today(const char* time) {
    return QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd ")) + QLatin1String(time);
}

// The profit is 500 whatever the total, which is the figure the sales export expects in its
// "Bénéfice" column.
Json sale(const QString& invoice, const QString& date, double total, double due, bool canceled = false,
          bool pending = false) {
    SaleTransactionModel s;
    s.customerName = QStringLiteral("Awa");
    s.invoiceNumber = invoice;
    s.purchaseDate = date;
    s.totalAmount = total;
    s.dueAmount = due;
    s.lossProfit = 500;
    s.paymentType = QString::fromUtf8("Espèces");
    s.sellerName = QStringLiteral("Admin");
    s.isCanceled = canceled;
    s.pending = pending;
    return s.toJson();
}

Json purchase(const QString& invoice, const QString& date, double total, double due, bool canceled) {
    PurchaseTransactionModel p;
    p.customerName = QStringLiteral("Grossiste SA");
    p.invoiceNumber = invoice;
    p.purchaseDate = date;
    p.totalAmount = total;
    p.dueAmount = due;
    p.isCanceled = canceled;
    p.paymentType = QString::fromUtf8("Espèces");
    p.discountAmount = 0;
    p.returnAmount = 0;
    return p.toJson();
}

// The three amounts are stored as given, not computed, so the caller keeps before - paid = left:
// 3000 - 1000 = 2000 for D1, 1500 - 1500 = 0 for D2.
Json due(const QString& invoice, const QString& date, double before, double paid, double left) {
    DueTransactionModel d;
    d.customerName = QStringLiteral("Awa");
    d.customerType = QString::fromUtf8("Détaillant");
    d.invoiceNumber = invoice;
    d.purchaseDate = date;
    d.totalDue = before;
    d.payDueAmount = paid;
    d.dueAmountAfterPay = left;
    d.paymentType = QString::fromUtf8("Espèces");
    return d.toJson();
}

// Stock and prices are texts in the model, while the stock export expects numbers in their place.
// The code is derived from the name: "ail" becomes "C-ail".
Json product(const QString& name, const QString& stock, const QString& purchasePrice, const QString& salePrice) {
    ProductModel p;
    p.productName = name;
    p.productCode = QStringLiteral("C-") + name;
    p.productCategory = QStringLiteral("Vivres");
    p.productUnit = QString::fromUtf8("pièce");
    p.productStock = stock;
    p.productPurchasePrice = purchasePrice;
    p.productSalePrice = salePrice;
    return p.toJson();
}

Json article(const QString& invoice, double total, double dueAmount, bool paid) {
    PurchaseArticleTransactionModel a;
    a.customerName = QStringLiteral("Papeterie");
    a.invoiceNumber = invoice;
    // Both articles carry the same stamp, so the date cannot order them; the report's order has to
    // come from their keys.
    a.purchaseDate = today("08:30:00.000");
    a.totalAmount = total;
    a.dueAmount = dueAmount;
    a.isPaid = paid;
    a.paymentType = QString::fromUtf8("Espèces");
    a.discountAmount = 0;
    a.returnAmount = 0;
    return a.toJson();
}

// One of in and out is zero in each seeded entry, so their sum is the amount of the movement. The
// type doubles as the name, which is why the exported "Libellé" repeats the type.
Json entry(const QString& type, const QString& date, double in, double out, double balance,
           std::optional<qint64> time) {
    DailyTransactionModel e;
    e.type = type;
    e.name = type;
    e.date = date;
    e.total = in + out;
    e.paymentIn = in;
    e.paymentOut = out;
    e.remainingBalance = balance;
    Json j = e.toJson();
    // Without a time the key is removed altogether, so the stored entry has no "time" field,
    // whatever toJson wrote there.
    if (time)
        j["time"] = *time;
    else
        j.erase("time");
    return j;
}

// Reads one column as the user sees it, from the top shown row down. A status drawn as a pill
// keeps its words in pillText, so both kinds of cell end up as plain texts.
QStringList column(ModernTable* table, int c) {
    QStringList out;
    for (int row = 0; row < table->visibleRowCount(); ++row) {
        const TableCell& cell = table->shownCell(row, c);
        out << (cell.kind == TableCell::Kind::Pill ? cell.pillText : cell.text.text);
    }
    return out;
}

} // namespace

// The report hub and the cash journal against tindrel-cloud: each tab's rows
// and tiles on one seeded shop, the shared period, the exports read back from
// the saved workbook, the failure placeholder, and the tabs a sub-user is
// offered by its flags.
class TestReportHub : public QObject {
    Q_OBJECT
private slots:
    // The order matters: the harness provides the messenger and the cloud, the navigator must
    // exist before the window shows it, and seed() writes under the uid of the owner just created.
    void initTestCase() {
        QVERIFY(m_saves.isValid());
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        CloudRequest::config().timeout = 2500ms;
        // The save dialog as the test answers it: the suggested name in a private folder.
        const channels::MethodChannel files(m_app.hostMessenger(), QString::fromLatin1(channels::names::kFileSelector));
        // Stands in for the user: the bytes go to the suggested name without a question. An open,
        // a short write or a commit that fails is answered as an error and leaves m_saved
        // untouched.
        files.setMethodCallHandler([this](const channels::MethodCall& call, channels::ResultSink result) {
            const QString path = m_saves.filePath(call.arg(QStringLiteral("suggestedName")).toString());
            QSaveFile file(path);
            const QByteArray bytes = call.arg(QStringLiteral("bytes")).toByteArray();
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
                result.error(QStringLiteral("write-failed"), QStringLiteral("The file could not be written"));
                return;
            }
            // Set only after the commit, so a test that sees a path here can read a complete file.
            m_saved = path;
            result.success(path);
        });
        // The route builder returns a blank widget, as the tests build their screens themselves
        // and push them directly.
        m_nav = new Navigator([](const QString&, const QVariant&) { return new QWidget; }, &m_window);
        m_nav->setAnimated(false);
        // The bottom page stays for the whole run: cleanup() pops down to depth 1, and a test with
        // only the hub open is at depth 2.
        m_nav->pushPage(new QWidget);
        // The size is part of the test: cashJournal checks column widths, chip positions and
        // scrolling at 1366 x 768.
        showWithOverlay(m_window, {1366, 768}, m_nav);
        m_owner = m_app.signInNewOwner();
        QVERIFY2(m_owner.valid(), qPrintable(m_app.errorString()));
        QVERIFY(seed());
    }

    // Faults are cleared first, so a test that stopped halfway does not make the next one's reads
    // fail. Popped pages are destroyed only by disposeRemovedPages.
    void cleanup() {
        QVERIFY(m_app.cloud().clearFaults());
        while (m_nav->depth() > 1)
            m_nav->pop();
        m_nav->disposeRemovedPages();
        AppOverlay::dismiss();
    }

    void tabs_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<QList<double>>("tiles");
        QTest::addColumn<QStringList>("firstColumn");
        QTest::addColumn<int>("statusColumn");
        QTest::addColumn<QStringList>("statuses");
        // The cancelled sale is listed and counted nowhere; the pending one counts.
        QTest::newRow("Ventes") << "Ventes"
                                << "Ventes"
                                << QStringList{"Ventes", "Chiffre d'affaires", QString::fromUtf8("Encaissé"),
                                               QString::fromUtf8("Non payé")}
                                << QList<double>{3, 8500, 4000, 4500} << QStringList{"#4", "#3", "#2", "#1"} << 6
                                << QStringList{"En attente", QString::fromUtf8("Annulée"), QString::fromUtf8("Payée"),
                                               "Due"};
        // Only P1 counts: 10000 less 2500 due is 7500 paid. The cancelled P2 keeps its row, on top
        // because it is an hour newer.
        QTest::newRow("Achats") << "Achats"
                                << "Achats"
                                << QStringList{"Achats", "Montant total", QString::fromUtf8("Payé"),
                                               QString::fromUtf8("Reste dû")}
                                << QList<double>{1, 10000, 7500, 2500} << QStringList{"#P2", "#P1"} << 6
                                << QStringList{QString::fromUtf8("Annulé"), QString::fromUtf8("Dû")};
        // Payments of 1000 and 1500 make 2500, the balances left are 2000 + 0, and one debt, D2,
        // is settled. The status column shows "Soldé" at zero and otherwise the amount still due.
        QTest::newRow("Dus") << "Dus"
                             << "Encaissements"
                             << QStringList{"Paiements", QString::fromUtf8("Montant réglé"), "Soldes restants",
                                            QString::fromUtf8("Dettes soldées")}
                             << QList<double>{2, 2500, 2000, 1} << QStringList{"#D2", "#D1"} << 5
                             << QStringList{QString::fromUtf8("Soldé"), formatMoney(2000)};
        // Only Riz has a value: 3 x 1000 and 3 x 1500. Banane, at -2, counts as out of stock and
        // takes nothing off the 3 units, and ail at 0 is the second "Rupture". The names sort
        // without regard to case, or "ail" would come last.
        QTest::newRow("Stock actuel") << "Stock actuel"
                                      << "Stock actuel"
                                      << QStringList{QString::fromUtf8("Unités en stock"), "Valeur d'achat",
                                                     "Valeur de vente", "Ruptures"}
                                      << QList<double>{3, 3000, 4500, 2} << QStringList{"ail", "Banane", "Riz"} << 2
                                      << QStringList{"Rupture", "Rupture", "3"};
    }
    // Each tab's tiles and rows for the month, newest first.
    void tabs() {
        QFETCH(QString, id);
        QFETCH(int, statusColumn);
        SaleReports* hub = open();
        hub->select(id);
        QTEST(hub->headerTitle(), "title");
        ReportTab* tab = hub->tab(id);
        QVERIFY(tab);
        // A tab reads its list asynchronously; its tiles and rows mean nothing before it reports
        // loaded.
        QTRY_VERIFY(tab->loaded());
        QTEST(tab->tileLabels(), "labels");
        QTEST(tab->tileValues(), "tiles");
        // The stock tab has the product name in column 0; the other three have the invoice number
        // in column 1.
        const int first = id == QLatin1String("Stock actuel") ? 0 : 1;
        QTEST(column(tab->table(), first), "firstColumn");
        QTEST(column(tab->table(), statusColumn), "statuses");
    }

    // A purchase's line opens the purchase list's details dialog, which changes nothing.
    void purchaseLineOpensDetails() {
        SaleReports* hub = open();
        hub->select("Achats");
        ReportTab* tab = hub->tab("Achats");
        QTRY_VERIFY(tab->loaded());
        // The index is a shown row, here 1 since P2 is newer, and -1 when the invoice is missing.
        // tapCell takes a source row, hence the conversion below.
        const int row = column(tab->table(), 1).indexOf("#P1");
        QVERIFY(row >= 0);
        tab->table()->tapCell(tab->table()->sourceRowAt(row), 1);
        QTRY_COMPARE(shell::DialogPage::openPages(&m_window).size(), 1);
        auto* dialog = shell::DialogPage::openPages(&m_window).first()->findChild<shell::AppDialog*>();
        QVERIFY(dialog);
        QCOMPARE(dialog->titleLabel()->text(), QString::fromUtf8("Achat n° P1"));
        // Still the bottom page and the hub: the dialog opens over the window without becoming a
        // page of this navigator.
        QCOMPARE(m_nav->depth(), 2);
        shell::DialogPage::openPages(&m_window).first()->close();
        QTRY_COMPARE(shell::DialogPage::openPages(&m_window).size(), 0);
    }

    // One period for sales, purchases and dues: chosen on one tab, kept on the others.
    void periodIsSharedAndSwitchingIsFromPreparedRows() {
        SaleReports* hub = open();
        auto* sales = qobject_cast<SalesReportTab*>(hub->tab("Ventes"));
        QTRY_VERIFY(sales->loaded());
        sales->periodSelector()->presetChip(PeriodPreset::all)->click();
        QCOMPARE(hub->period().preset, PeriodPreset::all);
        // The sale of 2020 joins the month's three: 8500 + 9999 = 18499, of which 13999 is
        // collected, as that sale has nothing due. Five rows are shown because the cancelled one
        // is listed too.
        QCOMPARE(sales->tileValues(), (QList<double>{4, 18499, 13999, 4500}));
        QCOMPARE(sales->shownRowCount(), 5); // the unreadable date is in no period
        hub->select("Achats");
        ReportTab* purchases = hub->tab("Achats");
        QTRY_VERIFY(purchases->loaded());
        // The tab's period and its selector are checked separately: the chips must show the shared
        // choice as well as the rows following it.
        QCOMPARE(purchases->period().preset, PeriodPreset::all);
        QCOMPARE(purchases->periodSelector()->value().preset, PeriodPreset::all);
        purchases->periodSelector()->presetChip(PeriodPreset::today)->click();
        hub->select("Ventes");
        // Compared without a wait: the sales tab is already loaded, so the period chosen on the
        // purchases tab must show at once, from rows it already holds.
        QCOMPARE(sales->period().preset, PeriodPreset::today);
        QCOMPARE(sales->tileValues(), (QList<double>{3, 8500, 4000, 4500}));
    }

    // The sales tab and the sale list count the same sales of a period.
    void salesAgreeWithTheSaleList() {
        SaleReports* hub = open();
        auto* tab = qobject_cast<SalesReportTab*>(hub->tab("Ventes"));
        QTRY_VERIFY(tab->loaded());
        // The list is pushed above the hub, which stays alive beneath it, so both can be read side
        // by side.
        auto* list = new SaleList;
        m_nav->pushPage(list);
        QTRY_VERIFY(list->loaded());
        for (PeriodPreset p : {PeriodPreset::month, PeriodPreset::all}) {
            // The list receives the hub's own period object rather than a second one built from
            // the preset, so both work with identical bounds. The month should give 3 sales and
            // 8500, the whole history 4 and 18499.
            hub->setPeriod(DatePeriod::of(p));
            list->setPeriod(hub->period());
            QCOMPARE(qint64(list->figures().sales), tab->tiles().sales);
            QCOMPARE(list->figures().turnover, tab->tiles().turnover);
            QCOMPARE(list->figures().due, tab->tiles().unpaid);
        }
    }

    void emptyPeriod() {
        SaleReports* hub = open();
        ReportTab* sales = hub->tab("Ventes");
        QTRY_VERIFY(sales->loaded());
        // January 2019 lies before the oldest seeded sale, which is of 2020. The tab has loaded
        // with rows by then, so the empty text comes from the period and not from an empty shop.
        DatePeriod past;
        past.preset = PeriodPreset::custom;
        past.start = QDateTime(QDate(2019, 1, 1), QTime(0, 0));
        past.end = QDateTime(QDate(2019, 1, 31), QTime(23, 59, 59));
        hub->setPeriod(past);
        QVERIFY(sales->tableEmpty());
        QCOMPARE(sales->emptyText(), QString::fromUtf8("Aucune vente sur la période."));
        QCOMPARE(sales->tileValues(), (QList<double>{0, 0, 0, 0}));
    }

    void exports_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<QStringList>("headers");
        QTest::addColumn<QVariantList>("firstLine");
        QTest::addColumn<int>("lines");
        // The first line is the newest sale, number 4. It is pending, which the tab shows as "En
        // attente", but the workbook's status is expected to be "Due". The 4 lines are today's
        // sales, the cancelled one included.
        QTest::newRow("Ventes") << "Ventes"
                                << "rapport_ventes"
                                << "Ventes" << QStringList{"Date",
                                                           "Facture",
                                                           "Client",
                                                           "Vendeur",
                                                           "Paiement",
                                                           "Montant",
                                                           QString::fromUtf8("Dû"),
                                                           QString::fromUtf8("Bénéfice"),
                                                           "Statut"}
                                << QVariantList{formatTxDate(today("12:00:00.000")),
                                                "4",
                                                "Awa",
                                                "Admin",
                                                QString::fromUtf8("Espèces"),
                                                3000.0,
                                                3000.0,
                                                500.0,
                                                "Due"}
                                << 4;
        // Amounts are written as doubles on purpose: checkWorkbook picks the number check by the
        // type of the value, and an integer 500 would be looked for as text.
        QTest::newRow("Achats") << "Achats"
                                << "rapport_achats"
                                << "Achats" << QStringList{"Date",     "Facture", "Fournisseur",
                                                           "Paiement", "Montant", QString::fromUtf8("Dû"),
                                                           "Statut"}
                                << QVariantList{formatTxDate(today("09:00:00.000")), "P2",  "Grossiste SA",
                                                QString::fromUtf8("Espèces"),        500.0, 0.0,
                                                QString::fromUtf8("Annulé")}
                                << 2;
        // D2 is the newer payment: 1500 owed before, 1500 paid, 0 left. Its invoice number has no
        // "#" here, unlike in the table.
        QTest::newRow("Dus") << "Dus"
                             << "rapport_encaissements"
                             << "Encaissements" << QStringList{"Date",
                                                               "Facture",
                                                               "Tiers",
                                                               "Type",
                                                               QString::fromUtf8("Dû avant"),
                                                               QString::fromUtf8("Payé"),
                                                               "Reste",
                                                               "Paiement"}
                             << QVariantList{formatTxDate(today("09:00:00.000")),
                                             "D2",
                                             "Awa",
                                             QString::fromUtf8("Détaillant"),
                                             1500.0,
                                             1500.0,
                                             0.0,
                                             QString::fromUtf8("Espèces")}
                             << 2;
        // Stock 0 at prices 10 and 20 gives both value columns 0. The text "0" stored in the shop
        // must come out as a number.
        QTest::newRow("Stock actuel") << "Stock actuel"
                                      << "etat_du_stock"
                                      << "Stock"
                                      << QStringList{"Produit",
                                                     "Code",
                                                     QString::fromUtf8("Catégorie"),
                                                     "Stock",
                                                     QString::fromUtf8("Unité"),
                                                     "Prix d'achat",
                                                     "Prix de vente",
                                                     "Valeur achat",
                                                     "Valeur vente"}
                                      << QVariantList{"ail", "C-ail", "Vivres", 0.0, QString::fromUtf8("pièce"),
                                                      10.0,  20.0,    0.0,      0.0}
                                      << 3;
    }
    // "Excel" saves the tab's lines under "<base>_yyyyMMdd_HHmm.xlsx": read back,
    // French headers as texts, amounts as numbers.
    void exports() {
        QFETCH(QString, id);
        QFETCH(QString, base);
        QFETCH(QStringList, headers);
        QFETCH(QVariantList, firstLine);
        QFETCH(int, lines);
        SaleReports* hub = open();
        hub->select(id);
        ReportTab* tab = hub->tab(id);
        QTRY_VERIFY(tab->loaded());
        // The path of an earlier export is still there; unless it is emptied, the wait below would
        // end at once on the old file.
        m_saved.clear();
        tab->exportButton()->click();
        QTRY_VERIFY(!m_saved.isEmpty());
        // The digits of the stamp are counted, not compared with the clock, so a minute that turns
        // during the export does not matter.
        QVERIFY2(
            QRegularExpression("^" + base + "_\\d{8}_\\d{4}\\.xlsx$").match(QFileInfo(m_saved).fileName()).hasMatch(),
            qPrintable(m_saved));
        QFETCH(QString, sheet);
        checkWorkbook(m_saved, sheet, headers, firstLine, lines);
    }

    void articleReport() {
        SaleReports* hub = open();
        hub->select("Achats d'articles");
        // The article report is looked up as a widget inside the hub's content for that id, since
        // its summary and table are read from the widget itself.
        auto* report = hub->content("Achats d'articles")->findChild<PurchaseArticleReportWidget*>();
        QVERIFY(report);
        QTRY_VERIFY(report->loaded());
        // Two articles, 2500 + 0 still due, and 15000 + 5000 = 20000 in total.
        QCOMPARE(report->summaryTexts(), (QStringList{"2", "XOF 2500.0", "XOF 20000.0"}));
        // The newest (the larger key) is line 1.
        QCOMPARE(column(report->table(), 0), (QStringList{"1", "2"}));
        QCOMPARE(column(report->table(), 2), (QStringList{"A2", "A1"}));
        QCOMPARE(column(report->table(), 5), (QStringList{"5000.0", "15000.0"}));
        QCOMPARE(column(report->table(), 7), (QStringList{QString::fromUtf8("Payé"), "Du"}));
    }

    // The journal: today's figures, the chips, and the balance of the entry written last.
    void cashJournal() {
        auto* screen = new DailyTransactionScreen;
        m_nav->pushPage(screen);
        DailyTransaction* view = screen->view();
        QTRY_VERIFY(view->loaded());
        // Today's entries give 4500 + 1000 = 5500 in and 1200 out, so 4300 net. The balance 12500
        // comes from the purchase dated 2020, which has the highest time stamp; the 99999 of the
        // entry without a stamp must not appear.
        QCOMPARE(view->tileValues(), (QList<double>{5500, 1200, 4300, 12500}));
        QVERIFY(view->netIsGreen());
        QCOMPARE(view->chipTexts(), (QStringList{"Tout (3)", "Achat (0)", QString::fromUtf8("Dépense (1)"),
                                                 "Encaissement (1)", "Vente (1)"}));
        QCOMPARE(view->table()->visibleRowCount(), 3);
        view->chips().at(2)->click(); // Dépense
        QCOMPARE(view->table()->visibleRowCount(), 1);
        // The type chip narrows the table only; the tiles keep the figures of the whole period.
        QCOMPARE(view->tileValues(), (QList<double>{5500, 1200, 4300, 12500}));
        // Each row shows the balance stored with its own entry: 14500 after the sale, less 1200,
        // is 13300.
        QCOMPARE(column(view->table(), 6), QStringList{formatMoney(13300)});
        QCOMPARE(column(view->table(), 5), QStringList{QStringLiteral("- ") + formatMoney(1200)});

        m_saved.clear();
        view->exportButton()->click();
        QTRY_VERIFY(!m_saved.isEmpty());
        QVERIFY(QRegularExpression("^journal_caisse_\\d{8}_\\d{4}\\.xlsx$")
                    .match(QFileInfo(m_saved).fileName())
                    .hasMatch());
        // The "Dépense" chip is still on, so the export holds that one line instead of the three
        // of the period.
        checkWorkbook(
            m_saved, "Journal",
            {"Date", "Type", QString::fromUtf8("Libellé"), "Total", QString::fromUtf8("Entrée"), "Sortie", "Solde"},
            {formatTxDate(today("10:00:00.000")), QString::fromUtf8("Dépense"), QString::fromUtf8("Dépense"), 1200.0,
             0.0, 1200.0, 13300.0},
            1);

        view->chips().at(1)->click(); // Achat: only outside the period
        QVERIFY(view->tableEmpty());
        QCOMPARE(view->emptyText(), QString::fromUtf8("Aucun mouvement sur la période."));

        // In the hub's narrower panel at 1366 x 768: the names stay readable (the total
        // gives way), the type chips are rounded, the period chips start at the left edge.
        SaleReports* hub = open();
        hub->select(QStringLiteral("Transactions quotidiennes"));
        // This is a second journal view, searched for under the hub; the one opened first stays on
        // the page below.
        auto* inHub = hub->findChild<DailyTransaction*>();
        QVERIFY(inHub);
        QTRY_VERIFY(inHub->loaded());
        // Column 2 holds the names. The width is polled, as it is final only once the layout has
        // settled in the narrower panel.
        QTRY_VERIFY(inHub->table()->columnWidths().at(2) >= 120);
        const QRegularExpression radius(QStringLiteral("border-radius:(\\d+)px"));
        for (QPushButton* chip : inHub->chips()) {
            const QRegularExpressionMatch match = radius.match(chip->styleSheet());
            // For example, a chip 30 pixels high passes with a radius of up to 15.
            QVERIFY(match.hasMatch());
            // A radius above half the height is not drawn at all: the chip would show square.
            QVERIFY2(2 * match.captured(1).toInt() <= chip->height(), qPrintable(chip->text()));
        }
        auto* selector = inHub->findChild<PeriodSelector*>();
        QVERIFY(selector);
        // The chip's corner is mapped to the journal's own coordinates, so the hub's sidebar to
        // its left does not count.
        QVERIFY(selector->findChildren<QPushButton*>().first()->mapTo(inHub, QPoint()).x() < 8);
        // The hub's own entry, low in the sidebar, is scrolled into view.
        auto* sidebar = hub->findChild<SideBarWidget*>();
        QVERIFY(sidebar);
        NavTile* active = nullptr;
        for (NavTile* tile : sidebar->tiles())
            active = tile->isActive() ? tile : active;
        QVERIFY(active);
        // visibleRegion leaves out what the scroll area clips, so the two heights are equal only
        // when the tile is in view from top to bottom. It is polled because scrolling follows the
        // layout.
        QTRY_COMPARE(active->visibleRegion().boundingRect().height(), active->height());
    }

    // A failed read shows a fixed text; its button reads the list again, in place.
    void failurePlaceholderReloads() {
        // Reads of the sales are answered with status 500 from here on. The fault goes in before
        // the invalidation, so that the next read is sure to meet it.
        const int fault = m_app.cloud().addFault(QJsonObject{{"service", "database"},
                                                             {"method", "GET"},
                                                             {"match", "Sales"},
                                                             {"times", 0},
                                                             {"action", "status"},
                                                             {"status", 500}});
        QVERIFY(fault > 0);
        // Earlier tests have already read the sales; without this the hub could show those and
        // never send the request that is meant to fail.
        transitionProvider().invalidate();
        SaleReports* hub = open();
        ReportTab* tab = hub->tab("Ventes");
        QTRY_VERIFY_WITH_TIMEOUT(tab->showsFailure(), 20000);
        QCOMPARE(tab->failureText(), QStringLiteral("Impossible de charger les ventes."));
        // The cause is removed before the button is pressed, so the second read can succeed.
        QVERIFY(m_app.cloud().clearFaults());
        tab->retryButton()->click();
        QTRY_VERIFY_WITH_TIMEOUT(tab->loaded(), 20000);
        // The hub is still the page on top: the retry has refilled the tab without opening the
        // screen again. The cast gives QCOMPARE two operands of one type.
        QCOMPARE(m_nav->currentPage(), static_cast<QWidget*>(hub));
        QCOMPARE(tab->tileValues(), (QList<double>{3, 8500, 4000, 4500}));
    }

    void subUserTabs_data() {
        QTest::addColumn<QStringList>("flags");
        QTest::addColumn<QStringList>("ids");
        // With the reports permission alone the sales and the dues are offered; the flags of the
        // other rows add the remaining tabs, and the order of the ids is checked too.
        QTest::newRow("reports only") << QStringList{} << QStringList{"Ventes", "Dus"};
        QTest::newRow("with purchases, stock, articles and journal")
            << QStringList{"purchaseList", "stock", "articleList", "journal"}
            << QStringList{"Ventes", "Achats", "Dus", "Stock actuel", "Achats d'articles", "Transactions quotidiennes"};
        QTest::newRow("journal only") << QStringList{"journal"}
                                      << QStringList{"Ventes", "Dus", "Transactions quotidiennes"};
    }
    // A tab is offered only with the flag of its own menu entry; an argument naming a tab not offered opens the sales.
    void subUserTabs() {
        QFETCH(QStringList, flags);
        // Creating an account needs the owner's session, and an earlier row that stopped halfway
        // may have left its sub-user signed in.
        QVERIFY(signInAs(m_owner.email, "secret123"));
        UserRoleModel role;
        role.reportsPermission = true;
        role.purchaseListPermission = flags.contains("purchaseList");
        role.stockPermission = flags.contains("stock");
        role.purchaseArticleListPermission = flags.contains("articleList");
        role.dailyTransActionPermission = flags.contains("journal");
        // The counter gives each row its own title and e-mail, "caisse1", "caisse2" and so on,
        // since the accounts of earlier rows are not removed.
        role.userTitle = QStringLiteral("Caisse %1").arg(++m_subUsers);
        role.userRoleName = role.userTitle;
        const QString email = QStringLiteral("caisse%1@tindrel.test").arg(m_subUsers);
        const RoleChange made = awaitTask(createSubUser(email, "motdepasse", role));
        QVERIFY2(made.ok(), qPrintable(roleChangeText(made)));
        QVERIFY(signInAs(email, "motdepasse"));
        QVERIFY(session().isSubUser);
        // The hub is asked to open on the stock tab. Without the stock flag it must fall back to
        // "Ventes" instead of showing a tab the role lacks.
        auto* hub = new SaleReports(QStringLiteral("Stock actuel"));
        m_nav->pushPage(hub);
        QTEST(hub->reportIds(), "ids");
        QCOMPARE(hub->selected(), flags.contains("stock") ? QString("Stock actuel") : QString("Ventes"));
        // Selecting a tab that is not offered must leave the selection where it was, so the
        // comparison has to follow the journal flag both ways.
        hub->select("Transactions quotidiennes");
        QCOMPARE(hub->selected() == "Transactions quotidiennes", flags.contains("journal"));
        ReportTab* sales = hub->tab("Ventes");
        // Either outcome will do, as the sales figures are not under test here. The wait lets the
        // read finish before the account changes.
        if (sales)
            QTRY_VERIFY(sales->loaded() || sales->showsFailure());
        // The functions that follow rely on the owner's session, which sees the whole shop.
        QVERIFY(signInAs(m_owner.email, "secret123"));
    }

    // Pictures of the hub's tabs and of the journal page, when a folder is given.
    void pictures() {
        const QString dir = qEnvironmentVariable("TINDREL_SHOTS_DIR");
        // QSKIP leaves the function, so an ordinary run neither creates a folder nor spends time
        // on the pauses below.
        if (dir.isEmpty())
            QSKIP("no picture folder given");
        QDir().mkpath(dir);
        setSelectedNavTitle(QStringLiteral("Rapports"));
        SaleReports* hub = open();
        int n = 0;
        for (const QString& id : hub->reportIds()) {
            hub->select(id);
            // Some ids have no ReportTab behind them and give nullptr; for those the pause below
            // is the only wait.
            if (ReportTab* tab = hub->tab(id))
                QTRY_VERIFY(tab->loaded());
            QTest::qWait(1200); // the figures finish counting
            // Spaces and apostrophes become underscores: as the fifth picture, "Achats d'articles"
            // is saved as hub_5_Achats_d_articles.png. The id is copied first because replace
            // changes the string in place.
            QVERIFY(m_window.grab().save(QStringLiteral("%1/hub_%2_%3.png")
                                             .arg(dir)
                                             .arg(++n)
                                             .arg(QString(id).replace(' ', '_').replace('\'', '_'))));
        }
        setSelectedNavTitle(QStringLiteral("Transaction quotidienne"));
        auto* journal = new DailyTransactionScreen;
        m_nav->pushPage(journal);
        QTRY_VERIFY(journal->view()->loaded());
        QTest::qWait(1200);
        QVERIFY(m_window.grab().save(dir + QStringLiteral("/cash_journal.png")));
    }

private:
    // Returns at once, before the tabs have read their lists, so callers wait for loaded()
    // themselves. The page is left to the navigator, and cleanup() pops it.
    SaleReports* open() {
        auto* hub = new SaleReports;
        m_nav->pushPage(hub);
        return hub;
    }

    // Signs in through the application's own login. The final check holds for the owner and for
    // sub-users alike, because a sub-user's session carries the owner's uid as its userKey. Lists
    // read for the previous account are dropped first.
    bool signInAs(const QString& email, const QString& password) {
        m_app.signOut();
        LogInRepo& repo = logInProvider();
        repo.email = email;
        repo.password = password;
        if (!awaitTask(repo.signIn(QPointer<QWidget>(&m_window))))
            return false;
        invalidateShopLists();
        return session().userKey == m_owner.uid;
    }

    // Checks one sheet: its name, its size, the headings in row 0 and the first data line in row
    // 1. The later lines are only counted.
    void checkWorkbook(const QString& path, const QString& sheetName, const QStringList& headers,
                       const QVariantList& firstLine, int lines) {
        const Workbook book = readWorkbookFile(path);
        QVERIFY2(book.ok(), qPrintable(book.error));
        QCOMPARE(book.sheets.size(), 1);
        const WorkbookSheet& sheet = book.sheets.at(0);
        QCOMPARE(sheet.name, sheetName);
        // The heading row comes on top of the data: 4 exported sales make 5 rows.
        QCOMPARE(sheet.rows.size(), lines + 1);
        for (int c = 0; c < headers.size(); ++c) {
            QCOMPARE(sheet.cell(0, c).kind, WorkbookCell::Kind::Text);
            QCOMPARE(sheet.cell(0, c).text, headers.at(c));
        }
        for (int c = 0; c < firstLine.size(); ++c) {
            const QVariant& want = firstLine.at(c);
            const WorkbookCell cell = sheet.cell(1, c);
            // The type of the expected value decides the check: a double must be a Number cell, so
            // an amount exported as text fails even if it reads the same.
            if (want.typeId() == QMetaType::Double) {
                QCOMPARE(cell.kind, WorkbookCell::Kind::Number);
                QCOMPARE(cell.number, want.toDouble());
            } else if (want.toString().isEmpty()) {
                // An empty expected text only asks for a cell that reads as empty, of whatever
                // kind.
                QVERIFY(cell.toString().isEmpty());
            } else {
                QCOMPARE(cell.kind, WorkbookCell::Kind::Text);
                QCOMPARE(cell.text, want.toString());
            }
        }
    }

    // Builds the shop in memory, then writes it node by node. The expected figures of the tests
    // are sums of these amounts, so a change here has to be carried over to them.
    bool seed() {
        Json shop = Json::object();
        Json sales = Json::object();
        sales["s1"] = sale("1", today("09:00:00.000"), 4500, 1500);
        sales["s2"] = sale("2", today("10:00:00.000"), 1000, 0);
        sales["s3"] = sale("3", today("11:00:00.000"), 2000, 0, true);
        // Cancelled: it keeps its row, but its 2000 enters no total.
        sales["s4"] = sale("4", today("12:00:00.000"), 3000, 3000, false, true);
        // Pending, not cancelled, and wholly unpaid, so its 3000 counts in both the turnover and
        // the amount due.
        sales["s5"] = sale("5", "2020-01-05 10:00:00.000", 9999, 0);
        sales["s6"] = sale("6", "null", 777, 0);
        // The date is the text "null", which cannot be parsed, so this sale is missing even from
        // the period that covers everything.
        shop["Sales Transition"] = sales;
        Json purchases = Json::object();
        purchases["p1"] = purchase("P1", today("08:00:00.000"), 10000, 2500, false);
        purchases["p2"] = purchase("P2", today("09:00:00.000"), 500, 0, true);
        shop["Purchase Transition"] = purchases;
        Json dues = Json::object();
        dues["d1"] = due("D1", today("08:00:00.000"), 3000, 1000, 2000);
        dues["d2"] = due("D2", today("09:00:00.000"), 1500, 1500, 0);
        shop["Due Transaction"] = dues;
        Json products = Json::object();
        products["k1"] = product("Riz", "3", "1000", "1500");
        products["k2"] = product("ail", "0", "10", "20");
        products["k3"] = product("Banane", "-2", "100", "150");
        // A stock below zero, to show that it counts as a shortage and does not reduce the units
        // or values of the others.
        shop["Products"] = products;
        Json articles = Json::object();
        articles["a1"] = article("A1", 15000, 2500, false);
        articles["a2"] = article("A2", 5000, 0, true);
        shop["Purchase Article Transition"] = articles;
        Json journal = Json::object();
        // The balances run in the order of the last argument, the time stamp, not of the dates:
        // 14500, then 14500 - 1200 = 13300, then 13300 - 800 = 12500. Only the order of 1000, 3000
        // and 5000 matters.
        journal["j1"] = entry("Vente", today("09:00:00.000"), 4500, 0, 14500, 1000);
        journal["j2"] = entry(QString::fromUtf8("Dépense"), today("10:00:00.000"), 0, 1200, 13300, 3000);
        // Back-dated, but written last: its balance is the drawer's.
        journal["j3"] = entry("Achat", "2020-01-01 10:00:00.000", 0, 800, 12500, 5000);
        // Without a stamp: listed, never the balance.
        journal["j4"] = entry("Encaissement", today("11:00:00.000"), 1000, 0, 99999, std::nullopt);
        shop["Daily Transaction"] = journal;
        Json profile = Json::object();
        profile["companyName"] = "Boutique";
        profile["phoneNumber"] = "0700";
        // The same 12500 as the balance of the journal entry written last, so the profile and the
        // journal agree.
        profile["remainingShopBalance"] = 12500;
        shop["Personal Information"] = profile;
        // Each top-level key is a node of its own under the owner's uid. The first write that is
        // refused ends the seeding, and initTestCase fails on the false result.
        for (auto it = shop.begin(); it != shop.end(); ++it) {
            const QByteArray body = QByteArray::fromStdString(it.value().dump());
            if (!m_app.cloud().adminPut("/" + m_owner.uid + "/" + QString::fromStdString(it.key()), body))
                return false;
        }
        // After the writes, so that lists read earlier cannot hide the seed. The journal's
        // provider is invalidated by its own call.
        invalidateShopLists();
        dailyTransactionProvider().invalidate();
        return true;
    }

    // Declared first and so destroyed last: the window, with the navigator and its pages, is gone
    // before the harness.
    AppHarness m_app;
    QWidget m_window;
    Navigator* m_nav = nullptr;
    CloudFixture::Account m_owner;
    QTemporaryDir m_saves;
    // Path of the last file the save handler wrote; a test empties it before an export and waits
    // for it to be filled.
    QString m_saved;
    int m_subUsers = 0;
};

QTEST_MAIN(TestReportHub)
#include "tst_report_hub.moc"
