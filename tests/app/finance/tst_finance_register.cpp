/*
 * Drives the expense side of the finance register through real widgets while its data sits in a
 * cloud database under a freshly signed-in owner. One app, window and navigator serve the whole
 * run; before each test the same five expenses are written back, and afterwards dialogs, pages and
 * toasts are cleared away. A typical test opens the screen, waits for the five entries, filters or
 * deletes through the screen's own methods, then reads the result from the screen, the toast or
 * the database itself. Two tests need no screen: they check the details panel and the shortening
 * of notes.
 */
#include "app_harness.h"
#include "core/http/cloud_request.h"
#include "core/util/dates.h"
#include "core/util/json.h"
#include "provider/providers.h"
#include "screens/finance/finance_kit.h"
#include "screens/finance/finance_register.h"
#include "services/cash_journal.h"
#include "shell/dialogs/app_dialog.h"
#include "shell/frame/navigator.h"
#include "shell/kit/table_kit.h"
#include "shell/overlay/app_overlay.h"
#include "test_window.h"

#include <QJsonArray>
#include <QLabel>
#include <QPushButton>
#include <QTest>

using namespace tindrel;
using namespace tindrel::shell;
using namespace std::chrono_literals;

namespace {

// The day is capped at today's so that no fixture falls on a later day or in another month. On the
// 2nd, thisMonth(3, 8) gives the 2nd at 08:00; on the 1st, every fixture shares one day and
// differs by hour alone.
QString thisMonth(int day, int hour) {
    const QDate today = QDate::currentDate();
    return storedDateText(QDateTime(QDate(today.year(), today.month(), std::min(day, today.day())), QTime(hour, 0)));
}

// The amount stays text all the way into the record, which lets a fixture carry a spelling such as
// "1 500,5" and leave the reading of it to the screen.
Json expense(const QString& label, const QString& amount, const QString& date, const QString& category,
             const QString& note = {}) {
    ExpenseModel e;
    e.expenseDate = date;
    e.category = category;
    e.amount = amount;
    e.expanseFor = label;
    e.paymentType = "Paiment Mobile";
    e.note = note;
    return e.toJson();
}

} // namespace

// The register against tindrel-cloud.
class TestFinanceRegister : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        m_nav = new Navigator([](const QString&, const QVariant&) { return new QWidget; }, &m_window);
        // Without animation, pushes and pops need no extra wait; dialogs still have a transition,
        // which cleanup() waits out.
        m_nav->setAnimated(false);
        // This blank page is the bottom of the stack: cleanup() pops until the depth is 1 and so
        // leaves it in place for the next test.
        m_nav->pushPage(new QWidget);
        showWithOverlay(m_window, {1366, 768}, m_nav);
        m_owner = m_app.signInNewOwner();
        QVERIFY2(m_owner.valid(), qPrintable(m_app.errorString()));
        CloudRequest::config().timeout = 2500ms;
    }

    // Restores the same starting point whatever the last test deleted. The fault set by
    // refusedDeleteShowsAndKeeps is not cleared there, so the cloud's control state is reset here.
    void init() {
        QVERIFY(m_app.cloud().resetControl());
        Json all = Json::object();
        all["a"] = expense("Loyer", "1000", thisMonth(1, 9), "Loyer");
        // "b" and "c" are equal in every field, so a delete by content has two candidates and must
        // choose between them.
        all["b"] = expense("Eau", "300", thisMonth(2, 10), "Charges", "Facture");
        all["c"] = expense("Eau", "300", thisMonth(2, 10), "Charges", "Facture");
        all["d"] = expense("Ancien", "999", "2001-01-01 10:00:00.000", "Loyer");
        // An empty category has to show up under "Sans catégorie", and the amount with a space and
        // a comma has to count as 1500.5.
        all["e"] = expense("Taxi", "1 500,5", thisMonth(3, 8), "");
        // Writing the whole node replaces it, which brings back entries removed earlier. The
        // provider is then invalidated so that the next screen does not start from the previous
        // test's list.
        QCOMPARE(m_app.cloud().put(url("Expense"), dumpJson(all)).status, 200);
        expenseProvider().invalidate();
    }

    void cleanup() {
        for (DialogPage* page : DialogPage::openPages(&m_window))
            page->close();
        // Closing a dialog takes a transition; the pages below are popped once it has had time to
        // end.
        QTest::qWait(DialogPage::kTransitionMs + 50);
        while (m_nav->depth() > 1)
            m_nav->pop();
        m_nav->disposeRemovedPages();
        // A toast left standing could satisfy the next test's wait for its text before that test's
        // own action has finished.
        AppOverlay::dismiss();
    }

    void showsThePeriodNewestFirst() {
        FinanceEntriesScreen* screen = open();
        QCOMPARE(screen->visible().size(), 4); // "Ancien" lies outside this month
        QCOMPARE(screen->countText(), QString("4"));
        // Rows come largest first: 1500.5 without category, 1000 for "Loyer", 600 for "Charges".
        // Together they make the 3100.5 expected below.
        const QList<BreakdownRow>& rows = screen->breakdown();
        QCOMPARE(rows.first().key, QString::fromUtf8("Sans catégorie")); // 1500.5
        QCOMPARE(screen->figures().mainLabel, QString::fromUtf8("Principale · Sans catégorie"));
        QCOMPARE(screen->figures().total, 3100.5);
        const TableCell amount = screen->table()->model()->cell(0, 4);
        QVERIFY(amount.text.text.startsWith("- "));
        // visible() holds positions in entries(), not the entries themselves. Equal dates are
        // allowed, since "b" and "c" share theirs.
        for (int i = 1; i < screen->visible().size(); ++i) // newest first
            QVERIFY(screen->entries().at(screen->visible().at(i - 1)).date >=
                    screen->entries().at(screen->visible().at(i)).date);
    }

    void filtersAndTapTwice() {
        FinanceEntriesScreen* screen = open();
        // Blanks around the term and its case must not matter: this finds both "Eau" entries.
        screen->setSearch("  EAU ");
        QCOMPARE(screen->visible().size(), 2);
        QCOMPARE(screen->table()->model()->cell(0, 1).text.sub, QString("Facture"));
        screen->setSearch("");
        // Taken after the search is emptied, as the reference for the checks made under the
        // category filter.
        const double average = screen->figures().dailyAverage;
        const int breakdownRows = int(screen->breakdown().size());
        screen->tapBreakdown("Charges");
        QTRY_COMPARE(screen->visible().size(), 2);
        QCOMPARE(screen->figures().total, 600.0);
        QCOMPARE(screen->figures().dailyAverage, average); // the period's, whatever the filter
        QCOMPARE(int(screen->breakdown().size()), breakdownRows);
        // A second tap on the same category lifts the filter, so the four entries of the month
        // return.
        screen->tapBreakdown("Charges");
        QTRY_COMPARE(screen->visible().size(), 4);
        screen->setPeriod(DatePeriod::of(PeriodPreset::all));
        QCOMPARE(screen->visible().size(), 5);
        // Over the full history the sum is 4099.5 and the divisor 30, giving 136.65, although the
        // entries reach back to 2001.
        QCOMPARE(screen->figures().dailyAverage, (1000 + 600 + 999 + 1500.5) / 30);
    }

    // Two equal entries: one delete removes the last; its amount comes back into the balance.
    void deleteRemovesTheLastMatch() {
        // A known balance and an empty journal make the outcome exact: one journal entry, and 1000
        // + 300 = 1300.
        QCOMPARE(m_app.cloud().put(url("Personal Information"), "{\"remainingShopBalance\":1000}").status, 200);
        QCOMPARE(m_app.cloud().del(url("Daily Transaction")).status, 200);
        FinanceEntriesScreen* screen = open();
        screen->setSearch("eau");
        screen->remove(0);
        clickConfirm();
        QVERIFY(QTest::qWaitFor([&] { return AppOverlay::instance(&m_window)->toastText() == "Supprimé"; }, 10000));
        const QJsonObject left = node("Expense");
        QVERIFY(left.contains("b"));
        QVERIFY(!left.contains("c"));
        // The toast does not prove that the cash movement is written, so the journal must come to
        // rest before it is read.
        QVERIFY(QTest::qWaitFor([] { return CashJournal::instance().isIdle(); }, 30000));
        const QJsonObject journal = node("Daily Transaction");
        QCOMPARE(journal.size(), 1);
        QCOMPARE(journal.begin()->toObject().value("type").toString(), QString::fromUtf8("Dépense"));
        // Undoing an expense is booked as a negative payment out, not as a payment in.
        QCOMPARE(journal.begin()->toObject().value("paymentOut").toDouble(), -300.0);
        QCOMPARE(node("Personal Information").value("remainingShopBalance").toDouble(), 1300.0);
    }

    void deleteOfAVanishedEntrySaysSo() {
        FinanceEntriesScreen* screen = open();
        screen->setSearch("loyer");
        QCOMPARE(screen->visible().size(), 1);
        // The entry goes straight from the database, behind the screen's back, so the list still
        // offers a row that no longer exists.
        QCOMPARE(m_app.cloud().del(url("Expense/a")).status, 200);
        screen->remove(0);
        clickConfirm();
        QVERIFY(QTest::qWaitFor(
            [&] {
                return AppOverlay::instance(&m_window)->toastText() ==
                       QString::fromUtf8("Élément introuvable, actualisez la liste.");
            },
            10000));
        QTRY_COMPARE(screen->entries().size(), 4); // reloaded
    }

    void refusedDeleteShowsAndKeeps() {
        FinanceEntriesScreen* screen = open();
        // The fault stays in force for repeated attempts too (times 0 sets no limit), so a retry
        // cannot turn the refusal into a success.
        QVERIFY(
            m_app.cloud().addFault(QJsonObject{
                {"service", "database"}, {"method", "DELETE"}, {"times", 0}, {"action", "status"}, {"status", 500}}) >
            0);
        screen->remove(0);
        clickConfirm();
        QVERIFY(QTest::qWaitFor(
            [&] { return AppOverlay::instance(&m_window)->toastText() == finance::kDeleteFailedText; }, 10000));
        // A failed delete must also release the busy state, or the overlay would stay up after the
        // message.
        QVERIFY(!AppOverlay::instance(&m_window)->busy());
        QCOMPARE(node("Expense").size(), 5);
    }

    // The two sides spell the label differently, with and without the accent; the rows hold both
    // spellings fixed.
    void detailsShowStoredTexts_data() {
        QTest::addColumn<bool>("income");
        QTest::addColumn<QString>("categoryLabel");
        QTest::newRow("expense") << false << QString::fromUtf8("Catégorie");
        QTest::newRow("income") << true << "Categorie";
    }
    void detailsShowStoredTexts() {
        QFETCH(bool, income);
        QFETCH(QString, categoryLabel);
        FinanceRecord record;
        if (income) {
            IncomeModel i;
            i.amount = "1500";
            // The text "null" is an ordinary stored value here and must be shown as it is, not
            // blanked.
            i.referenceNo = "null";
            record = i;
        } else {
            ExpenseModel e;
            e.amount = "1500";
            e.referenceNo = "null";
            record = e;
        }
        // The panel is made without a parent, so the test has to own and delete it.
        std::unique_ptr<QWidget> panel(makeFinanceDetails(record));
        QCOMPARE(panel->findChild<QLabel*>("detailValue5")->text(), QString("1500"));
        QCOMPARE(panel->findChild<QLabel*>("detailValue3")->text(), QString("null"));
        bool found = false;
        for (QLabel* l : panel->findChildren<QLabel*>())
            found = found || l->text() == categoryLabel;
        QVERIFY(found);
    }

    // 200 times "mot " is 800 characters, far more than four lines at a width of 360; a short note
    // must come back unchanged, without an ellipsis.
    void longNoteIsCutAfterFourLines() {
        const QString note = QString("mot ").repeated(200);
        const QString cut = noteInFourLines(note, 360);
        QVERIFY(cut.size() < note.size());
        QVERIFY(cut.endsWith(QString::fromUtf8("…")));
        QCOMPARE(noteInFourLines("court", 360), QString("court"));
    }

private:
    // Returns once the five entries from init() are loaded, so it must be called before a test
    // removes one. entries() also counts "Ancien", which the month's view hides.
    FinanceEntriesScreen* open() {
        auto* screen = new FinanceEntriesScreen(FinanceSide::Expense);
        m_nav->pushPage(screen);
        // QVERIFY leaves its function with a plain return, which would not compile in one that
        // returns a pointer; the lambda takes that return instead.
        [&] { QVERIFY(QTest::qWaitFor([&] { return screen->entries().size() == 5; }, 10000)); }();
        return screen;
    }

    // Waits for the dialog, takes the last one opened and finds the button by its text, so a new
    // wording of "Supprimer" has to be changed here as well.
    void clickConfirm() {
        QVERIFY(QTest::qWaitFor([&] { return !DialogPage::openPages(&m_window).isEmpty(); }, 10000));
        for (QPushButton* b : DialogPage::openPages(&m_window).last()->findChildren<QPushButton*>()) {
            if (b->text() == "Supprimer") {
                b->click();
                return;
            }
        }
        QFAIL("no confirm button");
    }

    QUrl url(const QString& path) { return m_app.cloud().dbUrl(m_owner.uid + "/" + path, m_owner.idToken); }
    QJsonObject node(const QString& name) { return m_app.cloud().get(url(name)).object(); }

    // Members are destroyed in reverse order, so the window goes before the app harness it was
    // shown under.
    AppHarness m_app;
    QWidget m_window;
    Navigator* m_nav = nullptr;
    CloudFixture::Account m_owner;
};

QTEST_MAIN(TestFinanceRegister)
#include "tst_finance_register.moc"
