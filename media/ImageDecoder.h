// A still picture read from a file through FFmpeg's demuxers and decoders: PNG, JPEG, WebP,
// TIFF, GIF (its first frame), BMP and whatever else libavformat's image demuxers know.
#pragma once

#include <cstdio>
#include <string>

#include "media/RgbaFrame.h"

namespace movfx::media {

struct DecodedImage {
    RgbaFrame picture;  // 0 × 0 when the file was refused
    bool read = false;
    std::string problem;  // why not, when not: "it is a PNG file cut short (...)"
};

// Reads the file (taken over and closed) named `path`, turned as its EXIF orientation or
// display matrix says. Throws std::bad_alloc when memory runs out.
DecodedImage decodeImage(std::FILE* file, const std::u16string& path);

// The size the file's picture has once turned, read from its headers without decoding it.
// False with the reason in `problem` when the file holds no picture FFmpeg's libraries read.
bool probeImage(const std::u16string& path, uint32_t& width, uint32_t& height,
                std::string& problem);

}  // namespace movfx::media
