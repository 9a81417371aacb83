// The rules language as the server evaluates it: expressions, the cascade of grants, and
// validation of the data a write leaves, on small rule files and trees.
#include "rules.h"
#include "store.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace tcloud;

namespace {

// Empty parts are skipped, so leading, trailing and doubled slashes vanish, and an empty text
// gives a path with no segments.
Path pathOf(const QString& text) {
    Path p;
    for (const QString& seg : text.split('/', Qt::SkipEmptyParts))
        p.push_back(seg.toStdString());
    return p;
}

// An empty name yields a default Caller, which the tests use as the signed-out one. The first
// letter picks the kind: "s1" gets the shop and role claims, "o1" leaves both fields as Caller
// initialises them.
Caller callerOf(const QString& who) {
    Caller c;
    if (who.isEmpty())
        return c;
    c.signedIn = true;
    c.uid = who.toStdString();
    c.email = who.toStdString() + "@x.test";
    if (who.startsWith('s')) { // a sub-user of shop o1, whose role entry is r1
        c.shopKey = "o1";
        c.roleKey = "r1";
    }
    return c;
}

// The whole rules file around one object of rules.
std::string file(const char* rules) {
    // The rules are pasted in as text and not parsed here, so a malformed expression reaches the
    // Rules constructor unchanged. badFiles depends on that.
    return std::string(R"j({"rules":)j") + rules + "}";
}

} // namespace

// Qt Test calls each `_data` slot before the slot of the same name, then runs that slot once per
// row. Each row builds its own Rules from text; the three evaluating tests also fill a fresh Store
// and ask canRead or canWrite for a single yes or no.
class TstCloudRulesLang : public QObject {
    Q_OBJECT

private:
    // Holds the database files of all rows and deletes them when the test object goes.
    QTemporaryDir dir_;
    // Numbers the database files, so no row opens a file that an earlier row has filled.
    int opened_ = 0;

    // The tree must be a JSON object: each top-level key becomes one write at a path of one
    // segment, and all go in through a single apply. A tree with "a" and "roles" makes two writes.
    std::unique_ptr<Store> storeWith(const QByteArray& tree) {
        auto store = std::make_unique<Store>(dir_.filePath(QString("db-%1.sqlite").arg(++opened_)).toStdString());
        json t = json::parse(tree.toStdString());
        std::vector<std::pair<Path, json>> writes;
        for (auto it = t.begin(); it != t.end(); ++it)
            writes.emplace_back(Path{it.key()}, normalize(it.value(), 0));
        store->apply(writes);
        return store;
    }
    // The uid callback repeats the 's' prefix test of callerOf, so the two must change together.
    // For other uids it returns an empty string, not an empty optional. The clock callback returns
    // a constant, which keeps results the same from run to run.
    static Rules rulesOf(const char* rules) {
        return Rules(
            file(rules), [](const std::string& uid) -> std::optional<std::string> { return uid[0] == 's' ? "o1" : ""; },
            [] { return int64_t(1700000000000); });
    }

private slots:
    void expressions_data();
    void expressions();
    void cascade_data();
    void cascade();
    void validation_data();
    void validation();
    void badFiles_data();
    void badFiles();
};

void TstCloudRulesLang::expressions_data() {
    // One ".read" at "a/$k" over a fixed tree, read at a/k1 by the caller.
    QTest::addColumn<QString>("expr");
    QTest::addColumn<QString>("who");
    QTest::addColumn<bool>("allowed");
    // s1 is also the userUid stored under roles/r1 in the tree, which the lookup through the role
    // claim needs. Rows that don't depend on claims mostly use o1.
    const QString s = "s1", o = "o1";
    auto row = [](const char* name, const char* expr, const QString& who, bool allowed) {
        QTest::newRow(name) << QString(expr) << who << allowed;
    };
    row("true", "true", "", true);
    row("false", "false", o, false);
    row("signed in", "auth != null", o, true);
    row("signed out", "auth != null", "", false);
    // The `|| true` tells an error from a plain false. If the left side were merely false, the
    // right side would grant; a refusal shows that the error fails the whole expression. Later
    // rows with `|| true` and an expected refusal work the same way.
    row("member of null is an error", "auth.uid == 'o1' || true", "", false);
    row("uid", "auth.uid == 'o1'", o, true);
    row("wildcard", "$k == 'k1' && $top == 'a'", o, true);
    row("token claim", "auth.token.shopKey == 'o1' && auth.token.roleKey == 'r1'", s, true);
    row("missing claim is null", "auth.token.shopKey == null", o, true);
    row("bracket member", "auth.token['email'] == 'o1@x.test'", o, true);
    row("data leaf", "data.child('n').val() == 5", o, true);
    row("data string", "data.child('name').val() == 'Riz'", o, true);
    row("child path with slashes", "root.child('a/k1/n').val() == 5", o, true);
    // The claim roleKey is r1, so the path becomes roles/r1/userUid, whose value s1 equals the
    // caller's uid.
    row("child from an expression", "root.child('roles').child(auth.token.roleKey).child('userUid').val() == auth.uid",
        s, true);
    row("child of an absent claim", "root.child('roles').child(auth.token.roleKey).exists()", o, false);
    row("empty child path", "data.child('').exists() || true", o, false);
    // `data` stands at a/k1, so its parent is a, which also holds k2.
    row("parent", "data.parent().child('k2').exists()", o, true);
    row("parent of the root", "root.parent().exists() || true", o, false);
    row("exists", "data.exists() && !data.child('none').exists()", o, true);
    // a/k1 is an object, and an object's value is not equal even to itself. It still differs from
    // null, as the next row shows, so `val() != null` works as a test for presence.
    row("non-leaf value equals nothing", "data.val() == data.val()", o, false);
    row("non-leaf value differs from null", "data.val() != null", o, true);
    row("absent value is null", "data.child('none').val() == null", o, true);
    row("hasChild", "data.hasChild('name') && data.hasChild('deep/x') && !data.hasChild('z')", o, true);
    row("hasChildren", "data.hasChildren() && !data.child('n').hasChildren()", o, true);
    row("hasChildren of a list", "data.hasChildren(['n', 'name'])", o, true);
    row("hasChildren of a list, one missing", "data.hasChildren(['n', 'zz'])", o, false);
    row("types", "data.child('n').isNumber() && data.child('name').isString() && data.child('on').isBoolean()", o,
        true);
    row("a number stored as text is a string", "data.child('stock').isNumber()", o, false);
    row("not a number", "data.child('deep').isNumber() || data.child('none').isNumber()", o, false);
    row("string length", "data.child('name').val().length == 3", o, true);
    // The replace case has two dots, so it covers both replacing each occurrence and taking '.'
    // literally, not as a pattern.
    row("string methods",
        "'Riz long'.contains('z l') && 'Riz'.beginsWith('Ri') && 'Riz'.endsWith('iz') && "
        "'AbC'.toLowerCase() == 'abc' && 'abc'.toUpperCase() == 'ABC' && 'a.b.c'.replace('.', '-') == 'a-b-c'",
        o, true);
    row("double quotes", "\"o1\" == auth.uid", o, true);
    // 10 / 4 must give 2.5, so whole numbers are not divided as integers. -2 + 5 must give 3, so
    // the minus takes only the 2 and not the sum.
    row("arithmetic", "1 + 2 * 3 == 7 && 7 % 3 == 1 && 10 / 4 == 2.5 && -2 + 5 == 3 && (1 + 2) * 3 == 9", o, true);
    row("comparisons", "1 < 2 && 2 <= 2 && 3 > 2 && 3 >= 3 && 'a' < 'b'", o, true);
    row("comparison of mixed types is an error", "'a' < 1 || true", o, false);
    row("concatenation", "'k' + 1 == 'k1' && data.child('name').val() + '!' == 'Riz!'", o, true);
    row("strict equality", "5 === data.child('n').val() && '5' !== data.child('n').val()", o, true);
    // stock is stored as the text "4", which does not equal the number 4 even with `==`.
    row("no conversion in equality", "data.child('stock').val() == 4", o, false);
    row("conditional", "(data.child('n').isNumber() ? data.child('n').val() : 0) + 1 == 6", o, true);
    // The absent child fails isNumber, so the 0 branch is taken and 0 + 1 gives 1. The sequence
    // rule in validation_data uses this same form for a first write.
    row("conditional on absent", "(data.child('none').isNumber() ? data.child('none').val() : 0) + 1 == 1", o, true);
    row("not of a non-boolean is an error", "!'x' || true", o, false);
    row("and of a non-boolean is an error", "1 && true", o, false);
    // The caller is signed out, so `auth.uid` would be an error if evaluated. The grant shows that
    // the right side is never reached.
    row("or short-circuits", "true || auth.uid == 'x'", "", true);
    // Grouped as (false && ...) || true: the `&&` skips its failing right side, and the `||` then
    // grants.
    row("and short-circuits", "false && auth.uid == 'x' || true", "", true);
    row("not binds tighter than and", "!false && !(1 == 2)", o, true);
    row("division by zero is an error", "1 / 0 == 1 || true", o, false);
    row("newData in a read is an error", "newData.exists() || true", o, false);
    // The test passes a default ReadQuery. The child order and the equalTo value then read as
    // null, but orderByKey reads as false.
    row("query absent", "query.orderByChild == null && query.equalTo == null && query.orderByKey == false", o, true);
    row("now", "now > 0", o, true);
    row("unknown method is an error", "data.size() == 0 || true", o, false);
    // A non-empty string does not count as true: the result of a rule has to be a boolean.
    row("non-boolean result", "'yes'", o, false);
}

void TstCloudRulesLang::expressions() {
    QFETCH(QString, expr);
    QFETCH(QString, who);
    QFETCH(bool, allowed);
    const QByteArray tree = R"j({"a":{"k1":{"n":5,"name":"Riz","on":true,"stock":"4","deep":{"x":1}},"k2":1},
                                "roles":{"r1":{"userUid":"s1"}}})j";
    auto store = storeWith(tree);
    // dump() quotes and escapes the expression, so one that itself contains double quotes still
    // makes valid JSON.
    const std::string rules = R"j({"$top":{"$k":{".read":)j" + json(expr.toStdString()).dump() + "}}}";
    Rules r = rulesOf(rules.c_str());
    // canRead answers with a bool, so an evaluation error and a false rule look the same here.
    QCOMPARE(r.canRead(store->snapshot(), {"a", "k1"}, ReadQuery{}, callerOf(who)), allowed);
}

void TstCloudRulesLang::cascade_data() {
    QTest::addColumn<QByteArray>("rules");
    QTest::addColumn<QString>("who");
    QTest::addColumn<QString>("op"); // "read" or "write"
    QTest::addColumn<QString>("path");
    // An empty value in a read row means no query. Write rows need valid JSON text, with "null"
    // standing for a removal.
    QTest::addColumn<QByteArray>("value"); // written; for a read, a query as JSON
    QTest::addColumn<bool>("allowed");
    const QByteArray ownerShop = R"j({"$shop":{".read":"auth.uid == $shop",".write":"auth.uid == $shop"}})j";
    // Read is granted at list and denied again at the entry; write is granted at the entry and
    // denied again at f. Neither denial may undo the grant above it.
    const QByteArray nested = R"j({"shop":{"list":{".read":"auth != null","$e":{".read":false,".write":"auth != null",
        "f":{".write":false}}}}})j";
    const QByteArray create = R"j({"list":{"$e":{".write":"!data.exists() && newData.exists()",
        "f":{".write":"data.parent().exists()"}}}})j";
    // With no query, the orderByChild comparison is already false, so `&&` stops before
    // toLowerCase is called on an absent equalTo.
    const QByteArray roleIndex = R"j({"idx":{".read":
        "auth != null && query.orderByChild == 'email' && query.equalTo.toLowerCase() == auth.token.email"}})j";
    auto row = [](const char* name, const QByteArray& rules, const char* who, const char* op, const char* path,
                  const QByteArray& value, bool allowed) {
        QTest::newRow(name) << rules << QString(who) << QString(op) << QString(path) << value << allowed;
    };
    row("owner reads below", ownerShop, "o1", "read", "o1/list/k1", "", true);
    row("another reads nothing", ownerShop, "o2", "read", "o1/list", "", false);
    row("owner writes below", ownerShop, "o1", "write", "o1/list/k1/f", "3", true);
    row("granted above, refused below: still granted", nested, "o1", "read", "shop/list/k1", "", true);
    // The write lands on list, but the nearest write grant is one level lower, at the entry. Rules
    // below the written path don't help.
    row("granted below never grants above", nested, "o1", "write", "shop/list", R"j({"k1":{"f":1}})j", false);
    row("a false field rule does not take back a grant above", nested, "o1", "write", "shop/list/k1/f", "1", true);
    row("no rule at all", nested, "o1", "read", "shop", "", false);
    row("create where nothing is", create, "o1", "write", "list/new", R"j({"f":1})j", true);
    row("create over a stored entry", create, "o1", "write", "list/k1", R"j({"f":1})j", false);
    row("delete through a create grant", create, "o1", "write", "list/k1", "null", false);
    // k1 is stored, so the entry's create rule refuses; the grant comes from f's own rule, whose
    // parent k1 exists.
    row("field of a stored entry", create, "o1", "write", "list/k1/f", "2", true);
    // At the entry, data is absent and newData is already {"f":2}, so the create rule grants. f's
    // own rule would refuse, since its parent is not stored, but one grant on the way down is
    // enough.
    row("field of an absent entry: a create", create, "o1", "write", "list/none/f", "2", true);
    const QByteArray fieldOnly = R"j({"list":{"$e":{"f":{".write":"data.parent().exists()"}}}})j";
    row("field of a stored entry, field grant only", fieldOnly, "o1", "write", "list/k1/f", "2", true);
    row("field of an absent entry, field grant only", fieldOnly, "o1", "write", "list/none/f", "2", false);
    row("whole entry, field grant only", fieldOnly, "o1", "write", "list/k1", R"j({"f":2})j", false);
    row("query: own e-mail", roleIndex, "o1", "read", "idx", R"j({"orderBy":"email","equalTo":"O1@X.test"})j", true);
    row("query: other e-mail", roleIndex, "o1", "read", "idx", R"j({"orderBy":"email","equalTo":"o2@x.test"})j", false);
    row("query: other order", roleIndex, "o1", "read", "idx", R"j({"orderBy":"name","equalTo":"o1@x.test"})j", false);
    row("query: none", roleIndex, "o1", "read", "idx", "", false);
}

void TstCloudRulesLang::cascade() {
    QFETCH(QByteArray, rules);
    QFETCH(QString, who);
    QFETCH(QString, op);
    QFETCH(QString, path);
    QFETCH(QByteArray, value);
    QFETCH(bool, allowed);
    // One tree serves all rule sets: each works under its own top-level key, shop, list, o1 or
    // idx.
    auto store = storeWith(R"j({"shop":{"list":{"k1":{"f":1}}},"list":{"k1":{"f":1}},"o1":{"list":{"k1":{"f":1}}},
                               "idx":{"r":{"email":"o1@x.test"}}})j");
    Rules r = rulesOf(rules.constData());
    if (op == "read") {
        ReadQuery q;
        if (!value.isEmpty()) {
            json spec = json::parse(value.toStdString());
            q.active = true;
            q.orderBy = spec["orderBy"].get<std::string>();
            q.equalTo = spec["equalTo"];
        }
        QCOMPARE(r.canRead(store->snapshot(), pathOf(path), q, callerOf(who)), allowed);
    } else {
        QCOMPARE(
            r.canWrite(store->snapshot(), pathOf(path), normalize(json::parse(value.toStdString()), 0), callerOf(who)),
            allowed);
    }
}

void TstCloudRulesLang::validation_data() {
    // Writes granted to everyone; what ".validate" lets through. `writes` maps paths to values,
    // all of one update.
    QTest::addColumn<QByteArray>("rules");
    QTest::addColumn<QByteArray>("writes");
    QTest::addColumn<bool>("allowed");
    // The stored counter is 7, so 8 and 7 pass and 6 fails. The `!data.isNumber()` part lets a
    // first value in where no number is stored.
    const QByteArray counter = R"j({".write":true,"info":{"counter":{".validate":
        "newData.isNumber() && (!data.isNumber() || newData.val() >= data.val())"}}})j";
    // Each write of seq must be exactly one more than the stored number, or 1 where there is none.
    // k1 holds 3, so only 4 passes; k2 is absent, so 1 does.
    const QByteArray seq = R"j({".write":true,"rec":{"$e":{"appliedChanges":{"seq":{".validate":
        "newData.isNumber() && newData.val() == (data.isNumber() ? data.val() : 0) + 1"}}}}})j";
    // `$other` covers the children not named beside it: a must be a number, while b falls to the
    // wildcard and must be a string.
    const QByteArray record = R"j({".write":true,"rec":{"$e":{".validate":"newData.hasChildren(['a', 'b'])",
        "a":{".validate":"newData.isNumber()"},"$other":{".validate":"newData.isString()"}}}})j";
    const QByteArray pair = R"j({".write":true,"rec":{"$e":{".validate":
        "newData.child('a').val() == newData.child('b').val()"}}})j";
    auto row = [](const char* name, const QByteArray& rules, const char* writes, bool allowed) {
        QTest::newRow(name) << rules << QByteArray(writes) << allowed;
    };
    row("counter forward", counter, R"j({"info/counter":8})j", true);
    row("counter kept", counter, R"j({"info/counter":7})j", true);
    row("counter backwards", counter, R"j({"info/counter":6})j", false);
    row("counter as text", counter, R"j({"info/counter":"9"})j", false);
    row("counter backwards inside the record", counter, R"j({"info":{"counter":1,"name":"B"}})j", false);
    row("counter forward inside the record", counter, R"j({"info":{"counter":9,"name":"B"}})j", true);
    // The rule starts with newData.isNumber(), which a removed value would fail, so the grant
    // shows that the rule is not applied.
    row("counter removed: removals are not validated", counter, R"j({"info/counter":null})j", true);
    row("record without its counter", counter, R"j({"info":{"name":"B"}})j", true);
    row("counter where there was none", counter, R"j({"other/counter":1})j", true);
    row("change with the next seq", seq, R"j({"rec/k1/f":2,"rec/k1/appliedChanges/seq":4})j", true);
    row("change with a stale seq", seq, R"j({"rec/k1/f":2,"rec/k1/appliedChanges/seq":3})j", false);
    row("change that skips a seq", seq, R"j({"rec/k1/f":2,"rec/k1/appliedChanges/seq":5})j", false);
    row("first change of a record", seq, R"j({"rec/k2/f":2,"rec/k2/appliedChanges/seq":1})j", true);
    // The stored seq of 3 would fail its own rule, as 3 is not 3 + 1. The write passes because it
    // does not touch seq. Rewriting the whole record with seq 3, as the next row does, touches it
    // and is refused.
    row("change without seq", seq, R"j({"rec/k1/f":2})j", true);
    row("record rewritten with its seq unchanged", seq, R"j({"rec/k1":{"f":2,"appliedChanges":{"seq":3}}})j", false);
    row("record with its children", record, R"j({"rec/n":{"a":1,"b":"x"}})j", true);
    row("record missing a child", record, R"j({"rec/n":{"a":1}})j", false);
    row("named child refused", record, R"j({"rec/n":{"a":"1","b":"x"}})j", false);
    row("wildcard child refused", record, R"j({"rec/n":{"a":1,"b":2}})j", false);
    // The entry's rule sees the stored record merged with the new b, so a is still found. The
    // stored f is a number and would fail `$other`, yet the write passes: untouched siblings are
    // not checked again.
    row("one field: the record above is validated as left", record, R"j({"rec/k1/b":"y"})j", true);
    // c is a valid string by itself, but k3 holds just a, so the merged record still has no b and
    // the entry's rule refuses.
    row("one field: the record above lacks a child", record, R"j({"rec/k3/c":"y"})j", false);
    // The record is left without b, which hasChildren would refuse, but a removal does not set off
    // the check of the record above it.
    row("removal below a record", record, R"j({"rec/k1/b":null})j", true);
    row("two paths validated together", pair, R"j({"rec/k1/a":5,"rec/k1/b":5})j", true);
    // Alone, the new a of 5 is compared with the stored b, "x", and refused. In the row before,
    // both paths change in one update and the rule sees 5 on each side.
    row("one of two paths alone", pair, R"j({"rec/k1/a":5})j", false);
}

void TstCloudRulesLang::validation() {
    QFETCH(QByteArray, rules);
    QFETCH(QByteArray, writes);
    QFETCH(bool, allowed);
    auto store = storeWith(R"j({"info":{"counter":7,"name":"A"},
                               "rec":{"k1":{"a":1,"b":"x","f":1,"appliedChanges":{"seq":3}},"k3":{"a":1}}})j");
    Rules r = rulesOf(rules.constData());
    std::vector<std::pair<Path, json>> list;
    json w = json::parse(writes.toStdString());
    for (auto it = w.begin(); it != w.end(); ++it)
        list.emplace_back(pathOf(QString::fromStdString(it.key())), normalize(it.value(), 0));
    // The whole list goes into one call, so rules see the joint result of all paths. The rule sets
    // grant writing at the root and never look at auth, so a refusal comes from `.validate`, not
    // from the caller.
    QCOMPARE(r.canWrite(store->snapshot(), list, callerOf("o1")), allowed);
}

void TstCloudRulesLang::badFiles_data() {
    QTest::addColumn<QByteArray>("rules");
    QTest::newRow("syntax") << QByteArray(R"j({".read":"auth != "})j");
    QTest::newRow("unknown name") << QByteArray(R"j({".read":"user != null"})j");
    // `$k` is bound only at the wildcard and below it; this rule sits one level above, on a.
    QTest::newRow("wildcard not bound there") << QByteArray(R"j({"a":{".read":"$k == 'x'","$k":{}}})j");
    QTest::newRow("unknown rule") << QByteArray(R"j({".reed":true})j");
    QTest::newRow("two wildcards") << QByteArray(R"j({"$a":{},"$b":{}})j");
    QTest::newRow("unterminated string") << QByteArray(R"j({".read":"'abc"})j");
}

void TstCloudRulesLang::badFiles() {
    // Each text is valid JSON, so the failure concerns the rules themselves. It must come while
    // Rules is being constructed: no store or caller is set up and nothing is evaluated.
    QFETCH(QByteArray, rules);
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, rulesOf(rules.constData()));
}

// The guiless main needs no display. The .moc include after it is required because the Q_OBJECT
// class is declared in a .cpp file.
QTEST_GUILESS_MAIN(TstCloudRulesLang)
#include "tst_cloud_rules_lang.moc"
