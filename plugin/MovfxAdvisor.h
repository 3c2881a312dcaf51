// The movfx module's answers to a host's questions before rendering (advice/HostAdvice.h), each
// given by the code beside its node: the BMP file source's from the BMP reader, the text node's
// from its layout.
#pragma once

#include "advice/HostAdvice.h"

namespace movfx::advice {

const Advisor& movfxAdvisor();

}  // namespace movfx::advice
