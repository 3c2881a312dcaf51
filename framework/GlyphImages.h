// Glyph images as the text nodes draw them: FreeType's rendered bitmaps read as coverage (0 to
// 255), kept once per rendering, and added to an 8-bit coverage plane with the ink of
// overlapping glyphs accumulated. VOText and VOTitle draw through these alone, so that the same
// line in the same font gives both the same bytes.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>

namespace movfx {

// The coverage (0 to 255) of one pixel of a glyph image, row 0 being the top row: 8-bit grey
// images as they stand, 1-bit images as 0 or 255, 2- and 4-bit grey scaled to 0 to 255; other
// pixel modes (colour, LCD) give no ink. Rows are `pitch` bytes apart; a negative pitch means
// the rows lie bottom-up in memory.
uint8_t glyphCoverage(const FT_Bitmap& bitmap, uint32_t row, uint32_t column);

// The ink of a plane pixel holding ink d after a glyph pixel of coverage g lands on it:
// g + ⌊(255 − g) × d ÷ 255⌋. Overlapping ink accumulates and never exceeds 255.
constexpr uint8_t addInk(uint8_t g, uint8_t d) {
    return static_cast<uint8_t>(g + (255u - g) * d / 255u);
}

// One glyph as drawing needs it: whether it loaded, its advance and placement, and its image,
// either kept as one coverage byte per pixel or, when `kept` is null, the one in the face's glyph
// slot, valid until the next glyph is loaded.
struct GlyphImage {
    bool loaded = false;
    int64_t advance = 0;
    int32_t left = 0;
    int32_t top = 0;
    uint32_t rows = 0;
    uint32_t columns = 0;
    const uint8_t* kept = nullptr;
    const FT_Bitmap* slot = nullptr;
};

// The glyphs of one rendering, each loaded and rendered by FreeType (FT_LOAD_RENDER) once however
// often the text repeats it (a letter under ten thousand combining accents is drawn 10 001
// times). Each image is kept as the coverage bytes glyphCoverage reads from it, so drawing from
// it puts down the very same ink. The kept bytes are bounded; past the bound a glyph is loaded
// again at every use.
class GlyphImages {
public:
    static constexpr size_t kMaxKeptBytes = size_t{64} << 20;

    explicit GlyphImages(FT_Face face) : face_(face) {}

    // Not loaded when FreeType cannot load or render it.
    GlyphImage get(FT_UInt glyph);

private:
    struct Kept {
        GlyphImage image;
        std::unique_ptr<uint8_t[]> bytes;
    };

    void keep(FT_UInt glyph, const GlyphImage& image);

    FT_Face face_;
    std::unordered_map<FT_UInt, Kept> kept_;
    size_t keptBytes_ = 0;
};

// Adds a glyph image `times` over, one landing after another, to a plane of width × height
// coverage bytes with its top-left pixel at (left, top). Ink outside the plane is dropped: it
// must not run into a neighbouring row.
void addGlyph(const GlyphImage& glyph, int64_t left, int64_t top, uint32_t times, uint8_t* plane,
              uint32_t width, uint32_t height);

}  // namespace movfx
