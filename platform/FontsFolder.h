// The user's fonts folder and the font files found in it.
#pragma once

#include <string>

namespace platform {

// The user's fonts folder, looked up afresh on every call: $XDG_DATA_HOME/fonts when
// XDG_DATA_HOME holds an absolute path, else $HOME/.local/share/fonts when HOME does; empty
// when neither does (or a value is not valid UTF-8, so no wide path could name it). Never ends
// with a separator.
std::u16string fontsFolder();

// The file `name` in `folder`, joined with "/", when it exists there as a regular file under
// that name in any letter case (as Windows matches file names); empty otherwise. The exact
// spelling is preferred; among other spellings the first in byte order. An empty folder stands
// for the root folder, as an undetermined fonts folder leaves "\NAME" on Windows.
std::u16string findFileInFolder(const std::u16string& folder, const std::u16string& name);

// True when the UTF-8 file name names a regular file (symbolic links followed). Checked before a
// file is opened by a library that would otherwise wait forever on a named pipe.
bool isRegularFile(const std::string& utf8Name);

}  // namespace platform
