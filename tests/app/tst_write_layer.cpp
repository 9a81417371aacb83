/*
 * Sends the same small set of writes through the repository and account layers and checks the
 * WriteResult that comes back. A data row names a write and a fault; the test installs the fault
 * in the local cloud, starts the write through run and compares outcome and status. One owner is
 * signed in for the whole class, and the writes use that session. init clears the cloud's faults
 * and the collected notices before each row, so rows do not affect one another. Two further tests
 * cover writes that succeed and keys that must be turned down before a request is sent.
 */
#include "app_harness.h"
#include "core/account_server.h"
#include "core/http/cloud_request.h"
#include "core/notices.h"
#include "core/session.h"
#include "repository/profile_writes.h"
#include "repository/user_role_writes.h"

#include <QJsonObject>
#include <QTest>

using namespace tindrel;
using namespace std::chrono_literals;

namespace {

// Names a write as a plain value, so that a data table can carry it and run can start it later.
enum class Write { PostShopRole, PatchSharedRole, DeleteShopRole, PatchProfile, PostSeller, DeleteAccount };

UserRoleModel cashier() {
    UserRoleModel r;
    r.email = QStringLiteral("caisse@example.com");
    r.userTitle = QStringLiteral("Caisse");
    r.salePermission = true;
    return r;
}

// Each case awaits the write inside this coroutine instead of handing its task back, so locals
// such as fields and seller stay alive until the write has finished.
QCoro::Task<WriteResult> run(Write write) {
    switch (write) {
    case Write::PostShopRole:
        co_return co_await UserRoleWrites::postShopRole(cashier());
    case Write::PatchSharedRole:
        co_return co_await UserRoleWrites::patchSharedRole(QStringLiteral("r1"), cashier());
    case Write::DeleteShopRole:
        co_return co_await UserRoleWrites::deleteShopRole(QStringLiteral("r1"));
    case Write::PatchProfile: {
        Json fields = Json::object();
        fields["companyName"] = "Chez Awa";
        co_return co_await ProfileWrites::patchProfile(fields);
    }
    case Write::PostSeller: {
        SellerInfoModel seller;
        seller.companyName = QStringLiteral("Chez Awa");
        // Read when the write starts, so an owner must be signed in by then; initTestCase sees to
        // that.
        seller.userId = session().userKey;
        co_return co_await ProfileWrites::putSeller(QStringLiteral("s1"), seller);
    }
    case Write::DeleteAccount:
        co_return co_await ApiService::deleteUser(QStringLiteral("someone"));
    }
    // Reached only by a value outside the enum. BadInput is neither of the outcomes the fault rows
    // expect, so such a row would fail.
    co_return WriteResult::badInput();
}

} // namespace

// The macro has to stand at global scope, after the types it names are complete.
Q_DECLARE_METATYPE(Write)
Q_DECLARE_METATYPE(WriteResult::Outcome)

// The repository's plain writes (and the account server's) against
// tindrel-cloud's injected faults: every failing answer is a failed
// WriteResult, nothing is thrown and nothing is shown.
class TestWriteLayer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        m_owner = m_app.signInNewOwner();
        QVERIFY2(m_owner.valid(), qPrintable(m_app.errorString()));
        setNoticeHandler([this](NoticeKind, const QString& text) { m_notices << text; });
        // Well under the 1500 ms delay that the time-out rows inject, so the client gives up first
        // and those rows stay quick.
        CloudRequest::config().timeout = 400ms;
        CloudRequest::config().connectionRetryPause = 100ms;
    }

    // QTest calls this before every data row, not just once per test function. Without the reset,
    // the fault of one row could catch the write of the next.
    void init() {
        QVERIFY(m_app.cloud().resetControl());
        m_notices.clear();
    }

    void failingAnswers_data() {
        QTest::addColumn<Write>("write");
        QTest::addColumn<QString>("service");
        QTest::addColumn<QString>("match");
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("status");
        QTest::addColumn<WriteResult::Outcome>("outcome");
        using O = WriteResult::Outcome;
        // The service and match text aim the fault at the request this write sends. If either no
        // longer fits the path in use, the write succeeds and the row fails on ok().
        const struct {
            const char* name;
            Write write;
            const char* service;
            const char* match;
        } writes[] = {
            {"shop role post", Write::PostShopRole, "database", "User Role"},
            {"shared role patch", Write::PatchSharedRole, "database", "Admin Panel/User Role"},
            {"shop role delete", Write::DeleteShopRole, "database", "User Role"},
            {"profile patch", Write::PatchProfile, "database", "Personal Information"},
            {"seller put", Write::PostSeller, "database", "Seller List"},
            {"account delete", Write::DeleteAccount, "accounts", "delete-user"},
        };
        // Each write gets four refusals and two lost answers. With the one pair skipped below,
        // that makes 6 x 6 - 1 = 35 rows.
        for (const auto& w : writes) {
            for (int status : {401, 403, 412, 500}) {
                // The registry refuses a signed-in writer only a key already written, its own:
                // a 401 there is told apart by a read with the same token (the profile tests).
                if (w.write == Write::PostSeller && status == 401)
                    continue;
                QTest::addRow("%s, %d", w.name, status)
                    << w.write << w.service << w.match << "status" << status << O::Refused;
            }
            // The 0 is the status expected in the result: with no answer there is no HTTP status
            // to report. It is not sent to the cloud, since only "status" rules carry one.
            QTest::addRow("%s, time-out", w.name) << w.write << w.service << w.match << "delay" << 0 << O::NoAnswer;
            QTest::addRow("%s, dropped", w.name) << w.write << w.service << w.match << "drop" << 0 << O::NoAnswer;
        }
    }

    void failingAnswers() {
        QFETCH(Write, write);
        QFETCH(QString, service);
        QFETCH(QString, match);
        QFETCH(QString, action);
        QFETCH(int, status);
        QFETCH(WriteResult::Outcome, outcome);
        // The keys common to all actions; the two conditions below add the one that only their
        // action needs.
        QJsonObject rule{{"service", service}, {"match", match}, {"action", action}, {"times", 0}};
        if (action == "status")
            rule.insert("status", status);
        if (action == "delay")
            rule.insert("delayMs", 1500);
        // A rule the cloud did not take would let the write succeed, and the failure would then
        // seem to come from the write layer. Checking here keeps the two apart.
        QVERIFY(m_app.cloud().addFault(rule) > 0);

        // Starts as a success, so the checks below can only pass on a result the write itself
        // returned.
        WriteResult result = WriteResult::written();
        try {
            result = awaitTask(run(write));
        } catch (const std::exception& e) {
            QFAIL(e.what()); // the layer never throws
        }
        QVERIFY(!result.ok());
        QCOMPARE(result.outcome, outcome);
        // For a refusal this is the injected code, for example 412; for a time-out or a dropped
        // connection it is 0.
        QCOMPARE(result.status, status);
        // Reporting the error is left to the caller, so the layer must raise no notice; on failure
        // the collected texts are printed.
        QVERIFY2(m_notices.isEmpty(), qPrintable(m_notices.join('\n')));
    }

    void answeredWritesSucceed() {
        // The patch and the delete below use the key from this answer, so they act on an entry
        // that exists, and the new role is removed again at the end.
        const WriteResult posted = awaitTask(UserRoleWrites::postShopRole(cashier()));
        QVERIFY(posted.ok());
        QVERIFY(!posted.key.isEmpty());
        QVERIFY(awaitTask(UserRoleWrites::patchShopRole(posted.key, cashier())).ok());
        QVERIFY(awaitTask(UserRoleWrites::deleteShopRole(posted.key)).ok());
        Json fields = Json::object();
        fields["companyName"] = "Chez Awa";
        QVERIFY(awaitTask(ProfileWrites::patchProfile(fields)).ok());
        QVERIFY(m_notices.isEmpty());
    }

    void badKeysSendNothing_data() {
        QTest::addColumn<QString>("key");
        QTest::newRow("empty") << QString("");
        QTest::newRow("null") << QString();
        // In a path the slash would split the key in two and address a node one level deeper.
        QTest::newRow("slash") << QString("a/b");
        QTest::newRow("dot") << QString(".");
    }

    void badKeysSendNothing() {
        QFETCH(QString, key);
        // Empties the log of requests made by earlier tests, so that the size of 0 checked at the
        // end speaks for these two calls alone.
        QVERIFY(m_app.cloud().clearLog());
        // An empty key must never address the whole node.
        QCOMPARE(awaitTask(UserRoleWrites::deleteShopRole(key)).outcome, WriteResult::Outcome::BadInput);
        // The same keys go to a patch on the shared list, so the check is shown to cover both a
        // delete and a patch.
        QCOMPARE(awaitTask(UserRoleWrites::patchSharedRole(key, cashier())).outcome, WriteResult::Outcome::BadInput);
        QCOMPARE(m_app.cloud().requestLog().size(), 0);
    }

private:
    AppHarness m_app;
    CloudFixture::Account m_owner;
    QStringList m_notices;
};

QTEST_MAIN(TestWriteLayer)
#include "tst_write_layer.moc"
