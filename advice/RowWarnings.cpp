#include "advice/RowWarnings.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "advice/FontWarnings.h"
#include "colour/ColourStrings.h"
#include "platform/FontFiles.h"
#include "platform/Utf8.h"

namespace movfx::advice {
namespace {

// Compared unit by unit while the name is ASCII, as the description documents write their
// names: a host asks for every keyframe of a track, which may hold millions.
bool sameName(const char16_t* name, std::string_view param) {
    for (size_t i = 0;; ++i) {
        if (name[i] >= 0x80) {
            return platform::toUtf8(name) == param;
        }
        if (name[i] == 0 || i == param.size()) {
            return name[i] == 0 && i == param.size();
        }
        if (name[i] != static_cast<unsigned char>(param[i])) {
            return false;
        }
    }
}

const Parameter* findRow(std::span<const Parameter* const> rows, std::string_view param) {
    for (const Parameter* row : rows) {
        if (sameName(row->name, param)) {
            return row;
        }
    }
    return nullptr;
}

std::string roleType(const HostPlaces& places, Role role) {
    return places.typeWithRole ? places.typeWithRole(role) : std::string();
}

// The shortest text that reads back as the same double.
std::string shortestDecimal(double value) {
    char buffer[64];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string("?");
}

// "DejaVu Sans", "Arial Bold": no folder and no extension, which every font file has.
bool looksLikeFamily(const std::string& name) {
    if (name.empty() || name.find_first_of("/\\.") != std::string::npos) {
        return false;
    }
    for (const char c : name) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!letter && !(c >= '0' && c <= '9') && c != ' ' && c != '-') {
            return false;
        }
    }
    return true;
}

std::vector<Warning> lowByteWarnings(const std::string& name, const GivenValue& value) {
    if (value.type != ZEPH_TYPE_INTEGER || (value.integer >= 0 && value.integer <= 255)) {
        return {};
    }
    return {{name, std::to_string(value.integer) + " shows as " +
                       std::to_string(static_cast<uint8_t>(value.integer)) +
                       ": the node reads the low byte; give 0 to 255"}};
}

// An integer in place of the decimal is read as the fallback, 0 seconds: a still as well, so a
// negative one is named the same way.
std::vector<Warning> durationWarnings(const std::string& name, const GivenValue& value) {
    double seconds = 0.0;
    if (value.type == ZEPH_TYPE_DECIMAL) {
        seconds = value.decimal;
    } else if (value.type == ZEPH_TYPE_INTEGER) {
        seconds = value.integer;
    }
    if (!(seconds < 0.0)) {
        return {};
    }
    return {{name, "a negative duration (" + shortestDecimal(seconds) +
                       " s) makes the node a still; give the seconds it should last"}};
}

std::vector<Warning> oneLineWarnings(const std::string& name, const GivenValue& value,
                                     const HostPlaces& places) {
    if (value.type != ZEPH_TYPE_STRING ||
        value.text.find_first_of(u"\n\r") == std::u16string::npos) {
        return {};
    }
    const std::string several = roleType(places, Role::kTextOfSeveralLines);
    return {{name, "the text holds a line break, which " + places.typeName +
                       " draws as a box: it draws one line; give each line a node of its own" +
                       (several.empty() ? std::string()
                                        : ", or use " + several + ", which draws several")}};
}

// Judged on the file the node opens, named as the graph wrote it. A keyframed value is left
// alone: its first keyframe need not be the one that misleads.
std::vector<Warning> fontFileWarnings(const std::string& name, const GivenValue& value,
                                      const HostPlaces& places) {
    if (value.type != ZEPH_TYPE_STRING || value.moves) {
        return {};
    }
    const std::string written =
        platform::toUtf8(value.written.empty() ? value.text : value.written);
    if (!looksLikeFamily(written) || platform::canOpenFontFile(value.text)) {
        return {};
    }
    const std::string byFamily = roleType(places, Role::kFontByFamily);
    const std::string example = suggestedFontFile();
    return {{name,
             "{} names no file but reads like a font family; \"" + name + "\" takes a font file" +
                 (example.empty() ? "" : " such as " + example) +
                 (!byFamily.empty() ? ", and " + byFamily + "'s \"font\" takes a family"
                                    : std::string(", and the title node of the media module "
                                                  "takes a family in its \"font\"")),
             {written}}};
}

// A decimal with a fraction: the node drops it (and counts a negative mark as 0). Integers and
// whole decimals say what they mean.
std::vector<Warning> wholeSecondsWarnings(const std::string& name, const GivenValue& value) {
    if (value.type != ZEPH_TYPE_DECIMAL || !std::isfinite(value.decimal) ||
        value.decimal == std::trunc(value.decimal)) {
        return {};
    }
    return {{name, shortestDecimal(value.decimal) + " s counts as " +
                       shortestDecimal(std::max(std::trunc(value.decimal), 0.0) + 0.0) +
                       " s: the node takes whole seconds and drops the fraction"}};
}

bool isByte(const GivenValue& value) {
    return value.integer >= 0 && value.integer <= 255;
}

// A number past a bounded row's range, standing still or at any keyframe; not a number too.
std::string boundsError(const Parameter& row, const GivenValue& value) {
    double number = 0.0;
    if (value.type == ZEPH_TYPE_INTEGER) {
        number = value.integer;
    } else if (value.type == ZEPH_TYPE_DECIMAL) {
        number = value.decimal;
    } else {
        return {};
    }
    if (number >= row.least && number <= row.most) {
        return {};
    }
    return shortestDecimal(number) + " is out of range: the node takes " +
           shortestDecimal(row.least) + " to " + shortestDecimal(row.most);
}

// A colour row's text the node would not read as the colour meant, standing still or at any
// keyframe; empty text is the node's default, as the row says.
std::string colourError(const Parameter& row, const GivenValue& value) {
    if (value.type != ZEPH_TYPE_STRING || value.text.empty()) {
        return {};
    }
    const std::optional<Colour> colour = parseColour(value.text);
    if (!colour) {
        return colourProblem(platform::toUtf8(value.text));
    }
    if (row.use == ValueUse::kOpaqueColour && colour->alpha != 255) {
        return "the node takes an opaque colour, got \"" + platform::toUtf8(value.text) +
               "\" (alpha " + std::to_string(colour->alpha) + ")";
    }
    return {};
}

}  // namespace

std::vector<Warning> rowWarnings(std::span<const Parameter* const> rows, std::string_view param,
                                 const GivenValue& value, const HostPlaces& places) {
    const Parameter* row = findRow(rows, param);
    if (row == nullptr) {
        return {};
    }
    const std::string name(param);
    switch (row->use) {
        case ValueUse::kAsRead:
            return {};
        case ValueUse::kLowByte:
        case ValueUse::kFaceIndex:
            return lowByteWarnings(name, value);
        case ValueUse::kDuration:
            return durationWarnings(name, value);
        case ValueUse::kOneLine:
            return oneLineWarnings(name, value, places);
        case ValueUse::kFontFile:
            return fontFileWarnings(name, value, places);
        case ValueUse::kWholeSeconds:
            return wholeSecondsWarnings(name, value);
        case ValueUse::kColour:
        case ValueUse::kOpaqueColour:
            return {};
    }
    return {};
}

std::string rowError(std::span<const Parameter* const> rows, std::string_view param,
                     const GivenValue& value) {
    const Parameter* row = findRow(rows, param);
    if (row == nullptr) {
        return {};
    }
    if (row->isBounded()) {
        return boundsError(*row, value);
    }
    if (row->use == ValueUse::kColour || row->use == ValueUse::kOpaqueColour) {
        return colourError(*row, value);
    }
    if (value.type != ZEPH_TYPE_INTEGER || isByte(value)) {
        return {};
    }
    // Another face is another font, not a shade off: refused wherever it is given.
    if (row->use == ValueUse::kFaceIndex) {
        return "the text node opens faces 0 to 255 of a font file, got " +
               std::to_string(value.integer) +
               " (it reads only the low byte, so it would open face " +
               std::to_string(static_cast<uint8_t>(value.integer)) + ")";
    }
    // A level that stands still past a byte shows as its low byte, which the warning names; a
    // moving one would wrap around between its keyframes (250 to 260 passes 255 and drops to
    // 0), so it is refused.
    if (row->use == ValueUse::kLowByte && value.moves) {
        return "a colour byte is from 0 to 255, got " + std::to_string(value.integer);
    }
    return {};
}

ValueUse rowUse(std::span<const Parameter* const> rows, std::string_view param) {
    const Parameter* row = findRow(rows, param);
    return row != nullptr ? row->use : ValueUse::kAsRead;
}

}  // namespace movfx::advice
