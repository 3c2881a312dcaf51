// One line of text laid out with a sized FreeType face, as VOText and VOTitle lay it out: each
// UTF-16 code unit is one glyph (FT_Get_Char_Index), placed after the kerning in whole pixels
// before it and moved past by its advance in whole pixels. A glyph that does not load is left
// out: it adds no advance and does not become the previous glyph (the kerning before it stays
// added). Measuring and drawing walk the line the same way, so a line is as wide as it is drawn.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <string_view>
#include <unordered_map>

#include "framework/GlyphImages.h"

namespace movfx {

class TextLayout {
public:
    // Where the next glyph goes, and the last glyph placed (0: none yet), so that a line can be
    // measured on from where it stopped.
    struct Pen {
        int64_t x = 0;
        FT_UInt previous = 0;
    };

    explicit TextLayout(FT_Face face) : face_(face), kerning_(FT_HAS_KERNING(face)) {}

    // The advance of the whole line in pixels: how wide the text nodes draw it (their ink can
    // stand out of it by a glyph's bearings). Loads every glyph of the line.
    static int64_t measure(FT_Face face, std::u16string_view text) {
        TextLayout layout(face);
        return layout.width(text);
    }

    FT_UInt glyphOf(char16_t unit) const { return FT_Get_Char_Index(face_, unit); }

    // The kerning in whole pixels before `glyph` when it follows the pen's previous glyph.
    int64_t kerningBefore(const Pen& pen, FT_UInt glyph) const;

    // Moves the pen over one glyph, or over each glyph of a text.
    void place(Pen& pen, FT_UInt glyph);
    void extend(Pen& pen, std::u16string_view text);

    // Where the pen stops after the text, from 0.
    int64_t width(std::u16string_view text);

    // Walks the line from 0 as it is drawn, handing each loaded glyph to
    // `draw(image, penX, times)`: its image, the pen's position at it, and how many copies of it
    // lie there one over another (combining marks that do not advance are laid down together).
    // Every copy is handed over in the order of the text. Returns where the pen stops.
    template <class Draw>
    int64_t forEachGlyph(GlyphImages& images, std::u16string_view text, Draw&& draw);

private:
    struct Advance {
        bool loaded = false;
        int64_t pixels = 0;
    };

    // Loading is deterministic, so each glyph is loaded (and rendered, as drawing will) once per
    // layout: truncating a long text then costs one pass, not one per shortened prefix.
    const Advance& advanceOf(FT_UInt glyph);

    FT_Face face_;
    bool kerning_;
    std::unordered_map<FT_UInt, Advance> advances_;
};

template <class Draw>
int64_t TextLayout::forEachGlyph(GlyphImages& images, std::u16string_view text, Draw&& draw) {
    struct Pending {
        FT_UInt glyph = 0;
        GlyphImage image;
        int64_t x = 0;
        uint32_t times = 0;
    } pending;
    const auto flush = [&] {
        if (pending.times > 0) {
            draw(static_cast<const GlyphImage&>(pending.image), pending.x, pending.times);
            pending.times = 0;
        }
    };
    Pen pen;
    for (const char16_t unit : text) {
        const FT_UInt glyph = glyphOf(unit);
        pen.x += kerningBefore(pen, glyph);
        if (pending.times > 0 && glyph == pending.glyph && pen.x == pending.x) {
            ++pending.times;  // the same image, loaded the same way, at the same place
            pen.x += pending.image.advance;
            pen.previous = glyph;
            continue;
        }
        flush();  // before the next load: an image not kept lives in the face's glyph slot
        const GlyphImage image = images.get(glyph);
        if (!image.loaded) {
            continue;
        }
        pending = Pending{glyph, image, pen.x, 1};
        pen.x += image.advance;
        pen.previous = glyph;
    }
    flush();
    return pen.x;
}

}  // namespace movfx
