#include "app_harness.h"
#include "core/http/cloud_request.h"
#include "core/notices.h"
#include "core/session.h"
#include "core/util/json.h"
#include "repository/exact_writes.h"
#include "services/cash_journal.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>

using namespace tindrel;
using namespace std::chrono_literals;

namespace {

DailyTransactionModel entry(const QString& type, double in, double out) {
    DailyTransactionModel e;
    e.name = "Client";
    e.date = "2025-01-05 14:30:00.000";
    e.type = type;
    e.id = "7";
    e.total = in + out;
    e.paymentIn = in;
    e.paymentOut = out;
    e.remainingBalance = in; // callers fill their paid amount; the write replaces it
    return e;
}

} // namespace

class TestCashJournal : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        m_account = m_app.signInNewOwner();
        QVERIFY2(m_account.valid(), qPrintable(m_app.errorString()));
        // Short enough that a late answer is given up on; long enough for a loaded machine.
        CloudRequest::config().timeout = 2500ms;
        CloudRequest::config().connectionRetryPause = 50ms;
    }

    void init() {
        QVERIFY(m_app.cloud().resetControl());
        QCOMPARE(m_app.cloud().del(url("Daily Transaction")).status, 200);
    }

    // Nothing is left over for the next test to write.
    void cleanup() { QCOMPARE(CashJournal::instance().pendingCount(), 0); }

    // The balance keeps its decimals, whole numbers stored without any.
    void storedBalanceKeepsDecimals_data() {
        QTest::addColumn<double>("balance");
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("1250.4") << 1250.4 << QByteArray("1250.4");
        QTest::newRow("44987.5") << 44987.5 << QByteArray("44987.5");
        QTest::newRow("whole") << 1000.0 << QByteArray("1000");
        QTest::newRow("-2.5") << -2.5 << QByteArray("-2.5");
        QTest::newRow("-300") << -300.0 << QByteArray("-300");
        QTest::newRow("binary drift") << (4000.7 - 3950.5) << QByteArray("50.2");
    }
    void storedBalanceKeepsDecimals() {
        QFETCH(double, balance);
        QFETCH(QByteArray, stored);
        QCOMPARE(dumpJson(storedBalance(balance)), stored);
    }

    void balanceAndEntry_data() {
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("type");
        QTest::addColumn<double>("in");
        QTest::addColumn<double>("out");
        QTest::addColumn<double>("remaining");
        QTest::newRow("sale") << "1000"
                              << "Vente" << 250.4 << 0.0 << 1250.4;
        QTest::newRow("expense from zero") << "0"
                                           << "Dépense" << 0.0 << 300.0 << -300.0;
        QTest::newRow("purchase ignores money in") << "500"
                                                   << "Achat" << 80.0 << 100.0 << 400.0;
        QTest::newRow("due collected") << "10"
                                       << "Encaissement" << 5.5 << 0.0 << 15.5;
        QTest::newRow("balance stored as text") << "\"1000\""
                                                << "Revenu" << 1.0 << 0.0 << 1001.0;
        QTest::newRow("fractional balance, whole again") << "44987.5"
                                                         << "Dépense" << 0.0 << 12.5 << 44975.0;
        QTest::newRow("reversal of a sale") << "1000"
                                            << "Vente" << -1049.5 << 0.0 << -49.5;
    }

    void balanceAndEntry() {
        QFETCH(QString, start);
        QFETCH(QString, type);
        QFETCH(double, in);
        QFETCH(double, out);
        QFETCH(double, remaining);
        seedProfile("{\"remainingShopBalance\":" + start.toUtf8() + ",\"invoiceCounter\":3}");

        postDailyTransaction(entry(type, in, out));
        waitIdle();

        const QJsonObject profile = m_app.cloud().get(url("Personal Information")).object();
        QCOMPARE(profile.value("remainingShopBalance").toDouble(), remaining);
        QCOMPARE(profile.value("invoiceCounter").toInt(), 3);
        const QList<QJsonObject> entries = journal();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().value("remainingBalance").toDouble(), remaining);
        QCOMPARE(entries.first().value("type").toString(), type);
    }

    void noBalanceMeansNoEntry() {
        seedProfile("{\"companyName\":\"Boutique\"}");
        postDailyTransaction(entry("Vente", 100, 0));
        waitIdle();
        QVERIFY(!m_app.cloud().get(url("Personal Information")).object().contains("remainingShopBalance"));
        QVERIFY(journal().isEmpty());
    }

    void overlappingWritesInOneProcessCountBoth() {
        seedProfile("{\"remainingShopBalance\":1000}");
        postDailyTransaction(entry("Vente", 100, 0));
        postDailyTransaction(entry("Vente", 200, 0));
        postDailyTransaction(entry("Dépense", 0, 50));
        waitIdle();
        QCOMPARE(m_app.cloud().get(url("Personal Information")).object().value("remainingShopBalance").toInt(), 1250);
        QCOMPARE(journal().size(), 3);
    }

    // Another machine moves the balance between our read and our write: our
    // write, based on a stale change count, is refused by the rules, read
    // again, and both movements count.
    void anotherClientWritingAtOnceIsNotLost() {
        seedProfile("{\"remainingShopBalance\":1000}");
        // The rules' answer to the stale write, held back until the other sale landed.
        const int rule = m_app.cloud().addFault(QJsonObject{{"service", "database"},
                                                            {"method", "PATCH"},
                                                            {"match", "Personal Information"},
                                                            {"nth", 1},
                                                            {"times", 1},
                                                            {"action", "status"},
                                                            {"status", 401},
                                                            {"delayMs", 1500}});
        QVERIFY(rule > 0);
        postDailyTransaction(entry("Vente", 100, 0));
        QVERIFY(QTest::qWaitFor([&] { return faultSeen(rule) >= 1; }, 10000));
        // The other seller's sale of 50 lands while ours waits.
        QCOMPARE(m_app.cloud()
                     .patch(url("Personal Information"), R"({"remainingShopBalance":1050,"appliedChanges/seq":1})")
                     .status,
                 200);
        waitIdle();
        QCOMPARE(m_app.cloud().get(url("Personal Information")).object().value("remainingShopBalance").toInt(), 1150);
        QCOMPARE(journal().first().value("remainingBalance").toDouble(), 1150.0);
    }

    // The balance write is applied but its answer is lost: the request helper
    // re-sends it (or Qt does, after a drop) and meets the refusal our own
    // write's count causes. The sale must still count once, with one journal entry.
    void saleCountsOnceWhenTheAnswerIsLost_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("applied then dropped") << "drop";
        QTest::newRow("applied then late") << "late";
    }
    void saleCountsOnceWhenTheAnswerIsLost() {
        QFETCH(QString, fault);
        seedProfile("{\"remainingShopBalance\":1000,\"companyName\":\"Boutique\"}");
        loseAnswer(fault, "PATCH", "Personal Information");
        postDailyTransaction(entry("Vente", 100, 0));
        waitIdle();
        QCOMPARE(balance(), 1100);
        const QList<QJsonObject> entries = journal();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().value("remainingBalance").toDouble(), 1100.0);
        QCOMPARE(profile().value("companyName").toString(), QString("Boutique"));
    }

    // The journal write fails once (refused or lost) after the balance moved:
    // the entry must still be stored, once.
    void entryIsNotLostWhenItsWriteFails_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("503") << "503";
        QTest::newRow("dropped") << "drop";
        QTest::newRow("applied then dropped") << "applied-drop";
        QTest::newRow("applied then late") << "late";
    }
    void entryIsNotLostWhenItsWriteFails() {
        QFETCH(QString, fault);
        seedProfile("{\"remainingShopBalance\":1000}");
        if (fault == "503")
            QVERIFY(m_app.cloud().failNth("database", "Daily Transaction", 1, 503) > 0);
        else if (fault == "drop")
            QVERIFY(m_app.cloud().dropNth("database", "Daily Transaction", 1, 3) > 0);
        else
            loseAnswer(fault == "late" ? "late" : "drop", "", "Daily Transaction");
        postDailyTransaction(entry("Vente", 100, 0));
        waitIdle();
        QCOMPARE(balance(), 1100);
        QCOMPARE(journal().size(), 1);
        QCOMPARE(journal().first().value("remainingBalance").toDouble(), 1100.0);
    }

    // A counter advance whose answer is lost neither skips nor repeats a number.
    void counterAdvanceCountsOnceWhenTheAnswerIsLost_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("applied then dropped") << "drop";
        QTest::newRow("applied then late") << "late";
    }
    void counterAdvanceCountsOnceWhenTheAnswerIsLost() {
        QFETCH(QString, fault);
        seedProfile("{\"remainingShopBalance\":5,\"invoiceCounter\":41}");
        loseAnswer(fault, "PATCH", "Personal Information");
        updateInvoice(41, "invoiceCounter");
        waitIdle();
        QCOMPARE(profile().value("invoiceCounter").toInt(), 42);
    }

    void counterAdvancesAndLeavesTheRest() {
        seedProfile("{\"remainingShopBalance\":5,\"invoiceCounter\":41,\"dueInvoiceCounter\":9}");
        updateInvoice(41, "invoiceCounter");
        waitIdle();
        const QJsonObject profile = m_app.cloud().get(url("Personal Information")).object();
        QCOMPARE(profile.value("invoiceCounter").toInt(), 42);
        QCOMPARE(profile.value("dueInvoiceCounter").toInt(), 9);
        QCOMPARE(profile.value("remainingShopBalance").toInt(), 5);
    }

    void counterNeverMovesBack() {
        seedProfile("{\"invoiceCounter\":60}");
        updateInvoice(41, "invoiceCounter"); // a slow machine reporting an older sale
        waitIdle();
        QCOMPARE(m_app.cloud().get(url("Personal Information")).object().value("invoiceCounter").toInt(), 60);
    }

    // Every write refused for a while: nothing is half written, the user is
    // told in French, and the kept movement and advance are written once the
    // connection is back, each once.
    void failuresAreAnnouncedAndKept() {
        seedProfile("{\"remainingShopBalance\":1000,\"invoiceCounter\":1}");
        QList<QPair<NoticeKind, QString>> notices;
        setNoticeHandler([&](NoticeKind kind, const QString& text) { notices.append({kind, text}); });
        QVERIFY(m_app.cloud().dropNth("database", "Personal", 1, 0) > 0);
        postDailyTransaction(entry("Vente", 100, 0));
        updateInvoice(1, "invoiceCounter");
        waitIdle();
        QCOMPARE(CashJournal::instance().pendingCount(), 2);
        QCOMPARE(notices.size(), 2);
        QCOMPARE(notices[0].first, NoticeKind::Error);
        QCOMPARE(notices[0].second, kMovementKeptText);
        QCOMPARE(notices[1].second, kCounterKeptText);
        QVERIFY(m_app.cloud().clearFaults());
        QCOMPARE(balance(), 1000);
        QVERIFY(journal().isEmpty());

        CashJournal::instance().retryPending();
        waitIdle();
        setNoticeHandler({});
        QCOMPARE(CashJournal::instance().pendingCount(), 0);
        QCOMPARE(balance(), 1100);
        QCOMPARE(journal().size(), 1);
        QCOMPARE(profile().value("invoiceCounter").toInt(), 2);
        QCOMPARE(notices.last().second, kMovementStoredText);
    }

    // Two tills make the same sale at the same moment, the first one's answer
    // lost on the way: both sales count, the first once.
    void twoTillsMakingTheSameSaleBothCount() {
        seedProfile("{\"remainingShopBalance\":1000}");
        QVERIFY(m_app.cloud().applyThenDrop("PATCH", "Personal Information") > 0);
        postDailyTransaction(entry("Vente", 100, 0));
        const ExactWrites::ChangeResult other = awaitTask(ExactWrites::moveBalance(100, ExactWrites::newKey()));
        QVERIFY(other.ok());
        waitIdle();
        QCOMPARE(balance(), 1200);
        QCOMPARE(journal().size(), 1);
    }

    // Numbers taken by several sales, some with their answer lost, some at
    // the same moment: each number once, none skipped, the counter one past the last.
    void takenNumbersNeverSkipNorRepeat() {
        seedProfile("{\"remainingShopBalance\":5,\"invoiceCounter\":41}");
        QList<qint64> numbers;
        auto take = [&]() {
            const ExactWrites::ChangeResult r =
                awaitTask(ExactWrites::takeNumber("invoiceCounter", ExactWrites::newKey()));
            QVERIFY(r.ok());
            numbers << r.note.get<qint64>();
        };
        take();
        loseAnswer("drop", "PATCH", "Personal Information");
        take();
        loseAnswer("late", "PATCH", "Personal Information");
        take();
        // Two at once.
        auto first = ExactWrites::takeNumber("invoiceCounter", ExactWrites::newKey());
        auto second = ExactWrites::takeNumber("invoiceCounter", ExactWrites::newKey());
        const ExactWrites::ChangeResult b = awaitTask(std::move(second));
        const ExactWrites::ChangeResult a = awaitTask(std::move(first));
        QVERIFY(a.ok() && b.ok());
        numbers << a.note.get<qint64>() << b.note.get<qint64>();
        std::sort(numbers.begin(), numbers.end());
        QCOMPARE(numbers, (QList<qint64>{41, 42, 43, 44, 45}));
        QCOMPARE(profile().value("invoiceCounter").toInt(), 46);
    }

private:
    // The first matching write is applied, then its answer dropped or held
    // back past the request helper's time-out.
    void loseAnswer(const QString& fault, const QString& method, const QString& match) {
        if (fault == "drop")
            QVERIFY(m_app.cloud().applyThenDrop(method, match) > 0);
        else
            QVERIFY(m_app.cloud().applyThenDelay(method, match, 4000) > 0);
    }

    QJsonObject profile() { return m_app.cloud().get(url("Personal Information")).object(); }
    int balance() { return profile().value("remainingShopBalance").toInt(); }

    QUrl url(const QString& path) { return m_app.cloud().dbUrl(m_account.uid + "/" + path, m_account.idToken); }

    // Past the rules: a seed may set counters below what an earlier case left.
    void seedProfile(const QByteArray& json) {
        QVERIFY(m_app.cloud().adminPut("/" + m_account.uid + "/Personal Information", json));
    }

    void waitIdle() {
        QVERIFY(QTest::qWaitFor([] { return CashJournal::instance().isIdle(); }, 30000));
    }

    QList<QJsonObject> journal() {
        QList<QJsonObject> out;
        const QJsonObject node = m_app.cloud().get(url("Daily Transaction")).object();
        for (auto it = node.begin(); it != node.end(); ++it)
            out << it.value().toObject();
        return out;
    }

    int faultSeen(int id) {
        const auto r = m_app.cloud().request("GET", m_app.cloud().databaseUrl().resolved(QUrl("/__control/faults")));
        for (const auto& f : r.object().value("faults").toArray()) {
            if (f.toObject().value("id").toInt() == id)
                return f.toObject().value("seen").toInt();
        }
        return 0;
    }

    AppHarness m_app;
    CloudFixture::Account m_account;
};

QTEST_MAIN(TestCashJournal)
#include "tst_cash_journal.moc"
