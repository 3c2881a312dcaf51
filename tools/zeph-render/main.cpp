// zeph-render: loads the movfx plug-in through its exports, builds a graph from a JSON file and
// renders one node's pictures to PNG files or raw RGBA. See docs/zeph-render.md.
#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "Console.h"
#include "Describe.h"
#include "ExitStatus.h"
#include "Locations.h"
#include "Options.h"
#include "PluginModule.h"
#include "RenderJob.h"
#include "System.h"

// Runs in stages: options, then the plug-in module, then one of listing, describing or rendering,
// whose return value becomes the exit status.
int main(int argc, char** argv) {
    using namespace zephrender;
    try {
        sys::useBinaryStreams();
        std::string error;
        const std::optional<Options> parsed = parseOptions(sys::arguments(argc, argv), error);
        if (!parsed) {
            printError(error);
            std::fprintf(stderr, "zeph-render --help shows the options\n");
            return kExitBadInput;
        }
        const Options& options = *parsed;
        // Help and version are answered before a module is looked for, so both work with no
        // plug-in present; when both are set, help wins.
        if (options.help) {
            std::fputs(usageText().c_str(), stdout);
            return kExitOk;
        }
        if (options.version) {
            std::printf("zeph-render 1.0\n");
            return kExitOk;
        }

        const bool resultsOnStdout =
            options.toStdout() || options.pixel || options.info || options.list || options.describe;
        const ResultStream results(resultsOnStdout);
        // The search runs only when no plug-in was named, so only then does an empty path mean a
        // failed search with its reason in error. A path from the options goes to load as it
        // stands.
        const std::string modulePath = options.plugin ? *options.plugin : findModule(error);
        if (!options.plugin && modulePath.empty()) {
            printError(error);
            return kExitFailure;
        }
        // Declared after results and therefore destroyed first: the module shuts down while the
        // result stream still exists.
        const std::unique_ptr<PluginModule> module = PluginModule::load(modulePath, error);
        if (!module) {
            printError(error);
            return kExitFailure;
        }
        if (options.list) {
            return listTypes(*module, results.file());
        }
        if (options.describe) {
            return printTypeDescription(*module, *options.describe, results.file());
        }
        return renderGraph(options, *module, results.file());
    } catch (const std::bad_alloc&) {
        // This handler has to stand ahead of the one for std::exception, the base class, which
        // would otherwise take the exception. Both continue to the failure status below.
        zephrender::printError("out of memory");
    } catch (const std::exception& e) {
        zephrender::printError(e.what());
    }
    return zephrender::kExitFailure;
}
