/*
 * Turns a "color" string in a node's JSON body into integer channel entries of the same body. The
 * key is first tested against the type, then parsed, then removed, and only a string that passes
 * every test is written out channel by channel. Once the type is found to have no "color"
 * parameter of its own, the key leaves the body on every path, so a refused string is reported
 * here and not met again by later readers of the body.
 */
#include "tools/zeph-render/graph/ColourStrings.h"

namespace zephrender {
namespace {

bool hasIntegerParam(const TypeInfo& type, const char* name) {
    const ParamInfo* param = type.findParam(name);
    return param != nullptr && param->type == ZEPH_TYPE_INTEGER;
}

constexpr const char* kColourKey = "color";

}  // namespace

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
    const std::optional<movfx::Colour> rgba =
        colour->is_string() ? movfx::parseColour(colour->get_ref<const std::string&>())
                            : std::nullopt;
    const std::string problem = colour->is_string()
                                    ? movfx::colourProblem(colour->get_ref<const std::string&>())
                                    : "expected a colour string, got " + describeJson(*colour);
    // Erasing ends the life of `colour`, so `rgba` and `problem` are both worked out above, while
    // the string still exists.
    body.erase(colour);
    if (!rgba) {
        messages.error(where, problem);
        return;
    }
    // "#RRGGBB" and the names leave alpha to the file or the default; "transparent" gives it.
    const bool withAlpha = rgba->alphaGiven;
    const bool hasAlpha = hasIntegerParam(type, "alpha");
    // A string that gives an alpha the type cannot take is refused whole: red, green and blue are
    // not written either.
    if (withAlpha && !hasAlpha) {
        messages.error(where, type.name + " has no \"alpha\" parameter; give \"#RRGGBB\"");
        return;
    }
    const std::pair<const char*, uint8_t> channels[] = {
        {"red", rgba->red}, {"green", rgba->green}, {"blue", rgba->blue}, {"alpha", rgba->alpha}};
    for (const auto& [name, value] : channels) {
        if (!type.findParam(name) || (std::string(name) == "alpha" && !withAlpha)) {
            continue;
        }
        // The channel given by itself keeps its value, and the loop goes on to write the others.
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
