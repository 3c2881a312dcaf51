// What the shaped transitions (VOWipe, VOPush, VOIris) share: the easing of their progress, the
// sides read by rows, and the mix of two pixels where a soft edge passes.
#pragma once

#include <cstdint>
#include <cstring>

#include "framework/PictureRows.h"
#include "host/zeph.h"

namespace movfx::media {

// How the progress runs over the duration. Ease-in starts slowly (u²), ease-out ends slowly,
// ease-in-out does both (smoothstep, as a keyframe's "ease").
enum Easing : int32_t { kLinear = 0, kEaseIn = 1, kEaseOut = 2, kEaseInOut = 3 };

// The eased progress of a progress within 0…1; an unknown easing is linear.
inline double ease(int32_t easing, double u) {
    switch (easing) {
        case kEaseIn:
            return u * u;
        case kEaseOut:
            return 1.0 - (1.0 - u) * (1.0 - u);
        case kEaseInOut:
            return u * u * (3.0 - 2.0 * u);
        default:
            return u;
    }
}

// A side of a transition read into a run it writes whole: transparent black wherever the side's
// picture leaves a byte, or where there is no picture.
inline void readSide(const RowReader& side, uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) {
    if (!side.fills()) {
        writeTransparentRun(rgba, count);
    }
    side.read(x, y, count, rgba);
}

// One pixel of a side, as readSide gives it.
inline void pixelOfSide(const Picture* side, uint32_t x, uint32_t y, uint8_t* out) {
    std::memset(out, 0, 4);
    if (side != nullptr) {
        side->getPixel(x, y, out, out + 1, out + 2, out + 3);
    }
}

// The mix of two straight-alpha pixels, w of 256 to the second, premultiplied by alpha so that a
// transparent side lends no colour (VODissolve's arithmetic): two opaque pixels give
// (c1 × (256 − w) + c2 × w + 128) ÷ 256.
inline void mixPixels(const uint8_t* p1, const uint8_t* p2, uint32_t w2, uint8_t* out) {
    const uint32_t w1 = 256 - w2;
    const uint32_t a1 = p1[3];
    const uint32_t a2 = p2[3];
    if ((a1 & a2) == 255) {
        for (int c = 0; c < 3; ++c) {
            out[c] = static_cast<uint8_t>((p1[c] * w1 + p2[c] * w2 + 128) >> 8);
        }
        out[3] = 255;
        return;
    }
    // At most 255 × 256: the premultiplied sums stay below 2^24.
    const uint32_t mixedAlpha = a1 * w1 + a2 * w2;
    if (mixedAlpha == 0) {
        std::memset(out, 0, 4);
        return;
    }
    for (int c = 0; c < 3; ++c) {
        const uint32_t premultiplied = p1[c] * a1 * w1 + p2[c] * a2 * w2;
        out[c] = static_cast<uint8_t>((premultiplied + mixedAlpha / 2) / mixedAlpha);
    }
    out[3] = static_cast<uint8_t>((mixedAlpha + 128) >> 8);
}

// The weight of the final side, 0 to 256, of a position `distance` pixels behind an edge that
// blends over `softness` pixels (0: a hard edge, the position's centre decides).
inline uint32_t edgeWeight(double distance, double softness) {
    double share;
    if (softness > 0.0) {
        share = distance / softness + 0.5;
    } else {
        share = distance > 0.0 ? 1.0 : 0.0;
    }
    if (!(share > 0.0)) {
        return 0;
    }
    return share >= 1.0 ? 256 : static_cast<uint32_t>(share * 256.0 + 0.5);
}

}  // namespace movfx::media
