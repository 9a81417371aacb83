#include "app_harness.h"

#include "core/account_server.h"
#include "core/notices.h"

#include <QTest>

using namespace tindrel;

// The sub-user account client against tindrel-cloud's account server.
class TestAccountServer : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        setNoticeHandler([this](NoticeKind kind, const QString& text) {
            if (kind == NoticeKind::Error)
                m_errors << text;
        });
    }

    void withoutSignInNothingIsSent()
    {
        m_app.signOut();
        try {
            awaitTask(ApiService::createUser("a@example.com", "secret123"));
            QFAIL("a call without a signed-in owner must fail");
        } catch (const std::runtime_error& e) {
            QCOMPARE(QString(e.what()), QString("User not logged in"));
        }
    }

    void createThenDelete()
    {
        const auto owner = m_app.cloud().createAccount();
        QCOMPARE(m_app.signIn(owner.email, "secret123"), owner.uid);
        const ApiResData created = awaitTask(ApiService::createUser("seller.one@example.com", "secret123"));
        QVERIFY(created.data);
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
        QVERIFY(awaitTask(ApiService::deleteUser(record.uid)));
        QVERIFY(!m_app.cloud().signIn("seller.one@example.com", "secret123").valid());
        QVERIFY(!awaitTask(ApiService::deleteUser("no-such-uid")));
    }

    void emailAlreadyInUseShowsItsNotice()
    {
        const auto owner = m_app.cloud().createAccount();
        QCOMPARE(m_app.signIn(owner.email, "secret123"), owner.uid);
        m_app.cloud().signUp("taken@example.com", "secret123");
        m_errors.clear();
        const ApiResData result = awaitTask(ApiService::createUser("taken@example.com", "secret123"));
        QVERIFY(!result.data);
        QCOMPARE(m_errors, QStringList{QString::fromUtf8("L'adresse e-mail est déjà utilisée par un autre compte.")});
    }

    void metadataWithoutOptionalTimesStillReads()
    {
        const auto json = parseJson(QByteArrayView("{\"userRecord\":{\"uid\":\"u\",\"email\":\"e@x.com\",\"emailVerified\":false,"
                                               "\"disabled\":false,\"metadata\":{\"creationTime\":\"t\"},"
                                               "\"tokensValidAfterTime\":\"t\",\"providerData\":[]}}"));
        QVERIFY(json);
        const FbDataApi data = FbDataApi::fromJson(*json);
        QVERIFY(data.userRecord.metadata.lastSignInTime.is_null());
        QCOMPARE(data.userRecord.metadata.creationTime, QString("t"));
    }

    void incompleteRecordIsRefused()
    {
        const auto json = parseJson(QByteArrayView("{\"userRecord\":{\"uid\":\"u\",\"email\":\"e@x.com\"}}"));
        QVERIFY(json);
        QVERIFY_THROWS_EXCEPTION(ApiFormatError, FbDataApi::fromJson(*json));
    }

private:
    AppHarness m_app;
    QStringList m_errors;
};

QTEST_MAIN(TestAccountServer)
#include "tst_account_server.moc"
