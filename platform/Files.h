// Files named by wide paths.
#pragma once

#include <cstdio>
#include <string>

namespace platform {

// True when a regular file can be opened for reading (it is opened and closed at once).
bool fileExists(const std::u16string& path);
// Opens a file by a wide path, as _wfopen does; null when it cannot be opened. A path whose
// UTF-8 form holds a zero byte names no file.
std::FILE* openFile(const std::u16string& path, const char* mode);

}  // namespace platform
