// Warnings about values a node takes but will not show as written: a colour channel outside
// 0..255 (the node reads its low byte), a negative duration, a line break in a text node that
// draws one line, a "font-path" that reads like a font family rather than a file. Which
// parameters these are is read from the types' parameter names and types, not from a list of
// node types. They go to standard error and change nothing.
#pragma once

#include "tools/zeph-render/graph/CheckedGraph.h"
#include "tools/zeph-render/graph/Messages.h"
#include "tools/zeph-render/modules/TypeCatalog.h"

namespace zephrender {

void warnAboutValues(const CheckedGraph& graph, const TypeCatalog* types, Messages& messages);

}  // namespace zephrender
