// The render job: reads and loads the graph, builds the chosen node and renders its frames to
// files or standard output, or answers --pixel and --info.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/graph/Graph.h"
#include "tools/zeph-render/modules/Modules.h"
#include "tools/zeph-render/render/RenderAdditions.h"

namespace zephrender {

// Runs the job of the command line with the loaded modules and what the rooms above add to a
// render; results that go to standard output are written to `results`. Returns the exit status.
int renderGraph(const Options& options, const ModuleSet& modules, std::FILE* results,
                const RenderAdditions& additions);

// For --join GRAPH: the audio tracks of the graph file and its "normalize" loudness, loaded and
// checked as a render loads them, and the file's bytes; the exit status (kExitOk, or after the
// loader's messages).
// The tracks are probed with `probe`.
int loadGraphSound(const Options& options, const ModuleSet& module, const AudioProbe& probe,
                   std::vector<AudioTrack>& tracks, std::optional<double>& loudness,
                   std::string& text);

}  // namespace zephrender
