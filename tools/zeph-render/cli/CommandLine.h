// Reading zeph-render's command line into its option values (base/Options.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "tools/zeph-render/base/Base.h"

namespace zephrender {

// Parses argv; nullopt with a message in `error` for a command line that cannot be used.
std::optional<Options> parseOptions(const std::vector<std::string>& args, std::string& error);

// The text of --help.
std::string usageText();

}  // namespace zephrender
