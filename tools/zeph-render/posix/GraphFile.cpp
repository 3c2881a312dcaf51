#include "tools/zeph-render/graph/GraphFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tools/zeph-render/graph/Text.h"

namespace zephrender {
namespace {

// Closes a file descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

std::optional<std::string> readGraphFile(const std::string& path, std::string& error) {
    const std::string name = "the graph file " + quote(path);
    // O_NONBLOCK: opening a named pipe returns at once instead of waiting for a writer, and the
    // type test below refuses it. A regular file reads as usual with the flag.
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0) {
        error = "cannot read " + name + ": " + std::strerror(errno);
        return std::nullopt;
    }
    struct stat status {};
    if (::fstat(file.get(), &status) != 0) {
        error = "cannot read " + name + ": " + std::strerror(errno);
        return std::nullopt;
    }
    if (S_ISDIR(status.st_mode)) {
        error = "cannot read " + name + ": it is a folder";
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode)) {
        error = "cannot read " + name + ": it is not a regular file";
        return std::nullopt;
    }
    if (static_cast<uintmax_t>(status.st_size) > kMaxGraphBytes) {
        error = name + " is larger than 64 MiB";
        return std::nullopt;
    }
    // Read until the end, one byte past the bound at most: the file may grow meanwhile.
    std::string text;
    char buffer[1 << 16];
    while (text.size() <= kMaxGraphBytes) {
        // Never more than one byte past the bound, however large the file has grown.
        const size_t wanted = std::min(sizeof buffer, kMaxGraphBytes + 1 - text.size());
        const ssize_t count = ::read(file.get(), buffer, wanted);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            error = "cannot read " + name;
            return std::nullopt;
        }
        if (count == 0) {
            return text;
        }
        text.append(buffer, static_cast<size_t>(count));
    }
    error = name + " is larger than 64 MiB";
    return std::nullopt;
}

}  // namespace zephrender
