#include "tools/zeph-render/System.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>

namespace zephrender::sys {

std::vector<std::string> arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

std::filesystem::path programFolder() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : self.parent_path();
}

std::FILE* openFile(const std::string& name, const char* mode) {
    return std::fopen(name.c_str(), mode);
}

void useBinaryStreams() {}  // no text mode here

bool errorIsTerminal() {
    return ::isatty(STDERR_FILENO) != 0;
}

std::FILE* divertOutput() {
    const int original = ::dup(STDOUT_FILENO);
    if (original < 0) {
        return nullptr;
    }
    if (::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) {
        ::close(original);
        return nullptr;
    }
    return ::fdopen(original, "wb");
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

std::FILE* openStream(const std::string& name) {
    // O_NONBLOCK: a FIFO without a reader fails at once (ENXIO) instead of blocking in open,
    // where a signal would only restart the wait; it is tried again until a reader comes.
    // O_NOCTTY: a terminal named here does not become the process's controlling terminal.
    int fd = -1;
    for (;;) {
        fd = ::open(name.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd >= 0 || errno != ENXIO) {
            break;
        }
        if (interrupted()) {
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

void writeError(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
}

std::string deviceName(const std::string&) {
    return {};  // a file may have any name
}

void removeFile(const std::string& name) {
    ::unlink(name.c_str());
}

namespace {
volatile std::sig_atomic_t interruptSeen = 0;
extern "C" void onInterrupt(int signal) {
    if (interruptSeen != 0) {
        // The second one: the render has not stopped after the first (a write into a FIFO or
        // pipe whose reader no longer reads), so the signal's own action ends the process.
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
        ::raise(signal);
        return;
    }
    interruptSeen = 1;
}
}  // namespace

void ignoreBrokenPipes() {
    std::signal(SIGPIPE, SIG_IGN);
}

void catchInterrupts() {
    struct sigaction action {};
    action.sa_handler = onInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;  // a write in progress goes on; the loop looks at the flag
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

bool interrupted() {
    return interruptSeen != 0;
}

uint64_t physicalMemory() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    return pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) : 0;
}

uint64_t processMemoryLimit() {
    // The address-space limit (ulimit -v).
    struct rlimit limit {};
    if (::getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return 0;
    }
    return limit.rlim_cur;
}

uint64_t mappedMemory() {
    // The first field of /proc/self/statm: the pages of the address space, what RLIMIT_AS
    // bounds.
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) {
        return 0;
    }
    unsigned long long pages = 0;
    const bool read = std::fscanf(statm, "%llu", &pages) == 1;
    std::fclose(statm);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    return read && pageSize > 0 ? pages * static_cast<uint64_t>(pageSize) : 0;
}

void* loadModule(const std::string& path, std::string& reason) {
    // glibc's dlopen takes the empty name for the program itself.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
        const char* text = ::dlerror();
        reason = text != nullptr ? text : "unknown reason";
    }
    return module;
}

void* moduleFunction(void* module, const char* name) {
    return ::dlsym(module, name);
}

}  // namespace zephrender::sys
