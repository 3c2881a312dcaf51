// The graph file's "canvas" section: {"width": 1280, "height": 720, "fps": 30, "background":
// "#101820"}. Its size is the "width" and "height" of every node whose type has those
// parameters and that gives neither itself; its rate is the render's frame rate unless --fps
// is given; its background lies under the output as a solid colour of the canvas size, stacked
// under the output, two nodes the loader adds to the graph of the types the modules give those
// roles (NodeAdvice.h), so that the picture is exactly the one those nodes give.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/graph/ColourStrings.h"
#include "tools/zeph-render/modules/Modules.h"

namespace zephrender {

struct Canvas {
    std::optional<int32_t> width, height;
    std::optional<double> fps;
    std::optional<movfx::Colour> background;
};

// The section as the file gives it; errors for keys and values it cannot use.
Canvas readCanvas(const Json& section, Messages& messages);

// Whether the type has integer "width" and "height" parameters, which the canvas fills.
bool hasSizeParameters(const TypeInfo& type);

// Gives the node body the canvas's "width" and "height" where its type has them (as integers)
// and the body gives neither.
void applyCanvasSize(const Canvas& canvas, const TypeInfo& type, Json& body);

// Adds to `nodes` a solid colour of the canvas and a stack of it under `output`, named so that no
// node of the file is renamed; returns the stack's name, or empty when the canvas has no
// background or no module gives types of those roles.
std::string addCanvasBackground(const Canvas& canvas, const TypeCatalog& types,
                                const std::string& output, Json& nodes);

}  // namespace zephrender
