#include "tools/zeph-render/System.h"

#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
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

bool replaceFile(const std::string& from, const std::string& to, std::string& reason) {
    if (std::rename(from.c_str(), to.c_str()) != 0) {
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
extern "C" void onInterrupt(int) {
    interruptSeen = 1;
}
}  // namespace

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
