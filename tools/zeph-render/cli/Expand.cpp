#include "tools/zeph-render/cli/Expand.h"

#include <string>

#include "tools/zeph-render/cli/Console.h"
#include "tools/zeph-render/cli/ExitStatus.h"
#include "tools/zeph-render/graph/GraphSource.h"
#include "tools/zeph-render/timeline/Timeline.h"

namespace zephrender {

int printExpandedGraph(const Options& options, const ModuleSet& module, std::FILE* results) {
    std::string error;
    const std::optional<GraphSource> source = readGraphSource(options, module, error);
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

}  // namespace zephrender
