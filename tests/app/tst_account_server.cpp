/*
 * Runs the calls that create and delete sub-user accounts against a local server and checks both
 * the outcome and what the server then allows. One harness serves the whole class, and the tests
 * that need an owner create a fresh one and sign it in first. Error notices are gathered in a
 * shared list, so a test can show that a failure was told through the result alone. The last two
 * tests read JSON directly and send nothing.
 */
#include "app_harness.h"
#include "core/account_server.h"
#include "core/notices.h"

#include <QTest>

using namespace tindrel;

// The sub-user account client against tindrel-cloud's account server.
class TestAccountServer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        setNoticeHandler([this](NoticeKind kind, const QString& text) {
            if (kind == NoticeKind::Error)
                m_errors << text;
        });
    }

    void withoutSignInNothingIsSent() {
        m_app.signOut();
        // Emptied after the sign-out, so a log of size 0 at the end proves that neither call
        // reached the server.
        QVERIFY(m_app.cloud().clearLog());
        const ApiResData created = awaitTask(ApiService::createUser("a@example.com", "secret123"));
        QVERIFY(!created.data);
        QCOMPARE(created.result.outcome, WriteResult::Outcome::BadInput);
        QCOMPARE(awaitTask(ApiService::deleteUser("someone")).outcome, WriteResult::Outcome::BadInput);
        QCOMPARE(m_app.cloud().requestLog().size(), 0);
    }

    void createThenDelete() {
        const auto owner = m_app.cloud().createAccount();
        QCOMPARE(m_app.signIn(owner.email, "secret123"), owner.uid);
        const ApiResData created = awaitTask(ApiService::createUser("seller.one@example.com", "secret123"));
        QVERIFY(created.data);
        QVERIFY(created.result.ok());
        const UserRecord& record = created.data->userRecord;
        QVERIFY(!record.uid.isEmpty());
        QCOMPARE(record.email, QString("seller.one@example.com"));
        // Written back with its keys in order.
        const QByteArray json = dumpJson(created.data->toJson());
        QVERIFY(json.startsWith("{\"userRecord\":{\"uid\":"));
        QVERIFY(json.indexOf("\"metadata\"") < json.indexOf("\"tokensValidAfterTime\""));

        // The new account signs in on its own.
        QVERIFY(m_app.cloud().signIn("seller.one@example.com", "secret123").valid());

        // Deleting needs a role entry of the owner's shop naming the account.
        const QByteArray role = "{\"email\":\"seller.one@example.com\",\"userUid\":\"" + record.uid.toUtf8() +
                                "\",\"databaseId\":\"" + owner.uid.toUtf8() + "\"}";
        QCOMPARE(m_app.cloud().post(m_app.cloud().dbUrl(owner.uid + "/User Role", owner.idToken), role).status, 200);
        QVERIFY(awaitTask(ApiService::deleteUser(record.uid)).ok());
        // The same sign-in worked above; its failure now shows that the account is really gone,
        // beyond the positive answer.
        QVERIFY(!m_app.cloud().signIn("seller.one@example.com", "secret123").valid());
        // An id without an account ends as Refused, unlike the signed-out calls above, which end
        // as BadInput.
        const WriteResult unknown = awaitTask(ApiService::deleteUser("no-such-uid"));
        QCOMPARE(unknown.outcome, WriteResult::Outcome::Refused);
    }

    void emailAlreadyInUseIsToldWithoutANotice() {
        const auto owner = m_app.cloud().createAccount();
        QCOMPARE(m_app.signIn(owner.email, "secret123"), owner.uid);
        m_app.cloud().signUp("taken@example.com", "secret123");
        // Earlier tests may have left errors in the shared list, so it is emptied just before the
        // call that is judged.
        m_errors.clear();
        const ApiResData result = awaitTask(ApiService::createUser("taken@example.com", "secret123"));
        QVERIFY(!result.data);
        QVERIFY(result.emailInUse);
        QCOMPARE(result.result.outcome, WriteResult::Outcome::Refused);
        QVERIFY(m_errors.isEmpty()); // the screen says it
    }

    void unansweredCreateIsNoAnswer() {
        const auto owner = m_app.cloud().createAccount();
        QCOMPARE(m_app.signIn(owner.email, "secret123"), owner.uid);
        QVERIFY(m_app.cloud().dropNth("accounts", "create-user", 1, 0) > 0);
        const ApiResData result = awaitTask(ApiService::createUser("never@example.com", "secret123"));
        // Lifted before the result is checked, because a failing check leaves the test at once and
        // the fault would remain for later tests.
        QVERIFY(m_app.cloud().clearFaults());
        QVERIFY(!result.data);
        QCOMPARE(result.result.outcome, WriteResult::Outcome::NoAnswer);
    }

    void metadataWithoutOptionalTimesStillReads() {
        const auto json =
            parseJson(QByteArrayView("{\"userRecord\":{\"uid\":\"u\",\"email\":\"e@x.com\",\"emailVerified\":false,"
                                     "\"disabled\":false,\"metadata\":{\"creationTime\":\"t\"},"
                                     "\"tokensValidAfterTime\":\"t\",\"providerData\":[]}}"));
        QVERIFY(json);
        // The metadata has no lastSignInTime, and the read must still succeed with a JSON null in
        // its place. The time "t" is kept as text, not parsed.
        const FbDataApi data = FbDataApi::fromJson(*json);
        QVERIFY(data.userRecord.metadata.lastSignInTime.is_null());
        QCOMPARE(data.userRecord.metadata.creationTime, QString("t"));
    }

    void incompleteRecordIsRefused() {
        const auto json = parseJson(QByteArrayView("{\"userRecord\":{\"uid\":\"u\",\"email\":\"e@x.com\"}}"));
        // The text is valid JSON, so the exception below comes from the missing fields and not
        // from the parser.
        QVERIFY(json);
        QVERIFY_THROWS_EXCEPTION(ApiFormatError, FbDataApi::fromJson(*json));
    }

private:
    AppHarness m_app;
    QStringList m_errors;
};

QTEST_MAIN(TestAccountServer)
#include "tst_account_server.moc"
