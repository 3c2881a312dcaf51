#include "platform/ToolFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace platform {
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

WholeFileRead readWholeFile(const std::string& name, size_t limit, std::string& text,
                            std::string& reason) {
    // O_NONBLOCK: opening a named pipe returns at once instead of waiting for a writer, and the
    // type test below refuses it. A regular file reads as usual with the flag.
    const Descriptor file(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat status {};
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0) {
        reason = std::strerror(errno);
        return WholeFileRead::kNotOpened;
    }
    if (S_ISDIR(status.st_mode)) {
        return WholeFileRead::kFolder;
    }
    if (!S_ISREG(status.st_mode)) {
        return WholeFileRead::kNotRegular;
    }
    if (static_cast<uintmax_t>(status.st_size) > limit) {
        return WholeFileRead::kTooLarge;
    }
    // Read until the end, one byte past the bound at most: the file may grow meanwhile.
    text.clear();
    char buffer[1 << 16];
    while (text.size() <= limit) {
        // Never more than one byte past the bound, however large the file has grown.
        const size_t wanted = std::min(sizeof buffer, limit + 1 - text.size());
        const ssize_t count = ::read(file.get(), buffer, wanted);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            return WholeFileRead::kReadFailed;
        }
        if (count == 0) {
            return WholeFileRead::kRead;
        }
        text.append(buffer, static_cast<size_t>(count));
    }
    return WholeFileRead::kTooLarge;
}

FileKind fileKind(const std::string& name) {
    struct stat status {};
    if (::stat(name.c_str(), &status) != 0) {
        return FileKind::kNone;  // or nothing that can be looked at: creating it says why
    }
    if (S_ISREG(status.st_mode)) {
        return FileKind::kRegular;
    }
    if (S_ISDIR(status.st_mode)) {
        return FileKind::kFolder;
    }
    return S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode) ? FileKind::kStream
                                                               : FileKind::kOther;
}

std::FILE* openRegularFile(const std::string& name, FileKind& kind) {
    kind = FileKind::kNone;
    // O_NONBLOCK: opening a named pipe returns at once instead of waiting for a writer.
    const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    struct stat status {};
    if (fd < 0 || ::fstat(fd, &status) != 0) {
        const int error = errno;
        if (fd >= 0) {
            ::close(fd);
        }
        errno = error;
        return nullptr;
    }
    kind = S_ISREG(status.st_mode)                               ? FileKind::kRegular
           : S_ISDIR(status.st_mode)                             ? FileKind::kFolder
           : S_ISFIFO(status.st_mode) || S_ISCHR(status.st_mode) ? FileKind::kStream
                                                                 : FileKind::kOther;
    // A regular file's reads never wait; the flag is taken off all the same.
    std::FILE* file =
        kind == FileKind::kRegular && ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0
            ? ::fdopen(fd, "rb")
            : nullptr;
    if (file == nullptr) {
        ::close(fd);
        errno = EINVAL;
    }
    return file;
}

std::FILE* createNewFile(const std::string& name) {
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) {
        return nullptr;
    }
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        const int error = errno;
        ::close(fd);
        ::unlink(name.c_str());
        errno = error;
    }
    return file;
}

std::FILE* openStream(const std::string& name, bool (*stopWaiting)()) {
    // O_NONBLOCK: a FIFO without a reader fails at once (ENXIO) instead of blocking in open,
    // where a signal would only restart the wait; it is tried again until a reader comes.
    // O_NOCTTY: a terminal named here does not become the process's controlling terminal.
    int fd = -1;
    for (;;) {
        fd = ::open(name.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0 || errno != ENXIO) {
            break;
        }
        if (stopWaiting()) {
            errno = EINTR;
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (fd < 0) {
        return nullptr;
    }
    // What was opened must still be a stream (the name may have been replaced meanwhile); the
    // writes then block as usual.
    struct stat status {};
    int error = 0;
    int flags = 0;
    if (::fstat(fd, &status) != 0 || (flags = ::fcntl(fd, F_GETFL)) < 0 ||
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        error = errno;
    } else if (!S_ISFIFO(status.st_mode) && !S_ISCHR(status.st_mode)) {
        error = EINVAL;
    }
    std::FILE* file = error == 0 ? ::fdopen(fd, "wb") : nullptr;
    if (file == nullptr) {
        error = error != 0 ? error : errno;
        ::close(fd);
        errno = error;
    }
    return file;
}

bool replaceFile(const std::string& from, const std::string& to, bool replace, bool& exists,
                 std::string& reason) {
    exists = false;
    if (replace) {
        if (std::rename(from.c_str(), to.c_str()) != 0) {
            reason = std::strerror(errno);
            return false;
        }
        return true;
    }
    // Without replacing: renameat2's RENAME_NOREPLACE, or where the file system lacks it, a
    // hard link (which fails on a name that is taken) and the temporary name's removal.
    int status = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (status != 0 && (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP)) {
        status = ::link(from.c_str(), to.c_str());
        if (status == 0) {
            ::unlink(from.c_str());
        }
    }
    if (status != 0) {
        exists = errno == EEXIST;
        reason = std::strerror(errno);
        return false;
    }
    return true;
}

std::string deviceName(const std::string&) {
    return {};  // a file may have any name
}

void removeFile(const std::string& name) {
    ::unlink(name.c_str());
}

}  // namespace platform
