#include "tools/zeph-render/base/Locations.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/ToolFiles.h"
#include "platform/ToolSystem.h"
#include "tools/zeph-render/base/Text.h"

namespace zephrender {
namespace {

std::filesystem::path toolFolder() {
    return platform::programFolder();
}

bool present(const std::filesystem::path& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

// Whether the tool runs in the build tree that made it (or a copy of one): the build writes a
// mark beside it, which `cmake --install` does not copy.
bool inBuildTree(const std::filesystem::path& folder) {
    return !folder.empty() && present(folder / ZEPH_RENDER_BUILD_TREE_MARK);
}

}  // namespace

std::vector<std::string> moduleCandidates() {
    std::vector<std::string> candidates;
    const std::filesystem::path folder = toolFolder();
#if defined(ZEPH_RENDER_BESIDE_MODULE)
    // Windows: a module copied beside the tool comes first; the loader finds DLLs there too.
    if (!folder.empty()) {
        candidates.push_back(platform::fromPath(folder / ZEPH_RENDER_BESIDE_MODULE));
    }
#endif
    if (!folder.empty()) {
        candidates.push_back(
            platform::fromPath((folder / ZEPH_RENDER_INSTALLED_MODULE).lexically_normal()));
    }
    // The build's places, relative to the tool as it lies now.
    if (inBuildTree(folder)) {
        candidates.push_back(
            platform::fromPath((folder / ZEPH_RENDER_BUILD_MODULE).lexically_normal()));
    }
    return candidates;
}

std::string findModule(std::string& error) {
    const std::vector<std::string> candidates = moduleCandidates();
    for (const std::string& candidate : candidates) {
        if (present(platform::toPath(candidate))) {
            return candidate;
        }
    }
    std::string tried;
    for (const std::string& candidate : candidates) {
        tried += (tried.empty() ? "" : ", ") + quote(candidate);
    }
    error = "cannot find the plug-in module " ZEPH_RENDER_MODULE_NAME " (looked for " + tried +
            "); give its path with --plugin";
    return {};
}

std::vector<std::string> findModules(std::string& error) {
    const std::string first = findModule(error);
    if (first.empty()) {
        return {};
    }
    const std::filesystem::path firstPath = platform::toPath(first);
    const std::filesystem::path folder = firstPath.parent_path();
    std::error_code ec;
    const bool besideTool = std::filesystem::equivalent(folder, toolFolder(), ec);
    std::vector<std::string> others;
    for (std::filesystem::directory_iterator it(folder.empty() ? "." : folder, ec), end;
         !ec && it != end; it.increment(ec)) {
        const std::filesystem::path& path = it->path();
        const std::string name = platform::fromPath(path.filename());
        std::error_code typeError;
        if (!it->is_regular_file(typeError) || path.extension() != ZEPH_RENDER_MODULE_SUFFIX ||
            path.filename() == firstPath.filename() ||
            (besideTool && name.rfind("movfx", 0) != 0)) {
            continue;
        }
        others.push_back(platform::fromPath(path));
    }
    std::sort(others.begin(), others.end());
    std::vector<std::string> modules{first};
    modules.insert(modules.end(), others.begin(), others.end());
    return modules;
}

std::string demoFolder() {
    const std::filesystem::path folder = toolFolder();
    if (!folder.empty()) {
        const std::filesystem::path installed =
            (folder / ZEPH_RENDER_INSTALLED_DEMO).lexically_normal();
        if (present(installed / "demo.json") || !inBuildTree(folder)) {
            return platform::fromPath(installed);
        }
        return platform::fromPath((folder / ZEPH_RENDER_SOURCE_DEMO).lexically_normal());
    }
    return "demo";  // the system does not say where the tool is: the demo's media are missing
}

}  // namespace zephrender
