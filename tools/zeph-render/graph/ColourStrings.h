// Colour strings of the graph file (colour/ColourStrings.h: "#RRGGBB", "orange", ...): "color" on
// a node whose type has "red", "green", "blue" (and "alpha") parameters, written out into those
// parameters before the node gets its parameters, so that the node itself only ever sees plain
// integers.
#pragma once

#include <string>

#include "colour/ColourStrings.h"
#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/modules/Modules.h"

namespace zephrender {

// Whether the type takes a colour string: it has integer "red", "green" and "blue" parameters.
bool takesColourString(const TypeInfo& type);

// Replaces the "color" key of the node body `body` (of type `type`) by the channels it gives;
// a channel given beside it is an error, as is a colour string the type cannot take. Messages
// name the node `node`.
void expandColourString(Json& body, const TypeInfo& type, const std::string& node,
                        Messages& messages);

}  // namespace zephrender
