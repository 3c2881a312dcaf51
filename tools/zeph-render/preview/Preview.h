// zeph-render GRAPH --preview: a page on a local port that shows the graph as it is edited
// (PreviewServer.cpp, on the server of HttpServer.h).
#pragma once

#include <cstdio>

#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/modules/Modules.h"

namespace zephrender {

// Serves the preview page until Ctrl+C (or SIGTERM); the address to open is written to
// `results`. Returns the exit status.
int runPreview(const Options& options, const ModuleSet& module, std::FILE* results);

}  // namespace zephrender
