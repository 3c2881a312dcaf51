// Writing frames: the output file pattern, 8-bit RGBA PNG through libpng's simplified
// interface, and raw RGBA.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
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

private:
    std::string pattern_;
    bool numbered_ = false;
};

// Writes one frame (width × height RGBA pixels, rows from the top); false with `error` set when
// the file cannot be written.
bool writePng(std::FILE* file, uint32_t width, uint32_t height, const std::vector<uint8_t>& rgba,
              std::string& error);
bool writeRaw(std::FILE* file, const std::vector<uint8_t>& rgba, std::string& error);

}  // namespace zephrender
