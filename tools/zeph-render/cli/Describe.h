// Describing the plug-in's node types: --list and --describe.
#pragma once

#include <cstdio>
#include <string>

#include "tools/zeph-render/modules/Modules.h"

namespace zephrender {

// Each module's types, one a line under the module's path: name, display name, kind and
// description. Returns the exit status.
int listTypes(const ModuleSet& modules, std::FILE* out);
// One type's parameters with their types and defaults, and a line to copy into a graph file.
// Returns the exit status (kExitBadInput for an unknown type).
int printTypeDescription(const ModuleSet& modules, const std::string& name, std::FILE* out);

}  // namespace zephrender
