// The extension of the last part of an -o name, by which the table of output targets
// (OutputTarget.cpp) tells the kinds apart, and the JPEG frames' extensions.
#pragma once

#include <string>

namespace zephrender {

// The extension in lower case, without the dot; empty when the last part has none.
std::string outputExtension(const std::string& name);

bool isJpegName(const std::string& name);

}  // namespace zephrender
