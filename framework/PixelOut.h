// The one way a picture answers a pixel: each channel through its pointer when that pointer is
// not null, red, green, blue, then alpha. Inline: on the per-pixel path it costs the four tests
// and stores it stands for.
#pragma once

#include <cstdint>

namespace movfx {

inline void writePixel(uint8_t r, uint8_t g, uint8_t b, uint8_t a, uint8_t* red, uint8_t* green,
                       uint8_t* blue, uint8_t* alpha) {
    if (red != nullptr) {
        *red = r;
    }
    if (green != nullptr) {
        *green = g;
    }
    if (blue != nullptr) {
        *blue = b;
    }
    if (alpha != nullptr) {
        *alpha = a;
    }
}

// Transparent black: what a picture answers where it shows nothing.
inline void writeTransparent(uint8_t* red, uint8_t* green, uint8_t* blue, uint8_t* alpha) {
    writePixel(0, 0, 0, 0, red, green, blue, alpha);
}

}  // namespace movfx
