// The system's fonts folder and the font files found in it.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The fonts folder, looked up afresh on every call, never ending with a separator; empty when it
// cannot be determined. Windows: the shell folder CSIDL_FONTS. Linux: the user's fonts folder,
// $XDG_DATA_HOME/fonts when XDG_DATA_HOME holds an absolute path, else $HOME/.local/share/fonts
// when HOME does (and the value is valid UTF-8, so that a wide path can name it).
std::u16string fontsFolder();

// The file `name` in `folder` when it exists there as a file, joined with the system's separator
// ("\" on Windows, "/" on Linux); empty otherwise. Letter case does not matter, as on Windows:
// Linux prefers the exact spelling, and among other spellings the first in byte order. An empty
// folder leaves "\NAME" on Windows, the root folder's "/NAME" on Linux.
std::u16string findFileInFolder(const std::u16string& folder, const std::u16string& name);

// The font files the system has, each once, in a fixed order: on Windows the files of the fonts
// folder (by name), then the files the registry's font lists name (HKEY_LOCAL_MACHINE's, then the
// user's own, as installed for one user), a bare name there being a file of the fonts folder. The
// files are not opened. Empty on Linux, where fontconfig knows the fonts.
std::vector<std::u16string> systemFontFiles();

// True when the UTF-8 file name names a regular file (symbolic links followed). Checked before a
// file is opened by a library that would otherwise wait forever on a named pipe.
bool isRegularFile(const std::string& utf8Name);

}  // namespace platform
