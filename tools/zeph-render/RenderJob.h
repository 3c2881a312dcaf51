// The render job: reads and loads the graph, builds the chosen node and renders its frames to
// files or standard output, or answers --pixel and --info.
#pragma once

#include <cstdio>

#include "ModuleSet.h"
#include "Options.h"

namespace zephrender {

// Runs the job of the command line with the loaded modules; results that go to standard output
// are written to `results`. Returns the exit status.
int renderGraph(const Options& options, const ModuleSet& modules, std::FILE* results);

}  // namespace zephrender
