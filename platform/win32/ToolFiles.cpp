#include "platform/ToolFiles.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>

#include "platform/Utf8.h"
#include "platform/win32/SystemMessage.h"
#include "platform/win32/WidePath.h"

namespace platform {
namespace {

// A UTF-8 name for the file functions, at any length (longPathForm).
std::wstring widePath(const std::string& utf8) {
    const std::u16string text = toUtf16(utf8);
    return longPathForm(std::wstring(text.begin(), text.end()));
}

// Closes a handle when it goes out of scope.
class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

// The reason in the words the Linux build gives for the same cases, so that messages read the
// same on both systems; the system's own text for the rest.
std::string reasonFor(DWORD code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_NAME:
        case ERROR_BAD_NETPATH:
            return "No such file or directory";
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
            return "Permission denied";
        default:
            return systemMessage(code);
    }
}

}  // namespace

WholeFileRead readWholeFile(const std::string& name, size_t limit, std::string& text,
                            std::string& reason) {
    bool wellFormed = true;
    const std::u16string utf16 = toUtf16(name, &wellFormed);
    if (!wellFormed || name.empty() || name.find('\0') != std::string::npos) {
        reason = "No such file or directory";
        return WholeFileRead::kNotOpened;
    }
    const std::wstring wide = longPathForm(std::wstring(utf16.begin(), utf16.end()));
    // A folder is told apart before the open, which would refuse it with "access denied".
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return WholeFileRead::kFolder;
    }
    // Others may go on reading and writing the file meanwhile, as on Linux.
    const Handle file(CreateFileW(wide.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        reason = reasonFor(GetLastError());
        return WholeFileRead::kNotOpened;
    }
    // A pipe, a console or a device such as NUL is not a file on disk: reading a pipe would
    // wait for its writer.
    if (GetFileType(file.get()) != FILE_TYPE_DISK) {
        return WholeFileRead::kNotRegular;
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) {
        reason = reasonFor(GetLastError());
        return WholeFileRead::kNotOpened;
    }
    if (static_cast<uint64_t>(size.QuadPart) > limit) {
        return WholeFileRead::kTooLarge;
    }
    // Read until the end, one byte past the bound at most: the file may grow meanwhile.
    text.clear();
    char buffer[1 << 16];
    while (text.size() <= limit) {
        // Never more than one byte past the bound, however large the file has grown.
        const DWORD wanted = static_cast<DWORD>(std::min(sizeof buffer, limit + 1 - text.size()));
        DWORD count = 0;
        if (!ReadFile(file.get(), buffer, wanted, &count, nullptr)) {
            return WholeFileRead::kReadFailed;
        }
        if (count == 0) {
            return WholeFileRead::kRead;
        }
        text.append(buffer, count);
    }
    return WholeFileRead::kTooLarge;
}

std::FILE* openRegularFile(const std::string& name, FileKind& kind) {
    kind = FileKind::kNone;
    bool wellFormed = true;
    const std::u16string utf16 = toUtf16(name, &wellFormed);
    if (!wellFormed || name.empty() || name.find('\0') != std::string::npos) {
        errno = ENOENT;
        return nullptr;
    }
    const std::wstring wide = longPathForm(std::wstring(utf16.begin(), utf16.end()));
    // A folder is told apart before the open, which would refuse it with "access denied".
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        kind = FileKind::kFolder;
        errno = EINVAL;
        return nullptr;
    }
    HANDLE handle = CreateFileW(wide.c_str(), GENERIC_READ,
                                FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        errno = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ENOENT : EACCES;
        return nullptr;
    }
    // A pipe, a console or a device such as NUL is not a file on disk: reading a pipe would
    // wait for its writer.
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        CloseHandle(handle);
        kind = FileKind::kStream;
        errno = EINVAL;
        return nullptr;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(fd, "rb");
    if (file == nullptr) {
        _close(fd);
        return nullptr;
    }
    kind = FileKind::kRegular;
    return file;
}

FileKind fileKind(const std::string& name) {
    // By the attributes alone: opening the name to ask GetFileType would connect to a named
    // pipe, using up its instance. A device name (NUL, CON) is deviceName's case.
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

std::FILE* openStream(const std::string& name, bool (*)()) {
    return _wfopen(widePath(name).c_str(), L"wb");  // a device: nothing to truncate or wait for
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

}  // namespace platform
