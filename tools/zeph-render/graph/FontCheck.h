// The font warning: a text node whose fonts cannot be found renders without ink. That is no
// error, since the graph is valid, but a warning that says which folder was searched.
#pragma once

#include <string>

#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/graph/CheckedGraph.h"

namespace zephrender {

// Warns about each text node that would show no ink, or whose "font-path" would not open. The
// answer is the node's own module's (NodeAdvice.h): the fallback fonts are looked for in
// `fontsFolder` with the rules the node takes them by (platform/FontFiles.h).
void warnAboutFonts(const CheckedGraph& graph, const std::u16string& fontsFolder,
                    Messages& messages);

}  // namespace zephrender
