// --join: the video parts of one render (--part K/N) become one film, their packets copied
// through FFmpeg's libavformat without encoding them again. The parts are checked first: the
// same render (graph digest, frame grid), the same encoder settings and codec parameters, and
// every part of the grid given once; a message names the part at fault and nothing is written.
// The parts carry no sound: the join adds the graph's, mixed and encoded once for the whole.
#pragma once

#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/modules/Modules.h"

namespace zephrender {

// Joins options.joinParts into options.output; returns the exit status. With options.graph (the
// parts' graph file, loaded with `module`), the sound of its audio tracks is mixed over the whole
// film and encoded once, beside the copied video.
int joinParts(const Options& options, const ModuleSet* module);

}  // namespace zephrender
