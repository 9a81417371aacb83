/*
 * Drives ProformaWrites against a local cloud and checks both its results and the JSON left in the
 * database. Numbers come from a single counter node: takeNumber() reads it, writes the next value
 * on condition that nobody changed it meanwhile, and reads again when that condition fails, while
 * readCounter() leaves it alone. A new record needs takeNumber() before create(), since the number
 * and the counter value are stored in the record; later saves use readCounter(). The account is
 * emptied before each case or data row, so numbering starts from an absent counter unless a case
 * sets one.
 */
#include "app_harness.h"
#include "core/http/cloud_request.h"
#include "repository/exact_writes.h"
#include "repository/proforma_writes.h"

#include <QJsonArray>
#include <QSet>
#include <QTest>
#include <vector>

using namespace tindrel;
using namespace std::chrono_literals;

// The proforma node and its counter against tindrel-cloud: numbering, the
// record's writes, refused answers, and tills saving at the same moment.
class TestProformaWrites : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        m_account = m_app.signInNewOwner();
        QVERIFY2(m_account.valid(), qPrintable(m_app.errorString()));
        // Has to stay well above the 300 ms for which tillsSavingAtOnceGetDistinctNumbers holds
        // back its writes, or these would time out instead of being refused by the condition.
        CloudRequest::config().timeout = 1500ms;
        CloudRequest::config().connectionRetryPause = 50ms;
    }

    void init() {
        QVERIFY(m_app.cloud().resetControl());
        // This also removes the counter, which manyTillsNeverShareANumber relies on to start from
        // 1.
        QCOMPARE(m_app.cloud().del(url("")).status, 200);
    }

    // A new proforma takes the next number; a stored one reads the counter as it is.
    void numbering_data() {
        QTest::addColumn<QByteArray>("counter"); // empty: no counter node
        QTest::addColumn<qint64>("taken");       // -1: refused, nothing written
        // What readCounter() gives; -1 stands for a refusal here too.
        QTest::addColumn<qint64>("storedValue");
        QTest::addColumn<QByteArray>("nodeAfter");
        // With no node, reading and taking both give 1. Reading just answers 1 and writes nothing,
        // and the node appears when the number is taken.
        QTest::newRow("absent") << QByteArray() << qint64(1) << qint64(1) << QByteArray("1");
        QTest::newRow("41") << QByteArray("41") << qint64(42) << qint64(41) << QByteArray("42");
        // Crosses from three digits to four: the counter is a plain number and has no upper limit
        // at 999.
        QTest::newRow("999") << QByteArray("999") << qint64(1000) << qint64(999) << QByteArray("1000");
        // The inner quotes make this a JSON string. It is refused rather than converted to 41, and
        // the node keeps its text; the decimal row is likewise refused rather than rounded.
        QTest::newRow("text") << QByteArray("\"41\"") << qint64(-1) << qint64(-1) << QByteArray("\"41\"");
        QTest::newRow("decimal") << QByteArray("41.5") << qint64(-1) << qint64(-1) << QByteArray("41.5");
    }
    void numbering() {
        QFETCH(QByteArray, counter);
        QFETCH(qint64, taken);
        QFETCH(qint64, storedValue);
        QFETCH(QByteArray, nodeAfter);
        if (!counter.isEmpty()) // stored past the rules, which keep a counter a forward-moving number
            QVERIFY(m_app.cloud().adminPut(m_account.uid + "/proformaInvoiceCounter", counter));

        const ProformaWrites::Counter stored = awaitTask(ProformaWrites::readCounter());
        if (storedValue < 0) {
            QCOMPARE(stored.result.outcome, WriteResult::Outcome::BadInput);
        } else {
            QVERIFY(stored.result.ok());
            QCOMPARE(stored.value, storedValue);
        }
        // Reading must leave the node byte for byte as it was; an absent one still answers null.
        QCOMPARE(m_app.cloud().get(url("proformaInvoiceCounter")).body, counter.isEmpty() ? "null" : counter);

        const ProformaWrites::Counter next = awaitTask(ProformaWrites::takeNumber());
        if (taken < 0) {
            QCOMPARE(next.result.outcome, WriteResult::Outcome::BadInput);
        } else {
            QVERIFY(next.result.ok());
            QCOMPARE(next.value, taken);
        }
        // For the two refused rows nodeAfter equals the starting content, so this also proves that
        // a bad counter is not overwritten.
        QCOMPARE(m_app.cloud().get(url("proformaInvoiceCounter")).body, nodeAfter);
    }

    // Create, save again, confirm, delete: the number stays, the counter never goes down.
    void recordLifeKeepsTheCounter() {
        QCOMPARE(m_app.cloud().put(url("proformaInvoiceCounter"), "41").status, 200);
        const ProformaWrites::Counter c = awaitTask(ProformaWrites::takeNumber());
        QVERIFY(c.result.ok());
        // The text pads the number to at least three digits: 42 becomes PRO-042. The raw value is
        // kept in the record beside it.
        ProformaModel p = sample(proformaNumberText(c.value), c.value);
        const QString key = ExactWrites::newKey();
        QVERIFY(awaitTask(ProformaWrites::create(key, p)).ok());
        QJsonObject stored = m_app.cloud().get(url("Proforma/" + key)).object();
        QCOMPARE(stored.value("proformaNumber").toString(), QString("PRO-042"));
        QCOMPARE(stored.value("status").toString(), QString("draft"));
        // Pins the number of stored fields, so a field added to or lost from the record is noticed
        // here and this count has to follow.
        QCOMPARE(stored.keys().size(), 13);

        // Saved again: same number, the counter read not advanced.
        const ProformaWrites::Counter again = awaitTask(ProformaWrites::readCounter());
        // Still 42: saving an existing record must not use up a number, or each save would leave a
        // gap in the numbering.
        QCOMPARE(again.value, 42);
        p.customerName = "Koffi";
        p.proformaCounter = again.value;
        QVERIFY(awaitTask(ProformaWrites::update(key, p)).ok());
        stored = m_app.cloud().get(url("Proforma/" + key)).object();
        QCOMPARE(stored.value("customerName").toString(), QString("Koffi"));
        QCOMPARE(stored.value("proformaNumber").toString(), QString("PRO-042"));
        QCOMPARE(m_app.cloud().get(url("proformaInvoiceCounter")).body, QByteArray("42"));

        QVERIFY(awaitTask(ProformaWrites::confirm(key)).ok());
        const ProformaWrites::ReadAll all = awaitTask(ProformaWrites::readAll());
        QVERIFY(all.result.ok());
        QCOMPARE(all.list.records.size(), 1);
        QVERIFY(all.list.records[0].confirmed());

        QVERIFY(awaitTask(ProformaWrites::remove(key)).ok());
        QCOMPARE(m_app.cloud().get(url("Proforma")).body, QByteArray("null"));
        // Deleting the record leaves the counter at 42. Moving it back would let the next proforma
        // reuse PRO-042.
        QCOMPARE(m_app.cloud().get(url("proformaInvoiceCounter")).body, QByteArray("42"));
        // The newest deleted, the next still takes the next number.
        QCOMPARE(awaitTask(ProformaWrites::takeNumber()).value, 43);
    }

    // Any answer outside 2xx is a failure, and says so.
    void refusedAnswersAreFailures_data() {
        QTest::addColumn<QString>("method");
        QTest::addColumn<int>("status");
        QTest::newRow("create 403") << "PUT" << 403;
        QTest::newRow("create 500") << "PUT" << 500;
        QTest::newRow("update 401") << "PATCH" << 401;
        QTest::newRow("delete 503") << "DELETE" << 503;
        QTest::newRow("read 500") << "GET" << 500;
    }
    void refusedAnswersAreFailures() {
        QFETCH(QString, method);
        QFETCH(int, status);
        const QString key = "p1";
        // Stored before the fault is armed, since the PUT rows would otherwise refuse this seeding
        // write as well.
        QCOMPARE(m_app.cloud().put(url("Proforma/" + key), QJsonDocument(storedSample()).toJson()).status, 200);
        // Unlike a one-time fault, this rule remains until clearFaults(), so an operation cannot
        // succeed by trying again.
        QJsonObject rule{{"service", "database"}, {"method", method}, {"match", "Proforma"},
                         {"action", "status"},    {"status", status}, {"times", 0}};
        QVERIFY(m_app.cloud().addFault(rule) > 0);
        WriteResult result;
        if (method == "PUT")
            result = awaitTask(ProformaWrites::create(ExactWrites::newKey(), sample("PRO-002", 2)));
        else if (method == "PATCH")
            result = awaitTask(ProformaWrites::update(key, sample("PRO-001", 1)));
        else if (method == "DELETE")
            result = awaitTask(ProformaWrites::remove(key));
        else
            result = awaitTask(ProformaWrites::readAll()).result;
        QVERIFY(!result.ok());
        QCOMPARE(result.status, status);
        // Needed before reading back: in the "read 500" row the rule would refuse the check's own
        // GET.
        QVERIFY(m_app.cloud().clearFaults());
        const QJsonObject node = m_app.cloud().get(url("Proforma")).object();
        QCOMPARE(node.keys(), QStringList{key}); // nothing added, nothing removed
        QCOMPARE(node.value(key).toObject().value("customerName").toString(), QString("Awa"));
    }

    // Two tills that read the same counter at once still get two numbers.
    void tillsSavingAtOnceGetDistinctNumbers() {
        QCOMPARE(m_app.cloud().put(url("proformaInvoiceCounter"), "41").status, 200);
        // The first two writes of the counter held back, so both tills have read 41 before either lands.
        QVERIFY(m_app.cloud().addFault(QJsonObject{{"service", "database"},
                                                   {"method", "PUT"},
                                                   {"match", "proformaInvoiceCounter"},
                                                   {"action", "delay"},
                                                   {"delayMs", 300},
                                                   {"times", 2}}) > 0);
        // A QCoro task starts running when it is called, not when it is awaited. Both calls are
        // therefore under way before the first await, which is what makes the two tills overlap.
        QCoro::Task<ProformaWrites::Counter> first = ProformaWrites::takeNumber();
        QCoro::Task<ProformaWrites::Counter> second = ProformaWrites::takeNumber();
        const ProformaWrites::Counter a = awaitTask(std::move(first));
        const ProformaWrites::Counter b = awaitTask(std::move(second));
        QVERIFY(a.result.ok());
        QVERIFY(b.result.ok());
        // Compared as a set because either till may win the race; what matters is that 42 and 43
        // are each given once.
        QCOMPARE(QSet<qint64>({a.value, b.value}), QSet<qint64>({42, 43}));
        QCOMPARE(m_app.cloud().get(url("proformaInvoiceCounter")).body, QByteArray("43"));
        // One of them was refused by the condition and read again.
        int refused = 0;
        // 412 is the HTTP status for a failed precondition. Both tills first try to write 42 over
        // 41; one succeeds, the other gets 412, reads 42 and writes 43. Exactly one refusal shows
        // that the two really collided and did not simply run one after the other.
        for (const QJsonValue& r : m_app.cloud().requestLog())
            if (r.toObject().value("method") == "PUT" && r.toObject().value("status").toInt() == 412)
                ++refused;
        QCOMPARE(refused, 1);
    }

    // Five tasks start together on an absent counter, so one till may lose the race several times
    // and has to keep reading again until its write is accepted.
    void manyTillsNeverShareANumber() {
        std::vector<QCoro::Task<ProformaWrites::Counter>> tasks;
        for (int i = 0; i < 5; ++i)
            tasks.push_back(ProformaWrites::takeNumber());
        // A set drops duplicates, so a number given twice would leave fewer than five entries and
        // fail the comparison.
        QSet<qint64> numbers;
        for (auto& task : tasks) {
            const ProformaWrites::Counter c = awaitTask(std::move(task));
            QVERIFY(c.result.ok());
            numbers.insert(c.value);
        }
        QCOMPARE(numbers, QSet<qint64>({1, 2, 3, 4, 5}));
    }

    // A lost answer may skip a number; it never hands one out twice.
    void lostAnswerNeverRepeatsANumber() {
        QCOMPARE(m_app.cloud().put(url("proformaInvoiceCounter"), "6").status, 200);
        QVERIFY(m_app.cloud().applyThenDrop("PUT", "proformaInvoiceCounter", 1, 0) > 0);
        const ProformaWrites::Counter lost = awaitTask(ProformaWrites::takeNumber());
        // The write was applied but its answer is lost, so the till cannot know whether 7 is its
        // own. It reports NoAnswer instead of handing out a number it is unsure of.
        QCOMPARE(lost.result.outcome, WriteResult::Outcome::NoAnswer);
        QVERIFY(m_app.cloud().clearFaults());
        const qint64 stored = m_app.cloud().get(url("proformaInvoiceCounter")).body.toLongLong();
        // At least 7 and not exactly 7, because a repeated attempt inside takeNumber() may have
        // moved the counter on. If 7 is stored the next till gets 8, and 7 stays unused.
        QVERIFY(stored >= 7);
        const ProformaWrites::Counter next = awaitTask(ProformaWrites::takeNumber());
        QVERIFY(next.result.ok());
        QCOMPARE(next.value, stored + 1);
    }

    // One malformed proforma is left out; the others still read.
    void malformedRecordIsSkipped() {
        // The bad record has text where the product list should be, so it cannot be turned into a
        // proforma.
        QJsonObject node{{"good", storedSample()},
                         {"bad", QJsonObject{{"proformaNumber", "PRO-009"}, {"productList", "oops"}}}};
        QCOMPARE(m_app.cloud().put(url("Proforma"), QJsonDocument(node).toJson()).status, 200);
        const ProformaWrites::ReadAll all = awaitTask(ProformaWrites::readAll());
        QVERIFY(all.result.ok());
        QCOMPARE(all.list.records.size(), 1);
        // The record left out is counted, so a caller can tell a partly read list from a complete
        // one.
        QCOMPARE(all.list.skipped, 1);
        QCOMPARE(*all.list.records[0].key, QString("good"));
    }

private:
    // Number text and counter are passed separately and must agree, as in "PRO-002" with 2;
    // nothing here derives one from the other.
    static ProformaModel sample(const QString& number, qint64 counter) {
        ProformaModel p;
        p.proformaNumber = number;
        p.customerName = "Awa";
        p.customerPhone = "0700000000";
        p.customerType = QString::fromUtf8("Détaillant");
        p.purchaseDate = "2025-03-05 10:00:00.000";
        p.totalAmount = 3000;
        p.proformaCounter = counter;
        AddToCartModel line;
        line.productName = "Riz";
        // The unit amount is held as a JSON string, not a number. With a quantity of 2 it gives
        // the total of 3000 set above.
        line.subTotal = jsonString(QStringLiteral("1500"));
        line.quantity = 2;
        p.productList = {line};
        return p;
    }
    // Goes through JSON text because the model's toJson() result is not a Qt JSON object, while
    // the tests need one to nest in a node.
    static QJsonObject storedSample() {
        return QJsonDocument::fromJson(dumpJson(sample("PRO-001", 1).toJson())).object();
    }

    // Requests made with the account's token are subject to the database rules. A counter that
    // these rules forbid is therefore stored with adminPut in numbering() and not through this
    // address.
    QUrl url(const QString& path) { return m_app.cloud().dbUrl(m_account.uid + "/" + path, m_account.idToken); }

    AppHarness m_app;
    CloudFixture::Account m_account;
};

QTEST_MAIN(TestProformaWrites)
#include "tst_proforma_writes.moc"
