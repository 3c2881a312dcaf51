#include "platform/Files.h"

#include <windows.h>

#include "platform/win32/WidePath.h"

namespace platform {

bool fileExists(const std::u16string& path) {
    std::wstring name;
    if (!toWidePath(path, name)) {
        return false;
    }
    // Neither read nor write access: only whether the file opens. A folder does not open this
    // way (it would need FILE_FLAG_BACKUP_SEMANTICS), so only files count.
    const HANDLE file = CreateFileW(name.c_str(), 0, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    CloseHandle(file);
    return true;
}

std::FILE* openFile(const std::u16string& path, const char* mode) {
    std::wstring name;
    if (!toWidePath(path, name) || mode == nullptr) {
        return nullptr;
    }
    const std::string narrowMode(mode);
    const std::wstring wideMode(narrowMode.begin(), narrowMode.end());
    return _wfopen(name.c_str(), wideMode.c_str());
}

}  // namespace platform
