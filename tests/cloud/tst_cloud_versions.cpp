// Readers see whole versions of the database, and only versions on disk: a write staged
// but not yet committed is seen by nobody, a refused one never, and a reader keeps the
// version it started on while writers go on.
#include "query.h"
#include "store.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace tcloud;

namespace {

using Batch = std::vector<std::pair<Path, json>>;

json value(const char* text) {
    return normalize(json::parse(text), 0);
}

// The whole text of a stream, written in small parts.
std::string drained(Tree::Stream& stream) {
    std::string out;
    while (stream.fill(out, out.size() + 100)) {
    }
    return out;
}

ReadQuery byType(const char* type) {
    ReadQuery q;
    q.active = true;
    q.orderBy = "type";
    q.equalTo = json(type);
    return q;
}

} // namespace

Q_DECLARE_METATYPE(Batch)

class TstCloudVersions : public QObject {
    Q_OBJECT

private:
    QTemporaryDir dir_;
    std::unique_ptr<Store> store_;
    int opened_ = 0;
    const Path shop_{"shop"};

private slots:
    void init() {
        QVERIFY(dir_.isValid());
        store_ = std::make_unique<Store>(dir_.filePath(QString("db-%1.sqlite").arg(++opened_)).toStdString());
        json customers = json::object();
        for (int i = 0; i < 300; ++i)
            customers["c" + std::to_string(i)] = {{"type", i % 2 ? "shop" : "home"}, {"due", i}};
        store_->apply({{{"shop", "Customers"}, normalize(customers, 0)},
                       {{"shop", "Cash"}, value(R"({"balance":{"amount":1000}})")}});
        // The index exists before the writes, so it has to follow them.
        QVERIFY(!runQuery(*store_, {"shop", "Customers"}, byType("shop")).empty());
    }
    void cleanup() { store_.reset(); }

    void hiddenUntilOnDisk_data() {
        QTest::addColumn<Batch>("batch");
        QTest::newRow("new record") << Batch{{{"shop", "Customers", "new"}, value(R"({"type":"shop","due":1})")}};
        QTest::newRow("field below a record") << Batch{{{"shop", "Customers", "c1", "type"}, json("home")}};
        QTest::newRow("record removed") << Batch{{{"shop", "Customers", "c3"}, json()}};
        QTest::newRow("money moved on two paths") << Batch{{{"shop", "Cash", "balance", "amount"}, json(400)},
                                                           {{"shop", "Customers", "c5", "due"}, json(605)}};
        QTest::newRow("whole list replaced") << Batch{{{"shop", "Customers"}, value(R"({"z":{"type":"shop"}})")}};
        QTest::newRow("shop removed") << Batch{{shop_, json()}};
    }

    void hiddenUntilOnDisk() {
        QFETCH(Batch, batch);
        const std::string before = store_->snapshot().readText(shop_).value_or("null");
        const std::string queried = runQuery(*store_, {"shop", "Customers"}, byType("shop"));
        std::unique_lock lock(store_->lock());
        const uint64_t ticket = store_->stage(batch);
        const std::string after = store_->working().readText(shop_).value_or("null");
        QVERIFY(after != before);
        // Staged, not yet on disk: readers, the indexes included, still see the version before.
        QCOMPARE(store_->snapshot().readText(shop_).value_or("null"), before);
        QCOMPARE(runQuery(*store_, {"shop", "Customers"}, byType("shop")), queried);
        lock.unlock();
        store_->commit(ticket);
        QCOMPARE(store_->snapshot().readText(shop_).value_or("null"), after);
        QCOMPARE(runQuery(*store_, {"shop", "Customers"}, byType("shop")),
                 scanQuery(store_->snapshot(), {"shop", "Customers"}, byType("shop")));
    }

    // A write the disk refuses is seen by no reader, before or after, and the writers'
    // version goes back to the disk's.
    void refusedNeverSeen() {
        const std::string before = store_->snapshot().readText(shop_).value_or("null");
        store_->capPages(1);
        std::unique_lock lock(store_->lock());
        const uint64_t ticket =
            store_->stage({{{"shop", "Customers", "big"}, value(R"({"type":"shop"})")},
                           {{"shop", "Cash", "balance", "amount"}, json(std::string(1 << 20, 'x'))}});
        QCOMPARE(store_->snapshot().readText(shop_).value_or("null"), before);
        QVERIFY_THROWS_EXCEPTION(std::exception, store_->commit(ticket, true));
        QCOMPARE(store_->snapshot().readText(shop_).value_or("null"), before);
        QCOMPARE(store_->working().readText(shop_).value_or("null"), before);
        QCOMPARE(runQuery(*store_, {"shop", "Customers"}, byType("shop")),
                 scanQuery(store_->snapshot(), {"shop", "Customers"}, byType("shop")));
    }

    // A reader keeps its version whole, even as it is sent piece by piece after the writes
    // that changed, removed and added records in it; holding it keeps no writer waiting.
    void readerKeepsItsVersion() {
        const Tree old = store_->snapshot();
        Tree::Stream stream(old, {"shop", "Customers"});
        QVERIFY(stream.valid());
        const std::string text = old.readText({"shop", "Customers"}).value();
        store_->apply({{{"shop", "Customers", "c1", "due"}, json(-1)},
                       {{"shop", "Customers", "c2"}, json()},
                       {{"shop", "Customers", "c20x"}, value(R"({"type":"home"})")}});
        store_->apply({{{"shop", "Customers"}, json()}});
        QCOMPARE(stream.size(), text.size());
        QCOMPARE(drained(stream), text);
        QCOMPARE(old.readText({"shop", "Customers"}).value(), text);
        QVERIFY(!store_->snapshot().readText({"shop", "Customers"}));
    }

    // Both halves of a multi-path write appear together.
    void multiPathWriteWhole() {
        const Tree before = store_->snapshot();
        store_->apply(
            {{{"shop", "Cash", "balance", "amount"}, json(0)}, {{"shop", "Customers", "c7", "due"}, json(0)}});
        const Tree after = store_->snapshot();
        QCOMPARE(before.readJson({"shop", "Cash", "balance", "amount"}), json(1000));
        QCOMPARE(before.readJson({"shop", "Customers", "c7", "due"}), json(7));
        QCOMPARE(after.readJson({"shop", "Cash", "balance", "amount"}), json(0));
        QCOMPARE(after.readJson({"shop", "Customers", "c7", "due"}), json(0));
    }

    // The tree read back after a restart is the one written, record for record.
    void reloadedAsWritten() {
        store_->apply({{{"shop", "Customers", "c9"}, json()}, {{"shop", "list"}, value(R"(["a","b"])")}});
        const std::string written = store_->snapshot().readText({}).value_or("null");
        const std::string file = dir_.filePath(QString("db-%1.sqlite").arg(opened_)).toStdString();
        store_.reset();
        store_ = std::make_unique<Store>(file);
        QCOMPARE(store_->snapshot().readText({}).value_or("null"), written);
        QCOMPARE(store_->working().readText({}).value_or("null"), written);
    }
};

QTEST_GUILESS_MAIN(TstCloudVersions)
#include "tst_cloud_versions.moc"
