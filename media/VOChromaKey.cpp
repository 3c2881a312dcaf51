/*
 * Turns chroma distance from a key colour into alpha. For each request makePicture borrows the
 * input's picture and wraps it with a ChromaKeyChange built from the settings read at that moment.
 * The constructor works out the key's chroma, the squared limits and the spill direction once, so
 * that the work per pixel stays small. apply then rewrites RGBA pixels in place, alpha first and
 * spill after it.
 */
#include "VOChromaKey.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <utility>

#include "media/VODissolve.h"

namespace movfx::media {

namespace {

// Full-range BT.601 chroma, centred on 0: −127.5 to 127.5.
inline float chromaB(float r, float g, float b) {
    return -0.168736f * r - 0.331264f * g + 0.5f * b;
}
inline float chromaR(float r, float g, float b) {
    return 0.5f * r - 0.418688f * g - 0.081312f * b;
}

// The largest distance of two chromas: between (−127.5, −127.5) and (127.5, 127.5).
constexpr float kLargestDistance = 255.0f * 1.41421356f;

// Infinity gives 0 as not-a-number does, not 1; a finite 1.7 gives 1.
float fraction(double value) {
    return std::isfinite(value) ? static_cast<float>(std::clamp(value, 0.0, 1.0)) : 0.0f;
}

uint8_t toByte(float value) {
    return static_cast<uint8_t>(std::clamp(value, 0.0f, 255.0f) + 0.5f);
}

}  // namespace

ChromaKeyChange::ChromaKeyChange(const ChromaKeySettings& settings)
    : spill_(fraction(settings.spill)),
      tolerance_(fraction(settings.tolerance)),
      softness_(fraction(settings.softness)) {
    const float r = settings.red, g = settings.green, b = settings.blue;
    keyCb_ = chromaB(r, g, b);
    keyCr_ = chromaR(r, g, b);
    tolerance2_ = tolerance_ * tolerance_;
    // With both at 1 this is 4, beyond the reach of the scaled distance, so no pixel then keeps
    // its full alpha.
    outer2_ = (tolerance_ + softness_) * (tolerance_ + softness_);
    const float length = std::hypot(keyCb_, keyCr_);
    // A grey key would divide by nearly 0. Its direction stays (0, 0), so applyOne finds nothing
    // along it and leaves the colour alone.
    if (length > 0.5f) {
        spillCb_ = keyCb_ / length;
        spillCr_ = keyCr_ / length;
    }
}

inline void ChromaKeyChange::applyOne(uint8_t* p) const {
    const float r = p[0], g = p[1], b = p[2];
    float cb = chromaB(r, g, b);
    float cr = chromaR(r, g, b);
    // Squared distances decide inside the tolerance and past the softness; only the fade
    // between takes a root.
    const float du = cb - keyCb_, dv = cr - keyCr_;
    // Against the key (0, 255, 0) any grey, black and white included, comes to about 0.1425, a
    // distance of 0.38.
    const float squared = (du * du + dv * dv) * (1.0f / (kLargestDistance * kLargestDistance));
    float kept;
    // The limit itself is keyed out, so a tolerance of 0 still removes the exact key colour.
    if (!(squared > tolerance2_)) {
        kept = 0.0f;
    } else if (squared >= outer2_) {
        kept = 1.0f;
    } else {
        // A softness of 0 makes both limits equal, so this division is not reached. With tolerance
        // and softness 0.1, a distance of 0.15 keeps half the alpha.
        kept = std::clamp((std::sqrt(squared) - tolerance_) / softness_, 0.0f, 1.0f);
    }
    const uint8_t alpha = toByte(p[3] * kept);
    if (alpha == 0) {
        p[0] = p[1] = p[2] = p[3] = 0;  // keyed out: transparent black, as outside a picture
        return;
    }
    p[3] = alpha;
    if (spill_ == 0.0f) {
        return;
    }
    // The part of the pixel's chroma along the key's hue, taken out by the spill's share.
    const float along = cb * spillCb_ + cr * spillCr_;
    // Chroma pointing away from the key's hue holds no spill.
    if (along <= 0.0f) {
        return;
    }
    cb -= spill_ * along * spillCb_;
    cr -= spill_ * along * spillCr_;
    const float y = 0.299f * r + 0.587f * g + 0.114f * b;
    p[0] = toByte(y + 1.402f * cr);
    p[1] = toByte(y - 0.344136f * cb - 0.714136f * cr);
    p[2] = toByte(y + 1.772f * cb);
}

void ChromaKeyChange::apply(uint8_t* rgba, uint32_t count) const {
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* p = rgba + size_t{i} * 4;
        if (p[3] != 0) {
            applyOne(p);
        }
    }
}

}  // namespace movfx::media

movfx::media::ChromaKeySettings VOChromaKey::getSettings() const {
    movfx::media::ChromaKeySettings settings;
    // A key that is no opaque colour is the green of the fallback.
    if (const auto key = movfx::media::parseDipColour(movfx::readString<kKeyColor>(*this))) {
        settings.red = key->red;
        settings.green = key->green;
        settings.blue = key->blue;
    }
    settings.tolerance = movfx::readDecimal<kTolerance>(*this);
    settings.softness = movfx::readDecimal<kSoftness>(*this);
    settings.spill = movfx::readDecimal<kSpill>(*this);
    return settings;
}

Picture* VOChromaKey::makePicture(double timestamp, Picture*) {
    using Keyed = movfx::media::PointFilterPicture<movfx::media::ChromaKeyChange>;
    movfx::PictureLoan loan = movfx::PictureLoan::borrow(getInput(), timestamp);
    if (loan.picture() == nullptr) {
        return nullptr;
    }
    return keep(
        std::make_unique<Keyed>(std::move(loan), movfx::media::ChromaKeyChange(getSettings())));
}
