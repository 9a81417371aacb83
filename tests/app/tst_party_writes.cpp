/*
 * Awaits the PartyWrites coroutines against a local cloud, then reads the database back over HTTP
 * and compares the stored JSON, so a reported success without the matching data fails. One
 * account, signed in once, serves all cases; its whole subtree is emptied before each case or data
 * row, so a case seeds what it needs itself. A fault has to be armed after the seeding writes and
 * before the call under test, because it picks its victim by HTTP method and path. The session's
 * user role is the other shared state, and it is put back after each case.
 */
#include "app_harness.h"
#include "core/http/cloud_request.h"
#include "core/session.h"
#include "model/party_rules.h"
#include "repository/exact_writes.h"
#include "repository/party_writes.h"

#include <QJsonArray>
#include <QTest>

using namespace tindrel;
using namespace std::chrono_literals;

// The party writes against tindrel-cloud: the create stored once whatever
// happens to its answer, the edit and its carry-over into sales or purchases,
// the delete that reports success only for an entry found and deleted.
class TestPartyWrites : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        m_account = m_app.signInNewOwner();
        QVERIFY2(m_account.valid(), qPrintable(m_app.errorString()));
        // Has to stay below the 2500 ms delay of the "late" row. With a longer timeout the delayed
        // answer would arrive normally and that row would no longer test a lost answer.
        CloudRequest::config().timeout = 1500ms;
        CloudRequest::config().connectionRetryPause = 50ms;
    }

    // Qt Test runs this before each test function and again before each data row. The control
    // state is reset first, so that a fault left by a case that stopped early cannot hit the
    // delete that follows.
    void init() {
        QVERIFY(m_app.cloud().resetControl());
        // The empty path addresses the root of the account, so customers, sales and purchases all
        // go at once.
        QCOMPARE(m_app.cloud().del(url("")).status, 200);
    }

    // Runs even when a check made the test return early. The role belongs to the session, not to
    // this class, so without this a failure in subUserWithoutPartiesMayNotDelete would leave the
    // following cases without the parties permission.
    void cleanup() { session().finalUserRoleModel = UserRoleModel::ownerRole(); }

    // The first row is the plain case. In the other two the server stores the party but the client
    // gets no answer in time, so it cannot tell from the exchange whether the write took place.
    void createStoresOnce_data() {
        QTest::addColumn<QString>("fault");
        QTest::newRow("answered") << "";
        QTest::newRow("applied then dropped") << "drop";
        QTest::newRow("applied then late") << "late";
    }
    // The caller makes the key before the first attempt. Repeating the write then lands on the
    // same node, where a key chosen by the server would add a second party. In the fault rows the
    // first call must also recover by itself and report success.
    void createStoresOnce() {
        QFETCH(QString, fault);
        if (fault == "drop")
            QVERIFY(m_app.cloud().applyThenDrop("PUT", "Customers") > 0);
        else if (fault == "late")
            QVERIFY(m_app.cloud().applyThenDelay("PUT", "Customers", 2500) > 0);
        const CustomerModel party = awa("1500");
        const QString key = ExactWrites::newKey();
        const WriteResult first = awaitTask(PartyWrites::createParty(party, key));
        QVERIFY(first.ok());
        QCOMPARE(first.key, key);
        // A second press of the same form: the same key, still one party.
        QVERIFY(awaitTask(PartyWrites::createParty(party, key)).ok());
        // Comparing the whole key list checks two things at once: the party is stored under the
        // caller's key, and no second entry exists beside it.
        const QJsonObject node = m_app.cloud().get(url("Customers")).object();
        QCOMPARE(node.keys(), QStringList{key});
        const QJsonObject stored = node.value(key).toObject();
        // Balances are stored as JSON strings. QJsonValue compares type as well as content, so a
        // stored number 1500 would fail here.
        for (const char* field : {"due", "openingBalance", "remainedBalance"})
            QCOMPARE(stored.value(field), QJsonValue("1500"));
        QCOMPARE(stored.value("phoneNumber"), QJsonValue("0700000001"));
        QCOMPARE(stored.value("type"), QJsonValue("Détaillant"));
    }

    void createRefusedIsAFailure_data() { refusals(); }
    void createRefusedIsAFailure() {
        QFETCH(int, status);
        // Only the first PUT is refused. If createParty tried again after a refusal, the second
        // PUT would go through, and both the outcome and the empty node checked below would
        // differ.
        fail("PUT", "Customers", status);
        const WriteResult result = awaitTask(PartyWrites::createParty(awa("0")));
        QCOMPARE(result.outcome, WriteResult::Outcome::Refused);
        QCOMPARE(result.status, status);
        QVERIFY(m_app.cloud().get(url("Customers")).body.trimmed() == "null");
    }

    // What changes decides where the change is carried: the party's own
    // sales (customer) or purchases (supplier), found by the former phone.
    void editCarriesOver_data() {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("newName");
        QTest::addColumn<QString>("newPhone");
        QTest::addColumn<QString>("carriedNode"); // empty: nothing carried
        // The phone stays the same here, so the sales still match the former number and only their
        // name changes.
        QTest::newRow("customer name") << "Détaillant"
                                       << "Awa K."
                                       << "0700000001"
                                       << "Sales Transition";
        QTest::newRow("customer phone") << "Grossiste"
                                        << "Awa"
                                        << "0700000099"
                                        << "Sales Transition";
        // The type alone decides the node: the same phone change as in the row above goes to the
        // purchases for a supplier.
        QTest::newRow("supplier phone") << "Fournisseur"
                                        << "Awa"
                                        << "0700000099"
                                        << "Purchase Transition";
        // Trade records hold the name and phone of the party but not the address, so there is
        // nothing to carry and the expected count is 0.
        QTest::newRow("address only") << "Détaillant"
                                      << "Awa"
                                      << "0700000001"
                                      << "";
    }
    void editCarriesOver() {
        QFETCH(QString, type);
        QFETCH(QString, newName);
        QFETCH(QString, newPhone);
        QFETCH(QString, carriedNode);
        // Both trade nodes get identical entries, so a change carried into the wrong one shows up.
        seedTrades();
        // The stored due is 2500 while the form below holds "0". The two differ on purpose: an
        // edit that wrote back the whole model would turn 2500 into "0" and fail the check on due.
        QCOMPARE(m_app.cloud()
                     .put(url("Customers/c1"), QString("{\"customerName\":\"Awa\",\"phoneNumber\":\"0700000001\","
                                                       "\"type\":\"%1\",\"due\":\"2500\",\"openingBalance\":\"100\","
                                                       "\"remainedBalance\":\"100\"}")
                                                   .arg(type)
                                                   .toUtf8())
                     .status,
                 200);
        CustomerModel former = awa("100");
        former.type = type;
        former.dueAmount = "0"; // as an old list showed it: never written back
        CustomerModel edited = former;
        edited.customerName = newName;
        edited.phoneNumber = newPhone;
        edited.customerAddress = "Rue 12";
        // Both versions are needed: the former one supplies the phone under which the trades are
        // still filed, and the difference between the two tells whether anything has to be
        // carried.
        const PartyWrites::PartyEditResult result = awaitTask(PartyWrites::editParty("c1", former, edited));
        QVERIFY(result.ok());
        const QJsonObject party = m_app.cloud().get(url("Customers/c1")).object();
        QCOMPARE(party.value("customerName").toString(), newName);
        QCOMPARE(party.value("phoneNumber").toString(), newPhone);
        QCOMPARE(party.value("customerAddress").toString(), QString("Rue 12"));
        QCOMPARE(party.value("due"), QJsonValue("2500"));
        QCOMPARE(party.value("remainedBalance"), QJsonValue("100"));
        for (const QString node : {"Sales Transition", "Purchase Transition"}) {
            const QJsonObject entries = m_app.cloud().get(url(node)).object();
            // In the "address only" row carriedNode is empty and equals neither name, so both
            // nodes are expected to be unchanged.
            const bool carried = node == carriedNode;
            for (const QString key : {"t1", "t2"}) {
                const QJsonObject e = entries.value(key).toObject();
                QCOMPARE(e.value("customerPhone").toString(), carried ? newPhone : QString("0700000001"));
                QCOMPARE(e.value("customerName").toString(), carried ? newName : QString("Awa"));
            }
            // Another party's records are never touched.
            QCOMPARE(entries.value("t3").toObject().value("customerPhone").toString(), QString("0700000002"));
        }
        // Counts trade entries, not nodes: t1 and t2 match the former phone, t3 does not, which
        // gives 2.
        QCOMPARE(result.carried, carriedNode.isEmpty() ? 0 : 2);
    }

    // A carried PATCH refused: a failure, and the same save again does the rest.
    void editCarryOverRefusedThenResumed() {
        seedTrades();
        QCOMPARE(m_app.cloud().put(url("Customers/c1"), "{\"phoneNumber\":\"0700000001\"}").status, 200);
        // The fourth argument refuses the second matching PATCH. The party's own PATCH goes to
        // Customers and is not counted, so t1 or t2 is updated first and the other one is refused.
        fail("PATCH", "Sales Transition", 503, 2);
        const CustomerModel former = awa("0");
        CustomerModel edited = former;
        edited.phoneNumber = "0700000099";
        const PartyWrites::PartyEditResult first = awaitTask(PartyWrites::editParty("c1", former, edited));
        // The party is already saved when the carry-over fails. The overall ok() must still be
        // false, or the user would not know to save again.
        QVERIFY(first.party.ok());
        QVERIFY(!first.ok());
        QCOMPARE(first.carryOver.status, 503);
        QCOMPARE(first.carried, 1);
        // The same former version is passed again, still with 0700000001. The sale updated in the
        // first run no longer has that phone, so just the remaining one is found and carried is 1,
        // not 2. The fault was used up by the first run.
        const PartyWrites::PartyEditResult second = awaitTask(PartyWrites::editParty("c1", former, edited));
        QVERIFY(second.ok());
        QCOMPARE(second.carried, 1);
        const QJsonObject sales = m_app.cloud().get(url("Sales Transition")).object();
        QCOMPARE(sales.value("t1").toObject().value("customerPhone").toString(), QString("0700000099"));
        QCOMPARE(sales.value("t2").toObject().value("customerPhone").toString(), QString("0700000099"));
    }

    // A refusal of the party has to end the edit. Sales renamed to "Autre" would otherwise
    // disagree with a party that kept its old name.
    void editRefusedWritesNothingElse() {
        seedTrades();
        fail("PATCH", "Customers", 401);
        const CustomerModel former = awa("0");
        CustomerModel edited = former;
        edited.customerName = "Autre";
        const PartyWrites::PartyEditResult result = awaitTask(PartyWrites::editParty("c1", former, edited));
        QCOMPARE(result.party.outcome, WriteResult::Outcome::Refused);
        QVERIFY(!result.ok());
        QCOMPARE(m_app.cloud().get(url("Sales Transition")).object().value("t1").toObject().value("customerName"),
                 QJsonValue("Awa"));
    }

    // An entry deleted since the form opened is not brought back as a party without due.
    void editOfADeletedEntryWritesNothing() {
        const CustomerModel former = awa("0");
        CustomerModel edited = former;
        edited.customerName = "Autre";
        const PartyWrites::PartyEditResult result = awaitTask(PartyWrites::editParty("gone", former, edited));
        QCOMPARE(result.party.outcome, WriteResult::Outcome::Refused);
        // A missing entry is reported as a refusal with status 404, and the null body read next
        // shows that no partial node holding just the edited fields was created.
        QCOMPARE(result.party.status, 404);
        QVERIFY(m_app.cloud().get(url("Customers")).body.trimmed() == "null");
    }

    void deleteOnlyAFoundEntry() {
        // c1 and c2 share a phone to show which one is taken. c3 holds a negative balance written
        // with a leading space.
        QCOMPARE(m_app.cloud()
                     .put(url("Customers"), "{\"c1\":{\"phoneNumber\":\"0700000001\",\"due\":\"0\"},"
                                            "\"c2\":{\"phoneNumber\":\"0700000001\",\"due\":\"0\"},"
                                            "\"c3\":{\"phoneNumber\":\"0700000003\",\"due\":\" -500\"}}")
                     .status,
                 200);
        using O = PartyWrites::PartyDeleteResult::Outcome;
        // The last entry with the phone goes, as everywhere the phone finds a party.
        PartyWrites::PartyDeleteResult r = awaitTask(PartyWrites::deleteParty("0700000001"));
        QCOMPARE(r.outcome, O::Deleted);
        // c2 is gone and c1 is left, which the later steps rely on: it has the same phone and a
        // due of 0, so it passes the balance check and gets as far as the DELETE.
        QCOMPARE(m_app.cloud().get(url("Customers")).object().keys(), (QStringList{"c1", "c3"}));
        r = awaitTask(PartyWrites::deleteParty("0700000042"));
        QCOMPARE(r.outcome, O::NotFound);
        QVERIFY(!r.ok());
        // A stored balance, negative included, keeps the party.
        r = awaitTask(PartyWrites::deleteParty("0700000003"));
        QCOMPARE(r.outcome, O::HasBalance);
        // The text " -500" must be read as -500.0. Taking the leading space for unreadable text
        // and falling back to 0 would let the party be deleted, and so would a test for balances
        // above zero only.
        QCOMPARE(r.balance, -500.0);
        // A refused DELETE is no success.
        fail("DELETE", "Customers", 500);
        r = awaitTask(PartyWrites::deleteParty("0700000001"));
        QCOMPARE(r.outcome, O::Failed);
        QCOMPARE(r.write.status, 500);
        // A refused read deletes nothing.
        QVERIFY(m_app.cloud().clearFaults());
        fail("GET", "Customers", 503);
        r = awaitTask(PartyWrites::deleteParty("0700000001"));
        QCOMPARE(r.outcome, O::Failed);
        // deleteParty's own read used up the single GET fault, so this read gets the real node.
        QCOMPARE(m_app.cloud().get(url("Customers")).object().keys(), (QStringList{"c1", "c3"}));
        QCOMPARE(PartyWrites::deletedText(false), QString("Client supprimé"));
        QCOMPARE(PartyWrites::deletedText(true), QString("Fournisseur supprimé"));
    }

    void subUserWithoutPartiesMayNotDelete() {
        QCOMPARE(m_app.cloud().put(url("Customers/c1"), "{\"phoneNumber\":\"0700000001\",\"due\":\"0\"}").status, 200);
        session().finalUserRoleModel.partiesPermission = false;
        // The log is emptied after the seeding PUT. A size of 0 afterwards then proves that the
        // permission is checked before any request, including the read that looks up the phone.
        m_app.cloud().clearLog();
        const PartyWrites::PartyDeleteResult r = awaitTask(PartyWrites::deleteParty("0700000001"));
        QCOMPARE(r.outcome, PartyWrites::PartyDeleteResult::Outcome::NotAllowed);
        QCOMPARE(m_app.cloud().requestLog().size(), 0);
        session().finalUserRoleModel = UserRoleModel::ownerRole();
        QCOMPARE(m_app.cloud().get(url("Customers")).object().keys(), QStringList{"c1"});
    }

private:
    // One balance fills the three amount fields; tests that need them to differ change the copy.
    static CustomerModel awa(const QString& balance) {
        CustomerModel c;
        c.customerName = "Awa";
        c.phoneNumber = "0700000001";
        c.type = "Détaillant";
        c.profilePicture = "https://example.invalid/p.png";
        c.dueAmount = c.openingBalance = c.remainedBalance = balance;
        return c;
    }

    // Two sales and two purchases of 0700000001, one of each for another party.
    void seedTrades() {
        // One sale has an amount due and the other has none, so the carry-over is shown not to
        // depend on unpaid trades. t3 belongs to another phone and must stay as it is.
        const QByteArray trades =
            "{\"t1\":{\"customerName\":\"Awa\",\"customerPhone\":\"0700000001\",\"dueAmount\":10},"
            "\"t2\":{\"customerName\":\"Awa\",\"customerPhone\":\"0700000001\",\"dueAmount\":0},"
            "\"t3\":{\"customerName\":\"Bio\",\"customerPhone\":\"0700000002\"}}";
        QCOMPARE(m_app.cloud().put(url("Sales Transition"), trades).status, 200);
        QCOMPARE(m_app.cloud().put(url("Purchase Transition"), trades).status, 200);
    }

    static void refusals() {
        QTest::addColumn<int>("status");
        QTest::newRow("401") << 401;
        QTest::newRow("403") << 403;
        QTest::newRow("500") << 500;
        QTest::newRow("503") << 503;
    }

    // Arms a fault for one answer. nth counts matching requests from 1, so nth = 2 lets the first
    // through; later requests are answered normally again, which lets a test retry or read back
    // without clearing anything.
    void fail(const QString& method, const QString& match, int status, int nth = 1) {
        QVERIFY(m_app.cloud().addFault({{"service", "database"},
                                        {"method", method},
                                        {"match", match},
                                        {"nth", nth},
                                        {"times", 1},
                                        {"action", "status"},
                                        {"status", status}}) > 0);
    }

    // Builds an address below the account's uid with its own token, so the test reads and writes
    // the same subtree as the signed-in app.
    QUrl url(const QString& path) { return m_app.cloud().dbUrl(m_account.uid + "/" + path, m_account.idToken); }

    AppHarness m_app;
    CloudFixture::Account m_account;
};

QTEST_MAIN(TestPartyWrites)
#include "tst_party_writes.moc"
