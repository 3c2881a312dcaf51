// The preview of a build without the preview's server (the Windows build, for now).
#include "tools/zeph-render/cli/Console.h"
#include "tools/zeph-render/cli/ExitStatus.h"
#include "tools/zeph-render/outputs/Preview.h"

namespace zephrender {

int runPreview(const Options&, const ModuleSet&, std::FILE*) {
    printError(
        "this zeph-render was built without the preview page; render one frame with --at T "
        "instead");
    return kExitFailure;
}

}  // namespace zephrender
