/*
 * Drives the purchase list screen in a bare navigator, without the application's frame or route
 * table. Before each test six purchases, three suppliers and customers, two products and a profile
 * are written under the current owner, and the providers are invalidated so that a newly pushed
 * screen loads them. The tests find a row by its place on screen and turn it into a source row,
 * which is what the actions take. Editing is caught by a hook that records the request in m_calls
 * instead of opening a screen. The owner is shared state: the sub-user test ends by signing in a
 * new one, and later seeds go under that one.
 */
#include "app_harness.h"
#include "core/http/cloud_request.h"
#include "core/session.h"
#include "core/util/format.h"
#include "core/util/json.h"
#include "provider/providers.h"
#include "screens/auth/login_repo.h"
#include "screens/purchase_hooks/purchase_hooks.h"
#include "screens/purchase_list/purchase_details.h"
#include "screens/purchase_list/purchase_list.h"
#include "screens/user_role/user_role_service.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/frame/navigator.h"
#include "shell/frame/top_bar.h"
#include "shell/kit/table_kit.h"
#include "shell/kit/text_block.h"
#include "shell/overlay/app_overlay.h"
#include "test_window.h"

#include <QComboBox>
#include <QDate>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

using namespace tindrel;
using namespace tindrel::shell;
using namespace std::chrono_literals;

namespace {

// Dates are counted back from today because the list opens on today's purchases. On 10 May 2024,
// day(3, "12:00:00") gives "2024-05-07 12:00:00.000".
QString day(int daysAgo, const QString& time) {
    return QDate::currentDate().addDays(-daysAgo).toString(QStringLiteral("yyyy-MM-dd ")) + time +
           QStringLiteral(".000");
}

// One purchase in short form, holding just what the rows, filters and totals depend on.
// purchaseJson fills in the rest with fixed values.
struct Seed {
    QString invoice;
    QString date;
    QString supplier;
    QString seller; // "<none>": absent
    double total = 0;
    double due = 0;
    bool canceled = false;
    QStringList products; // two units each, bought at 500
    QString phone;
};

// Goes through the application's own model and its toJson, so the seeds have the shape that the
// application itself writes.
Json purchaseJson(const Seed& s) {
    PurchaseTransactionModel m;
    m.invoiceNumber = s.invoice;
    m.purchaseDate = s.date;
    m.customerName = s.supplier;
    m.customerPhone = s.phone;
    // The field is left unset rather than empty. Purchase 3 uses this, and its seller column shows
    // a dash.
    if (s.seller != "<none>")
        m.sellerName = s.seller;
    m.totalAmount = s.total;
    // Kept consistent with the total and the due: purchase 2 has 2000 - 500 = 1500 received.
    m.amountReceipt = s.total - s.due;
    m.dueAmount = s.due;
    m.returnAmount = 0.0;
    m.discountAmount = 0.0;
    m.isPaid = false; // never consulted
    m.isCanceled = s.canceled;
    m.paymentType = QString::fromUtf8("Espèce (Cash)");
    QList<ProductModel> lines;
    for (const QString& p : s.products) {
        ProductModel l;
        l.productName = p;
        // The code is the name in lower case, which ties "Riz" and "Huile" to the seeded products
        // "riz" and "huile". Savon noir and Sucre have no product in the catalogue.
        l.productCode = p.toLower();
        l.productStock = "2";
        l.productPurchasePrice = "500";
        l.productSalePrice = "700";
        l.productWholeSalePrice = "650";
        l.productDealerPrice = "600";
        lines << l;
    }
    m.productList = lines;
    return m.toJson();
}

// The text of one column as the user sees it, from top to bottom after filtering and sorting. A
// status cell keeps its text in the pill, the other cells in text.text.
QStringList column(ModernTable* table, int c) {
    QStringList out;
    for (int row = 0; row < table->visibleRowCount(); ++row) {
        const TableCell& cell = table->shownCell(row, c);
        out << (cell.kind == TableCell::Kind::Pill ? cell.pillText : cell.text.text);
    }
    return out;
}

// A purchase without an invoice number still takes a place, as an empty string, so a list with an
// extra row cannot compare equal.
QStringList invoices(const QList<PurchaseTransactionModel>& purchases) {
    QStringList out;
    for (const auto& p : purchases)
        out << p.invoiceNumber.value_or(QString());
    return out;
}

// A divider becomes "-", so the comparison covers the grouping of the menu as well as the order of
// its actions.
QStringList actionValues(const QList<ActionItem>& items) {
    QStringList out;
    for (const auto& i : items)
        out << (i.divider ? QStringLiteral("-") : i.value);
    return out;
}

} // namespace

// The purchase list against tindrel-cloud: today's rows at first, the period,
// status, supplier and search filters, the tiles and chips, the details, and
// the owner's and a sub-user's (purchase permissions only) actions.
class TestPurchaseList : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        // Route names are not under test here, so the builder answers any of them with an empty
        // page. The tests push the screens they need themselves.
        m_nav = new Navigator([](const QString&, const QVariant&) { return new QWidget; }, &m_window);
        m_nav->setAnimated(false);
        // This base page stays for the whole run. cleanup() pops down to it, and the depth never
        // falls below 1.
        m_nav->pushPage(new QWidget);
        showWithOverlay(m_window, {1366, 768}, m_nav);
        m_owner = m_app.signInNewOwner();
        QVERIFY2(m_owner.valid(), qPrintable(m_app.errorString()));
        CloudRequest::config().timeout = 2500ms;
        // Replaces the opener of the edit screen for the whole class. An entry joins key, invoice
        // number and node, as in "edit:k2:2:Purchase Transition".
        purchases::setPurchaseEditOpener([this](QWidget*, purchases::PurchaseEditRequest r) {
            m_calls << "edit:" + r.purchaseKey + ":" + r.purchase.invoiceNumber.value_or(QString()) + ":" + r.book.node;
        });
    }

    // Every write is checked for status 200, so a seed that was refused fails here and not as a
    // puzzling row count later.
    void init() {
        QVERIFY(m_app.cloud().resetControl());
        m_calls.clear();
        Json all = Json::object();
        // Purchases 1 to 3 are today's: one paid, one due, one cancelled that still carries a due.
        // Purchase 4 is three days old. Purchase 5 has a date that cannot be read and 6 one from
        // 1999, and neither is expected in the list, even for all time.
        const QList<Seed> seeds{
            {"1", day(0, "08:00:00"), "Sodibe", "Admin", 1000, 0, false, {"Savon noir"}, "0700000001"},
            {"2", day(0, "09:00:00"), "sodibe", "Moussa", 2000, 500, false, {"Riz", "Huile"}, ""},
            {"3", day(0, "10:00:00"), "Sotrac", "<none>", 1500, 300, true, {"Sucre"}, ""},
            {"4", day(3, "12:00:00"), "Sotrac", "Moussa", 700, 0, false, {"Riz"}, ""},
            {"5", "hier", "Sodibe", "Admin", 999, 0, false, {}, ""},
            {"6", "1999-12-31 10:00:00.000", "Sodibe", "Admin", 5, 0, false, {}, ""},
        };
        // The key is "k" and the invoice number, so purchase 2 is stored as k2, the key that the
        // edit and cancel checks look for.
        for (const Seed& s : seeds)
            all["k" + s.invoice.toStdString()] = purchaseJson(s);
        QCOMPARE(m_app.cloud().put(url("Purchase Transition"), dumpJson(all)).status, 200);
        // Two suppliers and one customer of another type, who must stay out of the supplier
        // filter. Only Sodibe's phone appears on a purchase, purchase 1.
        QCOMPARE(
            m_app.cloud()
                .put(url("Customers"),
                     R"({"c1":{"customerName":"Sodibe","phoneNumber":"0700000001","type":"Fournisseur","due":"800"},)"
                     R"("c2":{"customerName":"Sotrac","phoneNumber":"0700000002","type":"Fournisseur","due":"0"},)"
                     R"("c3":{"customerName":"Awa","phoneNumber":"0700000003","type":"Détaillant","due":"0"}})")
                .status,
            200);
        // Riz has enough stock for a cancellation to take two units back, Huile with 1 has not.
        // ownerActions covers both cases.
        QCOMPARE(m_app.cloud()
                     .put(url("Products"), R"({"p1":{"productName":"Riz","productCode":"riz","productStock":"9"},)"
                                           R"("p2":{"productName":"Huile","productCode":"huile","productStock":"1"}})")
                     .status,
                 200);
        Json profile = Json::object();
        profile["companyName"] = "Boutique";
        QCOMPARE(m_app.cloud().put(url("Personal Information"), dumpJson(profile)).status, 200);
        // Comes after all the writes. Invalidated earlier, a provider could load the shop half
        // seeded and keep that.
        purchaseTransitionProvider().invalidate();
        supplierProvider().invalidate();
        productProvider().invalidate();
        profileDetailsProvider().invalidate();
    }

    void cleanup() {
        // Faults go first, so that the dropped reads of failedReadShowsFailure do not reach the
        // next test.
        QVERIFY(m_app.cloud().clearFaults());
        for (DialogPage* page : DialogPage::openPages(&m_window))
            page->close();
        // A closed dialog still has its transition to finish, so the pages under it are popped
        // after that time plus a margin.
        QTest::qWait(DialogPage::kTransitionMs + 50);
        while (m_nav->depth() > 1)
            m_nav->pop();
        // Popping takes a page off the stack, and this disposes of it, so that lists from earlier
        // tests do not go on reacting to the providers.
        m_nav->disposeRemovedPages();
        AppOverlay::dismiss();
    }

    // On opening: today's purchases only, newest first, five tiles over those not cancelled.
    void todaysPurchasesAtFirst() {
        PurchaseList* screen = open();
        ModernTable* t = screen->table();
        QCOMPARE(column(t, 1), (QStringList{"#3", "#2", "#1"}));
        QCOMPARE(screen->countText(), QString("3"));
        // Purchase 3 has 300 due but counts as cancelled alone, so the paid, due and cancelled
        // chips add up to the first one.
        QCOMPARE(screen->chipTexts(), (QStringList{"Tous (3)", QString::fromUtf8("Payés (1)"), "Dus (1)",
                                                   QString::fromUtf8("Annulés (1)")}));
        QCOMPARE(column(t, 2), (QStringList{"Sotrac", "sodibe", "Sodibe"}));
        QCOMPARE(t->shownCell(0, 2).text.sub, QString("1 article"));
        QCOMPARE(t->shownCell(1, 2).text.sub, QString("2 articles"));
        // The phone is added when the purchase has one. Purchases 2 and 3 have none and show the
        // number of articles alone.
        QCOMPARE(t->shownCell(2, 2).text.sub, QString::fromUtf8("1 article · 0700000001"));
        QCOMPARE(column(t, 3), (QStringList{QString::fromUtf8("—"), "Moussa", "Admin"}));
        // The cancelled purchase's due is grey.
        QCOMPARE(column(t, 6), (QStringList{formatMoney(300.0), formatMoney(500.0), QString::fromUtf8("—")}));
        QCOMPARE(t->shownCell(0, 6).text.color.value_or(QColor()), QColor::fromRgba(0xFF64748B));
        // Same column, but purchase 2 is not cancelled, so its due keeps the amber colour.
        QCOMPARE(t->shownCell(1, 6).text.color.value_or(QColor()), QColor::fromRgba(0xFFF59E0B));
        QCOMPARE(column(t, 7),
                 (QStringList{QString::fromUtf8("Annulé"), QString::fromUtf8("Dû"), QString::fromUtf8("Payé")}));
        // The cancelled row is also tinted as a whole. The colour is read through the proxy, so
        // index 0 is the first row on screen.
        QCOMPARE(t->proxy()->data(t->proxy()->index(0, 0), ModernTableModel::RowColorRole).value<QColor>(),
                 QColor::fromRgba(0xFFFEF2F2));
        QCOMPARE(screen->tileLabels(),
                 (QStringList{"Achats", "Montant total", QString::fromUtf8("Payé"),
                              QString::fromUtf8("Reste dû aux fournisseurs"), QString::fromUtf8("Unités achetées")}));
        // Purchases 1 and 2 alone: 1000 + 2000 = 3000 in total, 1000 + 1500 = 2500 paid, 500 due,
        // and three product lines of two units, 6. The cancelled purchase 3 adds nothing.
        QTRY_COMPARE(screen->tileValues(), (QList<double>{2, 3000, 2500, 500, 6}));
        // Suppliers only, each name once, in character order.
        QTRY_COMPARE(screen->supplierFilter()->count(), 3);
        QCOMPARE(screen->supplierFilter()->itemText(0), QString("Tous les fournisseurs"));
        QCOMPARE(screen->supplierFilter()->itemText(1), QString("Sodibe"));
        QCOMPARE(screen->supplierFilter()->itemText(2), QString("Sotrac"));
    }

    // The rows are invoice numbers in the expected order, newest first. With allTime false the
    // list keeps the period it opens with, today.
    void filters_data() {
        QTest::addColumn<bool>("allTime");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("supplier");
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QString>("chips"); // the "Tous" chip: never changed by the search or the status
        QTest::newRow("all time") << true << 0 << ""
                                  << "" << QStringList{"3", "2", "1", "4"} << "Tous (4)";
        // Purchase 3 also has an amount due but is missing here: a cancelled purchase is found
        // under its own status only.
        QTest::newRow("due") << false << int(PurchaseStatus::due) << ""
                             << "" << QStringList{"2"} << "Tous (3)";
        QTest::newRow("cancelled") << false << int(PurchaseStatus::canceled) << ""
                                   << "" << QStringList{"3"} << "Tous (3)";
        // Matches both "Sodibe" and "sodibe". Unlike the status and the search, the supplier does
        // narrow the first chip, from 3 to 2.
        QTest::newRow("supplier in capitals") << false << 0 << "SODIBE"
                                              << "" << QStringList{"2", "1"} << "Tous (2)";
        // The search ignores case and the spaces around the text, and it looks at the product
        // lines as well: Riz is in purchases 2 and 4.
        QTest::newRow("product in capitals") << true << 0 << ""
                                             << "  RIZ " << QStringList{"2", "4"} << "Tous (4)";
        // Matches the phone stored on the purchase. Sotrac's customer record also has a number
        // starting with 0700, yet purchase 3 is not found by it.
        QTest::newRow("phone") << false << 0 << ""
                               << "0700" << QStringList{"1"} << "Tous (3)";
        QTest::newRow("seller") << true << 0 << ""
                                << "moussa" << QStringList{"2", "4"} << "Tous (4)";
        QTest::newRow("nothing") << false << 0 << ""
                                 << "zzz" << QStringList{} << "Tous (3)";
    }
    void filters() {
        QFETCH(bool, allTime);
        QFETCH(int, status);
        QFETCH(QString, supplier);
        QFETCH(QString, search);
        QFETCH(QStringList, rows);
        QFETCH(QString, chips);
        PurchaseList* screen = open();
        if (allTime)
            screen->setPeriod(DatePeriod::of(PeriodPreset::all));
        screen->setStatus(PurchaseStatus(status));
        // An empty supplier in the data means that none is chosen, so the setter is not called at
        // all.
        if (!supplier.isEmpty())
            screen->setSupplier(supplier);
        // The text goes in through the search box of the top bar, so the link from the box to the
        // list is tested too.
        screen->topBar()->searchBox()->setText(search);
        QCOMPARE(invoices(screen->displayedPurchases()), rows);
        QCOMPARE(screen->tableEmpty(), rows.isEmpty());
        QCOMPARE(screen->countText(), QString::number(rows.size()));
        // Only the first chip is compared. It reflects the period and the supplier, whatever the
        // status and the search hide.
        QCOMPARE(screen->chipTexts().first(), chips);
        // Typing on and erasing come back to the same rows.
        screen->topBar()->searchBox()->setText(search + "x");
        // Adding a letter and taking it off again must give the first result, which would fail if
        // a search narrowed the rows already filtered.
        screen->topBar()->searchBox()->setText(search);
        QCOMPARE(invoices(screen->displayedPurchases()), rows);
    }

    // A chosen supplier no longer listed: the drop-down shows all, the list stays limited.
    void supplierGoneStaysChosen() {
        PurchaseList* screen = open();
        QTRY_COMPARE(screen->supplierFilter()->count(), 3);
        screen->supplierFilter()->setCurrentIndex(2);
        // QComboBox emits activated() for a choice made by the user and not for setCurrentIndex,
        // so the test sends it by hand. Entry 2 is Sotrac.
        emit screen->supplierFilter()->activated(2);
        QCOMPARE(invoices(screen->displayedPurchases()), QStringList{"3"});
        QCOMPARE(m_app.cloud().del(url("Customers/c2")).status, 200);
        supplierProvider().invalidate();
        // Once the supplier is deleted and the provider reloaded, the entry for all and Sodibe
        // remain.
        QTRY_COMPARE(screen->supplierFilter()->count(), 2);
        QCOMPARE(screen->supplierFilter()->currentIndex(), 0);
        // The drop-down has fallen back to its first entry, but the chosen supplier is held by the
        // screen and still limits the rows to Sotrac's.
        QCOMPARE(invoices(screen->displayedPurchases()), QStringList{"3"});
        // The refresh resets every filter.
        screen->topBar()->searchBox()->setText("riz");
        screen->refresh();
        QCOMPARE(screen->searchText(), QString());
        QVERIFY(screen->topBar()->searchBox()->text().isEmpty());
        QVERIFY(!screen->supplier());
        QCOMPARE(screen->status(), PurchaseStatus::all);
        QTRY_VERIFY(screen->loaded());
        // All three of today's purchases are back, so the refresh dropped the supplier as well as
        // the search text.
        QCOMPARE(invoices(screen->displayedPurchases()), (QStringList{"3", "2", "1"}));
    }

    // The owner's actions: edit through the edit screen's hook with the key, the
    // cancel behind its confirmation, and none of edit or cancel on a cancelled purchase.
    void ownerActions() {
        PurchaseList* screen = open();
        ModernTable* t = screen->table();
        QTRY_VERIFY(profileDetailsProvider().read().hasData());
        // The profile and the products are loaded by their own providers, apart from the list, so
        // both are waited for before the actions run.
        QTRY_VERIFY_WITH_TIMEOUT(productProvider().read().hasData(), 10000);
        // Actions take the row of the source model, not the place on screen. The order on screen
        // is #3, #2, #1, so place 0 is the cancelled purchase and place 1 the due one.
        const int cancelled = t->sourceRowAt(0);
        const int due = t->sourceRowAt(1);
        QCOMPARE(actionValues(screen->actionsOf(cancelled)), (QStringList{"view", "print", "delete"}));
        QCOMPARE(actionValues(screen->actionsOf(due)), (QStringList{"view", "print", "edit", "-", "cancel", "delete"}));
        screen->runAction(cancelled, "edit"); // cancelled: nothing
        screen->runAction(due, "edit");
        // One entry for two calls: editing the cancelled purchase never reached the hook.
        QCOMPARE(m_calls, QStringList{"edit:k2:2:Purchase Transition"});

        // Cancel: confirmed, then each line's stock taken back (Huile holds 1 < 2: left).
        screen->runAction(due, "cancel");
        DialogPage* page = dialog();
        QVERIFY(page);
        QVERIFY(labelTexts(page).contains(
            QString::fromUtf8("Les quantités achetées seront retirées du stock et l'achat n° 2 sera marqué annulé.")));
        QVERIFY(pressButton(page, QString::fromUtf8("Confirmer l'annulation")));
        QTRY_COMPARE_WITH_TIMEOUT(AppOverlay::instance(&m_window)->toastText(), QString::fromUtf8("Achat annulé"),
                                  10000);
        // Two units of Riz leave the stock, 9 - 2 = 7. Huile has 1, less than the 2 bought, and
        // keeps it instead of going negative.
        QCOMPARE(product("p1"), QString("7"));
        QCOMPARE(product("p2"), QString("1"));
        // Bought from a supplier kept without this phone: no party's due moves.
        QCOMPARE(m_app.cloud().get(url("Customers/c1")).object().value("due").toString(), QString("800"));
        // The row changes in place after the reload: the cancelled purchase stays in the list, and
        // the count of cancelled ones goes from 1 to 2.
        QTRY_COMPARE_WITH_TIMEOUT(
            column(screen->table(), 7),
            (QStringList{QString::fromUtf8("Annulé"), QString::fromUtf8("Annulé"), QString::fromUtf8("Payé")}), 10000);
        QCOMPARE(screen->chipTexts().last(), QString::fromUtf8("Annulés (2)"));

        // The invoice of a row opens over the list.
        screen->runAction(screen->table()->sourceRowAt(2), "print");
        QTRY_VERIFY(m_nav->currentPage() != screen);
    }

    // Delete: declined changes nothing; confirmed removes the record only.
    void deleteFromList() {
        PurchaseList* screen = open();
        // Place 2 on screen is purchase 1, the oldest of today's and fully paid.
        const int paid = screen->table()->sourceRowAt(2);
        screen->runAction(paid, "delete");
        DialogPage* page = dialog();
        QVERIFY(page);
        QVERIFY(labelTexts(page).contains(QString::fromUtf8("L'achat n° 1 (") + formatMoney(1000.0) +
                                          QString::fromUtf8(") sera définitivement supprimé.")));
        QVERIFY(pressButton(page, "Supprimer"));
        QTRY_COMPARE_WITH_TIMEOUT(AppOverlay::instance(&m_window)->toastText(), QString::fromUtf8("Achat supprimé"),
                                  10000);
        // A path without data reads as "null", so the record itself is gone and not just marked.
        QCOMPARE(m_app.cloud().get(url("Purchase Transition/k1")).body, QByteArray("null"));
        QCOMPARE(product("p1"), QString("9"));
        QTRY_COMPARE_WITH_TIMEOUT(invoices(screen->displayedPurchases()), (QStringList{"3", "2"}), 10000);
    }

    // The details dialog: the lines with their four prices and the summary.
    void details() {
        PurchaseList* screen = open();
        // Purchase 2, with two lines and an amount due, so the lines and the row for the due can
        // both be checked.
        const PurchaseTransactionModel due = screen->displayedPurchases().at(1);
        // Name, quantity, then the purchase, sale, wholesale and dealer prices, and last the line
        // total at the purchase price: 2 x 500 = 1000.
        const QStringList riz{"Riz",
                              "2",
                              formatMoney(500.0),
                              formatMoney(700.0),
                              formatMoney(650.0),
                              formatMoney(600.0),
                              formatMoney(1000.0)};
        QStringList huile = riz;
        huile[0] = "Huile";
        QCOMPARE(purchaseDetailRows(due), (QList<QStringList>{riz, huile}));
        QStringList labels;
        for (const auto& r : purchaseSummaryRows(due))
            labels << r.first;
        // Purchase 2 has a discount of 0, so there is no "Remise" row, while its due of 500 brings
        // in "Reste dû".
        QCOMPARE(labels, (QStringList{QString::fromUtf8("Quantité totale"), "Total", QString::fromUtf8("Payé"),
                                      QString::fromUtf8("Reste dû"), "Paiement"}));
        // The paid row is the total less what is due, 2000 - 500 = 1500.
        QCOMPARE(purchaseSummaryRows(due).at(2).second, formatMoney(1500.0));
        // Only the end is compared, because the header begins with text that this test does not
        // fix.
        QVERIFY2(purchaseHeaderText(due).endsWith(QString::fromUtf8(" · Fournisseur : sodibe · Saisi par : Moussa")),
                 qPrintable(purchaseHeaderText(due)));
        // Without lines, discount or due: "Quantité totale" 0, no "Remise", no "Reste dû".
        PurchaseTransactionModel bare;
        // Only the total is set. The fields left unset must read as zero or nothing: no lines, a
        // quantity of 0 and four summary rows instead of five.
        bare.totalAmount = 10.0;
        QCOMPARE(purchaseDetailRows(bare).size(), 0);
        QCOMPARE(purchaseSummaryRows(bare).first().second, formatQty(0.0));
        QCOMPARE(purchaseSummaryRows(bare).size(), 4);
        // The same details are opened the way a user does it, by a tap on a cell of the row. Its
        // title must carry the number of the row tapped.
        screen->table()->tapCell(screen->table()->sourceRowAt(1), 1);
        QTRY_COMPARE(DialogPage::openPages(&m_window).size(), 1);
        auto* dialog = DialogPage::openPages(&m_window).first()->findChild<AppDialog*>();
        QVERIFY(dialog);
        QCOMPARE(dialog->titleLabel()->text(), QString::fromUtf8("Achat n° 2"));
    }

    // A read that gets no answer shows the failure text in place of the content; the top bar stays.
    void failedReadShowsFailure() {
        // Makes the service drop the GET requests that match the purchases, so the list gets no
        // answer at all rather than an error reply.
        QVERIFY(m_app.cloud().addFault(QJsonObject{{"service", "database"},
                                                   {"method", "GET"},
                                                   {"match", "Purchase Transition"},
                                                   {"times", 0},
                                                   {"action", "drop"}}) > 0);
        // The fault is in place before this, so the read that the new screen starts runs into it
        // instead of being served from an earlier load.
        purchaseTransitionProvider().invalidate();
        // Pushed by hand, since open() waits for a loaded list and this one must fail.
        auto* screen = new PurchaseList;
        m_nav->pushPage(screen);
        QTRY_VERIFY_WITH_TIMEOUT(screen->showsFailure(), 15000);
        // Only the first line is fixed. What follows the line break is left unchecked.
        QVERIFY(screen->stateText().startsWith("Impossible de charger les achats.\n"));
        QVERIFY(screen->topBar()->isVisible());
    }

    // Signed in as a sub-user whose role holds the purchase permissions only:
    // the list loads under the database's rules, the menu offers the details
    // and the invoice, and the owner's actions are refused when asked directly.
    void subUserWithPurchasePermissionsOnly() {
        UserRoleModel buyer;
        buyer.purchasePermission = true;
        buyer.purchaseListPermission = true;
        buyer.userTitle = "Acheteur";
        buyer.userRoleName = "achats";
        // Created while the owner is still signed in, since the account belongs to the owner's
        // shop. signInSubUser then changes the session.
        const RoleChange made = awaitTask(createSubUser("acheteur.liste@tindrel.test", "motdepasse", buyer));
        QVERIFY2(made.ok(), qPrintable(roleChangeText(made)));
        QVERIFY(signInSubUser("acheteur.liste@tindrel.test"));
        // What the providers hold was loaded as the owner. Invalidated, they read again under the
        // sub-user's rights, which is what this test is about.
        purchaseTransitionProvider().invalidate();
        supplierProvider().invalidate();
        productProvider().invalidate();
        PurchaseList* screen = open();
        QCOMPARE(invoices(screen->displayedPurchases()), (QStringList{"3", "2", "1"}));
        const int due = screen->table()->sourceRowAt(1);
        // The owner gets edit, cancel and delete on this same row. Here they are missing from the
        // menu, along with the divider.
        QCOMPARE(actionValues(screen->actionsOf(due)), (QStringList{"view", "print"}));
        QVERIFY(m_app.cloud().clearLog());
        // runAction is called although the menu does not offer these actions, so the refusal must
        // come from the action itself and not from the menu.
        for (const char* action : {"edit", "cancel", "delete"}) {
            screen->runAction(due, action);
            QCOMPARE(AppOverlay::instance(&m_window)->toastText(),
                     QString::fromUtf8("Vous n'avez pas cette permission."));
        }
        // Leaves time for a request sent late to reach the log before it is checked.
        QTest::qWait(100);
        QVERIFY(m_calls.isEmpty());
        QVERIFY(DialogPage::openPages(&m_window).isEmpty());
        for (const QJsonValue& v : m_app.cloud().requestLog())
            QCOMPARE(v.toObject().value("method").toString(), QString("GET"));
        // url() carries the owner's token, so this reads the record with the owner's rights even
        // while the sub-user is signed in.
        QVERIFY(!m_app.cloud().get(url("Purchase Transition/k2")).object().value("canceled").toBool());
        // The details and the invoice stay open to it.
        screen->runAction(due, "view");
        QTRY_COMPARE(DialogPage::openPages(&m_window).size(), 1);
        // Back to the owner for the next tests.
        m_app.signOut();
        // This is a new owner with an empty shop, not the earlier one. init() seeds it under the
        // new uid, because url() builds its paths from m_owner.
        m_owner = m_app.signInNewOwner();
        QVERIFY(m_owner.valid());
    }

private:
    // QVERIFY contains a plain return, which does not compile in a function that returns a value,
    // so it sits in a lambda called on the spot. When the wait fails, the failure is recorded and
    // the screen is still returned.
    PurchaseList* open() {
        auto* screen = new PurchaseList;
        m_nav->pushPage(screen);
        [&] { QVERIFY(QTest::qWaitFor([&] { return screen->loaded(); }, 10000)); }();
        return screen;
    }

    // Signs in through the application's LogInRepo. Success also requires that the session is a
    // sub-user's and that its userKey is the owner's uid, so that the list reads the seeded shop.
    bool signInSubUser(const QString& email) {
        m_app.signOut();
        LogInRepo& repo = logInProvider();
        repo.email = email;
        repo.password = "motdepasse";
        QWidget context;
        if (!awaitTask(repo.signIn(QPointer<QWidget>(&context))))
            return false;
        return session().isSubUser && session().userKey == m_owner.uid;
    }

    // Waits for a dialog, then for its opening transition, so that its labels and buttons are
    // ready to use. Returns the last of the open dialogs, or null after 5 seconds without one.
    DialogPage* dialog() {
        if (!QTest::qWaitFor([&] { return !DialogPage::openPages(&m_window).isEmpty(); }, 5000))
            return nullptr;
        QTest::qWait(DialogPage::kTransitionMs + 50);
        return DialogPage::openPages(&m_window).last();
    }

    // The dialogs draw text both with QLabel and with the kit's TextBlock, so both are collected.
    // The labels come first, so the order is not the one on screen and callers use contains().
    static QStringList labelTexts(QWidget* page) {
        QStringList out;
        for (QLabel* l : page->findChildren<QLabel*>())
            out << l->text();
        for (TextBlock* b : page->findChildren<TextBlock*>())
            out << b->text();
        return out;
    }

    // Clicks the first button whose text matches exactly. False means that there is none, so a
    // changed label fails the caller's check instead of passing unnoticed.
    static bool pressButton(QWidget* page, const QString& label) {
        for (QPushButton* b : page->findChildren<QPushButton*>()) {
            if (b->text() == label) {
                b->click();
                return true;
            }
        }
        return false;
    }

    // The stock as stored on the service and not as the provider holds it. It is a string, so the
    // tests compare it with text such as "7".
    QString product(const QString& key) {
        return m_app.cloud().get(url("Products/" + key)).object().value("productStock").toString();
    }
    // Built from m_owner at each call, so it follows the change of owner at the end of the
    // sub-user test.
    QUrl url(const QString& path) { return m_app.cloud().dbUrl(m_owner.uid + "/" + path, m_owner.idToken); }

    AppHarness m_app;
    QWidget m_window;
    // Created with m_window as its parent, which deletes it.
    Navigator* m_nav = nullptr;
    CloudFixture::Account m_owner;
    // Filled by the edit hook and emptied in init(), so a test sees just its own edit requests.
    QStringList m_calls;
};

QTEST_MAIN(TestPurchaseList)
#include "tst_purchase_list.moc"
