/*
 * Runs two till processes against one seeded shop at the same time and checks that the stored
 * totals agree with what the tills report. Each row signs in a fresh owner, seeds the shop, may
 * add a seller account and dropped answers, then starts both drivers and holds them until both are
 * ready. The drivers talk to the test over their pipes: a ready line out, a go line in, and a JSON
 * summary as the last line. Those summaries are then compared with the shop read straight from the
 * database.
 */
#include "app_harness.h"
#include "screens/user_role/user_role_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QTest>

using namespace tindrel;

namespace {

constexpr int kSalesPerTill = 50;
constexpr double kOpeningBalance = 25000;
constexpr double kOpeningDue = 1000;
// Seeded as the shop's invoice counter, which holds the next number to give: from 1, a hundred
// sales take 1 to 100 and leave the counter at 101.
constexpr int kFirstInvoice = 1;
const QString kCustomerPhone = QStringLiteral("77");
const QString kSellerTitle = QStringLiteral("Caisse");
const QString kSellerPassword = QStringLiteral("motdepasse");

// The key is the product's child name in the database, while the code is what the driver is given
// and what sale lines and summaries are counted by.
struct Stocked {
    QString key;
    QString code;
    double stock;
};
// Names and prices in seed() are matched to this list by position, so a product added here needs
// an entry in both of those lists too.
const QList<Stocked> kProducts{{"p1", "R1", 1000}, {"p2", "H2", 800}, {"p3", "S3", 600}};

// A stored amount or stock, kept as a number or as its text.
double number(const QJsonValue& v) {
    // Text that is no number gives 0, as does a missing value, so a lost field shows up as a wrong
    // total and not as an error.
    if (v.isString())
        return v.toString().trimmed().toDouble();
    return v.toDouble();
}

// A line of a stored sale: an object, or its JSON text.
QJsonObject lineObject(const QJsonValue& v) {
    return v.isString() ? QJsonDocument::fromJson(v.toString().toUtf8()).object() : v.toObject();
}

// A started till and what it printed.
struct Till {
    // Destroying a QProcess kills its child, so a row that returns early on a failed check leaves
    // no till running.
    std::unique_ptr<QProcess> process = std::make_unique<QProcess>();
    QJsonObject summary;
    QString stderrTail;

    QString describe() const {
        return QString::fromUtf8(QJsonDocument(summary).toJson(QJsonDocument::Compact)) + "\n--- stderr tail:\n" +
               stderrTail;
    }
};

} // namespace

// Two tills of one shop on two app processes, the owner's and a second one
// (a seller whose role has the sales only, or the owner again), 50 sales each
// of the same products at the same time, with and without answers lost on the
// way back: the stock, the invoice numbers and their counter, the cash balance
// and its journal and the customer's due all end exact.
class TestTwoTill : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY2(m_app.start(), qPrintable(m_app.errorString())); }

    void twoTills_data() {
        QTest::addColumn<bool>("seller");
        QTest::addColumn<bool>("lost");
        QTest::newRow("owner and owner") << false << false;
        QTest::newRow("owner and owner, answers lost") << false << true;
        QTest::newRow("owner and seller") << true << false;
        QTest::newRow("owner and seller, answers lost") << true << true;
    }
    void twoTills() {
        QFETCH(bool, seller);
        QFETCH(bool, lost);
        CloudFixture& cloud = m_app.cloud();
        QVERIFY(cloud.resetControl());
        // A new owner for each row means a new uid and so a shop of its own; the counts below
        // would be off if sales of an earlier row were still in it.
        const CloudFixture::Account owner = m_app.signInNewOwner();
        QVERIFY2(owner.valid(), qPrintable(m_app.errorString()));
        seed(owner);
        // A failed check inside a helper returns from the helper only, so the row has to look at
        // the test's state itself before it goes on.
        if (QTest::currentTestFailed())
            return;

        QString secondEmail = owner.email;
        QString secondPassword = QStringLiteral("secret123");
        if (seller) {
            // Made as the owner makes it: the account, the role in the shop and in the shared index.
            UserRoleModel flags;
            flags.salePermission = true;
            flags.userTitle = kSellerTitle;
            // The counter gives each seller row its own address, caisse1 then caisse2, as the rows
            // share one fixture and its accounts.
            secondEmail = QStringLiteral("caisse%1@tindrel.test").arg(++m_sellers);
            secondPassword = kSellerPassword;
            const RoleChange made = awaitTask(createSubUser(secondEmail, secondPassword, flags));
            QVERIFY2(made.ok(), qPrintable(roleChangeText(made)));
        }

        // Armed once the shop is seeded and the seller exists, so the dropped answers fall on the
        // tills' writes and not on the setup's.
        if (lost)
            loseAnswers();
        if (QTest::currentTestFailed())
            return;
        // Emptied just before the tills start, so the count of dropped answers below covers their
        // requests and not those of the setup.
        QVERIFY(cloud.clearLog());

        Till first;
        Till second;
        start(first, owner.email, QStringLiteral("secret123"), 0);
        start(second, secondEmail, secondPassword, 1);
        go(first, second);
        if (QTest::currentTestFailed())
            return;
        finish(first, second);
        QVERIFY2(first.process->exitStatus() == QProcess::NormalExit && first.process->exitCode() == 0,
                 qPrintable(first.describe()));
        QVERIFY2(second.process->exitStatus() == QProcess::NormalExit && second.process->exitCode() == 0,
                 qPrintable(second.describe()));
        QCOMPARE(first.summary.value("till").toString(), QString("owner"));
        QCOMPARE(second.summary.value("till").toString(), QString(seller ? "seller" : "owner"));
        for (const Till* t : {&first, &second}) {
            QCOMPARE(t->summary.value("saved").toInt(), kSalesPerTill);
            QCOMPARE(t->summary.value("pending").toInt(), 0);
            QVERIFY(t->summary.value("credit").toInt() > 0);
        }
        if (lost) {
            // The run really lost answers on the way back.
            int dropped = 0;
            // A logged status of 0 is counted as an answer that did not go out. Without at least
            // one, a row named for lost answers would pass having tested nothing of the kind.
            for (const QJsonValue& v : cloud.requestLog())
                dropped += v.toObject().value("status").toInt() == 0 ? 1 : 0;
            QVERIFY2(dropped > 0, "no answer was lost");
        }

        // Read in one piece and only after both processes have ended, so no till can still change
        // the shop between two of the comparisons.
        const QJsonObject shop = QJsonDocument::fromJson(cloud.adminGet(owner.uid)).object();
        const QJsonObject sales = shop.value("Sales Transition").toObject();
        const QJsonObject journal = shop.value("Daily Transaction").toObject();
        const QJsonObject profile = shop.value("Personal Information").toObject();
        const QJsonObject products = shop.value("Products").toObject();
        const QJsonObject customers = shop.value("Customers").toObject();

        // One stored sale per sale made, each with its own number, none skipped.
        QCOMPARE(sales.size(), 2 * kSalesPerTill);
        // Both tills report into one set, so a number given to both would be held once and leave
        // the set short of the hundred expected.
        QSet<QString> reported;
        for (const Till* t : {&first, &second}) {
            for (const QJsonValue& n : t->summary.value("invoices").toArray())
                reported << n.toString();
        }
        QSet<QString> stored;
        QMap<QString, QJsonObject> saleByNumber;
        QMap<QString, int> bySeller;
        QMap<QString, double> soldInRecords;
        double dueInRecords = 0;
        for (const QJsonValue& v : sales) {
            const QJsonObject sale = v.toObject();
            const QString n = sale.value("invoiceNumber").toString();
            stored << n;
            saleByNumber.insert(n, sale);
            ++bySeller[sale.value("sellerName").toString()];
            for (const QJsonValue& l : sale.value("productList").toArray()) {
                const QJsonObject line = lineObject(l);
                soldInRecords[line.value("product_id").toString()] += number(line.value("quantity"));
            }
            if (sale.value("customerPhone").toString() == kCustomerPhone)
                dueInRecords += number(sale.value("dueAmount"));
        }
        QSet<QString> expected;
        for (int i = 0; i < 2 * kSalesPerTill; ++i)
            expected << QString::number(kFirstInvoice + i);
        // With exactly 100 sales stored, equal sets also rule out a duplicate: a number used twice
        // would leave another of 1 to 100 missing.
        QCOMPARE(stored, expected);
        QCOMPARE(reported, expected);
        // The two tills sold at the same time: neither took its numbers in one block.
        QSet<QString> block;
        for (int i = 0; i < kSalesPerTill; ++i)
            block << QString::number(kFirstInvoice + i);
        QSet<QString> firstNumbers;
        for (const QJsonValue& n : first.summary.value("invoices").toArray())
            firstNumbers << n.toString();
        // Had one till sold entirely before the other, the first would hold 1 to 50 or 51 to 100.
        // Either result would mean the two did not compete for numbers, so the row fails.
        QVERIFY2(firstNumbers != block && firstNumbers != expected - block, "the tills did not sell at the same time");
        QCOMPARE(number(profile.value("invoiceCounter")), double(kFirstInvoice + 2 * kSalesPerTill));
        QCOMPARE(number(profile.value("purchaseInvoiceCounter")), 1.0);
        QCOMPARE(number(profile.value("dueInvoiceCounter")), 1.0);
        if (seller) {
            // Sales made as the owner are stored under Admin, and a sub-user's under its title. An
            // owner on both tills therefore accounts for all 100.
            QCOMPARE(bySeller.value("Admin"), kSalesPerTill);
            QCOMPARE(bySeller.value(kSellerTitle), kSalesPerTill);
        } else {
            QCOMPARE(bySeller.value("Admin"), 2 * kSalesPerTill);
        }

        // Every product's stock lowered by what both tills sold, once.
        for (const Stocked& p : kProducts) {
            const double sold = first.summary.value("sold").toObject().value(p.code).toDouble() +
                                second.summary.value("sold").toObject().value(p.code).toDouble();
            // Some of each product must have been sold, or the stock check would hold with nothing
            // changed. Selling 60 of R1, for example, must leave 1000 - 60 = 940.
            QVERIFY2(sold > 0, qPrintable(p.code));
            QCOMPARE(soldInRecords.value(p.code), sold);
            QCOMPARE(number(products.value(p.key).toObject().value("productStock")), p.stock - sold);
        }

        // The cash: one journal entry per sale, carrying what that sale took in;
        // the balance is the opening one plus all of it.
        const double moneyIn = first.summary.value("moneyIn").toDouble() + second.summary.value("moneyIn").toDouble();
        QCOMPARE(journal.size(), 2 * kSalesPerTill);
        QSet<QString> journalIds;
        double journalSum = 0;
        for (const QJsonValue& v : journal) {
            const QJsonObject entry = v.toObject();
            const QString id = entry.value("id").toString();
            QVERIFY2(!journalIds.contains(id), qPrintable("two entries for invoice " + id));
            journalIds << id;
            QCOMPARE(entry.value("type").toString(), QString("Vente"));
            // A journal entry's id is the invoice number of its sale. A sale of 5000 with 2000
            // left due must have an entry with 3000 paid in.
            const QJsonObject sale = saleByNumber.value(id);
            QCOMPARE(number(entry.value("paymentIn")),
                     number(sale.value("totalAmount")) - number(sale.value("dueAmount")));
            journalSum += number(entry.value("paymentIn")) - number(entry.value("paymentOut"));
        }
        QCOMPARE(journalIds, expected);
        QCOMPARE(journalSum, moneyIn);
        QCOMPARE(number(profile.value("remainingShopBalance")), kOpeningBalance + moneyIn);

        // The customer owes her opening due plus every part left on credit.
        const double credit = first.summary.value("due").toObject().value(kCustomerPhone).toDouble() +
                              second.summary.value("due").toObject().value(kCustomerPhone).toDouble();
        QVERIFY(credit > 0);
        QCOMPARE(dueInRecords, credit);
        QCOMPARE(number(customers.value("c1").toObject().value("due")), kOpeningDue + credit);
    }

private:
    // Counters and balance go in as numbers, but stock, prices and due as text, which is why the
    // checks read amounts back through number().
    void seed(const CloudFixture::Account& owner) {
        CloudFixture& cloud = m_app.cloud();
        const QJsonObject profile{{"companyName", "Boutique des deux caisses"},
                                  {"invoiceCounter", kFirstInvoice},
                                  {"purchaseInvoiceCounter", 1},
                                  {"dueInvoiceCounter", 1},
                                  {"remainingShopBalance", kOpeningBalance}};
        QCOMPARE(cloud.put(url(owner, "Personal Information"), QJsonDocument(profile).toJson()).status, 200);
        const QStringList names{"Riz", "Huile", "Savon"};
        const QStringList prices{"1500", "2750", "400"};
        QJsonObject products;
        for (int i = 0; i < kProducts.size(); ++i) {
            products.insert(kProducts[i].key, QJsonObject{{"productName", names[i]},
                                                          {"productCode", kProducts[i].code},
                                                          {"productSalePrice", prices[i]},
                                                          {"productPurchasePrice", "100"},
                                                          {"productStock", QString::number(kProducts[i].stock)}});
        }
        QCOMPARE(cloud.put(url(owner, "Products"), QJsonDocument(products).toJson()).status, 200);
        const QJsonObject customer{{"customerName", "Awa"},
                                   {"phoneNumber", kCustomerPhone},
                                   {"type", QString::fromUtf8("Détaillant")},
                                   {"due", QString::number(kOpeningDue)}};
        QCOMPARE(cloud.put(url(owner, "Customers/c1"), QJsonDocument(customer).toJson()).status, 200);
    }

    // Writes applied and their answers dropped, a few of each kind spread over
    // the run: the counter and the balance, the stock, the due, the sale
    // records and the journal entries.
    void loseAnswers() {
        const QStringList matches{"Personal Information", "Products/", "Customers/", "Sales Transition",
                                  "Daily Transaction"};
        for (const char* method : {"PUT", "PATCH"}) {
            for (int m = 0; m < matches.size(); ++m) {
                // With two methods and five matches this sets 100 faults. The third argument runs
                // 2, 11, 20 up to 83 for the first match and 6, 15, 24 up to 87 for the last, so
                // no two matches share a value.
                for (int k = 0; k < 10; ++k)
                    QVERIFY(m_app.cloud().applyThenDrop(method, matches[m], 2 + m + 9 * k, 1) > 0);
            }
        }
    }

    void start(Till& till, const QString& email, const QString& password, int offset) {
        CloudFixture& cloud = m_app.cloud();
        QStringList products;
        for (const Stocked& p : kProducts)
            products << p.code;
        const QStringList args{"--email",    email,
                               "--password", password,
                               "--database", cloud.databaseUrl().toString(),
                               "--auth",     cloud.authUrl().toString(),
                               "--storage",  cloud.storageUrl().toString(),
                               "--accounts", cloud.accountsUrl().toString(),
                               "--products", products.join(','),
                               "--customer", kCustomerPhone,
                               "--sales",    QString::number(kSalesPerTill),
                               "--offset",   QString::number(offset)};
        till.process->start(QStringLiteral(TINDREL_TILL_DRIVER), args);
        QVERIFY2(till.process->waitForStarted(), qPrintable(till.process->errorString()));
    }

    // Lets both tills sell once both are signed in and have read the catalogue.
    void go(Till& a, Till& b) {
        // True while a till is still running without a full line to read. A till that dies thus
        // ends the wait at once instead of using up the 60 seconds.
        const auto waiting = [](const Till& t) {
            return !t.process->canReadLine() && t.process->state() != QProcess::NotRunning;
        };
        QVERIFY(QTest::qWaitFor([&] { return !waiting(a) && !waiting(b); }, 60000));
        for (Till* till : {&a, &b}) {
            const QJsonObject ready = QJsonDocument::fromJson(till->process->readLine()).object();
            QVERIFY2(ready.contains("ready"), qPrintable(QJsonDocument(ready).toJson(QJsonDocument::Compact)));
        }
        // Sent only once both have answered, so neither gets a head start while the other is still
        // signing in.
        for (Till* till : {&a, &b})
            till->process->write("go\n");
    }

    // Waits for both tills to end (a bound, not a measure; the event loop reads
    // both outputs meanwhile) and reads their summary lines.
    void finish(Till& a, Till& b) {
        const bool ended = QTest::qWaitFor(
            [&] { return a.process->state() == QProcess::NotRunning && b.process->state() == QProcess::NotRunning; },
            280000);
        for (Till* till : {&a, &b}) {
            if (!ended && till->process->state() != QProcess::NotRunning) {
                till->process->kill();
                till->process->waitForFinished();
            }
            // The summary must be the last thing printed; earlier lines are ignored. Splitting
            // gives at least one element even for empty output, so last() is valid and the summary
            // is then an empty object.
            const QList<QByteArray> lines = till->process->readAllStandardOutput().trimmed().split('\n');
            till->summary = QJsonDocument::fromJson(lines.last()).object();
            till->stderrTail = QString::fromUtf8(till->process->readAllStandardError().right(3000));
        }
    }

    QUrl url(const CloudFixture::Account& owner, const QString& path) {
        return m_app.cloud().dbUrl(owner.uid + "/" + path, owner.idToken);
    }

    AppHarness m_app;
    int m_sellers = 0;
};

QTEST_MAIN(TestTwoTill)
#include "tst_two_till.moc"
