/*
 * Answers pixel, row and column reads straight from a buffer it points at but does not own. Until
 * show runs the size is 0 x 0, so every read falls outside. Reads check bounds against that size,
 * while the content area only feeds the promise.
 */
#include "PackedRgbaPicture.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "framework/PixelOut.h"

namespace movfx::media {

void PackedRgbaPicture::show(const uint8_t* pixels, uint32_t width, uint32_t height, bool opaque) {
    pixels_ = pixels;
    width_ = width;
    height_ = height;
    opaque_ = opaque;
    // Starts over with the whole picture, so an area set by showContent is lost at the next show.
    content_ = Area::sized(width_, height_);
    setResolution(width_, height_);
}

void PackedRgbaPicture::showContent(const Area& content) {
    content_ = content.within(Area::sized(width_, height_));
}

PixelPromise PackedRgbaPicture::pixelPromise() const {
    PixelPromise promise;
    promise.content = content_;
    if (opaque_) {
        promise.opaque = promise.content;
    }
    return promise;
}

void PackedRgbaPicture::getPixel(uint32_t x, uint32_t y, uint8_t* red, uint8_t* green,
                                 uint8_t* blue, uint8_t* alpha) const {
    if (!(x < width_ && y < height_)) {
        writeTransparent(red, green, blue, alpha);
        return;
    }
    // At width 4, pixel (1, 2) starts at byte (2 * 4 + 1) * 4 = 36.
    const uint8_t* p = pixels_ + (static_cast<size_t>(y) * width_ + x) * 4;
    writePixel(p[0], p[1], p[2], p[3], red, green, blue, alpha);
}

void PackedRgbaPicture::readRow(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const {
    uint32_t inside = 0;
    if (y < height_ && x < width_ && count > 0) {
        // x < width_ keeps this subtraction from wrapping: with width 10, x 8 and count 5, 2
        // pixels are copied and 3 cleared.
        inside = std::min(count, width_ - x);
        std::memcpy(rgba, pixels_ + (static_cast<size_t>(y) * width_ + x) * 4, size_t{inside} * 4);
    }
    writeTransparentRun(rgba + size_t{inside} * 4, count - inside);
}

void PackedRgbaPicture::readColumns(const uint32_t* columns, uint32_t count, uint32_t y,
                                    uint8_t* rgba) const {
    if (y >= height_) {
        writeTransparentRun(rgba, count);
        return;
    }
    const uint8_t* row = pixels_ + static_cast<size_t>(y) * width_ * 4;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* out = rgba + size_t{i} * 4;
        // Each column is tested by itself, so the table may be unsorted or repeat.
        if (columns[i] < width_) {
            std::memcpy(out, row + size_t{columns[i]} * 4, 4);
        } else {
            std::memset(out, 0, 4);
        }
    }
}

}  // namespace movfx::media
