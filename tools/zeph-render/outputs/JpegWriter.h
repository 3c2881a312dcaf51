// Encoding one frame as a JPEG file (baseline, quality 90, 4:2:0 as most cameras and ffmpeg's
// image writer make it) through libjpeg, where the build has it. JPEG keeps no alpha: it is
// dropped, as for video files.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zephrender {

// Whether this build writes JPEG files.
bool jpegAvailable();

// `rgba` holds width × height pixels, rows from the top; the file goes into `jpeg`, its earlier
// content replaced. false with `error` set when libjpeg fails or the build has no JPEG. Safe to
// call on several threads at once, each with its own frame.
bool encodeJpeg(uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba,
                std::vector<uint8_t>& jpeg, std::string& error);

}  // namespace zephrender
