// Where a render's frames go, chosen once from the command line: frame files by a pattern (PNG,
// JPEG or raw), one stream of frames (standard output, or a FIFO or device named without a frame
// number), or a video file. The render asks its target everything that depends on the kind:
// how a range ends, whether the sound can go along, the files to check before writing, the
// frames held in memory, the sink that takes the frames and the closing line's names.
//
// A new kind of output is one new unit with its make function, and a row of the table in
// OutputTarget.cpp; the checks of the command line ask the table too (targetIsVideoFile,
// unknownOutputKindError).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/outputs/FrameSink.h"
#include "tools/zeph-render/render/Render.h"

namespace zephrender {

// The target of the command line's -o, by the table of kinds; null with the refusal in `error`
// (exit status 2) when it cannot be written, before anything is rendered. Frames going to
// standard output are written to `results`.
std::unique_ptr<OutputTarget> chooseOutputTarget(const Options& options, std::FILE* results,
                                                 std::string& error);

// Whether the command line's -o goes to a video file, by the table chooseOutputTarget takes its
// target from. It needs no module and opens nothing: the checks of the command line ask it.
bool targetIsVideoFile(const Options& options);

// Empty, or why -o `name` is refused: its extension is no kind of output zeph-render writes,
// with the kinds it writes. Any other extension is refused rather than filled with PNG data under
// a name that promises something else; --format chooses the data outright and takes any name.
std::string unknownOutputKindError(const std::string& name);

// Empty, or why -o names nothing this build can write: a name that reads as a URL.
std::string localFileRefusal(const Options& options);

}  // namespace zephrender
