#include "platform/ToolSystem.h"

// windows.h before the headers that build on it.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <atomic>
#include <csignal>

#include "platform/ToolFiles.h"
#include "platform/Utf8.h"
#include "platform/win32/SystemMessage.h"

namespace platform {
namespace {

std::wstring wide(const std::string& utf8) {
    const std::u16string text = toUtf16(utf8);
    return std::wstring(text.begin(), text.end());
}

std::string narrow(const wchar_t* text, size_t length) {
    return toUtf8(reinterpret_cast<const char16_t*>(text), length);
}

std::atomic<bool> interruptSeen{false};

BOOL WINAPI onConsoleEvent(DWORD event) {
    if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
        // The second one ends the process (the system's own handler): the render has not
        // stopped after the first.
        return interruptSeen.exchange(true) ? FALSE : TRUE;
    }
    return FALSE;
}

extern "C" void onTerminate(int) {
    interruptSeen = true;
}

}  // namespace

void ignoreBrokenPipes() {}  // Windows has no SIGPIPE: the write fails by itself

void catchInterrupts() {
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
    std::signal(SIGTERM, onTerminate);
}

bool interrupted() {
    return interruptSeen;
}

std::vector<std::string> arguments(int argc, char** argv) {
    // argv holds the ANSI code page's rendering of the command line, which loses every
    // character outside it: the wide command line is the one that names files exactly.
    int count = 0;
    wchar_t** wideArgs = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wideArgs == nullptr) {
        return std::vector<std::string>(argv + 1, argv + argc);
    }
    std::vector<std::string> args;
    for (int i = 1; i < count; ++i) {
        args.push_back(narrow(wideArgs[i], wcslen(wideArgs[i])));
    }
    LocalFree(wideArgs);
    return args;
}

std::filesystem::path programFolder() {
    // Long enough for any path the loader accepts; a truncated name is not used.
    std::wstring name(32768, L'\0');
    const DWORD length = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
    if (length == 0 || length >= name.size()) {
        return {};
    }
    name.resize(length);
    return std::filesystem::path(name).parent_path();
}

void useBinaryStreams() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

void writeError(const std::string& text) {
    const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr || !GetConsoleMode(handle, &mode)) {
        // A file or a pipe: UTF-8 as it is, and at once: the C runtime buffers standard error
        // that is not a console, and a preview's messages must show while it runs.
        std::fwrite(text.data(), 1, text.size(), stderr);
        std::fflush(stderr);
        return;
    }
    std::fflush(stderr);  // what the C runtime holds goes first
    const std::wstring wideText = wide(text);
    DWORD written = 0;
    WriteConsoleW(handle, wideText.data(), static_cast<DWORD>(wideText.size()), &written, nullptr);
}

bool errorIsTerminal() {
    return _isatty(_fileno(stderr)) != 0;
}

std::FILE* divertOutput() {
    const int original = _dup(_fileno(stdout));
    if (original < 0) {
        return nullptr;
    }
    if (_dup2(_fileno(stderr), _fileno(stdout)) < 0) {
        _close(original);
        return nullptr;
    }
    _setmode(original, _O_BINARY);
    return _fdopen(original, "wb");
}

bool fileStamp(const std::string& path, int64_t& modified, uint64_t& size) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(toPath(path).c_str(), GetFileExInfoStandard, &data)) {
        return false;
    }
    modified = static_cast<int64_t>((uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32) |
                                    data.ftLastWriteTime.dwLowDateTime);
    size = (uint64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return true;
}

uint64_t physicalMemory() {
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) ? status.ullTotalPhys : 0;
}

uint64_t processMemoryLimit() {
    // Windows sets no memory limit on a process unless a job object does, and the tool does not
    // look for one (none is set when it is started from a console). What bounds a 32-bit process
    // is its own address space, 2 GiB (4 GiB when large-address-aware on 64-bit Windows).
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) ? status.ullTotalVirtual : 0;
}

uint64_t mappedMemory() {
    // The address space in use: all of it but what is still free for the process.
    MEMORYSTATUSEX status{};
    status.dwLength = sizeof status;
    return GlobalMemoryStatusEx(&status) ? status.ullTotalVirtual - status.ullAvailVirtual : 0;
}

std::string unsafeModuleReason(const std::string&, std::string (*)(std::string_view)) {
    return {};  // a Windows folder is guarded by its access list, not by modes
}

void* loadModule(const std::string& path, std::string& reason) {
    // The empty name is the program itself, as for dlopen.
    HMODULE module = path.empty() ? GetModuleHandleW(nullptr) : LoadLibraryW(wide(path).c_str());
    if (module == nullptr) {
        reason = systemMessage(GetLastError());
    }
    return module;
}

void* moduleFunction(void* module, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

}  // namespace platform
