#include "tools/zeph-render/graph/GraphFile.h"

#include <filesystem>
#include <system_error>

#include "tools/zeph-render/System.h"

namespace zephrender {

std::string graphFolder(const std::string& path) {
    std::error_code ec;
    const std::filesystem::path given = sys::toPath(path);
    const std::filesystem::path absolute = std::filesystem::absolute(given, ec);
    return sys::fromPath((ec ? given : absolute).lexically_normal().parent_path());
}

}  // namespace zephrender
