// The modules' helpers for pictures read by rows (host/PictureRows.h): the run a picture keeps
// on its stack while it reads an input's row, and the runs of transparent black around a
// picture's own pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "host/PictureRows.h"

namespace movfx {

// The pixels a picture of this module keeps on its stack while it reads an input's row: 64
// pixels take 256 bytes, so that the few buffers of a level stay well within the stack a deep
// graph is allowed (host/RequestDepth.h) and within the first-level cache.
inline constexpr uint32_t kRowChunk = 64;

// `count` pixels of transparent black. A run of none may have no buffer at all, which memset may
// not be given.
inline void writeTransparentRun(uint8_t* rgba, uint32_t count) {
    if (count > 0) {
        std::memset(rgba, 0, size_t{count} * 4);
    }
}

// The first `count` of `count` + more positions from x that lie before `end` (x ≤ end or not).
inline uint32_t countBefore(uint32_t x, uint32_t count, uint64_t end) {
    if (x >= end) {
        return 0;
    }
    const uint64_t room = end - x;
    return count < room ? count : static_cast<uint32_t>(room);
}

}  // namespace movfx
