/*
 * Parses hexadecimal colour strings into four bytes and rewrites a node's "color" key as separate
 * integer channels. expandColourString edits the JSON body in place and does nothing if the key is
 * absent or is a parameter of the type itself. Otherwise the key is erased on every path, errors
 * included, and channels are written only after the string and its alpha have been accepted.
 */
#include "tools/zeph-render/graph/ColourStrings.h"

namespace zephrender {
namespace {

// The -1 lies outside 0 to 15, so the caller can test the sign before it combines two digits.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

bool hasIntegerParam(const TypeInfo& type, const char* name) {
    const ParamInfo* param = type.findParam(name);
    return param != nullptr && param->type == ZEPH_TYPE_INTEGER;
}

constexpr const char* kColourKey = "color";

}  // namespace

std::optional<Rgba> parseColourString(const std::string& text) {
    if ((text.size() != 7 && text.size() != 9) || text[0] != '#') {
        return std::nullopt;
    }
    // Alpha starts opaque and stays so unless a fourth pair overwrites it: "#101820" gives 16, 24,
    // 32, 255, and "#10182080" ends in 128.
    uint8_t bytes[4] = {0, 0, 0, 255};
    for (size_t i = 0; 1 + 2 * i < text.size(); ++i) {
        const int high = hexDigit(text[1 + 2 * i]);
        const int low = hexDigit(text[2 + 2 * i]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes[i] = static_cast<uint8_t>(high * 16 + low);
    }
    return Rgba{bytes[0], bytes[1], bytes[2], bytes[3]};
}

bool takesColourString(const TypeInfo& type) {
    return hasIntegerParam(type, "red") && hasIntegerParam(type, "green") &&
           hasIntegerParam(type, "blue");
}

void expandColourString(Json& body, const TypeInfo& type, const std::string& node,
                        Messages& messages) {
    const auto colour = body.find(kColourKey);
    // A type of its own "color" parameter keeps it.
    if (colour == body.end() || type.findParam(kColourKey) != nullptr) {
        return;
    }
    const std::string where = at(node, kColourKey);
    if (!takesColourString(type)) {
        messages.error(where, type.name +
                                  " has no \"red\", \"green\" and \"blue\" parameters, so it "
                                  "takes no colour string");
        body.erase(colour);
        return;
    }
    const std::optional<Rgba> rgba = colour->is_string()
                                         ? parseColourString(colour->get_ref<const std::string&>())
                                         : std::nullopt;
    // Read before the erase, which invalidates `colour`. The length has to tell whether alpha was
    // given, since a parsed 255 could come from either form; a malformed string returns before
    // this is used.
    const bool withAlpha = colour->is_string() && colour->get_ref<const std::string&>().size() == 9;
    body.erase(colour);
    if (!rgba) {
        messages.error(where,
                       "expected a colour string \"#RRGGBB\" or \"#RRGGBBAA\" (hexadecimal "
                       "digits)");
        return;
    }
    const bool hasAlpha = hasIntegerParam(type, "alpha");
    if (withAlpha && !hasAlpha) {
        messages.error(where, type.name + " has no \"alpha\" parameter; give \"#RRGGBB\"");
        return;
    }
    const std::pair<const char*, uint8_t> channels[] = {
        {"red", rgba->red}, {"green", rgba->green}, {"blue", rgba->blue}, {"alpha", rgba->alpha}};
    for (const auto& [name, value] : channels) {
        // "#RRGGBB" leaves alpha to the file or the default.
        if (!type.findParam(name) || (std::string(name) == "alpha" && !withAlpha)) {
            continue;
        }
        // A clash skips just this channel, so each clashing one gets its own message and the
        // others are still written.
        if (body.contains(name)) {
            messages.error(where,
                           "\"" + std::string(name) +
                               "\" is given beside the colour string; give one or the other");
            continue;
        }
        body[name] = value;
    }
}

}  // namespace zephrender
