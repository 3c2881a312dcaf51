#include "platform/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/Utf8.h"

namespace platform {
namespace {

bool toFileName(const std::u16string& path, std::string& name) {
    name = toUtf8(path);
    return !name.empty() && name.find('\0') == std::string::npos;
}

// The open(2) flags of an fopen mode ("rb", "w", "a+"...); -1 for a mode fopen would refuse.
int openFlags(const char* mode) {
    if (mode == nullptr) {
        return -1;
    }
    const bool update = std::strchr(mode, '+') != nullptr;
    switch (mode[0]) {
        case 'r':
            return update ? O_RDWR : O_RDONLY;
        case 'w':
            return (update ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC;
        case 'a':
            return (update ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND;
        default:
            return -1;
    }
}

// Opens without waiting (O_NONBLOCK: a named pipe without a writer would block open for ever)
// and keeps the descriptor only when it is a regular file; errno says why not (EISDIR for a
// folder, ENODEV for a pipe, a device or a socket).
int openRegular(const std::string& name, int flags) {
    const int fd = ::open(name.c_str(), flags | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0) {
        return -1;
    }
    struct stat status {};
    int problem = 0;
    if (::fstat(fd, &status) != 0) {
        problem = errno;
    } else if (!S_ISREG(status.st_mode)) {
        problem = S_ISDIR(status.st_mode) ? EISDIR : ENODEV;
    } else {
        // Reads of a regular file never block; the flag is cleared so that the stream behaves
        // as fopen's would.
        const int current = ::fcntl(fd, F_GETFL);
        if (current < 0 || ::fcntl(fd, F_SETFL, current & ~O_NONBLOCK) != 0) {
            problem = errno;
        }
    }
    if (problem != 0) {
        ::close(fd);
        errno = problem;
        return -1;
    }
    return fd;
}

}  // namespace

bool fileExists(const std::u16string& path) {
    std::string name;
    if (!toFileName(path, name)) {
        return false;
    }
    // A folder opens on Linux but not as a file on Windows: only regular files count.
    const int fd = openRegular(name, O_RDONLY);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

std::FILE* openFile(const std::u16string& path, const char* mode) {
    std::string name;
    const int flags = openFlags(mode);
    if (!toFileName(path, name) || flags < 0) {
        errno = ENOENT;
        return nullptr;
    }
    const int fd = openRegular(name, flags);
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, mode);
    if (file == nullptr) {
        const int problem = errno;
        ::close(fd);
        errno = problem;
    }
    return file;
}

bool identifyFile(std::FILE* file, FileIdentity& identity) {
    struct stat status {};
    if (file == nullptr || ::fstat(::fileno(file), &status) != 0) {
        return false;
    }
    // The status-change time joins the modification time: a program can set the latter back
    // (touch -d), but every write, rename or replacement moves the former.
    auto nanoseconds = [](const struct timespec& t) {
        return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
    };
    identity.volume = static_cast<uint64_t>(status.st_dev);
    identity.file = static_cast<uint64_t>(status.st_ino);
    identity.size = static_cast<uint64_t>(status.st_size);
    identity.modified = nanoseconds(status.st_mtim);
    identity.changed = nanoseconds(status.st_ctim);
    return true;
}

}  // namespace platform
