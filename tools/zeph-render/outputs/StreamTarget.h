// One stream of frames, one after the other without a header: standard output (-o -), or a FIFO
// or a character device named without a frame number, which takes every frame as standard
// output does. Raw RGBA by default on standard output, PNG or JPEG frames otherwise.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/outputs/OutputTarget.h"

namespace zephrender {

// -o -: the frames go to `results`.
std::unique_ptr<OutputTarget> makeStandardOutputTarget(const Options& options, std::FILE* results,
                                                       std::string& error);

// The FIFO or device `name`, opened when the frames are planned.
std::unique_ptr<OutputTarget> makeNamedStreamTarget(const Options& options,
                                                    const std::string& name);

}  // namespace zephrender
