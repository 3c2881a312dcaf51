// Files as the plug-in modules open them, by wide paths (the host's strings): one implementation
// in posix/Files.cpp, one in win32/Files.cpp. zeph-render's own file operations are in
// ToolFiles.h, in a library the modules do not link.
#pragma once

#include <compare>
#include <cstdint>
#include <cstdio>
#include <string>

namespace platform {

// True when a regular file can be opened for reading (it is opened and closed at once).
bool fileExists(const std::u16string& path);
// Opens a file by a wide path, as _wfopen does; null when it cannot be opened. A path whose
// UTF-8 form holds a zero byte names no file.
std::FILE* openFile(const std::u16string& path, const char* mode);

// What tells one version of an opened file from every other: the same path can name another
// file, or the same file with other contents, a moment later. POSIX: device, inode, size, and the
// modification and status-change times in nanoseconds. Windows: volume serial number, file
// index, size and last write time (100 ns units), the change time 0.
struct FileIdentity {
    uint64_t volume = 0;
    uint64_t file = 0;
    uint64_t size = 0;
    int64_t modified = 0;
    int64_t changed = 0;

    friend auto operator<=>(const FileIdentity&, const FileIdentity&) = default;
};

// The identity of an opened file; false when the system cannot tell it.
bool identifyFile(std::FILE* file, FileIdentity& identity);

}  // namespace platform
