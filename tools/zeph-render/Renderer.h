// Reads a finished picture into RGBA bytes, its rows spread over threads. Only getPixel runs on
// those threads; the picture is made and given back by the caller, on the caller's thread.
#pragma once

#include <cstdint>
#include <vector>

#include "host/zeph.h"

namespace zephrender {

// The largest picture zeph-render renders: 16384 on a side and 2^28 pixels (1 GiB of RGBA).
constexpr uint32_t kMaxSide = 16384;
constexpr uint64_t kMaxPixels = uint64_t{1} << 28;
inline bool renderable(uint32_t width, uint32_t height) {
    return width <= kMaxSide && height <= kMaxSide && uint64_t{width} * height <= kMaxPixels;
}

// Fills `rgba` (resized to width × height × 4) row by row from the top. Every pixel starts as
// (0, 0, 0, 0), so a channel a picture does not write reads as 0. Each pixel is computed alone,
// so the bytes are the same whatever the number of threads.
void readPixels(const Picture& picture, uint32_t width, uint32_t height, unsigned threads,
                std::vector<uint8_t>& rgba);

}  // namespace zephrender
