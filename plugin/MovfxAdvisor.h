// The movfx module's answers to a host's questions before rendering (advice/HostAdvice.h), each
// given by the code beside its node: the BMP file source's from the BMP reader, the text node's
// from its layout.
#pragma once

#include <span>
#include <string>

#include "advice/HostAdvice.h"
#include "framework/ParameterTable.h"

namespace movfx::advice {

const Advisor& movfxAdvisor();

// The parameter rows of the module's type with that GUID (its registration row's), which its
// value warnings come from; empty for a type of another module.
std::span<const Parameter* const> parameterRowsOf(const std::string& implGuid);

}  // namespace movfx::advice
