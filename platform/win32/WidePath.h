// Conversions between the plug-in's wide strings and the Windows API's wide characters.
#pragma once

#include <windows.h>

#include <string>

namespace platform {

// The form of a path that Windows' file functions take at any length. Without the "\\?\" prefix
// they refuse a path of MAX_PATH (260) characters or more (a folder to create: 248), and with it
// the system no longer makes the path normal ("/" as separator, "." and ".." parts). So a long
// path is first made absolute and normal (GetFullPathNameW, which has no such limit), then
// prefixed: "\\?\C:\..." or "\\?\UNC\server\share\...". Shorter paths, and paths that carry a
// prefix already, stay as they are.
inline std::wstring longPathForm(const std::wstring& path) {
    constexpr size_t kShortest = MAX_PATH - 12;
    if (path.size() < kShortest || path.rfind(L"\\\\?\\", 0) == 0 ||
        path.rfind(L"\\\\.\\", 0) == 0) {
        return path;
    }
    const DWORD size = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (size == 0) {
        return path;
    }
    std::wstring full(size, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), size, full.data(), nullptr);
    if (length == 0 || length >= size) {
        return path;
    }
    full.resize(length);
    if (full.rfind(L"\\\\", 0) == 0) {
        return L"\\\\?\\UNC\\" + full.substr(2);
    }
    return L"\\\\?\\" + full;
}

// The path as wide characters in the form longPathForm gives, or false when it is empty or
// holds a zero unit: no file has such a name, and the API would see only the part before the
// zero.
inline bool toWidePath(const std::u16string& path, std::wstring& wide) {
    if (path.empty() || path.find(u'\0') != std::u16string::npos) {
        return false;
    }
    wide = longPathForm(std::wstring(path.begin(), path.end()));
    return true;
}

}  // namespace platform
