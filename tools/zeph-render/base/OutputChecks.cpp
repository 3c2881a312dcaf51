/*
 * Decides whether a command may write its outputs and prints a single message when it may not.
 * Names that can take no file are refused first, over the whole list, so the overwrite option
 * cannot let them through. Only without that option are existing files counted.
 */
#include "tools/zeph-render/base/OutputChecks.h"

#include <filesystem>
#include <system_error>

#include "platform/ToolFiles.h"
#include "platform/ToolSystem.h"
#include "tools/zeph-render/base/Console.h"
#include "tools/zeph-render/base/OutputFile.h"
#include "tools/zeph-render/base/Text.h"

namespace zephrender {

bool mayWriteOutputs(const Options& options, const std::vector<std::string>& names) {
    for (const std::string& name : names) {
        if (const std::string refusal = outputRefusal(name); !refusal.empty()) {
            printError(refusal);
            return false;
        }
    }
    if (options.overwrite) {
        return true;
    }
    std::error_code ec;
    size_t existing = 0;
    const std::string* first = nullptr;
    for (const std::string& name : names) {
        // A link counts, even one that leads nowhere: writing would make the file it names.
        if (std::filesystem::exists(std::filesystem::symlink_status(platform::toPath(name), ec))) {
            ++existing;
            // Keeps the first existing name for the message; it is non-null whenever existing is
            // above 0.
            first = first == nullptr ? &name : first;
        }
    }
    if (existing == 0) {
        return true;
    }
    std::string message = quote(*first) + " exists already";
    if (existing > 1) {
        // With three names of which two exist, this adds "(and 1 more of the 3 files to write)".
        message += " (and " + std::to_string(existing - 1) + " more of the " +
                   std::to_string(names.size()) + " files to write)";
    }
    message += options.neverOverwrite ? "; -n never overwrites, so nothing was written"
                                      : "; nothing was written: add -y to overwrite";
    printError(message);
    return false;
}

}  // namespace zephrender
