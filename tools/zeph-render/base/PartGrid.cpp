#include "tools/zeph-render/base/PartGrid.h"

namespace zephrender {

FrameRange partFrames(size_t wholeFrames, PartSpec part) {
    // Part K holds frames floor((K-1)·F/N) to floor(K·F/N) - 1: F ≤ 10^7 and N ≤ 10^6, so the
    // products fit in 64 bits.
    const uint64_t frames = wholeFrames;
    const uint64_t begin = (part.index - 1) * frames / part.count;
    const uint64_t end = part.index * frames / part.count;
    return FrameRange{static_cast<size_t>(begin), static_cast<size_t>(end - begin)};
}

}  // namespace zephrender
