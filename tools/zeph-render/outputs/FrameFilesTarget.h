// Frame files by an output pattern such as "out/frame-%05d.png": PNG files, JPEG files for a .jpg
// or .jpeg name, or raw RGBA files with --format rgba, one a frame. A pattern without a frame
// number takes one frame, unless it names a FIFO or a device: that takes every frame as one
// stream (StreamTarget.h).
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/outputs/OutputTarget.h"

namespace zephrender {

// Null with `error` set when the pattern cannot be used, -o reads as a URL, or this build
// writes no JPEG files.
std::unique_ptr<OutputTarget> makeFrameFilesTarget(const Options& options, std::FILE* results,
                                                   std::string& error);

// Whether `name` has an extension of frame files: .png, .jpg, .jpeg, or none (a FIFO, a device, a
// name of one's own), in any case.
bool isFrameFileName(const std::string& name);

}  // namespace zephrender
