/*
 * Shows one frame of an iris transition between two borrowed pictures. The constructor turns
 * settings and progress into a centre, a radius and two squared limits, and the reading methods
 * change none of them. Both getPixel and readRow take a pixel's squared distance, turn it into a
 * weight for the final side from 0 to 256, then copy one side or mix both. VOIris reads its
 * parameters afresh for each picture it makes.
 */
#include "VOIris.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include "framework/PixelOut.h"
#include "media/TransitionMix.h"

using movfx::media::IrisSettings;

VOIrisPicture::VOIrisPicture(double progress, movfx::PictureLoan initial, movfx::PictureLoan final,
                             const IrisSettings& settings)
    : TransitionPicture(progress, std::move(initial), std::move(final)),
      initialRows_(initialPicture()),
      finalRows_(finalPicture()) {
    const double width = getWidth();
    const double height = getHeight();
    // A centre that is not a number is the middle.
    centreX_ = width * (std::isfinite(settings.centreX) ? settings.centreX : 0.5);
    centreY_ = height * (std::isfinite(settings.centreY) ? settings.centreY : 0.5);
    // Negative, infinite or NaN softness becomes 0, a hard edge.
    softness_ =
        std::isfinite(settings.softness) && settings.softness > 0.0 ? settings.softness : 0.0;
    opening_ = settings.mode != IrisSettings::kClose;
    // The centre is not clamped and may lie outside the frame, so all four corners are measured
    // for the farthest.
    const double reach =
        std::max(std::hypot(centreX_, centreY_),
                 std::max(std::hypot(width - centreX_, centreY_),
                          std::max(std::hypot(centreX_, height - centreY_),
                                   std::hypot(width - centreX_, height - centreY_))));
    const double eased = movfx::media::ease(settings.easing, getProgress());
    // Closing runs the same growth backwards: eased 0.25 gives grown 0.75.
    const double grown = opening_ ? eased : 1.0 - eased;
    // From half a blend inside the centre to half a blend past the farthest corner.
    radius_ = -softness_ / 2.0 + grown * (reach + softness_);
    const double inner = radius_ - softness_ / 2.0;
    const double outer = radius_ + softness_ / 2.0;
    // A negative limit must not be squared: −4 would become 16 and count pixels near the centre as
    // inside. No squared distance is below −1.
    inner2_ = inner > 0.0 ? inner * inner : -1.0;
    outer2_ = outer > 0.0 ? outer * outer : -1.0;
}

inline double VOIrisPicture::squaredDistance(uint32_t x, uint32_t y) const {
    // Adding 0.5 measures from the pixel's centre: in a 4 × 4 frame with the iris in the middle,
    // pixel (0, 0) gives 1.5² + 1.5² = 4.5.
    const double dx = x + 0.5 - centreX_;
    const double dy = y + 0.5 - centreY_;
    return dx * dx + dy * dy;
}

// Inside the circle the opening iris shows the final side, the closing one the initial side.
inline uint32_t VOIrisPicture::weightAt(double squared) const {
    uint32_t inside;
    if (squared < inner2_) {
        inside = 256;
    } else if (!(squared < outer2_)) {
        inside = 0;
    } else {
        // Softness 0 makes both limits equal, so this branch, with its root, is reached only with
        // a blend width above 0.
        inside = movfx::media::edgeWeight(radius_ - std::sqrt(squared), softness_);
    }
    // The weight belongs to the final side, so closing flips it: wholly inside, 256 becomes 0 and
    // the initial side shows.
    return opening_ ? inside : 256 - inside;
}

void VOIrisPicture::getPixel(uint32_t x, uint32_t y, uint8_t* red, uint8_t* green, uint8_t* blue,
                             uint8_t* alpha) const {
    const uint32_t weight = weightAt(squaredDistance(x, y));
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

// Pieces of the run with one weight of 0 or 256 are read straight from their side; the ring's
// pixels, a chunk at a time, from both, and mixed.
void VOIrisPicture::readRow(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const {
    uint32_t weights[movfx::kRowChunk];
    uint8_t p2[movfx::kRowChunk * 4];
    uint32_t done = 0;
    while (done < count) {
        // Capped at kRowChunk, the size of both stack buffers.
        const uint32_t most = std::min(count - done, movfx::kRowChunk);
        weights[0] = weightAt(squaredDistance(x + done, y));
        const bool solid = weights[0] == 0 || weights[0] == 256;
        uint32_t n = 1;
        while (n < most) {
            const uint32_t w = weightAt(squaredDistance(x + done + n, y));
            // A solid piece ends where the weight changes, a ring piece at the first 0 or 256.
            // Since n starts at 1, each pass advances.
            if (solid ? w != weights[0] : (w == 0 || w == 256)) {
                break;
            }
            weights[n++] = w;
        }
        uint8_t* out = rgba + size_t{done} * 4;
        if (!solid) {
            // The initial side is read straight into the output, then mixed in place with the
            // final side held in p2.
            movfx::media::readSide(initialRows_, x + done, y, n, out);
            movfx::media::readSide(finalRows_, x + done, y, n, p2);
            for (uint32_t i = 0; i < n; ++i) {
                movfx::media::mixPixels(out + size_t{i} * 4, p2 + size_t{i} * 4, weights[i],
                                        out + size_t{i} * 4);
            }
        } else {
            movfx::media::readSide(weights[0] == 0 ? initialRows_ : finalRows_, x + done, y, n,
                                   out);
        }
        done += n;
    }
}

IrisSettings VOIris::getSettings() const {
    IrisSettings settings;
    settings.mode = movfx::readEnum<kMode>(*this);
    settings.centreX = movfx::readDecimal<kCentreX>(*this);
    settings.centreY = movfx::readDecimal<kCentreY>(*this);
    settings.softness = movfx::readDecimal<kSoftness>(*this);
    settings.easing = movfx::readEnum<kEasing>(*this);
    return settings;
}

std::unique_ptr<Picture> VOIris::makePicture(double progress, movfx::PictureLoan initial,
                                             movfx::PictureLoan final) {
    return std::make_unique<VOIrisPicture>(progress, std::move(initial), std::move(final),
                                           getSettings());
}
