/*
 * Turns the first bytes of a file into a phrase saying why it is refused, or an empty string. The
 * checks go from signature and header size to dimensions, planes, depth and compression; the first
 * that fails gives the answer, so later ones build on what earlier ones settled. Masks, colour
 * table and pixel data are not examined, so an empty answer does not promise that the file
 * decodes.
 */
#include "BmpFileKind.h"

namespace movfx {
namespace {

uint32_t get16(const uint8_t* p) {
    return p[0] | (p[1] << 8);
}

// The top byte is widened to unsigned first: 0x80 or more shifted by 24 would not fit a signed
// int.
uint32_t get32(const uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24);
}

}  // namespace

std::string bmpRefusalReason(const uint8_t* head, size_t length) {
    if (length < 2 || head[0] != 'B' || head[1] != 'M') {
        return "not a BMP file at all (it does not begin with \"BM\")";
    }
    // 18 bytes are the 14-byte file header and the header size read next. Asking for no more yet
    // lets a 26-byte OS/2 file be named as such.
    if (length < 18) {
        return "a file that ends inside its headers";
    }
    const uint32_t headerSize = get32(head + 14);
    if (headerSize == 12 || headerSize == 64) {
        return "an OS/2 BMP file (its information header has " + std::to_string(headerSize) +
               " bytes)";
    }
    if (headerSize != 40 && headerSize != 52 && headerSize != 56 && headerSize != 108 &&
        headerSize != 124) {
        return "a BMP file with an information header of " + std::to_string(headerSize) + " bytes";
    }
    if (length < kBmpKindBytes) {
        return "a file that ends inside its headers";
    }
    const auto width = static_cast<int32_t>(get32(head + 18));
    const auto height = static_cast<int32_t>(get32(head + 22));
    const uint32_t planes = get16(head + 26);
    const uint32_t bits = get16(head + 28);
    const uint32_t compression = get32(head + 30);
    if (width <= 0) {
        return "a BMP file whose width is " + std::to_string(width);
    }
    if (height < 0) {
        return "a top-down BMP file (its rows go from the top; the height is " +
               std::to_string(height) + ")";
    }
    if (height == 0) {
        return "a BMP file whose height is 0";
    }
    if (planes != 1) {
        return "a BMP file of " + std::to_string(planes) + " planes";
    }
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) {
        return "a BMP file of an unknown depth (" + std::to_string(bits) + " bits a pixel)";
    }
    if (compression == 1 || compression == 2) {
        return "a run-length compressed " + std::to_string(bits) + "-bit BMP file";
    }
    if (compression == 3 && bits != 16) {
        return "a " + std::to_string(bits) + "-bit BMP file with bit fields (channel masks)";
    }
    if (compression != 0 && compression != 3) {
        return "a BMP file of compression " + std::to_string(compression) +
               (compression == 4   ? " (JPEG inside)"
                : compression == 5 ? " (PNG inside)"
                                   : "");
    }
    return {};
}

}  // namespace movfx
