// What a picture of this module knows of its own pixels before any is read: where it is
// transparent black and where it is opaque. A picture that reads others asks once, when it is
// built, and then skips reads that cannot change its answer. A picture that promises nothing
// (one from another module, or one of ours that cannot tell) is read as it always is.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "host/zeph.h"

namespace movfx {

// Positions [left, right) × [top, bottom), exact in 64 bits: a picture may cover every one of
// the 2^32 positions of a side.
struct Area {
    int64_t left = 0;
    int64_t top = 0;
    int64_t right = 0;
    int64_t bottom = 0;

    static constexpr int64_t kEnd = int64_t{1} << 32;
    static constexpr Area everywhere() { return Area{0, 0, kEnd, kEnd}; }
    static constexpr Area sized(uint32_t width, uint32_t height) {
        return Area{0, 0, width, height};
    }

    bool empty() const { return left >= right || top >= bottom; }
    bool contains(uint32_t x, uint32_t y) const {
        return left <= x && x < right && top <= y && y < bottom;
    }
    Area within(const Area& other) const {
        return Area{std::max(left, other.left), std::max(top, other.top),
                    std::min(right, other.right), std::min(bottom, other.bottom)};
    }
    // The smallest area holding both.
    Area around(const Area& other) const {
        if (empty()) {
            return other;
        }
        if (other.empty()) {
            return *this;
        }
        return Area{std::min(left, other.left), std::min(top, other.top),
                    std::max(right, other.right), std::max(bottom, other.bottom)};
    }
    // The same positions moved by (dx, dy).
    Area moved(int64_t dx, int64_t dy) const {
        return Area{left + dx, top + dy, right + dx, bottom + dy};
    }
    bool covers(const Area& other) const {
        return other.empty() || (left <= other.left && top <= other.top && other.right <= right &&
                                 other.bottom <= bottom);
    }
};

struct PixelPromise {
    // Every position outside answers (0, 0, 0, 0), writing each given output.
    Area content = Area::everywhere();
    // Every position inside answers alpha 255 and writes each given output as a call given all
    // four would. Always within `content`.
    Area opaque;
};

// A second base of the pictures that can promise something.
class PromisingPicture {
public:
    virtual PixelPromise pixelPromise() const = 0;

protected:
    ~PromisingPicture() = default;
};

// What a picture promises: nothing for none, nor for a picture that is not a PromisingPicture.
inline PixelPromise promiseOf(const Picture* picture) {
    if (const auto* promising = dynamic_cast<const PromisingPicture*>(picture)) {
        return promising->pixelPromise();
    }
    return PixelPromise{};
}

}  // namespace movfx
