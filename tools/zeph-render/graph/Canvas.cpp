/*
 * Turns the graph file's canvas section into optional settings, then writes those settings into
 * the JSON of the nodes. A setting that is absent or refused stays unset, and the later steps skip
 * whatever is unset. Reading comes first, since both the size filling and the background work from
 * the resulting Canvas. The background step edits the node list itself and hands back the name of
 * a new output node, so the caller has to render that name instead of the old one.
 */
#include "tools/zeph-render/graph/Canvas.h"

#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/graph/NodeAdvice.h"
#include "tools/zeph-render/graph/ValueConversion.h"

namespace zephrender {
namespace {

// Used only for the spelling suggestion; a new key also needs its own branch in readCanvas and a
// place in the unknown-key message.
constexpr const char* kKeys[] = {"width", "height", "fps", "background"};

std::optional<int32_t> readSide(const Json& value, const char* key, Messages& messages) {
    // The range is checked in 64 bits before narrowing, so 3000000000 is reported rather than
    // wrapped. A number written as 1280.0 is refused too, as JSON holds it as a float.
    if (value.is_number_integer() && value.get<int64_t>() >= 1 &&
        value.get<int64_t>() <= INT32_MAX) {
        return static_cast<int32_t>(value.get<int64_t>());
    }
    messages.error("", std::string("the canvas's \"") + key +
                           "\" must be a whole number of pixels from 1 up, not " +
                           describeJson(value));
    return std::nullopt;
}

bool hasIntegerParam(const TypeInfo& type, const char* name) {
    const ParamInfo* param = type.findParam(name);
    return param != nullptr && param->type == ZEPH_TYPE_INTEGER;
}

// `base`, else `base 2`, `base 3`...: a name no node of the file has.
std::string freeName(const Json& nodes, const std::string& base) {
    std::string name = base;
    // With "canvas background" and "canvas background 2" both taken, the result is "canvas
    // background 3". The name is only free until the next insertion, so add the node before asking
    // for another.
    for (int n = 2; nodes.contains(name); ++n) {
        name = base + " " + std::to_string(n);
    }
    return name;
}

}  // namespace

Canvas readCanvas(const Json& section, Messages& messages) {
    Canvas canvas;
    if (!section.is_object()) {
        messages.error("",
                       "\"canvas\" must be an object such as {\"width\": 1280, \"height\": "
                       "720, \"fps\": 30, \"background\": \"#101820\"}, not " +
                           describeJson(section));
        return canvas;
    }
    // A bad value is reported and the loop goes on, so one run shows the faults of all the keys.
    for (const auto& [key, value] : section.items()) {
        if (key == "width") {
            canvas.width = readSide(value, "width", messages);
        } else if (key == "height") {
            canvas.height = readSide(value, "height", messages);
        } else if (key == "fps") {
            if (value.is_number() && value.get<double>() > 0) {
                canvas.fps = value.get<double>();
            } else {
                messages.error("",
                               "the canvas's \"fps\" must be a number of frames per second "
                               "above 0, not " +
                                   describeJson(value));
            }
        } else if (key == "background") {
            canvas.background = value.is_string()
                                    ? movfx::parseColour(value.get_ref<const std::string&>())
                                    : std::nullopt;
            if (!canvas.background) {
                messages.error("",
                               "the canvas's \"background\": " +
                                   (value.is_string()
                                        ? movfx::colourProblem(value.get<std::string>())
                                        : "expected a colour string, not " + describeJson(value)));
            }
        } else {
            messages.error("", "unknown key " + quote(key) + " in \"canvas\"" +
                                   didYouMean(key, {std::begin(kKeys), std::end(kKeys)},
                                              messages.suggestionSteps()) +
                                   "; a canvas has \"width\", \"height\", \"fps\" and "
                                   "\"background\"");
        }
    }
    // Checked after the loop because the keys may come in any order. A side that was refused
    // counts as missing. Dropping the background here is what lets addCanvasBackground dereference
    // both sides without testing them.
    if (canvas.background && (!canvas.width || !canvas.height)) {
        messages.error("",
                       "the canvas's \"background\" needs the canvas's \"width\" and "
                       "\"height\"");
        canvas.background.reset();
    }
    return canvas;
}

bool hasSizeParameters(const TypeInfo& type) {
    return hasIntegerParam(type, "width") && hasIntegerParam(type, "height");
}

void applyCanvasSize(const Canvas& canvas, const TypeInfo& type, Json& body) {
    // A node that gives either side keeps both as it gives them.
    if (body.contains("width") || body.contains("height")) {
        return;
    }
    // Each side is filled on its own: a canvas with only a width sets only the width.
    if (canvas.width && hasIntegerParam(type, "width")) {
        body["width"] = *canvas.width;
    }
    if (canvas.height && hasIntegerParam(type, "height")) {
        body["height"] = *canvas.height;
    }
}

std::string addCanvasBackground(const Canvas& canvas, const TypeCatalog& types,
                                const std::string& output, Json& nodes) {
    // Every early return leaves `nodes` untouched, and the empty name tells the caller to keep its
    // output.
    if (!canvas.background || output.empty()) {
        return "";
    }
    const TypeInfo* solid = typeWithRole(types, movfx::advice::Role::kSolidColour);
    const TypeInfo* stack = typeWithRole(types, movfx::advice::Role::kStack);
    if (solid == nullptr || stack == nullptr) {
        return "";
    }
    const std::string colour = freeName(nodes, "canvas background");
    nodes[colour] = Json{{"type", solid->name},
                         {"width", *canvas.width},
                         {"height", *canvas.height},
                         {"red", canvas.background->red},
                         {"green", canvas.background->green},
                         {"blue", canvas.background->blue},
                         {"alpha", canvas.background->alpha}};
    // For an output named "main" this gives "main on the canvas background", numbered if taken.
    const std::string combined = freeName(nodes, output + " on the canvas background");
    // The list order matters: the colour goes first to lie beneath the output.
    nodes[combined] = Json{{"type", stack->name}, {"input", Json::array({colour, output})}};
    return combined;
}

}  // namespace zephrender
