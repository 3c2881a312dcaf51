// The headers of a BMP file as the reader checks them (BMP.h lists what it accepts): the one
// parse of the reader, shared with what a host asks before decoding (the picture's size, whether
// the file decodes, whether it passes the size bound).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace movfx {

// One colour channel of a 16-bit bit-field pixel.
struct BmpChannel {
    uint32_t mask = 0;
    int shift = 0;
    uint32_t max = 1;

    // The channel's value scaled to 0…255, so that a full channel is 255 whatever its width.
    uint8_t of(uint32_t value) const {
        const uint32_t v = (value & mask) >> shift;
        return static_cast<uint8_t>((v * 255 + max / 2) / max);
    }
};

// The headers, the masks and the colour table all lie within this many bytes of the start:
// the longest information header (124 bytes) followed by a full table of 256 entries. The masks
// that follow a 40-byte header come only with 16-bit files, which have no table.
constexpr size_t kBmpHeadBytes = 14 + 124 + 4 * 256;

struct BmpHeaders {
    // Empty when the reader takes the headers and the pixel data lies inside the file; else the
    // reader's error line without its prefix ("the height is 0.").
    std::string problem;
    // The problem is the reader's bound on the decoded size alone: the file is otherwise one it
    // takes.
    bool tooLarge = false;

    // Set once the checks got that far (width and height are set whenever they are positive).
    uint32_t width = 0;
    uint32_t height = 0;
    uint16_t bits = 0;
    uint32_t colorCount = 0;  // entries of the colour table, which starts at paletteOffset
    uint64_t paletteOffset = 0;
    BmpChannel channels[3];  // red, green, blue of a 16-bit file
    uint64_t rowBytes = 0;   // a stored row, padded to 4 bytes
    uint64_t dataOffset = 0;
    uint32_t sizeField = 0;  // what the file header says the file's size is
};

// Checks the headers in `head`, kBmpHeadBytes bytes of which the first `headLength` are the
// file's start (the whole file when shorter) and the rest zero, of a file of `length` bytes.
BmpHeaders parseBmpHeaders(const uint8_t* head, size_t headLength, uint64_t length);

}  // namespace movfx
