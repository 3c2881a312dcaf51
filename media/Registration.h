// The media module's registration table: its node types, in the order the host learns them,
// with their validation checks. The row type is movfx's (plugin/Registration.h).
#pragma once

#include <cstddef>

#include "plugin/Registration.h"

namespace movfx::media {

extern const RegistrationRow kRegistrationTable[];
extern const size_t kRegistrationTableSize;

}  // namespace movfx::media
