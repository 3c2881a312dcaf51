// The registration table: every node type the plug-in offers, in the order the host learns them.
#pragma once

#include <cstddef>

#include "plugin/Registry.h"

namespace movfx {

struct RegistrationRow {
    const char* implementationGuid;
    PluginObject::EntryPointFiller filler;
};

extern const RegistrationRow kRegistrationTable[];
extern const size_t kRegistrationTableSize;

}  // namespace movfx
