/*
 * Drives submitSale() with a cart-built sale and then reads the cloud back to see which records,
 * counters and texts it left. request() turns a small Sale description into a SaleRequest with a
 * fresh key, and submitting the same request object again stands for a second press. init() wipes
 * and reseeds the account before each test, so expected figures follow from seed(): counter 5,
 * balance 1000, stocks 10, 5 and 0, due 1500. Faults are planted in the cloud before the press and
 * cleared before the final checks. The cash journal works beside the sale, so waitJournal() has to
 * come before the balance or the journal is read.
 */
#include "app_harness.h"
#include "core/http/cloud_request.h"
#include "core/notices.h"
#include "core/util/dates.h"
#include "core/util/json.h"
#include "core/util/numbers.h"
#include "model/cart.h"
#include "repository/exact_writes.h"
#include "repository/sale_writes.h"
#include "services/cash_journal.h"
#include "services/sale_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <cmath>
#include <vector>

using namespace tindrel;
using namespace std::chrono_literals;

// These let the two enums travel as columns of a QTest data table; refusedStep_data() declares
// them and refusedStep() fetches them back.
Q_DECLARE_METATYPE(SaleOutcome::Status)
Q_DECLARE_METATYPE(SaleStep)

namespace {

// Prices and stock are texts, as in the stored records. Leaving out the context gives a product
// whose stock is kept; the tests pass 1 for the one sold without stock keeping.
ProductModel product(const QString& code, const QString& name, const QString& price, const QString& stock,
                     std::optional<qint64> context = std::nullopt) {
    ProductModel p;
    p.productCode = code;
    p.productName = name;
    p.productSalePrice = price;
    p.productPurchasePrice = "100";
    p.productStock = stock;
    p.productContext = context;
    return p;
}

// The till's own copy of the catalogue. Codes and stocks must agree with what seed() stores,
// because the cart is built from this list while the stock writes land on the stored products p1
// and p2.
const QList<ProductModel> kProducts{product("A1", "Cola", "1500", "10"), product("B2", "Pain", "250.5", "5"),
                                    product("M", "Menu", "100", "0", 1)};

// Matches the stored customer c1 by phone number 77 and by the 1500 already owed. Change one side
// and the other has to follow.
CustomerModel awa() {
    CustomerModel c;
    c.customerName = "Awa";
    c.phoneNumber = "77";
    c.type = "Détaillant";
    c.dueAmount = "1500";
    return c;
}

// What one sale looks like from the cart: Cola x3, Pain x1, Menu x2 (no stock
// kept): 4950.5.
struct Sale {
    // False leaves the sale without a customer, so a due stays on the sale record and c1 keeps its
    // 1500.
    bool named = false;
    QString received;
    QString due;
    QString change = "0";
    bool onHold = false;
    QString proforma;
};

// Each call makes a new key, so two calls are two different sales. To repeat a press, a test must
// submit the same SaleRequest again, not call this twice.
SaleRequest request(const Sale& s) {
    Cart cart;
    cart.addByCode("A1", kProducts);
    cart.plus(0);
    cart.plus(0);
    cart.addByCode("B2", kProducts);
    cart.addByCode("M", kProducts);
    cart.plus(2);
    if (s.named)
        cart.chooseCustomer("77", {awa()});
    // The 5 equals the seeded invoiceCounter, the number a first sale is expected to end up with.
    const Cart::Checkout out = cart.checkout(5, storedDateTextNow());
    SaleRequest r;
    r.key = ExactWrites::newKey();
    r.record = out.record;
    // The values are positional: received, change, due, payment type, on hold, seller. The change
    // comes before the due, unlike the order of the fields in Sale.
    applyPayment(r.record, {s.received, s.change, s.due, "Espèces", s.onHold, "Admin"});
    r.way = s.onHold ? SaleWay::OnHold : SaleWay::Button;
    r.proformaKey = s.proforma;
    return r;
}

// A text as a JSON string.
QByteArray quoted(const QString& text) {
    // The text is wrapped in an array so that Qt does the escaping, then the two brackets are cut
    // off: ["12,5"] becomes "12,5" with its quotes kept.
    return QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
}

// Touches each kind of record a sale can write. From the seeded data it leads to a balance of 1000
// + 1000 = 2000 and a due of 1500 + 3950.5 = 5450.5, the figures most tests pass to checkOnce().
const Sale kNamedOnHold{true, "1000", "3950.5", "0", true, "pf1"};

} // namespace

// The save of a sale against tindrel-cloud: every effect once, whatever fails
// or whatever answer is lost, and a second press that finishes the job.
class TestSaleService : public QObject {
    Q_OBJECT
private slots:
    // The harness must be running before an owner can sign in, and url() needs that account's uid
    // and token. The 1500 ms timeout has to stay below the 2500 ms delay used in lostAnswer(), or
    // the "late" rows would no longer lose an answer.
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        m_account = m_app.signInNewOwner();
        QVERIFY2(m_account.valid(), qPrintable(m_app.errorString()));
        CloudRequest::config().timeout = 1500ms;
        CloudRequest::config().connectionRetryPause = 50ms;
        setNoticeHandler([this](NoticeKind, const QString& text) { m_notices << text; });
    }

    // The order matters: the cloud's control state is reset first so that a fault left by the
    // previous test cannot hit the wipe or the seeding, and the log is cleared last so that
    // requests() starts from the sale itself.
    void init() {
        QVERIFY(m_app.cloud().resetControl());
        QCOMPARE(m_app.cloud().del(url("")).status, 200);
        seed();
        QVERIFY(m_app.cloud().clearLog());
        m_notices.clear();
    }

    // A movement still under way would land in the next test's fresh data and shift its balance,
    // so each test must end with the journal idle and nothing kept back.
    void cleanup() {
        waitJournal();
        QCOMPARE(CashJournal::instance().pendingCount(), 0);
    }

    // The balance column is 1000 plus what stays in the till, not the cash handed over: 5000
    // received for 4950.5 still gives 5950.5.
    void fullSale_data() {
        QTest::addColumn<bool>("named");
        QTest::addColumn<bool>("onHold");
        QTest::addColumn<QString>("received");
        QTest::addColumn<QString>("due");
        QTest::addColumn<QString>("proforma");
        QTest::addColumn<double>("balance");
        QTest::addColumn<QString>("customerDue");
        // 1000 + 4950.5, decimals kept.
        QTest::newRow("walk-in, paid") << false << false << "5000"
                                       << "0"
                                       << "" << 5950.5 << "1500";
        QTest::newRow("named, paid, proforma") << true << false << "4950.5"
                                               << "0"
                                               << "pf1" << 5950.5 << "1500";
        // Here 1000 is paid now, so the balance becomes 2000, and the remaining 3950.5 joins the
        // 1500 owed to make 5450.5.
        QTest::newRow("named, on hold, part paid") << true << true << "1000"
                                                   << "3950.5"
                                                   << "pf1" << 2000.0 << "5450.5";
        // With no customer there is no due to raise, so c1 stays at 1500. Nothing was paid either,
        // so the balance stays at 1000, yet checkOnce() still expects one journal entry.
        QTest::newRow("walk-in on hold, nothing paid") << false << true << ""
                                                       << "4950.5"
                                                       << "" << 1000.0 << "1500";
    }
    // Checks the outcome, then the order of the requests, then the stored effects, and finally
    // presses again with the same key to show that the effects do not repeat.
    void fullSale() {
        QFETCH(bool, named);
        QFETCH(bool, onHold);
        QFETCH(QString, received);
        QFETCH(QString, due);
        QFETCH(QString, proforma);
        QFETCH(double, balance);
        QFETCH(QString, customerDue);
        const SaleRequest r = request({named, received, due, "0", onHold, proforma});
        const SaleOutcome out = awaitTask(submitSale(r));
        QCOMPARE(out.status, SaleOutcome::Status::Saved);
        QCOMPARE(out.message(), QString("Ajouté avec succès"));
        QCOMPARE(out.record.invoiceNumber.value(), QString("5"));
        // Progress is dropped once a save has completed, so the repeated press further down has to
        // recognise the sale from what is stored.
        QVERIFY(!SaleService::instance().hasProgress(r.key));
        // In order: the customer still stored (a customer owing), the number,
        // the record, then the stock line by line, the due, the proforma; the
        // journal runs beside them.
        const QStringList log = requests();
        // This condition fits the rows of this table. A named, paid sale without a proforma is
        // checked too, as deletedCustomer() shows, so adding such a row here means changing it.
        const int checks = named && onHold ? 1 : 0;
        if (checks)
            QCOMPARE(log.first(), QString("GET Customers"));
        // Taking the number is a read and a write of the profile. They follow the customer check,
        // hence the offset: entries 1 and 2 when there is a check, 0 and 1 when there is none.
        QCOMPARE(log.mid(checks, 2), (QStringList{"GET Personal Information", "PATCH Personal Information"}));
        // The product list is read once to turn codes into keys; each stock-kept line then costs
        // one read and one write of its own product. The customer list is not read a second time
        // for the due, which goes straight to c1.
        QStringList expected{"PUT Sales Transition/" + r.key,
                             "GET Products",
                             "GET Products/p1",
                             "PATCH Products/p1",
                             "GET Products/p2",
                             "PATCH Products/p2"};
        if (checks)
            expected.prepend("GET Customers");
        if (named && onHold)
            expected << "GET Customers/c1"
                     << "PATCH Customers/c1";
        if (!proforma.isEmpty())
            expected << "PATCH Proforma/pf1";
        QStringList sequence;
        // Journal requests fall at unpredictable places among the others, so both paths it uses
        // are filtered out. The number's own profile requests go with them, which is why they were
        // compared above.
        for (const QString& line : log) {
            if (!line.contains("Personal Information") && !line.contains("Daily Transaction"))
                sequence << line;
        }
        QCOMPARE(sequence, expected);
        waitJournal();
        checkOnce(r.key, balance, customerDue, !proforma.isEmpty());
        const QJsonObject sale = m_app.cloud().get(url("Sales Transition/" + r.key)).object();
        QCOMPARE(sale.value("pending").toBool(), onHold);
        QCOMPARE(sale.value("dueAmount").toDouble(), readDecimalOrZero(due));
        // No stock request for the item sold without stock keeping.
        QVERIFY(!logHas("PATCH", "Products/p3"));

        // A press after the save finished (the key kept by mistake): still once.
        QCOMPARE(awaitTask(submitSale(r)).status, SaleOutcome::Status::Saved);
        waitJournal();
        checkOnce(r.key, balance, customerDue, !proforma.isEmpty());
    }

    // A refusal at one step: the first press stops or reports it, the second
    // press completes, and nothing is counted twice.
    void refusedStep_data() {
        // The first column pair picks the request to refuse. A refusal up to and including the
        // record means NotSaved; after the record the sale exists, so the result is
        // SavedWithFailures and names the step.
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("match");
        QTest::addColumn<SaleOutcome::Status>("first");
        QTest::addColumn<SaleStep>("step");
        QTest::newRow("invoice number") << "PATCH"
                                        << "Personal Information" << SaleOutcome::Status::NotSaved << SaleStep::Number;
        QTest::newRow("sale record") << "PUT"
                                     << "Sales Transition" << SaleOutcome::Status::NotSaved << SaleStep::Record;
        QTest::newRow("product list") << "GET"
                                      << "Products" << SaleOutcome::Status::SavedWithFailures << SaleStep::Products;
        // Refuses p1 alone, so the test can see that p2 is still lowered from 5 to 4 although the
        // line before it failed.
        QTest::newRow("stock") << "PATCH"
                               << "Products/p1" << SaleOutcome::Status::SavedWithFailures << SaleStep::Stock;
        QTest::newRow("customer list") << "GET"
                                       << "Customers" << SaleOutcome::Status::NotSaved << SaleStep::Customer;
        QTest::newRow("due") << "PATCH"
                             << "Customers/c1" << SaleOutcome::Status::SavedWithFailures << SaleStep::Due;
        QTest::newRow("proforma") << "PATCH"
                                  << "Proforma" << SaleOutcome::Status::SavedWithFailures << SaleStep::Proforma;
    }
    // The first press runs against a lasting fault and is checked for what it left undone as well
    // as done; the second runs with the fault gone and must reach the same end state as an
    // undisturbed sale.
    void refusedStep() {
        QFETCH(QString, method);
        QFETCH(QString, match);
        QFETCH(SaleOutcome::Status, first);
        QFETCH(SaleStep, step);
        // A times of 0 keeps the fault on until clearFaults(), so a retry inside the first press
        // is refused as well and cannot hide the failure.
        QVERIFY(m_app.cloud().addFault(
                    {{"method", method}, {"match", match}, {"action", "status"}, {"status", 503}, {"times", 0}}) > 0);
        const SaleRequest r = request(kNamedOnHold);
        const SaleOutcome out = awaitTask(submitSale(r));
        QCOMPARE(out.status, first);
        QVERIFY(out.failed.contains(step));
        QVERIFY(!out.message().isEmpty());
        QVERIFY(out.message() != QString("Ajouté avec succès"));
        // The number taken is kept for the next press; a failed take, or a
        // customer not checked before it, leaves nothing.
        QCOMPARE(SaleService::instance().hasProgress(r.key), step != SaleStep::Number && step != SaleStep::Customer);
        QVERIFY(m_app.cloud().clearFaults()); // the reads below see the data
        const QJsonObject sales = m_app.cloud().get(url("Sales Transition")).object();
        if (first == SaleOutcome::Status::NotSaved) {
            // A sale not stored writes nothing else.
            QVERIFY(sales.isEmpty());
            QCOMPARE(stock("p1"), QString("10"));
            QCOMPARE(due(), QString("1500"));
            QVERIFY(!logHas("PATCH", "Proforma"));
            // Without this wait, an entry still on its way would go unnoticed and the empty
            // journal below would prove nothing.
            waitJournal();
            QVERIFY(m_app.cloud().get(url("Daily Transaction")).object().isEmpty());
        } else {
            QCOMPARE(sales.keys(), QStringList{r.key});
            // The steps after the failed one ran.
            QCOMPARE(stock("p2") == "4", step != SaleStep::Products);
            // The due must be 5450.5 in exactly the rows where its step was not refused. A refused
            // customer check ends as NotSaved and so does not reach this branch.
            QCOMPARE(due() == "5450.5", step != SaleStep::Customer && step != SaleStep::Due);
            // Unsold lines are reported by product name, not by code or key, and p2 is absent from
            // the list because its own write succeeded.
            if (step == SaleStep::Stock)
                QCOMPARE(out.unsoldStock, QStringList{"Cola"});
        }

        // In the "sale record" row the number was already taken and the counter already moved to
        // 6. This press must reuse the kept 5; taking a new number would store invoice 6 and push
        // the counter to 7.
        const SaleOutcome again = awaitTask(submitSale(r));
        QCOMPARE(again.status, SaleOutcome::Status::Saved);
        QCOMPARE(again.record.invoiceNumber.value(), QString("5"));
        waitJournal();
        checkOnce(r.key, 2000, "5450.5", true);
    }

    // The journal's own refusal: the sale is saved, the movement is kept,
    // announced, and written once when it is tried again.
    void refusedJournalIsKeptAndWrittenOnce() {
        // The first profile write takes the number; the next ones move the balance.
        QVERIFY(m_app.cloud().addFault({{"method", "PATCH"},
                                        {"match", "Personal Information"},
                                        {"action", "status"},
                                        {"status", 503},
                                        {"nth", 2},
                                        {"times", 0}}) > 0);
        const SaleRequest r = request(kNamedOnHold);
        QCOMPARE(awaitTask(submitSale(r)).status, SaleOutcome::Status::Saved);
        // Idle does not mean empty: a movement that was given up on for now is still counted as
        // pending while the journal has nothing running.
        waitJournal();
        QCOMPARE(CashJournal::instance().pendingCount(), 1);
        QVERIFY(m_notices.contains(kMovementKeptText));
        // The fault has to go before retryPending(), or the same write would be refused again and
        // cleanup() would find the movement still kept.
        QVERIFY(m_app.cloud().clearFaults());
        CashJournal::instance().retryPending();
        waitJournal();
        checkOnce(r.key, 2000, "5450.5", true);
    }

    // An answer lost after the write was applied, at each step, then a second press.
    void lostAnswer_data() {
        // A fault is placed on the nth matching request and repeated for the given times, where 0
        // means without end.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("method");
        QTest::addColumn<QString>("match");
        QTest::addColumn<int>("nth");
        QTest::addColumn<int>("times");
        QTest::addColumn<bool>("stops"); // the first press cannot tell the sale is stored
        // Both apply the write and then lose the answer: "drop" cuts the connection, "late"
        // answers after the client has stopped waiting.
        const QStringList faults{"drop", "late"};
        for (const QString& f : faults) {
            QTest::addRow("invoice number, %s", qPrintable(f)) << f << "PATCH"
                                                               << "Personal Information" << 1 << 1 << false;
            QTest::addRow("sale record, %s", qPrintable(f)) << f << "PUT"
                                                            << "Sales Transition" << 1 << 1 << false;
            QTest::addRow("stock, %s", qPrintable(f)) << f << "PATCH"
                                                      << "Products/p1" << 1 << 1 << false;
            // The profile is written twice in one sale, first for the number and then for the
            // balance, so the second match is the one that moves the cash.
            QTest::addRow("balance, %s", qPrintable(f)) << f << "PATCH"
                                                        << "Personal Information" << 2 << 1 << false;
            QTest::addRow("journal entry, %s", qPrintable(f)) << f << "PUT"
                                                              << "Daily Transaction" << 1 << 1 << false;
            QTest::addRow("due, %s", qPrintable(f)) << f << "PATCH"
                                                    << "Customers/c1" << 1 << 1 << false;
            QTest::addRow("proforma, %s", qPrintable(f)) << f << "PATCH"
                                                         << "Proforma" << 1 << 1 << false;
        }
        // Every answer lost: the first press cannot know, the second finds the sale.
        QTest::newRow("sale record, every answer") << "drop"
                                                   << "PUT"
                                                   << "Sales Transition" << 1 << 0 << true;
        // The sale is still stored although no profile write is ever confirmed. The same fault
        // also covers the balance write, so the movement may still be pending when the first press
        // ends.
        QTest::newRow("invoice number, every answer") << "drop"
                                                      << "PATCH"
                                                      << "Personal Information" << 1 << 0 << false;
    }
    // The client cannot tell these writes from failed ones, so applying one again blindly would
    // count it twice; checkOnce() at the end would show that in a stock, due, balance or counter.
    void lostAnswer() {
        QFETCH(QString, fault);
        QFETCH(QString, method);
        QFETCH(QString, match);
        QFETCH(int, nth);
        QFETCH(int, times);
        QFETCH(bool, stops);
        if (fault == "drop")
            QVERIFY(m_app.cloud().applyThenDrop(method, match, nth, times) > 0);
        else
            QVERIFY(m_app.cloud().applyThenDelay(method, match, 2500, nth, times) > 0);
        const SaleRequest r = request(kNamedOnHold);
        const SaleOutcome out = awaitTask(submitSale(r));
        // When no answer to the record write gets through, the sale is reported as NotSaved
        // although the cloud has it. Other rows need only be stored, since a later step may still
        // be reported as failed.
        if (stops)
            QCOMPARE(out.status, SaleOutcome::Status::NotSaved);
        else
            QVERIFY(out.stored());
        // The journal is left to finish under the fault, then the fault is cleared, then kept
        // movements are retried. Retrying earlier would lose the answers again in the rows where
        // the fault has no end.
        waitJournal();
        QVERIFY(m_app.cloud().clearFaults());
        CashJournal::instance().retryPending();
        waitJournal();
        QCOMPARE(awaitTask(submitSale(r)).status, SaleOutcome::Status::Saved);
        waitJournal();
        checkOnce(r.key, 2000, "5450.5", true);
    }

    // A second press while the first runs stores nothing.
    void secondPressWhileRunning() {
        // The delay on the record write holds the first press open long enough for the second to
        // arrive while it runs.
        QVERIFY(m_app.cloud().delayRequests("database", "Sales Transition", 300, 0) > 0);
        const SaleRequest r = request(kNamedOnHold);
        // A QCoro task starts as soon as it is created, so the first sale is already under way
        // before anything awaits it. Both presses carry the same key.
        QCoro::Task<SaleOutcome> first = submitSale(r);
        const SaleOutcome second = awaitTask(submitSale(r));
        QCOMPARE(second.status, SaleOutcome::Status::Busy);
        QCOMPARE(awaitTask(std::move(first)).status, SaleOutcome::Status::Saved);
        waitJournal();
        checkOnce(r.key, 2000, "5450.5", true);
    }

    // Two tills sell the same product at the same moment.
    void tillsAtOnce_data() {
        QTest::addColumn<int>("tills");
        QTest::addColumn<bool>("lost");
        QTest::newRow("two tills") << 2 << false;
        QTest::newRow("three tills") << 3 << false;
        QTest::newRow("three tills, answers lost") << 3 << true;
    }
    void tillsAtOnce() {
        QFETCH(int, tills);
        QFETCH(bool, lost);
        // The first two stock writes and the first two profile writes are applied but go
        // unanswered, so tills must sort out their own lost writes while others change the same
        // values.
        if (lost) {
            QVERIFY(m_app.cloud().applyThenDrop("PATCH", "Products/p1", 1, 2) > 0);
            QVERIFY(m_app.cloud().applyThenDrop("PATCH", "Personal Information", 1, 2) > 0);
        }
        // Cola x3, x2, x1 at the same moment.
        std::vector<QCoro::Task<SaleOutcome>> running;
        // Each till gets its own key, so these are separate sales. Only the Cola quantity is
        // altered, after checkout, so the amounts stay as computed and each sale still brings in
        // 4950.5.
        for (int i = 0; i < tills; ++i) {
            SaleRequest r = request({false, "5000", "0"});
            (*r.record.productList)[0].quantity = 3 - i;
            running.push_back(submitSale(r));
        }
        // Which till gets which number depends on timing, so numbers are compared as a set.
        QSet<QString> numbers;
        for (QCoro::Task<SaleOutcome>& task : running) {
            const SaleOutcome out = awaitTask(std::move(task));
            QCOMPARE(out.status, SaleOutcome::Status::Saved);
            numbers << out.record.invoiceNumber.value();
        }
        // Two tills sell 3 + 2 = 5 Cola and leave 5; three sell 3 + 2 + 1 = 6 and leave 4. A till
        // overwriting another's stock write would leave more.
        const int sold = tills == 2 ? 5 : 6;
        QCOMPARE(stock("p1"), QString::number(10 - sold));
        QCOMPARE(stock("p2"), QString::number(5 - tills));
        QSet<QString> expected;
        for (int i = 0; i < tills; ++i)
            expected << QString::number(5 + i);
        QCOMPARE(numbers, expected);
        const QJsonObject sales = m_app.cloud().get(url("Sales Transition")).object();
        QSet<QString> stored;
        for (const QJsonValue& s : sales)
            stored << s.toObject().value("invoiceNumber").toString();
        // The count is checked apart from the set, because two sales sharing a number would
        // collapse into one set element.
        QCOMPARE(sales.size(), tills);
        QCOMPARE(stored, expected);
        QCOMPARE(profile().value("invoiceCounter").toInt(), 5 + tills);
        waitJournal();
        QCOMPARE(m_app.cloud().get(url("Daily Transaction")).object().size(), tills);
        // Each movement counts to its decimals.
        double balance = 1000;
        // Halves are exact in binary, so the sum can be compared without a tolerance: 10901 for
        // two tills, 15851.5 for three.
        for (int i = 0; i < tills; ++i)
            balance += 4950.5;
        QCOMPARE(profile().value("remainingShopBalance").toDouble(), balance);
    }

    // Stored stock and due texts that are not plain numbers never stop the sale.
    void lenientStockAndDue_data() {
        QTest::addColumn<QString>("storedStock");
        QTest::addColumn<QString>("storedDue");
        QTest::addColumn<QString>("stockAfter");
        QTest::addColumn<QString>("dueAfter");
        // Cola x3; due 250.7.
        QTest::newRow("decimals") << "12.5"
                                  << "1500.5"
                                  << "9.5"
                                  << "1751.2";
        // An empty text counts as zero, and stock is allowed to go below it: 0 - 3 = -3.
        QTest::newRow("empty") << ""
                               << ""
                               << "-3"
                               << "250.7";
        QTest::newRow("null text") << "null"
                                   << "null"
                                   << "-3"
                                   << "250.7";
        // A blank between digits is skipped and a comma is read as the decimal point: 1500 - 3 =
        // 1497 and 12.5 + 250.7 = 263.2.
        QTest::newRow("blanks and comma") << "1 500"
                                          << "12,5"
                                          << "1497"
                                          << "263.2";
        QTest::newRow("negative") << "1"
                                  << "-200"
                                  << "-2"
                                  << "50.7";
    }
    void lenientStockAndDue() {
        QFETCH(QString, storedStock);
        QFETCH(QString, storedDue);
        QFETCH(QString, stockAfter);
        QFETCH(QString, dueAfter);
        // Written straight to the single field so that the odd text is stored as a JSON string
        // exactly as given, leaving the rest of the seeded record in place.
        QCOMPARE(m_app.cloud().put(url("Products/p1/productStock"), quoted(storedStock)).status, 200);
        QCOMPARE(m_app.cloud().put(url("Customers/c1/due"), quoted(storedDue)).status, 200);
        SaleRequest r = request({true, "4700", "250.7", "0", true});
        const SaleOutcome out = awaitTask(submitSale(r));
        QCOMPARE(out.status, SaleOutcome::Status::Saved);
        QCOMPARE(stock("p1"), stockAfter);
        QCOMPARE(due(), dueAfter);
    }

    // Lenient reading never brings back a record deleted meanwhile.
    // A customer deleted while the sale was being made: refused before the
    // number is taken, nothing stored; a proforma's customer who was never a
    // party still buys, but never on credit.
    void deletedCustomer_data() {
        QTest::addColumn<bool>("onHold");
        QTest::addColumn<QString>("proforma");
        QTest::addColumn<bool>("refused");
        // Refused even with nothing owed: a customer chosen at the till must still exist, whatever
        // was paid.
        QTest::newRow("paid at the point of sale") << false << "" << true;
        QTest::newRow("on hold with a due at the point of sale") << true << "" << true;
        QTest::newRow("on hold with a due, from a proforma") << true << "pf1" << true;
        QTest::newRow("paid, from a proforma") << false << "pf1" << false;
    }
    void deletedCustomer() {
        QFETCH(bool, onHold);
        QFETCH(QString, proforma);
        QFETCH(bool, refused);
        QCOMPARE(m_app.cloud().del(url("Customers/c1")).status, 200);
        // The deletion was made by the test itself, so the log is emptied to leave just the sale's
        // requests for the comparison below.
        QVERIFY(m_app.cloud().clearLog());
        const SaleRequest r = onHold ? request({true, "1000", "3950.5", "0", true, proforma})
                                     : request({true, "4950.5", "0", "0", false, proforma});
        const SaleOutcome out = awaitTask(submitSale(r));
        waitJournal();
        if (!refused) {
            QCOMPARE(out.status, SaleOutcome::Status::Saved);
            QCOMPARE(m_app.cloud().get(url("Sales Transition")).object().keys(), QStringList{r.key});
            return;
        }
        QCOMPARE(out.status, SaleOutcome::Status::CustomerGone);
        QVERIFY(!out.stored());
        QCOMPARE(out.message(), QString::fromUtf8("Ce client a été supprimé entre-temps : la vente n'est pas "
                                                  "enregistrée. Choisissez de nouveau le client."));
        // The list read is the sole request, which shows the refusal came before the number was
        // taken; counter, balance and stock below confirm it from the stored side.
        QCOMPARE(requests(), QStringList{"GET Customers"});
        QVERIFY(m_app.cloud().get(url("Sales Transition")).object().isEmpty());
        QVERIFY(m_app.cloud().get(url("Daily Transaction")).object().isEmpty());
        QCOMPARE(profile().value("invoiceCounter").toInt(), 5);
        QCOMPARE(profile().value("remainingShopBalance").toInt(), 1000);
        QCOMPARE(stock("p1"), QString("10"));
        QVERIFY(!SaleService::instance().hasProgress(r.key));
        QCOMPARE(m_app.cloud().get(url("Customers/c1")).body, QByteArray("null"));
    }

    // Both writes are aimed at keys that do not exist. They must report BadInput, and the path
    // must still read as null, since a plain patch would create a partial record there.
    void missingRecordsAreNotRecreated() {
        const WriteResult stockWrite = awaitTask(SaleWrites::lowerStock("gone", 1, ExactWrites::newKey()));
        QCOMPARE(stockWrite.outcome, WriteResult::Outcome::BadInput);
        QCOMPARE(m_app.cloud().get(url("Products/gone")).body, QByteArray("null"));
        const WriteResult dueWrite = awaitTask(SaleWrites::raiseDue("gone", 10, ExactWrites::newKey()));
        QCOMPARE(dueWrite.outcome, WriteResult::Outcome::BadInput);
        QCOMPARE(m_app.cloud().get(url("Customers/gone")).body, QByteArray("null"));
    }

    void lookups() {
        const Json products = *parseJson(QByteArrayView(
            R"({"k1":{"productCode":"X"},"k2":{"productCode":"A"},"k3":{"productCode":"A"},"k4":{"productCode":7}})"));
        // With two products sharing code A the first one wins, k2 over k3. A code stored as the
        // number 7 matches the text "7", and letter case counts, so "a" finds nothing.
        QCOMPARE(SaleWrites::productKeyFor(products, "A").value(), QString("k2"));
        QCOMPARE(SaleWrites::productKeyFor(products, "7").value(), QString("k4"));
        QVERIFY(!SaleWrites::productKeyFor(products, "a"));
        const Json customers = *parseJson(
            QByteArrayView(R"({"c1":{"phoneNumber":"77"},"c2":{"phoneNumber":"78"},"c3":{"phoneNumber":"77"}})"));
        // Customers go the other way: for phone number 77 the last match, c3, wins over c1. A list
        // that is null yields no key instead of failing.
        QCOMPARE(SaleWrites::customerKeyFor(customers, "77").value(), QString("c3"));
        QVERIFY(!SaleWrites::customerKeyFor(customers, "79"));
        QVERIFY(!SaleWrites::customerKeyFor(Json(), "77"));
    }

private:
    // The figures here are the base of every expected value in the tests, and the product codes
    // and the phone number must match kProducts and awa().
    void seed() {
        QCOMPARE(m_app.cloud()
                     .put(url("Personal Information"),
                          R"({"companyName":"Boutique","invoiceCounter":5,"remainingShopBalance":1000})")
                     .status,
                 200);
        QCOMPARE(m_app.cloud()
                     .put(url("Products"),
                          R"({"p1":{"productName":"Cola","productCode":"A1","productStock":"10"},)"
                          R"("p2":{"productName":"Pain","productCode":"B2","productStock":"5"},)"
                          R"("p3":{"productName":"Menu","productCode":"M","productStock":"0","productContext":1}})")
                     .status,
                 200);
        QCOMPARE(m_app.cloud()
                     .put(url("Customers"),
                          R"({"c1":{"customerName":"Awa","phoneNumber":"77","type":"Détaillant","due":"1500"}})")
                     .status,
                 200);
        QCOMPARE(m_app.cloud().put(url("Proforma"), R"({"pf1":{"status":"pending"}})").status, 200);
    }

    // Every effect of the one sale under `key`, each exactly once.
    void checkOnce(const QString& key, double balance, const QString& customerDue, bool proforma) {
        // Comparing the whole key list catches a duplicate stored under another key as well as a
        // missing sale.
        const QJsonObject sales = m_app.cloud().get(url("Sales Transition")).object();
        QCOMPARE(sales.keys(), QStringList{key});
        QCOMPARE(sales.value(key).toObject().value("invoiceNumber").toString(), QString("5"));
        // Cola 10 - 3 = 7 and Pain 5 - 1 = 4. Menu stays at 0 although two were sold, because its
        // stock is not kept.
        QCOMPARE(stock("p1"), QString("7"));
        QCOMPARE(stock("p2"), QString("4"));
        QCOMPARE(stock("p3"), QString("0"));
        const QJsonObject p = profile();
        // One number taken moves the counter from 5 to 6; a 7 would mean a retry took a second
        // one.
        QCOMPARE(p.value("invoiceCounter").toInt(), 6);
        QCOMPARE(p.value("remainingShopBalance").toDouble(), balance);
        const QJsonObject journal = m_app.cloud().get(url("Daily Transaction")).object();
        QCOMPARE(journal.size(), 1);
        const QJsonObject entry = journal.begin()->toObject();
        QCOMPARE(entry.value("id").toString(), QString("5"));
        QCOMPARE(entry.value("type").toString(), QString("Vente"));
        QCOMPARE(due(), customerDue);
        QCOMPARE(m_app.cloud().get(url("Proforma/pf1")).object().value("status").toString(),
                 QString(proforma ? "confirmed" : "pending"));
    }

    // Spins the event loop while polling, so the journal can progress during the wait. A kept
    // movement does not hold it up, so tests that care check pendingCount() separately.
    void waitJournal() { QTRY_VERIFY_WITH_TIMEOUT(CashJournal::instance().isIdle(), 20000); }

    // The logged requests as "METHOD path below the shop", without ".json" and query.
    QStringList requests() {
        QStringList out;
        const QString shop = "/" + m_account.uid + "/";
        for (const QJsonValue& v : m_app.cloud().requestLog()) {
            const QJsonObject o = v.toObject();
            // Decoding comes first so that names with spaces can be compared as written. With the
            // account's prefix, "/<uid>/Products/p1.json?..." ends up as "Products/p1".
            QString path = QUrl::fromPercentEncoding(o.value("path").toString().toUtf8());
            path = path.section('?', 0, 0);
            if (path.startsWith(shop))
                path = path.mid(shop.size());
            if (path.endsWith(".json"))
                path.chop(5);
            out << o.value("method").toString() + " " + path;
        }
        return out;
    }

    // Matches a fragment of the decoded path, so "Proforma" also finds a write to "Proforma/pf1".
    bool logHas(const QString& method, const QString& path) {
        for (const QJsonValue& v : m_app.cloud().requestLog()) {
            const QJsonObject o = v.toObject();
            if (o.value("method").toString() == method &&
                QUrl::fromPercentEncoding(o.value("path").toString().toUtf8()).contains(path))
                return true;
        }
        return false;
    }

    // Gives an empty text when the product is missing or the value is not a JSON string, so a
    // comparison with "7" also requires the stock to be written back as text.
    QString stock(const QString& key) {
        return m_app.cloud().get(url("Products/" + key)).object().value("productStock").toString();
    }
    QString due() { return m_app.cloud().get(url("Customers/c1")).object().value("due").toString(); }
    QJsonObject profile() { return m_app.cloud().get(url("Personal Information")).object(); }

    // An empty path addresses the account's whole subtree, which is how init() wipes it. The token
    // belongs to the owner signed in by initTestCase().
    QUrl url(const QString& path) { return m_app.cloud().dbUrl(m_account.uid + "/" + path, m_account.idToken); }

    AppHarness m_app;
    CloudFixture::Account m_account;
    // Filled by the notice handler installed in initTestCase() and emptied by init(), so a test
    // sees just its own notices.
    QStringList m_notices;
};

QTEST_MAIN(TestSaleService)
#include "tst_sale_service.moc"
