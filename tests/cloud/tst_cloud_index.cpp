// Ordered reads answered from the store's indexes give exactly the answers of reading
// and sorting every child, for every query form, before and after writes of all kinds.
#include "query.h"
#include "store.h"

#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <thread>
#include <vector>

using namespace tcloud;

namespace {

json fixture() {
    // Ties, missing and nested order values, every plain type, integer-like keys.
    return json::parse(R"({
        "a": {"type": "shop", "n": 3, "deep": {"x": 2}},
        "b": {"type": "home", "n": 3.5, "deep": {"x": 1}},
        "c": {"type": "shop", "n": true},
        "d": {"n": false, "deep": {"x": "z"}},
        "e": {"type": 7, "n": "3"},
        "f": {"type": {"x": 1}, "n": -2},
        "g": "plain",
        "h": 42,
        "i": true,
        "10": {"type": "home", "n": 3},
        "2": {"type": "shop", "n": 1e3},
        "k": {"type": "", "n": 3}
    })");
}

std::optional<json> arg(const char* text) {
    if (!text)
        return std::nullopt;
    return json::parse(text);
}

} // namespace

class TstCloudIndex : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    std::unique_ptr<Store> store_;
    const Path node_{"shop", "Customers"};

    void compareAll(const char* when) {
        QFETCH(QString, orderBy);
        QFETCH(QString, startAt);
        QFETCH(QString, endAt);
        QFETCH(QString, equalTo);
        QFETCH(int, first);
        QFETCH(int, last);
        ReadQuery q;
        q.active = true;
        q.orderBy = orderBy.toStdString();
        auto bound = [](const QString& s) { return s.isEmpty() ? std::nullopt : arg(s.toUtf8().constData()); };
        q.startAt = bound(startAt);
        q.endAt = bound(endAt);
        q.equalTo = bound(equalTo);
        if (first)
            q.limitToFirst = first;
        if (last)
            q.limitToLast = last;
        std::string indexed = runQuery(*store_, node_, q);
        std::string scanned = scanQuery(store_->snapshot(), node_, q);
        QVERIFY2(indexed == scanned, (std::string(when) + ": " + indexed + " != " + scanned).c_str());
    }

private slots:
    void init() {
        QVERIFY(dir_.isValid());
        store_ = std::make_unique<Store>(dir_.filePath(QString("db-%1.sqlite").arg(qrand_())).toStdString());
        store_->apply({{node_, normalize(fixture(), 0)}});
    }
    void cleanup() { store_.reset(); }

    void sameAnswers_data() {
        QTest::addColumn<QString>("orderBy");
        QTest::addColumn<QString>("startAt");
        QTest::addColumn<QString>("endAt");
        QTest::addColumn<QString>("equalTo");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::newRow("all by child") << "type"
                                      << ""
                                      << ""
                                      << "" << 0 << 0;
        QTest::newRow("equal string with ties") << "type"
                                                << ""
                                                << ""
                                                << "\"shop\"" << 0 << 0;
        QTest::newRow("equal null: missing children") << "type"
                                                      << ""
                                                      << ""
                                                      << "null" << 0 << 0;
        QTest::newRow("equal number") << "type"
                                      << ""
                                      << ""
                                      << "7" << 0 << 0;
        QTest::newRow("equal empty string") << "type"
                                            << ""
                                            << ""
                                            << "\"\"" << 0 << 0;
        QTest::newRow("first of ties") << "type"
                                       << ""
                                       << ""
                                       << "\"shop\"" << 2 << 0;
        QTest::newRow("last of ties") << "type"
                                      << ""
                                      << ""
                                      << "\"shop\"" << 0 << 2;
        QTest::newRow("last three") << "type"
                                    << ""
                                    << ""
                                    << "" << 0 << 3;
        QTest::newRow("first three") << "type"
                                     << ""
                                     << ""
                                     << "" << 3 << 0;
        QTest::newRow("more than all") << "type"
                                       << ""
                                       << ""
                                       << "" << 0 << 100;
        QTest::newRow("start string") << "type"
                                      << "\"home\""
                                      << ""
                                      << "" << 0 << 0;
        QTest::newRow("end string") << "type"
                                    << ""
                                    << "\"home\""
                                    << "" << 0 << 0;
        QTest::newRow("range numbers") << "n"
                                       << "1"
                                       << "1000"
                                       << "" << 0 << 0;
        QTest::newRow("range int and double") << "n"
                                              << "3"
                                              << "3.5"
                                              << "" << 0 << 0;
        QTest::newRow("range across types") << "n"
                                            << "false"
                                            << "\"3\""
                                            << "" << 0 << 0;
        QTest::newRow("booleans") << "n"
                                  << "false"
                                  << "true"
                                  << "" << 0 << 0;
        QTest::newRow("equal true") << "n"
                                    << ""
                                    << ""
                                    << "true" << 0 << 0;
        QTest::newRow("equal 3 int") << "n"
                                     << ""
                                     << ""
                                     << "3" << 0 << 0;
        QTest::newRow("empty range") << "n"
                                     << "10"
                                     << "1"
                                     << "" << 0 << 0;
        QTest::newRow("range with last") << "n"
                                         << "-5"
                                         << "5"
                                         << "" << 0 << 2;
        QTest::newRow("range with first") << "n"
                                          << "-5"
                                          << "5"
                                          << "" << 2 << 0;
        QTest::newRow("nested child") << "deep/x"
                                      << ""
                                      << ""
                                      << "" << 0 << 0;
        QTest::newRow("nested child bounded") << "deep/x"
                                              << "1"
                                              << "\"z\""
                                              << "" << 0 << 2;
        QTest::newRow("value order") << "$value"
                                     << ""
                                     << ""
                                     << "" << 0 << 0;
        QTest::newRow("value order bounded") << "$value"
                                             << "true"
                                             << "\"zzz\""
                                             << "" << 0 << 0;
        QTest::newRow("value last") << "$value"
                                    << ""
                                    << ""
                                    << "" << 0 << 4;
        QTest::newRow("key order") << "$key"
                                   << "\"b\""
                                   << "\"h\""
                                   << "" << 0 << 0;
    }

    void sameAnswers() {
        compareAll("built from the data");
        // Each kind of write after the index exists: the index follows it.
        store_->apply({{{"shop", "Customers", "a", "type"}, json("home")}});
        compareAll("field changed below a record");
        store_->apply({{{"shop", "Customers", "b"}, json()}});
        compareAll("record removed");
        store_->apply({{{"shop", "Customers", "z"}, normalize(json::parse(R"({"type":"shop","n":3})"), 0)}});
        compareAll("record added");
        store_->apply({{{"shop", "Customers", "c", "deep", "x"}, json(0)}});
        compareAll("nested field added");
        store_->apply({{{"shop", "Customers", "h"}, normalize(json::parse(R"({"type":"shop"})"), 0)},
                       {{"shop", "Customers", "2"}, json("now plain")}});
        compareAll("two records in one batch");
        store_->apply({{{"shop", "Other"}, json(1)}});
        compareAll("write beside the node");
        store_->apply({{node_, normalize(json::parse(R"({"q":{"type":"shop","n":1},"r":{"n":2}})"), 0)}});
        compareAll("whole node replaced");
        store_->apply({{{"shop"}, json()}});
        compareAll("parent removed");
        store_->apply({{{"shop", "Customers", "s"}, normalize(json::parse(R"({"type":"home","n":9})"), 0)}});
        compareAll("node made again");
    }

    // A failed batch leaves the indexes as the data: nothing of it is answered.
    void failedBatchLeavesIndexAsData() {
        ReadQuery q;
        q.active = true;
        q.orderBy = "type";
        q.equalTo = json("shop");
        const std::string before = runQuery(*store_, node_, q);
        store_->capPages(1);
        std::string big(1 << 20, 'x');
        QVERIFY_THROWS_EXCEPTION(std::exception, store_->apply({{{"shop", "Customers", "y"},
                                                                 normalize(json{{"type", "shop"}, {"pad", big}}, 0)}}));
        QCOMPARE(runQuery(*store_, node_, q), before);
    }

    // Commits do not wait for readers holding the indexes: the readers bring them up to the
    // version they read, and every answer, theirs and the writer's after each write, is the
    // answer of reading every child of that version.
    void readersFollowIndexesWhileWritesGoOn() {
        ReadQuery q;
        q.active = true;
        q.orderBy = "type";
        q.equalTo = json("shop");
        q.limitToLast = 3;
        runQuery(*store_, node_, q); // the index is built
        std::atomic<bool> stop{false};
        std::atomic<int> answered{0}, wrong{0};
        std::vector<std::thread> readers;
        for (int r = 0; r < 4; ++r)
            readers.emplace_back([&] {
                while (!stop) {
                    Tree read;
                    const std::string indexed = runQuery(*store_, node_, q, &read);
                    if (indexed != scanQuery(read, node_, q))
                        ++wrong;
                    ++answered;
                }
            });
        for (int i = 0; i < 400; ++i) {
            const std::string key = "w" + std::to_string(i % 40);
            store_->apply({{{"shop", "Customers", key, "type"}, json(i % 3 ? "shop" : "home")}});
            Tree read;
            const std::string indexed = runQuery(*store_, node_, q, &read);
            QCOMPARE(read.root(), store_->snapshot().root()); // the version just written
            QCOMPARE(indexed, scanQuery(read, node_, q));
        }
        stop = true;
        for (auto& t : readers)
            t.join();
        QVERIFY(answered > 0);
        QCOMPARE(wrong.load(), 0);
    }

private:
    static int qrand_() {
        static int n = 0;
        return ++n;
    }
};

QTEST_GUILESS_MAIN(TstCloudIndex)
#include "tst_cloud_index.moc"
