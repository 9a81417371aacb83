#include "app_harness.h"
#include "core/http/cloud_request.h"
#include "core/notices.h"
#include "core/util/dates.h"
#include "core/util/json.h"
#include "core/util/numbers.h"
#include "model/cart.h"
#include "model/finance_rules.h"
#include "model/sale_edit.h"
#include "repository/exact_writes.h"
#include "repository/finance_writes.h"
#include "services/cash_journal.h"
#include "services/due_collection.h"
#include "services/finance_saves.h"
#include "services/sale_cancel_service.h"
#include "services/sale_edit_service.h"
#include "services/sale_service.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <functional>
#include <memory>

using namespace tindrel;
using namespace std::chrono_literals;

namespace {

ProductModel product(const QString& code, const QString& price) {
    ProductModel p;
    p.productCode = code;
    p.productName = "Produit " + code;
    p.productSalePrice = price;
    p.productPurchasePrice = "10";
    p.productStock = "100";
    return p;
}

// One unit of each sells for its price: whole, and fractional amounts (the
// point of sale keeps one decimal).
const QList<ProductModel> kProducts{product("A", "1500"), product("B", "44987.5"), product("C", "2500.5"),
                                    product("D", "12.5")};

CustomerModel awa() {
    CustomerModel c;
    c.customerName = "Awa";
    c.phoneNumber = "77";
    c.type = QString::fromUtf8("Détaillant");
    return c;
}

// The cart of one unit of `code` sold to Awa, as the point of sale checks it out.
SaleTransactionModel cartOf(const QString& code) {
    Cart cart;
    cart.addByCode(code, kProducts);
    cart.chooseCustomer("77", {awa()});
    return cart.checkout(1, storedDateTextNow()).record;
}

double typed(const QString& text) {
    return readTypedNumber(text).value_or(0);
}

// The figures the test expects, worked out from what each step does to the
// money, independently of what the app writes.
struct Expected {
    double balance = 0;
    int entries = 0;
    void move(double amount, bool always = false) {
        balance += amount;
        if (always || amount != 0)
            ++entries;
    }
};

// A sale as the test follows it.
struct TrackedSale {
    QString key;
    double total = 0;
    double paid = 0;
    double due = 0;
};

// A step: pressed once with the lost answers, then again (as a person presses
// again after an error) until it answers done.
using Press = std::function<bool()>;

} // namespace

// The money test: any sequence of sales, sale edits, cancels, due
// collections, expenses and income, with an answer lost at each step, leaves
// the stored cash balance equal to the opening balance plus what came in less
// what went out, and equal to the sum of the journal, to the franc.
class TestCashBalance : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        m_owner = m_app.signInNewOwner();
        QVERIFY2(m_owner.valid(), qPrintable(m_app.errorString()));
        CloudRequest::config().timeout = 2500ms;
        CloudRequest::config().connectionRetryPause = 50ms;
        // Kept movements are tried again by the test, not by the timer.
        CashJournal::instance().setRetryInterval(3600s);
        // Every attempt still meets the lost answers; only the waits between them are shorter.
        CashJournal::instance().setAttemptPauses(50ms, 200ms);
        setNoticeHandler([](NoticeKind, const QString&) {});
    }

    void init() {
        settleJournal();
        QVERIFY(m_app.cloud().resetControl());
        QCOMPARE(m_app.cloud().del(url("")).status, 200);
        m_sales.clear();
        m_expenses.clear();
        m_income.clear();
    }

    void cleanup() { QCOMPARE(CashJournal::instance().pendingCount(), 0); }

    // Steps, separated by ";":
    //   paid <code>                 a sale paid in full (change given back)
    //   hold <code> <received>      a sale put on hold; part received makes it a credit sale
    //   finish <n> <paid> [<code>]  the sale edit finishing on-hold sale n with <paid> typed as paid
    //                               in all, digits only as the page takes it (its lines replaced
    //                               by one <code>, when given)
    //   cancel <n>                  sale n cancelled
    //   collect <n> <received>      a due collection on sale n's invoice
    //   expense|income <label> <amount>, editexpense|editincome <label> <amount>,
    //   delexpense|delincome <label>
    // Amounts as typed, French style ("12,5"). Every step runs with the answers
    // of `target`'s request lost: "record" the step's own record, "balance"
    // the shop profile (balance and counters), "journal" the journal entry.
    void balanceFollowsTheMoney_data() {
        QTest::addColumn<QString>("opening");
        QTest::addColumn<QString>("steps");
        QTest::addColumn<QString>("target");
        QTest::addColumn<int>("times"); // answers lost in a row; 0: every one until the step is pressed again
        const QList<std::pair<const char*, QString>> sequences{
            {"sales, edits and cancels",
             "paid A; hold B 0; finish 2 44988; hold C 1000,5; collect 3 500; cancel 3; paid D; cancel 1"},
            {"money given back", "hold A 1500; finish 1 1500 D; hold C 2500,5; cancel 2; hold B 100; finish 3 13; "
                                 "hold C 1500; collect 4 2000; cancel 4"},
            {"expenses and income",
             "expense Loyer 12,5; editexpense Loyer 1 500; delexpense Loyer; income Vente 44 987,5; "
             "editincome Vente 250,25; expense Taxi 1500; delincome Vente; editexpense Taxi 12,5"},
            {"a morning", "paid B; hold A 0; expense Eau 12,5; collect 2 700; finish 2 1500; income Don 250,25; "
                          "editexpense Eau 1 500; cancel 1; delexpense Eau; paid D; cancel 2; editincome Don 0,5"},
        };
        for (const auto& [name, steps] : sequences) {
            for (const char* target : {"record", "balance", "journal"}) {
                QTest::addRow("%s, %s answers lost", name, target) << "44987,5" << steps << target << 0;
            }
            QTest::addRow("%s, one record answer lost", name) << "1000" << steps << "record" << 1;
        }
    }

    void balanceFollowsTheMoney() {
        QFETCH(QString, opening);
        QFETCH(QString, steps);
        QFETCH(QString, target);
        QFETCH(int, times);
        Expected expected;
        expected.balance = typed(opening);
        seed(expected.balance);

        for (const QString& text : steps.split(';', Qt::SkipEmptyParts)) {
            const QStringList step = text.simplified().split(' ');
            const QString verb = step.value(0);
            const Lost lost = lostOf(verb, target);
            const int rule = m_app.cloud().applyThenDrop(lost.method, lost.match, lost.nth, times);
            QVERIFY2(rule > 0, qPrintable(text));
            const int entriesBefore = expected.entries;
            Press press = prepare(step, expected);
            QVERIFY2(press, qPrintable(text));
            bool done = press();
            // The journal's own attempts meet the lost answers too, and keep the movement.
            if (target != "record")
                QVERIFY(QTest::qWaitFor([] { return CashJournal::instance().isIdle(); }, 60000));
            // The answer was lost indeed: the step's record, or its money when it moves some.
            if (target == "record" || expected.entries > entriesBefore)
                QVERIFY2(seenBy(rule) >= lost.nth, qPrintable(text));
            QVERIFY(m_app.cloud().clearFaults());
            for (int again = 0; !done && again < 3; ++again)
                done = press();
            QVERIFY2(done, qPrintable(text));
            settleJournal();
            if (QTest::currentTestFailed())
                return;
        }

        // Stored balance == opening + in - out == opening + the journal's sum, exactly.
        const QJsonObject profile = m_app.cloud().get(url("Personal Information")).object();
        const double stored = profile.value("remainingShopBalance").toDouble();
        QCOMPARE(stored, expected.balance);
        double sum = typed(opening);
        const QJsonObject journal = m_app.cloud().get(url("Daily Transaction")).object();
        for (const QJsonValue& v : journal) {
            const QJsonObject e = v.toObject();
            sum += isMoneyIn(e.value("type").toString()) ? e.value("paymentIn").toDouble()
                                                         : -e.value("paymentOut").toDouble();
        }
        QCOMPARE(sum, stored);
        // Each movement once: no entry twice, none missing.
        QCOMPARE(int(journal.size()), expected.entries);
    }

private:
    // The request whose answers are lost for a step.
    struct Lost {
        QString method;
        QString match;
        int nth = 1;
    };
    static Lost lostOf(const QString& verb, const QString& target) {
        if (target == "balance") {
            // A sale and a collection take their number from the profile first: the balance's is the second write.
            const bool numbered = verb == "paid" || verb == "hold" || verb == "collect";
            return {"PATCH", "Personal Information", numbered ? 2 : 1};
        }
        if (target == "journal")
            return {"PUT", "Daily Transaction/"};
        if (verb == "paid" || verb == "hold")
            return {"PUT", "Sales Transition/"};
        if (verb == "finish" || verb == "cancel")
            return {"PATCH", "Sales Transition/"};
        if (verb == "collect")
            return {"PUT", "Due Transaction/"};
        const QString node = verb.contains("expense") ? "/Expense/" : "/Income/";
        if (verb.startsWith("edit"))
            return {"PATCH", node};
        if (verb.startsWith("del"))
            return {"DELETE", node};
        return {"PUT", node};
    }

    // The step's press, with everything a screen keeps between two presses
    // (the sale's key, the edit's id, the collection, the entry's key) made once.
    Press prepare(const QStringList& step, Expected& expected) {
        const QString verb = step.value(0);
        if (verb == "paid" || verb == "hold")
            return saleStep(step, expected);
        if (verb == "finish")
            return finishStep(step, expected);
        if (verb == "cancel") {
            TrackedSale& sale = m_sales[step.value(1).toInt() - 1];
            expected.move(-sale.paid);
            sale.paid = 0;
            sale.due = 0;
            const QString key = sale.key;
            return [key] {
                const SaleActionOutcome out = awaitTask(cancelSale(key));
                return out.done();
            };
        }
        if (verb == "collect")
            return collectStep(step, expected);
        if (verb == "expense" || verb == "income")
            return newEntryStep(verb == "income", step.value(1), step.mid(2).join(' '), expected);
        if (verb == "editexpense" || verb == "editincome")
            return editEntryStep(verb == "editincome", step.value(1), step.mid(2).join(' '), expected);
        if (verb == "delexpense" || verb == "delincome")
            return deleteEntryStep(verb == "delincome", step.value(1), expected);
        return {};
    }

    Press saleStep(const QStringList& step, Expected& expected) {
        const bool onHold = step.value(0) == "hold";
        SaleRequest request;
        request.key = ExactWrites::newKey();
        request.record = cartOf(step.value(1));
        const double total = request.record.totalAmount.value_or(0);
        const double received = onHold ? typed(step.value(2)) : total + 500; // paid in full, 500 given back
        const double due = std::max(0.0, total - received);
        const QString receivedText = received > 0 ? plainNumberText(received) : QString();
        applyPayment(request.record, {receivedText, plainNumberText(std::max(0.0, received - total)),
                                      plainNumberText(due), QString::fromUtf8("Espèce (Cash)"), onHold, "Admin"});
        request.way = onHold ? SaleWay::OnHold : SaleWay::Button;
        m_sales << TrackedSale{request.key, total, total - due, due};
        expected.move(total - due, true); // a sale writes its entry even when nothing was received
        return [request] { return awaitTask(submitSale(request)).status == SaleOutcome::Status::Saved; };
    }

    Press finishStep(const QStringList& step, Expected& expected) {
        TrackedSale& sale = m_sales[step.value(1).toInt() - 1];
        // The sale as the edit screen reads it.
        const std::optional<Json> read =
            parseJson(QByteArrayView(m_app.cloud().get(url("Sales Transition/" + sale.key)).body));
        if (!read || !read->is_object())
            return {};
        SaleEditRequest request;
        request.editId = ExactWrites::newKey();
        request.saleKey = sale.key;
        request.stored = SaleTransactionModel::fromJson(*read);
        if (request.stored.dueAmount.value_or(0) != sale.due)
            return {}; // the collections are not where the test has them
        SaleTransactionModel edited = request.stored;
        if (step.size() > 3) {
            const SaleTransactionModel cart = cartOf(step.value(3));
            edited.productList = cart.productList;
            edited.totalAmount = cart.totalAmount;
        }
        const double total = edited.totalAmount.value_or(0);
        const std::optional<double> typedPaidAmount = typedPaid(step.value(2));
        if (!typedPaidAmount)
            return {};
        const EditPaymentFigures figures = editPaymentFigures(*typedPaidAmount, total);
        request.record = editedSaleRecord(edited, figures.due, QString::fromUtf8("Espèce (Cash)"), "Admin");
        const double paid = total - figures.due;
        expected.move(paid - sale.paid);
        sale.total = total;
        sale.paid = paid;
        sale.due = figures.due;
        return [request] { return awaitTask(submitSaleEdit(request)).status == SaleEditOutcome::Status::Saved; };
    }

    Press collectStep(const QStringList& step, Expected& expected) {
        TrackedSale& sale = m_sales[step.value(1).toInt() - 1];
        DueCollectionInput input;
        input.party = awa();
        input.invoiceKey = sale.key;
        input.totalDue = sale.due;
        input.received = typed(step.value(2));
        input.paymentType = QString::fromUtf8("Espèce (Cash)");
        const double collected = std::min(input.received, sale.due);
        expected.move(collected, true);
        sale.paid += collected;
        sale.due -= collected;
        // The page keeps its collection until it is stored.
        auto collection = std::make_shared<DueCollection>(input);
        return [collection] { return awaitTask(DueCollection::run(collection)).ok; };
    }

    Press newEntryStep(bool income, const QString& label, const QString& amount, Expected& expected) {
        const QString key = ExactWrites::newKey(); // chosen before the first press, kept
        const QString date = storedDateTextNow();
        const QString stored = storedAmountText(amount);
        expected.move(income ? typed(amount) : -typed(amount), true);
        if (income) {
            IncomeModel i;
            i.incomeDate = date;
            i.category = "Divers";
            i.incomeFor = label;
            i.paymentType = QString::fromUtf8("Espèce (Cash)");
            i.amount = stored;
            m_income.insert(label, i);
            return [key, i] { return awaitTask(FinanceSaves::createIncome(key, i)).ok(); };
        }
        ExpenseModel e;
        e.expenseDate = date;
        e.category = "Divers";
        e.expanseFor = label;
        e.paymentType = QString::fromUtf8("Espèce (Cash)");
        e.amount = stored;
        m_expenses.insert(label, e);
        return [key, e] { return awaitTask(FinanceSaves::createExpense(key, e)).ok(); };
    }

    Press editEntryStep(bool income, const QString& label, const QString& amount, Expected& expected) {
        const QString editId = ExactWrites::newKey(); // chosen at the first press, kept
        const QString stored = storedAmountText(amount);
        if (income) {
            const IncomeModel original = m_income.value(label);
            IncomeModel edited = original;
            edited.amount = stored;
            m_income.insert(label, edited);
            expected.move(typed(amount) - typed(original.amount));
            // The form finds its entry when it opens.
            const FinanceWrites::Lookup found = awaitTask(FinanceWrites::findIncome(original));
            if (!found.found())
                return {};
            const QString key = found.key;
            return [key, editId, original, edited] {
                return awaitTask(FinanceSaves::editIncome(key, editId, original, edited)).ok();
            };
        }
        const ExpenseModel original = m_expenses.value(label);
        ExpenseModel edited = original;
        edited.amount = stored;
        m_expenses.insert(label, edited);
        expected.move(typed(original.amount) - typed(amount));
        const FinanceWrites::Lookup found = awaitTask(FinanceWrites::findExpense(original));
        if (!found.found())
            return {};
        const QString key = found.key;
        return [key, editId, original, edited] {
            return awaitTask(FinanceSaves::editExpense(key, editId, original, edited)).ok();
        };
    }

    Press deleteEntryStep(bool income, const QString& label, Expected& expected) {
        // The register deletes the row as it lists it.
        if (income) {
            const IncomeModel record = m_income.take(label);
            expected.move(-typed(record.amount));
            return [record] { return awaitTask(FinanceSaves::deleteIncome(record)).ok(); };
        }
        const ExpenseModel record = m_expenses.take(label);
        expected.move(typed(record.amount));
        return [record] { return awaitTask(FinanceSaves::deleteExpense(record)).ok(); };
    }

    void seed(double opening) {
        QCOMPARE(
            m_app.cloud()
                .put(url("Personal Information"),
                     dumpJson(Json{{"remainingShopBalance", opening}, {"invoiceCounter", 1}, {"dueInvoiceCounter", 1}}))
                .status,
            200);
        Json products = Json::object();
        for (int i = 0; i < kProducts.size(); ++i)
            products["p" + std::to_string(i)] = kProducts[i].toJson();
        QCOMPARE(m_app.cloud().put(url("Products"), dumpJson(products)).status, 200);
        QCOMPARE(m_app.cloud()
                     .put(url("Customers"),
                          R"({"c1":{"customerName":"Awa","phoneNumber":"77","type":"Détaillant","due":"0"}})")
                     .status,
                 200);
    }

    // Waits for the journal; movements it kept after lost answers are tried
    // again, as its timer would, until none is left.
    void settleJournal() {
        for (int round = 0; round < 5; ++round) {
            QVERIFY(QTest::qWaitFor([] { return CashJournal::instance().isIdle(); }, 60000));
            if (CashJournal::instance().pendingCount() == 0)
                return;
            CashJournal::instance().retryPending();
        }
        QCOMPARE(CashJournal::instance().pendingCount(), 0);
    }

    // How many requests the fault rule has met.
    int seenBy(int rule) {
        const CloudFixture::Reply r =
            m_app.cloud().request("GET", m_app.cloud().databaseUrl().resolved(QUrl("/__control/faults")));
        for (const QJsonValue& f : r.object().value("faults").toArray()) {
            if (f.toObject().value("id").toInt() == rule)
                return f.toObject().value("seen").toInt();
        }
        return -1;
    }

    QUrl url(const QString& path) { return m_app.cloud().dbUrl(m_owner.uid + "/" + path, m_owner.idToken); }

    AppHarness m_app;
    CloudFixture::Account m_owner;
    QList<TrackedSale> m_sales;
    QHash<QString, ExpenseModel> m_expenses;
    QHash<QString, IncomeModel> m_income;
};

QTEST_MAIN(TestCashBalance)
#include "tst_cash_balance.moc"
