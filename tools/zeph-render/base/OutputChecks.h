// The checks of the files a command writes, made before anything is written.
#pragma once

#include <string>
#include <vector>

#include "tools/zeph-render/base/Options.h"

namespace zephrender {

// Whether the files `names` may be written, with the message when not: without -y an existing
// one stops the command before anything is written (-n says the same outright); a name that can
// take no file (a folder, a block device) is refused even with -y.
bool mayWriteOutputs(const Options& options, const std::vector<std::string>& names);

}  // namespace zephrender
