/*
 * Checks the party list screen against a cloud fixture holding five known parties: four customers
 * and one supplier. init() writes these entries anew and invalidates the shared provider, so a
 * test starts from the same data whatever the previous one deleted. Tests open the screen in
 * customer or supplier mode with open(), which waits for the rows, then compare table texts,
 * figures, chips and row actions. Delete tests call remove(), press the dialog's button through
 * clickConfirm(), and judge the outcome by both the toast and the stored node.
 */
#include "app_harness.h"
#include "core/http/cloud_request.h"
#include "core/util/format.h"
#include "core/util/json.h"
#include "provider/providers.h"
#include "screens/party/party_form.h"
#include "screens/party/party_list.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/frame/main_frame.h"
#include "shell/frame/navigator.h"
#include "shell/frame/sidebar.h"
#include "shell/frame/top_bar.h"
#include "shell/kit/figure_kit.h"
#include "shell/kit/form_fields.h"
#include "shell/kit/table_kit.h"
#include "shell/overlay/app_overlay.h"
#include "test_window.h"

#include <QJsonArray>
#include <QPushButton>
#include <QTest>

using namespace tindrel;
using namespace tindrel::shell;
using namespace std::chrono_literals;

namespace {

// Builds the entry through CustomerModel, so the seed has the field names the model itself writes.
// The due stays text, which lets a test seed values such as "-500".
Json party(const QString& name, const QString& phone, const QString& type, const QString& due,
           const QString& address = {}) {
    CustomerModel p;
    p.customerName = name;
    p.phoneNumber = phone;
    p.type = type;
    p.dueAmount = due;
    p.customerAddress = address;
    return p.toJson();
}

// Reads one column top to bottom as the user sees it, after sorting and filtering. A pill cell has
// its label in pillText, so reading the plain text would miss it. Column numbers depend on the
// mode: the supplier table has no type column, and what follows moves one to the left.
QStringList texts(ModernTable* table, int column) {
    QStringList out;
    for (int row = 0; row < table->visibleRowCount(); ++row) {
        const TableCell& cell = table->shownCell(row, column);
        out << (cell.kind == TableCell::Kind::Pill ? cell.pillText : cell.text.text);
    }
    return out;
}

// Turns the menu into plain strings with "-" for a divider, so one comparison covers the actions,
// their order and the place of the divider.
QStringList values(const QList<ActionItem>& items) {
    QStringList out;
    for (const ActionItem& i : items)
        out << (i.divider ? QStringLiteral("-") : i.value);
    return out;
}

} // namespace

// The party list against tindrel-cloud: its rows, figures, chips and filters in
// both modes, and the delete with its refusals.
class TestPartyList : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        m_nav = new Navigator([](const QString&, const QVariant&) { return new QWidget; }, &m_window);
        m_nav->setAnimated(false);
        m_nav->pushPage(new QWidget);
        showWithOverlay(m_window, {1366, 768}, m_nav);
        m_owner = m_app.signInNewOwner();
        QVERIFY2(m_owner.valid(), qPrintable(m_app.errorString()));
        // Well under the ten-second waits below, so a request that gets no answer ends while the
        // test is still waiting for its outcome.
        CloudRequest::config().timeout = 2500ms;
    }

    void init() {
        QVERIFY(m_app.cloud().resetControl());
        // Each entry covers a case: a has a debt and an address, b no phone and no type, c no name
        // and a negative balance, d is the only supplier, e has a zero balance. The put replaces
        // the whole node, so earlier deletes and changes are undone.
        Json all = Json::object();
        all["a"] = party("bintou", "0700000001", "Grossiste", "1500", "Rue des Jardins, Cocody");
        all["b"] = party("Ali", "", "", "0");
        all["c"] = party("", "07 08 09 10 11", QString::fromUtf8("Détaillant"), "-500");
        all["d"] = party("Zoé", "0500000000", "Fournisseur", "900");
        all["e"] = party("Koffi", "0100000000", "Grossiste", "0");
        QCOMPARE(m_app.cloud().put(url("Customers"), dumpJson(all)).status, 200);
        // The provider is shared by the screens of the run. Without this a new screen could show
        // the list read by the previous test.
        allCustomerProvider().invalidate();
    }

    void cleanup() {
        // Dialogs go first, and the wait lets their closing transition end before the pages under
        // them are popped.
        for (DialogPage* page : DialogPage::openPages(&m_window))
            page->close();
        QTest::qWait(DialogPage::kTransitionMs + 50);
        while (m_nav->depth() > 1)
            m_nav->pop();
        m_nav->disposeRemovedPages();
        AppOverlay::dismiss();
    }

    void customerRowsFiguresAndChips() {
        PartyListScreen* screen = open(false, 4);
        ModernTable* t = screen->table();
        QCOMPARE(screen->countText(), QString("4"));
        // Comparing lower-case names puts "bintou" before "Koffi"; by character code the capital K
        // would come first. The row numbers used throughout follow from this order: 0 is c, 1 is
        // Ali, 2 is bintou, 3 is Koffi.
        QCOMPARE(texts(t, 1), (QStringList{"", "Ali", "bintou", "Koffi"})); // lower-case name order
        // The first column shows the initial in upper case, or "?" when the name is empty.
        QCOMPARE(texts(t, 0), (QStringList{"?", "A", "B", "K"}));
        QCOMPARE(texts(t, 2),
                 (QStringList{QString::fromUtf8("Détaillant"), QString::fromUtf8("—"), "Grossiste", "Grossiste"}));
        QCOMPARE(texts(t, 3), (QStringList{"07 08 09 10 11", QString::fromUtf8("—"), "0700000001", "0100000000"}));
        QCOMPARE(texts(t, 5), (QStringList{QString::fromUtf8("—"), QString::fromUtf8("—"), "Rue des Jardins, Cocody",
                                           QString::fromUtf8("—")}));
        // A negative balance shows settled, counts in the total, and not as a debtor.
        QCOMPARE(texts(t, 6), (QStringList{QString::fromUtf8("À jour"), QString::fromUtf8("À jour"), formatMoney(1500),
                                           QString::fromUtf8("À jour")}));
        QCOMPARE(screen->figures().parties, 4);
        // 1500 + 0 - 500 + 0 = 1000: the credit lowers the total although its row says "À jour".
        // Only bintou, with a balance above zero, is a debtor.
        QCOMPARE(screen->figures().totalDue, 1000.0);
        QCOMPARE(screen->figures().debtors, 1);
        QCOMPARE(screen->dueChips().at(1)->text(), QString::fromUtf8("Avec solde dû (1)"));
        QCOMPARE(screen->dueChips().at(0)->isChecked(), true);
        QStringList types;
        for (QPushButton* chip : screen->typeChips())
            types << chip->text();
        // Chips come from the types found among the customers: "Marchand" has no chip as no seeded
        // party has it, and Ali's empty type adds none.
        QCOMPARE(types, (QStringList{QString::fromUtf8("Détaillant"), "Grossiste"}));
    }

    void supplierModeKeepsOnlySuppliers() {
        PartyListScreen* screen = open(true, 1);
        QCOMPARE(texts(screen->table(), 1), QStringList{QString::fromUtf8("Zoé")});
        QCOMPARE(texts(screen->table(), 2), QStringList{"0500000000"}); // no type column
        QVERIFY(screen->typeChips().isEmpty());
        QCOMPARE(screen->figures().totalDue, 900.0);
        QCOMPARE(values(screen->actionsFor(0)), (QStringList{"edit", "wa", "due", "-", "delete"}));
        // The same "due" action is worded by mode: a supplier's balance is settled, a customer's
        // is collected.
        QCOMPARE(screen->actionsFor(0).at(2).label, QString("Régler le solde"));
    }

    void filtersNarrowTheRowsNotTheFigures() {
        PartyListScreen* screen = open(false, 4);
        // The search ignores outer blanks and case and also looks in the address: "JARDINS" finds
        // bintou through "Rue des Jardins". The figures keep describing all four parties.
        screen->setSearch("  JARDINS ");
        QCOMPARE(texts(screen->table(), 1), QStringList{"bintou"});
        QCOMPARE(screen->countText(), QString("1"));
        QCOMPARE(screen->figures().parties, 4);
        screen->setSearch("09 10");
        QCOMPARE(screen->shown().size(), 1);
        QCOMPARE(texts(screen->table(), 3), QStringList{"07 08 09 10 11"});
        screen->setSearch("");
        // Chip 0 is everything, 1 is with a balance, 2 is settled. Settled keeps -500, 0 and 0, so
        // three rows.
        screen->dueChips().at(2)->click(); // "À jour": zero and negative
        QCOMPARE(screen->countText(), QString("3"));
        // Filters add up: Grossiste alone would keep bintou and Koffi, but bintou has a debt and
        // the settled filter is still on.
        screen->typeChips().at(1)->click(); // Grossiste
        QCOMPARE(texts(screen->table(), 1), QStringList{"Koffi"});
        QVERIFY(screen->typeChips().at(1)->isChecked());
        screen->typeChips().at(1)->click(); // unselected: the type filter goes
        QCOMPARE(screen->countText(), QString("3"));
        screen->setSearch("personne");
        QCOMPARE(screen->countText(), QString("0"));
        // A refresh also drops the search and the balance filter, so the count goes from 0 back to
        // 4. The rows are loaded again, hence the waiting comparison.
        screen->refresh();
        QVERIFY(screen->dueChips().at(0)->isChecked());
        QTRY_COMPARE(screen->countText(), QString("4"));
    }

    // A tap opens the edit form of that party, and the add button the add form
    // with every party's phone (suppliers too), blanks removed; neither closes on a tap beside.
    void formsOpenInDialogs() {
        PartyListScreen* screen = open(false, 4);
        screen->edit(3);
        QVERIFY(QTest::qWaitFor([&] { return !DialogPage::openPages(&m_window).isEmpty(); }, 5000));
        DialogPage* page = DialogPage::openPages(&m_window).last();
        // A tap beside the dialog must not close it, or what was typed in the form would be lost.
        QVERIFY(!page->barrierDismissible());
        auto* edit = page->findChild<EditCustomer*>();
        QVERIFY(edit);
        QCOMPARE(edit->nameField()->text(), QString("Koffi"));
        // The dialog shows the party alone: no second sidebar or top bar to lead the page behind elsewhere.
        QVERIFY(!page->findChild<MainScreenFrame*>());
        QVERIFY(!page->findChild<SideBarWidget*>());
        QVERIFY(!page->findChild<TopBar*>());
        QTRY_VERIFY(edit->isVisible());
        QVERIFY(edit->width() < m_window.width());
        QCOMPARE(m_nav->currentPage(), screen);
        page->close();
        QTRY_VERIFY(DialogPage::openPages(&m_window).isEmpty());
        // The list follows the stored keys a to e, not the order shown, and Ali's missing phone
        // keeps its place as an empty string. "07 08 09 10 11" appears as "0708091011", the form
        // in which the add form compares phones.
        QCOMPARE(screen->knownPhones(), (QStringList{"0700000001", "", "0708091011", "0500000000", "0100000000"}));
        screen->add();
        QVERIFY(QTest::qWaitFor([&] { return !DialogPage::openPages(&m_window).isEmpty(); }, 5000));
        auto* add = DialogPage::openPages(&m_window).last()->findChild<AddCustomer*>();
        QVERIFY(add);
        QCOMPARE(add->heading(), QString("Ajouter un client"));
        QVERIFY(!DialogPage::openPages(&m_window).last()->findChild<SideBarWidget*>());
        // The three customer types, every one listed.
        QCOMPARE(add->typeField()->choices(), (QStringList{QString::fromUtf8("Détaillant"), "Grossiste", "Marchand"}));
    }

    // A stored due that is no number reads 0 everywhere: the row says "À jour",
    // the figures leave it out, and the delete goes through.
    void unreadableDueCountsAsZero_data() {
        // The due is raw JSON, quotes included, so a row can store null as well as a text.
        QTest::addColumn<QByteArray>("due");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("letters") << QByteArray("\"abc\"") << QString::fromUtf8("À jour") << true;
        QTest::newRow("empty text") << QByteArray("\"\"") << QString::fromUtf8("À jour") << true;
        QTest::newRow("blanks") << QByteArray("\"  \"") << QString::fromUtf8("À jour") << true;
        // Taken as a floating-point NaN, this value would turn the total of the whole list into
        // NaN, so it has to be read as 0 like other text that is no number.
        QTest::newRow("not a number") << QByteArray("\"NaN\"") << QString::fromUtf8("À jour") << true;
        QTest::newRow("null") << QByteArray("null") << QString::fromUtf8("À jour") << true;
        // The counterpart to the rows above: a blank between digit groups is still a number. Ali
        // then owes 1500, becomes the second debtor and cannot be deleted.
        QTest::newRow("French groups read") << QByteArray("\"1 500\"") << formatMoney(1500) << false;
    }
    void unreadableDueCountsAsZero() {
        QFETCH(QByteArray, due);
        QFETCH(QString, shown);
        QFETCH(bool, deleted);
        // Written before the screen opens, because the list reads the dues when it loads. Ali,
        // entry b, is row 1.
        QCOMPARE(m_app.cloud().put(url("Customers/b/due"), due).status, 200);
        PartyListScreen* screen = open(false, 4);
        QCOMPARE(texts(screen->table(), 6).at(1), shown); // Ali
        QCOMPARE(screen->figures().debtors, deleted ? 1 : 2);
        screen->remove(1);
        // With a due of 0 the delete asks for confirmation and goes on; with 1500 it is refused
        // straight away by a toast, so there is no dialog to confirm.
        if (deleted) {
            clickConfirm();
            QVERIFY(QTest::qWaitFor(
                [&] { return AppOverlay::instance(&m_window)->toastText() == QString::fromUtf8("Client supprimé"); },
                10000));
            QVERIFY(!node("Customers").contains("b"));
        } else {
            QCOMPARE(AppOverlay::instance(&m_window)->toastText(),
                     QString::fromUtf8("Impossible : ce client a un solde dû de ") + formatMoney(1500) + ".");
            QVERIFY(node("Customers").contains("b"));
        }
    }

    // "wa" needs a phone and "due" a balance above zero. Row 0 has a phone but -500, so it gets
    // the first and not the second; row 1 has neither.
    void rowActionsFollowPhoneAndBalance() {
        PartyListScreen* screen = open(false, 4);
        QCOMPARE(values(screen->actionsFor(0)), (QStringList{"edit", "wa", "-", "delete"})); // -500
        QCOMPARE(values(screen->actionsFor(1)), (QStringList{"edit", "-", "delete"}));       // no phone
        QCOMPARE(values(screen->actionsFor(2)), (QStringList{"edit", "wa", "due", "-", "delete"}));
        QCOMPARE(screen->actionsFor(2).at(2).label, QString("Encaisser le dû"));
    }

    // A balance, positive or negative, refuses the delete before any request.
    void deleteRefusedWithABalance_data() {
        QTest::addColumn<int>("row");
        QTest::addColumn<double>("balance");
        QTest::newRow("negative") << 0 << -500.0;
        QTest::newRow("positive") << 2 << 1500.0;
    }
    void deleteRefusedWithABalance() {
        QFETCH(int, row);
        QFETCH(double, balance);
        PartyListScreen* screen = open(false, 4);
        // The toast is compared right after remove(), without waiting, and the log must not have
        // grown: the refusal rests on the balance already in the list.
        const int before = int(m_app.cloud().requestLog().size());
        screen->remove(row);
        QCOMPARE(AppOverlay::instance(&m_window)->toastText(),
                 QString::fromUtf8("Impossible : ce client a un solde dû de ") + formatMoney(balance) + ".");
        QVERIFY(DialogPage::openPages(&m_window).isEmpty());
        QCOMPARE(int(m_app.cloud().requestLog().size()), before);
    }

    void deleteRemovesTheEntryFound() {
        PartyListScreen* screen = open(false, 4);
        screen->remove(1); // Ali
        clickConfirm();
        QVERIFY(QTest::qWaitFor(
            [&] { return AppOverlay::instance(&m_window)->toastText() == QString::fromUtf8("Client supprimé"); },
            10000));
        QVERIFY(!node("Customers").contains("b"));
        // Five entries were seeded, so four remain, the supplier among them; the screen itself
        // goes from four customers to three.
        QCOMPARE(node("Customers").size(), 4);
        QTRY_COMPARE(screen->countText(), QString("3"));
        QTRY_VERIFY(DialogPage::openPages(&m_window).isEmpty());
    }

    // The stored due moved since the list was read: nothing deleted, never a success.
    void deleteRechecksTheStoredBalance() {
        // The order is the point: the screen reads Koffi with 0, then the stored due becomes 250
        // behind its back. The listed 0 lets the confirmation open, and the 250 in the toast can
        // only come from a fresh read made before deleting.
        PartyListScreen* screen = open(false, 4);
        QCOMPARE(m_app.cloud().patch(url("Customers/e"), R"({"due":"250"})").status, 200);
        screen->remove(3); // Koffi, read with 0
        clickConfirm();
        QVERIFY(QTest::qWaitFor(
            [&] {
                return AppOverlay::instance(&m_window)->toastText() ==
                       QString::fromUtf8("Impossible : ce client a un solde dû de ") + formatMoney(250) + ".";
            },
            10000));
        QVERIFY(node("Customers").contains("e"));
        // After the reload bintou and Koffi both have a balance, so the chip goes from 1 to 2.
        QTRY_COMPARE(screen->dueChips().at(1)->text(), QString::fromUtf8("Avec solde dû (2)")); // reloaded
    }

    void refusedOrVanishedDeleteIsNoSuccess_data() {
        QTest::addColumn<bool>("vanished");
        QTest::addColumn<QString>("text");
        QTest::newRow("DELETE answered 500") << false << QString::fromUtf8("La suppression a échoué. Réessayez.");
        QTest::newRow("entry gone") << true << QString::fromUtf8("Ce client n'existe plus : la liste est actualisée.");
    }
    void refusedOrVanishedDeleteIsNoSuccess() {
        QFETCH(bool, vanished);
        QFETCH(QString, text);
        PartyListScreen* screen = open(false, 4);
        // Both cases start after the list is loaded, so the row is still there to be deleted. The
        // fault matches only DELETE, so reads of the balance still get through and the failure
        // falls on the removal itself.
        if (vanished)
            QCOMPARE(m_app.cloud().del(url("Customers/b")).status, 200);
        else
            QVERIFY(m_app.cloud().addFault(QJsonObject{{"service", "database"},
                                                       {"method", "DELETE"},
                                                       {"times", 0},
                                                       {"action", "status"},
                                                       {"status", 500}}) > 0);
        screen->remove(1);
        clickConfirm();
        QVERIFY(QTest::qWaitFor([&] { return AppOverlay::instance(&m_window)->toastText() == text; }, 10000));
        // A failed delete must also take down the busy state, or the screen would stay blocked
        // after the message.
        QVERIFY(!AppOverlay::instance(&m_window)->busy());
        // Four when the test removed b itself, five when the refused DELETE left the node as it
        // was.
        QCOMPARE(node("Customers").size(), vanished ? 4 : 5);
        QTRY_VERIFY(DialogPage::openPages(&m_window).isEmpty());
    }

private:
    // Pushes the screen and returns once the expected number of parties has loaded, so tests can
    // use row numbers at once. The count is that of the mode: with the seed, 4 for customers and 1
    // for suppliers.
    PartyListScreen* open(bool supplier, int count) {
        auto* screen = new PartyListScreen(supplier);
        m_nav->pushPage(screen);
        // QVERIFY expands to a plain return on failure, which does not compile in a function that
        // returns a pointer; the lambda returns void and takes it. A timeout is recorded as a
        // failure, and open() still returns the screen.
        [&] { QVERIFY(QTest::qWaitFor([&] { return screen->parties().size() == count; }, 10000)); }();
        return screen;
    }

    // The confirmation may appear some time after remove(), so this waits for a dialog and then
    // looks for the button by its label in the last one opened.
    void clickConfirm() {
        QVERIFY(QTest::qWaitFor([&] { return !DialogPage::openPages(&m_window).isEmpty(); }, 10000));
        for (QPushButton* b : DialogPage::openPages(&m_window).last()->findChildren<QPushButton*>()) {
            if (b->text() == "Supprimer") {
                b->click();
                // Leaves the loop right after the click, since the click may close the dialog and
                // the other buttons in the list belong to it.
                return;
            }
        }
        QFAIL("no confirm button");
    }

    QUrl url(const QString& path) { return m_app.cloud().dbUrl(m_owner.uid + "/" + path, m_owner.idToken); }
    // Reads the node straight from the database, past the screen and its provider, so a check on
    // it shows what is really stored.
    QJsonObject node(const QString& name) { return m_app.cloud().get(url(name)).object(); }

    // Declared first and so destroyed last: the window and its screens are gone before the harness
    // stops.
    AppHarness m_app;
    QWidget m_window;
    Navigator* m_nav = nullptr;
    CloudFixture::Account m_owner;
};

// The moc output is included after the class because a Q_OBJECT class defined in a .cpp file has
// no header for moc to work from.
QTEST_MAIN(TestPartyList)
#include "tst_party_list.moc"
