// zeph-render: loads the plug-in modules through their exports, builds a graph from a JSON file and
// renders one node's pictures to PNG files or raw RGBA. See docs/zeph-render.md.
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/cli/CommandLine.h"
#include "tools/zeph-render/cli/Describe.h"
#include "tools/zeph-render/cli/Expand.h"
#include "tools/zeph-render/cli/Wiring.h"
#include "tools/zeph-render/farm/Farm.h"
#include "tools/zeph-render/graph/Graph.h"
#include "tools/zeph-render/modules/Modules.h"
#include "tools/zeph-render/preview/Preview.h"
#include "tools/zeph-render/render/Render.h"

namespace {

// The status of a command whose results went to `file`: a result that could not be written
// (a full disk, a closed pipe) makes a success a failure, reported as such. A command that
// failed already has said why (a frame it could not write, for one).
int withResultsWritten(int status, bool written, const std::string& error) {
    if (written || status != zephrender::kExitOk) {
        return status;
    }
    zephrender::printError("cannot write to standard output: " + error);
    return zephrender::kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace zephrender;
    try {
        platform::useBinaryStreams();
        platform::ignoreBrokenPipes();  // a closed pipe is a write that failed: exit status 1
        std::string error;
        const std::optional<Options> parsed = parseOptions(platform::arguments(argc, argv), error);
        if (!parsed) {
            printError(error);
            printToError("zeph-render --help shows the options\n");
            return kExitBadInput;
        }
        Options options = *parsed;
        bool capped = false;
        const std::optional<uint64_t> asked = options.memoryLimit;
        options.memoryLimit = memoryBudget(asked, capped);
        if (capped) {
            std::fprintf(stderr,
                         "zeph-render: warning: --memory-limit %s is more than this process can "
                         "still map under its address-space limit (%s), which becomes the budget\n",
                         formatBytes(*asked).c_str(), formatBytes(*options.memoryLimit).c_str());
        }
        if (options.help || options.version) {
            std::fputs(options.help ? usageText().c_str() : "zeph-render 1.0\n", stdout);
            const bool written = closeResults(stdout, error);
            return withResultsWritten(kExitOk, written, error);
        }

        // A join reads no module, unless its graph is given for the sound.
        if (options.join && !options.graph) {
            return joinParts(options, nullptr);
        }
        const bool resultsOnStdout = options.toStdout() || options.pixel || options.info ||
                                     options.list || options.describe || options.preview ||
                                     options.expand;
        ResultStream results(resultsOnStdout);
        const std::vector<std::string> modulePaths =
            !options.plugins.empty() ? options.plugins : findModules(error);
        if (modulePaths.empty()) {
            printError(error);
            return kExitFailure;
        }
        const std::unique_ptr<ModuleSet> module = ModuleSet::load(modulePaths, error);
        if (!module) {
            printError(error);
            return kExitFailure;
        }
        int status = kExitOk;
        if (options.writeTimeline) {
            status = writeSlideshowTimeline(options);
            if (status != kExitOk ||
                (!options.outputGiven && !options.expand && !options.info && !options.pixel)) {
                return status;
            }
        }
        if (options.join) {
            status = joinParts(options, module.get());
        } else if (options.list) {
            status = listTypes(*module, results.file());
        } else if (options.describe) {
            status = printTypeDescription(*module, *options.describe, results.file());
        } else if (options.expand) {
            status = printExpandedGraph(options, *module, results.file());
        } else if (options.preview) {
            status = runPreview(options, *module, results.file());
        } else {
            status = renderGraph(options, *module, results.file(), renderAdditions());
        }
        if (!resultsOnStdout) {
            return status;
        }
        const bool written = results.close(error);
        return withResultsWritten(status, written, error);
    } catch (const std::bad_alloc&) {
        zephrender::printError("out of memory");
    } catch (const std::exception& e) {
        zephrender::printError(e.what());
    }
    return zephrender::kExitFailure;
}
