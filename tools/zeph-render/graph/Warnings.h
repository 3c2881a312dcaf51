// Warnings about a graph that loads but will not show what its author likely meant: a text too
// wide for its picture or too low for its font size, a text picture left at 1 x 1, a transition or
// repeater without a "duration". They go to standard error and change nothing.
#pragma once

#include <string>

#include "tools/zeph-render/graph/CheckedGraph.h"
#include "tools/zeph-render/graph/Messages.h"

namespace zephrender {

// `fontsFolder` is where a text without "font-path" takes its font from (empty: not looked up).
void warnAboutGraph(const CheckedGraph& graph, const std::u16string& fontsFolder,
                    Messages& messages);

// The advance width in pixels of `text` drawn with the face at `index` of the font file `path`
// at `size` pixels, measured as the text node lays it out (advances and kerning, in whole
// pixels); -1 when the face does not open or size, or lacks a glyph of the text.
long long measureText(const std::u16string& path, long index, int size, const std::u16string& text);

}  // namespace zephrender
