#include "TextAdvice.h"

#include <algorithm>
#include <string>

#include "VOText.h"
#include "platform/FontFiles.h"

namespace movfx {
namespace {

using advice::GivenValue;
using advice::NodeValues;
using advice::Warning;

int32_t integerOr(const NodeValues& values, std::string_view name, const Parameter& row) {
    const GivenValue* value = values.ofType(name, ZEPH_TYPE_INTEGER);
    return value != nullptr ? value->integer : static_cast<int32_t>(row.fallback);
}

const std::u16string* textOf(const NodeValues& values) {
    const GivenValue* text = values.ofType("text", ZEPH_TYPE_STRING);
    return text != nullptr && !text->text.empty() ? &text->text : nullptr;
}

bool truncates(const NodeValues& values) {
    const GivenValue* truncate = values.ofType("truncate", ZEPH_TYPE_BOOLEAN);
    return truncate != nullptr ? truncate->boolean : VOText::kTruncate.fallback != 0.0;
}

// The buffer's rows (the baseline at the row numbered with the font size) are centred vertically
// in the picture; a picture lower than the buffer shows no row of it at all. Judged from the
// file's values, so a moving height or size is left alone. A text without "font-path" whose first
// fallback font is missing draws with the second one at kSecondFallbackSize at least; that case
// is not followed, so the warning may stay silent there but is never wrong.
void warnAboutHeight(const NodeValues& values, std::vector<Warning>& warnings) {
    if (values.moves("height") || values.moves("font-size") || values.moves("text") ||
        textOf(values) == nullptr) {
        return;
    }
    const int32_t size = integerOr(values, "font-size", VOText::kFontSize);
    const int32_t height = integerOr(values, "height", VOText::kHeight);
    // Sizes the node does not draw give no ink whatever the height; a height of 0 or less gives
    // no picture (or one too large to render), which other messages report.
    if (size < 1 || size > VOTextPicture::kMaxPixelSize || height < 1) {
        return;
    }
    const int64_t needed = int64_t{VOTextPicture::kRowsPerPixelSize} * size;
    if (height < needed) {
        warnings.push_back(
            {"height", "the picture is " + std::to_string(height) +
                           " pixels high, lower than the " + std::to_string(needed) +
                           " rows that " + std::to_string(size) +
                           "-pixel text takes (twice its \"font-size\"), so it shows no ink; give "
                           "a height of at least " +
                           std::to_string(needed) + " or a smaller \"font-size\""});
    }
}

void warnAboutWidth(const NodeValues& values, const advice::HostPlaces& places,
                    std::vector<Warning>& warnings) {
    // Measured from the values the file gives, so a text, width, size or font that moves is
    // left alone.
    for (const char* name : {"text", "width", "font-size", "font-path", "font-index", "truncate"}) {
        if (values.moves(name)) {
            return;
        }
    }
    const std::u16string* text = textOf(values);
    if (truncates(values) || text == nullptr) {
        return;
    }
    // The node's first choice of face: "font-path" at "font-index", else the fonts folder's
    // first rule. When that face lacks a glyph of the text the node tries others, which this
    // measure does not follow: it then says nothing.
    const GivenValue* fontPath = values.ofType("font-path", ZEPH_TYPE_STRING);
    std::u16string path;
    uint8_t index = 0;
    if (fontPath != nullptr && !fontPath->text.empty()) {
        path = fontPath->text;
        index = static_cast<uint8_t>(integerOr(values, "font-index", VOText::kFontIndex));
    } else if (!places.fontsFolder.empty()) {
        path = platform::fallbackFontPath(places.fontsFolder, 0);
    }
    if (path.empty()) {
        return;
    }
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0) {
        return;
    }
    int64_t measured = -1;
    try {
        measured = measureTextLine(library, path, index,
                                   integerOr(values, "font-size", VOText::kFontSize), *text);
    } catch (...) {
        // Out of memory while measuring: nothing is said.
    }
    FT_Done_FreeType(library);
    const int32_t width = integerOr(values, "width", VOText::kWidth);
    // The node compares the two as unsigned 32-bit values.
    if (measured >= 0 && measured > static_cast<uint32_t>(width)) {
        warnings.push_back({"text", "the text is " + std::to_string(measured) +
                                        " pixels wide, wider than its " + std::to_string(width) +
                                        "-pixel picture, so it shows nothing; give \"truncate\": "
                                        "true or a larger width"});
    }
}

}  // namespace

uint64_t textBufferBytes(const NodeValues& values) {
    const std::u16string* text = textOf(values);
    if (text == nullptr) {
        return 0;
    }
    const int32_t size = integerOr(values, "font-size", VOText::kFontSize);
    if (size < 1 || size > VOTextPicture::kMaxPixelSize) {
        return 0;
    }
    // The second fallback font raises small sizes.
    const uint64_t em = std::max<uint64_t>(uint64_t(size), VOText::kSecondFallbackSize);
    uint64_t width = em * text->size();
    if (truncates(values)) {
        width = std::min<uint64_t>(
            width, static_cast<uint32_t>(integerOr(values, "width", VOText::kWidth)));
    }
    const uint64_t rows = VOTextPicture::kRowsPerPixelSize * em;
    // A buffer past the bound is never made, but a text estimated past it may still need one
    // just below it.
    if (width > VOTextPicture::kMaxCoverageBytes / rows) {
        return VOTextPicture::kMaxCoverageBytes;
    }
    return width * rows;
}

advice::FontChoice textFontChoice(const NodeValues& values) {
    advice::FontChoice choice;
    choice.fallbackRules = platform::kFallbackFontRules;
    choice.faceIndex = static_cast<uint8_t>(integerOr(values, "font-index", VOText::kFontIndex));
    return choice;
}

std::vector<Warning> textWarnings(const NodeValues& values, const advice::HostPlaces& places) {
    std::vector<Warning> warnings;
    if (!values.given("width") || !values.given("height")) {
        warnings.push_back(
            {"", "without \"width\" and \"height\" the text's picture is 1 x 1; give both"});
        return warnings;
    }
    warnAboutHeight(values, warnings);
    warnAboutWidth(values, places, warnings);
    return warnings;
}

}  // namespace movfx
