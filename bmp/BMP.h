// The BMP reader: decodes a Windows BMP file into an image of blue, green, red and alpha bytes.
//
// Accepted files: signature "BM", a 40-byte information header or one of its longer versions
// (52, 56, 108 or 124 bytes), one plane, positive width and height (stored bottom-up), 1, 4, 8,
// 16, 24 or 32 bits per pixel, uncompressed, or bit fields for 16-bit files only. The 1-, 4- and
// 8-bit files take their colours from their colour tables. Everything else is refused: run-length
// compression, bit fields at other depths, other compressions and depths, top-down files.
//
// No header field is trusted: every size, offset, colour-table count, colour index and mask is
// checked against the file before it is used, nothing is allocated that the file's own length
// does not back, and the decoded image is at most kMaxImageBytes. Problems are told on standard
// output, one line each, beginning "EasyBMP Warning: " (the file is read anyway) or
// "EasyBMP Error: " (the file is refused); nothing else is printed and nothing is thrown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bmp/BmpHeaders.h"

namespace movfx {

class BMP {
public:
    struct Pixel {
        uint8_t blue;
        uint8_t green;
        uint8_t red;
        uint8_t alpha;
    };

    // The largest decoded image, at four bytes a pixel.
    static constexpr uint64_t kMaxImageBytes = uint64_t{1} << 30;

    // A 1 × 1 image of depth 24 until a file is read.
    BMP();

    // Reads the file named by the wide path. True on success; on failure the image is 1 × 1 of
    // depth 24, its pixel white and opaque, whatever was read before.
    bool ReadFromFile(const std::u16string& path);
    // Reads a file already opened for reading ("rb"), with the same rules, and closes it.
    bool ReadFromOpenFile(std::FILE* file);
    // Reads a file held in memory, with the same rules.
    bool ReadFromMemory(const uint8_t* data, size_t size);
    // Checks the headers of the file named by the wide path as a read would, decoding nothing
    // and printing nothing. False when the file cannot be opened or its length told.
    static bool ReadHeaders(const std::u16string& path, BmpHeaders& headers);

    int32_t TellWidth() const { return static_cast<int32_t>(width_); }
    int32_t TellHeight() const { return static_cast<int32_t>(height_); }
    // 1, 4, 8, 16, 24 or 32: the file's bits per pixel (24 when no file was read).
    int32_t TellBitDepth() const { return bitDepth_; }
    // The lines the last read printed, byte for byte, each ending in "\n".
    const std::string& TellLines() const { return lines_; }
    // True when the last read failed because memory ran out: a fault of the moment, not of the
    // file (the image is then the blank one, as for every failure).
    bool RanOutOfMemory() const { return outOfMemory_; }

    // Pixel (x, y), column x from the left and row y from the top as displayed, or null outside
    // the image. Pixels of files below 32 bits have alpha 255.
    const Pixel* PixelAt(uint32_t x, uint32_t y) const {
        return x < width_ && y < height_ ? &pixels_[static_cast<size_t>(y) * width_ + x] : nullptr;
    }

private:
    class Source;
    class MemorySource;
    class FileSource;

    bool read(Source& source);
    bool outOfMemory();
    void resetToBlank();
    // Prints one line and remembers it in lines_.
    void tell(const char* prefix, const std::string& text);
    bool fail(const std::string& text);
    void start();

    uint32_t width_ = 1;
    uint32_t height_ = 1;
    int32_t bitDepth_ = 24;
    // Rows from the top, each width_ pixels long.
    std::vector<Pixel> pixels_;
    std::string lines_;
    bool outOfMemory_ = false;
};

}  // namespace movfx
