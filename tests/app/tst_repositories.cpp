// The list repositories and the providers over them, against tindrel-cloud:
// status rules, each provider's failure rule, skipped bad entries, keys, order,
// the supplier query, the profile and its placeholder, path checks and logs.

#include "app_harness.h"
#include "core/http/cloud_request.h"
#include "core/session.h"
#include "provider/providers.h"
#include "repository/customer_repo.h"
#include "repository/load_progress.h"
#include "repository/node_reader.h"
#include "repository/profile_repo.h"
#include "repository/user_role_repo.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLoggingCategory>
#include <QTest>
#include <functional>
#include <map>

using namespace tindrel;
using namespace std::chrono_literals;

namespace {

// Caught: the records read before a failure. CaughtEmpty: none. Raise: the
// error state. Unreachable: the error state when the cloud gave no answer or
// cut it short (the list comes back once it answers), else as Caught.
enum Rule { Caught, CaughtEmpty, Raise, Unreachable };
// Lies below every possible record count, so a provider in its error state cannot be mistaken for
// one that gave an empty list, which is 0.
constexpr int kError = -1;

// Loads through the provider, as a screen would: the number of records, or kError.
template <typename P> int loadSize(P& provider) {
    // A failed load arrives here as an exception out of awaitTask. Only types derived from
    // std::exception become kError; anything else would leave the function and end the test.
    try {
        const auto value = awaitTask(provider.refresh());
        // Chosen at compile time: a list gives its length, while a value without size(), such as
        // the profile, counts as 1 for having loaded at all. This lets one helper serve both kinds
        // of provider.
        if constexpr (requires { value.size(); })
            return int(value.size());
        else
            return 1;
    } catch (const std::exception&) {
        return kError;
    }
}

// Each provider yields its own type, so the lambdas hide it behind a plain int and the tests can
// pick a provider by name from a data row. The keys must match the names in kRows and in
// nodeNamesAreEncoded_data exactly, because the lookups use at(), which throws on an unknown name.
const std::map<QString, std::function<int()>>& loaders() {
    static const std::map<QString, std::function<int()>> all = {
        {"productProvider", [] { return loadSize(productProvider()); }},
        {"categoryProvider", [] { return loadSize(categoryProvider()); }},
        {"brandProvider", [] { return loadSize(brandProvider()); }},
        {"unitProvider", [] { return loadSize(unitProvider()); }},
        {"articleProvider", [] { return loadSize(articleProvider()); }},
        {"allCustomerProvider", [] { return loadSize(allCustomerProvider()); }},
        {"buyerCustomerProvider", [] { return loadSize(buyerCustomerProvider()); }},
        {"supplierProvider", [] { return loadSize(supplierProvider()); }},
        {"transitionProvider", [] { return loadSize(transitionProvider()); }},
        {"purchaseTransitionProvider", [] { return loadSize(purchaseTransitionProvider()); }},
        {"purchaseArticleTransitionProvider", [] { return loadSize(purchaseArticleTransitionProvider()); }},
        {"dueTransactionProvider", [] { return loadSize(dueTransactionProvider()); }},
        {"dailyTransactionProvider", [] { return loadSize(dailyTransactionProvider()); }},
        {"expenseProvider", [] { return loadSize(expenseProvider()); }},
        {"incomeProvider", [] { return loadSize(incomeProvider()); }},
        {"expenseCategoryProvider", [] { return loadSize(expenseCategoryProvider()); }},
        {"incomeCategoryProvider", [] { return loadSize(incomeCategoryProvider()); }},
        {"userRoleProvider", [] { return loadSize(userRoleProvider()); }},
    };
    return all;
}

// Built by the model's own toJson, so the entry has the shape the app itself writes. Name and code
// are the same text; callers tell entries apart by their keys or by this name.
QByteArray productEntry(const QString& name) {
    ProductModel p;
    p.productName = name;
    p.productCode = name;
    return dumpJson(p.toJson());
}

// The type is what sorts a party into buyers or suppliers, and its exact spelling counts:
// partiesSplitByType passes the same word in two letter cases.
QByteArray partyEntry(const QString& name, const QString& type) {
    CustomerModel c;
    c.customerName = name;
    c.phoneNumber = name;
    c.type = type;
    return dumpJson(c.toJson());
}

// One readable entry of each node.
QByteArray sampleEntry(const QString& node) {
    // The argument is a sample name, which is the node's name in all cases but "Suppliers". A name
    // without a branch falls through to the empty result at the end.
    if (node == "Products")
        return productEntry("Riz");
    if (node == "Categories") {
        CategoryModel c;
        c.categoryName = "Vivres";
        return dumpJson(c.toJson());
    }
    if (node == "Brands") {
        BrandsModel b;
        b.brandName = "Maggi";
        return dumpJson(b.toJson());
    }
    if (node == "Units") {
        UnitModel u;
        u.unitName = "kg";
        return dumpJson(u.toJson());
    }
    if (node == "Articles") {
        ArticleModel a;
        a.productName = "Sac";
        return dumpJson(a.toJson());
    }
    if (node == "Customers")
        return partyEntry("Awa", "Détaillant");
    // No provider reads a node of this name. It picks a party of type "Fournisseur" to be stored
    // under "Customers", because the supplier query filters on that type and would not return the
    // "Détaillant" of the branch above.
    if (node == "Suppliers")
        return partyEntry("Moussa", "Fournisseur");
    if (node == "Sales Transition") {
        SaleTransactionModel s;
        s.customerName = "Awa";
        s.totalAmount = 1500;
        return dumpJson(s.toJson());
    }
    if (node == "Purchase Transition") {
        PurchaseTransactionModel p;
        p.customerName = "Moussa";
        p.totalAmount = 1000;
        p.discountAmount = 0;
        p.dueAmount = 0;
        p.returnAmount = 0;
        return dumpJson(p.toJson());
    }
    if (node == "Purchase Article Transition") {
        PurchaseArticleTransactionModel p;
        p.customerName = "Moussa";
        p.totalAmount = 1000;
        p.discountAmount = 0;
        p.dueAmount = 0;
        p.returnAmount = 0;
        return dumpJson(p.toJson());
    }
    if (node == "Due Transaction") {
        DueTransactionModel d;
        d.customerName = "Awa";
        return dumpJson(d.toJson());
    }
    if (node == "Daily Transaction") {
        DailyTransactionModel d;
        d.name = "Awa";
        d.type = "Vente";
        return dumpJson(d.toJson());
    }
    if (node == "Expense") {
        ExpenseModel e;
        e.amount = "500";
        return dumpJson(e.toJson());
    }
    if (node == "Income") {
        IncomeModel i;
        i.amount = "500";
        return dumpJson(i.toJson());
    }
    // Expense and income categories share one model here, so one sample serves both nodes.
    if (node == "Expense Category" || node == "Income Category") {
        ExpenseCategoryModel c;
        c.categoryName = "Loyer";
        c.categoryDescription = "Mensuel";
        return dumpJson(c.toJson());
    }
    // The role carries the shop key held by the session when this is called, so the session must
    // already point at the test account; init() sees to that before each test.
    if (node == "User Role") {
        UserRoleModel r = UserRoleModel::ownerRole();
        r.email = "vendeur@example.com";
        r.userTitle = "Vendeur";
        r.databaseId = session().userKey;
        return dumpJson(r.toJson());
    }
    // Marks an unknown name. failureRules checks for it first, since an empty entry would make the
    // stored JSON malformed and the row would fail for the wrong reason.
    return {};
}

// One provider with the node it reads, the entry to store there and the rule it follows on
// failure. The node is also the one the fault is aimed at, so a wrong node would leave the
// provider reading undisturbed.
struct Row {
    const char* provider;
    const char* node;
    const char* sample; // the node whose sample entry is stored
    Rule rule;
};

// Eighteen rows, each turned into seven cases by failureRules_data, so 126 in all. "Customers"
// appears three times with three different rules: the rule belongs to the provider, not to the
// node. A new list provider needs a row here and an entry in loaders().
const Row kRows[] = {
    {"productProvider", "Products", "Products", Unreachable},
    {"categoryProvider", "Categories", "Categories", Unreachable},
    {"brandProvider", "Brands", "Brands", Caught},
    {"unitProvider", "Units", "Units", Caught},
    {"articleProvider", "Articles", "Articles", Caught},
    {"allCustomerProvider", "Customers", "Customers", Unreachable},
    {"buyerCustomerProvider", "Customers", "Customers", Caught},
    {"supplierProvider", "Customers", "Suppliers", Raise},
    {"transitionProvider", "Sales Transition", "Sales Transition", Caught},
    {"purchaseTransitionProvider", "Purchase Transition", "Purchase Transition", Raise},
    {"purchaseArticleTransitionProvider", "Purchase Article Transition", "Purchase Article Transition", Raise},
    {"dueTransactionProvider", "Due Transaction", "Due Transaction", Raise},
    {"dailyTransactionProvider", "Daily Transaction", "Daily Transaction", Caught},
    {"expenseProvider", "Expense", "Expense", CaughtEmpty},
    {"incomeProvider", "Income", "Income", Caught},
    {"expenseCategoryProvider", "Expense Category", "Expense Category", Caught},
    {"incomeCategoryProvider", "Income Category", "Income Category", Raise},
    {"userRoleProvider", "User Role", "User Role", Caught},
};

QString describeMessages(const QStringList& messages) {
    return messages.join('\n');
}

// A Qt message handler is a plain function and cannot capture a local list, so the list is passed
// through this pointer. It is not owned, and is null except while logsCarryNoUrlNorEntryData is
// collecting.
QStringList* g_messages = nullptr;
// Messages are kept but not passed on to the previous handler, so nothing logged during the
// capture is printed. A test that needs to show them must do so itself, as describeMessages does.
void captureMessage(QtMsgType, const QMessageLogContext&, const QString& message) {
    if (g_messages)
        g_messages->append(message);
}

} // namespace

// The cases share one cloud and one account signed in at the start, so each test stores the nodes
// whose content it checks instead of counting on what an earlier one left. Faults and the session
// key are put back by init() before every case.
class TestRepositories : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        QVERIFY2(m_app.start(), qPrintable(m_app.errorString()));
        m_account = m_app.signInNewOwner();
        QVERIFY2(m_account.valid(), qPrintable(m_app.errorString()));
        // Many cases here deliberately get no answer. A short timeout and retry pause keep each of
        // them from waiting at length before the failure is reported.
        CloudRequest::config().timeout = 2000ms;
        CloudRequest::config().connectionRetryPause = 50ms;
    }

    // Runs before every data row as well as every test. The key is restored because
    // badShopKeyIsNeverSent replaces it, and the control reset keeps a fault set by one case from
    // hitting the next one's writes and reads.
    void init() {
        session().userKey = m_account.uid;
        QVERIFY(m_app.cloud().resetControl());
    }

    // Every list provider against the ways a read goes wrong. Four entries are
    // stored, the third unreadable; faults then change what the database answers.
    void failureRules_data() {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("node");
        QTest::addColumn<QString>("sample");
        QTest::addColumn<QString>("fault");
        QTest::addColumn<int>("expected");
        for (const Row& row : kRows) {
            // The row name joins provider and fault, for example "brandProvider cut short", so a
            // failing case can be run alone by that name.
            const auto add = [&](const char* fault, int expected) {
                QTest::addRow("%s %s", row.provider, fault)
                    << QString(row.provider) << QString::fromUtf8(row.node) << QString::fromUtf8(row.sample)
                    << QString(fault) << expected;
            };
            add("none", 3); // the bad entry is skipped, the one after it read
            // Storing null leaves the node without entries. That is a valid answer, so even a
            // Raise provider gives an empty list and no error.
            add("empty node", 0);
            // An error status gives no records under every rule, Raise included. Only a missing or
            // unusable answer can put a list provider in the error state.
            add("status 500", 0);
            // These two rules agree while the cloud gives no whole answer, and part again below:
            // once a complete but wrong body has arrived, Unreachable gives an empty list and only
            // Raise still fails.
            const bool unreachableFails = row.rule == Raise || row.rule == Unreachable;
            add("no answer", unreachableFails ? kError : 0);
            // The body breaks off inside the second entry. Raise and Unreachable fail, CaughtEmpty
            // throws away what it had and gives 0, and Caught keeps the first entry and gives 1.
            add("cut short", unreachableFails ? kError : row.rule == CaughtEmpty ? 0 : 1);
            add("not json", row.rule == Raise ? kError : 0);
            // The array holds two readable entries, yet none is counted: a node must be an object
            // of keyed entries, so a bare list is treated like a body that is not JSON.
            add("array", row.rule == Raise ? kError : 0);
        }
    }

    void failureRules() {
        QFETCH(QString, provider);
        QFETCH(QString, node);
        QFETCH(QString, sample);
        QFETCH(QString, fault);
        QFETCH(int, expected);

        const QByteArray entry = sampleEntry(sample);
        QVERIFY(!entry.isEmpty());
        // The third value is a string where an object belongs. With readable entries on both sides
        // of it, a count of 3 shows that reading went on past the bad one; stopping there would
        // give 2.
        const QByteArray whole =
            "{\"k1\":" + entry + ",\"k2\":" + entry + ",\"k3\":\"unreadable\",\"k4\":" + entry + "}";
        // The entries are stored for the faulted rows too, so a 0 there comes from the fault and
        // not from an empty node. It must happen before the fault is set, since a drop or error on
        // this path could otherwise hit the write itself.
        QCOMPARE(m_app.cloud().put(shopUrl(node), fault == "empty node" ? QByteArray("null") : whole).status, 200);

        const QString match = "/" + node + ".json";
        QJsonObject rule;
        // Used only by the three branches that replace the body. The status stays 200, so nothing
        // but the body tells the provider that something is wrong.
        rule["service"] = "database";
        rule["method"] = "GET";
        rule["match"] = match;
        rule["nth"] = 1;
        rule["times"] = 0;
        rule["action"] = "status";
        rule["status"] = 200;
        if (fault == "status 500") {
            QVERIFY(m_app.cloud().failNth("database", match, 1, 500, 0));
        } else if (fault == "no answer") {
            QVERIFY(m_app.cloud().dropNth("database", match, 1, 0));
        } else if (fault == "cut short") {
            // The text ends right after a field name, where a value is due. The first entry is
            // complete and can be kept; the same tail does for every node because the second entry
            // never becomes a record.
            rule["body"] = QString::fromUtf8("{\"k1\":" + entry + ",\"k2\":{\"customerName\":");
            QVERIFY(m_app.cloud().addFault(rule));
        } else if (fault == "not json") {
            rule["body"] = "<html>proxy</html>";
            QVERIFY(m_app.cloud().addFault(rule));
        } else if (fault == "array") {
            rule["body"] = QString::fromUtf8("[" + entry + "," + entry + "]");
            QVERIFY(m_app.cloud().addFault(rule));
        }

        QCOMPARE(loaders().at(provider)(), expected);
    }

    // An error answer reaches a provider that reads whatever the status as no records.
    void unauthorisedReadIsEmptyOrStatusRuled() {
        // One good sale is stored first, so the 0 below can only come from the 401 answer.
        QVERIFY(
            m_app.cloud().put(shopUrl("Sales Transition"), "{\"s1\":" + sampleEntry("Sales Transition") + "}").status ==
            200);
        QVERIFY(m_app.cloud().failNth("database", "/Sales Transition.json", 1, 401, 0));
        QCOMPARE(loadSize(transitionProvider()), 0);
    }

    // Twenty thousand products in one node, one of them unreadable.
    void bigNodeSkipsOnlyTheBadEntry() {
        const QByteArray good = productEntry("P");
        QByteArray whole = "{";
        // The numbers start at 100000 so that all keys have six digits: p100000 to p119999 then
        // sort the same way as text and as numbers, which the position checks below rely on.
        for (int i = 0; i < 20000; ++i) {
            whole += '"' + QByteArray("p") + QByteArray::number(100000 + i) + "\":";
            // The bad entry is well-formed JSON with a number where the product name should be
            // text. Only this record fails to convert; the document around it still parses.
            whole += i == 12345 ? QByteArray("{\"productName\":42}") : good;
            whole += i + 1 < 20000 ? "," : "}";
        }
        QCOMPARE(m_app.cloud().put(shopUrl("Products"), whole).status, 200);
        const QList<ProductModel> products = awaitTask(productProvider().refresh());
        QCOMPARE(products.size(), 19999);
        QCOMPARE(products.first().keyId, std::optional<QString>("p100000"));
        // Positions 0 to 12344 hold p100000 to p112344. With p112345 skipped, the next key moves
        // up one place, so position 12345 holds p112346.
        QCOMPARE(products.at(12345).keyId, std::optional<QString>("p112346"));
        QCOMPARE(products.last().keyId, std::optional<QString>("p119999"));
        // Empties the node so that no later test loads twenty thousand products by accident.
        QVERIFY(m_app.cloud().put(shopUrl("Products"), "null").status == 200);
    }

    // A big node is read in pages by key; the node changes after the first
    // page, as when a second till writes meanwhile. Every entry still there is
    // read exactly once, and progress counts the records read.
    void pagedLoadSurvivesChangesBetweenPages_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<int>("expected");
        // Two full pages and a part of a third, so there is still unread data after the first page
        // for the changes to fall into.
        const int stored = 2 * repository::kPageSize + 500;
        QTest::newRow("nothing") << "nothing" << stored;
        // The new key "a0" sorts before every "p1..." key, so it lies behind the point already
        // read and is not picked up: the count stays as stored.
        QTest::newRow("added before the cursor") << "added before" << stored;
        // The new key "p2" sorts after all keys from p100000 to p199999 and so falls in the last
        // page, adding one. This holds while fewer than 100001 products are stored, a limit to
        // keep in mind if the page size grows.
        QTest::newRow("added after the cursor") << "added after" << stored + 1;
        // The deleted entry is the last of the first page, at index kPageSize - 1. It has already
        // been read, so it still counts, and the next page has to start correctly from a key that
        // no longer exists.
        QTest::newRow("cursor entry deleted") << "cursor deleted" << stored;
        // The entry at index stored - 3 sits in the last page, not yet read when it is deleted, so
        // one fewer arrives. The very last key stays, because the test checks for it afterwards.
        QTest::newRow("entry ahead deleted") << "ahead deleted" << stored - 1;
    }
    void pagedLoadSurvivesChangesBetweenPages() {
        QFETCH(QString, change);
        QFETCH(int, expected);
        const int stored = 2 * repository::kPageSize + 500;
        // Keys the query must quote: a space and a double quote in each.
        const auto keyOf = [](int i) { return QStringLiteral("p%1 \"q\"").arg(100000 + i); };
        const QByteArray good = productEntry("P");
        QByteArray whole = "{";
        for (int i = 0; i < stored; ++i)
            whole += dumpJson(Json(keyOf(i).toStdString())) + ":" + good + (i + 1 < stored ? "," : "}");
        QCOMPARE(m_app.cloud().put(shopUrl("Products"), whole).status, 200);

        QList<qint64> counts;
        int finished = 0;
        bool changed = false;
        auto& progress = repository::LoadProgress::instance();
        const auto onRead = QObject::connect(&progress, &repository::LoadProgress::recordsRead, this,
                                             [&](const QString& node, qint64 count) {
                                                 // A failed QCOMPARE returns from this lambda only.
                                                 // The test is still marked as failed, but the load
                                                 // goes on.
                                                 QCOMPARE(node, QStringLiteral("Products"));
                                                 counts.append(count);
                                             });
        // Changed once the first page is in, before the next is asked for.
        const auto onPage =
            QObject::connect(&progress, &repository::LoadProgress::pageReceived, this, [&](const QString& node) {
                QCOMPARE(node, QStringLiteral("Products"));
                // The signal comes for every page, while the change must fall between the first
                // and the second only.
                if (changed)
                    return;
                changed = true;
                const auto entryUrl = [&](const QString& key) { return shopUrl("Products/" + key); };
                if (change == "added before")
                    m_app.cloud().put(entryUrl("a0"), good);
                else if (change == "added after")
                    m_app.cloud().put(entryUrl("p2"), good);
                else if (change == "cursor deleted")
                    m_app.cloud().del(entryUrl(keyOf(repository::kPageSize - 1)));
                else if (change == "ahead deleted")
                    m_app.cloud().del(entryUrl(keyOf(stored - 3)));
            });
        const auto onEnd =
            QObject::connect(&progress, &repository::LoadProgress::finished, this, [&](const QString&) { ++finished; });
        const QList<ProductModel> products = awaitTask(productProvider().refresh());
        // The lambdas hold references to locals of this function, while the progress object is
        // shared and lives on. Left connected, the next load would write through dangling
        // references, so this comes before the first check that could return early.
        QObject::disconnect(onRead);
        QObject::disconnect(onPage);
        QObject::disconnect(onEnd);

        // Records without a key all become the same empty string, so two of them would shrink the
        // set and fail the size comparison below, just as a key read twice would.
        QSet<QString> keys;
        for (const ProductModel& p : products)
            keys.insert(p.keyId.value_or(QString()));
        QCOMPARE(keys.size(), products.size()); // none twice
        QCOMPARE(products.size(), expected);
        QVERIFY(keys.contains(keyOf(0)) && keys.contains(keyOf(stored - 1)));
        QCOMPARE(keys.contains(QStringLiteral("p2")), change == "added after");
        // The end is reported once for the whole load, not once per page.
        QCOMPARE(finished, 1);
        // Each count is the running total, not the size of a page: the values may not fall, and
        // the last equals the number of records delivered. At least three are expected because the
        // data spans three pages.
        QVERIFY(counts.size() >= 3);
        QVERIFY(std::is_sorted(counts.begin(), counts.end()));
        QCOMPARE(counts.last(), qint64(expected));
        QVERIFY(m_app.cloud().put(shopUrl("Products"), "null").status == 200);
    }

    // Records come in the order of the answer, keyed where the node keeps keys.
    void orderAndKeysFollowTheAnswer() {
        // The keys are written in neither alphabetical nor reverse order, so an accidental sort on
        // the way would show.
        QByteArray whole = "{\"zeta\":" + productEntry("Z") + ",\"alpha\":" + productEntry("A") +
                           ",\"mid\":" + productEntry("M") + "}";
        QCOMPARE(m_app.cloud().put(shopUrl("Products"), whole).status, 200);
        const QJsonObject answered = m_app.cloud().get(shopUrl("Products")).object();
        const QStringList answerOrder = answered.keys(); // QJsonObject sorts; compare against the raw text below
        const QByteArray raw = m_app.cloud().get(shopUrl("Products")).body;
        QStringList rawOrder = answerOrder;
        // Orders the keys by where each stands in the raw answer. The search text includes the
        // quotes and the colon, so it finds the key and not a value. The test thus assumes no
        // order of its own and holds whether the database keeps or sorts the keys.
        std::sort(rawOrder.begin(), rawOrder.end(), [&](const QString& a, const QString& b) {
            return raw.indexOf('"' + a.toUtf8() + "\":") < raw.indexOf('"' + b.toUtf8() + "\":");
        });

        const QList<ProductModel> products = awaitTask(productProvider().refresh());
        QStringList keys;
        for (const ProductModel& p : products)
            keys << p.keyId.value_or("none");
        QCOMPARE(keys, rawOrder);
        QVERIFY(m_app.cloud().put(shopUrl("Products"), "null").status == 200);
    }

    void keysKeptWhereTheNodeKeepsThem() {
        QCOMPARE(m_app.cloud()
                     .put(shopUrl("Sales Transition"), "{\"-Nsale1\":" + sampleEntry("Sales Transition") + "}")
                     .status,
                 200);
        QCOMPARE(m_app.cloud().put(shopUrl("Categories"), "{\"-Ncat1\":" + sampleEntry("Categories") + "}").status,
                 200);
        QCOMPARE(
            m_app.cloud().put(shopUrl("Due Transaction"), "{\"-Ndue1\":" + sampleEntry("Due Transaction") + "}").status,
            200);
        QCOMPARE(m_app.cloud().put(shopUrl("User Role"), "{\"-Nrole1\":" + sampleEntry("User Role") + "}").status, 200);
        // value(0) on an empty list gives a default record instead of failing an assertion, so a
        // provider that lost its entry shows up as a plain mismatch of keys.
        QCOMPARE(awaitTask(transitionProvider().refresh()).value(0).keyId, std::optional<QString>("-Nsale1"));
        QCOMPARE(awaitTask(categoryProvider().refresh()).value(0).keyId, std::optional<QString>("-Ncat1"));
        QCOMPARE(awaitTask(dueTransactionProvider().refresh()).value(0).keyId, std::optional<QString>("-Ndue1"));
        QCOMPARE(awaitTask(userRoleProvider().refresh()).value(0).keyId, std::optional<QString>("-Nrole1"));
        QCOMPARE(awaitTask(userRoleProvider().refresh()).value(0).userTitle, QString("Vendeur"));
    }

    // Buyers are the parties not exactly of type "Fournisseur"; suppliers come
    // from the database's own filter.
    void partiesSplitByType() {
        // Fatou's type differs from the supplier type only in its first letter's case. She must be
        // listed as a buyer and left out of the suppliers, which fixes the comparison as
        // case-sensitive on both sides.
        const QByteArray whole =
            "{\"c1\":" + partyEntry("Awa", "Détaillant") + ",\"c2\":" + partyEntry("Moussa", "Fournisseur") +
            ",\"c3\":" + partyEntry("Fatou", "fournisseur") + ",\"c4\":" + partyEntry("Ibou", "Grossiste") + "}";
        QCOMPARE(m_app.cloud().put(shopUrl("Customers"), whole).status, 200);

        const auto names = [](const QList<CustomerModel>& parties) {
            QStringList out;
            for (const CustomerModel& c : parties)
                out << c.customerName;
            return out;
        };
        QCOMPARE(names(awaitTask(allCustomerProvider().refresh())), QStringList({"Awa", "Moussa", "Fatou", "Ibou"}));
        QCOMPARE(names(awaitTask(buyerCustomerProvider().refresh())), QStringList({"Awa", "Fatou", "Ibou"}));
        // Drops the requests of the two loads above, so the single log entry checked below belongs
        // to the supplier load.
        QVERIFY(m_app.cloud().clearLog());
        QCOMPARE(names(awaitTask(supplierProvider().refresh())), QStringList({"Moussa"}));

        const QJsonArray log = m_app.cloud().requestLog();
        QCOMPARE(log.size(), 1);
        const QString path = log.first().toObject().value("path").toString();
        // %22 is an encoded double quote: both the field name and the value travel as quoted JSON
        // strings. Seeing them in the request shows that the filtering is done by the database and
        // not after reading all customers.
        QVERIFY2(path.contains("orderBy=%22type%22"), qPrintable(path));
        QVERIFY2(path.contains("equalTo=%22Fournisseur%22"), qPrintable(path));
    }

    // A database that cannot serve the supplier query answers 400: no suppliers, not an error.
    void supplierQueryRefusedGivesNoSuppliers() {
        // A supplier is stored, so an empty result can only come from the refusal. The provider's
        // rule is Raise, yet a 400 gives 0 like any other error status.
        QCOMPARE(m_app.cloud().put(shopUrl("Customers"), "{\"c2\":" + partyEntry("Moussa", "Fournisseur") + "}").status,
                 200);
        QVERIFY(m_app.cloud().failNth("database", "/Customers.json", 1, 400, 0));
        QCOMPARE(loadSize(supplierProvider()), 0);
        // Removes the 400 fault first; otherwise it could still answer the request meant for the
        // second one, which returns an empty object as a query without matches would.
        QVERIFY(m_app.cloud().resetControl());
        QJsonObject rule;
        rule["service"] = "database";
        rule["match"] = "/Customers.json";
        rule["nth"] = 1;
        rule["times"] = 0;
        rule["action"] = "status";
        rule["status"] = 200;
        rule["body"] = "{}";
        QVERIFY(m_app.cloud().addFault(rule));
        QCOMPARE(loadSize(supplierProvider()), 0);
    }

    void profileReadsAsStoredOrAsThePlaceholder() {
        QCOMPARE(m_app.cloud().put(shopUrl("Personal Information"), "null").status, 200);
        PersonalInformationModel p = awaitTask(profileDetailsProvider().refresh());
        QCOMPARE(p.companyName, QString("..."));
        QCOMPARE(p.saleInvoiceCounter, 1);
        QCOMPARE(p.purchaseInvoiceCounter, 1);
        QCOMPARE(p.purchaseArticleInvoiceCounter, 1);
        QCOMPARE(p.dueInvoiceCounter, 1);
        QCOMPARE(p.shopOpeningBalance, 0);
        QCOMPARE(p.remainingShopBalance, 0);

        PersonalInformationModel stored;
        stored.companyName = "Boutique Awa";
        stored.saleInvoiceCounter = 42;
        QCOMPARE(m_app.cloud().put(shopUrl("Personal Information"), dumpJson(stored.toJson())).status, 200);
        // The same provider has just delivered the placeholder, so this also shows that a refresh
        // replaces it with the stored profile.
        p = awaitTask(profileDetailsProvider().refresh());
        QCOMPARE(p.companyName, QString("Boutique Awa"));
        QCOMPARE(p.saleInvoiceCounter, 42);
    }

    // The profile holds an error rather than a wrong profile: read from an error
    // answer it would restart the invoice counters.
    void profileFailuresAreTheErrorState_data() {
        // The two numeric faults double as the status to send: they are converted with toInt
        // below, so such a row must be a plain number and be named in that branch.
        QTest::addColumn<QString>("fault");
        QTest::newRow("no answer") << "drop";
        QTest::newRow("error answer 500") << "500";
        QTest::newRow("error answer 401") << "401";
        QTest::newRow("not json") << "html";
        QTest::newRow("not a profile") << "scalar";
    }

    void profileFailuresAreTheErrorState() {
        QFETCH(QString, fault);
        PersonalInformationModel stored;
        stored.companyName = "Boutique Awa";
        // Stored past the rules: the counters of a fresh profile are behind the ones stored before.
        QVERIFY(m_app.cloud().adminPut(m_account.uid + "/Personal Information", dumpJson(stored.toJson())));
        const QString match = "/Personal Information.json";
        QJsonObject rule;
        rule["service"] = "database";
        rule["match"] = match;
        rule["nth"] = 1;
        rule["times"] = 0;
        rule["action"] = "status";
        rule["status"] = 200;
        if (fault == "drop")
            QVERIFY(m_app.cloud().dropNth("database", match, 1, 0));
        else if (fault == "500" || fault == "401")
            QVERIFY(m_app.cloud().failNth("database", match, 1, fault.toInt(), 0));
        else {
            // The first body is not JSON at all; the second is valid JSON but a string instead of
            // an object, which must not turn into a profile of default values.
            rule["body"] = fault == "html" ? "<html></html>" : "\"text\"";
            QVERIFY(m_app.cloud().addFault(rule));
        }
        QObject topBar;
        // Goes through watch() and future() instead of refresh(), so the state kept for a screen
        // is covered too: the future has to throw, and read() has to report the error with a
        // message that shows no URL.
        profileDetailsProvider().watch(&topBar, nullptr);
        QVERIFY_THROWS_EXCEPTION(std::exception, awaitTask(profileDetailsProvider().future()));
        QVERIFY(profileDetailsProvider().read().hasError());
        QVERIFY(!profileDetailsProvider().read().errorMessage().contains("http"));
    }

    // The shared role index is asked only for the shop's own entries.
    void adminRolesAreTheShopsOwn() {
        UserRoleModel mine = UserRoleModel::ownerRole();
        mine.email = "vendeur@example.com";
        mine.userTitle = "Vendeur";
        mine.databaseId = m_account.uid;
        // A copy that differs in the shop id alone, so nothing else can explain why r2 is left
        // out.
        UserRoleModel other = mine;
        other.databaseId = "another-shop";
        QVERIFY(m_app.cloud().adminPut("/Admin Panel/User Role", "{\"r1\":" + dumpJson(mine.toJson()) +
                                                                     ",\"r2\":" + dumpJson(other.toJson()) + "}"));
        const QList<UserRoleModel> roles = awaitTask(userRoleRepo().getAllUserRoleFromAdmin());
        QCOMPARE(roles.size(), 1);
        QCOMPARE(roles.first().keyId, std::optional<QString>("r1"));
    }

    // Node names travel percent-encoded; the buyer read asks for the pretty form.
    void nodeNamesAreEncoded_data() {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("target");
        QTest::newRow("due") << "dueTransactionProvider"
                             << "/" + m_account.uid + "/Due%20Transaction.json?";
        QTest::newRow("expense category") << "expenseCategoryProvider"
                                          << "/" + m_account.uid + "/Expense%20Category.json?";
        QTest::newRow("sales") << "transitionProvider"
                               << "/" + m_account.uid + "/Sales%20Transition.json?";
        // The one row that fixes the start of the query, print=pretty, as well as the path. The
        // request log shows REDACTED in place of the token, so the expected text does too.
        QTest::newRow("buyers") << "buyerCustomerProvider"
                                << "/" + m_account.uid + "/Customers.json?print=pretty&auth=REDACTED";
    }

    void nodeNamesAreEncoded() {
        QFETCH(QString, provider);
        QFETCH(QString, target);
        // The result is ignored because only the request matters. The log check below expects
        // exactly one entry, so it depends on init() having left the log empty and on the provider
        // asking once.
        loaders().at(provider)();
        const QJsonArray log = m_app.cloud().requestLog();
        QCOMPARE(log.size(), 1);
        const QString path = log.first().toObject().value("path").toString();
        QVERIFY2(path.startsWith(target), qPrintable(path));
    }

    // A shop key the database would refuse never reaches it.
    void badShopKeyIsNeverSent_data() {
        // Each key would change which path the URL names: an empty one drops the shop level, ".."
        // climbs out of it, a slash adds a level, and "#" starts the fragment, so the rest would
        // not be sent as path.
        QTest::addColumn<QString>("shopKey");
        QTest::newRow("empty") << "";
        QTest::newRow("dot segment") << "..";
        QTest::newRow("slash") << "a/b";
        QTest::newRow("hash") << "a#b";
    }

    void badShopKeyIsNeverSent() {
        QFETCH(QString, shopKey);
        session().userKey = shopKey;
        // The refusal shows through each provider's own rule. Products give 0 although their rule
        // is Unreachable, since no request went unanswered; expenses give 0 as well, while
        // purchases and the profile end in error.
        QCOMPARE(loadSize(productProvider()), 0);
        QCOMPARE(loadSize(expenseProvider()), 0);
        QCOMPARE(loadSize(purchaseTransitionProvider()), kError);
        QCOMPARE(loadSize(profileDetailsProvider()), kError);
        QCOMPARE(awaitTask(userRoleRepo().getAllUserRoleFromAdmin()).size(), 0);
        QVERIFY(m_app.cloud().requestLog().isEmpty());
    }

    // A caught sales failure is logged with no URL, token or stored data.
    void logsCarryNoUrlNorEntryData() {
        // The body breaks off just after the marked name, so an error message that quoted the text
        // around the failure would reveal it. The complete sale s1 lets the load still return 1.
        QByteArray secret = "{\"s1\":" + sampleEntry("Sales Transition") + ",\"s2\":{\"customerName\":\"SECRET-NAME\",";
        QJsonObject rule;
        rule["service"] = "database";
        rule["match"] = "/Sales Transition.json";
        rule["nth"] = 1;
        rule["times"] = 0;
        rule["action"] = "status";
        rule["status"] = 200;
        rule["body"] = QString::fromUtf8(secret);
        QVERIFY(m_app.cloud().addFault(rule));

        QStringList messages;
        g_messages = &messages;
        const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
        QLoggingCategory::setFilterRules("tindrel.repository.debug=true");
        const int count = loadSize(transitionProvider());
        // The cut-short rule must go before the drop is set, or it would keep answering and the
        // second kind of failure would not be reached.
        QVERIFY(m_app.cloud().resetControl());
        QVERIFY(m_app.cloud().dropNth("database", "/Sales Transition.json", 1, 0));
        const int none = loadSize(transitionProvider());
        // Everything is put back before the first check, because a failed check returns at once.
        // The handler would otherwise stay installed with g_messages pointing at a list that no
        // longer exists.
        qInstallMessageHandler(previous);
        QLoggingCategory::setFilterRules(QString());
        g_messages = nullptr;

        QCOMPARE(count, 1);
        QCOMPARE(none, 0);
        QVERIFY2(messages.size() >= 2, qPrintable(describeMessages(messages)));
        for (const QString& m : messages) {
            QVERIFY2(!m.contains("SECRET"), qPrintable(m));
            QVERIFY2(!m.contains("http"), qPrintable(m));
            QVERIFY2(!m.contains("auth="), qPrintable(m));
            QVERIFY2(!m.contains(m_account.idToken), qPrintable(m));
        }
        // One message naming the repository call for each of the two failures, the cut-short
        // answer and the dropped one. This keeps the checks above from passing merely because
        // nothing was logged.
        QVERIFY(messages.filter("getAllTransition").size() == 2);
    }

private:
    // Uses the account's own id, not the session key, so the tests can still reach the shop's data
    // after the session key has been changed. The token makes the write count as the signed-in
    // owner's.
    QUrl shopUrl(const QString& node) { return m_app.cloud().dbUrl(m_account.uid + "/" + node, m_account.idToken); }

    AppHarness m_app;
    // Filled by initTestCase and unchanged afterwards; init() copies its uid into the session
    // before every case.
    CloudFixture::Account m_account;
};

QTEST_MAIN(TestRepositories)
#include "tst_repositories.moc"
