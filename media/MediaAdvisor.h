// The media module's answers to a host's questions before rendering (advice/HostAdvice.h), from
// the module's own code: the file sources' decoders read the files' headers, the layer tells
// the copy of its input it holds, the title looks its family up as it draws.
#pragma once

#include "advice/HostAdvice.h"

namespace movfx::media {

const advice::Advisor& mediaAdvisor();

}  // namespace movfx::media
