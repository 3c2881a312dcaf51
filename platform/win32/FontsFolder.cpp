#include "platform/FontsFolder.h"

#include <windows.h>
// after windows.h, which declares its types
#include <shlobj.h>

#include "platform/Files.h"
#include "platform/Utf8.h"
#include "platform/win32/WidePath.h"

namespace platform {

std::u16string fontsFolder() {
    LPITEMIDLIST pidl = nullptr;
    if (SHGetSpecialFolderLocation(nullptr, CSIDL_FONTS, &pidl) != S_OK) {
        return std::u16string();
    }
    wchar_t path[MAX_PATH] = {};  // 260 wide characters
    const BOOL found = SHGetPathFromIDListW(pidl, path);
    CoTaskMemFree(pidl);
    if (!found) {
        return std::u16string();
    }
    const std::wstring folder(path);
    return std::u16string(folder.begin(), folder.end());
}

std::u16string findFileInFolder(const std::u16string& folder, const std::u16string& name) {
    // The file system matches names without regard to case; the joined path is handed on as it
    // stands, "\NAME" when the folder is unknown.
    const std::u16string path = folder + u"\\" + name;
    return fileExists(path) ? path : std::u16string();
}

bool isRegularFile(const std::string& utf8Name) {
    if (utf8Name.empty() || utf8Name.find('\0') != std::string::npos) {
        return false;
    }
    bool wellFormed = false;
    const std::u16string wide = toUtf16(utf8Name, &wellFormed);
    if (!wellFormed) {
        return false;  // not valid UTF-8: no wide name stands for it
    }
    std::wstring name;
    if (!toWidePath(wide, name)) {
        return false;
    }
    const DWORD attributes = GetFileAttributesW(name.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
}

}  // namespace platform
