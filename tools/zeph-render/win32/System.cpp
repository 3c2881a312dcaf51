#include "tools/zeph-render/System.h"

// windows.h before the headers that build on it.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "platform/Utf8.h"
#include "platform/win32/WidePath.h"

namespace zephrender::sys {
namespace {

std::wstring wide(const std::string& utf8) {
    const std::u16string text = platform::toUtf16(utf8);
    return std::wstring(text.begin(), text.end());
}

// A file's name for the file functions, at any length (platform::longPathForm).
std::wstring widePath(const std::string& utf8) {
    return platform::longPathForm(wide(utf8));
}

std::string narrow(const wchar_t* text, size_t length) {
    return platform::toUtf8(reinterpret_cast<const char16_t*>(text), length);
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

FileKind fileKind(const std::string& name) {
    // By the attributes alone: opening the name to ask GetFileType would connect to a named
    // pipe, using up its instance. A device name (NUL, CON) is the Windows seam's own case.
    const DWORD attributes = GetFileAttributesW(widePath(name).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        const DWORD code = GetLastError();
        return code == ERROR_FILE_NOT_FOUND || code == ERROR_PATH_NOT_FOUND ? FileKind::kNone
                                                                            : FileKind::kOther;
    }
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? FileKind::kFolder : FileKind::kRegular;
}

std::FILE* createNewFile(const std::string& name) {
    const HANDLE handle = CreateFileW(widePath(name).c_str(), GENERIC_WRITE, FILE_SHARE_READ,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD code = GetLastError();
        errno = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS      ? EEXIST
                : code == ERROR_PATH_NOT_FOUND || code == ERROR_FILE_NOT_FOUND ? ENOENT
                                                                               : EACCES;
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_BINARY);
    std::FILE* file = fd >= 0 ? _fdopen(fd, "wb") : nullptr;
    if (file == nullptr) {
        if (fd >= 0) {
            _close(fd);
        } else {
            CloseHandle(handle);
        }
        DeleteFileW(widePath(name).c_str());
        errno = EACCES;
    }
    return file;
}

std::FILE* openStream(const std::string& name) {
    return _wfopen(widePath(name).c_str(), L"wb");  // a device: nothing to truncate
}

bool replaceFile(const std::string& from, const std::string& to, bool replace, bool& exists,
                 std::string& reason) {
    exists = false;
    if (!MoveFileExW(widePath(from).c_str(), widePath(to).c_str(),
                     replace ? MOVEFILE_REPLACE_EXISTING : 0)) {
        const DWORD code = GetLastError();
        exists = code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS;
        reason =
            "the system refused to rename the finished file (error " + std::to_string(code) + ")";
        return false;
    }
    return true;
}

std::string deviceName(const std::string& name) {
    // The last part of the path up to its first dot, without the spaces before that dot: what
    // Windows compares with its device names, in any case.
    const size_t start = name.find_last_of("/\\:") + 1;  // 0 when there is none
    std::string stem = name.substr(start, name.find('.', start) - start);
    while (!stem.empty() && stem.back() == ' ') {
        stem.pop_back();
    }
    std::string upper;
    for (const char c : stem) {
        upper.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
    }
    static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* device : kDevices) {
        if (upper == device) {
            return upper;
        }
    }
    // COM1 to COM9 and LPT1 to LPT9, also with the superscript digits 1, 2 and 3.
    if (upper.rfind("COM", 0) == 0 || upper.rfind("LPT", 0) == 0) {
        const std::string digit = upper.substr(3);
        if ((digit.size() == 1 && digit[0] >= '1' && digit[0] <= '9') || digit == "\u00B9" ||
            digit == "\u00B2" || digit == "\u00B3") {
            return upper;
        }
    }
    return {};
}

void removeFile(const std::string& name) {
    DeleteFileW(widePath(name).c_str());
}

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

std::FILE* openFile(const std::string& name, const char* mode) {
    bool wellFormed = true;
    platform::toUtf16(name, &wellFormed);
    if (!wellFormed || name.find('\0') != std::string::npos) {
        errno = ENOENT;  // no file has a name that is not UTF-8
        return nullptr;
    }
    return _wfopen(widePath(name).c_str(), wide(mode).c_str());
}

void useBinaryStreams() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

void writeError(const std::string& text) {
    const HANDLE handle = GetStdHandle(STD_ERROR_HANDLE);
    DWORD mode = 0;
    if (handle == INVALID_HANDLE_VALUE || handle == nullptr || !GetConsoleMode(handle, &mode)) {
        std::fwrite(text.data(), 1, text.size(), stderr);  // a file or a pipe: UTF-8 as it is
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

void* loadModule(const std::string& path, std::string& reason) {
    // The empty name is the program itself, as for dlopen.
    HMODULE module = path.empty() ? GetModuleHandleW(nullptr) : LoadLibraryW(wide(path).c_str());
    if (module == nullptr) {
        const DWORD code = GetLastError();
        wchar_t* text = nullptr;
        const DWORD length =
            FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                               FORMAT_MESSAGE_IGNORE_INSERTS,
                           nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
        reason = length > 0 ? narrow(text, length) : "error " + std::to_string(code);
        LocalFree(text);
        // The system's texts end in a line break (and often a full stop before it).
        while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                                   reason.back() == ' ' || reason.back() == '.')) {
            reason.pop_back();
        }
        if (reason.empty()) {
            reason = "error " + std::to_string(code);
        }
    }
    return module;
}

void* moduleFunction(void* module, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(module), name));
}

}  // namespace zephrender::sys
