#include "VOAlphaBlendTransition.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "framework/PixelOut.h"
#include "framework/PixelPromise.h"

namespace {

// ⌊q × 255 ÷ e⌋, the last division of the cross-fade's integer "over", looked up instead of
// divided (a division is the slowest step of a pixel): entry e × 256 + q for every alpha e from
// 1 to 255 and q from 0 to e (the quotients formed never exceed the alpha); every other entry,
// e = 0 included, is 0.
struct ScaledQuotients {
    uint8_t of[256 * 256];
    constexpr ScaledQuotients() : of{} {
        for (uint32_t e = 1; e < 256; ++e) {
            for (uint32_t q = 0; q <= e; ++q) {
                of[e << 8 | q] = static_cast<uint8_t>(q * 255 / e);
            }
        }
    }
};
constexpr ScaledQuotients kScaledQuotients{};

}  // namespace

VOAlphaBlendPicture::VOAlphaBlendPicture(double progress, movfx::PictureLoan initial,
                                         movfx::PictureLoan final)
    : TransitionPicture(progress, std::move(initial), std::move(final)) {
    // Each faded alpha is the input alpha times its factor in double precision, truncated
    // toward zero: the same products getPixel would form, made once per picture.
    const double finalFactor = getProgress();
    const double initialFactor = 1.0 - finalFactor;
    for (int a = 0; a < 256; ++a) {
        fadedInitial_[a] = static_cast<uint8_t>(a * initialFactor);
        fadedFinal_[a] = static_cast<uint8_t>(a * finalFactor);
    }
    initialRows_ = movfx::RowReader(initialPicture());
    finalRows_ = movfx::RowReader(finalPicture());
    // Where both sides are opaque the faded alphas, and so the blend of each channel, depend on
    // the two channel values alone: a table of every pair, made with the picture (65,536
    // blends, a third of a pixel's worth per pixel of a 1080p frame), turns a row of such
    // pixels into three look-ups a pixel. Worth making only when both sides can be opaque;
    // without memory for it every pixel takes the general way.
    const auto mayBeOpaque = [](const Picture* picture) {
        return picture != nullptr && !movfx::promiseOf(picture).opaque.empty();
    };
    if (mayBeOpaque(initialPicture()) && mayBeOpaque(finalPicture())) {
        opaqueBlends_.reset(new (std::nothrow) uint8_t[256 * 256]);
    }
    if (opaqueBlends_ != nullptr) {
        for (uint32_t k1 = 0; k1 < 256; ++k1) {
            for (uint32_t k2 = 0; k2 < 256; ++k2) {
                const uint8_t p1[4] = {static_cast<uint8_t>(k1), 0, 0, 255};
                const uint8_t p2[4] = {static_cast<uint8_t>(k2), 0, 0, 255};
                uint8_t out[4];
                blend(p1, p2, out);
                opaqueBlends_[k1 << 8 | k2] = out[0];
                opaqueAlpha_ = out[3];
            }
        }
    }
}

inline void VOAlphaBlendPicture::blend(const uint8_t* p1, const uint8_t* p2, uint8_t* out) const {
    // The faded final laid over the faded initial, in integers with truncating divisions: each
    // channel is ⌊q × 255 ÷ e⌋ with q = ⌊(d × k1 + over × k2) ÷ 65025⌋, or q when e is 0. q never
    // exceeds e (the numerator is at most 255 × (d + over)), so it is 0 when e is, and the
    // quotient is in the table.
    const uint32_t c = fadedFinal_[p2[3]];
    const uint32_t d = (255 - c) * fadedInitial_[p1[3]];
    const uint32_t e = (d + 255 * c) / 255;
    const uint32_t over = 255 * c;
    const auto channel = [d, e, over](uint32_t k1, uint32_t k2) {
        return kScaledQuotients.of[e << 8 | (d * k1 + over * k2) / 65025];
    };
    out[0] = channel(p1[0], p2[0]);
    out[1] = channel(p1[1], p2[1]);
    out[2] = channel(p1[2], p2[2]);
    out[3] = static_cast<uint8_t>(e);
}

void VOAlphaBlendPicture::getPixel(uint32_t x, uint32_t y, uint8_t* red, uint8_t* green,
                                   uint8_t* blue, uint8_t* alpha) const {
    // Red, green, blue and alpha of each side; 0 where a side writes nothing.
    uint8_t p1[4] = {0, 0, 0, 0};
    uint8_t p2[4] = {0, 0, 0, 0};
    // No bounds test of its own: each input answers for its own coordinates.
    if (const Picture* picture = initialPicture()) {
        picture->getPixel(x, y, &p1[0], &p1[1], &p1[2], &p1[3]);
    }
    if (const Picture* picture = finalPicture()) {
        picture->getPixel(x, y, &p2[0], &p2[1], &p2[2], &p2[3]);
    }
    uint8_t out[4];
    blend(p1, p2, out);
    movfx::writePixel(out[0], out[1], out[2], out[3], red, green, blue, alpha);
}

namespace {

// True when every pixel of both runs has alpha 255: one test for the whole run, which the
// compiler does for many pixels at once.
bool opaqueRun(const uint8_t* p1, const uint8_t* p2, uint32_t count) {
    uint32_t all = 255;
    for (uint32_t i = 0; i < count; ++i) {
        all &= p1[i * 4 + 3] & p2[i * 4 + 3];
    }
    return all == 255;
}

}  // namespace

void VOAlphaBlendPicture::readRow(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const {
    // Red, green, blue and alpha of each side; 0 where a side writes nothing, as in getPixel.
    uint8_t p1[movfx::kRowChunk * 4];
    uint8_t p2[movfx::kRowChunk * 4];
    for (uint32_t done = 0; done < count; done += movfx::kRowChunk) {
        const uint32_t n = std::min(count - done, movfx::kRowChunk);
        if (!initialRows_.fills()) {
            std::memset(p1, 0, size_t{n} * 4);
        }
        if (!finalRows_.fills()) {
            std::memset(p2, 0, size_t{n} * 4);
        }
        initialRows_.read(x + done, y, n, p1);
        finalRows_.read(x + done, y, n, p2);
        uint8_t* out = rgba + size_t{done} * 4;
        if (opaqueBlends_ != nullptr && opaqueRun(p1, p2, n)) {
            const uint8_t* blends = opaqueBlends_.get();
            for (uint32_t i = 0; i < n; ++i) {
                const uint8_t* a = p1 + i * 4;
                const uint8_t* b = p2 + i * 4;
                uint8_t* o = out + size_t{i} * 4;
                o[0] = blends[a[0] << 8 | b[0]];
                o[1] = blends[a[1] << 8 | b[1]];
                o[2] = blends[a[2] << 8 | b[2]];
                o[3] = opaqueAlpha_;
            }
            continue;
        }
        for (uint32_t i = 0; i < n; ++i) {
            blend(p1 + i * 4, p2 + i * 4, out + size_t{i} * 4);
        }
    }
}

std::unique_ptr<Picture> VOAlphaBlendTransition::makePicture(double progress,
                                                             movfx::PictureLoan initial,
                                                             movfx::PictureLoan final) {
    return std::make_unique<VOAlphaBlendPicture>(progress, std::move(initial), std::move(final));
}
