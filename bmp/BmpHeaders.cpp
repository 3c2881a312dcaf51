#include "BmpHeaders.h"

#include <bit>
#include <cstdio>

#include "BMP.h"

namespace movfx {
namespace {

constexpr uint64_t kFileHeaderBytes = 14;
constexpr uint64_t kMaskBytes = 12;

enum Compression : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3 };

uint16_t get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t get32(const uint8_t* p) {
    return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

// Reads the field as two's complement: the bytes FF FF FF FF give -1, which is how a top-down
// height shows up as negative.
int32_t getSigned32(const uint8_t* p) {
    return static_cast<int32_t>(get32(p));
}

std::string number(uint64_t n) {
    return std::to_string(n);
}

std::string hex(uint32_t n) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", n);
    return text;
}

// Only masks that are one run of set bits within the 16 bits of a pixel are usable.
bool makeChannel(uint32_t mask, BmpChannel& channel) {
    // Zero must go first: it has 32 trailing zeros, and shifting a 32-bit value by 32 is
    // undefined. It would also leave no usable maximum for BmpChannel::of to divide by.
    if (mask == 0 || mask > 0xFFFF) {
        return false;
    }
    channel.mask = mask;
    channel.shift = std::countr_zero(mask);
    channel.max = mask >> channel.shift;
    // A single run shifted down is all ones, so adding 1 shares no bit with it. 0x07E0 gives shift
    // 5 and max 63, and 63 & 64 is 0; 0x0500 gives shift 8 and max 5, and 5 & 6 is 4, so it is
    // refused.
    return (channel.max & (channel.max + 1)) == 0;
}

// Records the problem and hands back the same object, so that a check can fail in one return
// statement and keep the fields already set.
BmpHeaders& refuse(BmpHeaders& headers, std::string problem) {
    headers.problem = std::move(problem);
    return headers;
}

bool fail(BmpHeaders& headers, std::string problem) {
    headers.problem = std::move(problem);
    return false;
}

// The information header's size, the picture's sides, planes, depth and compression, checked
// in that order; false with the problem set. The 40-byte header and its longer versions share
// their first 40 bytes.
bool readInfoHeader(const uint8_t* head, uint64_t length, BmpHeaders& headers, uint32_t& headerSize,
                    uint32_t& compression) {
    headerSize = get32(head + 14);
    if (headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 &&
        headerSize != 124) {
        return fail(headers,
                    "an information header of " + number(headerSize) + " bytes is not supported.");
    }
    if (length < kFileHeaderBytes + headerSize) {
        return fail(headers, "the file ends inside its headers.");
    }
    const int32_t width = getSigned32(head + 18);
    const int32_t height = getSigned32(head + 22);
    const uint16_t planes = get16(head + 26);
    const uint16_t bits = get16(head + 28);
    compression = get32(head + 30);
    if (width <= 0) {
        return fail(headers, "the width " + std::to_string(width) + " is not positive.");
    }
    if (height < 0) {
        return fail(headers,
                    "top-down files (height " + std::to_string(height) + ") are not supported.");
    }
    if (height == 0) {
        return fail(headers, "the height is 0.");
    }
    headers.width = static_cast<uint32_t>(width);
    headers.height = static_cast<uint32_t>(height);
    if (planes != 1) {
        return fail(headers, "the file has " + number(planes) + " planes; only 1 is supported.");
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        return fail(headers, "a bit depth of " + number(bits) + " is not supported.");
    }
    headers.bits = bits;
    if (compression == kRle8 || compression == kRle4) {
        return fail(headers, "run-length compressed files are not supported.");
    }
    if (compression == kBitFields && bits != 16) {
        return fail(headers, "bit fields are supported for 16-bit files only, not for " +
                                 number(bits) + "-bit files.");
    }
    if (compression != kRgb && compression != kBitFields) {
        return fail(headers, "compression " + number(compression) + " is not supported.");
    }
    return true;
}

// 16-bit pixels: 5-5-5 unless the file gives its own masks, which follow a 40-byte header (and
// move `headersEnd` past them) and lie inside the longer ones, at the same place either way.
bool readMasks(const uint8_t* head, uint64_t length, uint32_t headerSize, uint32_t compression,
               uint64_t& headersEnd, BmpHeaders& headers) {
    uint32_t masks[3] = {0x7C00, 0x03E0, 0x001F};
    if (compression == kBitFields) {
        if (headerSize == 40) {
            headersEnd += kMaskBytes;
            if (length < headersEnd) {
                return fail(headers, "the file ends inside its bit-field masks.");
            }
        }
        for (int i = 0; i < 3; ++i) {
            masks[i] = get32(head + 54 + 4 * i);
        }
    }
    for (int i = 0; i < 3; ++i) {
        if (!makeChannel(masks[i], headers.channels[i])) {
            return fail(headers, "the bit-field mask " + hex(masks[i]) +
                                     " is not one run of bits within 16 bits.");
        }
    }
    if ((masks[0] & masks[1]) != 0 || (masks[0] & masks[2]) != 0 || (masks[1] & masks[2]) != 0) {
        return fail(headers, "the bit-field masks overlap.");
    }
    return true;
}

// The colour table of the 1-, 4- and 8-bit files (other depths do not use one), which starts
// at `headersEnd`.
bool readColourTable(const uint8_t* head, uint64_t length, uint64_t headersEnd,
                     BmpHeaders& headers) {
    const uint32_t colorsUsed = get32(head + 46);
    uint32_t colorCount = 0;
    if (headers.bits <= 8) {
        const uint32_t allowed = 1u << headers.bits;
        colorCount = colorsUsed == 0 ? allowed : colorsUsed;
        if (colorCount > allowed) {
            return fail(headers, "a colour table of " + number(colorCount) +
                                     " entries is more than " + number(headers.bits) +
                                     " bits allow.");
        }
        if (headersEnd + 4 * uint64_t{colorCount} > length) {
            return fail(headers, "the colour table runs past the end of the file.");
        }
    }
    headers.colorCount = colorCount;
    headers.paletteOffset = headersEnd;
    return true;
}

// The decoded size's bound, then where the pixel data lies: after the colour table and inside
// the file.
bool placePixelData(const uint8_t* head, uint64_t length, BmpHeaders& headers) {
    const uint64_t tableEnd = headers.paletteOffset + 4 * uint64_t{headers.colorCount};
    // Width and height are below 2^31, so their product cannot overflow 64 bits.
    const uint64_t pixelCount = uint64_t{headers.width} * uint64_t{headers.height};
    if (pixelCount > BMP::kMaxImageBytes / sizeof(BMP::Pixel)) {
        headers.tooLarge = true;
        return fail(headers, "an image of " + number(headers.width) + " x " +
                                 number(headers.height) + " pixels is larger than 1 GiB decoded.");
    }
    // Rows are padded to 4 bytes. A row takes at most 4 bytes a pixel, so the pixel data is at
    // most as large as the decoded image.
    headers.rowBytes = (uint64_t{headers.width} * headers.bits + 31) / 32 * 4;
    const uint64_t dataBytes = headers.rowBytes * uint64_t{headers.height};
    const uint64_t offset = get32(head + 10);
    if (offset < tableEnd) {
        return fail(headers, "the pixel data offset " + number(offset) +
                                 " lies inside the headers or the colour table.");
    }
    if (offset > length || dataBytes > length - offset) {
        return fail(headers, "the pixel data is cut short: " + number(dataBytes) +
                                 " bytes from offset " + number(offset) + " in a file of " +
                                 number(length) + " bytes.");
    }
    headers.dataOffset = offset;
    headers.sizeField = get32(head + 2);
    return true;
}

}  // namespace

BmpHeaders parseBmpHeaders(const uint8_t* head, size_t headLength, uint64_t length) {
    BmpHeaders headers;
    if (headLength < 2) {
        return refuse(headers, "the file is too short to be a BMP file.");
    }
    if (head[0] != 'B' || head[1] != 'M') {
        return refuse(headers, "not a BMP file: it does not begin with \"BM\".");
    }
    if (headLength < kFileHeaderBytes + 4) {
        return refuse(headers, "the file ends inside its headers.");
    }
    uint32_t headerSize = 0;
    uint32_t compression = kRgb;
    if (!readInfoHeader(head, length, headers, headerSize, compression)) {
        return headers;
    }
    uint64_t headersEnd = kFileHeaderBytes + headerSize;
    if (headers.bits == 16 &&
        !readMasks(head, length, headerSize, compression, headersEnd, headers)) {
        return headers;
    }
    if (!readColourTable(head, length, headersEnd, headers)) {
        return headers;
    }
    placePixelData(head, length, headers);
    return headers;
}

}  // namespace movfx
