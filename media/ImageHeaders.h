// What a picture file's own headers say that FFmpeg's decoders leave out or refuse to tell: the
// size a PNG, GIF, BMP, TIFF or WebP file claims (FFmpeg's decoders drop it when it is past
// what they read), a TIFF file's orientation tag (its decoder ignores it), and whether a WebP
// file is animated (its decoder reads stills only). Read from the first bytes and, for TIFF,
// the first directory; nothing is decoded.
#pragma once

#include <cstdint>
#include <cstdio>

#include "media/RgbaFrame.h"

namespace movfx::media {

struct ImageHeaders {
    uint32_t width = 0;  // as stored; 0 × 0 when the headers do not say
    uint32_t height = 0;
    Orientation tiffOrientation = 0;  // a TIFF file's tag 274, 1 to 8; 0 when it has none
    bool animatedWebp = false;
};

// Reads the headers of the open file and puts its position back at the start.
ImageHeaders readImageHeaders(std::FILE* file);

}  // namespace movfx::media
