#pragma once

// Buffers for the answers of a read in pages, used again from one page to the
// next: each is at least kMappedApartBytes, so it is mapped on its own, faulted
// in once per read rather than once per page, and given back to the system
// when the last read in pages ends. Without them each page's answer stayed in
// the arena of the window's thread once freed.

#include <QByteArray>

namespace tindrel::body_buffers {

// An empty buffer with room for at least `room` bytes: one given back, or a new one.
QByteArray take(qsizetype room);
// Keeps `buffer` for the next take(), while a read in pages goes on and
// nothing else shares it. Any thread.
void give(QByteArray buffer);

// A read in pages going on; when the last ends, the buffers kept are freed.
class ReadScope {
public:
    ReadScope();
    ~ReadScope();
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;
};

} // namespace tindrel::body_buffers
