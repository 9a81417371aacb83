#include "app_harness.h"
#include "core/http/cloud_request.h"
#include "core/notices.h"
#include "repository/catalogue_writes.h"
#include "repository/exact_writes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTest>
#include <vector>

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
    void cleanup() {
        ExactWrites::setTillIdForTests({});
        QCOMPARE(m_notices, 0);
    }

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

    // The retry of a create whose first attempt was stored, answered by the
    // condition without the stored value (a user who may not read it): stored.
    void createCountsAnUnreadableConditionAsStored() {
        QVERIFY(m_app.cloud().applyThenDrop("PUT", "Daily Transaction", 1, 1) > 0);
        QVERIFY(m_app.cloud().addFault({{"service", "database"},
                                        {"method", "PUT"},
                                        {"match", "Daily Transaction"},
                                        {"nth", 2},
                                        {"times", 0},
                                        {"action", "status"},
                                        {"status", 412},
                                        {"body", "null"}}) > 0);
        const QString key = ExactWrites::newKey();
        const Json record = {{"name", "Client"}, {"paymentIn", 100}};
        const WriteResult r = awaitTask(ExactWrites::create({"Daily Transaction"}, key, record));
        QVERIFY(r.ok());
        QCOMPARE(r.key, key);
        QVERIFY(m_app.cloud().clearFaults());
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
        loseAnswer(fault, "PATCH", "Products/p1");
        auto sale = ExactWrites::moveProductStock("p1", -3, ExactWrites::newKey());
        auto giveBack = ExactWrites::moveProductStock("p1", 1, ExactWrites::newKey());
        const ExactWrites::ChangeResult returned = awaitTask(std::move(giveBack));
        const ExactWrites::ChangeResult sold = awaitTask(std::move(sale));
        QVERIFY(sold.ok() && returned.ok());
        const QJsonObject product = m_app.cloud().get(url("Products/p1")).object();
        QCOMPARE(product.value("productStock"), QJsonValue("8"));
        QCOMPARE(product.value("productName").toString(), QString("Cola"));
        // The record still reads as a product; it holds the count and this till's last change.
        const QJsonObject markers = product.value("appliedChanges").toObject();
        QCOMPARE(markers.value("seq").toInt(), 2);
        QCOMPARE(markers.keys(), (QStringList{ExactWrites::tillId(), "seq"}));
    }

    void stockOfAMissingProductIsRefused() {
        const ExactWrites::ChangeResult r = awaitTask(ExactWrites::moveProductStock("gone", -1, ExactWrites::newKey()));
        QCOMPARE(r.result.outcome, WriteResult::Outcome::BadInput);
        QCOMPARE(m_app.cloud().get(url("Products/gone")).body, QByteArray("null"));
    }

    void customerDueMovesOnce() {
        QCOMPARE(m_app.cloud().put(url("Customers/c1"), "{\"customerName\":\"Awa\",\"due\":\"1500\"}").status, 200);
        loseAnswer("drop", "PATCH", "Customers/c1");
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

    // A record holds one marker per till, whatever the number of changes.
    void oneMarkerPerTill() {
        QCOMPARE(m_app.cloud().put(url("Products/p1"), "{\"productName\":\"Cola\",\"productStock\":\"0\"}").status,
                 200);
        QStringList ids;
        for (int i = 0; i < 15; ++i) {
            ids << ExactWrites::newKey();
            QVERIFY(awaitTask(ExactWrites::moveProductStock("p1", 1, ids.last())).ok());
        }
        const QJsonObject product = m_app.cloud().get(url("Products/p1")).object();
        QCOMPARE(product.value("productStock"), QJsonValue("15"));
        const QJsonObject markers = product.value("appliedChanges").toObject();
        QCOMPARE(markers.value("seq").toInt(), 15);
        QCOMPARE(markers.size(), 2);
        const QJsonObject mine = markers.value(ExactWrites::tillId()).toObject();
        QCOMPARE(mine.value("id").toString(), ids.last());
        QCOMPARE(mine.value("v").toDouble(), 15.0);
        QVERIFY(mine.value("t").toDouble() > 0);
        // A retry of the latest change finds it and changes nothing.
        const ExactWrites::ChangeResult again = awaitTask(ExactWrites::moveProductStock("p1", 1, ids.last()));
        QVERIFY(again.ok());
        QCOMPARE(again.note.get<double>(), 15.0);
        QCOMPARE(m_app.cloud().get(url("Products/p1")).object().value("productStock"), QJsonValue("15"));
    }

    // Entries of the former ring and other tills' markers a week older than the
    // record's latest go with the next change; recent markers of other tills stay.
    void oldMarkersArePruned() {
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        const qint64 day = 24LL * 3600 * 1000;
        const QJsonObject markers{
            {"seq", 4},
            {"ringEntry", QJsonObject{{"n", 3}, {"v", 1}}},
            {"oldTill", QJsonObject{{"id", "x"}, {"v", 1}, {"t", double(now - 9 * day)}}},
            {"recentTill", QJsonObject{{"id", "y"}, {"v", 2}, {"t", double(now - day)}}},
        };
        const QJsonObject product{{"productName", "Cola"}, {"productStock", "5"}, {"appliedChanges", markers}};
        // Seeded past the rules: they accept a change count only one past the stored one.
        QVERIFY(m_app.cloud().adminPut("/" + m_account.uid + "/Products/p1", QJsonDocument(product).toJson()));
        QVERIFY(awaitTask(ExactWrites::moveProductStock("p1", 2, ExactWrites::newKey())).ok());
        const QJsonObject after = m_app.cloud().get(url("Products/p1")).object();
        QCOMPARE(after.value("productStock"), QJsonValue("7"));
        QStringList kept = after.value("appliedChanges").toObject().keys();
        kept.sort();
        QStringList expected{"recentTill", "seq", ExactWrites::tillId()};
        expected.sort();
        QCOMPARE(kept, expected);
        QCOMPARE(after.value("appliedChanges").toObject().value("seq").toInt(), 5);
    }

    // A change whose answer was lost (applied or not), then many changes by
    // other tills: its retry with the same id counts it once, also when a
    // change of this till on the record came in between.
    void unclearChangeCountsOnceWhateverOtherTillsDo_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("ownChangeBetween");
        for (const char* fault : {"apply-then-drop", "drop"}) {
            QTest::addRow("%s, retried", fault) << QString(fault) << false;
            QTest::addRow("%s, own change between", fault) << QString(fault) << true;
        }
    }
    void unclearChangeCountsOnceWhateverOtherTillsDo() {
        QFETCH(QString, fault);
        QFETCH(bool, ownChangeBetween);
        QCOMPARE(m_app.cloud().put(url("Products/p1"), "{\"productName\":\"Cola\",\"productStock\":\"10\"}").status,
                 200);
        const QString till = ExactWrites::newKey();
        ExactWrites::setTillIdForTests(till);
        // Every write of the change lost; the read after it too, so the outcome stays unknown.
        QVERIFY(m_app.cloud().addFault({{"service", "database"},
                                        {"method", "PATCH"},
                                        {"match", "Products/p1"},
                                        {"times", 0},
                                        {"action", fault}}) > 0);
        QVERIFY(m_app.cloud().addFault({{"service", "database"},
                                        {"method", "GET"},
                                        {"match", "Products/p1"},
                                        {"nth", 2},
                                        {"times", 0},
                                        {"action", "drop"}}) > 0);
        const QString id = ExactWrites::newKey();
        const ExactWrites::ChangeResult lost = awaitTask(ExactWrites::moveProductStock("p1", -3, id));
        QCOMPARE(lost.result.outcome, WriteResult::Outcome::NoAnswer);
        QVERIFY(m_app.cloud().clearFaults());
        const bool applied = fault == "apply-then-drop";
        QCOMPARE(stock(), QJsonValue(applied ? "7" : "10"));

        const QStringList others{ExactWrites::newKey(), ExactWrites::newKey(), ExactWrites::newKey()};
        for (int i = 0; i < 60; ++i) {
            ExactWrites::setTillIdForTests(others[i % others.size()]);
            QVERIFY(awaitTask(ExactWrites::moveProductStock("p1", 1, ExactWrites::newKey())).ok());
        }
        ExactWrites::setTillIdForTests(till);
        double expected = 10 + 60;
        if (ownChangeBetween) {
            QVERIFY(awaitTask(ExactWrites::moveProductStock("p1", 100, ExactWrites::newKey())).ok());
            expected += 100;
        }
        const ExactWrites::ChangeResult retried = awaitTask(ExactWrites::moveProductStock("p1", -3, id));
        QVERIFY(retried.ok());
        expected -= 3;
        QCOMPARE(stock(), QJsonValue(QString::number(expected)));
        // Found applied, its note is what it produced then.
        if (applied)
            QCOMPARE(retried.note.get<double>(), 7.0);
        const ExactWrites::ChangeResult again = awaitTask(ExactWrites::moveProductStock("p1", -3, id));
        QVERIFY(again.ok());
        QCOMPARE(again.note.get<double>(), retried.note.get<double>());
        QCOMPARE(stock(), QJsonValue(QString::number(expected)));
        QCOMPARE(markers().value("seq").toInt(), 61 + (ownChangeBetween ? 1 : 0));
    }

    // A write based on a record another till changed meanwhile is refused by
    // the rules: read again, computed again on the new value, written. A
    // refusal while nobody changed the record is a refusal.
    void refusalAfterAChangeIsAConflict_data() {
        QTest::addColumn<bool>("changedMeanwhile");
        QTest::addColumn<int>("status");
        QTest::newRow("stale, 401") << true << 401;
        QTest::newRow("stale, 403") << true << 403;
        QTest::newRow("refused, 401") << false << 401;
        QTest::newRow("refused, 403") << false << 403;
    }
    void refusalAfterAChangeIsAConflict() {
        QFETCH(bool, changedMeanwhile);
        QFETCH(int, status);
        QCOMPARE(m_app.cloud().put(url("Products/p1"), "{\"productName\":\"Cola\",\"productStock\":\"10\"}").status,
                 200);
        // What the rules answer a stale count (refused as a whole), or a user they refuse.
        QVERIFY(m_app.cloud().addFault({{"service", "database"},
                                        {"method", "PATCH"},
                                        {"match", "Products/p1"},
                                        {"times", changedMeanwhile ? 1 : 0},
                                        {"action", "status"},
                                        {"status", status}}) > 0);
        int computed = 0;
        ExactWrites::Compute compute = [&](const Json& current) -> std::optional<ExactWrites::Step> {
            if (++computed == 1 && changedMeanwhile) {
                // Another till sells one between this change's read and its write
                // (past the fault above, which would refuse it too).
                const QByteArray other = R"({"productName":"Cola","productStock":"9",)"
                                         R"("appliedChanges":{"seq":1,"otherTill":{"id":"o","v":9,"t":1}}})";
                if (!m_app.cloud().adminPut("/" + m_account.uid + "/Products/p1", other))
                    return std::nullopt;
            }
            const double next = current.get<std::string>() == "9" ? 6 : 7;
            return ExactWrites::Step{Json(QString::number(next).toStdString()), Json(next)};
        };
        const ExactWrites::ChangeResult r =
            awaitTask(ExactWrites::change({"Products", "p1"}, "productStock", ExactWrites::newKey(), compute, true));
        if (changedMeanwhile) {
            QVERIFY(r.ok());
            QCOMPARE(computed, 2);
            QCOMPARE(stock(), QJsonValue("6"));
            QCOMPARE(markers().value("seq").toInt(), 2);
        } else {
            QCOMPARE(r.result.outcome, WriteResult::Outcome::Refused);
            QCOMPARE(r.result.status, status);
            QVERIFY(r.result.deniedByRules());
            QCOMPARE(computed, 1);
            QCOMPARE(stock(), QJsonValue("10"));
        }
    }

    // Two tills change one record at once, one answer lost on the way: every
    // change counts once (the database refuses a stale count).
    void twoTillsRacingCountEachChangeOnce() {
        QCOMPARE(m_app.cloud().put(url("Products/p1"), "{\"productName\":\"Cola\",\"productStock\":\"10\"}").status,
                 200);
        // A count that does not follow the stored one is refused.
        QCOMPARE(m_app.cloud().patch(url("Products/p1"), R"({"appliedChanges/seq":5})").status, 401);
        QVERIFY(m_app.cloud().applyThenDrop("PATCH", "Products/p1", 5) > 0);
        const QString first = ExactWrites::newKey();
        const QString second = ExactWrites::newKey();
        std::vector<QCoro::Task<ExactWrites::ChangeResult>> running;
        for (int i = 0; i < 20; ++i) {
            ExactWrites::setTillIdForTests(first);
            running.push_back(ExactWrites::moveProductStock("p1", 1, ExactWrites::newKey()));
            ExactWrites::setTillIdForTests(second);
            running.push_back(ExactWrites::moveProductStock("p1", 2, ExactWrites::newKey()));
        }
        for (auto& task : running) {
            const ExactWrites::ChangeResult r = awaitTask(std::move(task));
            QVERIFY2(r.ok(),
                     qPrintable(QString("outcome %1 status %2").arg(int(r.result.outcome)).arg(r.result.status)));
        }
        QCOMPARE(stock(), QJsonValue("70"));
        QCOMPARE(markers().value("seq").toInt(), 40);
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
        if (fault == "time-out") {
            QVERIFY(m_app.cloud().delayRequests("database", "", 2500) > 0);
        } else {
            // Every write refused the same way (412: as changed by someone else).
            for (const char* method : {"PUT", "PATCH"})
                QVERIFY(m_app.cloud().addFault({{"service", "database"},
                                                {"method", method},
                                                {"times", 0},
                                                {"action", "status"},
                                                {"status", fault.toInt()}}) > 0);
        }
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

    QJsonValue stock() { return m_app.cloud().get(url("Products/p1")).object().value("productStock"); }
    QJsonObject markers() { return m_app.cloud().get(url("Products/p1")).object().value("appliedChanges").toObject(); }

    QUrl url(const QString& path) { return m_app.cloud().dbUrl(m_account.uid + "/" + path, m_account.idToken); }

    AppHarness m_app;
    CloudFixture::Account m_account;
    int m_notices = 0;
};

QTEST_MAIN(TestExactWrites)
#include "tst_exact_writes.moc"
