// Reading the graph file named on the command line (readGraphFile: posix/ and win32/GraphFile.cpp).
#pragma once

#include <optional>
#include <string>

namespace zephrender {

// A graph file larger than this is refused rather than read.
constexpr size_t kMaxGraphBytes = size_t{64} << 20;

// The text of the graph file; nullopt with a message in `error` when it cannot be read, is not a
// regular file or is larger than kMaxGraphBytes.
std::optional<std::string> readGraphFile(const std::string& path, std::string& error);

// The absolute folder of the graph file, against which its relative paths are resolved.
std::string graphFolder(const std::string& path);

}  // namespace zephrender
