#include "tools/zeph-render/graph/GraphFile.h"

#include <windows.h>

#include <algorithm>

#include "platform/Utf8.h"
#include "platform/win32/WidePath.h"
#include "tools/zeph-render/graph/Text.h"

namespace zephrender {
namespace {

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
            break;
    }
    wchar_t* text = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string reason =
        length > 0 ? platform::toUtf8(reinterpret_cast<const char16_t*>(text), length) : "";
    LocalFree(text);
    while (!reason.empty() && (reason.back() == '\n' || reason.back() == '\r' ||
                               reason.back() == ' ' || reason.back() == '.')) {
        reason.pop_back();
    }
    return reason.empty() ? "error " + std::to_string(code) : reason;
}

}  // namespace

std::optional<std::string> readGraphFile(const std::string& path, std::string& error) {
    const std::string name = "the graph file " + quote(path);
    bool wellFormed = true;
    const std::u16string utf16 = platform::toUtf16(path, &wellFormed);
    if (!wellFormed || path.empty() || path.find('\0') != std::string::npos) {
        error = "cannot read " + name + ": No such file or directory";
        return std::nullopt;
    }
    const std::wstring wide = platform::longPathForm(std::wstring(utf16.begin(), utf16.end()));
    // A folder is told apart before the open, which would refuse it with "access denied".
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        error = "cannot read " + name + ": it is a folder";
        return std::nullopt;
    }
    // Others may go on reading and writing the file meanwhile, as on Linux.
    const Handle file(CreateFileW(wide.c_str(), GENERIC_READ,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                  OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) {
        error = "cannot read " + name + ": " + reasonFor(GetLastError());
        return std::nullopt;
    }
    // A pipe, a console or a device such as NUL is not a file on disk: reading a pipe would
    // wait for its writer.
    if (GetFileType(file.get()) != FILE_TYPE_DISK) {
        error = "cannot read " + name + ": it is not a regular file";
        return std::nullopt;
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.get(), &size)) {
        error = "cannot read " + name + ": " + reasonFor(GetLastError());
        return std::nullopt;
    }
    if (static_cast<uint64_t>(size.QuadPart) > kMaxGraphBytes) {
        error = name + " is larger than 64 MiB";
        return std::nullopt;
    }
    // Read until the end, one byte past the bound at most: the file may grow meanwhile.
    std::string text;
    char buffer[1 << 16];
    while (text.size() <= kMaxGraphBytes) {
        // Never more than one byte past the bound, however large the file has grown.
        const DWORD wanted =
            static_cast<DWORD>(std::min(sizeof buffer, kMaxGraphBytes + 1 - text.size()));
        DWORD count = 0;
        if (!ReadFile(file.get(), buffer, wanted, &count, nullptr)) {
            error = "cannot read " + name;
            return std::nullopt;
        }
        if (count == 0) {
            return text;
        }
        text.append(buffer, count);
    }
    error = name + " is larger than 64 MiB";
    return std::nullopt;
}

}  // namespace zephrender
