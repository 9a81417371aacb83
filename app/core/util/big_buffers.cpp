#include "big_buffers.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace tindrel {

void keepBigBuffersApart() {
#if defined(__GLIBC__)
    // A fixed threshold: below it, the arenas as usual (records, texts); from
    // it, a mapping of its own. The buffers a big read holds for a while are
    // made at least this big (kMappedApartBytes).
    static const bool set = mallopt(M_MMAP_THRESHOLD, int(kMappedApartBytes)) == 1;
    (void)set;
#endif
}

} // namespace tindrel
