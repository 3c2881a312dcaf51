// --join: the video parts of one render (--part K/N) become one film, their packets copied
// through FFmpeg's libavformat without encoding them again. The parts are checked first: the
// same render (graph digest, frame grid), the same encoder settings and codec parameters, and
// every part of the grid given once; a message names the part at fault and nothing is written.
#pragma once

#include "Options.h"

namespace zephrender {

// Joins options.joinParts into options.output; returns the exit status.
int joinParts(const Options& options);

}  // namespace zephrender
