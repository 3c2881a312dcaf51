// A still picture read from a file through FFmpeg's demuxers and decoders: PNG, JPEG, WebP,
// TIFF, GIF (its first frame), BMP and whatever else libavformat's image demuxers know.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "media/RgbaFrame.h"

namespace movfx::media {

struct DecodedImage {
    RgbaFrame picture;  // 0 × 0 when the file was refused
    bool read = false;
    std::string problem;  // why not, when not: "it is a PNG file cut short (...)"
    // Refused for the size of the picture it claims, past kMaxPictureBytes: a lack of memory
    // rather than a bad file. The size as stored.
    bool tooLarge = false;
    uint32_t claimedWidth = 0;
    uint32_t claimedHeight = 0;
};

// Reads the file (taken over and closed) named `path`, turned as its EXIF orientation, TIFF
// orientation tag or display matrix says. Throws std::bad_alloc when memory runs out.
DecodedImage decodeImage(std::FILE* file, const std::u16string& path);

// What decoding the file's picture takes, learnt without decoding it: the decoder is run up to
// where it asks for its frame's memory, and refused that.
struct ImageProbe {
    uint32_t width = 0;  // as stored, before any turn
    uint32_t height = 0;
    // Taken for a moment while the picture is decoded, besides the picture itself: the decoder's
    // frame, the file read into memory, and for a picture converted whole a copy to turn it.
    uint64_t decodingBytes = 0;
};

// False with the reason in `problem` when the file holds no picture FFmpeg's libraries read up
// to that point.
bool probeImage(const std::u16string& path, ImageProbe& probe, std::string& problem);

}  // namespace movfx::media
