// Fuzzes the BMP reader with files held in memory. Besides surviving every input, the reader
// must keep its promises: a refused file leaves the 1 × 1 white image of depth 24, an accepted
// one has an accepted depth, a size within the limit and every pixel inside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "bmp/BMP.h"

namespace {

// Keeps the pixel reads from being optimised away.
volatile unsigned sink = 0;

void check(bool promise) {
    if (!promise) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    movfx::BMP image;
    const bool ok = image.ReadFromMemory(data, size);
    const int32_t width = image.TellWidth();
    const int32_t height = image.TellHeight();
    const int32_t depth = image.TellBitDepth();
    check(width >= 1 && height >= 1);
    check(uint64_t(width) * uint64_t(height) * 4 <= movfx::BMP::kMaxImageBytes);
    if (!ok) {
        const movfx::BMP::Pixel* p = image.PixelAt(0, 0);
        check(width == 1 && height == 1 && depth == 24);
        check(p != nullptr && p->red == 255 && p->green == 255 && p->blue == 255 &&
              p->alpha == 255);
    } else {
        check(depth == 1 || depth == 4 || depth == 8 || depth == 16 || depth == 24 || depth == 32);
        // Touch every pixel, so that the sanitizers see any read outside the image.
        unsigned sum = 0;
        for (uint32_t y = 0; y < uint32_t(height); ++y) {
            for (uint32_t x = 0; x < uint32_t(width); ++x) {
                const movfx::BMP::Pixel* p = image.PixelAt(x, y);
                check(p != nullptr);
                sum += p->red + p->green + p->blue + p->alpha;
                check(depth == 32 || p->alpha == 255);
            }
        }
        sink = sum;
    }
    check(image.PixelAt(uint32_t(width), 0) == nullptr);
    check(image.PixelAt(0, uint32_t(height)) == nullptr);
    return 0;
}
