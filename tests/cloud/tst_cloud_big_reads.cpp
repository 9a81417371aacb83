// Reads of big lists that do not build their answer each time: pages in key order taken from
// either end, and whole lists sent from the texts kept of their records. Both answer exactly
// what reading every child gives, before and after writes of all kinds.
#include "query.h"
#include "store.h"

#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>

using namespace tcloud;

namespace {

// Gives the key of record i. A multiple of ten becomes the text of i * 7, so 10 gives 70; other
// numbers are padded with zeros, so 321 gives -Nk000321. A key such as -Nk000320 therefore does
// not exist, and some rows below count on that. The padding makes text order follow number order.
std::string keyOf(int i) {
    // Integer-like keys (sorted first, by value) among push-like ones.
    if (i % 10 == 0)
        return std::to_string(i * 7);
    char key[32];
    std::snprintf(key, sizeof key, "-Nk%06d", i);
    return key;
}

// Builds records 0 to count - 1 under the keys of keyOf. A count of 1000 gives 100 integer keys
// and 900 push-like ones.
json bigList(int count) {
    json list = json::object();
    for (int i = 0; i < count; ++i)
        list[keyOf(i)] = {{"n", i}, {"name", "Client " + std::to_string(i)}, {"lines", {{{"q", i % 3}}}}};
    return list;
}

// The text of parts, read back from their files.
std::string joined(const std::vector<TextPart>& parts) {
    std::string out;
    for (const auto& part : parts) {
        // A part without a file carries its own text; otherwise it is a slice of a file, given by
        // offset and size.
        if (!part.file) {
            out += part.text;
            continue;
        }
        // The bytes are copied into out while the view is in scope, so the result stays valid
        // after it.
        const FileView view = viewOf(*part.file);
        out.append(view.base + part.offset, part.size);
    }
    return out;
}

} // namespace

// Checks the quick ways of answering against slow ones on a fresh store. Key pages from scanQuery
// and keyRangeParts are compared with reference, which reads and sorts the whole node, and the
// parts of textParts with the text readText builds. Each check is made on a snapshot, then
// repeated after writes that remove, add or change records, because that is when a kept text or a
// page could go stale.
class TstCloudBigReads : public QObject {
    Q_OBJECT

private:
    // Declared before store_, so at destruction the store goes first and the directory holding its
    // file after it.
    QTemporaryDir dir_;
    std::unique_ptr<Store> store_;
    const Path node_{"shop", "Customers"};
    // Counts the stores opened by this object, which gives each its own file name: db-1, db-2 and
    // so on.
    int opened_ = 0;

    // The answer of reading every child and sorting them, as the reference.
    std::string reference(const ReadQuery& q) {
        // Takes its own snapshot of the store. A caller comparing the result with a Tree it holds
        // must not write between the two.
        json all = store_->snapshot().readJson(node_);
        std::vector<std::string> keys;
        // A node that is not an object leaves keys empty, and the answer is then {}.
        if (all.is_object())
            for (auto it = all.begin(); it != all.end(); ++it)
                keys.push_back(it.key());
        std::sort(keys.begin(), keys.end(), KeyLess());
        auto below = [](const std::string& a, const std::string& b) { return KeyLess()(a, b); };
        std::vector<std::string> picked;
        for (const auto& k : keys) {
            // The bounds must be JSON strings, as get throws on other types.
            if (q.equalTo && k != q.equalTo->get<std::string>())
                continue;
            // A key is dropped when strictly below the start or strictly above the end, so both
            // bounds belong to the range.
            if (q.startAt && below(k, q.startAt->get<std::string>()))
                continue;
            if (q.endAt && below(q.endAt->get<std::string>(), k))
                continue;
            picked.push_back(k);
        }
        // Without the size comparison, resize would pad a short list with empty keys.
        if (q.limitToFirst && picked.size() > size_t(*q.limitToFirst))
            picked.resize(size_t(*q.limitToFirst));
        // With 1000 keys and a limit of 50 the first 950 are erased. For a list shorter than the
        // limit, end minus the limit would fall before begin, hence the comparison.
        if (q.limitToLast && picked.size() > size_t(*q.limitToLast))
            picked.erase(picked.begin(), picked.end() - long(*q.limitToLast));
        std::string out = "{";
        for (const auto& k : picked) {
            // The opening brace is the one character there before the first record, so a longer
            // text needs a comma.
            if (out.size() > 1)
                out += ',';
            writeString(k, out);
            out += ':';
            out += canonical(all[k]);
        }
        return out + "}";
    }

    // Requires that parts are given for the path and that, joined, they equal the text read whole
    // from the same tree. A failed check returns from this helper but not from the test that
    // called it, so when tells which step failed.
    void checkParts(const Tree& tree, const Path& path, const char* when) {
        auto parts = tree.textParts(path);
        QVERIFY2(parts, when);
        QVERIFY2(joined(*parts) == tree.readText(path).value(), when);
    }

private slots:
    // Runs before each test function and each data row, so the writes of one never reach the next.
    // The list has a sibling, Settings, so that reading the shop covers more than one child.
    void init() {
        QVERIFY(dir_.isValid());
        store_ = std::make_unique<Store>(dir_.filePath(QString("db-%1.sqlite").arg(++opened_)).toStdString());
        store_->apply({{node_, normalize(bigList(1000), 0)}, {{"shop", "Settings"}, normalize(json{{"vat", 18}}, 0)}});
    }
    void cleanup() { store_.reset(); }

    // An empty string stands for no bound and 0 for no limit. Every row is checked twice, before
    // and after the same writes, and several change their answer in between.
    void keyPages_data() {
        QTest::addColumn<QString>("startAt");
        QTest::addColumn<QString>("endAt");
        QTest::addColumn<QString>("equalTo");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::newRow("newest 50") << ""
                                   << ""
                                   << "" << 0 << 50;
        // The limit exceeds the 1000 records, so the whole list is the answer.
        QTest::newRow("newest, more than there are") << ""
                                                     << ""
                                                     << "" << 0 << 5000;
        QTest::newRow("oldest 50") << ""
                                   << ""
                                   << "" << 50 << 0;
        QTest::newRow("last 30 up to a key") << ""
                                             << "-Nk000500"
                                             << "" << 0 << 30;
        QTest::newRow("last 30 up to a missing key") << ""
                                                     << "-Nk000500x"
                                                     << "" << 0 << 30;
        QTest::newRow("last of a range") << "-Nk000100"
                                         << "-Nk000400"
                                         << "" << 0 << 20;
        // Five keys lie in this range, 101 to 105, since record 100 is stored under 700. The
        // writes then remove 102 and 105 and leave three.
        QTest::newRow("last of a short range") << "-Nk000100"
                                               << "-Nk000105"
                                               << "" << 0 << 20;
        // The integer keys up to 500 are 0, 70 and so on to 490: eight, fewer than the ten asked
        // for. The push-like keys sort after them and stay out.
        QTest::newRow("last among integer keys") << ""
                                                 << "500"
                                                 << "" << 0 << 10;
        // Key 0 alone matches. The writes remove it, and the second answer must be {}.
        QTest::newRow("last, up to the first key") << ""
                                                   << "0"
                                                   << "" << 0 << 10;
        QTest::newRow("last, start after every key") << "~"
                                                     << ""
                                                     << "" << 0 << 10;
        QTest::newRow("last, start after end") << "-Nk000400"
                                               << "-Nk000100"
                                               << "" << 0 << 10;
        // Record 321 is a multiple of three, so it is found at first and gone after the writes.
        QTest::newRow("equal, last") << ""
                                     << ""
                                     << "-Nk000321" << 0 << 1;
        // Record 320 is stored under 2240, so this key matches nothing in either check.
        QTest::newRow("equal, missing") << ""
                                        << ""
                                        << "-Nk000320" << 0 << 3;
        QTest::newRow("equal, first") << ""
                                      << ""
                                      << "70" << 2 << 0;
        // Nine records remain from here, 991 to 999, against the 40 asked for.
        QTest::newRow("range, first") << "-Nk000990"
                                      << ""
                                      << "" << 40 << 0;
    }

    // Compares scanQuery with reference for one query, first on the list as loaded and then after
    // one batch of removals and additions.
    void keyPages() {
        QFETCH(QString, startAt);
        QFETCH(QString, endAt);
        QFETCH(QString, equalTo);
        QFETCH(int, first);
        QFETCH(int, last);
        ReadQuery q;
        q.active = true;
        q.orderBy = "$key";
        auto bound = [](const QString& s) { return s.isEmpty() ? std::nullopt : std::optional<json>(s.toStdString()); };
        q.startAt = bound(startAt);
        q.endAt = bound(endAt);
        q.equalTo = bound(equalTo);
        if (first)
            q.limitToFirst = first;
        if (last)
            q.limitToLast = last;
        QCOMPARE(scanQuery(store_->snapshot(), node_, q), reference(q));
        // Writes that split and empty chunks: pages follow them.
        std::vector<std::pair<Path, json>> writes;
        // A null value removes the record. Every third one goes, 334 in all, spread over the whole
        // list.
        for (int i = 0; i < 1000; i += 3)
            writes.push_back({{"shop", "Customers", keyOf(i)}, json()});
        // These 200 keys sort together between -Nk000399 and -Nk000401, so the additions crowd
        // into one place.
        for (int i = 0; i < 200; ++i)
            writes.push_back({{"shop", "Customers", "-Nk000400a" + std::to_string(i)}, json{{"n", i}}});
        store_->apply(writes);
        QCOMPARE(scanQuery(store_->snapshot(), node_, q), reference(q));
    }

    // Pages in key order from the first key asked for: the runs of records they hold whole are
    // sent from the texts kept, the runs at their ends written; the answer is the same.
    void keyPagesFromTexts_data() {
        QTest::addColumn<QString>("startAt");
        QTest::addColumn<QString>("endAt");
        QTest::addColumn<int>("first");
        QTest::newRow("first page") << ""
                                    << "" << 500;
        // Record 123 is a multiple of three: the page starts at a key that exists in the first two
        // passes and at a missing one after the writes.
        QTest::newRow("a page from a key") << "-Nk000123"
                                           << "" << 301;
        // The key falls between records 123 and 124, so the page starts at 124.
        QTest::newRow("a page from a missing key") << "-Nk000123x"
                                                   << "" << 250;
        // Before the writes the page takes the 99 integer keys from 70 on, then 301 push-like
        // ones, and so crosses from one kind to the other.
        QTest::newRow("a page from an integer key") << "70"
                                                    << "" << 400;
        // Before the writes 270 records are left from this key, 701 to 999 without the tens.
        QTest::newRow("the rest, fewer than asked") << "-Nk000700"
                                                    << "" << 2000;
        QTest::newRow("a range, no limit") << "-Nk000100"
                                           << "-Nk000700" << 0;
        // The range holds 540 records before the writes, so the limit ends the page and not the
        // upper bound.
        QTest::newRow("a range cut by its limit") << "-Nk000100"
                                                  << "-Nk000700" << 250;
    }

    // Checks keyRangeParts in three passes over one store, against both reference and scanQuery.
    void keyPagesFromTexts() {
        QFETCH(QString, startAt);
        QFETCH(QString, endAt);
        QFETCH(int, first);
        ReadQuery q;
        q.active = true;
        q.orderBy = "$key";
        auto bound = [](const QString& s) { return s.isEmpty() ? std::nullopt : std::optional<json>(s.toStdString()); };
        auto text = [](const QString& s) {
            return s.isEmpty() ? std::nullopt : std::optional<std::string>(s.toStdString());
        };
        q.startAt = bound(startAt);
        q.endAt = bound(endAt);
        // Set together with the query's own limit, so that both ways of reading are asked for the
        // same page.
        std::optional<int64_t> limit;
        if (first)
            q.limitToFirst = limit = first;
        // The first two passes make the same calls on unchanged data: the second meets whatever
        // texts the first left behind. The third writes before it reads.
        for (const char* when : {"built", "kept", "after writes"}) {
            if (std::string(when) == "after writes") {
                // Chunks split, emptied and changed below a record.
                std::vector<std::pair<Path, json>> writes;
                for (int i = 0; i < 1000; i += 3)
                    writes.push_back({{"shop", "Customers", keyOf(i)}, json()});
                for (int i = 0; i < 200; ++i)
                    writes.push_back({{"shop", "Customers", "-Nk000400a" + std::to_string(i)}, json{{"n", i}}});
                // Record 200 is not a multiple of three, so it outlives the removals above and is
                // changed in one field below it.
                writes.push_back({{"shop", "Customers", keyOf(200), "name"}, json("Awa")});
                store_->apply(writes);
            }
            // One tree serves both keyRangeParts and scanQuery. The reference reads the store anew
            // and sees the same version, as nothing is written in between.
            const Tree tree = store_->snapshot();
            const auto parts = tree.keyRangeParts(node_, text(startAt), text(endAt), limit);
            QVERIFY2(parts, when);
            // Without this check, parts written out entirely in memory would pass the comparisons
            // and the files would go untested.
            QVERIFY2(std::any_of(parts->begin(), parts->end(), [](const TextPart& part) { return bool(part.file); }),
                     when);
            QCOMPARE(joined(*parts), reference(q));
            QCOMPARE(joined(*parts), scanQuery(tree, node_, q));
        }
        // A small list, a record and a missing node are answered as before.
        store_->apply({{node_, normalize(bigList(10), 0)}});
        // In the first-page row all ten records match, so a false result here means that no parts
        // are offered, not that the page is empty.
        QVERIFY(!store_->snapshot().keyRangeParts(node_, text(startAt), text(endAt), limit));
        QVERIFY(!store_->snapshot().keyRangeParts({"shop", "Customers", keyOf(1)}, std::nullopt, std::nullopt, 5));
        QVERIFY(!store_->snapshot().keyRangeParts({"shop", "Nothing"}, std::nullopt, std::nullopt, 5));
    }

    // Holds one snapshot from before the writes while the store moves on, and checks the parts of
    // both the old and the current version. The order counts: each step builds on the list left by
    // the one before.
    void keptTexts() {
        const Tree before = store_->snapshot();
        checkParts(before, node_, "built");
        checkParts(before, node_, "kept");
        checkParts(before, {"shop"}, "the shop around the list");
        checkParts(before, {}, "the whole database");
        store_->apply({{{"shop", "Customers", keyOf(5), "name"}, json("Awa")}});
        checkParts(store_->snapshot(), node_, "a field changed below a record");
        // The added value is a plain number, so a child of the list need not be an object.
        store_->apply({{{"shop", "Customers", keyOf(7)}, json()}, {{"shop", "Customers", "-Nk000007b"}, json(3)}});
        checkParts(store_->snapshot(), node_, "a record removed and one added");
        std::vector<std::pair<Path, json>> writes;
        // Every integer key comes from a multiple of ten, so removing the even records takes out
        // all the integer keys as well.
        for (int i = 0; i < 1000; i += 2)
            writes.push_back({{"shop", "Customers", keyOf(i)}, json()});
        store_->apply(writes);
        checkParts(store_->snapshot(), node_, "half the records removed");
        // The version read before the writes still answers its own text.
        checkParts(before, node_, "an older version");
        // A new list is written over what is left of the old one, with some keys the same and
        // others new.
        store_->apply({{node_, normalize(bigList(600), 0)}});
        checkParts(store_->snapshot(), node_, "the list replaced");
        // A small list, a record and a missing node are answered as before.
        store_->apply({{node_, normalize(bigList(10), 0)}});
        QVERIFY(!store_->snapshot().textParts(node_));
        QVERIFY(!store_->snapshot().textParts({"shop", "Customers", keyOf(1)}));
        QVERIFY(!store_->snapshot().textParts({"shop", "Nothing"}));
    }

    // A list whose keys are dense integers reads back as an array: its text is built as before.
    void arrayList() {
        json list = json::array();
        for (int i = 0; i < 600; ++i)
            list.push_back({{"n", i}});
        store_->apply({{{"shop", "Lines"}, normalize(list, 0)}});
        const Tree tree = store_->snapshot();
        // The parts are asked of the shop, not of the array: the big list written by init stands
        // there beside it, and the array must read the same among its siblings.
        auto parts = tree.textParts({"shop"});
        QVERIFY(parts);
        QCOMPARE(joined(*parts), tree.readText({"shop"}).value());
    }
};

QTEST_GUILESS_MAIN(TstCloudBigReads)
#include "tst_cloud_big_reads.moc"
