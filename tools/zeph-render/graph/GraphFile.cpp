/*
 * Reads the text of a graph file and finds the folder its relative paths start from, turning each
 * way the read can fail into one message for the user.
 */
#include "tools/zeph-render/graph/GraphFile.h"

#include <filesystem>
#include <system_error>

#include "platform/ToolFiles.h"
#include "tools/zeph-render/System.h"
#include "tools/zeph-render/graph/Text.h"

namespace zephrender {

std::optional<std::string> readGraphFile(const std::string& path, std::string& error) {
    const std::string name = "the graph file " + quote(path);
    std::string text;
    std::string reason;
    switch (platform::readWholeFile(path, kMaxGraphBytes, text, reason)) {
        case platform::WholeFileRead::kRead:
            return text;
        case platform::WholeFileRead::kNotOpened:
            error = "cannot read " + name + ": " + reason;
            break;
        case platform::WholeFileRead::kFolder:
            error = "cannot read " + name + ": it is a folder";
            break;
        case platform::WholeFileRead::kNotRegular:
            error = "cannot read " + name + ": it is not a regular file";
            break;
        case platform::WholeFileRead::kTooLarge:
            // The size in words repeats kMaxGraphBytes (64 << 20 bytes), so the two have to change
            // together.
            error = name + " is larger than 64 MiB";
            break;
        case platform::WholeFileRead::kReadFailed:
            error = "cannot read " + name;
            break;
    }
    return std::nullopt;
}

std::string graphFolder(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path given = platform::toPath(path);
    const std::filesystem::path absolute = std::filesystem::absolute(given, ec);
    // If the absolute path cannot be had, the path is used as given. Normalising comes before
    // taking the parent: "/w/a/../g.json" becomes "/w/g.json" and gives "/w", not "/w/a/..".
    return platform::fromPath((ec ? given : absolute).lexically_normal().parent_path());
}

}  // namespace zephrender
