#pragma once

namespace tindrel {

// Buffers of a few megabytes and more (a page's parser index, a big list's
// array) are taken straight from the system and given back to it when freed.
// Without this the allocator keeps a freed buffer of any size up to 32 MB in
// the arena of the thread that made it, so a big shop's sign-in left about a
// third of the JSON it read resident after the pages were done with. Call once,
// early; idempotent.
void keepBigBuffersApart();

// From this size a buffer is mapped on its own. The buffers a big read holds
// for a while (the answer of a page of a megabyte or more, the parser's index
// of it, the list its pages join) are made at least this big, so that they go
// back to the system when freed; only the part they fill is ever resident.
inline constexpr long long kMappedApartBytes = 8LL * 1024 * 1024;
inline constexpr long long kMapApartFrom = 1024LL * 1024;

} // namespace tindrel
