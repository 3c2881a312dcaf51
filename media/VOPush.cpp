#include "VOPush.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "framework/PixelOut.h"
#include "media/TransitionMix.h"

VOPushPicture::VOPushPicture(double progress, movfx::PictureLoan initial, movfx::PictureLoan final,
                             int32_t direction, int32_t easing)
    : TransitionPicture(progress, std::move(initial), std::move(final)),
      initialRows_(initialPicture()),
      finalRows_(finalPicture()) {
    using namespace movfx::media;
    across_ = direction != kUp && direction != kDown;
    forward_ = direction == kRight || direction == kDown;
    length_ = across_ ? getWidth() : getHeight();
    shift_ = static_cast<uint32_t>(std::lround(ease(easing, getProgress()) * length_));
}

// Moving backwards (left, up) position p shows the initial side's p + shift while that lies
// inside, the final side's p + shift − length after; moving forwards the final side's
// p − shift + length before the shift, the initial side's p − shift from it.
inline bool VOPushPicture::fromFinal(uint32_t at, uint32_t* source) const {
    if (forward_) {
        if (at < shift_) {
            *source = at + (length_ - shift_);
            return true;
        }
        *source = at - shift_;
        return false;
    }
    if (at < length_ - shift_) {
        *source = at + shift_;
        return false;
    }
    *source = at - (length_ - shift_);
    return true;
}

void VOPushPicture::getPixel(uint32_t x, uint32_t y, uint8_t* red, uint8_t* green, uint8_t* blue,
                             uint8_t* alpha) const {
    uint8_t out[4] = {0, 0, 0, 0};
    const uint32_t at = across_ ? x : y;
    if (at < length_ && (across_ ? y < getHeight() : x < getWidth())) {
        uint32_t source = 0;
        const bool final = fromFinal(at, &source);
        movfx::media::pixelOfSide(final ? finalPicture() : initialPicture(), across_ ? source : x,
                                  across_ ? y : source, out);
    }
    movfx::writePixel(out[0], out[1], out[2], out[3], red, green, blue, alpha);
}

void VOPushPicture::readRow(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const {
    if (!across_) {
        // The whole row comes from one row of one side.
        const uint32_t inside = y < length_ ? movfx::countBefore(x, count, getWidth()) : 0;
        if (inside > 0) {
            uint32_t source = 0;
            const bool final = fromFinal(y, &source);
            movfx::media::readSide(final ? finalRows_ : initialRows_, x, source, inside, rgba);
        }
        movfx::writeTransparentRun(rgba + size_t{inside} * 4, count - inside);
        return;
    }
    const uint32_t inside = y < getHeight() ? movfx::countBefore(x, count, length_) : 0;
    // At most two pieces: the part of the run before the seam and the part after it.
    uint32_t done = 0;
    while (done < inside) {
        const uint32_t at = x + done;
        const uint32_t seam = forward_ ? shift_ : length_ - shift_;
        const uint32_t end = at < seam ? seam : length_;
        const uint32_t n = std::min(inside - done, end - at);
        uint32_t source = 0;
        const bool final = fromFinal(at, &source);
        movfx::media::readSide(final ? finalRows_ : initialRows_, source, y, n,
                               rgba + size_t{done} * 4);
        done += n;
    }
    movfx::writeTransparentRun(rgba + size_t{inside} * 4, count - inside);
}

std::unique_ptr<Picture> VOPush::makePicture(double progress, movfx::PictureLoan initial,
                                             movfx::PictureLoan final) {
    return std::make_unique<VOPushPicture>(progress, std::move(initial), std::move(final),
                                           getDirection(), getEasing());
}
