#pragma once

namespace tindrel {

// Buffers of 8 MB and more (a page's parser index, a big list's array) are taken straight from the system and given
// back to it when freed. Without this the allocator keeps a freed buffer of any size up to 32 MB in the arena of the
// thread that made it, so a big shop's sign-in left about a third of the JSON it read resident after the pages were
// done with. Call once, early; idempotent.
void keepBigBuffersApart();

} // namespace tindrel
