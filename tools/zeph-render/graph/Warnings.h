// Warnings about a graph that loads but will not show what its author likely meant, as the
// modules' advisors tell them of each node (NodeAdvice.h): a text too wide for its picture or too
// low for its font size, a text picture left at 1 x 1, a transition or repeater without a
// "duration". They go to standard error and change nothing.
#pragma once

#include <string>

#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/graph/CheckedGraph.h"

namespace zephrender {

// `fontsFolder` is where a text without "font-path" takes its font from (empty: not looked up).
void warnAboutGraph(const CheckedGraph& graph, const std::u16string& fontsFolder,
                    Messages& messages);

}  // namespace zephrender
