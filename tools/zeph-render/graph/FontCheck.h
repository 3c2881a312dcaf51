// The font warning: a text node whose fonts cannot be found renders without ink. That is no
// error, since the graph is valid, but a warning that says which folder was searched.
#pragma once

#include <string>

#include "tools/zeph-render/graph/CheckedGraph.h"
#include "tools/zeph-render/graph/Messages.h"

namespace zephrender {

// Warns about each node with a "font-path" parameter (a text node) that would show no ink, or
// whose "font-path" would not open. The answer is the node's own: the fallback fonts are looked
// for in `fontsFolder` with the node's rule (platform/FontFiles.h).
void warnAboutFonts(const CheckedGraph& graph, const std::u16string& fontsFolder,
                    Messages& messages);

}  // namespace zephrender
