// The media module's answers to a host's questions before rendering (advice/HostAdvice.h), from
// the module's own code: the file sources' decoders read the files' headers, the layer tells
// the copy of its input it holds, the title looks its family up as it draws.
#pragma once

#include <span>
#include <string>

#include "advice/HostAdvice.h"
#include "framework/ParameterTable.h"

namespace movfx::media {

const advice::Advisor& mediaAdvisor();

// The parameter rows of the module's type with that GUID (its registration row's), which its
// value advice comes from; empty for a type of another module.
std::span<const Parameter* const> parameterRowsOf(const std::string& implGuid);

}  // namespace movfx::media
