#pragma once
// The one copy of each picture from the stream thread into the renderer's mailbox. A 1080p
// picture is 4 MB, larger than the caches: ordinary stores first read every destination line
// into the cache only to overwrite it, and push the decoder's working set out. Streaming
// stores write around the cache, which takes that cost off every frame.

#include <cstddef>
#include <cstdint>

namespace lv {

inline constexpr size_t kPictureAlignment = 64;

// Copies `bytes` from `source` to `target`, which must be kPictureAlignment-aligned.
void CopyPicture(uint8_t* target, const uint8_t* source, size_t bytes);

}  // namespace lv
