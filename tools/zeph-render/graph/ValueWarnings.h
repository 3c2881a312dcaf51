// Warnings about values a node takes but will not show as written (a colour channel past a byte,
// a negative duration, a line break in a one-line text, a font family given as a font file):
// each value the graph gives, every keyframe's of a moving one, is asked of the modules'
// advisors (NodeAdvice.h), which answer from the node's parameter rows. They go to standard
// error and change nothing.
#pragma once

#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/graph/CheckedGraph.h"
#include "tools/zeph-render/modules/Modules.h"

namespace zephrender {

void warnAboutValues(const CheckedGraph& graph, const TypeCatalog* types, Messages& messages);

// A file name ("path", a font file) that holds a control character: a Windows path whose
// backslashes JSON read as escapes. Given before the files are checked, whose refusal follows.
void warnAboutFileNames(const CheckedGraph& graph, Messages& messages);

}  // namespace zephrender
