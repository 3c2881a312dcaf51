// The advisors of the modules this build has (HostAdvice.h): movfx's, and the media module's
// where the build has it. A host asks them all, in this order, and needs no list of types.
#pragma once

#include <vector>

#include "advice/HostAdvice.h"

namespace movfx::advice {

const std::vector<const Advisor*>& moduleAdvisors();

}  // namespace movfx::advice
