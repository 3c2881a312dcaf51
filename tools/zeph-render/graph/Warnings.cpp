#include "tools/zeph-render/graph/Warnings.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include "platform/FontFace.h"
#include "platform/FontFiles.h"
#include "tools/zeph-render/graph/Text.h"

namespace zephrender {
namespace {

const ParamValue* paramOf(const CheckedNode& node, const std::string& name) {
    const ParamValue* found = nullptr;
    for (const ParamValue& param : node.params) {
        if (param.info->utf8Name == name) {
            found = &param;
        }
    }
    return found;
}

// Given in the file (not a description default).
bool given(const CheckedNode& node, const std::string& name) {
    const ParamValue* param = paramOf(node, name);
    return param != nullptr && !param->fromDefault;
}

bool moves(const CheckedNode& node, const std::string& name) {
    const ParamValue* param = paramOf(node, name);
    return param != nullptr && param->track != nullptr;
}

int32_t integerOf(const CheckedNode& node, const std::string& name, int32_t fallback) {
    const ParamValue* param = paramOf(node, name);
    return param != nullptr && param->value.type == ZEPH_TYPE_INTEGER ? param->value.integer
                                                                      : fallback;
}

// The text is drawn into a buffer twice the font size high (the baseline at the row numbered
// with the font size), centred vertically in the picture; a picture lower than the buffer shows
// no row of it at all. Judged from the file's values, so a moving height or size is left alone.
// A text without "font-path" whose first fallback font is missing draws with the second one at
// a size of at least 23; that case is not followed, so the warning may stay silent there but is
// never wrong.
void warnAboutTextHeight(const CheckedNode& node, Messages& messages) {
    if (moves(node, "height") || moves(node, "font-size") || moves(node, "text")) {
        return;
    }
    const ParamValue* text = paramOf(node, "text");
    if (text == nullptr || text->value.type != ZEPH_TYPE_STRING || text->value.text.empty()) {
        return;
    }
    const int32_t size = integerOf(node, "font-size", 32);
    const int32_t height = integerOf(node, "height", 1);
    // Sizes outside 1..4096 draw no ink whatever the height; a height of 0 or less gives no
    // picture (or one too large to render), which other messages report.
    if (size < 1 || size > 4096 || height < 1) {
        return;
    }
    const int64_t needed = int64_t{2} * size;
    if (height < needed) {
        messages.warning(
            at(node.name, "height"),
            "the picture is " + std::to_string(height) + " pixels high, lower than the " +
                std::to_string(needed) + " rows that " + std::to_string(size) +
                "-pixel text takes (twice its \"font-size\"), so it shows no ink; give "
                "a height of at least " +
                std::to_string(needed) + " or a smaller \"font-size\"");
    }
}

void warnAboutText(const CheckedNode& node, const std::u16string& fontsFolder, Messages& messages) {
    if (!given(node, "width") || !given(node, "height")) {
        messages.warning(at(node.name),
                         "without \"width\" and \"height\" the text's picture is 1 x 1; give both");
        return;
    }
    warnAboutTextHeight(node, messages);
    // Measured from the values the file gives, so a text, width, size or font that moves is
    // left alone.
    for (const char* name : {"text", "width", "font-size", "font-path", "font-index", "truncate"}) {
        if (moves(node, name)) {
            return;
        }
    }
    const ParamValue* truncate = paramOf(node, "truncate");
    if (truncate != nullptr && truncate->value.type == ZEPH_TYPE_BOOLEAN &&
        truncate->value.boolean) {
        return;
    }
    const ParamValue* text = paramOf(node, "text");
    if (text == nullptr || text->value.type != ZEPH_TYPE_STRING || text->value.text.empty()) {
        return;
    }
    // The node's first choice of face: "font-path" at "font-index", else the fonts folder's
    // first rule. When that face lacks a glyph of the text the node tries others, which this
    // measure does not follow: it then says nothing.
    const ParamValue* fontPath = paramOf(node, "font-path");
    std::u16string path;
    long index = 0;
    if (fontPath != nullptr && fontPath->value.type == ZEPH_TYPE_STRING &&
        !fontPath->value.text.empty()) {
        path = fontPath->value.text;
        index = static_cast<uint8_t>(integerOf(node, "font-index", 0));
    } else if (!fontsFolder.empty()) {
        path = platform::fallbackFontPath(fontsFolder, 0);
    }
    if (path.empty()) {
        return;
    }
    const int32_t width = integerOf(node, "width", 1);
    const long long measured =
        measureText(path, index, integerOf(node, "font-size", 32), text->value.text);
    // The node compares the two as unsigned 32-bit values.
    if (measured >= 0 && measured > static_cast<uint32_t>(width)) {
        messages.warning(at(node.name, "text"),
                         "the text is " + std::to_string(measured) +
                             " pixels wide, wider than its " + std::to_string(width) +
                             "-pixel picture, so it shows nothing; give \"truncate\": true or a "
                             "larger width");
    }
}

}  // namespace

long long measureText(const std::u16string& path, long index, int size,
                      const std::u16string& text) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        return -1;
    }
    long long width = -1;
    FT_Face face = nullptr;
    if (size >= 1 && platform::openFontFace(library, path, index, &face) == 0) {
        if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size)) == 0) {
            width = 0;
            FT_UInt previous = 0;
            const bool kerning = FT_HAS_KERNING(face);
            for (const char16_t unit : text) {
                const FT_UInt glyph = FT_Get_Char_Index(face, unit);
                if (glyph == 0) {
                    width = -1;
                    break;
                }
                FT_Vector delta{0, 0};
                if (kerning && previous != 0 &&
                    FT_Get_Kerning(face, previous, glyph, FT_KERNING_DEFAULT, &delta) == 0) {
                    width += delta.x >> 6;
                }
                // Loaded and rendered as the node does, so the advance is the one it draws.
                if (FT_Load_Glyph(face, glyph, FT_LOAD_RENDER) == 0) {
                    width += face->glyph->advance.x >> 6;
                    previous = glyph;
                }
            }
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return width;
}

void warnAboutGraph(const CheckedGraph& graph, const std::u16string& fontsFolder,
                    Messages& messages) {
    for (const CheckedNode& node : graph.nodes) {
        if (node.type == nullptr) {
            continue;
        }
        const std::string& type = node.type->name;
        if (type == "VOText") {
            warnAboutText(node, fontsFolder, messages);
        } else if ((type == "VOAlphaBlendTransition" || type == "VOSlideTransition") &&
                   !given(node, "duration")) {
            messages.warning(at(node.name),
                             "without \"duration\" the transition lasts 0 seconds and "
                             "becomes a still; give the seconds it should take");
        } else if (type == "VORepeaterFilter" && !given(node, "duration")) {
            messages.warning(at(node.name),
                             "without \"duration\" the repeater lasts 0 seconds and "
                             "becomes a still; give the seconds it should last");
        }
    }
}

}  // namespace zephrender
