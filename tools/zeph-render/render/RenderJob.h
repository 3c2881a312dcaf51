// The render job: reads and loads the graph, builds the chosen node and renders its frames to
// files or standard output, or answers --pixel and --info.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "tools/zeph-render/cli/Options.h"
#include "tools/zeph-render/graph/AudioTracks.h"
#include "tools/zeph-render/modules/ModuleSet.h"

namespace zephrender {

// Runs the job of the command line with the loaded modules; results that go to standard output
// are written to `results`. Returns the exit status.
int renderGraph(const Options& options, const ModuleSet& modules, std::FILE* results);

// For --join GRAPH: the audio tracks of the graph file and its "normalize" loudness, loaded and
// checked as a render loads them, and the file's bytes; the exit status (kExitOk, or after the
// loader's messages).
int loadGraphSound(const Options& options, const ModuleSet& module, std::vector<AudioTrack>& tracks,
                   std::optional<double>& loudness, std::string& text);

}  // namespace zephrender
