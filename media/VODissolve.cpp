/*
 * Turns a transition's progress into one integer weight and mixes two sides with it, pixel by
 * pixel or row by row. The picture's constructor settles everything that depends on progress:
 * which sides are read, the weight, the row readers and the promised areas. Reading then changes
 * none of it. A dip is the same mix with one side replaced by a constant colour, so the later code
 * needs no separate dip formula. The row path uses the promised areas to skip or shorten work,
 * while the single pixel path ignores them, so both agree only while the inputs keep their
 * promises.
 */
#include "VODissolve.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <utility>

#include "colour/ColourStrings.h"
#include "framework/ParameterTable.h"
#include "framework/PixelOut.h"
#include "media/TransitionMix.h"

namespace movfx::media {

std::optional<DipColour> parseDipColour(const ZephString& text) {
    const std::optional<movfx::Colour> colour = movfx::parseColour(text);
    if (!colour || colour->alpha != 255) {
        return std::nullopt;
    }
    return DipColour{colour->red, colour->green, colour->blue};
}

}  // namespace movfx::media

VODissolvePicture::VODissolvePicture(double progress, movfx::PictureLoan initial,
                                     movfx::PictureLoan final,
                                     std::optional<movfx::media::DipColour> via)
    : TransitionPicture(progress, std::move(initial), std::move(final)) {
    // With a dip, each half of the progress is stretched to a full 0 to 1. Progress 0.25 becomes
    // 0.5 between the initial picture and the colour, and 0.75 becomes 0.5 between the colour and
    // the final picture.
    double share = getProgress();
    if (via) {
        colour_[0] = via->red;
        colour_[1] = via->green;
        colour_[2] = via->blue;
        // The middle itself is the colour alone: the first half ends on it.
        if (share <= 0.5) {
            readsFinal_ = false;
            share *= 2.0;
        } else {
            readsInitial_ = false;
            share = share * 2.0 - 1.0;
        }
    }
    // Rounded to the nearest 256th: a share of 0.3 is 76.8, so 77. The result must stay within 0
    // to 256, because the first side's weight is taken as 256 minus this in unsigned arithmetic.
    weight_ = static_cast<uint32_t>(std::lround(share * 256.0));
    if (readsInitial_) {
        initialRows_ = movfx::RowReader(initialPicture());
    }
    if (readsFinal_) {
        finalRows_ = movfx::RowReader(finalPicture());
    }
    // The dip's colour stands opaque everywhere for the side it replaces.
    movfx::PixelPromise colour;
    colour.opaque = colour.content;
    const movfx::PixelPromise first = readsInitial_ ? movfx::promiseOf(initialPicture()) : colour;
    const movfx::PixelPromise second = readsFinal_ ? movfx::promiseOf(finalPicture()) : colour;
    // One side's content is enough to show something, so the contents are joined. A mixed pixel is
    // sure to be opaque only where both sides are, so the opaque areas are intersected.
    promise_.content = first.content.around(second.content);
    promise_.opaque = first.opaque.within(second.opaque);
    if (promise_.opaque.empty()) {
        promise_.opaque = movfx::Area{};
    }
}

// Both getPixel and the general path of mixRun come through here, which keeps their bytes the
// same.
inline void VODissolvePicture::mixPixel(const uint8_t* p1, const uint8_t* p2, uint8_t* out) const {
    movfx::media::mixPixels(p1, p2, weight_, out);
}

void VODissolvePicture::getPixel(uint32_t x, uint32_t y, uint8_t* red, uint8_t* green,
                                 uint8_t* blue, uint8_t* alpha) const {
    // The zeros remain for a side that is to be read but has no picture, which makes it
    // transparent black.
    uint8_t p1[4] = {0, 0, 0, 0};
    uint8_t p2[4] = {0, 0, 0, 0};
    // No bounds test of its own: each input answers for its own coordinates.
    if (!readsInitial_) {
        std::memcpy(p1, colour_, 4);
    } else if (const Picture* picture = initialPicture()) {
        picture->getPixel(x, y, &p1[0], &p1[1], &p1[2], &p1[3]);
    }
    if (!readsFinal_) {
        std::memcpy(p2, colour_, 4);
    } else if (const Picture* picture = finalPicture()) {
        picture->getPixel(x, y, &p2[0], &p2[1], &p2[2], &p2[3]);
    }
    uint8_t out[4];
    mixPixel(p1, p2, out);
    movfx::writePixel(out[0], out[1], out[2], out[3], red, green, blue, alpha);
}

namespace {

// Both alphas 255: every byte mixes as a channel does, alpha giving 255 again. The sums stay
// below 2^16 (at most 255 × 256 + 128), so sixteen bytes at a time mix in 16-bit lanes exactly.
void mixOpaque(const uint8_t* p1, const uint8_t* p2, uint32_t bytes, uint32_t w1, uint32_t w2,
               uint8_t* out) {
    // The count is shared by both loops: of 20 bytes, the vector loop takes 16 and the plain loop
    // the last 4. The weights must add up to 256.
    uint32_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i first = _mm_set1_epi16(static_cast<int16_t>(w1));
    const __m128i second = _mm_set1_epi16(static_cast<int16_t>(w2));
    const __m128i half = _mm_set1_epi16(128);
    // The low half of each product is the whole product, as it is at most 255 × 256 = 65280. The
    // shift must be the logical one, since sums above 32767 would count as negative in an
    // arithmetic shift.
    const auto mix = [&](__m128i a, __m128i b) {
        const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(a, first), _mm_mullo_epi16(b, second));
        return _mm_srli_epi16(_mm_add_epi16(sum, half), 8);
    };
    for (; i + 16 <= bytes; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p1 + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p2 + i));
        // Interleaving with zero widens each byte to a 16-bit lane, eight from each half. The
        // mixed values are at most 255, so packing them again cuts nothing and restores the byte
        // order.
        const __m128i low = mix(_mm_unpacklo_epi8(a, zero), _mm_unpacklo_epi8(b, zero));
        const __m128i high = mix(_mm_unpackhi_epi8(a, zero), _mm_unpackhi_epi8(b, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(low, high));
    }
#endif
    // The same formula as in the lanes, so the split does not show: 200 and 100 with weights 192
    // and 64 give 44928 >> 8 = 175.
    for (; i < bytes; ++i) {
        out[i] = static_cast<uint8_t>((p1[i] * w1 + p2[i] * w2 + 128) >> 8);
    }
}

}  // namespace

void VODissolvePicture::mixRun(uint32_t x, uint32_t y, uint32_t count, bool opaque,
                               uint8_t* rgba) const {
    // `opaque` may be true only if both sides have alpha 255 over the whole run, since that path
    // mixes the channels without weighing them by alpha.
    uint8_t p1[movfx::kRowChunk * 4];
    uint8_t p2[movfx::kRowChunk * 4];
    // A side the mix does not read holds the dip's colour, or, read but not filled, transparent
    // black under whatever its picture writes, as in getPixel.
    const auto prepare = [this](bool reads, const movfx::RowReader& rows, uint8_t* buffer,
                                uint32_t n) {
        if (!reads) {
            for (uint32_t i = 0; i < n; ++i) {
                std::memcpy(buffer + size_t{i} * 4, colour_, 4);
            }
        } else if (!rows.fills()) {
            std::memset(buffer, 0, size_t{n} * 4);
        }
    };
    const uint32_t w2 = weight_;
    const uint32_t w1 = 256 - w2;
    for (uint32_t done = 0; done < count; done += movfx::kRowChunk) {
        const uint32_t n = std::min(count - done, movfx::kRowChunk);
        prepare(readsInitial_, initialRows_, p1, n);
        prepare(readsFinal_, finalRows_, p2, n);
        // The reads must follow the preparation, or the fill would wipe out what they wrote. A
        // side that is not read still has its default reader called, and the mix counts on that
        // leaving the colour in place.
        initialRows_.read(x + done, y, n, p1);
        finalRows_.read(x + done, y, n, p2);
        uint8_t* out = rgba + size_t{done} * 4;
        if (opaque) {
            mixOpaque(p1, p2, n * 4, w1, w2, out);
            continue;
        }
        for (uint32_t i = 0; i < n; ++i) {
            mixPixel(p1 + i * 4, p2 + i * 4, out + size_t{i} * 4);
        }
    }
}

// Cut where the promises change: transparent black outside the content, the opaque mix inside
// the opaque area, the general mix between.
void VODissolvePicture::readRow(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const {
    const movfx::Area& content = promise_.content;
    const movfx::Area& opaque = promise_.opaque;
    // Held in 64 bits because x + count can pass the 32-bit range.
    const int64_t end = int64_t{x} + count;
    if (!(content.top <= y && y < content.bottom)) {
        movfx::writeTransparentRun(rgba, count);
        return;
    }
    // On a row without opaque pixels both middle cuts fall on the content's right edge, so the
    // first piece covers all the content and the other two are empty.
    const bool opaqueRow = opaque.top <= y && y < opaque.bottom && !opaque.empty();
    // The cuts, in order: content's left, opaque's left and right, content's right.
    const int64_t cuts[4] = {std::clamp<int64_t>(content.left, x, end),
                             std::clamp<int64_t>(opaqueRow ? opaque.left : content.right, x, end),
                             std::clamp<int64_t>(opaqueRow ? opaque.right : content.right, x, end),
                             std::clamp<int64_t>(content.right, x, end)};
    // For a run of 100 from x = 0, content 10 to 90 and opaque 30 to 60, the cuts are 10, 30, 60
    // and 90: ten clear pixels, a general mix, the opaque mix from 30 to 59, a general mix, and
    // ten clear pixels.
    movfx::writeTransparentRun(rgba, static_cast<uint32_t>(cuts[0] - x));
    for (int piece = 0; piece < 3; ++piece) {
        if (cuts[piece + 1] > cuts[piece]) {
            mixRun(static_cast<uint32_t>(cuts[piece]), y,
                   static_cast<uint32_t>(cuts[piece + 1] - cuts[piece]), piece == 1,
                   rgba + size_t(cuts[piece] - x) * 4);
        }
    }
    // Content wholly left of the run puts all the cuts at x, and this call clears the whole run.
    movfx::writeTransparentRun(rgba + size_t(cuts[3] - x) * 4,
                               static_cast<uint32_t>(end - cuts[3]));
}

std::unique_ptr<Picture> VODissolve::makePicture(double progress, movfx::PictureLoan initial,
                                                 movfx::PictureLoan final) {
    // The loans move into the picture, which builds its row readers over the lent pictures. "via"
    // is read again for each picture made.
    return std::make_unique<VODissolvePicture>(progress, std::move(initial), std::move(final),
                                               movfx::media::parseDipColour(getVia()));
}

ZephString VODissolve::getVia() const {
    return movfx::readString<kVia>(*this);
}
