/*
 * Checks what saving, editing and deleting incomes, expenses and their categories leave behind in
 * the cloud database. A test seeds nodes, may set a fault that refuses requests or drops their
 * answers, awaits one write, waits for the cash journal to come to rest and then reads the nodes
 * back. The record write and the cash movement are separate steps, so a result that is ok says
 * nothing yet about the balance. Tests share one account and one journal service; init() empties
 * the ledger nodes, sets the balance to 1000 and changes the till id, and expected balances are
 * counted from that 1000.
 */
#include "app_harness.h"
#include "core/http/cloud_request.h"
#include "core/notices.h"
#include "core/util/json.h"
#include "repository/exact_writes.h"
#include "repository/finance_writes.h"
#include "services/cash_journal.h"
#include "services/finance_saves.h"

#include <QJsonArray>
#include <QTest>

using namespace tindrel;
using namespace std::chrono_literals;

namespace {

// Fields other than label, amount and date are fixed, so two calls with the same arguments give
// equal records. The lookups by content rest on that: a test can rebuild the entry it is searching
// for instead of keeping it.
ExpenseModel expense(const QString& label, const QString& amount, const QString& date = "2025-03-05 14:07:09.120") {
    ExpenseModel e;
    e.expenseDate = date;
    e.category = "Loyer";
    e.amount = amount;
    e.expanseFor = label;
    e.paymentType = QString::fromUtf8("Espèce (Cash)");
    e.referenceNo = "R-1";
    e.note = "Mars";
    return e;
}

IncomeModel income(const QString& label, const QString& amount) {
    IncomeModel i;
    i.incomeDate = "2025-03-05 09:00:00.000";
    i.category = "Services";
    i.amount = amount;
    i.incomeFor = label;
    i.paymentType = "Paiment Mobile";
    return i;
}

// A body that cannot be parsed, or that is no object, gives an empty list, which then fails the
// caller's comparison with the expected keys.
QStringList keysInOrder(const QByteArray& body) {
    QStringList keys;
    const std::optional<Json> json = parseJson(QByteArrayView(body));
    if (json && json->is_object()) {
        for (auto it = json->begin(); it != json->end(); ++it)
            keys << QString::fromStdString(it.key());
    }
    return keys;
}

} // namespace

// The ledger writes against tindrel-cloud: each stored once, the journal and
// the balance moved only by a new entry that is known to be stored.
class TestFinanceWrites : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        m_owner = m_app.signInNewOwner();
        QVERIFY2(m_owner.valid(), qPrintable(m_app.errorString()));
        CloudRequest::config().timeout = 2500ms;
        // A short pause keeps the tests that lose answers quick, since they go through connection
        // retries.
        CloudRequest::config().connectionRetryPause = 50ms;
        // An hour is longer than the run should take, so a movement that was kept waits until a
        // test calls retryPending() and cannot be written in between by the timer.
        CashJournal::instance().setRetryInterval(3600s);
        // Notices are swallowed: failures are provoked on purpose here and judged by the returned
        // results.
        setNoticeHandler([](NoticeKind, const QString&) {});
    }

    void init() {
        waitIdle(); // a movement of the last test still on its way would land in this one's shop
        QVERIFY(m_app.cloud().resetControl());
        // The journal node is emptied along with the ledgers, so the tests can count its entries
        // from zero.
        for (const char* node : {"Expense", "Income", "Expense Category", "Income Category", "Daily Transaction"})
            QCOMPARE(m_app.cloud().del(url(node)).status, 200);
        // The starting point for the balances below: an expense of 250 leaves 750, an income of
        // 250 makes 1250.
        QCOMPARE(m_app.cloud().put(url("Personal Information"), "{\"remainingShopBalance\":1000}").status, 200);
        // Each case is a new till: the shop starts over, and the entries' keys (so
        // their movements' ids) come back, which a till would take for its own done changes.
        ExactWrites::setTillIdForTests(ExactWrites::newKey());
    }

    // The key lists name the complete set of stored fields, so a field added to or dropped from a
    // record fails the test until the list is changed too.
    void newEntryStoresRecordJournalAndBalance_data() {
        QTest::addColumn<bool>("isIncome");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<int>("balance");
        QTest::newRow("expense") << false
                                 << QStringList{"expenseDate", "category",    "account", "amount", "expanseFor",
                                                "paymentType", "referenceNo", "note",    "time"}
                                 << 750;
        QTest::newRow("income") << true << QStringList{"incomeDate",  "category",    "account", "amount", "incomeFor",
                                                       "paymentType", "referenceNo", "note",    "time"}
                                << 1250;
    }
    void newEntryStoresRecordJournalAndBalance() {
        QFETCH(bool, isIncome);
        QFETCH(QStringList, keys);
        QFETCH(int, balance);
        // The caller makes the key before the write. That gives the test the record's path, and it
        // is what lets a repeated save be recognised as the same one.
        const QString key = ExactWrites::newKey();
        const WriteResult r = isIncome ? awaitTask(FinanceSaves::createIncome(key, income("Réparation", "250")))
                                       : awaitTask(FinanceSaves::createExpense(key, expense("Loyer mars", "250")));
        QVERIFY(r.ok());
        const QString node = isIncome ? "Income" : "Expense";
        // The database gives keys back sorted; the written order is the record's own (model tests).
        QStringList stored = keysInOrder(m_app.cloud().get(url(node + "/" + key)).body);
        // Both sides are sorted, so this compares which fields exist and not their order.
        stored.sort();
        keys.sort();
        QCOMPARE(stored, keys);
        // The save is answered before the movement has to be finished; reading the balance without
        // this wait could still show 1000.
        waitIdle();
        QCOMPARE(shopBalance(), balance);
        const QList<QJsonObject> entries = journal();
        QCOMPARE(entries.size(), 1);
        const QJsonObject e = entries.first();
        QCOMPARE(e.value("type").toString(), isIncome ? QString("Revenu") : QString::fromUtf8("Dépense"));
        QCOMPARE(e.value("total").toDouble(), 250.0);
        // The amount goes into the field of its own direction and the other one holds 0, while the
        // total is positive on both sides.
        QCOMPARE(e.value("paymentIn").toDouble(), isIncome ? 250.0 : 0.0);
        QCOMPARE(e.value("paymentOut").toDouble(), isIncome ? 0.0 : 250.0);
        QCOMPARE(e.value("remainingBalance").toDouble(), double(balance));
        // The journal entry takes the record's own date, both as its date and as its id, not the
        // moment of saving.
        const QString date = isIncome ? "2025-03-05 09:00:00.000" : "2025-03-05 14:07:09.120";
        QCOMPARE(e.value("id").toString(), date);
        QCOMPARE(e.value("date").toString(), date);
        // The whole record travels inside the journal entry, under a field name that depends on
        // the side.
        QVERIFY(e.value(isIncome ? "incomeModel" : "expenseModel").isObject());
    }

    // A refused create: no record, no journal entry, the balance as it was.
    void refusedCreateMovesNothing() {
        // The slashes around the name limit the fault to single expense records; "/Expense
        // Category/" does not match it.
        QVERIFY(m_app.cloud().addFault(QJsonObject{{"service", "database"},
                                                   {"method", "PUT"},
                                                   {"match", "/Expense/"},
                                                   {"times", 0},
                                                   {"action", "status"},
                                                   {"status", 503}}) > 0);
        const WriteResult r = awaitTask(FinanceSaves::createExpense(ExactWrites::newKey(), expense("Taxi", "100")));
        // A plain refusal is told apart from a lost answer: the server said no, so nothing can
        // have been stored.
        QCOMPARE(r.outcome, WriteResult::Outcome::Refused);
        QVERIFY(m_app.cloud().clearFaults());
        waitIdle();
        QVERIFY(node("Expense").isEmpty());
        QVERIFY(journal().isEmpty());
        QCOMPARE(shopBalance(), 1000);
    }

    // The balance write refused: the entry is stored and its movement kept,
    // then written once when the database takes it again.
    void refusedJournalStepIsKeptAndWrittenOnce() {
        // The fault hits the balance and leaves the record's own PUT alone, so the save gets past
        // its first step and fails in the second.
        QVERIFY(m_app.cloud().addFault(QJsonObject{{"service", "database"},
                                                   {"method", "PATCH"},
                                                   {"match", "Personal Information"},
                                                   {"times", 0},
                                                   {"action", "status"},
                                                   {"status", 503}}) > 0);
        // The save still counts as done, because the record is stored; the refused movement is the
        // journal service's to finish.
        QVERIFY(awaitTask(FinanceSaves::createExpense(ExactWrites::newKey(), expense("Gardien", "200"))).ok());
        waitIdle();
        QCOMPARE(node("Expense").size(), 1);
        // Idle means that nothing is under way, not that nothing is left: one movement is still
        // pending after the wait.
        QCOMPARE(CashJournal::instance().pendingCount(), 1);
        // The journal entry is missing too, so journal and balance do not drift apart while the
        // movement waits.
        QVERIFY(journal().isEmpty());
        QCOMPARE(shopBalance(), 1000);

        QVERIFY(m_app.cloud().clearFaults());
        // Started by hand, since the retry interval was set to an hour.
        CashJournal::instance().retryPending();
        waitIdle();
        QCOMPARE(CashJournal::instance().pendingCount(), 0);
        QCOMPARE(journal().size(), 1);
        // 1000 - 200, taken once; a movement written twice would give 600.
        QCOMPARE(shopBalance(), 800);
    }

    // Every answer lost: the first press ends unclear and moves nothing; the
    // second press with the kept key finds the record and moves the balance once.
    void lostAnswersThenSecondPressStoreOnce() {
        // The database applies the PUT but its answer is dropped, and the 0 sets no limit, so the
        // retries lose theirs as well.
        QVERIFY(m_app.cloud().applyThenDrop("PUT", "/Expense/", 1, 0) > 0);
        const QString key = ExactWrites::newKey();
        const WriteResult first = awaitTask(FinanceSaves::createExpense(key, expense("Transport", "300")));
        // The record is in fact stored, yet the caller cannot know it. The save must not claim
        // success, and the balance must not move on a guess.
        QVERIFY(!first.ok());
        QVERIFY(m_app.cloud().clearFaults());
        waitIdle();
        QCOMPARE(node("Expense").size(), 1); // applied, answer lost
        QVERIFY(journal().isEmpty());
        QCOMPARE(shopBalance(), 1000);

        // The same key is what makes this a repeat. A new key would store a second "Transport" of
        // 300.
        QVERIFY(awaitTask(FinanceSaves::createExpense(key, expense("Transport", "300"))).ok());
        waitIdle();
        QCOMPARE(node("Expense").size(), 1);
        QCOMPARE(journal().size(), 1);
        // 1000 - 300, although the entry was sent in both presses.
        QCOMPARE(shopBalance(), 700);
    }

    // One answer lost: the create finds its own record and the journal moves once.
    void oneLostAnswerIsFoundAgain() {
        // Without the extra arguments one answer is dropped, so the save can recover by itself and
        // ends ok in a single press.
        QVERIFY(m_app.cloud().applyThenDrop("PUT", "/Income/") > 0);
        QVERIFY(awaitTask(FinanceSaves::createIncome(ExactWrites::newKey(), income("Vente vélo", "40"))).ok());
        waitIdle();
        QCOMPARE(node("Income").size(), 1);
        QCOMPARE(journal().size(), 1);
        QCOMPARE(shopBalance(), 1040);
    }

    // Two equal entries: the edit changes the last; the journal moves the difference.
    void editChangesTheLastMatch() {
        // "a" and "b" are equal in content and "c" differs by label, so the lookup has to pass
        // over "c" and settle on "b".
        seedEntries("Expense", {{"a", expense("Eau", "50")}, {"b", expense("Eau", "50")}, {"c", expense("Gaz", "50")}});
        const FinanceWrites::Lookup found = awaitTask(FinanceWrites::findExpense(expense("Eau", "50")));
        QVERIFY(found.found());
        QCOMPARE(found.key, QString("b"));
        ExpenseModel changed = expense("Eau", "75");
        // The edit gets the old content next to the new one, which gives the amount to move: 75 -
        // 50 = 25. The fresh key belongs to this change, not to the entry, which keeps "b".
        QVERIFY(
            awaitTask(FinanceSaves::editExpense(found.key, ExactWrites::newKey(), expense("Eau", "50"), changed)).ok());
        const QJsonObject all = node("Expense");
        QCOMPARE(all.value("a").toObject().value("amount").toString(), QString("50"));
        QCOMPARE(all.value("b").toObject().value("amount").toString(), QString("75"));
        waitIdle();
        QCOMPARE(journal().size(), 1);
        QCOMPARE(journal().first().value("type").toString(), QString::fromUtf8("Dépense"));
        // The difference is booked, not the new amount: 25 more going out turns 1000 into 975.
        QCOMPARE(journal().first().value("paymentOut").toDouble(), 25.0);
        QCOMPARE(shopBalance(), 975);
    }

    // Amounts are matched as text: "50.0" does not find "50" although the numbers are equal. A
    // refused read must come out as Failed, since NotFound would tell the user that the entry is
    // gone.
    void lookupOutcomes_data() {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<int>("failStatus");
        QTest::addColumn<int>("outcome");
        QTest::newRow("found") << "50" << 0 << int(FinanceWrites::Lookup::Outcome::Found);
        QTest::newRow("amount text differs") << "50.0" << 0 << int(FinanceWrites::Lookup::Outcome::NotFound);
        QTest::newRow("read refused") << "50" << 500 << int(FinanceWrites::Lookup::Outcome::Failed);
    }
    void lookupOutcomes() {
        QFETCH(QString, amount);
        QFETCH(int, failStatus);
        QFETCH(int, outcome);
        seedEntries("Expense", {{"a", expense("Eau", "50")}});
        // A status of 0 in the data row means no fault. The fault is set after seeding, so that it
        // meets the lookup's read and not the setup.
        if (failStatus)
            QVERIFY(m_app.cloud().failNth("database", "/Expense", 1, failStatus, 0) > 0);
        QCOMPARE(int(awaitTask(FinanceWrites::findExpense(expense("Eau", amount))).outcome), outcome);
    }

    void refusedEditLeavesTheEntry() {
        seedEntries("Expense", {{"a", expense("Eau", "50")}});
        // No path is given, so this refuses any PATCH to the database, the entry's as well as the
        // balance's.
        QVERIFY(
            m_app.cloud().addFault(QJsonObject{
                {"service", "database"}, {"method", "PATCH"}, {"times", 0}, {"action", "status"}, {"status", 403}}) >
            0);
        const WriteResult r = awaitTask(
            FinanceSaves::editExpense("a", ExactWrites::newKey(), expense("Eau", "50"), expense("Eau", "90")));
        QCOMPARE(r.outcome, WriteResult::Outcome::Refused);
        waitIdle();
        // The difference of 40 must not be booked, because the edit behind it was not stored.
        QVERIFY(journal().isEmpty());
        QCOMPARE(shopBalance(), 1000);
        QVERIFY(m_app.cloud().clearFaults());
        QCOMPARE(node("Expense").value("a").toObject().value("amount").toString(), QString("50"));
    }

    // The last column lists the keys that must remain. An empty method stands for no fault; the
    // two refused rows stop the delete at its read and at its DELETE, and both must end as Failed
    // with the three entries in place.
    void deleteByContent_data() {
        QTest::addColumn<QString>("label");
        QTest::addColumn<QString>("failMethod");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QStringList>("left");
        QTest::newRow("last match") << "Eau"
                                    << "" << int(FinanceWrites::ContentChange::Outcome::Written)
                                    << QStringList{"a", "c"};
        QTest::newRow("not found") << "Loyer"
                                   << "" << int(FinanceWrites::ContentChange::Outcome::NotFound)
                                   << QStringList{"a", "b", "c"};
        QTest::newRow("read refused") << "Eau"
                                      << "GET" << int(FinanceWrites::ContentChange::Outcome::Failed)
                                      << QStringList{"a", "b", "c"};
        QTest::newRow("delete refused") << "Eau"
                                        << "DELETE" << int(FinanceWrites::ContentChange::Outcome::Failed)
                                        << QStringList{"a", "b", "c"};
    }
    void deleteByContent() {
        QFETCH(QString, label);
        QFETCH(QString, failMethod);
        QFETCH(int, outcome);
        QFETCH(QStringList, left);
        seedEntries("Income", {{"a", income("Eau", "50")}, {"b", income("Eau", "50")}, {"c", income("Gaz", "50")}});
        // Set after seeding, because from here on the chosen method fails on the income paths.
        if (!failMethod.isEmpty())
            QVERIFY(m_app.cloud().addFault(QJsonObject{{"service", "database"},
                                                       {"method", failMethod},
                                                       {"match", "/Income"},
                                                       {"times", 0},
                                                       {"action", "status"},
                                                       {"status", 500}}) > 0);
        const FinanceWrites::ContentChange r = awaitTask(FinanceSaves::deleteIncome(income(label, "50")));
        QCOMPARE(int(r.outcome), outcome);
        // Must come before the node is read: in the "read refused" row the test's own GET would be
        // refused too.
        QVERIFY(m_app.cloud().clearFaults());
        QCOMPARE(node("Income").keys(), left);
        // A deleted income takes its amount back out of the balance, once.
        waitIdle();
        const bool deleted = outcome == int(FinanceWrites::ContentChange::Outcome::Written);
        // A delete that found nothing or failed must leave no trace in the journal.
        QCOMPARE(journal().size(), deleted ? 1 : 0);
        QCOMPARE(shopBalance(), deleted ? 950 : 1000);
        if (deleted) {
            QCOMPARE(journal().first().value("type").toString(), QString("Revenu"));
            // The reversal of an income is a negative payment in: 1000 - 50 = 950.
            QCOMPARE(journal().first().value("paymentIn").toDouble(), -50.0);
        }
    }

    // Every answer of the DELETE lost: the first press fails; the second one
    // finds the entry gone by its own hand and takes the amount back once,
    // instead of answering that the entry is not there.
    void lostDeleteIsFinishedBySecondPress() {
        seedEntries("Expense", {{"a", expense("Eau", "12.5")}, {"b", expense("Eau", "12.5")}});
        // The DELETE is carried out while its answers are dropped, so "b" is gone although the
        // first press reports a failure.
        QVERIFY(m_app.cloud().applyThenDrop("DELETE", "/Expense/", 1, 0) > 0);
        const FinanceWrites::ContentChange first = awaitTask(FinanceSaves::deleteExpense(expense("Eau", "12.5")));
        QCOMPARE(first.outcome, FinanceWrites::ContentChange::Outcome::Failed);
        QVERIFY(m_app.cloud().clearFaults());
        QCOMPARE(node("Expense").keys(), QStringList{"a"});
        // "a" still matches this content. A delete that simply searched again would remove it as
        // well, and one press too many would cost a second entry.
        const FinanceWrites::ContentChange second = awaitTask(FinanceSaves::deleteExpense(expense("Eau", "12.5")));
        QCOMPARE(second.outcome, FinanceWrites::ContentChange::Outcome::Written);
        QCOMPARE(node("Expense").keys(), QStringList{"a"}); // the other equal entry stays
        waitIdle();
        QCOMPARE(journal().size(), 1);
        QCOMPARE(journal().first().value("paymentOut").toDouble(), -12.5);
        // 1000 + 12.5, read as a double because the amount has a fraction.
        QCOMPARE(shopBalanceValue(), 1012.5);
    }

    // Follows one category through its life; the steps build on each other and cannot be
    // reordered.
    void categoryAddEditDelete() {
        const QString key = ExactWrites::newKey();
        // One lost answer on the first create, which must find its own record; the second create
        // with the same key must then succeed without adding another category.
        QVERIFY(m_app.cloud().applyThenDrop("PUT", "/Expense Category/") > 0);
        QVERIFY(awaitTask(FinanceWrites::createCategory(FinanceSide::Expense, key, "Loyer", "Bureau")).ok());
        QVERIFY(awaitTask(FinanceWrites::createCategory(FinanceSide::Expense, key, "Loyer", "Bureau")).ok());
        QCOMPARE(keysInOrder(m_app.cloud().get(url("Expense Category/" + key)).body),
                 (QStringList{"categoryDescription", "categoryName", "time"}));
        QCOMPARE(node("Expense Category").size(), 1);

        const FinanceWrites::Lookup found = awaitTask(FinanceWrites::findCategory(FinanceSide::Expense, "Loyer"));
        QVERIFY(found.found());
        QCOMPARE(found.key, key);
        QVERIFY(awaitTask(FinanceWrites::patchCategory(FinanceSide::Expense, key, "Loyers", "Tout")).ok());
        QCOMPARE(node("Expense Category").value(key).toObject().value("categoryName").toString(), QString("Loyers"));

        // In use (exact text): refused; "loyers" in another case does not count.
        seedEntries("Expense", {{"x", expense("Mars", "10")}});
        ExpenseModel filed = expense("Avril", "10");
        filed.category = "Loyers";
        // Seeding replaces the node, so "x" is listed again. It is filed under "Loyer", the name
        // before the change, so "y" is the entry that blocks the delete.
        seedEntries("Expense", {{"x", expense("Mars", "10")}, {"y", filed}});
        QCOMPARE(awaitTask(FinanceWrites::deleteCategory(FinanceSide::Expense, "Loyers")).outcome,
                 FinanceWrites::ContentChange::Outcome::InUse);
        QCOMPARE(node("Expense Category").size(), 1);
        filed.category = "loyers";
        // Now "y" stands alone, filed under "loyers". The comparison is exact, so the category
        // "Loyers" counts as unused and can go.
        seedEntries("Expense", {{"y", filed}});
        QCOMPARE(awaitTask(FinanceWrites::deleteCategory(FinanceSide::Expense, "Loyers")).outcome,
                 FinanceWrites::ContentChange::Outcome::Written);
        QVERIFY(node("Expense Category").isEmpty());
        // Deleting it once more reports NotFound, since the previous delete was answered and is
        // finished.
        QCOMPARE(awaitTask(FinanceWrites::deleteCategory(FinanceSide::Expense, "Loyers")).outcome,
                 FinanceWrites::ContentChange::Outcome::NotFound);
    }

    // A refusal at each step of the category writes is a failure and changes nothing.
    void categoryRefusals_data() {
        // The step picks the call to make; method and path pick the request within it that is
        // refused.
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("match");
        QTest::newRow("add") << "add"
                             << "PUT"
                             << "/Income Category/";
        QTest::newRow("edit") << "edit"
                              << "PATCH"
                              << "/Income Category/";
        // Deleting a category first has to know whether entries use it. If that read fails the
        // answer is unknown, and the category must stay. The ".json" ending keeps this fault off
        // the category node.
        QTest::newRow("delete: entries read") << "delete"
                                              << "GET"
                                              << "/Income.json";
        QTest::newRow("delete: categories read") << "delete"
                                                 << "GET"
                                                 << "/Income Category.json";
        QTest::newRow("delete") << "delete"
                                << "DELETE"
                                << "/Income Category/";
    }
    void categoryRefusals() {
        QFETCH(QString, step);
        QFETCH(QString, method);
        QFETCH(QString, match);
        // The category is put in place before the fault, since the "add" row refuses PUTs on this
        // very path.
        QCOMPARE(
            m_app.cloud()
                .put(url("Income Category/k1"), "{\"categoryName\":\"Dons\",\"categoryDescription\":\"\",\"time\":1}")
                .status,
            200);
        QVERIFY(m_app.cloud().addFault(QJsonObject{{"service", "database"},
                                                   {"method", method},
                                                   {"match", match},
                                                   {"times", 0},
                                                   {"action", "status"},
                                                   {"status", 500}}) > 0);
        bool ok = true;
        if (step == "add")
            ok =
                awaitTask(FinanceWrites::createCategory(FinanceSide::Income, ExactWrites::newKey(), "Ventes", "")).ok();
        else if (step == "edit")
            ok = awaitTask(FinanceWrites::patchCategory(FinanceSide::Income, "k1", "Cadeaux", "")).ok();
        else
            ok = awaitTask(FinanceWrites::deleteCategory(FinanceSide::Income, "Dons")).ok();
        QVERIFY(!ok);
        // Lifted before the check below, which reads the category node that one of the rows
        // refuses.
        QVERIFY(m_app.cloud().clearFaults());
        const QJsonObject all = node("Income Category");
        // "k1" alone shows that the refused "Ventes" was not added and the refused delete removed
        // nothing; its name shows that the edit to "Cadeaux" did not get through.
        QCOMPARE(all.keys(), QStringList{"k1"});
        QCOMPARE(all.value("k1").toObject().value("categoryName").toString(), QString("Dons"));
    }

private:
    QUrl url(const QString& path) { return m_app.cloud().dbUrl(m_owner.uid + "/" + path, m_owner.idToken); }
    QJsonObject node(const QString& name) { return m_app.cloud().get(url(name)).object(); }

    // Writes the node as a whole, so a later call drops entries it does not list. The keys are the
    // caller's, which lets a test say which of two equal entries it expects to change.
    void seedEntries(const QString& name, const QList<QPair<QString, ExpenseModel>>& entries) {
        Json all = Json::object();
        for (const auto& [key, e] : entries)
            all[key.toStdString()] = e.toJson();
        QCOMPARE(m_app.cloud().put(url(name), dumpJson(all)).status, 200);
    }
    // The same for incomes; the model type in the list decides which overload is taken.
    void seedEntries(const QString& name, const QList<QPair<QString, IncomeModel>>& entries) {
        Json all = Json::object();
        for (const auto& [key, e] : entries)
            all[key.toStdString()] = e.toJson();
        QCOMPARE(m_app.cloud().put(url(name), dumpJson(all)).status, 200);
    }

    // Needed before the journal or the balance is read, since movements run on after the save has
    // returned. A movement that was kept for later does not hold this up.
    void waitIdle() {
        QVERIFY(QTest::qWaitFor([] { return CashJournal::instance().isIdle(); }, 30000));
    }
    // For whole balances: toInt() gives 0 for a number with a fraction, so 1012.5 has to be read
    // through shopBalanceValue().
    int shopBalance() {
        return m_app.cloud().get(url("Personal Information")).object().value("remainingShopBalance").toInt();
    }
    double shopBalanceValue() {
        return m_app.cloud().get(url("Personal Information")).object().value("remainingShopBalance").toDouble();
    }
    // Drops the keys and returns the entries in key order, so first() is a clear choice when there
    // is a single entry; the tests check the count before using it.
    QList<QJsonObject> journal() {
        QList<QJsonObject> out;
        const QJsonObject all = node("Daily Transaction");
        for (auto it = all.begin(); it != all.end(); ++it)
            out << it.value().toObject();
        return out;
    }

    AppHarness m_app;
    CloudFixture::Account m_owner;
};

// The test class is declared in this source file, so its moc output has to be included here, after
// the class.
QTEST_MAIN(TestFinanceWrites)
#include "tst_finance_writes.moc"
