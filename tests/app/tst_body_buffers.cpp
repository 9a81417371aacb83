#include "core/http/body_buffers.h"
#include "core/util/big_buffers.h"

#include <QTest>

using namespace tindrel;

class TestBodyBuffers : public QObject {
    Q_OBJECT
private slots:
    // A buffer given back during a read in pages is handed out again, empty,
    // with its room; one that is still shared never is.
    void reusedOnlyWhenNothingElseHoldsIt() {
        const body_buffers::ReadScope scope;
        QByteArray first = body_buffers::take(2 * 1024 * 1024);
        QVERIFY(first.capacity() >= qsizetype(kMappedApartBytes));
        first.append(QByteArray(1024, 'x'));
        const char* const place = first.constData();
        body_buffers::give(std::move(first));
        QByteArray again = body_buffers::take(1024 * 1024);
        QCOMPARE(again.constData(), place);
        QCOMPARE(again.size(), 0);

        again.append("held");
        const QByteArray elsewhere = again; // still read by someone else
        body_buffers::give(std::move(again));
        const QByteArray other = body_buffers::take(1024 * 1024);
        QVERIFY(other.constData() != elsewhere.constData());
        QCOMPARE(elsewhere, QByteArray("held"));
    }

    // Too small for its room: a new buffer, big enough.
    void biggerRoomThanKept() {
        const body_buffers::ReadScope scope;
        body_buffers::give(body_buffers::take(1024 * 1024));
        const qsizetype room = qsizetype(kMappedApartBytes) * 2;
        const QByteArray big = body_buffers::take(room);
        QVERIFY(big.capacity() >= room);
        QCOMPARE(big.size(), 0);
    }
};

QTEST_GUILESS_MAIN(TestBodyBuffers)
#include "tst_body_buffers.moc"
