// Decoded pictures as the media nodes keep them: 8-bit RGBA, rows from the top, no padding, and
// the conversion from a decoded FFmpeg frame to one (swscale, with the frame's colour matrix and
// range, turned as the file says).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct AVFrame;
struct SwsContext;

namespace movfx::media {

// The most bytes one decoded picture may take (1 GiB, the BMP reader's bound): a small file can
// claim a huge picture, and such a file is refused before anything is allocated.
inline constexpr uint64_t kMaxPictureBytes = uint64_t{1} << 30;

struct RgbaFrame {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;  // red, green, blue, alpha per pixel
    bool opaque = true;           // every alpha is 255

    uint64_t bytes() const { return uint64_t{width} * height * 4; }
};

// How a picture is to be turned for showing, as EXIF numbers it: 1 as stored, 2 mirrored, 3
// turned half round, 4 flipped, 5 transposed, 6 turned a quarter clockwise, 7 transversed, 8 a
// quarter anticlockwise. Anything else counts as 1.
using Orientation = int;

// The orientation of a clockwise turn in degrees, rounded to the nearest quarter.
Orientation orientationOfClockwiseTurn(double degrees);
// The orientation a display matrix (FFmpeg's 3 × 3 of 32-bit numbers) asks for: its turn, to the
// nearest quarter (mirroring is not read); 1 for none, or one of fewer than 36 bytes.
Orientation orientationOfDisplayMatrix(const uint8_t* matrix, size_t bytes);
// The width and height a picture of that size has once turned.
void orientedSize(Orientation orientation, uint32_t& width, uint32_t& height);

// What the frame is, for the two choices that differ. The colour matrix of a frame that states
// none: a still follows JPEG's (BT.601), video the usual rule for untagged video (BT.709 from
// 720 rows up). The conversion: a still is converted once, with bicubic chroma and accurate
// rounding (a large one on swscale's slice threads, the same bytes); video frames are converted one
// by one while the graph waits, with bilinear chroma, about a quarter of the time
// (bench/MediaBench.cpp, 100 frames of 1080p read in order on one core: 0.48 to 0.69 s, against 2.5
// s with the stills' filter).
enum class FrameKind { still, video };

// The most bytes convertFrame takes for a still of that pixel format and size besides the
// picture: a strip of rows where rows convert alone, else whole copies (16-bit values, and the
// copy a turn is made from, counted whatever the turn, which is known only once decoded).
uint64_t stillConversionBytes(int pixelFormat, uint32_t width, uint32_t height);

// Converts `frame` into `out` (resized as needed), turned as `orientation` says. `scaler` is
// kept between calls (sws_getCachedContext) and freed by the caller with sws_freeContext.
// False with the reason in `problem` when the picture passes kMaxPictureBytes or the conversion
// is not possible; may throw std::bad_alloc.
bool convertFrame(const AVFrame& frame, Orientation orientation, FrameKind kind,
                  SwsContext*& scaler, RgbaFrame& out, std::string& problem);

}  // namespace movfx::media
