/*
 * Runs DueCollection::run() against the harness's cloud and reads the stored JSON back to see what
 * was booked. Each test or data row starts from the same small shop, written by init(), and ends
 * in cleanup(), which waits for the cash journal because it writes on its own time. Many tests
 * collect customerInput(), 1000 of a due of 1500, and compare the outcome with
 * checkCustomerBooked(). The retry tests pass the same DueCollection object to run() twice: the
 * object carries the key and the progress from one press to the next.
 */
#include "app_harness.h"
#include "core/http/cloud_request.h"
#include "core/notices.h"
#include "core/session.h"
#include "model/party_ledger.h"
#include "model/sale_list_filter.h"
#include "repository/customer_repo.h"
#include "repository/exact_writes.h"
#include "repository/transaction_repos.h"
#include "services/cash_journal.h"
#include "services/due_collection.h"

#include <QJsonArray>
#include <QTest>

using namespace tindrel;
using namespace std::chrono_literals;

// The due collection against tindrel-cloud: every place it books to, the
// invoice found by its key, a failure at each step resumed by the next press
// without anything counted twice, and two writers at the same moment.
class TestDueCollection : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        m_account = m_app.signInNewOwner();
        QVERIFY2(m_account.valid(), qPrintable(m_app.errorString()));
        CloudRequest::config().timeout = 1500ms;
        CloudRequest::config().connectionRetryPause = 50ms;
        // The journal is one shared instance, so this short retry pause applies to the whole run
        // and keeps the waits in cleanup() and journalEntry() short.
        CashJournal::instance().setRetryInterval(200ms);
        // Replaces the notice handler with one that does nothing, so notices raised by the planted
        // failures stay out of the tests.
        setNoticeHandler([](NoticeKind, const QString&) {});
    }

    void init() {
        QVERIFY(m_app.cloud().resetControl());
        // Empties the account's whole tree. Receipts and journal entries of the row before would
        // otherwise spoil the checks that expect exactly one.
        QCOMPARE(m_app.cloud().del(url("")).status, 200);
        // The counter holds the number the next receipt takes: one collection gets "7" and leaves
        // 8. The balance of 10000 becomes 11000 once 1000 has come in.
        QCOMPARE(m_app.cloud()
                     .put(url("Personal Information"),
                          "{\"companyName\":\"Boutique\",\"dueInvoiceCounter\":7,\"remainingShopBalance\":10000}")
                     .status,
                 200);
        // c0 and c1 share name, phone and type, so a look-up meets two matches; the tests expect
        // c1 to move and c0 to keep its 9. The leading space in the supplier's " 3000" is
        // deliberate input for the reading of amounts.
        QCOMPARE(m_app.cloud()
                     .put(url("Customers"),
                          "{\"c0\":{\"customerName\":\"Awa\",\"phoneNumber\":\"0700000001\","
                          "\"type\":\"Détaillant\",\"due\":\"9\"},"
                          "\"c1\":{\"customerName\":\"Awa\",\"phoneNumber\":\"0700000001\","
                          "\"type\":\"Détaillant\",\"due\":\"4000\",\"remainedBalance\":\"1000\"},"
                          "\"f1\":{\"customerName\":\"Sodi\",\"phoneNumber\":\"0700000005\","
                          "\"type\":\"Fournisseur\",\"due\":\" 3000\",\"remainedBalance\":\"2000.5\"}}")
                     .status,
                 200);
        // Two sales carry the number 12: the chosen one is found by its key.
        QCOMPARE(m_app.cloud()
                     .put(url("Sales Transition"),
                          "{\"s1\":{\"customerName\":\"Awa\",\"customerPhone\":\"0700000001\",\"invoiceNumber\":\"12\","
                          "\"totalAmount\":2000,\"dueAmount\":1500},"
                          "\"s2\":{\"customerName\":\"Bio\",\"customerPhone\":\"0700000002\",\"invoiceNumber\":\"12\","
                          "\"totalAmount\":900,\"dueAmount\":900}}")
                     .status,
                 200);
    }

    void cleanup() {
        // Faults go first, since one still in place could hold up the journal while the next line
        // waits for it.
        QVERIFY(m_app.cloud().clearFaults());
        // The journal may still be writing when a test ends. Without this wait a late entry could
        // land in the data of the next row.
        QVERIFY(QTest::qWaitFor([] { return CashJournal::instance().isIdle(); }, 30000));
        QCOMPARE(CashJournal::instance().pendingCount(), 0);
    }

    // Received 1000 of an invoice of 1500: every place it books to, once.
    void customerPaysAnInvoice() {
        // The test keeps its own shared pointer, as it needs the key after the run to find the
        // receipt, which is stored under that key.
        auto collection = std::make_shared<DueCollection>(customerInput());
        const DueCollection::Outcome out = awaitTask(DueCollection::run(collection));
        QVERIFY2(out.ok, qPrintable(dueCollectionFailureText(out)));
        QVERIFY(out.partyFound);
        checkCustomerBooked(collection->key(), 1);
        // The records still read as the lists read them, change ids and text due included.
        const QList<SaleTransactionModel> sales = awaitTask(TransitionRepo().getAllTransition());
        QCOMPARE(sales.size(), 2);
        // The due is stored as the text "500" and must still read as a number. A missing due
        // becomes -1, which cannot pass for 500.
        QCOMPARE(sales.first().dueAmount.value_or(-1), 500.0);
        const QList<DueTransactionModel> dues = awaitTask(DueTransitionRepo().getAllTransition());
        QCOMPARE(dues.size(), 1);
        QCOMPARE(dues.first().payDueAmount, 1000.0);
        bool seen = false;
        // Two parties are called Awa, so the due has to match as well: c0 still has 9, and only c1
        // can show 3000.
        for (const CustomerModel& party : awaitTask(customerRepo().getAllCustomer())) {
            if (party.customerName == "Awa" && party.dueAmount == "3000")
                seen = true;
        }
        QVERIFY(seen);
    }

    // A supplier paid against its opening balance: money goes out, the
    // remaining balance and the due move, no invoice is touched.
    void supplierPaidOnItsOpeningBalance() {
        // No invoiceKey is set, which makes this a payment against the opening balance and not
        // against a sale.
        DueCollectionInput input;
        input.party.customerName = "Sodi";
        input.party.phoneNumber = "0700000005";
        // The type decides the direction of the money: "Fournisseur" is booked as paymentOut,
        // while the "Détaillant" of customerInput() is booked as paymentIn.
        input.party.type = "Fournisseur";
        input.totalDue = 2000.5;
        input.received = 2500;
        input.paymentType = "Chèque";
        auto collection = std::make_shared<DueCollection>(input);
        const DueCollection::Outcome out = awaitTask(DueCollection::run(collection));
        QVERIFY2(out.ok, qPrintable(dueCollectionFailureText(out)));
        const QJsonObject record = m_app.cloud().get(url("Due Transaction/" + collection->key())).object();
        // Only what settles the due is booked. Of the 2500 handed over, 2000.5 pays the total due
        // and 499.5 goes back as change.
        QCOMPARE(record.value("payDueAmount").toDouble(), 2000.5);
        QCOMPARE(record.value("returnAmount").toDouble(), 499.5);
        QCOMPARE(record.value("isPaid").toBool(), true);
        const QJsonObject party = m_app.cloud().get(url("Customers/f1")).object();
        // " 3000" read as 3000; both move by what the journal books, decimals included.
        QCOMPARE(party.value("due"), QJsonValue("999.5"));
        // The payment uses up the opening balance exactly, 2000.5 - 2000.5, and the result is
        // stored as the text "0" with no decimals.
        QCOMPARE(party.value("remainedBalance"), QJsonValue("0"));
        QCOMPARE(m_app.cloud().get(url("Sales Transition/s1")).object().value("dueAmount").toInt(), 1500);
        // The journal gets the 2000.5 that was settled, not the 2500 handed over, and the shop's
        // balance falls by the same amount to 7999.5.
        const QJsonObject entry = journalEntry();
        QCOMPARE(entry.value("type").toString(), QString("Paiement dû"));
        QCOMPARE(entry.value("paymentOut").toDouble(), 2000.5);
        QCOMPARE(entry.value("paymentIn").toDouble(), 0.0);
        QCOMPARE(profile().value("remainingShopBalance").toDouble(), 10000 - 2000.5); // decimals kept
    }

    // A step refused, or its answer lost: the next press resumes where it
    // stopped, and in the end everything is booked exactly once.
    void failureAtEachStepThenRetry_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("match");
        QTest::addColumn<int>("nth");
        QTest::addColumn<QString>("action"); // "status" (503) or "apply-then-drop"
        QTest::addColumn<int>("failedAt");
        // Each writing step gets two rows. A refused write changed nothing and has to be sent
        // again; a write that was applied but whose answer was lost has to be recognised, or the
        // amount would be booked twice.
        const auto rows = [](const char* what, const char* method, const char* match, int nth, DueCollection::Step at) {
            QTest::addRow("%s refused", what) << method << match << nth << "status" << int(at);
            QTest::addRow("%s answer lost", what) << method << match << nth << "apply-then-drop" << int(at);
        };
        rows("receipt number", "PATCH", "Personal Information", 1, DueCollection::Step::Number);
        rows("record", "PUT", "Due Transaction", 1, DueCollection::Step::Record);
        rows("invoice due", "PATCH", "Sales Transition", 1, DueCollection::Step::InvoiceDue);
        rows("party due", "PATCH", "Customers", 1, DueCollection::Step::PartyDue);
        // The two look-ups have a refused row only: a read stores nothing, so a lost answer leaves
        // nothing that could be counted twice.
        QTest::addRow("party look-up refused") << "GET"
                                               << "Customers" << 1 << "status" << int(DueCollection::Step::FindParty);
        // Reading the sale and writing its due belong to the same step, so a refused GET reports
        // InvoiceDue just as the PATCH does. For the party they are two steps, FindParty and
        // PartyDue.
        QTest::addRow("invoice read refused")
            << "GET"
            << "Sales Transition" << 1 << "status" << int(DueCollection::Step::InvoiceDue);
    }
    void failureAtEachStepThenRetry() {
        QFETCH(QString, method);
        QFETCH(QString, match);
        QFETCH(int, nth);
        QFETCH(QString, action);
        QFETCH(int, failedAt);
        QJsonObject rule{{"service", "database"}, {"method", method},
                         {"match", match},        {"nth", nth},
                         {"action", action},      {"times", action == "status" ? 1 : 0}};
        if (action == "status")
            rule.insert("status", 503);
        QVERIFY(m_app.cloud().addFault(rule) > 0);
        auto collection = std::make_shared<DueCollection>(customerInput());
        const DueCollection::Outcome first = awaitTask(DueCollection::run(collection));
        if (action == "status" || !first.ok) {
            // A lost answer is mostly found out within the same press; when not, it stops there.
            QVERIFY(!first.ok);
            // The step travels through the data table as an int, so both sides are compared as
            // ints.
            QCOMPARE(int(first.failedAt), failedAt);
            QVERIFY(!dueCollectionFailureText(first).isEmpty());
        }
        QVERIFY(m_app.cloud().clearFaults());
        // The second press.
        const DueCollection::Outcome second = awaitTask(DueCollection::run(collection));
        QVERIFY2(second.ok, qPrintable(dueCollectionFailureText(second)));
        checkCustomerBooked(collection->key(), 1);
    }

    // A fault between the steps: the cash movement is booked as soon as the
    // record is stored, whatever fails after it; the next press books the
    // dues, and nothing twice.
    void journalRightAfterTheRecord_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("match");
        QTest::addColumn<QString>("action"); // "status" (503) or "drop" (no answer at all)
        QTest::addColumn<int>("failedAt");
        QTest::newRow("invoice due refused") << "PATCH"
                                             << "Sales Transition"
                                             << "status" << int(DueCollection::Step::InvoiceDue);
        QTest::newRow("invoice due, no answer") << "PATCH"
                                                << "Sales Transition"
                                                << "drop" << int(DueCollection::Step::InvoiceDue);
        QTest::newRow("party look-up refused") << "GET"
                                               << "Customers"
                                               << "status" << int(DueCollection::Step::FindParty);
        QTest::newRow("party due, no answer") << "PATCH"
                                              << "Customers"
                                              << "drop" << int(DueCollection::Step::PartyDue);
    }
    void journalRightAfterTheRecord() {
        QFETCH(QString, method);
        QFETCH(QString, match);
        QFETCH(QString, action);
        QFETCH(int, failedAt);
        QJsonObject rule{
            {"service", "database"}, {"method", method}, {"match", match}, {"action", action}, {"times", 0}};
        if (action == "status")
            rule.insert("status", 503);
        QVERIFY(m_app.cloud().addFault(rule) > 0);
        auto collection = std::make_shared<DueCollection>(customerInput());
        const DueCollection::Outcome first = awaitTask(DueCollection::run(collection));
        QVERIFY(!first.ok);
        QCOMPARE(int(first.failedAt), failedAt);
        // Stopped before the dues, yet the money is in the journal and the balance.
        const QJsonObject entry = journalEntry();
        QCOMPARE(entry.value("type").toString(), QString("Encaissement"));
        QCOMPARE(entry.value("paymentIn").toDouble(), 1000.0);
        QCOMPARE(profile().value("remainingShopBalance").toInt(), 11000);
        QVERIFY(m_app.cloud().clearFaults());
        // Has to be read before the second press. It also shows that a dropped PATCH never reached
        // the party, unlike the writes of the test above that are applied before their answer is
        // lost.
        QCOMPARE(m_app.cloud().get(url("Customers/c1")).object().value("due"), QJsonValue("4000"));
        const DueCollection::Outcome second = awaitTask(DueCollection::run(collection));
        QVERIFY2(second.ok, qPrintable(dueCollectionFailureText(second)));
        // The check expects a single journal entry and a balance of 11000, so the second press
        // must not book the cash again.
        checkCustomerBooked(collection->key(), 1);
    }

    // A sale settled through collections is marked paid, and a sale on hold no
    // longer waits: the sale list and the ledger say "Payée" alike. A part
    // payment leaves its status as it was.
    void settledSaleIsPaid_data() {
        QTest::addColumn<double>("received");
        QTest::addColumn<QString>("dueAfter");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("ledger");
        // The sale s1 owes 1500: receiving 1000 leaves 500 and the hold stays, 1500 leaves 0, and
        // 2000 also leaves 0 because the extra 500 is change and not a negative due.
        QTest::newRow("part paid: still on hold") << 1000.0 << "500" << int(SaleStatus::pending) << "En attente";
        QTest::newRow("paid in full") << 1500.0 << "0" << int(SaleStatus::paid) << QString::fromUtf8("Payée");
        QTest::newRow("paid with change") << 2000.0 << "0" << int(SaleStatus::paid) << QString::fromUtf8("Payée");
    }
    void settledSaleIsPaid() {
        QFETCH(double, received);
        QFETCH(QString, dueAfter);
        QFETCH(int, status);
        QFETCH(QString, ledger);
        // The seeded sale carries neither flag, so it is put on hold here to give the collection
        // something to clear.
        QCOMPARE(m_app.cloud().patch(url("Sales Transition/s1"), R"({"pending":true,"isPaid":false})").status, 200);
        DueCollectionInput input = customerInput();
        input.received = received;
        // The answer of the flags write is lost once: the retry finds them set.
        QVERIFY(m_app.cloud().applyThenDrop("PATCH", "Sales Transition") > 0);
        auto collection = std::make_shared<DueCollection>(input);
        DueCollection::Outcome out = awaitTask(DueCollection::run(collection));
        // The lost answer may be sorted out within the first press or may end it; both are
        // accepted, and pressing again with the same object must finish the work.
        if (!out.ok)
            out = awaitTask(DueCollection::run(collection));
        QVERIFY2(out.ok, qPrintable(dueCollectionFailureText(out)));
        const QJsonObject stored = m_app.cloud().get(url("Sales Transition/s1")).object();
        QCOMPARE(stored.value("dueAmount"), QJsonValue(dueAfter));
        // The flag must agree with the stored due: paid when the text is "0", not paid while 500
        // is left.
        QCOMPARE(stored.value("isPaid").toBool(), dueAfter == "0");
        const QList<SaleTransactionModel> sales = awaitTask(TransitionRepo().getAllTransition());
        // Points into the list above, which has to outlive it. It stays null when s1 is missing,
        // and the check after the loop stops the test before it is used.
        const SaleTransactionModel* sale = nullptr;
        for (const SaleTransactionModel& s : sales) {
            if (s.keyId == QString("s1"))
                sale = &s;
        }
        QVERIFY(sale);
        QCOMPARE(int(saleStatus(*sale)), status);
        // The ledger picks a party's sales by phone. Of the two stored sales only s1 has this
        // number, hence the single operation expected below.
        CustomerModel awa;
        awa.phoneNumber = "0700000001";
        const QList<LedgerOperation> ops = ledgerOperations(awa, sales, {});
        QCOMPARE(ops.size(), 1);
        QCOMPARE(ledgerOperationStatus(ops.first()), ledger);
    }

    // A sale raising the due and a collection lowering it at the same moment: both count.
    void saleAndCollectionAtOnceBothCount() {
        auto collection = std::make_shared<DueCollection>(customerInput());
        // Both tasks are created before either is awaited, so that the two changes to c1 can
        // overlap.
        auto sale = ExactWrites::moveCustomerDue("c1", 2500, ExactWrites::newKey());
        auto collected = DueCollection::run(collection);
        const ExactWrites::ChangeResult sold = awaitTask(std::move(sale));
        const DueCollection::Outcome out = awaitTask(std::move(collected));
        QVERIFY(sold.ok());
        QVERIFY(out.ok);
        // 4000 + 2500 - 1000 = 5500, whichever lands first. A change written over the other would
        // leave 6500 or 3000.
        QCOMPARE(m_app.cloud().get(url("Customers/c1")).object().value("due"), QJsonValue("5500"));
    }

    // Two tills collecting from the same customer: two receipts, two numbers, both dues counted.
    void twoCollectionsAtOnce() {
        auto a = std::make_shared<DueCollection>(customerInput());
        DueCollectionInput other = customerInput();
        other.received = 300;
        auto b = std::make_shared<DueCollection>(other);
        auto runA = DueCollection::run(a);
        auto runB = DueCollection::run(b);
        // Awaited in the opposite order to their start, so the test does not lean on the first
        // collection finishing first.
        const DueCollection::Outcome outB = awaitTask(std::move(runB));
        const DueCollection::Outcome outA = awaitTask(std::move(runA));
        QVERIFY(outA.ok && outB.ok);
        // Either run may take number 7, so the numbers are compared as a set; what matters is that
        // they differ.
        QCOMPARE(QSet<QString>({outA.record.invoiceNumber, outB.record.invoiceNumber}), QSet<QString>({"7", "8"}));
        QCOMPARE(profile().value("dueInvoiceCounter").toInt(), 9);
        // Both payments come off the same amounts: 4000 - 1000 - 300 = 2700 for the party and 1500
        // - 1300 = 200 for the sale.
        QCOMPARE(m_app.cloud().get(url("Customers/c1")).object().value("due"), QJsonValue("2700"));
        QCOMPARE(m_app.cloud().get(url("Sales Transition/s1")).object().value("dueAmount"), QJsonValue("200"));
        QCOMPARE(m_app.cloud().get(url("Due Transaction")).object().size(), 2);
        // journalEntry() insists on exactly one entry, so the wait is written out here, where two
        // are expected.
        QVERIFY(QTest::qWaitFor([] { return CashJournal::instance().isIdle(); }, 30000));
        QCOMPARE(m_app.cloud().get(url("Daily Transaction")).object().size(), 2);
        QCOMPARE(profile().value("remainingShopBalance").toInt(), 11300);
    }

    // The party's stored due reads as every list reads it: what is no number
    // counts as 0, so the payment of 1000 leaves -1000 (the list then shows
    // "À jour"); what is left of the opening balance never goes below 0.
    void storedPartyAmountsReadAsTheListsRead_data() {
        // The amounts are raw JSON as it goes into the database, so the escaped quotes matter:
        // "\"4000\"" is stored as text, 4000 as a number.
        QTest::addColumn<QByteArray>("due");
        QTest::addColumn<QByteArray>("remained");
        QTest::addColumn<bool>("invoice");
        QTest::addColumn<QString>("dueAfter");
        QTest::addColumn<QString>("remainedAfter");
        QTest::newRow("plain text") << QByteArray("\"4000\"") << QByteArray("\"1000\"") << true << "3000"
                                    << "1000";
        QTest::newRow("letters count as 0") << QByteArray("\"abc\"") << QByteArray("\"1000\"") << true << "-1000"
                                            << "1000";
        QTest::newRow("empty text counts as 0") << QByteArray("\"\"") << QByteArray("\"1000\"") << true << "-1000"
                                                << "1000";
        // A space between the groups of digits must not cut the number short: "4 000" is 4000, and
        // 4000 - 1000 leaves 3000. Read as 4 it would leave -996.
        QTest::newRow("French groups") << QByteArray("\"4 000\"") << QByteArray("\"1000\"") << true << "3000"
                                       << "1000";
        QTest::newRow("stored as a number") << QByteArray("4000") << QByteArray("\"1000\"") << true << "3000"
                                            << "1000";
        // Without an invoice the payment lowers the opening balance too, 1500 - 1000 = 500. In the
        // rows with an invoice it stays at 1000.
        QTest::newRow("no invoice: the opening balance moves")
            << QByteArray("\"4000\"") << QByteArray("\"1500\"") << false << "3000"
            << "500";
        // 400 - 1000 would be -600, so the balance is held at 0. The due has no such floor, as the
        // -1000 rows show.
        QTest::newRow("no invoice: the opening balance stops at 0")
            << QByteArray("\"4000\"") << QByteArray("\"400\"") << false << "3000"
            << "0";
        QTest::newRow("no invoice, unreadable balance")
            << QByteArray("\"4000\"") << QByteArray("\"n/a\"") << false << "3000"
            << "0";
    }
    void storedPartyAmountsReadAsTheListsRead() {
        QFETCH(QByteArray, due);
        QFETCH(QByteArray, remained);
        QFETCH(bool, invoice);
        QFETCH(QString, dueAfter);
        QFETCH(QString, remainedAfter);
        QCOMPARE(m_app.cloud().put(url("Customers/c1/due"), due).status, 200);
        QCOMPARE(m_app.cloud().put(url("Customers/c1/remainedBalance"), remained).status, 200);
        DueCollectionInput input = customerInput();
        // An empty invoice key is what turns the collection into a payment on the opening balance.
        if (!invoice)
            input.invoiceKey.clear();
        auto collection = std::make_shared<DueCollection>(input);
        const DueCollection::Outcome out = awaitTask(DueCollection::run(collection));
        QVERIFY2(out.ok, qPrintable(dueCollectionFailureText(out)));
        const QJsonObject party = m_app.cloud().get(url("Customers/c1")).object();
        QCOMPARE(party.value("due"), QJsonValue(dueAfter));
        QCOMPARE(party.value("remainedBalance"), QJsonValue(remainedAfter));
    }

    // No party with the phone: everything else is booked; the parties are left as they are.
    void partyNotFound() {
        // Finding nobody is no failure: the run ends with ok set, and only partyFound tells the
        // caller that no party's due was moved. The invoice key is cleared as well, so no sale
        // takes part.
        DueCollectionInput input = customerInput();
        input.party.phoneNumber = "0799999999";
        input.invoiceKey.clear();
        auto collection = std::make_shared<DueCollection>(input);
        const DueCollection::Outcome out = awaitTask(DueCollection::run(collection));
        QVERIFY(out.ok);
        QVERIFY(!out.partyFound);
        QCOMPARE(m_app.cloud().get(url("Customers/c1")).object().value("due"), QJsonValue("4000"));
        QCOMPARE(m_app.cloud().get(url("Due Transaction")).object().size(), 1);
    }

    // A collection for a sale that no longer exists must stop at the invoice step, before the
    // party's due is touched.
    void deletedInvoiceIsRefused() {
        DueCollectionInput input = customerInput();
        input.invoiceKey = "gone";
        auto collection = std::make_shared<DueCollection>(input);
        const DueCollection::Outcome out = awaitTask(DueCollection::run(collection));
        QVERIFY(!out.ok);
        QCOMPARE(out.failedAt, DueCollection::Step::InvoiceDue);
        // The key must still read as null. Writing a due there would have brought the sale back as
        // a record holding little more than that due.
        QVERIFY(m_app.cloud().get(url("Sales Transition/gone")).body.trimmed() == "null");
        QCOMPARE(m_app.cloud().get(url("Customers/c1")).object().value("due"), QJsonValue("4000"));
    }

    // One press, one collection: a second press while the first runs does nothing.
    void secondPressWhileRunningDoesNothing() {
        // Slowing the record's request keeps the first run open long enough for the second press
        // to fall inside it.
        QVERIFY(m_app.cloud().delayRequests("database", "Due Transaction", 300, 1) > 0);
        auto collection = std::make_shared<DueCollection>(customerInput());
        auto first = DueCollection::run(collection);
        // Waits until the first run has really begun, as a press made earlier would not meet a
        // running collection.
        QVERIFY(QTest::qWaitFor([&] { return collection->running(); }, 5000));
        const DueCollection::Outcome second = awaitTask(DueCollection::run(collection));
        // busy sets this refusal apart from a failed step: nothing went wrong, and the first run
        // is still at work on the same object.
        QVERIFY(second.busy);
        QVERIFY(!second.ok);
        QVERIFY(awaitTask(std::move(first)).ok);
        checkCustomerBooked(collection->key(), 1);
    }

    void nothingToSettleWritesNothing_data() {
        QTest::addColumn<double>("total");
        QTest::addColumn<double>("received");
        QTest::newRow("no total") << 0.0 << 1000.0;
        QTest::newRow("negative total") << -500.0 << 1000.0;
        QTest::newRow("nothing received") << 1500.0 << 0.0;
        // NaN compares false with any number, so a plain "received <= 0" test would let it
        // through; it has to be turned away explicitly.
        QTest::newRow("not a number") << 1500.0 << qQNaN();
    }
    void nothingToSettleWritesNothing() {
        QFETCH(double, total);
        QFETCH(double, received);
        DueCollectionInput input = customerInput();
        input.totalDue = total;
        input.received = received;
        // Cleared just before the run, so the seeding requests of init() are not counted. The
        // empty log afterwards proves that the input is judged before any request goes out.
        QVERIFY(m_app.cloud().clearLog());
        const DueCollection::Outcome out = awaitTask(DueCollection::run(std::make_shared<DueCollection>(input)));
        QVERIFY(!out.ok);
        QCOMPARE(out.failedAt, DueCollection::Step::Input);
        QCOMPARE(m_app.cloud().requestLog().size(), 0);
    }

    // The collection is the due list's action: its flag decides, not the party list's.
    void onlyTheDueListFlagGrantsTheCollection_data() {
        // Neither row grants the due list. The granted case is covered by the other tests, which
        // run with the owner's role.
        QTest::addColumn<bool>("dueList");
        QTest::addColumn<bool>("parties");
        QTest::newRow("parties without due list") << false << true;
        QTest::newRow("neither") << false << false;
    }
    void onlyTheDueListFlagGrantsTheCollection() {
        QFETCH(bool, dueList);
        QFETCH(bool, parties);
        session().finalUserRoleModel.dueListPermission = dueList;
        session().finalUserRoleModel.partiesPermission = parties;
        auto collection = std::make_shared<DueCollection>(customerInput());
        const DueCollection::Outcome out = awaitTask(DueCollection::run(collection));
        // The session is shared by all tests, so the role is restored before the checks: a failing
        // check returns at once and would leave the later tests without the permission.
        session().finalUserRoleModel = UserRoleModel::ownerRole();
        QVERIFY(!out.ok);
        QCOMPARE(out.failedAt, DueCollection::Step::Permission);
        QCOMPARE(dueCollectionFailureText(out), QString("Accès non autorisé !"));
        QVERIFY(m_app.cloud().get(url("Due Transaction")).body.trimmed() == "null");
    }

private:
    // A part payment on the sale s1: 1000 of 1500, which leaves 500. checkCustomerBooked() has
    // these figures written in, so a change here must be made there too.
    static DueCollectionInput customerInput() {
        DueCollectionInput input;
        input.party.customerName = "Awa";
        input.party.phoneNumber = "0700000001";
        input.party.type = "Détaillant";
        input.invoiceKey = "s1";
        input.totalDue = 1500;
        input.received = 1000;
        input.paymentType = "Espèce (Cash)";
        return input;
    }

    // The customer collection of customerInput() booked once, under `key`.
    void checkCustomerBooked(const QString& key, int collections) {
        // A failing check in this helper returns from the helper only. The test is marked as
        // failed, but the calling function carries on.
        const QJsonObject records = m_app.cloud().get(url("Due Transaction")).object();
        // Comparing the whole list of keys proves two things at once: the receipt lies under the
        // collection's own key, and there is no second one.
        QCOMPARE(records.keys(), QStringList{key});
        const QJsonObject record = records.value(key).toObject();
        QCOMPARE(record.value("invoiceNumber").toString(), QString("7"));
        QCOMPARE(record.value("totalDue").toDouble(), 1500.0);
        QCOMPARE(record.value("amountReceipt").toDouble(), 1000.0);
        QCOMPARE(record.value("dueAmountAfterPay").toDouble(), 500.0);
        QCOMPARE(record.value("payDueAmount").toDouble(), 1000.0);
        QCOMPARE(record.value("isPaid").toBool(), false);
        QCOMPARE(record.value("sellerName").toString(), QString("Admin"));
        QCOMPARE(profile().value("dueInvoiceCounter").toInt(), 7 + collections);
        const QJsonObject sales = m_app.cloud().get(url("Sales Transition")).object();
        QCOMPARE(sales.value("s1").toObject().value("dueAmount"), QJsonValue("500"));
        // s2 has the same invoice number 12 as s1, so its untouched 900 shows that the sale was
        // not looked up by number.
        QCOMPARE(sales.value("s2").toObject().value("dueAmount").toInt(), 900);
        const QJsonObject parties = m_app.cloud().get(url("Customers")).object();
        QCOMPARE(parties.value("c1").toObject().value("due"), QJsonValue("3000"));
        // Paying an invoice leaves the opening balance alone: the due falls by 1000 while this
        // stays at 1000.
        QCOMPARE(parties.value("c1").toObject().value("remainedBalance"), QJsonValue("1000"));
        QCOMPARE(parties.value("c0").toObject().value("due"), QJsonValue("9"));
        const QJsonObject entry = journalEntry();
        QCOMPARE(entry.value("type").toString(), QString("Encaissement"));
        QCOMPARE(entry.value("paymentIn").toDouble(), 1000.0);
        // The journal entry carries the receipt number as its id, which ties the cash movement to
        // the receipt.
        QCOMPARE(entry.value("id").toString(), QString("7"));
        QCOMPARE(profile().value("remainingShopBalance").toInt(), 11000);
    }

    // The one journal entry, once the journal has written it.
    QJsonObject journalEntry() {
        // The check macros contain a plain return, which does not compile in a function that
        // returns a value, so each sits in a lambda of its own. A failure is recorded, but the
        // code after it still runs.
        [&] { QVERIFY(QTest::qWaitFor([] { return CashJournal::instance().isIdle(); }, 30000)); }();
        const QJsonObject journal = m_app.cloud().get(url("Daily Transaction")).object();
        [&] { QCOMPARE(journal.size(), 1); }();
        // Reached even when the count above was wrong. An empty journal gives an empty object, as
        // begin() must not be read when there is no entry.
        return journal.isEmpty() ? QJsonObject() : journal.begin().value().toObject();
    }

    // Fetched from the cloud at each call, so a check sees the stored state of that moment and not
    // an earlier copy.
    QJsonObject profile() { return m_app.cloud().get(url("Personal Information")).object(); }
    // Paths are relative to the signed-in account, and an empty path means its whole tree, which
    // init() uses to delete everything. Works only once initTestCase() has filled m_account.
    QUrl url(const QString& path) { return m_app.cloud().dbUrl(m_account.uid + "/" + path, m_account.idToken); }

    AppHarness m_app;
    CloudFixture::Account m_account;
};

QTEST_MAIN(TestDueCollection)
#include "tst_due_collection.moc"
