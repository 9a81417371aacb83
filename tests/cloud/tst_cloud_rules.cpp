// Access rules: who may read and write which part of the database.
#include "cloud_fixture.h"

#include <QCryptographicHash>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QtTest>

// Sends requests as shop owners, sub-users, a stranger and callers without a token to one test
// server and checks the status, body and headers that come back. The server and accounts are set
// up once and shared, so data written by one test is still there for the next, and Qt Test runs
// the slots in declaration order. The first tests use a table of requests and forged or outdated
// tokens. The later ones give two sellers opposite permission flags, put the shop back to known
// data and compare what the sellers and the owner get.
class TestCloudRules : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void access_data();
    void access();
    void refusedMultiLocationWriteStoresNothing();
    void expiredTokenRefused();
    void tamperedTokens_data();
    void tamperedTokens();
    void refusedTokens_data();
    void refusedTokens();
    void tokensNameTheShopAndRole();
    void conflictAnswersOnlyReaders_data();
    void conflictAnswersOnlyReaders();
    void sellerGrants_data();
    void sellerGrants();
    void sellerReads_data();
    void sellerReads();
    void retriedCreateAnswersTheCondition_data();
    void retriedCreateAnswersTheCondition();

private:
    QString token(const QString& who) const;
    QString expand(QString text) const;
    QByteArray signedToken(const QJsonObject& payload) const;
    QByteArray roleJson(const CloudFixture::Account& who, const QString& owner, const QStringList& granted,
                        bool allBut) const;
    // Gives the two sellers their roles: one holds the first of `grants` only, the other every
    // flag but `grants`; both sign in again so their tokens name the entries.
    void giveRoles(const QStringList& grants);
    void resetShop();
    // One server for the whole run: its clock offset, its accounts and its stored data carry over
    // from one test to the next.
    CloudFixture cloud_;
    // Each holds the token of its latest sign-in. subA_, unboundA_ and the two sellers are
    // assigned again after their roles are written; keeping the former value would send requests
    // with a token that does not name the new role.
    CloudFixture::Account ownerA_, ownerB_, subA_, subB_, stranger_, unboundA_, sellerWith_, sellerWithout_;
};

namespace {
// The 18 flags roleJson writes into a seller's role, each as true or false. A flag missing here
// would reach no seller: "all flags but these" would not cover it, and a row granting it would
// leave the first seller without it. The spelling has to match the names used in the tables,
// capitals included.
const QStringList kFlags = {"salePermission",
                            "partiesPermission",
                            "purchasePermission",
                            "purchaseArticlePermission",
                            "productPermission",
                            "articlePermission",
                            "profileEditPermission",
                            "addExpensePermission",
                            "lossProfitPermission",
                            "dueListPermission",
                            "stockPermission",
                            "reportsPermission",
                            "salesListPermission",
                            "purchaseListPermission",
                            "purchaseArticleListPermission",
                            "dailyTransActionPermission",
                            "incomePermission",
                            "ledgerPermission"};
} // namespace

// The order counts: accounts come first because their uids go into paths and role entries, then
// the data and roles, then the restart, and last a new sign-in for subA_, whose first token was
// issued before r1 existed.
void TestCloudRules::initTestCase() {
    QVERIFY2(cloud_.start(), qPrintable(cloud_.errorString()));
    ownerA_ = cloud_.createAccount();
    ownerB_ = cloud_.createAccount();
    subA_ = cloud_.createSubUser(ownerA_);
    subB_ = cloud_.createSubUser(ownerB_);
    unboundA_ = cloud_.createSubUser(ownerA_); // made by A, given no role
    stranger_ = cloud_.createAccount();
    sellerWith_ = cloud_.createSubUser(ownerA_);
    sellerWithout_ = cloud_.createSubUser(ownerA_);
    // When a check in initTestCase fails, Qt Test skips the test functions, so none of them runs
    // with an account that could not be made.
    QVERIFY(ownerA_.valid() && ownerB_.valid() && subA_.valid() && subB_.valid() && unboundA_.valid() &&
            stranger_.valid() && sellerWith_.valid() && sellerWithout_.valid());
    // Writes with the caller's own token, so these writes pass through the access rules, unlike
    // the adminPut calls further down.
    auto put = [&](const CloudFixture::Account& who, const QString& path, const QByteArray& body) {
        return cloud_.put(cloud_.dbUrl(path, who.idToken), body).status;
    };
    QCOMPARE(put(ownerA_, ownerA_.uid + "/Products/p1", R"({"name":"Riz","stock":4})"), 200);
    QCOMPARE(put(ownerB_, ownerB_.uid + "/Products/q1", R"({"name":"Mil"})"), 200);
    // userUid names the account and databaseId the shop it works for. The three values go into one
    // arg() call, which fills the placeholders in a single pass, so a percent sign in a value is
    // not taken for a placeholder.
    const QByteArray role =
        QStringLiteral(R"({"email":"%1","userUid":"%2","databaseId":"%3","userTitle":"Caisse","salePermission":true})")
            .arg(subA_.email, subA_.uid, ownerA_.uid)
            .toUtf8();
    // The same entry is stored in the shop's own list and in the shared index, both under the key
    // r1, which tokensNameTheShopAndRole later expects as roleKey.
    QCOMPARE(put(ownerA_, ownerA_.uid + "/User Role/r1", role), 200);
    QCOMPARE(put(ownerA_, "Admin Panel/User Role/r1", role), 200);
    // A complete role entry naming someone A never made an account for, stored past the rules.
    const QByteArray forged =
        QStringLiteral(R"({"email":"%1","userUid":"%2","databaseId":"%3","userTitle":"X","salePermission":true})")
            .arg(stranger_.email, stranger_.uid, ownerA_.uid)
            .toUtf8();
    // A could not store this with its own token: access_data has such a write refused with 401.
    // With the entry in place the tests can show that it gives the stranger neither a read in
    // access() nor a shopKey in its token.
    QVERIFY(cloud_.adminPut(ownerA_.uid + "/User Role/forged", forged));
    QVERIFY(cloud_.adminPut("Admin Panel/User Role/forged", forged));
    // The tokens of A, B and the stranger date from before this restart and are used by the tests
    // that follow.
    QVERIFY(cloud_.restart()); // tokens stay valid: the key belongs to the data folder
    // A token names the role entry its account had when it was issued.
    subA_ = cloud_.signIn(subA_.email, "secret123");
    QVERIFY(subA_.valid());
}

void TestCloudRules::cleanupTestCase() {
    cloud_.stop();
}

// Turns the label in a table row into the ID token of that account. The empty label gives an empty
// token, which is how the rows without a token are made; an unknown label ends the same way, so a
// new account needs its own branch here.
QString TestCloudRules::token(const QString& who) const {
    if (who == "A")
        return ownerA_.idToken;
    if (who == "B")
        return ownerB_.idToken;
    if (who == "S")
        return subA_.idToken;
    if (who == "X")
        return stranger_.idToken;
    if (who == "U")
        return unboundA_.idToken;
    return {};
}

// Fills in uids and e-mails that differ from run to run. The closing brace is part of each
// placeholder, so {S} does not match inside {SB} or {Semail} and the order of the calls is free.
// The braces of JSON bodies stay as they are, because only these exact texts are replaced. The
// argument is a copy, so the caller's text does not change.
QString TestCloudRules::expand(QString text) const {
    return text.replace("{A}", ownerA_.uid)
        .replace("{B}", ownerB_.uid)
        .replace("{S}", subA_.uid)
        .replace("{SB}", subB_.uid)
        .replace("{X}", stranger_.uid)
        .replace("{U}", unboundA_.uid)
        .replace("{SemailUpper}", subA_.email.toUpper())
        .replace("{Semail}", subA_.email)
        .replace("{Aemail}", ownerA_.email);
}

// The rows run from top to bottom on the same stored data, and some need what an earlier one
// wrote: the role r7 for U, and the seller list entry "byfield". Moving a row can change the
// status it gets.
void TestCloudRules::access_data() {
    // A, B: shop owners; S: sub-user of A; X: a stranger A wrote a role entry for; U: an account A
    // made but gave no role; "": no token
    QTest::addColumn<QString>("who");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("query"); // unencoded JSON values, encoded by the test
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");

    QTest::newRow("owner reads own shop") << "A" << QByteArray("GET") << "{A}/Products"
                                          << "" << QByteArray() << 200;
    QTest::newRow("owner writes own shop") << "A" << QByteArray("PATCH") << "{A}/Products/p1"
                                           << "" << QByteArray(R"({"stock":5})") << 200;
    QTest::newRow("other owner cannot read") << "B" << QByteArray("GET") << "{A}/Products"
                                             << "" << QByteArray() << 401;
    QTest::newRow("other owner cannot write") << "B" << QByteArray("PUT") << "{A}/Products/x"
                                              << "" << QByteArray("1") << 401;
    QTest::newRow("other owner cannot delete") << "B" << QByteArray("DELETE") << "{A}/Products/p1"
                                               << "" << QByteArray() << 401;
    QTest::newRow("other owner cannot remove by a null update") << "B" << QByteArray("PATCH") << "{A}/Products/p1"
                                                                << "" << QByteArray("null") << 401;
    QTest::newRow("no token cannot remove by a null update") << "" << QByteArray("PATCH") << "{A}/Products/p1"
                                                             << "" << QByteArray("null") << 401;
    // Nothing is stored at p9, so this removes nothing and still answers 200. The product p1 stays
    // in place for the rows and tests that follow.
    QTest::newRow("owner removes by a null update") << "A" << QByteArray("PATCH") << "{A}/Products/p9"
                                                    << "" << QByteArray("null") << 200;
    QTest::newRow("sub-user reads owner's shop") << "S" << QByteArray("GET") << "{A}/Products/p1"
                                                 << "" << QByteArray() << 200;
    // The role r1 holds salePermission and no other flag; that is enough to add a sale here and to
    // read a product in the row above.
    QTest::newRow("sub-user writes owner's lists") << "S" << QByteArray("POST") << "{A}/Sales Transition"
                                                   << "" << QByteArray(R"({"total":5})") << 200;
    QTest::newRow("sub-user cannot reach another shop") << "S" << QByteArray("GET") << "{B}/Products"
                                                        << "" << QByteArray() << 401;
    // An account may read below its own uid even though nothing was stored there: the answer is
    // 200 and not a refusal.
    QTest::newRow("sub-user has no shop of its own data") << "S" << QByteArray("GET") << "{S}/Products"
                                                          << "" << QByteArray() << 200;
    QTest::newRow("sub-user cannot manage roles") << "S" << QByteArray("PUT") << "{A}/User Role/r2"
                                                  << "" << QByteArray(R"({"userUid":"x"})") << 401;
    // The flag that lets S add a sale inside the shop does not let it write the shop node itself,
    // which would replace the products, the roles and the rest in one go.
    QTest::newRow("sub-user cannot replace the shop") << "S" << QByteArray("PUT") << "{A}"
                                                      << "" << QByteArray(R"({"a":1})") << 401;
    QTest::newRow("stranger named in a role entry cannot read") << "X" << QByteArray("GET") << "{A}/Products"
                                                                << "" << QByteArray() << 401;
    QTest::newRow("stranger named in a role entry cannot write") << "X" << QByteArray("POST") << "{A}/Sales Transition"
                                                                 << "" << QByteArray(R"({"total":5})") << 401;
    QTest::newRow("own account without a role cannot read") << "U" << QByteArray("GET") << "{A}/Products"
                                                            << "" << QByteArray() << 401;
    QTest::newRow("role entry for a stranger refused")
        << "A" << QByteArray("PUT") << "{A}/User Role/r8"
        << "" << QByteArray(R"({"userUid":"{X}","databaseId":"{A}","salePermission":true})") << 401;
    // SB is a genuine sub-user, but B made that account. What counts is that the owner of this
    // shop made it.
    QTest::newRow("role entry for another shop's sub-user refused")
        << "A" << QByteArray("PUT") << "{A}/User Role/r8"
        << "" << QByteArray(R"({"userUid":"{SB}","databaseId":"{A}"})") << 401;
    // A partial update is held to the same rule as a full entry: r1 belongs to A's shop, yet
    // changing just its userUid to the stranger's is refused.
    QTest::newRow("role entry turned to a stranger refused") << "A" << QByteArray("PATCH") << "{A}/User Role/r1"
                                                             << "" << QByteArray(R"({"userUid":"{X}"})") << 401;
    // The rule also has to hold when the entry arrives nested inside an update of the node above
    // it, here the whole shop.
    QTest::newRow("role entry for a stranger refused in the whole shop")
        << "A" << QByteArray("PATCH") << "{A}"
        << "" << QByteArray(R"({"User Role":{"r8":{"userUid":"{X}"}}})") << 401;
    QTest::newRow("shared role entry for a stranger refused")
        << "A" << QByteArray("PUT") << "Admin Panel/User Role/r8"
        << "" << QByteArray(R"({"userUid":"{X}","databaseId":"{A}","email":"x@x.test"})") << 401;
    // From this row on U has a role. The row expecting 401 for U without a role has to stay above
    // it, and the two U rows further down depend on it.
    QTest::newRow("role entry for an own account")
        << "A" << QByteArray("PUT") << "{A}/User Role/r7"
        << "" << QByteArray(R"({"userUid":"{U}","databaseId":"{A}"})") << 200;
    QTest::newRow("shared role entry for an own account")
        << "A" << QByteArray("PUT") << "Admin Panel/User Role/r7"
        << "" << QByteArray(R"({"userUid":"{U}","databaseId":"{A}","email":"u@x.test"})") << 200;
    QTest::newRow("own account reads the profile once it has a role")
        << "U" << QByteArray("GET") << "{A}/Personal Information"
        << "" << QByteArray() << 200;
    // The entry r7 contains no permission flag. Its holder may read the shop's profile, as the row
    // above shows, but not the product list.
    QTest::newRow("a role without flags reads no list") << "U" << QByteArray("GET") << "{A}/Products"
                                                        << "" << QByteArray() << 401;
    QTest::newRow("no token: shop refused") << "" << QByteArray("GET") << "{A}/Products"
                                            << "" << QByteArray() << 401;
    QTest::newRow("no token: write refused") << "" << QByteArray("PUT") << "{A}/Products/x"
                                             << "" << QByteArray("1") << 401;
    QTest::newRow("root read refused") << "A" << QByteArray("GET") << ""
                                       << "" << QByteArray() << 401;
    QTest::newRow("version readable by anyone") << "" << QByteArray("GET") << "version"
                                                << "" << QByteArray() << 200;
    QTest::newRow("config readable by anyone") << "" << QByteArray("GET") << "config"
                                               << "" << QByteArray() << 200;
    QTest::newRow("version not writable") << "A" << QByteArray("PUT") << "version"
                                          << "" << QByteArray(R"({"versionName":"9"})") << 401;
    QTest::newRow("role index not listed whole") << "A" << QByteArray("GET") << "Admin Panel/User Role"
                                                 << "" << QByteArray() << 401;
    // The index cannot be read whole, but a query narrowed to the caller's own e-mail is answered.
    // The filter is thus part of what decides access, not just of what is returned.
    QTest::newRow("role index: own e-mail") << "S" << QByteArray("GET") << "Admin Panel/User Role"
                                            << "orderBy=\"email\"&equalTo=\"{Semail}\"" << QByteArray() << 200;
    QTest::newRow("role index: own e-mail, other letter case")
        << "S" << QByteArray("GET") << "Admin Panel/User Role"
        << "orderBy=\"email\"&equalTo=\"{SemailUpper}\"" << QByteArray() << 200;
    QTest::newRow("role index: someone else's e-mail")
        << "B" << QByteArray("GET") << "Admin Panel/User Role"
        << "orderBy=\"email\"&equalTo=\"{Semail}\"" << QByteArray() << 401;
    QTest::newRow("role index: own shop's roles") << "A" << QByteArray("GET") << "Admin Panel/User Role"
                                                  << "orderBy=\"databaseId\"&equalTo=\"{A}\"" << QByteArray() << 200;
    QTest::newRow("role index: another shop's roles")
        << "B" << QByteArray("GET") << "Admin Panel/User Role"
        << "orderBy=\"databaseId\"&equalTo=\"{A}\"" << QByteArray() << 401;
    QTest::newRow("role index: no token") << "" << QByteArray("GET") << "Admin Panel/User Role"
                                          << "orderBy=\"email\"&equalTo=\"{Semail}\"" << QByteArray() << 401;
    QTest::newRow("role index: one entry not readable") << "A" << QByteArray("GET") << "Admin Panel/User Role/r1"
                                                        << "" << QByteArray() << 401;
    QTest::newRow("role entry: owner adds own")
        << "A" << QByteArray("POST") << "Admin Panel/User Role"
        << "" << QByteArray(R"({"email":"n@x.test","databaseId":"{A}"})") << 200;
    QTest::newRow("role entry: naming another owner")
        << "B" << QByteArray("POST") << "Admin Panel/User Role"
        << "" << QByteArray(R"({"email":"n@x.test","databaseId":"{A}"})") << 401;
    QTest::newRow("role entry: owner edits own") << "A" << QByteArray("PATCH") << "Admin Panel/User Role/r1"
                                                 << "" << QByteArray(R"({"userTitle":"Chef"})") << 200;
    QTest::newRow("role entry: other owner edits") << "B" << QByteArray("PATCH") << "Admin Panel/User Role/r1"
                                                   << "" << QByteArray(R"({"userTitle":"X"})") << 401;
    // Together with "owner gives it away" this fixes both sides of a change: the databaseId
    // already stored must be the caller's, and so must the one the write would leave. B fails on
    // the first, A on the second.
    QTest::newRow("role entry: other owner takes it over") << "B" << QByteArray("PATCH") << "Admin Panel/User Role/r1"
                                                           << "" << QByteArray(R"({"databaseId":"{B}"})") << 401;
    QTest::newRow("role entry: other owner deletes") << "B" << QByteArray("DELETE") << "Admin Panel/User Role/r1"
                                                     << "" << QByteArray() << 401;
    QTest::newRow("role entry: owner gives it away") << "A" << QByteArray("PATCH") << "Admin Panel/User Role/r1"
                                                     << "" << QByteArray(R"({"databaseId":"{B}"})") << 401;
    QTest::newRow("seller list: new entry") << "A" << QByteArray("POST") << "Admin Panel/Seller List"
                                            << "" << QByteArray(R"({"userId":"{A}"})") << 200;
    // Creates the entry "byfield" by writing one of its fields, which is accepted because nothing
    // is stored there yet. The next two rows find the entry present, so even B, who made it, can
    // neither change nor remove it.
    QTest::newRow("seller list: new entry by field")
        << "B" << QByteArray("PUT") << "Admin Panel/Seller List/byfield/userId"
        << "" << QByteArray(R"("{B}")") << 200;
    QTest::newRow("seller list: existing entry not changed")
        << "B" << QByteArray("PUT") << "Admin Panel/Seller List/byfield/userId"
        << "" << QByteArray(R"("x")") << 401;
    QTest::newRow("seller list: existing entry not removed")
        << "B" << QByteArray("DELETE") << "Admin Panel/Seller List/byfield"
        << "" << QByteArray() << 401;
    QTest::newRow("seller list: no token") << "" << QByteArray("POST") << "Admin Panel/Seller List"
                                           << "" << QByteArray(R"({"userId":"x"})") << 401;
    QTest::newRow("seller list: not readable") << "A" << QByteArray("GET") << "Admin Panel/Seller List"
                                               << "" << QByteArray() << 401;
    QTest::newRow("seller list: not replaced whole") << "A" << QByteArray("PUT") << "Admin Panel/Seller List"
                                                     << "" << QByteArray(R"({"k":{"a":1}})") << 401;
}

void TestCloudRules::access() {
    QFETCH(QString, who);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QString, query);
    QFETCH(QByteArray, body);
    QFETCH(int, status);

    if (who == "U") // given a role along the way: its next token names it
        unboundA_ = cloud_.signIn(unboundA_.email, "secret123");
    // The path, the query and the body all go through expand(), so a row can use a placeholder in
    // any of the three.
    QUrl url = cloud_.dbUrl(expand(path), token(who));
    // The query built so far comes from dbUrl, so the row's parameters are added to it. Setting
    // them in its place would drop what dbUrl put there.
    if (!query.isEmpty()) {
        QString q = url.query(QUrl::FullyEncoded);
        // Cuts each item at its first equals sign and encodes just the value, quotes included:
        // orderBy="email" becomes orderBy=%22email%22. The name and the equals sign stay readable,
        // and StrictMode then takes the text as already encoded.
        for (const QString& item : expand(query).split('&')) {
            const int eq = item.indexOf('=');
            q += (q.isEmpty() ? "" : "&") + item.left(eq) + '=' +
                 QString::fromLatin1(QUrl::toPercentEncoding(item.mid(eq + 1)));
        }
        url.setQuery(q, QUrl::StrictMode);
    }
    const auto r = cloud_.request(method, url, expand(QString::fromUtf8(body)).toUtf8());
    QCOMPARE(r.status, status);
    // A refusal must have exactly this body, spaces and line breaks included, so it cannot carry
    // any stored data along.
    if (status == 401)
        QCOMPARE(r.body, QByteArray("{\n  \"error\" : \"Permission denied\"\n}\n"));
}

// Sends one update at the root whose keys are paths into two shops. A may write the first and not
// the second, so if the locations were handled one by one, new1 would be left behind.
void TestCloudRules::refusedMultiLocationWriteStoresNothing() {
    // One refused location refuses the whole update.
    const QByteArray body = expand(R"({"{A}/Products/new1":{"n":1},"{B}/Products/new2":{"n":2}})").toUtf8();
    QCOMPARE(cloud_.patch(cloud_.dbUrl("", ownerA_.idToken), body).status, 401);
    // Each location is read by the owner of its shop, since A would get a 401 for B's. The body
    // "null" is the answer for a place where nothing is stored.
    QCOMPARE(cloud_.get(cloud_.dbUrl(ownerA_.uid + "/Products/new1", ownerA_.idToken)).body, QByteArray("null"));
    QCOMPARE(cloud_.get(cloud_.dbUrl(ownerB_.uid + "/Products/new2", ownerB_.idToken)).body, QByteArray("null"));
    // The same update within one's own shop goes through.
    const QByteArray own = expand(R"({"{A}/Products/new1":{"n":1},"{A}/Customers/c9":{"n":2}})").toUtf8();
    // Shows that the refusal above came from the location in B's shop: the root itself accepts an
    // update from A, although access_data has A refused when reading it.
    QCOMPARE(cloud_.patch(cloud_.dbUrl("", ownerA_.idToken), own).status, 200);
}

// Uses one unchanged URL throughout, so the server's clock is the only thing that differs between
// the requests.
void TestCloudRules::expiredTokenRefused() {
    const QUrl url = cloud_.dbUrl(ownerA_.uid + "/Products", ownerA_.idToken);
    QCOMPARE(cloud_.get(url).status, 200);
    // In milliseconds this is 3,601,000, one second more than an hour, which puts the clock past
    // the one-hour life of an ID token.
    QVERIFY(cloud_.setClockOffset(3601 * 1000));
    const auto r = cloud_.get(url);
    // The clock is put back before the status is compared. A failed QCOMPARE leaves the function
    // at once, and the tests after it would run with the shifted clock and see their tokens
    // expire.
    QVERIFY(cloud_.setClockOffset(0));
    QCOMPARE(r.status, 401);
    // The same token works again, so it was refused for its age and not because the first refusal
    // made it invalid.
    QCOMPARE(cloud_.get(url).status, 200);
}

void TestCloudRules::tamperedTokens_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("signature changed") << "signature";
    QTest::newRow("claims swapped to another user") << "claims";
    QTest::newRow("unsigned") << "none";
    QTest::newRow("garbage") << "garbage";
}

// Builds a bad token from the parts of two good ones. A token is header, claims and signature
// joined by dots, and the signature covers the first two parts.
void TestCloudRules::tamperedTokens() {
    QFETCH(QString, kind);
    const QStringList a = ownerA_.idToken.split('.');
    const QStringList b = ownerB_.idToken.split('.');
    QCOMPARE(a.size(), 3);
    QString forged;
    if (kind == "signature") {
        QString sig = a[2];
        // Picks a letter that surely differs from the present one. A place near the start is used
        // because the last letter of a 32-byte signature carries unused bits, so changing that one
        // could decode to the same bytes.
        sig[5] = sig[5] == 'A' ? 'B' : 'A';
        forged = a[0] + '.' + a[1] + '.' + sig;
    } else if (kind == "claims") {
        forged = a[0] + '.' + b[1] + '.' + a[2]; // B's claims under A's signature
    } else if (kind == "none") {
        // The header says that no signature is used, and the token ends in a dot with nothing
        // after it. It still has three parts, so the refusal has to come from the missing
        // signature and not from the shape.
        const QByteArray header = QByteArray(R"({"alg":"none","typ":"JWT"})")
                                      .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
        forged = QString::fromLatin1(header) + '.' + a[1] + '.';
    } else {
        forged = "not-a-token";
    }
    // Both shops are tried because the kinds aim at different ones: the token with swapped claims
    // names B, while the one with the changed signature and the unsigned one name A.
    const auto own = cloud_.get(cloud_.dbUrl(ownerA_.uid + "/Products", forged));
    QCOMPARE(own.status, 401);
    const auto other = cloud_.get(cloud_.dbUrl(ownerB_.uid + "/Products", forged));
    QCOMPARE(other.status, 401);
}

// Signs any claims with the server's own key, read from its data folder, so that a test can change
// a claim and keep the signature correct. Gives an empty array if the key file cannot be opened.
QByteArray TestCloudRules::signedToken(const QJsonObject& payload) const {
    QFile keyFile(cloud_.dataDir() + "/signing.key");
    if (!keyFile.open(QIODevice::ReadOnly))
        return {};
    // Tokens use the URL-safe alphabet without trailing equals signs. The same form is needed for
    // all three parts.
    const auto b64 = [](const QByteArray& b) {
        return b.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    // The signature is made over this encoded text and not over the JSON, so the order in which Qt
    // writes the claims does not matter.
    const QByteArray input =
        b64(R"({"alg":"HS256","typ":"JWT"})") + '.' + b64(QJsonDocument(payload).toJson(QJsonDocument::Compact));
    return input + '.' + b64(QMessageAuthenticationCode::hash(input, keyFile.readAll(), QCryptographicHash::Sha256));
}

void TestCloudRules::refusedTokens_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("other audience") << "aud";
    QTest::newRow("other issuer") << "iss";
    QTest::newRow("disabled account") << "disabled";
    QTest::newRow("deleted account") << "deleted";
    QTest::newRow("issued before the password change") << "password";
}

// Starts with a token that works, changes one thing about the token or its account, and expects
// both the database and the file storage to refuse it.
void TestCloudRules::refusedTokens() {
    QFETCH(QString, kind);
    // The account to be deleted has to be one that A made, because the deletion below is requested
    // with A's token. The other kinds use an account of their own, so the shared ones stay usable.
    CloudFixture::Account who = kind == "deleted" ? cloud_.createSubUser(ownerA_) : cloud_.createAccount();
    QVERIFY(who.valid());
    const QUrl url = cloud_.dbUrl(who.uid + "/Products", who.idToken);
    // Without this check a token that was bad from the start would pass the test.
    QCOMPARE(cloud_.get(url).status, 200);
    QString token = who.idToken;
    if (kind == "aud" || kind == "iss") {
        // Correctly signed, but made out for another project.
        QJsonObject claims = QJsonDocument::fromJson(QByteArray::fromBase64(who.idToken.split('.')[1].toLatin1(),
                                                                            QByteArray::Base64UrlEncoding))
                                 .object();
        QVERIFY(!claims.isEmpty());
        // A control step: the claims are signed again unchanged and must be accepted. It shows
        // that signedToken works, so the 401 further down comes from the changed claim and not
        // from a wrong signature.
        QString same = QString::fromLatin1(signedToken(claims));
        QCOMPARE(cloud_.get(cloud_.dbUrl(who.uid + "/Products", same)).status, 200);
        // The kind is also the name of the claim, "aud" or "iss". Insert replaces that one value,
        // and the other claims stay as the server issued them.
        claims.insert(kind, kind == "aud" ? "another-project" : "https://securetoken.google.com/another-project");
        token = QString::fromLatin1(signedToken(claims));
    } else if (kind == "disabled") {
        QVERIFY(cloud_.setUserDisabled(who.email, true));
    } else if (kind == "deleted") {
        QUrl del = cloud_.accountsUrl();
        del.setPath("/delete-user");
        const auto r = cloud_.request("DELETE", del, QJsonDocument(QJsonObject{{"uid", who.uid}}).toJson(),
                                      {{"Authorization", "Bearer " + ownerA_.idToken.toLatin1()}});
        QCOMPARE(r.status, 200);
    } else {
        // Moves the clock ten seconds on so that the password change falls clearly after the
        // moment the token was issued; without it both could land in the same second. It is far
        // too little for the token to expire, so expiry cannot be the cause of the 401.
        QVERIFY(cloud_.setClockOffset(10 * 1000));
        QCOMPARE(cloud_
                     .postJson(cloud_.identityUrl("accounts:sendOobCode"),
                               {{"requestType", "PASSWORD_RESET"}, {"email", who.email}})
                     .status,
                 200);
        // The code is taken from the last message in the outbox, so it has to be read right after
        // the request that sent it.
        const QString oob = cloud_.outbox().last().value("oobCode").toString();
        QCOMPARE(cloud_
                     .postJson(cloud_.identityUrl("accounts:resetPassword"),
                               {{"oobCode", oob}, {"newPassword", "new-password"}})
                     .status,
                 200);
    }
    const auto db = cloud_.get(cloud_.dbUrl(who.uid + "/Products", token));
    // The object name is "Product Picture/x". Its slash must stay written as %2F, or it would
    // separate two parts of the URL path, so the address is built from encoded text.
    const QUrl file =
        QUrl::fromEncoded(cloud_.storageUrl().toEncoded() + "/v0/b/tindrel-test.appspot.com/o/Product%20Picture%2Fx");
    const auto storage = cloud_.request(
        "POST", file, "x", {{"Authorization", "Firebase " + token.toLatin1()}, {"Content-Type", "image/png"}});
    // Both answers are already held in variables, so the clock and the account can be put back
    // before the checks below, which may leave the function.
    QVERIFY(cloud_.setClockOffset(0));
    if (kind == "disabled")
        QVERIFY(cloud_.setUserDisabled(who.email, false));
    QCOMPARE(db.status, 401);
    QCOMPARE(storage.status, 401);
}

// Signs the accounts in again and reads the claims of the new tokens, which decide what a caller
// can reach in a shop other than its own.
void TestCloudRules::tokensNameTheShopAndRole() {
    // Decodes the middle part without checking the signature. For a token without dots, value(1)
    // gives an empty string and the result is an empty object, where indexing would read out of
    // range.
    const auto claims = [](const CloudFixture::Account& a) {
        return QJsonDocument::fromJson(
                   QByteArray::fromBase64(a.idToken.split('.').value(1).toLatin1(), QByteArray::Base64UrlEncoding))
            .object();
    };
    // Made by A and given a role: its sign-in names A's shop and the role entry.
    const QJsonObject sub = claims(cloud_.signIn(subA_.email, "secret123"));
    QCOMPARE(sub.value("shopKey").toString(), ownerA_.uid);
    QCOMPARE(sub.value("roleKey").toString(), QString("r1"));
    // Named in A's list without A having made the account: no shop at all.
    const QJsonObject stranger = claims(cloud_.signIn(stranger_.email, "secret123"));
    QVERIFY(!stranger.contains("shopKey") && !stranger.contains("roleKey"));
    // An owner has neither claim, so the access to its own shop seen in the other tests does not
    // rest on them.
    const QJsonObject owner = claims(cloud_.signIn(ownerA_.email, "secret123"));
    QVERIFY(!owner.contains("shopKey") && !owner.contains("roleKey"));
}

// Each row is a write that A is allowed to make. "readable" tells whether A may also read the
// whole location, which it may not for the root or for a single entry of the role index.
void TestCloudRules::conflictAnswersOnlyReaders_data() {
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("readable");
    QTest::newRow("root update within own shop")
        << QByteArray("PATCH") << "" << QByteArray(R"({"{A}/Products/p1/stock":9})") << false;
    QTest::newRow("own entry of the role index") << QByteArray("PUT") << "Admin Panel/User Role/r1"
                                                 << QByteArray(R"({"databaseId":"{A}","userTitle":"Caisse"})") << false;
    QTest::newRow("delete of a role index entry")
        << QByteArray("DELETE") << "Admin Panel/User Role/r1" << QByteArray() << false;
    QTest::newRow("own product") << QByteArray("PUT") << "{A}/Products/p1" << QByteArray(R"({"name":"Riz"})") << true;
}

// Sends the write twice: first with an ETag that cannot match, which must store nothing, then
// without that condition, to see whether the answer carries an ETag.
void TestCloudRules::conflictAnswersOnlyReaders() {
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(bool, readable);
    // An empty path stands for the root, written "/" for the admin read. In that row the
    // comparison further down covers the whole database.
    const QByteArray before = cloud_.adminGet(expand(path).isEmpty() ? "/" : expand(path));
    const auto r = cloud_.request(method, cloud_.dbUrl(expand(path), ownerA_.idToken),
                                  expand(QString::fromUtf8(body)).toUtf8(), {{"if-match", "not-the-etag"}});
    // The usual answer to a failed condition is 412 with the current value and its ETag. That
    // would let a caller read a location by failing on purpose, so it is given only where a read
    // is allowed.
    if (readable) {
        QCOMPARE(r.status, 412);
        QVERIFY(r.body.contains("Riz"));
        QVERIFY(r.headers.contains("etag"));
    } else {
        // Answered as a refused read: nothing of what is stored there, not even its ETag.
        QCOMPARE(r.status, 401);
        QCOMPARE(r.body, QByteArray("{\n  \"error\" : \"Permission denied\"\n}\n"));
        QVERIFY(!r.headers.contains("etag"));
        QVERIFY(!r.body.contains(ownerB_.email.toUtf8()));
    }
    QCOMPARE(cloud_.adminGet(expand(path).isEmpty() ? "/" : expand(path)), before);
    // Written, the answer bears the location's ETag only for a caller who may read it all.
    if (method != "DELETE") {
        // The DELETE row is left out here, so the entry r1 stays stored.
        const auto written = cloud_.request(method, cloud_.dbUrl(expand(path), ownerA_.idToken),
                                            expand(QString::fromUtf8(body)).toUtf8(), {{"X-Firebase-ETag", "true"}});
        QCOMPARE(written.status, 200);
        // The write succeeds either way. An ETag identifies the stored content, so a caller who
        // may not read the location gets 200 without one.
        QCOMPARE(written.headers.contains("etag"), readable);
    }
}

// Builds a role with all of kFlags spelled out as true or false. With allBut false the flags in
// `granted` are true and the rest false; with allBut true it is the reverse. For
// {"salePermission"} that gives one true flag or 17.
QByteArray TestCloudRules::roleJson(const CloudFixture::Account& who, const QString& owner, const QStringList& granted,
                                    bool allBut) const {
    QJsonObject o{{"email", who.email}, {"userUid", who.uid}, {"databaseId", owner}, {"userTitle", "Vendeur"}};
    for (const QString& flag : kFlags)
        o.insert(flag, allBut != granted.contains(flag));
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

// For {"productPermission", "articlePermission"} the first seller gets productPermission alone and
// the second the 16 flags that are not listed. The function returns void because QVERIFY leaves it
// with a plain return.
void TestCloudRules::giveRoles(const QStringList& grants) {
    const QString shop = ownerA_.uid;
    // With an empty list allBut is true and nothing is excluded, so this seller holds all the
    // flags, and so does the one below. A refusal then means that no flag grants the action.
    QVERIFY(cloud_.adminPut(shop + "/User Role/with", roleJson(sellerWith_, shop, grants.mid(0, 1), grants.isEmpty())));
    QVERIFY(cloud_.adminPut(shop + "/User Role/without", roleJson(sellerWithout_, shop, grants, true)));
    sellerWith_ = cloud_.signIn(sellerWith_.email, "secret123");
    sellerWithout_ = cloud_.signIn(sellerWithout_.email, "secret123");
    QVERIFY(sellerWith_.valid() && sellerWithout_.valid());
}

// Puts the listed nodes back to known values through the admin access, each replaced whole. "User
// Role" is not among them on purpose of use: sellerGrants calls this after giveRoles, and the
// roles must survive. Nodes not listed, such as "Categories" or "Due Transaction", keep what
// earlier rows added.
void TestCloudRules::resetShop() {
    const QString shop = ownerA_.uid;
    // The rows of sellerGrants_data rely on these values. The product p1 is at seq 3, so 4 is
    // next; c1 and the profile have no seq, so 1 is next. The invoice counter is 5 and the
    // proforma counter 41. Sale s1 still owes 5, s2 owes and is pending, s3 is settled but marked
    // unpaid, and s4 is settled and pending.
    const QList<QPair<QString, QByteArray>> nodes = {
        {"Products", R"({"p1":{"productName":"Riz","productStock":"5","productPurchasePrice":"80",
                          "appliedChanges":{"seq":3,"old":{"id":"x","v":1,"t":1}}}})"},
        {"Articles", R"({"a1":{"productName":"Sac","productStock":"2"}})"},
        {"Customers", R"({"c1":{"customerName":"Ali","phoneNumber":"70","due":"0","remainedBalance":"0"}})"},
        {"Sales Transition", R"({"s1":{"totalAmount":5,"dueAmount":"5","customerName":"Ali"},
                                  "s2":{"totalAmount":5,"dueAmount":"5","pending":true},
                                  "s3":{"totalAmount":5,"dueAmount":"0","isPaid":false},
                                  "s4":{"totalAmount":5,"dueAmount":"0","pending":true}})"},
        {"Purchase Transition", R"({"b1":{"totalAmount":5}})"},
        {"Purchase Article Transition", R"({"x1":{"totalAmount":5,"dueAmount":5}})"},
        {"Daily Transaction", R"({"d1":{"type":"Vente","paymentIn":5}})"},
        {"Expense", R"({"e1":{"amount":"5"}})"},
        {"Proforma", R"({"f0":{"status":"pending"}})"},
        {"proformaInvoiceCounter", "41"},
        {"Personal Information", R"({"companyName":"A","remainingShopBalance":100,"invoiceCounter":5})"},
    };
    for (const auto& [node, value] : nodes)
        QVERIFY(cloud_.adminPut(shop + "/" + node, value));
}

void TestCloudRules::sellerGrants_data() {
    // What a seller may write, against the flags that grant it (all of them: a seller holding
    // every other flag is refused). An empty list: no seller, whatever the role. The owner may
    // do it all, but move a counter backwards or apply a change on a stale sequence number.
    QTest::addColumn<QStringList>("grants");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path"); // below the shop
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("owner");
    // These lists are checked from both ends: the seller with the first flag alone must be
    // accepted, and the one holding the flags outside the list must be refused. The order
    // therefore matters, as the first entry is the one tried on its own.
    const QStringList journal = {"salePermission",      "purchasePermission",     "purchaseArticlePermission",
                                 "dueListPermission",   "addExpensePermission",   "incomePermission",
                                 "salesListPermission", "purchaseListPermission", "purchaseArticleListPermission"};
    // The journal flags without those for expenses and income.
    const QStringList partyDue = {
        "salePermission",      "purchasePermission",     "purchaseArticlePermission",    "dueListPermission",
        "salesListPermission", "purchaseListPermission", "purchaseArticleListPermission"};
    const QStringList stock = {"salePermission", "purchasePermission", "salesListPermission", "purchaseListPermission",
                               "productPermission"};
    // The stock flags without the two for sales: selling changes how much is left but not what a
    // product costs.
    const QStringList prices = {"purchasePermission", "purchaseListPermission", "productPermission"};
    // Fills one row. The owner's expected status is 200 unless given; the rows that pass 401 are
    // those where the stored data forbids the write to the owner as well.
    auto row = [](const char* name, const QStringList& grants, const char* method, const char* path, const char* body,
                  int owner = 200) {
        QTest::newRow(name) << grants << QByteArray(method) << QString(path) << QByteArray(body) << owner;
    };
    // Whole nodes: the owner's alone.
    row("delete the product list", {}, "DELETE", "Products", "");
    row("replace the product list", {}, "PUT", "Products", R"({"p9":{"productName":"Mil"}})");
    row("delete the proforma list", {}, "DELETE", "Proforma", "");
    row("replace the proforma list", {}, "PUT", "Proforma", R"({"f9":{"status":"pending"}})");
    row("delete the sales", {}, "DELETE", "Sales Transition", "");
    row("replace the sales", {}, "PUT", "Sales Transition", R"({"s9":{"totalAmount":1}})");
    row("delete the journal", {}, "DELETE", "Daily Transaction", "");
    row("replace the shop", {}, "PATCH", "", R"({"Personal Information":{"companyName":"X"}})");
    // Products.
    row("add a product", {"productPermission"}, "PUT", "Products/p2", R"({"productName":"Mil","productStock":"3"})");
    // The flag allows changes to fields of a product. Deleting it, emptying it with null or
    // replacing it whole is refused to sellers in the four rows that follow.
    row("rename a product", {"productPermission"}, "PATCH", "Products/p1", R"({"productName":"Riz long"})");
    row("delete a product", {}, "DELETE", "Products/p1", "");
    row("remove a product by a null update", {}, "PATCH", "Products/p1", "null");
    row("remove the product list by a null update", {}, "PATCH", "Products", "null");
    row("replace a product", {}, "PUT", "Products/p1", R"({"productName":"Mil"})");
    row("product stock", stock, "PATCH", "Products/p1", R"({"productStock":"4"})");
    row("product serial numbers", stock, "PATCH", "Products/p1", R"({"serialNumber":["A1"]})");
    row("product purchase price", prices, "PATCH", "Products/p1", R"({"productPurchasePrice":"90"})");
    row("product sale price", prices, "PUT", "Products/p1/productSalePrice", R"("120")");
    // Takes the same body as "product stock" but accepts just productPermission. Writing a field
    // below a missing key would create the product, so the flags for sales and purchases are not
    // enough.
    row("stock of a product that does not exist", {"productPermission"}, "PATCH", "Products/none",
        R"({"productStock":"4"})");
    // The stored seq is 3 and the update brings 4. Stock, seq and the record of the change travel
    // in one update, so they are stored together or not at all.
    row("stock change with the next seq", stock, "PATCH", "Products/p1",
        R"({"productStock":"4","appliedChanges/seq":4,"appliedChanges/t1":{"id":"c1","v":4,"t":1}})");
    // Differs from the row above only in sending seq 3, which is already stored. The owner is
    // refused too: the stock was worked out from a state that another change may have replaced.
    row("stock change with a stale seq", {}, "PATCH", "Products/p1",
        R"({"productStock":"4","appliedChanges/seq":3,"appliedChanges/t1":{"id":"c1","v":4,"t":1}})", 401);
    // The null removes the record "old" that resetShop puts there, in the same update that raises
    // the seq.
    row("stock change pruning an old entry", stock, "PATCH", "Products/p1",
        R"({"productStock":"4","appliedChanges/seq":4,"appliedChanges/old":null})");
    row("add a category", {"productPermission", "articlePermission"}, "POST", "Categories",
        R"({"categoryName":"Boissons"})");
    // Unlike a product, an article may be deleted by a seller with the right flag, both by DELETE
    // and by the null update below.
    row("delete an article", {"articlePermission"}, "DELETE", "Articles/a1", "");
    row("remove an article by a null update", {"articlePermission"}, "PATCH", "Articles/a1", "null");
    row("article stock", {"purchaseArticlePermission", "purchaseArticleListPermission", "articlePermission"}, "PATCH",
        "Articles/a1", R"({"productStock":"7"})");
    // What an article purchase and its edit write.
    const QStringList articleBuying = {"purchaseArticlePermission", "purchaseArticleListPermission",
                                       "articlePermission"};
    row("article purchase price", articleBuying, "PATCH", "Articles/a1", R"({"productPurchasePrice":"90"})");
    // Accepts the same three flags as articleBuying, but with another one in front, so that
    // purchaseArticleListPermission is also tried alone.
    row("article sale price",
        QStringList{"purchaseArticleListPermission", "purchaseArticlePermission", "articlePermission"}, "PATCH",
        "Articles/a1", R"({"productSalePrice":"120"})");
    row("article serial numbers", articleBuying, "PATCH", "Articles/a1", R"({"serialNumber":["A1"]})");
    row("article purchase invoice counter", {"purchaseArticlePermission"}, "PATCH", "Personal Information",
        R"({"purchaseArticleInvoiceCounter":2})");
    row("edit an article purchase", {"purchaseArticleListPermission"}, "PATCH", "Purchase Article Transition/x1",
        R"({"productList":[{"productCode":"A","productStock":"3"}],"totalAmount":6})");
    row("amount paid of an edited article purchase", {"purchaseArticleListPermission"}, "PATCH",
        "Purchase Article Transition/x1", R"({"amountReceipt":4})");
    row("article purchase due", {"purchaseArticleListPermission", "dueListPermission"}, "PATCH",
        "Purchase Article Transition/x1", R"({"dueAmount":0})");
    row("supplier due from an article purchase edit", partyDue, "PATCH", "Customers/c1", R"({"due":"300"})");
    // Parties.
    row("add a party", {"partiesPermission"}, "POST", "Customers", R"({"customerName":"Awa","phoneNumber":"77"})");
    row("edit a party", {"partiesPermission"}, "PATCH", "Customers/c1", R"({"customerName":"Awa","phoneNumber":"77"})");
    row("delete a party", {"partiesPermission"}, "DELETE", "Customers/c1", "");
    row("party due", partyDue, "PATCH", "Customers/c1", R"({"due":"1500"})");
    row("party due with the next seq", partyDue, "PATCH", "Customers/c1",
        R"({"due":"1500","appliedChanges/seq":1,"appliedChanges/t1":{"id":"c1","v":1500,"t":1}})");
    // Narrower than the due amount: of the seven flags that may write "due", only
    // dueListPermission may write this field.
    row("party opening balance", {"dueListPermission"}, "PATCH", "Customers/c1", R"({"remainedBalance":"0"})");
    // Sales.
    row("record a sale", {"salePermission"}, "POST", "Sales Transition", R"({"totalAmount":5})");
    row("cancel a sale", {}, "PATCH", "Sales Transition/s1", R"({"canceled":true})");
    row("cancel a pending sale", {}, "PATCH", "Sales Transition/s2", R"({"canceled":true,"pending":false})");
    // Allowed because s2 is stored as pending. The same flag does not help in the next row, where
    // s1 is a finished sale, nor in the row above, where the update cancels the sale.
    row("finish a pending sale", {"salesListPermission"}, "PATCH", "Sales Transition/s2",
        R"({"pending":false,"dueAmount":"0","totalAmount":6})");
    row("edit a finished sale", {}, "PATCH", "Sales Transition/s1", R"({"totalAmount":1})");
    row("delete a sale", {}, "DELETE", "Sales Transition/s1", "");
    row("replace a sale", {}, "PUT", "Sales Transition/s1", R"({"totalAmount":1})");
    row("sale due", {"dueListPermission"}, "PATCH", "Sales Transition/s1", R"({"dueAmount":"0"})");
    row("sale due with the next seq", {"dueListPermission"}, "PATCH", "Sales Transition/s1",
        R"({"dueAmount":"0","appliedChanges/seq":1,"appliedChanges/t1":{"id":"c1","v":0,"t":1}})");
    // A sale settled by collections is marked paid, and no longer on hold; nothing else.
    row("a settled sale marked paid", {"dueListPermission"}, "PATCH", "Sales Transition/s3", R"({"isPaid":true})");
    row("a settled sale on hold marked paid", {"dueListPermission", "salesListPermission"}, "PATCH",
        "Sales Transition/s4", R"({"isPaid":true,"pending":false})");
    // Sale s1 is stored with a due amount of "5", so a seller may not mark it paid, whatever flags
    // it holds. The owner is not bound by this.
    row("a sale still owing marked paid", {}, "PATCH", "Sales Transition/s1", R"({"isPaid":true})");
    row("a settled sale marked unpaid", {}, "PATCH", "Sales Transition/s3", R"({"isPaid":false})");
    row("a settled sale put on hold", {}, "PATCH", "Sales Transition/s3", R"({"pending":true})");
    // A party's name is also kept in its sales, so the flag for parties may change this one field
    // of a finished sale.
    row("sale customer name", {"partiesPermission"}, "PATCH", "Sales Transition/s1", R"({"customerName":"Awa"})");
    row("record a purchase", {"purchasePermission"}, "POST", "Purchase Transition", R"({"totalAmount":5})");
    row("delete a purchase", {}, "DELETE", "Purchase Transition/b1", "");
    row("record an article purchase", {"purchaseArticlePermission"}, "POST", "Purchase Article Transition",
        R"({"totalAmount":5})");
    row("record a due collection", {"dueListPermission"}, "POST", "Due Transaction", R"({"payDueAmount":5})");
    row("journal entry", journal, "POST", "Daily Transaction", R"({"type":"Vente","paymentIn":5})");
    // The nine flags that may add to the journal do not allow an existing entry to be rewritten.
    row("journal entry rewritten", {}, "PUT", "Daily Transaction/d1", R"({"type":"Vente","paymentIn":500})");
    // Expenses and income.
    row("add an expense", {"addExpensePermission"}, "POST", "Expense", R"({"amount":"5"})");
    row("edit an expense", {"addExpensePermission"}, "PATCH", "Expense/e1", R"({"amount":"7"})");
    row("delete an expense", {"addExpensePermission"}, "DELETE", "Expense/e1", "");
    row("add an expense category", {"addExpensePermission"}, "POST", "Expense Category", R"({"categoryName":"Loyer"})");
    row("add an income", {"incomePermission"}, "POST", "Income", R"({"amount":"5"})");
    row("add an income category", {"incomePermission"}, "POST", "Income Category", R"({"categoryName":"Dons"})");
    // The profile: balance and counters.
    row("shop balance", journal, "PUT", "Personal Information/remainingShopBalance", "50");
    row("shop balance by update", journal, "PATCH", "Personal Information", R"({"remainingShopBalance":50})");
    // resetShop stores a profile without appliedChanges, so the first change has to bring seq 1.
    // The row after next of the same kind sends 2, which skips one and is refused even to the
    // owner.
    row("shop balance with the next seq", journal, "PATCH", "Personal Information",
        R"({"remainingShopBalance":50,"appliedChanges/seq":1,"appliedChanges/t1":{"id":"c1","v":50,"t":1}})");
    row("shop balance with a stale seq", {}, "PATCH", "Personal Information",
        R"({"remainingShopBalance":50,"appliedChanges/seq":2})", 401);
    row("sale invoice counter", {"salePermission"}, "PATCH", "Personal Information", R"({"invoiceCounter":6})");
    // Writing the stored value 5 again is accepted: the counter may stay or rise, but not fall.
    row("sale invoice counter kept", {"salePermission"}, "PUT", "Personal Information/invoiceCounter", "5");
    row("sale invoice counter backwards", {}, "PATCH", "Personal Information", R"({"invoiceCounter":1})", 401);
    row("sale invoice counter backwards by field", {}, "PUT", "Personal Information/invoiceCounter", "4", 401);
    // The text "9" is refused although 9 is above the stored 5; the counter has to remain a
    // number.
    row("sale invoice counter as text", {}, "PUT", "Personal Information/invoiceCounter", R"("9")", 401);
    row("purchase invoice counter", {"purchasePermission"}, "PATCH", "Personal Information",
        R"({"purchaseInvoiceCounter":2})");
    row("due invoice counter", {"dueListPermission"}, "PATCH", "Personal Information", R"({"dueInvoiceCounter":2})");
    row("shop name", {}, "PATCH", "Personal Information", R"({"companyName":"Boutique"})");
    row("shop name by field", {}, "PUT", "Personal Information/companyName", R"("Boutique")");
    // The body keeps invoiceCounter at 5, so the owner's write does not lower the counter. A PUT
    // also drops the fields it does not name, here the balance.
    row("shop profile replaced", {}, "PUT", "Personal Information", R"({"companyName":"B","invoiceCounter":5})");
    // Proforma.
    row("proforma", {"salePermission"}, "PUT", "Proforma/f1", R"({"status":"pending"})");
    row("proforma confirmed", {"salePermission"}, "PATCH", "Proforma/f0", R"({"status":"confirmed"})");
    row("proforma deleted", {"salePermission"}, "DELETE", "Proforma/f0", "");
    row("proforma counter forward", {"salePermission"}, "PUT", "proformaInvoiceCounter", "42");
    row("proforma counter backwards", {}, "PUT", "proformaInvoiceCounter", "1", 401);
    // The owner may remove the counter altogether, although the row above has it refused when
    // setting it to a lower number.
    row("proforma counter removed", {}, "DELETE", "proformaInvoiceCounter", "");
    // The owner's try really removes the role list, r1 included. giveRoles writes the two sellers'
    // roles again for the next row, but not r1, so tests that need the role of subA_ have to run
    // before this one.
    row("role list", {}, "DELETE", "User Role", "");
    // This is the role of the seller under test. Even with all the flags set it may not write to
    // it, or a seller could grant itself more.
    row("own role entry", {}, "PATCH", "User Role/with", R"({"productPermission":true})");
    row("unknown node", {}, "PUT", "Other/x", "1");
}

// Tries the same write as three accounts and checks the status, and for a refusal also that the
// target is unchanged.
void TestCloudRules::sellerGrants() {
    QFETCH(QStringList, grants);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, owner);
    giveRoles(grants);
    const QString target = path.isEmpty() ? ownerA_.uid : ownerA_.uid + "/" + path;
    struct Try {
        const char* who;
        const CloudFixture::Account* account;
        int status;
    };
    // The owner comes last, as its write may succeed on nodes that resetShop does not restore: in
    // the "role list" row it deletes the sellers' roles, which the tries before it still need.
    const Try tries[] = {{"seller without the flag", &sellerWithout_, 401},
                         {"seller with the flag", &sellerWith_, grants.isEmpty() ? 401 : 200},
                         {"owner", &ownerA_, owner}};
    for (const Try& t : tries) {
        // Each try starts from the same data. Otherwise an accepted write would change the next
        // one: after the first seq 4 on p1, a second seq 4 would be stale.
        resetShop();
        const QByteArray before = cloud_.adminGet(target);
        const auto r = cloud_.request(method, cloud_.dbUrl(target, t.account->idToken), body);
        // The message names the account, which the row's name does not tell, along with the status
        // and body received.
        QVERIFY2(r.status == t.status, qPrintable(QString("%1: %2 %3").arg(t.who).arg(r.status).arg(r.body)));
        if (t.status == 401)
            QCOMPARE(cloud_.adminGet(target), before);
    }
}

void TestCloudRules::sellerReads_data() {
    // Which flags read a location (any one of them); "*": every seller; empty: the owner only.
    QTest::addColumn<QStringList>("grants");
    QTest::addColumn<QString>("path"); // below the shop
    // Both sellers hold all the flags here and are still refused, as the shop node contains the
    // role list and other parts that not every flag opens.
    QTest::newRow("the whole shop") << QStringList{} << "";
    QTest::newRow("profile") << QStringList{"*"} << "Personal Information";
    QTest::newRow("roles") << QStringList{} << "User Role";
    QTest::newRow("expenses") << QStringList{"addExpensePermission", "lossProfitPermission"} << "Expense";
    QTest::newRow("one expense") << QStringList{"addExpensePermission", "lossProfitPermission"} << "Expense/e1";
    QTest::newRow("expense categories") << QStringList{"addExpensePermission"} << "Expense Category";
    QTest::newRow("income") << QStringList{"incomePermission", "lossProfitPermission"} << "Income";
    QTest::newRow("income categories") << QStringList{"incomePermission"} << "Income Category";
    QTest::newRow("products") << QStringList{"salePermission",   "salesListPermission", "productPermission",
                                             "stockPermission",  "purchasePermission",  "purchaseListPermission",
                                             "reportsPermission"}
                              << "Products";
    const QStringList customers = {
        "salePermission",         "salesListPermission",       "dueListPermission",
        "partiesPermission",      "ledgerPermission",          "purchasePermission",
        "purchaseListPermission", "purchaseArticlePermission", "purchaseArticleListPermission"};
    // Tries salePermission alone, the first of nine flags. The row below tries the last one.
    QTest::newRow("customers") << customers << "Customers";
    // The article purchase edit finds its supplier there.
    QTest::newRow("customers, article purchase list")
        << (QStringList{"purchaseArticleListPermission"} + customers.mid(0, 8)) << "Customers";
    const QStringList categories = {
        "purchaseArticlePermission", "salePermission",     "salesListPermission",          "productPermission",
        "articlePermission",         "purchasePermission", "purchaseArticleListPermission"};
    // The article purchase screens show the category column.
    QTest::newRow("categories, article purchase") << categories << "Categories";
    QTest::newRow("categories, article purchase list")
        << (QStringList{"purchaseArticleListPermission"} + categories.mid(0, 6)) << "Categories";
    QTest::newRow("articles") << QStringList{"purchaseArticlePermission", "purchaseArticleListPermission",
                                             "articlePermission"}
                              << "Articles";
    QTest::newRow("article purchases") << QStringList{"purchaseArticleListPermission", "reportsPermission"}
                                       << "Purchase Article Transition";
    QTest::newRow("sales") << QStringList{"salePermission",      "salesListPermission", "dueListPermission",
                                          "partiesPermission",   "ledgerPermission",    "reportsPermission",
                                          "lossProfitPermission"}
                           << "Sales Transition";
    QTest::newRow("purchases") << QStringList{"dueListPermission", "partiesPermission", "ledgerPermission",
                                              "reportsPermission", "purchaseListPermission"}
                               << "Purchase Transition";
    // Writing and reading the journal are separate: none of the nine flags that may add an entry
    // is among these two.
    QTest::newRow("journal") << QStringList{"reportsPermission", "dailyTransActionPermission"} << "Daily Transaction";
    QTest::newRow("due collections") << QStringList{"dueListPermission", "reportsPermission"} << "Due Transaction";
    QTest::newRow("proforma") << QStringList{"salePermission"} << "Proforma";
    QTest::newRow("proforma counter") << QStringList{"salePermission"} << "proformaInvoiceCounter";
}

// Expects the first seller to read with a single flag of the list, the second to be refused with
// all the others, and the owner to be let in.
void TestCloudRules::sellerReads() {
    QFETCH(QStringList, grants);
    QFETCH(QString, path);
    resetShop();
    // The star is not a flag, so an empty list goes to giveRoles in its place. Both sellers then
    // hold all the flags and both must get 200.
    const bool everyone = grants == QStringList{"*"};
    giveRoles(everyone ? QStringList{} : grants);
    const QString target = path.isEmpty() ? ownerA_.uid : ownerA_.uid + "/" + path;
    // The condition reads as (everyone || !grants.isEmpty()) ? 200 : 401, so a row with an empty
    // list expects a refusal here.
    QCOMPARE(cloud_.get(cloud_.dbUrl(target, sellerWith_.idToken)).status, everyone || !grants.isEmpty() ? 200 : 401);
    QCOMPARE(cloud_.get(cloud_.dbUrl(target, sellerWithout_.idToken)).status, everyone ? 200 : 401);
    QCOMPARE(cloud_.get(cloud_.dbUrl(target, ownerA_.idToken)).status, 200);
}

void TestCloudRules::retriedCreateAnswersTheCondition_data() {
    // A create retried after its answer was lost: PUT under the same key on "nothing stored".
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("path"); // below the shop, stored already
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("withValue");
    QTest::newRow("seller, a sale it may read") << "with"
                                                << "Sales Transition/s1" << 412 << true;
    // salePermission lets this seller add journal entries but not read them. It learns that the
    // key is taken, and gets null in place of the entry.
    QTest::newRow("seller, a journal entry it may not read") << "with"
                                                             << "Daily Transaction/d1" << 412 << false;
    // This seller holds the flags other than salePermission, so it may neither write nor read a
    // proforma. It still gets 412 and not a refusal, again without the value.
    QTest::newRow("seller without the grant") << "without"
                                              << "Proforma/f0" << 412 << false;
    QTest::newRow("owner") << "owner"
                           << "Daily Transaction/d1" << 412 << true;
    // An account from outside the shop gets a plain 401, so it cannot find out which keys are in
    // use.
    QTest::newRow("another shop's owner") << "other"
                                          << "Sales Transition/s1" << 401 << false;
}

// Sends a PUT on condition that the place is empty, although resetShop has just filled it. Nothing
// may be written, and the answer depends on what the caller may know.
void TestCloudRules::retriedCreateAnswersTheCondition() {
    QFETCH(QString, who);
    QFETCH(QString, path);
    QFETCH(int, status);
    QFETCH(bool, withValue);
    resetShop();
    giveRoles({"salePermission"});
    const CloudFixture::Account& account =
        who == "with" ? sellerWith_ : (who == "without" ? sellerWithout_ : (who == "owner" ? ownerA_ : ownerB_));
    const QString target = ownerA_.uid + "/" + path;
    // Read through the admin access, so it shows the stored value even in the rows where the
    // account itself may not see it.
    const QByteArray before = cloud_.adminGet(target);
    const auto r = cloud_.request("PUT", cloud_.dbUrl(target, account.idToken), R"({"totalAmount":5})",
                                  {{"if-match", "null_etag"}});
    QCOMPARE(r.status, status);
    // The ETag comes with each 412, also when the value is held back as null; a 401 has none.
    QCOMPARE(r.headers.contains("etag"), status == 412);
    if (status == 412)
        QCOMPARE(r.body, withValue ? before : QByteArray("null"));
    QCOMPARE(cloud_.adminGet(target), before);
}

// Runs the tests with a plain QCoreApplication, so no display is needed. The moc file is included
// below because the Q_OBJECT class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TestCloudRules)
#include "tst_cloud_rules.moc"
