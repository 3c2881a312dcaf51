// Holds a picture to what it promises of its pixels (framework/PixelPromise.h) at chosen
// positions: each position is read twice, into bytes filled with two different values, so that
// an output left unwritten shows.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "framework/PixelPromise.h"
#include "host/zeph.h"
#include "tests/support/TestNodes.h"

namespace movfx::test {

using Place = std::pair<uint32_t, uint32_t>;

// Every pair of 0, 1, size − 1, size, size + 1 and 2^32 − 1 along each side, and `extra`.
inline std::vector<Place> edgesOf(uint32_t width, uint32_t height,
                                  std::vector<uint32_t> extra = {}) {
    const auto along = [&extra](uint32_t size) {
        std::vector<uint32_t> at = {0, 1, size - 1, size, size + 1, 0xFFFFFFFF};
        at.insert(at.end(), extra.begin(), extra.end());
        std::sort(at.begin(), at.end());
        at.erase(std::unique(at.begin(), at.end()), at.end());
        return at;
    };
    std::vector<Place> positions;
    for (uint32_t x : along(width)) {
        for (uint32_t y : along(height)) {
            positions.emplace_back(x, y);
        }
    }
    return positions;
}

inline Rgba readOver(const Picture& picture, uint32_t x, uint32_t y, uint8_t fill) {
    Rgba p{fill, fill, fill, fill};
    picture.getPixel(x, y, &p.r, &p.g, &p.b, &p.a);
    return p;
}

inline void expectPromiseKept(const Picture& picture, const std::vector<Place>& positions) {
    const PixelPromise promise = promiseOf(&picture);
    EXPECT_TRUE(promise.content.covers(promise.opaque)) << "opaque beyond the content";
    for (const auto& [x, y] : positions) {
        SCOPED_TRACE(testing::Message() << "at (" << x << ", " << y << ")");
        const Rgba low = readOver(picture, x, y, 0x5A);
        const Rgba high = readOver(picture, x, y, 0xA5);
        if (!promise.content.contains(x, y)) {
            // All four written, and all 0.
            EXPECT_EQ(low, Rgba{}) << "outside the content";
            EXPECT_EQ(high, Rgba{}) << "outside the content";
        }
        if (promise.opaque.contains(x, y)) {
            EXPECT_EQ(low, high) << "an output left unwritten where opaque";
            EXPECT_EQ(low.a, 255) << "inside the opaque area";
            // Forwarded with the caller's outputs: each given one as with all four.
            for (int given = 0; given < 16; ++given) {
                uint8_t out[4] = {0x5A, 0x5A, 0x5A, 0x5A};
                picture.getPixel(x, y, (given & 1) ? &out[0] : nullptr,
                                 (given & 2) ? &out[1] : nullptr, (given & 4) ? &out[2] : nullptr,
                                 (given & 8) ? &out[3] : nullptr);
                const uint8_t want[4] = {low.r, low.g, low.b, low.a};
                for (int channel = 0; channel < 4; ++channel) {
                    EXPECT_EQ(out[channel], (given >> channel) & 1 ? want[channel] : 0x5A)
                        << "outputs given " << given << ", channel " << channel;
                }
            }
        }
    }
}

}  // namespace movfx::test
