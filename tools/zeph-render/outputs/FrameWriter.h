// Writing frames: the output file pattern, 8-bit RGBA PNG encoded in memory through libpng, and
// raw RGBA.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zephrender {

// An output pattern such as "out/frame-%05d.png": literal text with "%%" for a percent sign and
// at most one integer conversion, "%d" or "%i" with optional flags ("0", "-", "+", " ") and
// width, which receives the frame number. Anything else is refused, so the pattern is never
// handed to printf unchecked.
class FramePattern {
public:
    // nullopt with a message in `error` for a pattern that is not of that form.
    static std::optional<FramePattern> parse(const std::string& pattern, std::string& error);
    bool numbered() const { return numbered_; }
    std::string fileName(int frame) const;
    // The text before and after the frame number, the files' own names ("%%" read as "%"), when
    // the number is in the file's name and not in a folder's.
    std::optional<std::pair<std::string, std::string>> fileParts() const;
    // The frame number of a name that fileName gives, or nullopt.
    std::optional<int> numberOf(const std::string& name) const;

private:
    std::string pattern_;
    bool numbered_ = false;
    size_t conversionStart_ = 0, conversionEnd_ = 0;
};

// Encodes one frame (width × height RGBA pixels, rows from the top) as an 8-bit RGBA PNG file,
// not interlaced, marked sRGB, into `png` (its earlier content replaced), compressed for speed:
// deflate level 1 without row filters (docs/performance.md has the measurements). The stream is
// made by libdeflate where the build has it (twice as fast as zlib at level 1, and smaller), by
// libpng otherwise. The pixels are used up: libdeflate needs every row preceded by its filter
// byte, so the rows are moved apart in `rgba` itself (room for `height` bytes more, reserved
// by the caller, saves a copy). false with `error` set when out of memory. Safe to call on
// several threads at once, each with its own frame.
bool encodePng(uint32_t width, uint32_t height, std::vector<uint8_t>& rgba,
               std::vector<uint8_t>& png, std::string& error);

// How libpng compresses: the deflate level (0 to 9), libpng's row filters (PNG_FILTER_UP and
// the like, or several for libpng to choose row by row) and zlib's strategy (Z_RLE...).
struct PngCompression {
    int level;
    int filters;
    int strategy;
};
// Deflate level 1 without a row filter was the fastest setting and, at level 1, also the
// smallest ("up", "sub", "paeth" and libpng's row-by-row choice took 27 to 90 % longer and made
// files 10 to 18 % larger; Z_RLE made them 50 to 80 % larger).
extern const PngCompression kPngCompression;
// encodePng through libpng.
bool encodePngWithLibpng(uint32_t width, uint32_t height, const uint8_t* rgba,
                         std::vector<uint8_t>& png, std::string& error,
                         const PngCompression& compression = kPngCompression);

}  // namespace zephrender
