// Media files made by the tests themselves with FFmpeg's encoders and muxers: stills in every
// pixel layout the image file source must read, and clips whose frames carry their own number
// (a row of black and white blocks), at presentation times the test chooses. Nothing is
// downloaded, and each file's expected pixels are known exactly.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace media_test {

namespace fs = std::filesystem;

// 8-bit RGBA rows from the top.
struct Rgba {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> pixels;

    const uint8_t* at(uint32_t x, uint32_t y) const {
        return pixels.data() + (size_t{y} * width + x) * 4;
    }
};

// How a still is stored: the encoder, its pixel format, and the muxer's file name ending.
enum class StillLayout {
    pngRgba,
    pngRgb,
    pngRgba64,  // 16 bits a channel, each value v × 257
    pngGrey,
    pngGrey16,
    pngGreyAlpha,
    pngPalette,  // with a transparent entry
    jpeg,        // 4:2:0, full range
    webpLossless,
    tiffRgba,
    gif,  // palette; the first of two frames
    bmp24,
    bmp32,
};

// Writes a still of that layout holding `picture` (which must fit the layout: grey for the grey
// layouts, at most 256 colours for the palette ones) and answers the pixels a faithful decoder
// gives back. False when FFmpeg's libraries here cannot write the layout.
bool writeStill(const fs::path& path, StillLayout layout, const Rgba& picture, Rgba& expected);

// A JPEG file with an EXIF block whose orientation tag holds `orientation`.
bool writeJpegWithOrientation(const fs::path& path, const Rgba& picture, int orientation);

// A 32-bit BMP file with a 124-byte header and bit-field masks (R 00FF0000, G 0000FF00,
// B 000000FF, A FF000000), as ImageMagick writes it for pictures with alpha.
void writeBitFieldBmp(const fs::path& path, const Rgba& picture);

struct ClipOptions {
    std::string container = "mp4";  // the muxer
    std::string codec = "libx264";
    uint32_t width = 64;
    uint32_t height = 48;
    std::vector<int64_t> ptsMilliseconds;  // one per frame, rising
    int64_t frameMilliseconds = 40;        // how long the muxer is told each frame lasts
    // Frames on a constant grid instead: `frameCount` frames at rateNum / rateDen a second, the
    // first at frame `firstFrame` of the grid (a start offset); ptsMilliseconds is not used.
    int rateNum = 0;
    int rateDen = 1;
    int frameCount = 0;
    int64_t firstFrame = 0;
    int gop = 5;  // key frame distance
    // The angle given to av_display_rotation_set for the stream's display matrix: players (and
    // FFmpeg's own tool) turn the picture by it clockwise.
    int displayRotation = 0;
    std::string colorspace = "bt709";  // bt709 or bt601: the matrix the frames are made in
    std::string tagColorspace;         // the matrix the clip says it has; empty: the same
    bool fullRange = false;
    bool alpha = false;  // codecs with alpha: png in MOV
    // The picture of frame k; null draws frame k's number (numberedFrame).
    std::function<Rgba(size_t)> frame;
};

// Frame k's number as eight blocks of 8 × 8 pixels along the top (bit 7 first, white for 1), on
// mid grey.
Rgba numberedFrame(uint32_t width, uint32_t height, unsigned number);
// The number read back from a picture drawn by numberedFrame (each block's centre, dark or
// light).
unsigned readNumber(const Rgba& picture);

// Encodes and writes the clip; false with FFmpeg's reason in `problem`.
bool writeClip(const fs::path& path, const ClipOptions& options, std::string& problem);

// A flat picture of one colour.
Rgba flat(uint32_t width, uint32_t height, uint8_t r, uint8_t g, uint8_t b, uint8_t a = 255);

// A PNG file whose header claims a picture of width x height (bitDepth 8 or 16, colourType 2 for
// RGB, 6 for RGBA) with almost no pixel data: a decoder refuses or allocates the picture before
// it finds the data short. Its chunks' checksums are right.
std::string pngClaiming(uint32_t width, uint32_t height, int bitDepth, int colourType);

// A GIF file whose logical screen and one image are width x height, with a few pixels of data.
std::string gifClaiming(uint16_t width, uint16_t height);

// An uncompressed RGB TIFF file (little-endian, one strip) of the picture's colours, 8 or 16 bits
// a channel (16-bit values v × 257), with an Orientation tag (274) holding `orientation` unless
// it is 0.
std::string tiffOf(const Rgba& picture, int bitsPerChannel, int orientation);

// An animated WebP file (VP8X with its animation flag, ANIM, one ANMF) whose one frame is the
// picture of the still WebP file `still` (a VP8L one, as writeStill's lossless layout writes).
std::string animatedWebpOf(const std::string& still);

}  // namespace media_test
