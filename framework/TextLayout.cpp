/*
 * Sums whole-pixel kerning and advances glyph by glyph into a pen position; width starts at 0,
 * while extend continues from the pen it is given.
 */
#include "TextLayout.h"

namespace movfx {

int64_t TextLayout::kerningBefore(const Pen& pen, FT_UInt glyph) const {
    FT_Vector delta{0, 0};
    // Glyph 0, FreeType's missing glyph, gets no kerning on either side, and a failed lookup
    // counts as none.
    if (!kerning_ || pen.previous == 0 || glyph == 0 ||
        FT_Get_Kerning(face_, pen.previous, glyph, FT_KERNING_DEFAULT, &delta) != 0) {
        return 0;
    }
    return delta.x >> 6;
}

void TextLayout::place(Pen& pen, FT_UInt glyph) {
    pen.x += kerningBefore(pen, glyph);
    const Advance& advance = advanceOf(glyph);
    if (advance.loaded) {
        pen.x += advance.pixels;
        pen.previous = glyph;
    }
}

void TextLayout::extend(Pen& pen, std::u16string_view text) {
    for (const char16_t unit : text) {
        place(pen, glyphOf(unit));
    }
}

int64_t TextLayout::width(std::u16string_view text) {
    Pen pen;
    extend(pen, text);
    return pen.x;
}

const TextLayout::Advance& TextLayout::advanceOf(FT_UInt glyph) {
    auto found = advances_.find(glyph);
    if (found == advances_.end()) {
        Advance advance;
        if (FT_Load_Glyph(face_, glyph, FT_LOAD_RENDER) == 0) {
            advance.loaded = true;
            // FreeType's 26.6 fixed point: 650 becomes 10 pixels, its fraction dropped before
            // summing.
            advance.pixels = face_->glyph->advance.x >> 6;
        }
        // A failed load is stored too, so it is not retried.
        found = advances_.emplace(glyph, advance).first;
    }
    return found->second;
}

}  // namespace movfx
