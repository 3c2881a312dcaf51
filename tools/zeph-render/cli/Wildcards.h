// The wildcards of file names given on the command line. A Linux shell expands them before the
// tool starts; cmd.exe and PowerShell hand them over as written, so on Windows the tool expands
// --join's parts itself ("--join out\parts\film-part-*.mp4").
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zephrender {

// True when `name` matches `pattern`, in which '*' stands for any run of characters and '?' for
// one (a UTF-8 sequence), letter case aside for ASCII letters, as Windows' file system compares.
bool wildcardMatch(std::string_view pattern, std::string_view name);

// Replaces each name whose last part holds '*' or '?' by the files of its folder that match it,
// sorted by name, the folder written as given ("\" and "/" both separate). Other names stay as
// they are, and so do wildcards in a folder's part. False with `error` when a pattern matches no
// file, naming it.
bool expandWildcards(std::vector<std::string>& names, std::string& error);

}  // namespace zephrender
