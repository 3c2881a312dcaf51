#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Utf8.h"

namespace platform {
namespace {

bool toFileName(const std::u16string& path, std::string& name) {
    name = toUtf8(path);
    return !name.empty() && name.find('\0') == std::string::npos;
}

}  // namespace

bool fileExists(const std::u16string& path) {
    std::string name;
    if (!toFileName(path, name)) {
        return false;
    }
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // A folder opens on Linux but not as a file on Windows: only regular files count.
    struct stat status {};
    const bool regular = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode);
    ::close(fd);
    return regular;
}

std::FILE* openFile(const std::u16string& path, const char* mode) {
    std::string name;
    if (!toFileName(path, name)) {
        return nullptr;
    }
    return std::fopen(name.c_str(), mode);
}

}  // namespace platform
