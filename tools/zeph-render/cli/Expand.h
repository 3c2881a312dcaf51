// --expand: the node graph a graph file's timeline stands for, printed as a graph file, so that a
// person can see the level below the timeline and go on from there; --write-timeline: the
// timeline of --slideshow written out, to go on from it.
#pragma once

#include <cstdio>

#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/modules/Modules.h"

namespace zephrender {

// Loads the graph file of `options` as a render would (its messages on standard error) and,
// when it loads, writes its node graph to `results`; the exit status.
int printExpandedGraph(const Options& options, const ModuleSet& module, std::FILE* results);

// --write-timeline: the slideshow's timeline written to its file, new unless -y is given; the
// exit status.
int writeSlideshowTimeline(const Options& options);

}  // namespace zephrender
