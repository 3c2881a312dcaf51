// The media module's registration table (media/RegisteredTypes.h): its node types, in the order
// the host learns them, one row each. The row type is movfx's (plugin/Registration.h).
#pragma once

#include <cstddef>
#include <span>

#include "plugin/Registration.h"

namespace movfx::media {

extern const std::span<const RegistrationRow> kRegistrationTable;
extern const size_t kRegistrationTableSize;

}  // namespace movfx::media
