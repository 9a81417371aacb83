#include "app_harness.h"
#include "core/http/cloud_request.h"
#include "core/notices.h"
#include "repository/catalogue_writes.h"
#include "repository/exact_writes.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTest>

using namespace tindrel;
using namespace std::chrono_literals;

// The exactly-once writes against tindrel-cloud, with answers lost after the
// write was applied (dropped or later than the time-out).
class TestExactWrites : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        m_account = m_app.signInNewOwner();
        QVERIFY2(m_account.valid(), qPrintable(m_app.errorString()));
        CloudRequest::config().timeout = 1500ms;
        CloudRequest::config().connectionRetryPause = 50ms;
        setNoticeHandler([this](NoticeKind, const QString&) { ++m_notices; });
    }

    void init() {
        QVERIFY(m_app.cloud().resetControl());
        QCOMPARE(m_app.cloud().del(url("")).status, 200);
        m_notices = 0;
    }

    // The layer never shows anything itself.
    void cleanup() { QCOMPARE(m_notices, 0); }

    void newKeysLookLikeTheDatabasesAndKeepTheirOrder() {
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        QStringList keys;
        for (int i = 0; i < 3000; ++i)
            keys << ExactWrites::newKey();
        static const QRegularExpression form("^[-0-9A-Z_a-z]{20}$");
        const QString alphabet = "-0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";
        for (int i = 0; i < keys.size(); ++i) {
            QVERIFY2(form.match(keys[i]).hasMatch(), qPrintable(keys[i]));
            if (i > 0)
                QVERIFY2(keys[i - 1] < keys[i],
                         qPrintable(keys[i - 1] + " " + keys[i])); // byte order, as the database sorts
        }
        qint64 time = 0;
        for (int i = 0; i < 8; ++i)
            time = time * 64 + alphabet.indexOf(keys.first()[i]);
        QVERIFY(time >= before && time <= QDateTime::currentMSecsSinceEpoch());
        // One the database made sorts with them: same length, same time prefix form.
        QTest::qWait(2);
        const QString made = m_app.cloud().post(url("Units"), "{\"unitName\":\"x\"}").object().value("name").toString();
        QCOMPARE(made.size(), 20);
        QVERIFY(keys.first() < made);
    }

    void createStoresOnceWhenTheAnswerIsLost_data() { faults(); }
    void createStoresOnceWhenTheAnswerIsLost() {
        QFETCH(QString, fault);
        loseAnswer(fault, "PUT", "Daily Transaction");
        const QString key = ExactWrites::newKey();
        const Json record = {{"name", "Client"}, {"paymentIn", 100}};
        const WriteResult first = awaitTask(ExactWrites::create({"Daily Transaction"}, key, record));
        QVERIFY(first.ok());
        QCOMPARE(first.key, key);
        // The same create again (a second press): found, not stored twice.
        const WriteResult again = awaitTask(ExactWrites::create({"Daily Transaction"}, key, record));
        QVERIFY(again.ok());
        const QJsonObject node = m_app.cloud().get(url("Daily Transaction")).object();
        QCOMPARE(node.keys(), QStringList{key});
        QCOMPARE(node.value(key).toObject().value("paymentIn").toInt(), 100);
    }

    // Every attempt unanswered: unclear, and the next try with the key finds the record.
    void createWithoutAnyAnswerIsUnclearThenFound() {
        QVERIFY(m_app.cloud().applyThenDrop("PUT", "Units", 1, 0) > 0);
        UnitModel unit;
        unit.unitName = "Carton";
        const QString key = ExactWrites::newKey();
        const WriteResult lost = awaitTask(CatalogueWrites::postUnit(unit, key));
        QCOMPARE(lost.outcome, WriteResult::Outcome::NoAnswer);
        QVERIFY(m_app.cloud().clearFaults());
        const WriteResult found = awaitTask(CatalogueWrites::postUnit(unit, key));
        QVERIFY(found.ok());
        QCOMPARE(m_app.cloud().get(url("Units")).object().keys(), QStringList{key});
    }

    void productCreateStoresOnce_data() { faults(); }
    void productCreateStoresOnce() {
        QFETCH(QString, fault);
        loseAnswer(fault, "PUT", "Products");
        const WriteResult written = awaitTask(CatalogueWrites::postProduct(cola()));
        QVERIFY(written.ok());
        const QJsonObject products = m_app.cloud().get(url("Products")).object();
        QCOMPARE(products.keys(), QStringList{written.key});
        QCOMPARE(products.value(written.key).toObject().value("productStock").toString(), QString("12"));
    }

    // A sale of 3 and a return of 1 at two tills at once, the sale's answer
    // lost: each counts once, the stock stays text.
    void stockMovesOnce_data() { faults(); }
    void stockMovesOnce() {
        QFETCH(QString, fault);
        QCOMPARE(m_app.cloud().put(url("Products/p1"), "{\"productName\":\"Cola\",\"productStock\":\"10\"}").status,
                 200);
        loseAnswer(fault, "PUT", "Products/p1");
        auto sale = ExactWrites::moveProductStock("p1", -3, ExactWrites::newKey());
        auto giveBack = ExactWrites::moveProductStock("p1", 1, ExactWrites::newKey());
        const ExactWrites::ChangeResult returned = awaitTask(std::move(giveBack));
        const ExactWrites::ChangeResult sold = awaitTask(std::move(sale));
        QVERIFY(sold.ok() && returned.ok());
        const QJsonObject product = m_app.cloud().get(url("Products/p1")).object();
        QCOMPARE(product.value("productStock"), QJsonValue("8"));
        QCOMPARE(product.value("productName").toString(), QString("Cola"));
        // The record still reads as a product.
        QVERIFY(product.value("appliedChanges").toObject().size() == 2);
    }

    void stockOfAMissingProductIsRefused() {
        const ExactWrites::ChangeResult r = awaitTask(ExactWrites::moveProductStock("gone", -1, ExactWrites::newKey()));
        QCOMPARE(r.result.outcome, WriteResult::Outcome::BadInput);
        QCOMPARE(m_app.cloud().get(url("Products/gone")).body, QByteArray("null"));
    }

    void customerDueMovesOnce() {
        QCOMPARE(m_app.cloud().put(url("Customers/c1"), "{\"customerName\":\"Awa\",\"due\":\"1500\"}").status, 200);
        loseAnswer("drop", "PUT", "Customers/c1");
        const ExactWrites::ChangeResult r = awaitTask(ExactWrites::moveCustomerDue("c1", 250.5, ExactWrites::newKey()));
        QVERIFY(r.ok());
        QCOMPARE(m_app.cloud().get(url("Customers/c1")).object().value("due"), QJsonValue("1750.5"));
    }

    // Read leniently, a due never stored counts as 0; a customer deleted
    // meanwhile is refused and not brought back.
    void lenientDueOfACustomerWithoutOne() {
        QCOMPARE(m_app.cloud().put(url("Customers/c2"), "{\"customerName\":\"Awa\"}").status, 200);
        const ExactWrites::ChangeResult r =
            awaitTask(ExactWrites::moveCustomerDue("c2", 300, ExactWrites::newKey(), ExactWrites::Reading::Lenient));
        QVERIFY(r.ok());
        QCOMPARE(m_app.cloud().get(url("Customers/c2")).object().value("due"), QJsonValue("300"));
        const ExactWrites::ChangeResult strict =
            awaitTask(ExactWrites::moveCustomerDue("c3", 300, ExactWrites::newKey()));
        QCOMPARE(strict.result.outcome, WriteResult::Outcome::BadInput);
        const ExactWrites::ChangeResult gone =
            awaitTask(ExactWrites::moveCustomerDue("c3", 300, ExactWrites::newKey(), ExactWrites::Reading::Lenient));
        QCOMPARE(gone.result.outcome, WriteResult::Outcome::BadInput);
        QCOMPARE(m_app.cloud().get(url("Customers/c3")).body, QByteArray("null"));
    }

    // The ring keeps the latest ids only, so a busy record does not grow.
    void theRingStaysShort() {
        QCOMPARE(m_app.cloud().put(url("Products/p1"), "{\"productName\":\"Cola\",\"productStock\":\"0\"}").status,
                 200);
        QStringList ids;
        for (int i = 0; i < ExactWrites::kRecordRing + 5; ++i) {
            ids << ExactWrites::newKey();
            QVERIFY(awaitTask(ExactWrites::moveProductStock("p1", 1, ids.last())).ok());
        }
        const QJsonObject product = m_app.cloud().get(url("Products/p1")).object();
        QCOMPARE(product.value("productStock"), QJsonValue(QString::number(ExactWrites::kRecordRing + 5)));
        const QJsonObject ring = product.value("appliedChanges").toObject();
        QCOMPARE(ring.size(), ExactWrites::kRecordRing);
        QVERIFY(ring.contains(ids.last()));
        QVERIFY(!ring.contains(ids.first()));
        // A retry of the latest change finds it and changes nothing.
        QVERIFY(awaitTask(ExactWrites::moveProductStock("p1", 1, ids.last())).ok());
        QCOMPARE(m_app.cloud().get(url("Products/p1")).object().value("productStock"),
                 QJsonValue(QString::number(ExactWrites::kRecordRing + 5)));
    }

    void proformaCounterNeverSkipsNorMovesBack() {
        QVERIFY(awaitTask(ExactWrites::advanceProformaCounter(1)).ok());
        loseAnswer("drop", "PUT", "proformaInvoiceCounter");
        QVERIFY(awaitTask(ExactWrites::advanceProformaCounter(2)).ok());
        QVERIFY(awaitTask(ExactWrites::advanceProformaCounter(1)).ok()); // a slow till, an older proforma
        QCOMPARE(m_app.cloud().get(url("proformaInvoiceCounter")).body, QByteArray("2"));
    }

    // Failing answers through representative writes: each a failure, none
    // shown by the layer (cleanup), nothing written.
    void failuresAreReported_data() {
        QTest::addColumn<QString>("write");
        QTest::addColumn<QString>("fault");
        for (const char* write : {"balance", "create", "product", "stock", "number"}) {
            for (const char* fault : {"401", "403", "412", "500", "time-out"})
                QTest::addRow("%s, %s", write, fault) << QString(write) << QString(fault);
        }
    }
    void failuresAreReported() {
        QFETCH(QString, write);
        QFETCH(QString, fault);
        QCOMPARE(m_app.cloud()
                     .put(url("Personal Information"), "{\"remainingShopBalance\":1000,\"invoiceCounter\":7}")
                     .status,
                 200);
        QCOMPARE(m_app.cloud().put(url("Products/p1"), "{\"productName\":\"Cola\",\"productStock\":\"10\"}").status,
                 200);
        if (fault == "time-out")
            QVERIFY(m_app.cloud().delayRequests("database", "", 2500) > 0);
        else if (fault == "412") // refused as changed by someone else, every time
            QVERIFY(
                m_app.cloud().addFault(
                    {{"service", "database"}, {"method", "PUT"}, {"times", 0}, {"action", "status"}, {"status", 412}}) >
                0);
        else
            QVERIFY(m_app.cloud().addFault({{"service", "database"},
                                            {"method", "PUT"},
                                            {"times", 0},
                                            {"action", "status"},
                                            {"status", fault.toInt()}}) > 0);
        WriteResult result;
        const QString id = ExactWrites::newKey();
        if (write == "balance")
            result = awaitTask(ExactWrites::moveBalance(-100, id)).result;
        else if (write == "create")
            result = awaitTask(ExactWrites::create({"Expense"}, id, Json{{"amount", "5"}}));
        else if (write == "product")
            result = awaitTask(CatalogueWrites::postProduct(cola(), id));
        else if (write == "stock")
            result = awaitTask(ExactWrites::moveProductStock("p1", -1, id)).result;
        else
            result = awaitTask(ExactWrites::takeNumber("invoiceCounter", id)).result;
        QVERIFY(!result.ok());
        if (fault == "time-out") {
            QCOMPARE(result.outcome, WriteResult::Outcome::NoAnswer);
        } else {
            QCOMPARE(result.outcome, WriteResult::Outcome::Refused);
            QCOMPARE(result.status, fault.toInt());
        }
        QVERIFY(m_app.cloud().clearFaults());
        QTest::qWait(fault == "time-out" ? 2600 : 0); // let the held requests end before looking
        const QJsonObject profile = m_app.cloud().get(url("Personal Information")).object();
        QCOMPARE(profile.value("remainingShopBalance").toInt(), 1000);
        QCOMPARE(profile.value("invoiceCounter").toInt(), 7);
        QCOMPARE(m_app.cloud().get(url("Products/p1")).object().value("productStock"), QJsonValue("10"));
        const bool unclearCreate = (write == "create" || write == "product") && fault == "time-out";
        // An unclear create may have been stored, once.
        QVERIFY(m_app.cloud().get(url("Expense")).object().size() <= (unclearCreate ? 1 : 0));
        QVERIFY(m_app.cloud().get(url("Products")).object().size() <= (unclearCreate ? 2 : 1));
    }

private:
    static ProductModel cola() {
        ProductModel product;
        product.productName = "Cola";
        product.productStock = "12";
        return product;
    }

    static void faults() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("applied then dropped") << "drop";
        QTest::newRow("applied then late") << "late";
    }

    // The first matching request is served, then its answer dropped or held
    // back past the request helper's time-out.
    void loseAnswer(const QString& fault, const QString& method, const QString& match) {
        if (fault == "drop")
            QVERIFY(m_app.cloud().applyThenDrop(method, match) > 0);
        else
            QVERIFY(m_app.cloud().applyThenDelay(method, match, 2500) > 0);
    }

    QUrl url(const QString& path) { return m_app.cloud().dbUrl(m_account.uid + "/" + path, m_account.idToken); }

    AppHarness m_app;
    CloudFixture::Account m_account;
    int m_notices = 0;
};

QTEST_MAIN(TestExactWrites)
#include "tst_exact_writes.moc"
