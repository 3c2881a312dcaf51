// Helpers for the filter tests: input pixels that tell where they came from.
#pragma once

#include <cstdint>
#include <optional>

#include <gtest/gtest.h>

#include "tests/support/TestNodes.h"

namespace movfx::test {

// An opaque input pixel that encodes its own position (x and y below 4096): the low bytes in red
// and blue, the high bits of both in green.
inline Rgba positionPixel(uint32_t x, uint32_t y) {
    return Rgba{static_cast<uint8_t>(x), static_cast<uint8_t>((x >> 8 & 0xF) | (y >> 8 & 0xF) << 4),
                static_cast<uint8_t>(y), 255};
}

struct Position {
    uint32_t x = 0, y = 0;
    bool operator==(const Position&) const = default;
};

constexpr Rgba kTransparent{0, 0, 0, 0};
// What a test writes into output bytes before a call, to see which bytes the call wrote.
constexpr uint8_t kUntouched = 0xA5;

// The input position a filtered pixel shows, or none when the pixel is transparent black. Any
// other answer is a fault of its own.
inline std::optional<Position> sourceOf(const Picture& picture, uint32_t x, uint32_t y) {
    const Rgba p = pixelOf(picture, x, y);
    if (p == kTransparent) {
        return std::nullopt;
    }
    EXPECT_EQ(p.a, 255) << "neither an input pixel nor transparent black at " << x << ", " << y;
    const uint32_t high = p.g;
    return Position{p.r | (high & 0xF) << 8, p.b | (high >> 4) << 8};
}

}  // namespace movfx::test
