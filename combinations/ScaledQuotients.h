// ⌊q × 255 ÷ a⌋, the last division of the integer "over" that the parallel combination and the
// cross-fade share, looked up instead of divided (a division is the slowest step of a pixel).
#pragma once

#include <cstdint>

namespace movfx {

// Entry a × 256 + q for every alpha a from 1 to 255 and q from 0 to a (the quotients formed
// never exceed the new alpha); every other entry, a = 0 included, is 0.
struct ScaledQuotients {
    uint8_t of[256 * 256];
    constexpr ScaledQuotients() : of{} {
        for (uint32_t a = 1; a < 256; ++a) {
            for (uint32_t q = 0; q <= a; ++q) {
                of[a << 8 | q] = static_cast<uint8_t>(q * 255 / a);
            }
        }
    }
    uint8_t operator()(uint32_t q, uint32_t a) const { return of[a << 8 | q]; }
};
inline constexpr ScaledQuotients kScaledQuotients{};

}  // namespace movfx
