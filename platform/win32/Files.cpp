#include "platform/Files.h"

#include <windows.h>

#include <io.h>

#include <cerrno>

#include "platform/win32/WidePath.h"

namespace platform {
namespace {

// True for a file on a disk: not a console, a printer, a named pipe or another device.
bool isDiskFile(HANDLE file) {
    return file != INVALID_HANDLE_VALUE && GetFileType(file) == FILE_TYPE_DISK;
}

}  // namespace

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
    const bool disk = isDiskFile(file);
    CloseHandle(file);
    return disk;
}

std::FILE* openFile(const std::u16string& path, const char* mode) {
    std::wstring name;
    if (!toWidePath(path, name) || mode == nullptr) {
        errno = ENOENT;
        return nullptr;
    }
    const std::string narrowMode(mode);
    const std::wstring wideMode(narrowMode.begin(), narrowMode.end());
    std::FILE* file = _wfopen(name.c_str(), wideMode.c_str());
    if (file == nullptr) {
        return nullptr;
    }
    // Only files on a disk: a device (CON, NUL, COM1) or a pipe could block or never end.
    if (!isDiskFile(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file))))) {
        std::fclose(file);
        errno = ENODEV;
        return nullptr;
    }
    return file;
}

bool identifyFile(std::FILE* file, FileIdentity& identity) {
    if (file == nullptr) {
        return false;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    if (handle == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(handle, &info)) {
        return false;
    }
    auto join = [](DWORD high, DWORD low) { return (uint64_t{high} << 32) | low; };
    identity.volume = info.dwVolumeSerialNumber;
    identity.file = join(info.nFileIndexHigh, info.nFileIndexLow);
    identity.size = join(info.nFileSizeHigh, info.nFileSizeLow);
    identity.modified = static_cast<int64_t>(
        join(info.ftLastWriteTime.dwHighDateTime, info.ftLastWriteTime.dwLowDateTime));
    identity.changed = 0;
    return true;
}

}  // namespace platform
