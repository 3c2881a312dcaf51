#include "platform/ToolSystem.h"

#include <dlfcn.h>
#include <grp.h>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "platform/ToolFiles.h"

namespace platform {

std::vector<std::string> arguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

std::filesystem::path programFolder() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : self.parent_path();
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

void writeError(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stderr);
}

namespace {
// Read by other threads too (the preview's watcher): an atomic, and lock-free, so that the handler
// may set it.
std::atomic<int> interruptSeen{0};
static_assert(std::atomic<int>::is_always_lock_free);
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

bool fileStamp(const std::string& path, int64_t& modified, uint64_t& size) {
    std::error_code ec;
    const std::filesystem::path file = toPath(path);
    const auto time = std::filesystem::last_write_time(file, ec);
    if (ec) {
        return false;
    }
    const uintmax_t bytes = std::filesystem::file_size(file, ec);
    modified = static_cast<int64_t>(time.time_since_epoch().count());
    size = ec ? 0 : static_cast<uint64_t>(bytes);
    return true;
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

namespace {

// Whether `gid` is this user's own group: named as the user, with no other member.
bool ownGroup(gid_t gid) {
    const passwd* user = ::getpwuid(::geteuid());
    const std::string userName = user != nullptr ? user->pw_name : "";
    const group* g = ::getgrgid(gid);
    if (g == nullptr || userName.empty() || userName != g->gr_name) {
        return false;
    }
    for (char** member = g->gr_mem; *member != nullptr; ++member) {
        if (userName != *member) {
            return false;
        }
    }
    return true;
}

// Why the file or folder `path` lets others than this user and root change what is loaded, or
// empty.
std::string othersMayWrite(const std::filesystem::path& path,
                           std::string (*quote)(std::string_view)) {
    struct stat st {};
    const std::string name = fromPath(path);
    if (::stat(name.c_str(), &st) != 0) {
        return "cannot look at " + quote(name) + ": " + std::strerror(errno);
    }
    const char* what = S_ISDIR(st.st_mode) ? "the folder " : "the file ";
    char mode[8];
    std::snprintf(mode, sizeof mode, "%03o", static_cast<unsigned>(st.st_mode & 07777));
    const bool sticky = S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX) != 0;
    if (st.st_uid != 0 && st.st_uid != ::geteuid()) {
        return what + quote(name) + " belongs to another user (uid " + std::to_string(st.st_uid) +
               ")";
    }
    if ((st.st_mode & S_IWOTH) != 0 && !sticky) {
        return what + quote(name) + " may be written by anyone (mode " + mode + ")";
    }
    if ((st.st_mode & S_IWGRP) != 0 && !sticky && !ownGroup(st.st_gid)) {
        return what + quote(name) + " may be written by its group (mode " + mode + ")";
    }
    return {};
}

}  // namespace

std::string unsafeModuleReason(const std::string& path, std::string (*quote)(std::string_view)) {
    std::error_code ec;
    const std::filesystem::path given = std::filesystem::absolute(toPath(path), ec);
    const std::filesystem::path real = std::filesystem::canonical(toPath(path), ec);
    if (ec) {
        return {};  // there is no such file: loading it says so
    }
    // The file it leads to and every folder above that; the folders of the name as given, whose
    // links could otherwise be changed.
    std::vector<std::filesystem::path> checked{real};
    for (std::filesystem::path folder :
         {real.parent_path(), given.lexically_normal().parent_path()}) {
        for (;; folder = folder.parent_path()) {
            checked.push_back(folder);
            if (folder == folder.root_path() || folder.empty()) {
                break;
            }
        }
    }
    for (const std::filesystem::path& entry : checked) {
        if (std::string reason = othersMayWrite(entry, quote); !reason.empty()) {
            return reason +
                   "; a module runs its code as you, so its file and the folders above it must "
                   "be writable by you or root alone (chmod go-w)";
        }
    }
    return {};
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

}  // namespace platform
