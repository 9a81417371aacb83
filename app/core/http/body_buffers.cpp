/*
 * Lends byte buffers from one process-wide list behind a mutex and takes them back for reuse.
 * take() works at any time, but give() keeps a buffer only while a ReadScope is alive, and the end
 * of the last scope empties the list.
 */
#include "body_buffers.h"

#include "core/util/big_buffers.h"

#include <mutex>
#include <utility>
#include <vector>

namespace tindrel::body_buffers {

namespace {

// A few pages per read, a few reads at once.
constexpr size_t kMostKept = 16;

struct Kept {
    std::mutex lock;
    std::vector<QByteArray> buffers;
    int reads = 0;
};

Kept& kept() {
    static Kept k;
    return k;
}

} // namespace

QByteArray take(qsizetype room) {
    {
        Kept& k = kept();
        std::lock_guard guard(k.lock);
        for (auto it = k.buffers.begin(); it != k.buffers.end(); ++it) {
            // The first buffer with enough room is taken, not the closest fit.
            if (it->capacity() >= room) {
                QByteArray buffer = std::move(*it);
                k.buffers.erase(it);
                return buffer;
            }
        }
    }
    QByteArray buffer;
    buffer.reserve(qMax<qsizetype>(room, qsizetype(kMappedApartBytes)));
    return buffer;
}

void give(QByteArray buffer) {
    if (buffer.isDetached() && buffer.capacity() >= qsizetype(kMappedApartBytes)) {
        buffer.resize(0); // keeps its room
        Kept& k = kept();
        std::lock_guard guard(k.lock);
        if (k.reads > 0 && k.buffers.size() < kMostKept) {
            k.buffers.push_back(std::move(buffer));
            return;
        }
    }
    // Otherwise freed here, outside the lock.
}

ReadScope::ReadScope() {
    Kept& k = kept();
    std::lock_guard guard(k.lock);
    ++k.reads;
}

ReadScope::~ReadScope() {
    // Declared outside the locked block, so the swapped-out buffers are freed after the lock is
    // released.
    std::vector<QByteArray> freed;
    {
        Kept& k = kept();
        std::lock_guard guard(k.lock);
        if (--k.reads == 0)
            freed.swap(k.buffers);
    }
}

} // namespace tindrel::body_buffers
