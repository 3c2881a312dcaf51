#include "tools/zeph-render/System.h"

#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <system_error>

namespace zephrender::sys {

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
