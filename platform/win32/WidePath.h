// Conversions between the plug-in's wide strings and the Windows API's wide characters.
#pragma once

#include <string>

namespace platform {

// The path as wide characters, or false when it is empty or holds a zero unit: no file has
// such a name, and the API would see only the part before the zero.
inline bool toWidePath(const std::u16string& path, std::wstring& wide) {
    if (path.empty() || path.find(u'\0') != std::u16string::npos) {
        return false;
    }
    wide.assign(path.begin(), path.end());
    return true;
}

}  // namespace platform
