#include "tools/zeph-render/cli/Expand.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/ToolFiles.h"
#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/graph/Graph.h"
#include "tools/zeph-render/render/Render.h"
#include "tools/zeph-render/sound/Sound.h"
#include "tools/zeph-render/timeline/Timeline.h"

namespace zephrender {

int printExpandedGraph(const Options& options, const ModuleSet& module, std::FILE* results) {
    std::string error;
    const std::optional<GraphSource> source =
        readGraphSource(options, module, soundFileProbe(), error);
    if (!source) {
        printError(error);
        return kExitBadInput;
    }
    const LoadResult loaded = loadGraph(source->text, source->context);
    printLines(loaded.warnings);
    if (!loaded.ok()) {
        printLines(loaded.errors);
        return loaded.outOfMemory ? kExitFailure : kExitBadInput;
    }
    const std::optional<Json> graph = expandedGraph(source->text, source->context);
    if (!graph) {
        return kExitBadInput;
    }
    std::fputs(writeGraph(*graph).c_str(), results);
    return kExitOk;
}

int writeSlideshowTimeline(const Options& options) {
    const std::string& name = *options.writeTimeline;
    std::string error;
    const std::optional<std::string> timeline = slideshowText(options, graphFolder(name), error);
    if (!timeline) {
        printError(error);
        return kExitBadInput;
    }
    const std::string& text = *timeline;
    // Written beside its name first, then moved there in one step.
    const std::string partial = name + ".partial";
    std::FILE* file = platform::createNewFile(partial);
    std::string reason = file == nullptr ? std::strerror(errno) : "";
    bool exists = false;
    const bool written = file != nullptr &&
                         std::fwrite(text.data(), 1, text.size(), file) == text.size() &&
                         std::fclose(file) == 0;
    if (file != nullptr && !written) {
        platform::removeFile(partial);
    }
    if (!written || !platform::replaceFile(partial, name, options.overwrite, exists, reason)) {
        if (written) {
            platform::removeFile(partial);
        }
        printError(exists ? "the timeline file " + quote(name) + " exists already; -y replaces it"
                          : "cannot write the timeline file " + quote(name) +
                                (reason.empty() ? std::string() : ": " + reason));
        return exists ? kExitBadInput : kExitFailure;
    }
    return kExitOk;
}

}  // namespace zephrender
