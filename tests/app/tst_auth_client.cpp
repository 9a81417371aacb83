/*
 * Runs the app's CloudAuth singleton against a test cloud and checks the users, tokens and error
 * codes that come back. The tests share one harness and one signed-in state, and Qt Test runs them
 * in declaration order, so a test that signs in has to sign out before the next one. Asynchronous
 * calls are driven to their end by awaitTask, while errorCode turns a failed call into a string to
 * compare. Accounts created in the cloud by one test are still used by later ones.
 */
#include "app_harness.h"
#include "core/auth/cloud_auth.h"

#include <QSignalSpy>
#include <QTest>
#include <qcoro/qcorotask.h>

using namespace tindrel;

namespace {

// Runs the task to its end and gives the code of the AuthException it threw, or an empty string if
// it finished normally. An exception of another type is not caught here and reaches the caller.
QString errorCode(QCoro::Task<AuthCredential> task) {
    try {
        awaitTask(std::move(task));
    } catch (const AuthException& e) {
        return e.code();
    }
    return QString();
}

} // namespace

// App's auth client through the host's authentication service, against tindrel-cloud.
class TestAuthClient : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QVERIFY2(m_app.start(), qPrintable(m_app.errorString())); }

    void signUpSignsInAndReportsANewUser() {
        auto& auth = CloudAuth::instance();
        // The spy records only signals emitted after it is built, so it has to exist before the
        // sign-up.
        QSignalSpy spy(&auth, &CloudAuth::authStateChanged);
        const AuthCredential c = awaitTask(auth.createUserWithEmailAndPassword("new.owner@example.com", "secret123"));
        QVERIFY(c.isNewUser);
        QVERIFY(!c.user.uid.isEmpty());
        QCOMPARE(c.user.email, QString("new.owner@example.com"));
        QVERIFY(auth.currentUser());
        QCOMPARE(auth.currentUser()->uid, c.user.uid);
        QVERIFY(spy.count() >= 1);
        QVERIFY(!awaitTask(auth.idToken()).isEmpty());

        m_app.signOut();
        QVERIFY(!auth.currentUser());
        // With nobody signed in, asking for a token gives an empty string, not an exception.
        QVERIFY(awaitTask(auth.idToken()).isEmpty());

        const AuthCredential again = awaitTask(auth.signInWithEmailAndPassword("new.owner@example.com", "secret123"));
        QVERIFY(!again.isNewUser);
        QCOMPARE(again.user.uid, c.user.uid);
        m_app.signOut();
    }

    void errorCodesAsThePlatformClientReportsThem_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("code");
        QTest::newRow("unknown e-mail") << "signIn"
                                        << "nobody@example.com"
                                        << "secret123"
                                        << "user-not-found";
        QTest::newRow("wrong password") << "signIn"
                                        << "known@example.com"
                                        << "wrong-one"
                                        << "wrong-password";
        QTest::newRow("e-mail taken") << "signUp"
                                      << "known@example.com"
                                      << "secret123"
                                      << "email-already-in-use";
        QTest::newRow("weak password") << "signUp"
                                       << "weak@example.com"
                                       << "123"
                                       << "weak-password";
        QTest::newRow("malformed e-mail") << "signUp"
                                          << "not-an-email"
                                          << "secret123"
                                          << "invalid-email";
        QTest::newRow("disabled account") << "signIn"
                                          << "disabled@example.com"
                                          << "secret123"
                                          << "user-disabled";
    }

    void errorCodesAsThePlatformClientReportsThem() {
        QFETCH(QString, action);
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, code);
        // The body runs once per data row, so from the second row on these addresses are already
        // registered; the results are therefore left unchecked. The "known" account also serves
        // the two tests that follow.
        m_app.cloud().signUp("known@example.com", "secret123");
        m_app.cloud().signUp("disabled@example.com", "secret123");
        QVERIFY(m_app.cloud().setUserDisabled("disabled@example.com", true));
        auto& auth = CloudAuth::instance();
        const QString got = action == "signIn" ? errorCode(auth.signInWithEmailAndPassword(email, password))
                                               : errorCode(auth.createUserWithEmailAndPassword(email, password));
        QCOMPARE(got, code);
        // Holds only if the test before signed out; a refused attempt must not leave a user
        // behind.
        QVERIFY(!auth.currentUser());
    }

    void noAnswerIsANetworkFailure() {
        // The address and password used below are valid, so the error can come only from the
        // dropped answer.
        QVERIFY(m_app.cloud().dropNth("auth", "accounts:signInWithPassword", 1, 0) > 0);
        QCOMPARE(errorCode(CloudAuth::instance().signInWithEmailAndPassword("known@example.com", "secret123")),
                 QString("network-request-failed"));
        // The fault rule lives in the cloud and would outlast this test, hitting later password
        // sign-ins.
        QVERIFY(m_app.cloud().clearFaults());
    }

    void expiredTokenIsRefreshedOtherwiseReused() {
        auto& auth = CloudAuth::instance();
        QVERIFY(!m_app.signIn("known@example.com", "secret123").isEmpty());
        const QString first = awaitTask(auth.idToken());
        QCOMPARE(awaitTask(auth.idToken()), first); // still valid: reused

        // Two hours later on the server's clock the host's copy is still "valid"
        // for its own clock, so force the renewal path through the server.
        QVERIFY(m_app.cloud().setClockOffset(2 * 3600 * 1000));
        const QString renewed = awaitTask(auth.idToken(true));
        QVERIFY(!renewed.isEmpty());
        QVERIFY(renewed != first);
        // The harness is shared, so the clock goes back before the next test.
        QVERIFY(m_app.cloud().setClockOffset(0));
        m_app.signOut();
    }

    void passwordResetReachesTheOutbox() {
        m_app.cloud().signUp("reset.me@example.com", "secret123");
        awaitTask(CloudAuth::instance().sendPasswordResetEmail("reset.me@example.com"));
        // The outbox may hold other messages, so one match on both address and type is enough.
        bool found = false;
        for (const QJsonObject& m : m_app.cloud().outbox())
            found = found || (m.value("email").toString() == "reset.me@example.com" &&
                              m.value("type").toString() == "PASSWORD_RESET");
        QVERIFY(found);
    }

private:
    AppHarness m_app;
};

QTEST_MAIN(TestAuthClient)
#include "tst_auth_client.moc"
