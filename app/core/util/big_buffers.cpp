#include "big_buffers.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tindrel {

void keepBigBuffersApart() {
#if defined(__GLIBC__)
    // A fixed threshold: below it, the arenas as usual (pages' bodies, records,
    // texts); from it, a mapping of its own. 8 MB keeps the parser's index of a
    // page apart while the page bodies stay in the arenas, where reusing them is
    // cheaper than mapping each afresh.
    static const bool set = mallopt(M_MMAP_THRESHOLD, 8 * 1024 * 1024) == 1;
    (void)set;
#endif
}

} // namespace tindrel
