// The registration table: every node type the plug-in offers, in the order the host learns them,
// with the validation checks the host may run on its parameters.
#pragma once

#include <cstddef>

#include "host/zeph.h"
#include "plugin/Registry.h"

namespace movfx {

// A check the host runs on one parameter of a node type before a node is given the value.
struct ValidationCheckRow {
    const char16_t* parameterName;  // null ends a list
    ZephValidationCheck check;
};

struct RegistrationRow {
    const char* implementationGuid;
    PluginObject::EntryPointFiller filler;
    // The type's validation checks, ended by a row with a null name; null when it has none.
    const ValidationCheckRow* validationChecks;
};

extern const RegistrationRow kRegistrationTable[];
extern const size_t kRegistrationTableSize;

}  // namespace movfx
