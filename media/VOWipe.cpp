#include "VOWipe.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "framework/PixelOut.h"
#include "media/TransitionMix.h"

using movfx::media::WipeSettings;

VOWipePicture::VOWipePicture(double progress, movfx::PictureLoan initial, movfx::PictureLoan final,
                             const WipeSettings& settings)
    : TransitionPicture(progress, std::move(initial), std::move(final)),
      initialRows_(initialPicture()),
      finalRows_(finalPicture()) {
    using namespace movfx::media;
    across_ = settings.direction != kUp && settings.direction != kDown;
    const uint32_t length = across_ ? getWidth() : getHeight();
    const double softness =
        std::isfinite(settings.softness) && settings.softness > 0.0 ? settings.softness : 0.0;
    // The edge starts a half blend before the picture and ends a half blend past it, so that the
    // first frame is all initial and the last all final.
    const double eased = ease(settings.easing, getProgress());
    const double edge = -softness / 2.0 + eased * (length + softness);
    // "right" and "down" reveal from position 0; "left" and "up" from the far end.
    const bool fromStart = settings.direction == kRight || settings.direction == kDown;
    weights_.resize(std::max<uint32_t>(length, 1));
    for (uint32_t i = 0; i < length; ++i) {
        const double centre = fromStart ? i + 0.5 : length - (i + 0.5);
        weights_[i] = static_cast<uint16_t>(edgeWeight(edge - centre, softness));
    }
    if (length == 0) {
        weights_[0] = 0;
    }
}

inline uint32_t VOWipePicture::weightAt(uint32_t x, uint32_t y) const {
    const uint32_t at = across_ ? x : y;
    return weights_[std::min<size_t>(at, weights_.size() - 1)];
}

void VOWipePicture::getPixel(uint32_t x, uint32_t y, uint8_t* red, uint8_t* green, uint8_t* blue,
                             uint8_t* alpha) const {
    const uint32_t weight = weightAt(x, y);
    uint8_t p1[4];
    uint8_t p2[4];
    uint8_t out[4];
    if (weight == 0) {
        movfx::media::pixelOfSide(initialPicture(), x, y, out);
    } else if (weight == 256) {
        movfx::media::pixelOfSide(finalPicture(), x, y, out);
    } else {
        movfx::media::pixelOfSide(initialPicture(), x, y, p1);
        movfx::media::pixelOfSide(finalPicture(), x, y, p2);
        movfx::media::mixPixels(p1, p2, weight, out);
    }
    movfx::writePixel(out[0], out[1], out[2], out[3], red, green, blue, alpha);
}

// A run is cut where the weight changes from all-initial to blended to all-final: a side wholly
// shown is read straight into the output, and only the blend reads both.
void VOWipePicture::readRow(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const {
    uint8_t p2[movfx::kRowChunk * 4];
    uint32_t done = 0;
    while (done < count) {
        const uint32_t first = weightAt(x + done, y);
        uint32_t n = 1;
        const bool solid = first == 0 || first == 256;
        // Only a blend goes through the buffer of the stack.
        const uint32_t most = solid ? count - done : std::min(count - done, movfx::kRowChunk);
        while (n < most) {
            const uint32_t w = weightAt(x + done + n, y);
            if (solid ? w != first : (w == 0 || w == 256)) {
                break;
            }
            ++n;
        }
        uint8_t* out = rgba + size_t{done} * 4;
        if (first == 0) {
            movfx::media::readSide(initialRows_, x + done, y, n, out);
        } else if (first == 256) {
            movfx::media::readSide(finalRows_, x + done, y, n, out);
        } else {
            movfx::media::readSide(initialRows_, x + done, y, n, out);
            movfx::media::readSide(finalRows_, x + done, y, n, p2);
            for (uint32_t i = 0; i < n; ++i) {
                movfx::media::mixPixels(out + size_t{i} * 4, p2 + size_t{i} * 4,
                                        weightAt(x + done + i, y), out + size_t{i} * 4);
            }
        }
        done += n;
    }
}

WipeSettings VOWipe::getSettings() const {
    WipeSettings settings;
    settings.direction = movfx::readEnum<kDirection>(*this);
    settings.softness = movfx::readDecimal<kSoftness>(*this);
    settings.easing = movfx::readEnum<kEasing>(*this);
    return settings;
}

std::unique_ptr<Picture> VOWipe::makePicture(double progress, movfx::PictureLoan initial,
                                             movfx::PictureLoan final) {
    return std::make_unique<VOWipePicture>(progress, std::move(initial), std::move(final),
                                           getSettings());
}
