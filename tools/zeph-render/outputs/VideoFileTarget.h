// A video file (.mp4, .mkv, .mov, .webm, .gif) through the video sink (VideoSink.h): one size
// for every frame, a range that ends where the node does, and the graph's sound beside the
// frames where the container carries sound.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/outputs/OutputTarget.h"

namespace zephrender {

// Null with `error` set when this build writes no video files, or -o reads as a URL.
std::unique_ptr<OutputTarget> makeVideoFileTarget(const Options& options, std::FILE* results,
                                                  std::string& error);

}  // namespace zephrender
