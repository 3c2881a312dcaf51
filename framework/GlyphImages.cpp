#include "GlyphImages.h"

#include <algorithm>
#include <utility>

namespace movfx {
namespace {

// The ink of a pixel after `times` glyph pixels of coverage g land on ink d, one after another.
// Once a landing changes nothing, later ones change nothing either, so the loop stops there: a
// run of ten thousand accents costs a few landings per pixel.
inline uint8_t addInkTimes(uint8_t g, uint8_t d, uint32_t times) {
    for (uint32_t i = 0; i < times; ++i) {
        const uint8_t next = addInk(g, d);
        if (next == d) {
            break;
        }
        d = next;
    }
    return d;
}

}  // namespace

uint8_t glyphCoverage(const FT_Bitmap& bitmap, uint32_t row, uint32_t column) {
    if (bitmap.buffer == nullptr || row >= bitmap.rows || column >= bitmap.width) {
        return 0;
    }
    const auto stride =
        static_cast<size_t>(bitmap.pitch < 0 ? -int64_t{bitmap.pitch} : int64_t{bitmap.pitch});
    const size_t line = bitmap.pitch < 0 ? bitmap.rows - 1 - row : row;
    const uint8_t* bytes = bitmap.buffer + line * stride;
    switch (bitmap.pixel_mode) {
        case FT_PIXEL_MODE_GRAY:
            return bytes[column];
        case FT_PIXEL_MODE_MONO:
            // 1-bit images (embedded bitmaps of some fonts) are full ink or none.
            return ((bytes[column >> 3] >> (7 - (column & 7))) & 1) != 0 ? 255 : 0;
        case FT_PIXEL_MODE_GRAY2:
            return static_cast<uint8_t>(((bytes[column >> 2] >> (6 - 2 * (column & 3))) & 3) * 85);
        case FT_PIXEL_MODE_GRAY4:
            return static_cast<uint8_t>(((bytes[column >> 1] >> (4 - 4 * (column & 1))) & 15) * 17);
        default:
            // Colour and LCD images hold no plain coverage: they give no ink.
            return 0;
    }
}

GlyphImage GlyphImages::get(FT_UInt glyph) {
    if (const auto found = kept_.find(glyph); found != kept_.end()) {
        return found->second.image;
    }
    GlyphImage image;
    if (FT_Load_Glyph(face_, glyph, FT_LOAD_RENDER) == 0) {
        const FT_GlyphSlot slot = face_->glyph;
        image = GlyphImage{true,
                           slot->advance.x >> 6,
                           slot->bitmap_left,
                           slot->bitmap_top,
                           slot->bitmap.rows,
                           slot->bitmap.width,
                           nullptr,
                           &slot->bitmap};
    }
    keep(glyph, image);
    return image;
}

// Keeps a copy of the image while the bound allows and memory is there; otherwise the glyph is
// simply loaded again when it comes back.
void GlyphImages::keep(FT_UInt glyph, const GlyphImage& image) {
    const size_t size = size_t{image.rows} * image.columns;
    if (size > kMaxKeptBytes - keptBytes_) {
        return;
    }
    try {
        Kept copy{image, std::make_unique<uint8_t[]>(size)};
        for (uint32_t r = 0; r < image.rows; ++r) {
            for (uint32_t c = 0; c < image.columns; ++c) {
                copy.bytes[size_t{r} * image.columns + c] = glyphCoverage(*image.slot, r, c);
            }
        }
        copy.image.kept = copy.bytes.get();
        copy.image.slot = nullptr;
        kept_.emplace(glyph, std::move(copy));
        keptBytes_ += size;
    } catch (...) {
        // no memory for the copy: the glyph is loaded again at its next use
    }
}

void addGlyph(const GlyphImage& glyph, int64_t left, int64_t top, uint32_t times, uint8_t* plane,
              uint32_t width, uint32_t height) {
    const int64_t firstRow = top < 0 ? -top : 0;
    const int64_t endRow = std::min<int64_t>(glyph.rows, int64_t{height} - top);
    const int64_t firstColumn = left < 0 ? -left : 0;
    const int64_t endColumn = std::min<int64_t>(glyph.columns, int64_t{width} - left);
    for (int64_t r = firstRow; r < endRow; ++r) {
        uint8_t* row = plane + static_cast<size_t>(top + r) * width;
        for (int64_t c = firstColumn; c < endColumn; ++c) {
            const uint8_t ink =
                glyph.kept != nullptr
                    ? glyph.kept[static_cast<size_t>(r) * glyph.columns + static_cast<size_t>(c)]
                    : glyphCoverage(*glyph.slot, static_cast<uint32_t>(r),
                                    static_cast<uint32_t>(c));
            uint8_t& out = row[left + c];
            out = addInkTimes(ink, out, times);
        }
    }
}

}  // namespace movfx
