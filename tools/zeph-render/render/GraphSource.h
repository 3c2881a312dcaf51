// The graph a command line names, read and ready to load: its text and the context its load
// takes (file name, folder, the module's types and checks, the fonts folder, the node rendered,
// the memory budget). The render and the preview page load graphs the same way through it.
#pragma once

#include <optional>
#include <string>

#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/graph/Graph.h"
#include "tools/zeph-render/modules/Modules.h"

namespace zephrender {

struct GraphSource {
    std::string text;
    LoadContext context;
};

// The graph file of the command line (or the built-in demo), read now; nullopt with a message in
// `error` when the file cannot be read. The context refers to `module`, which must outlive it;
// its audio tracks are probed with `probe` (the sound room's), unless --no-audio is given.
std::optional<GraphSource> readGraphSource(const Options& options, const ModuleSet& module,
                                           const AudioProbe& probe, std::string& error);

// The files of --slideshow in order, each folder named replaced by its photos and clips; nullopt
// with a message in `error` when a folder cannot be read or holds none.
std::optional<std::vector<std::string>> slideshowFiles(const std::vector<std::string>& named,
                                                       std::string& error);

// The timeline of --slideshow, its files named as a timeline file in `folder` names them;
// nullopt with a message in `error` as slideshowFiles says.
std::optional<std::string> slideshowText(const Options& options, const std::string& folder,
                                         std::string& error);

}  // namespace zephrender
