/*
 * Runs the sub-user service end to end against the cloud fixture: creating, updating and deleting
 * an account together with its shop copy and its entry in the shared index. Each test starts with
 * a new owner, calls the service through awaitTask, then reads the shop copy with the owner's
 * token and the index with admin access. Injected faults lose, delay or refuse one step, and the
 * tests then check which failure is reported and what is left stored. After a lost answer the same
 * call is repeated, for a create with the pending state of the first result.
 */
#include "app_harness.h"
#include "core/http/cloud_request.h"
#include "core/notices.h"
#include "core/session.h"
#include "screens/user_role/user_role_service.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace tindrel;
using namespace std::chrono_literals;

namespace {

// Leaves the address, shop id and account id unset: createSubUser fills them in the stored copies,
// while tests that look a role up must set the address themselves.
UserRoleModel salesOnly(const QString& title) {
    UserRoleModel r;
    r.userTitle = title;
    r.userRoleName = QString("Vendeur");
    r.salePermission = true;
    r.salesListPermission = true;
    return r;
}

} // namespace

// Sub-user accounts and their two role copies, against tindrel-cloud.
class TestUserRoleService : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        // Must stay below the 3000 ms delay of the injected faults, or a late answer would arrive
        // in time and the late rows would no longer see NoAnswer.
        CloudRequest::config().timeout = 1500ms; // a late answer below comes after 3 s
        CloudRequest::config().connectionRetryPause = 50ms;
        // Collects the notices so that a test can check that the service raised none.
        setNoticeHandler([this](NoticeKind, const QString& text) { m_notices << text; });
    }

    // Qt Test runs this before each test function and each data row. A new owner starts with an
    // empty role list, which is why tests can expect exactly one entry after one create. The index
    // is shared between owners, so it is searched by address instead of being counted whole.
    void init() {
        QVERIFY(m_app.cloud().resetControl());
        m_owner = m_app.signInNewOwner();
        QVERIFY2(m_owner.valid(), qPrintable(m_app.errorString()));
    }

    void cardPermissionsInOrder() {
        // The list is checked by size and by both ends, so adding, dropping or moving a right at
        // either end shows here.
        UserRoleModel r;
        setAllPermissions(r, true, false);
        const auto pairs = userPermissions(r);
        QCOMPARE(pairs.size(), 15);
        QCOMPARE(pairs.first().first, QString("Ventes"));
        QCOMPARE(pairs.last().first, QString("Profil"));
        for (const auto& p : pairs)
            QVERIFY(p.second);

        // These two flags have no pair in the list: setting them leaves all the listed rights off.
        UserRoleModel articlesOnly;
        articlesOnly.articlePermission = true;
        articlesOnly.purchaseArticleListPermission = true;
        for (const auto& p : userPermissions(articlesOnly))
            QVERIFY(!p.second);
    }

    // With these arguments setAllPermissions leaves purchaseArticleListPermission off while the
    // other two article rights come on. Turning one right off afterwards does not disturb the
    // rest.
    void allThenOneOff() {
        UserRoleModel r;
        setAllPermissions(r, true, false);
        r.salePermission = false;
        QVERIFY(!r.purchaseArticleListPermission);
        QVERIFY(r.articlePermission && r.purchaseArticlePermission);
        QVERIFY(grantsAnyPermission(r));

        // This flag alone does not count as a granted right, so a role holding nothing else is
        // treated as empty.
        UserRoleModel onlyArticleList;
        onlyArticleList.purchaseArticleListPermission = true;
        QVERIFY(!grantsAnyPermission(onlyArticleList));
    }

    // An empty message means that the value is accepted. The "other" column is used only by the
    // confirmation row, where it holds the password to compare with.
    void fieldChecks_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("other");
        QTest::addColumn<QString>("message");
        QTest::newRow("empty e-mail") << "email"
                                      << ""
                                      << "" << QString::fromUtf8("L'e-mail ne peut pas être vide");
        QTest::newRow("no at sign") << "email"
                                    << "abc"
                                    << ""
                                    << "Veuillez entrer un email valide";
        // The check asks for little more than an at sign: a@b passes although it has no dot.
        QTest::newRow("any at sign") << "email"
                                     << "a@b"
                                     << ""
                                     << "";
        // The password rows walk the limits: 3 characters get the "longer" message, 4 and 5 the
        // "too weak" one, and 6 are accepted.
        QTest::newRow("three characters") << "password"
                                          << "abc"
                                          << ""
                                          << "Veuillez entrer un mot de passe plus grand";
        QTest::newRow("four characters") << "password"
                                         << "abcd"
                                         << ""
                                         << QString::fromUtf8(
                                                "Le mot de passe est trop faible (6 caractères minimum).");
        QTest::newRow("five characters") << "password"
                                         << "abcde"
                                         << ""
                                         << QString::fromUtf8(
                                                "Le mot de passe est trop faible (6 caractères minimum).");
        QTest::newRow("six characters") << "password"
                                        << "abcdef"
                                        << ""
                                        << "";
        // Abcd against abcd fails, so the comparison is case sensitive.
        QTest::newRow("confirmation case differs") << "confirm"
                                                   << "Abcd"
                                                   << "abcd"
                                                   << "Mot de passe and confirm password does not match";
        // Two spaces count as empty, so a title needs a visible character.
        QTest::newRow("empty title") << "title"
                                     << "  "
                                     << ""
                                     << QString::fromUtf8("Le titre ou nom de l'utilisateur ne peut pas être vide");
    }

    void fieldChecks() {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, other);
        QFETCH(QString, message);
        QString got;
        // For a confirmation the password goes first and the repeated value second. A field name
        // that matches no branch falls through to the title check.
        if (field == "email")
            got = checkRoleEmail(value);
        else if (field == "password")
            got = checkRolePassword(value);
        else if (field == "confirm")
            got = checkRolePasswordConfirmation(other, value);
        else
            got = checkRoleTitle(value);
        QCOMPARE(got, message);
    }

    void createStoresBothCopiesWithoutThePassword() {
        // The spaces and capitals are deliberate: the address must come out trimmed and in lower
        // case in both copies and in the account itself.
        QVERIFY(awaitTask(createSubUser("  Vendeur.Un@Example.com ", "motdepasse", salesOnly("Awa"))).ok());
        const QJsonObject own = node(m_owner.uid + "/User Role", m_owner.idToken);
        QCOMPARE(own.size(), 1);
        const QJsonObject role = own.begin().value().toObject();
        QCOMPARE(role.value("email").toString(), QString("vendeur.un@example.com"));
        QCOMPARE(role.value("databaseId").toString(), m_owner.uid);
        QVERIFY(!role.value("userUid").toString().isEmpty());
        // Searches the whole serialized text, so the password would be found under whatever key it
        // was stored.
        QVERIFY(!QJsonDocument(own).toJson().contains("motdepasse"));
        // The index is read with admin access, past the rules that bind the owner's token.
        const QByteArray shared = m_app.cloud().adminGet("Admin Panel/User Role");
        QVERIFY(shared.contains("vendeur.un@example.com"));
        QVERIFY(!shared.contains("motdepasse"));
        // Signing in with the normalized address shows that the account was made under it, not
        // under the text as typed.
        QVERIFY(m_app.cloud().signIn("vendeur.un@example.com", "motdepasse").valid());
    }

    // A step is stored but its answer is lost or late. Whatever the step, the press ends
    // as "no answer" (or done, when the request helper's own retry found out), never as a
    // refusal; the next press, given what the first left, ends the sub-user; one account,
    // one shop copy and one index entry, naming that account.
    void lostAnswerThenSecondPressStoresEachOnce_data() {
        // Three steps times two ways of losing the answer give six rows. In both ways the server
        // has applied the request; what differs is whether the answer is dropped or comes after
        // the client's timeout.
        QTest::addColumn<QString>("step");
        QTest::addColumn<QString>("action");
        QTest::newRow("index copy, answer dropped") << "index"
                                                    << "apply-then-drop";
        QTest::newRow("index copy, answer late") << "index"
                                                 << "apply-then-delay";
        QTest::newRow("shop copy, answer dropped") << "shop"
                                                   << "apply-then-drop";
        QTest::newRow("shop copy, answer late") << "shop"
                                                << "apply-then-delay";
        QTest::newRow("account, answer dropped") << "account"
                                                 << "apply-then-drop";
        QTest::newRow("account, answer late") << "account"
                                              << "apply-then-delay";
    }

    void lostAnswerThenSecondPressStoresEachOnce() {
        QFETCH(QString, step);
        QFETCH(QString, action);
        // The 3000 ms delay is twice the client's 1500 ms timeout, so the client gives up on a
        // request that the server has carried out.
        QJsonObject fault{{"action", action}, {"delayMs", 3000}, {"times", 0}};
        if (step == "account") {
            fault.insert("service", "accounts");
            fault.insert("method", "POST");
            fault.insert("match", "/create-user");
        } else {
            // Both copies are PUT requests to the database, so only the path tells them apart: the
            // shared index or this owner's own list.
            fault.insert("service", "database");
            fault.insert("method", "PUT");
            fault.insert("match", step == "index" ? QString("Admin Panel/User Role/") : m_owner.uid + "/User Role/");
        }
        // A positive result means that the fault was registered; without this check the test could
        // pass with nothing injected.
        QVERIFY(m_app.cloud().addFault(fault) > 0);
        const QString email = uniqueEmail("perdu");
        const RoleChange first = awaitTask(createSubUser(email, "motdepasse", salesOnly("Perdu")));
        QCOMPARE(first.failure, RoleChange::Failure::NoAnswer);
        // The result must carry the pending account, because the second press is built on it, and
        // the text must tell the user to press the button again.
        QVERIFY(first.pending.accountPending());
        QVERIFY(roleChangeText(first).contains(QString::fromUtf8("appuyez de nouveau sur « Créer »")));
        QVERIFY(m_app.cloud().clearFaults());
        // 3200 ms outlasts the 3000 ms delay, so the second press does not overlap with an answer
        // still on its way. The account step waits in both its rows; a dropped answer to a copy
        // needs no wait.
        QTest::qWait(step == "account" || action == "apply-then-delay" ? 3200 : 0); // late answers all in

        const RoleChange second = awaitTask(createSubUser(email, "motdepasse", salesOnly("Perdu"), first.pending));
        QVERIFY2(second.ok(), qPrintable(roleChangeText(second)));

        // The uid from signing in is the reference for both copies: a second account made by the
        // second press would leave one of them naming the wrong uid.
        const CloudFixture::Account account = m_app.cloud().signIn(email, "motdepasse");
        QVERIFY(account.valid());
        const QJsonObject own = node(m_owner.uid + "/User Role", m_owner.idToken);
        QCOMPARE(own.size(), 1);
        QCOMPARE(own.begin().value().toObject().value("userUid").toString(), account.uid);
        const QList<QJsonObject> shared = sharedEntries(email);
        QCOMPARE(shared.size(), 1);
        QCOMPARE(shared.first().value("userUid").toString(), account.uid);
        QCOMPARE(shared.first().value("userTitle").toString(), QString("Perdu"));
    }

    // The form changed between the presses: the entry of the first is replaced, not doubled.
    void secondPressAfterAnEditReplacesTheIndexEntry() {
        // Only the index write loses its answer. The entry is stored with the first title, but the
        // client cannot know that.
        QVERIFY(m_app.cloud().addFault(QJsonObject{{"service", "database"},
                                                   {"method", "PUT"},
                                                   {"match", "Admin Panel/User Role/"},
                                                   {"action", "apply-then-drop"},
                                                   {"times", 0}}) > 0);
        const RoleChange first = awaitTask(createSubUser("edite@example.com", "motdepasse", salesOnly("Awa")));
        QCOMPARE(first.failure, RoleChange::Failure::NoAnswer);
        QVERIFY(m_app.cloud().clearFaults());
        UserRoleModel edited = salesOnly("Awa K.");
        edited.stockPermission = true;
        // The form differs but the pending state is that of the first press, which ties the edited
        // role to the entry already written.
        QVERIFY(awaitTask(createSubUser("edite@example.com", "motdepasse", edited, first.pending)).ok());
        const QList<QJsonObject> shared = sharedEntries("edite@example.com");
        // One entry with the new title and the added right means that the first was overwritten; a
        // second key would give two.
        QCOMPARE(shared.size(), 1);
        QCOMPARE(shared.first().value("userTitle").toString(), QString("Awa K."));
        QCOMPARE(shared.first().value("stockPermission").toBool(), true);
        QCOMPARE(node(m_owner.uid + "/User Role", m_owner.idToken).size(), 1);
    }

    // An account of this shop left unfinished (a create whose answer was lost, the dialog then
    // closed: no role, or only one copy) is finished by a create with its address and password.
    void unfinishedSubUserIsTakenUp_data() {
        // The value says which copy exists before the create; with an empty one the account has no
        // role at all.
        QTest::addColumn<QString>("left");
        QTest::newRow("no copy") << "";
        QTest::newRow("shop copy only") << "shop";
        QTest::newRow("index copy only") << "index";
    }

    void unfinishedSubUserIsTakenUp() {
        QFETCH(QString, left);
        // The fixture makes the account directly, without the service, so no role is written with
        // it.
        const CloudFixture::Account orphan = m_app.cloud().createSubUser(m_owner, "motdepasse");
        QVERIFY(orphan.valid());
        // The old title differs from the one sent later, so a leftover copy can be told from a
        // replaced one. The ids are set by hand because the service, which would fill them, is not
        // used here.
        UserRoleModel old = salesOnly("Ancien");
        old.email = orphan.email;
        old.databaseId = m_owner.uid;
        old.userUid = orphan.uid;
        const QByteArray half = dumpJson(old.toJson());
        if (left == "shop")
            QCOMPARE(
                m_app.cloud().put(m_app.cloud().dbUrl(m_owner.uid + "/User Role/half", m_owner.idToken), half).status,
                200);
        // The index entry is written with admin access, whereas the shop copy above goes through
        // the owner's own token.
        if (left == "index")
            QVERIFY(m_app.cloud().adminPut("Admin Panel/User Role/half", half));

        // No pending state is passed, as after the dialog was closed: the account has to be
        // recognised from its address and password alone.
        const RoleChange change = awaitTask(createSubUser(orphan.email, "motdepasse", salesOnly("Repris")));
        QVERIFY2(change.ok(), qPrintable(roleChangeText(change)));
        const QJsonObject own = node(m_owner.uid + "/User Role", m_owner.idToken);
        // Still one entry, even when a copy already stood under the key "half", and it names the
        // existing account instead of a new one.
        QCOMPARE(own.size(), 1);
        QCOMPARE(own.begin().value().toObject().value("userUid").toString(), orphan.uid);
        QCOMPARE(own.begin().value().toObject().value("userTitle").toString(), QString("Repris"));
        const QList<QJsonObject> shared = sharedEntries(orphan.email);
        QCOMPARE(shared.size(), 1);
        QCOMPARE(shared.first().value("userTitle").toString(), QString("Repris"));
    }

    void failedRoleWriteRemovesTheAccount() {
        // Here the server answers with a clear 500, unlike a lost answer. The service knows that
        // the write failed, so it reports RoleNotStored and undoes the create instead of leaving
        // it pending.
        QVERIFY(m_app.cloud().addFault(QJsonObject{{"service", "database"},
                                                   {"method", "PUT"},
                                                   {"match", "Admin Panel"},
                                                   {"action", "status"},
                                                   {"status", 500}}) > 0);
        const RoleChange change = awaitTask(createSubUser("orphan@example.com", "motdepasse", salesOnly("X")));
        QCOMPARE(change.failure, RoleChange::Failure::RoleNotStored);
        QVERIFY(m_app.cloud().clearFaults());
        // The account is made before its role is written, so it must be removed again; otherwise
        // the address would stay taken by an account without a role.
        QVERIFY(!m_app.cloud().signIn("orphan@example.com", "motdepasse").valid());
        QVERIFY(node(m_owner.uid + "/User Role", m_owner.idToken).isEmpty());
    }

    // An address whose account is not an unfinished one of this shop is refused, nothing written.
    void emailInUseIsRefusedWithItsText_data() {
        // The password column is that of the existing account, while the create below uses
        // "motdepasse" throughout. The first row therefore differs and the others match, which
        // shows that a matching password is not enough to take an account over.
        QTest::addColumn<QString>("holder");
        QTest::addColumn<QString>("password");
        QTest::newRow("an owner's, other password") << "owner"
                                                    << "secret123";
        QTest::newRow("an owner's, same password") << "owner"
                                                   << "motdepasse";
        QTest::newRow("another shop's sub-user, same password") << "other shop"
                                                                << "motdepasse";
        QTest::newRow("this shop's sub-user with its role, same password") << "this shop"
                                                                           << "motdepasse";
    }

    void emailInUseIsRefusedWithItsText() {
        QFETCH(QString, holder);
        QFETCH(QString, password);
        QString email = uniqueEmail("busy");
        // The number of role copies expected after the refusal: 0, or 1 when the set-up itself
        // stores a role in this shop.
        int rolesBefore = 0;
        if (holder == "owner") {
            QVERIFY(m_app.cloud().signUp(email, password).valid());
        } else if (holder == "other shop") {
            const CloudFixture::Account other = m_app.cloud().createAccount();
            email = m_app.cloud().createSubUser(other, password).email;
        } else {
            // This sub-user is complete, with both copies stored, so it must be refused and not
            // taken up as unfinished.
            QVERIFY(awaitTask(createSubUser(email, password, salesOnly("Awa"))).ok());
            rolesBefore = 1;
        }
        // Drops whatever the set-up raised, so the check below covers only the refused create.
        m_notices.clear();
        const RoleChange change = awaitTask(createSubUser(email, "motdepasse", salesOnly("X")));
        QCOMPARE(change.failure, RoleChange::Failure::EmailInUse);
        QCOMPARE(roleChangeText(change), QString::fromUtf8("L'adresse e-mail est déjà utilisée par un autre compte."));
        QVERIFY(!change.pending.accountPending()); // the fields are free again
        QVERIFY(m_notices.isEmpty());              // the screen shows it, never the write
        // Comparing with the earlier count catches both a copy written by mistake and the loss of
        // the existing one.
        QCOMPARE(node(m_owner.uid + "/User Role", m_owner.idToken).size(), rolesBefore);
        QCOMPARE(sharedEntries(email).size(), rolesBefore);
    }

    // A refusal of the account server reaches the dialog as a French text, whatever its cause.
    void accountServerRefusalIsInFrench_data() {
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        // Four characters are below the minimum of six. The service is called directly, without
        // the dialog's field checks, so the refusal has to come back through its result.
        QTest::newRow("short password") << "short@example.com"
                                        << "abcd"
                                        << QString::fromUtf8("Le mot de passe est trop faible (6 caractères minimum).");
        QTest::newRow("malformed address") << "a@b@c"
                                           << "motdepasse" << QString::fromUtf8("L'adresse e-mail n'est pas valide.");
    }

    void accountServerRefusalIsInFrench() {
        QFETCH(QString, email);
        QFETCH(QString, password);
        QFETCH(QString, message);
        const RoleChange change = awaitTask(createSubUser(email, password, salesOnly("X")));
        QCOMPARE(change.failure, RoleChange::Failure::AccountRefused);
        QCOMPARE(roleChangeText(change), message);
        // A refused account must leave no role behind in the shop.
        QVERIFY(node(m_owner.uid + "/User Role", m_owner.idToken).isEmpty());
    }

    void updateWritesBothCopies() {
        QVERIFY(awaitTask(createSubUser("edit.me@example.com", "motdepasse", salesOnly("Awa"))).ok());
        UserRoleModel role = salesOnly("Awa");
        // Both key lookups go by the address, which salesOnly leaves unset.
        role.email = "edit.me@example.com";
        const auto sharedKey = awaitTask(findSharedRoleKey(role));
        const auto shopKey = awaitTask(findShopRoleKey(role));
        // The shop copy and the index entry each have their own key, and the update needs both, so
        // a failed lookup must stop the test before they are dereferenced.
        QVERIFY(sharedKey && shopKey);

        role.userTitle = "Awa K.";
        // An empty role name has to replace the stored "Vendeur", not be skipped as if unchanged.
        role.userRoleName = QString("");
        role.stockPermission = true;
        QVERIFY(awaitTask(updateSubUser(*shopKey, *sharedKey, role)).ok());
        const QJsonObject own = node(m_owner.uid + "/User Role/" + *shopKey, m_owner.idToken);
        QCOMPARE(own.value("userTitle").toString(), QString("Awa K."));
        QCOMPARE(own.value("stockPermission").toBool(), true);
        QCOMPARE(own.value("userRoleName").toString(), QString(""));
        QCOMPARE(own.value("email").toString(), QString("edit.me@example.com")); // left as it was
        // The index entry is read separately, since an update that reached only the shop copy
        // would pass the checks above.
        const QJsonObject shared =
            QJsonDocument::fromJson(m_app.cloud().adminGet("Admin Panel/User Role/" + *sharedKey)).object();
        QCOMPARE(shared.value("userTitle").toString(), QString("Awa K."));

        // The keys are still valid here, so the blank title alone causes the refusal.
        role.userTitle = " ";
        QCOMPARE(awaitTask(updateSubUser(*shopKey, *sharedKey, role)).failure, RoleChange::Failure::EmptyTitle);
    }

    void sharedKeyNeedsTheSameShop() {
        // Another owner's role with the same e-mail is never this shop's.
        const auto other = m_app.cloud().createAccount();
        // Same address but another shop's id: matching on the address alone would return this key.
        const QByteArray foreign = "{\"email\":\"same@example.com\",\"databaseId\":\"" + other.uid.toUtf8() + "\"}";
        QVERIFY(m_app.cloud().adminPut("Admin Panel/User Role/foreignKey", foreign));
        UserRoleModel role;
        role.email = "same@example.com";
        // The role passed in names no shop, and the other owner's entry must still be rejected.
        QVERIFY(!awaitTask(findSharedRoleKey(role)));
    }

    void deleteRemovesAccountAndBothCopies() {
        QVERIFY(awaitTask(createSubUser("leaving@example.com", "motdepasse", salesOnly("Leaving"))).ok());
        UserRoleModel role;
        role.email = "leaving@example.com";
        // The key is looked up before the delete, because the lookup relies on the index entry
        // that the delete removes.
        const auto sharedKey = awaitTask(findSharedRoleKey(role));
        QVERIFY(sharedKey);
        const QJsonObject own = node(m_owner.uid + "/User Role", m_owner.idToken);
        // The delete needs the key of the shop copy as well as the account id. The shop holds
        // exactly one entry at this point, so the first is the right one.
        role.keyId = own.begin().key();
        role.userUid = own.begin().value().toObject().value("userUid").toString();

        QVERIFY(awaitTask(deleteSubUser(*sharedKey, role)).ok());
        QVERIFY(!m_app.cloud().signIn("leaving@example.com", "motdepasse").valid());
        QVERIFY(node(m_owner.uid + "/User Role", m_owner.idToken).isEmpty());
        QVERIFY(!m_app.cloud().adminGet("Admin Panel/User Role").contains("leaving@example.com"));

        // Without an account id there is nothing to delete on the account server, so the call ends
        // with NoAccountId.
        UserRoleModel unknown;
        unknown.keyId = QString("k");
        QCOMPARE(awaitTask(deleteSubUser(*sharedKey, unknown)).failure, RoleChange::Failure::NoAccountId);
    }

    // The account is deleted but the answer is lost: a second press deletes the role copies.
    void lostAnswerToTheAccountDeleteThenSecondPress() {
        const QString email = uniqueEmail("depart");
        QVERIFY(awaitTask(createSubUser(email, "motdepasse", salesOnly("Depart"))).ok());
        UserRoleModel role;
        role.email = email;
        const auto sharedKey = awaitTask(findSharedRoleKey(role));
        QVERIFY(sharedKey);
        const QJsonObject own = node(m_owner.uid + "/User Role", m_owner.idToken);
        role.keyId = own.begin().key();
        role.userUid = own.begin().value().toObject().value("userUid").toString();

        // The fault names no method and is matched on the path. The account is deleted, but the
        // client gets no answer.
        QVERIFY(m_app.cloud().addFault(QJsonObject{
                    {"service", "accounts"}, {"match", "/delete-user"}, {"action", "apply-then-drop"}, {"times", 0}}) >
                0);
        QCOMPARE(awaitTask(deleteSubUser(*sharedKey, role)).failure, RoleChange::Failure::NoAnswer);
        QVERIFY(m_app.cloud().clearFaults());
        // Confirms that the account is already gone, so the second press meets a missing account
        // and not a live one.
        QVERIFY(!m_app.cloud().signIn(email, "motdepasse").valid());

        // Same key and same role as before: an account that no longer exists must not stop the
        // copies from being removed.
        QVERIFY(awaitTask(deleteSubUser(*sharedKey, role)).ok());
        QVERIFY(node(m_owner.uid + "/User Role", m_owner.idToken).isEmpty());
        QCOMPARE(sharedEntries(email).size(), 0);
    }

    void refusedAccountDeleteKeepsTheRole() {
        const QString email = uniqueEmail("reste");
        QVERIFY(awaitTask(createSubUser(email, "motdepasse", salesOnly("Reste"))).ok());
        UserRoleModel role;
        role.email = email;
        const auto sharedKey = awaitTask(findSharedRoleKey(role));
        QVERIFY(sharedKey);
        const QJsonObject own = node(m_owner.uid + "/User Role", m_owner.idToken);
        role.keyId = own.begin().key();
        role.userUid = own.begin().value().toObject().value("userUid").toString();
        // The first delete request is answered with 403, a definite refusal and not a lost answer,
        // so the result is AccountKept where the test above gets NoAnswer.
        QVERIFY(m_app.cloud().failNth("accounts", "/delete-user", 1, 403) > 0);
        const RoleChange change = awaitTask(deleteSubUser(*sharedKey, role));
        QCOMPARE(change.failure, RoleChange::Failure::AccountKept);
        // The status of the server's answer is carried into the text, here 403.
        QCOMPARE(roleChangeText(change),
                 QString::fromUtf8("Le serveur des comptes a refusé la suppression du compte (403)."));
        // Both copies must stay while the account does; removing them would leave an account that
        // can sign in but has no role.
        QCOMPARE(node(m_owner.uid + "/User Role", m_owner.idToken).size(), 1);
        QCOMPARE(sharedEntries(email).size(), 1);
    }

private:
    // Reads with the given token, so the access rules apply. A path that holds nothing gives an
    // empty object, which the isEmpty checks rely on.
    QJsonObject node(const QString& path, const QString& token) {
        return m_app.cloud().get(m_app.cloud().dbUrl(path, token)).object();
    }

    // The counter belongs to the test object and runs on across data rows, so the first two calls
    // with "perdu" and no others between give perdu.1 and perdu.2. A repeated address could meet
    // an account or index entry from an earlier row.
    QString uniqueEmail(const QString& name) { return QString("%1.%2@example.com").arg(name).arg(++m_emails); }

    // The index entries for an address, read past the access rules.
    QList<QJsonObject> sharedEntries(const QString& email) {
        // Reads the whole index and filters it here, so duplicates under different keys are all
        // returned. The match is exact, so the address must be given in lower case, as it is
        // stored.
        const QJsonObject all = QJsonDocument::fromJson(m_app.cloud().adminGet("Admin Panel/User Role")).object();
        QList<QJsonObject> out;
        for (auto it = all.begin(); it != all.end(); ++it) {
            if (it.value().toObject().value("email").toString() == email)
                out.append(it.value().toObject());
        }
        return out;
    }

    AppHarness m_app;
    CloudFixture::Account m_owner;
    // Filled by the handler set in initTestCase and not emptied between tests, so a test that
    // checks it must clear it first.
    QStringList m_notices;
    int m_emails = 0;
};

QTEST_MAIN(TestUserRoleService)
#include "tst_user_role_service.moc"
