// Identity-toolkit and secure-token endpoints: answers and error codes.
#include "cloud_fixture.h"

#include <QFile>
#include <QtTest>

// Talks to one service that keeps its accounts from test to test, so tests that lock, disable,
// delete or change an account sign up one of their own. known_ is shared and has to stay usable.
// Qt Test runs the slots in the order they are declared here, so a test that moves the clock or
// stops the service must put things back for those that follow.
class TestCloudAuth : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void signUpAnswer();
    void signInAnswer();
    void errors_data();
    void errors();
    void repeatedFailuresLockTheAccount();
    void disabledAccount();
    void databaseFollowsAccountChanges();
    void refresh_data();
    void refresh();
    void passwordResetGoesToTheOutbox();
    void lookupAndDelete();
    void expiredIdToken();
    void passwordsAreNotStoredInClear();
    void resetCode_data();
    void resetCode();

private:
    // Gives the error message of an answer, or an empty string when there is no error object,
    // since missing JSON values convert to empty ones. resetCode uses that empty string to mean
    // success.
    static QString code(const CloudFixture::Reply& r) {
        return r.object().value("error").toObject().value("message").toString();
    }
    CloudFixture cloud_;
    // Signed up once in initTestCase. Its password, ID token and refresh token are used by several
    // tests, so none of them may change or delete this account.
    CloudFixture::Account known_;
};

void TestCloudAuth::initTestCase() {
    QVERIFY2(cloud_.start(), qPrintable(cloud_.errorString()));
    known_ = cloud_.signUp("known@tindrel.test", "secret123");
    QVERIFY(known_.valid());
}

void TestCloudAuth::cleanupTestCase() {
    cloud_.stop();
}

void TestCloudAuth::signUpAnswer() {
    const auto r =
        cloud_.postJson(cloud_.identityUrl("accounts:signUp"),
                        {{"email", "New.Person@Tindrel.test"}, {"password", "abcdef"}, {"returnSecureToken", true}});
    QCOMPARE(r.status, 200);
    const QJsonObject o = r.object();
    QCOMPARE(o.value("kind").toString(), QString("identitytoolkit#SignupNewUserResponse"));
    QCOMPARE(o.value("email").toString(), QString("new.person@tindrel.test"));
    QCOMPARE(o.value("expiresIn").toString(), QString("3600")); // a string, as the hosted service writes it
    // Says outright that a number is not accepted here, which the comparison above shows only as
    // an empty string.
    QVERIFY(o.value("expiresIn").isString());
    QCOMPARE(o.value("localId").toString().size(), 28);
    // Two dots mean three parts, so taking part [1] as the payload below stays within the list.
    QCOMPARE(o.value("idToken").toString().count('.'), 2);
    QVERIFY(!o.value("refreshToken").toString().isEmpty());
    // The token carries uid and e-mail.
    const QByteArray payload =
        QByteArray::fromBase64(o.value("idToken").toString().split('.')[1].toLatin1(), QByteArray::Base64UrlEncoding);
    // The middle part of the token is JSON in the URL-safe Base64 alphabet, hence the encoding
    // option used to decode it.
    const QJsonObject claims = QJsonDocument::fromJson(payload).object();
    QCOMPARE(claims.value("user_id").toString(), o.value("localId").toString());
    QCOMPARE(claims.value("email").toString(), QString("new.person@tindrel.test"));
    QVERIFY(claims.value("exp").toInteger() > claims.value("iat").toInteger());
}

// Signs in with the address in capitals, so a match on known_.uid also shows that letter case does
// not matter. The returned token is then tried on the database, not just looked at.
void TestCloudAuth::signInAnswer() {
    const auto r =
        cloud_.postJson(cloud_.identityUrl("accounts:signInWithPassword"),
                        {{"email", "KNOWN@tindrel.test"}, {"password", "secret123"}, {"returnSecureToken", true}});
    QCOMPARE(r.status, 200);
    const QJsonObject o = r.object();
    QCOMPARE(o.value("kind").toString(), QString("identitytoolkit#VerifyPasswordResponse"));
    QCOMPARE(o.value("localId").toString(), known_.uid);
    QCOMPARE(o.value("registered").toBool(), true);
    QCOMPARE(o.value("expiresIn").toString(), QString("3600"));
    // The new token opens the account's own shop.
    QCOMPARE(cloud_.get(cloud_.dbUrl(known_.uid + "/Products", o.value("idToken").toString())).status, 200);
}

// Each row is one request and the exact message it must bring back; the status is 400 for all of
// them. The rows about a taken address or a wrong password need the account from initTestCase.
void TestCloudAuth::errors_data() {
    QTest::addColumn<QString>("method");
    QTest::addColumn<QJsonObject>("body");
    QTest::addColumn<QString>("code");

    QTest::newRow("sign-up: e-mail taken")
        << "accounts:signUp" << QJsonObject{{"email", "known@tindrel.test"}, {"password", "whatever1"}}
        << "EMAIL_EXISTS";
    QTest::newRow("sign-up: e-mail taken, other case")
        << "accounts:signUp" << QJsonObject{{"email", "Known@Tindrel.test"}, {"password", "whatever1"}}
        << "EMAIL_EXISTS";
    QTest::newRow("sign-up: bad e-mail") << "accounts:signUp"
                                         << QJsonObject{{"email", "not-an-email"}, {"password", "whatever1"}}
                                         << "INVALID_EMAIL";
    QTest::newRow("sign-up: no password")
        << "accounts:signUp" << QJsonObject{{"email", "x1@tindrel.test"}} << "MISSING_PASSWORD";
    // Five characters, one fewer than the message asks for. The explanation is part of the
    // expected text, not only the code before the colon.
    QTest::newRow("sign-up: short password")
        << "accounts:signUp" << QJsonObject{{"email", "x2@tindrel.test"}, {"password", "12345"}}
        << "WEAK_PASSWORD : Password should be at least 6 characters";
    QTest::newRow("sign-in: unknown e-mail")
        << "accounts:signInWithPassword" << QJsonObject{{"email", "nobody@tindrel.test"}, {"password", "secret123"}}
        << "EMAIL_NOT_FOUND";
    QTest::newRow("sign-in: wrong password")
        << "accounts:signInWithPassword" << QJsonObject{{"email", "known@tindrel.test"}, {"password", "wrong-one"}}
        << "INVALID_PASSWORD";
    QTest::newRow("sign-in: no password")
        << "accounts:signInWithPassword" << QJsonObject{{"email", "known@tindrel.test"}} << "MISSING_PASSWORD";
    QTest::newRow("reset: unknown e-mail")
        << "accounts:sendOobCode" << QJsonObject{{"requestType", "PASSWORD_RESET"}, {"email", "nobody@tindrel.test"}}
        << "EMAIL_NOT_FOUND";
    QTest::newRow("reset: bad e-mail") << "accounts:sendOobCode"
                                       << QJsonObject{{"requestType", "PASSWORD_RESET"}, {"email", "nope"}}
                                       << "INVALID_EMAIL";
    // This token has three parts and the next row's has none, yet both must be answered with the
    // same code.
    QTest::newRow("lookup: bad token") << "accounts:lookup" << QJsonObject{{"idToken", "a.b.c"}} << "INVALID_ID_TOKEN";
    QTest::newRow("delete: bad token") << "accounts:delete" << QJsonObject{{"idToken", "junk"}} << "INVALID_ID_TOKEN";
}

void TestCloudAuth::errors() {
    QFETCH(QString, method);
    QFETCH(QJsonObject, body);
    QFETCH(QString, code);
    const auto r = cloud_.postJson(cloud_.identityUrl(method), body);
    QCOMPARE(r.status, 400);
    const QJsonObject error = r.object().value("error").toObject();
    QCOMPARE(error.value("code").toInt(), 400);
    QCOMPARE(error.value("message").toString(), code);
    // The code is given twice in an error answer: as the main message and again in the first entry
    // of the errors list. Both have to agree.
    QCOMPARE(error.value("errors").toArray().first().toObject().value("message").toString(), code);
}

// Uses its own account because the lock would shut known_ out of the tests that follow.
void TestCloudAuth::repeatedFailuresLockTheAccount() {
    const auto account = cloud_.signUp("locked@tindrel.test", "right-one");
    QVERIFY(account.valid());
    const QUrl url = cloud_.identityUrl("accounts:signInWithPassword");
    // The five wrong attempts must each still be answered as a wrong password; only the sixth
    // request, with the right one, meets the lock.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(code(cloud_.postJson(url, {{"email", "locked@tindrel.test"}, {"password", "wrong"}})),
                 QString("INVALID_PASSWORD"));
    // Now even the right password is turned away.
    const auto r = cloud_.postJson(url, {{"email", "locked@tindrel.test"}, {"password", "right-one"}});
    QCOMPARE(r.status, 400);
    // Only the start is compared, so the answer may carry an explanation after the code.
    QVERIFY2(code(r).startsWith("TOO_MANY_ATTEMPTS_TRY_LATER"), qPrintable(code(r)));
    // Other accounts are not affected.
    QVERIFY(cloud_.signIn("known@tindrel.test", "secret123").valid());
}

void TestCloudAuth::disabledAccount() {
    const auto account = cloud_.signUp("disabled@tindrel.test", "secret123");
    QVERIFY(account.valid());
    QVERIFY(cloud_.setUserDisabled("disabled@tindrel.test", true));
    const auto r = cloud_.postJson(cloud_.identityUrl("accounts:signInWithPassword"),
                                   {{"email", "disabled@tindrel.test"}, {"password", "secret123"}});
    QCOMPARE(code(r), QString("USER_DISABLED"));
    // A refresh token issued before the account was disabled must not bring in new ID tokens
    // either.
    const auto refresh = cloud_.request("POST", cloud_.tokenUrl(),
                                        "grant_type=refresh_token&refresh_token=" + account.refreshToken.toLatin1(),
                                        {{"Content-Type", "application/x-www-form-urlencoded"}});
    QCOMPARE(code(refresh), QString("USER_DISABLED"));
    // Enabling the account again has to be enough: the same password works without a reset.
    QVERIFY(cloud_.setUserDisabled("disabled@tindrel.test", false));
    QVERIFY(cloud_.signIn("disabled@tindrel.test", "secret123").valid());
}

// The database checks each caller's account as it stands now: a change to the account is
// seen by the very next request, however often the account was just looked up.
void TestCloudAuth::databaseFollowsAccountChanges() {
    const auto account = cloud_.signUp("followed@tindrel.test", "secret123");
    QVERIFY(account.valid());
    // The same URL, and so the same ID token, is used throughout. The answers change only because
    // the account does.
    const QUrl url = cloud_.dbUrl(account.uid + "/Products", account.idToken);
    // Repeated so that the service has had every chance to remember the account before it is
    // disabled.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(cloud_.get(url).status, 200);
    QVERIFY(cloud_.setUserDisabled("followed@tindrel.test", true));
    QCOMPARE(cloud_.get(url).status, 401);
    QVERIFY(cloud_.setUserDisabled("followed@tindrel.test", false));
    // Disabling does not spoil the token for good; it works again once the account is enabled.
    QCOMPARE(cloud_.get(url).status, 200);
    QCOMPARE(cloud_.postJson(cloud_.identityUrl("accounts:delete"), {{"idToken", account.idToken}}).status, 200);
    // The token has not run out, but its account is gone, so it must be refused like that of a
    // disabled one.
    QCOMPARE(cloud_.get(url).status, 401);
}

void TestCloudAuth::refresh_data() {
    QTest::addColumn<bool>("form");
    QTest::addColumn<QString>("grant");
    QTest::addColumn<bool>("realToken");
    QTest::addColumn<QString>("code"); // empty: success

    QTest::newRow("form-encoded") << true << "refresh_token" << true << "";
    QTest::newRow("JSON") << false << "refresh_token" << true << "";
    QTest::newRow("unknown refresh token") << true << "refresh_token" << false << "INVALID_REFRESH_TOKEN";
    // The refresh token is genuine here, so the refusal can only be about the grant type.
    QTest::newRow("wrong grant type") << false << "password" << true << "INVALID_GRANT_TYPE";
}

void TestCloudAuth::refresh() {
    QFETCH(bool, form);
    QFETCH(QString, grant);
    QFETCH(bool, realToken);
    QFETCH(QString, code);
    const QString token = realToken ? known_.refreshToken : QString("AMf-not-a-real-one");
    CloudFixture::Reply r;
    // The endpoint takes the same fields as a form or as JSON. In the form, the token is
    // percent-encoded, and both values go in with a single arg call, so an escape such as %2B is
    // not mistaken for a placeholder.
    if (form)
        r = cloud_.request(
            "POST", cloud_.tokenUrl(),
            QString("grant_type=%1&refresh_token=%2").arg(grant, QUrl::toPercentEncoding(token)).toLatin1(),
            {{"Content-Type", "application/x-www-form-urlencoded"}});
    else
        r = cloud_.postJson(cloud_.tokenUrl(), {{"grant_type", grant}, {"refresh_token", token}});
    if (!code.isEmpty()) {
        QCOMPARE(r.status, 400);
        // QFETCH has declared a local variable named code that hides the member function, so
        // this-> is needed to reach it.
        QCOMPARE(this->code(r), code);
        return;
    }
    QCOMPARE(r.status, 200);
    const QJsonObject o = r.object();
    QCOMPARE(o.value("expires_in").toString(), QString("3600"));
    QCOMPARE(o.value("token_type").toString(), QString("Bearer"));
    QCOMPARE(o.value("user_id").toString(), known_.uid);
    // Refreshing gives a new ID token but keeps the refresh token, so known_.refreshToken stays
    // good for the next row.
    QCOMPARE(o.value("refresh_token").toString(), known_.refreshToken);
    QVERIFY(!o.value("project_id").toString().isEmpty());
    const QString idToken = o.value("id_token").toString();
    // The same token is given under two names, so the database check below holds for both.
    QCOMPARE(o.value("access_token").toString(), idToken);
    QCOMPARE(cloud_.get(cloud_.dbUrl(known_.uid + "/Products", idToken)).status, 200);
}

void TestCloudAuth::passwordResetGoesToTheOutbox() {
    const auto account = cloud_.signUp("forgetful@tindrel.test", "old-password");
    QVERIFY(account.valid());
    // The outbox is shared by the whole class, so the test counts from what is already there and
    // expects exactly one more message.
    const int before = cloud_.outbox().size();
    const auto r = cloud_.postJson(cloud_.identityUrl("accounts:sendOobCode"),
                                   {{"requestType", "PASSWORD_RESET"}, {"email", "Forgetful@tindrel.test"}});
    QCOMPARE(r.status, 200);
    QCOMPARE(r.object().value("kind").toString(), QString("identitytoolkit#GetOobConfirmationCodeResponse"));
    QCOMPARE(r.object().value("email").toString(), QString("forgetful@tindrel.test"));
    const auto messages = cloud_.outbox();
    QCOMPARE(messages.size(), before + 1);
    // The newest message is the last one; resetCode relies on this order too.
    const QJsonObject message = messages.last();
    QCOMPARE(message.value("email").toString(), QString("forgetful@tindrel.test"));
    QCOMPARE(message.value("type").toString(), QString("PASSWORD_RESET"));
    QVERIFY(message.value("time").toInteger() > 0);
    // The code in the message sets a new password, once.
    const QString oob = message.value("oobCode").toString();
    QVERIFY(!oob.isEmpty());
    QCOMPARE(
        cloud_
            .postJson(cloud_.identityUrl("accounts:resetPassword"), {{"oobCode", oob}, {"newPassword", "new-password"}})
            .status,
        200);
    // The second password is long enough to be accepted, so the refusal is about the code having
    // been used.
    QCOMPARE(code(cloud_.postJson(cloud_.identityUrl("accounts:resetPassword"),
                                  {{"oobCode", oob}, {"newPassword", "again-1"}})),
             QString("INVALID_OOB_CODE"));
    // The reset must replace the old password, not add a second one that works.
    QVERIFY(!cloud_.signIn("forgetful@tindrel.test", "old-password").valid());
    QVERIFY(cloud_.signIn("forgetful@tindrel.test", "new-password").valid());
}

void TestCloudAuth::lookupAndDelete() {
    const auto account = cloud_.signUp("shortlived@tindrel.test", "secret123");
    QVERIFY(account.valid());
    const auto lookup = cloud_.postJson(cloud_.identityUrl("accounts:lookup"), {{"idToken", account.idToken}});
    QCOMPARE(lookup.status, 200);
    const QJsonObject user = lookup.object().value("users").toArray().first().toObject();
    QCOMPARE(user.value("localId").toString(), account.uid);
    QCOMPARE(user.value("email").toString(), QString("shortlived@tindrel.test"));
    QCOMPARE(cloud_.postJson(cloud_.identityUrl("accounts:delete"), {{"idToken", account.idToken}}).status, 200);
    // The address and password are those of the deleted account. The answer must be that the
    // address is unknown, not that the password is wrong.
    QCOMPARE(code(cloud_.postJson(cloud_.identityUrl("accounts:signInWithPassword"),
                                  {{"email", "shortlived@tindrel.test"}, {"password", "secret123"}})),
             QString("EMAIL_NOT_FOUND"));
    // Deleting the account must also end its refresh token, which could otherwise still be
    // exchanged for ID tokens.
    const auto refresh =
        cloud_.postJson(cloud_.tokenUrl(), {{"grant_type", "refresh_token"}, {"refresh_token", account.refreshToken}});
    QCOMPARE(refresh.status, 400);
}

void TestCloudAuth::expiredIdToken() {
    // The offset is in milliseconds: 2 * 3600 * 1000 is two hours, past the 3600 seconds for which
    // an ID token is issued.
    QVERIFY(cloud_.setClockOffset(2 * 3600 * 1000));
    const auto r = cloud_.postJson(cloud_.identityUrl("accounts:lookup"), {{"idToken", known_.idToken}});
    // The clock is put back before the answer is compared, because a failed comparison leaves the
    // function and would keep the later tests two hours ahead.
    QVERIFY(cloud_.setClockOffset(0));
    QCOMPARE(code(r), QString("TOKEN_EXPIRED"));
}

void TestCloudAuth::passwordsAreNotStoredInClear() {
    // The password is long and unusual, so finding it in a file could hardly be chance.
    QVERIFY(cloud_.signUp("clear@tindrel.test", "Very-Distinct-Passw0rd").valid());
    cloud_.stop(); // flush everything to the files
    QDir dir(cloud_.dataDir());
    for (const QString& name : dir.entryList(QDir::Files)) {
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // On failure this prints the name of the file that holds the password.
        QVERIFY2(!f.readAll().contains("Very-Distinct-Passw0rd"), qPrintable(name));
    }
    // resetCode runs after this and needs the service again. The sign-in that follows also shows
    // that the account survived the stop, so the files searched belong to a service that really
    // stores it.
    QVERIFY(cloud_.restart());
    QVERIFY(cloud_.signIn("clear@tindrel.test", "Very-Distinct-Passw0rd").valid());
}

void TestCloudAuth::resetCode_data() {
    // Each step sends resetPassword with the e-mailed code and this newPassword ("" checks the
    // code only; a leading "late:" sends it two hours later); answers: "" for success, or the error.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<QString>("password"); // the one that signs in at the end
    QTest::newRow("check, then confirm") << QStringList{"", "new-pass-1", "new-pass-2"}
                                         << QStringList{"", "", "INVALID_OOB_CODE"} << "new-pass-1";
    // Checking alone must neither use up the code nor touch the password, so the old one still
    // signs in.
    QTest::newRow("check twice") << QStringList{"", ""} << QStringList{"", ""} << "old-password";
    // A password that is refused must leave the code unused, so the user can try a better one with
    // the same message.
    QTest::newRow("a weak password keeps the code")
        << QStringList{"12345", "new-pass-1"}
        << QStringList{"WEAK_PASSWORD : Password should be at least 6 characters", ""} << "new-pass-1";
    QTest::newRow("a used code no longer checks")
        << QStringList{"new-pass-1", ""} << QStringList{"", "INVALID_OOB_CODE"} << "new-pass-1";
    // Neither a check nor a reset may work with a code that is two hours old, and the password
    // stays as it was.
    QTest::newRow("an old code") << QStringList{"late:", "late:new-pass-1"}
                                 << QStringList{"EXPIRED_OOB_CODE", "EXPIRED_OOB_CODE"} << "old-password";
}

// Plays the row's steps in order against a single e-mailed code, comparing each answer with the
// one at the same index, then signs in with the password that should be left. In "check, then
// confirm" the first step only checks, the second sets new-pass-1, and the third fails because the
// code is used up.
void TestCloudAuth::resetCode() {
    QFETCH(QStringList, steps);
    QFETCH(QStringList, answers);
    QFETCH(QString, password);
    const QString email =
        QString("reset-%1@tindrel.test").arg(QTest::currentDataTag()).replace(' ', '-').replace(',', "");
    QVERIFY(cloud_.signUp(email, "old-password").valid());
    QCOMPARE(
        cloud_
            .postJson(cloud_.identityUrl("accounts:sendOobCode"), {{"requestType", "PASSWORD_RESET"}, {"email", email}})
            .status,
        200);
    const QString oob = cloud_.outbox().last().value("oobCode").toString();
    for (int i = 0; i < steps.size(); ++i) {
        QString newPassword = steps[i];
        // The marker is cut off before the password is used: "late:new-pass-1" sends new-pass-1
        // late, and a bare "late:" leaves an empty string, which is a late check.
        const bool late = newPassword.startsWith("late:");
        if (late) {
            newPassword.remove(0, 5);
            QVERIFY(cloud_.setClockOffset(2 * 3600 * 1000));
        }
        // Starts with the code alone. For a check, newPassword is left out entirely and not sent
        // as an empty string.
        QJsonObject body{{"oobCode", oob}};
        if (!newPassword.isEmpty())
            body.insert("newPassword", newPassword);
        const auto r = cloud_.postJson(cloud_.identityUrl("accounts:resetPassword"), body);
        // Only this one request is meant to be late. The clock goes back before the comparisons,
        // so a failing one cannot leave it moved for other rows.
        if (late)
            QVERIFY(cloud_.setClockOffset(0));
        // An empty expected answer means that there was no error message; the status and contents
        // are then checked as well.
        QCOMPARE(code(r), answers[i]);
        if (answers[i].isEmpty()) {
            QCOMPARE(r.status, 200);
            QCOMPARE(r.object().value("email").toString(), email);
            QCOMPARE(r.object().value("requestType").toString(), QString("PASSWORD_RESET"));
        }
    }
    QVERIFY(cloud_.signIn(email, password).valid());
}

QTEST_GUILESS_MAIN(TestCloudAuth)
#include "tst_cloud_auth.moc"
