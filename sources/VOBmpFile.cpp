#include "VOBmpFile.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

#include "framework/PixelOut.h"

VOBmpFilePicture::VOBmpFilePicture(std::shared_ptr<const movfx::DecodedBmp> decoded)
    : decoded_(std::move(decoded)) {
    // A file that cannot be read leaves the reader's 1 × 1 image; the result needs no look.
    const movfx::BMP& image = decoded_->image;
    pixels_ = image.PixelAt(0, 0);
    width_ = static_cast<uint32_t>(image.TellWidth());
    height_ = static_cast<uint32_t>(image.TellHeight());
    opaque_ = image.TellBitDepth() == 32 ? 0 : 255;
    setResolution(width_, height_);
}

void VOBmpFilePicture::getPixel(uint32_t x, uint32_t y, uint8_t* red, uint8_t* green, uint8_t* blue,
                                uint8_t* alpha) const {
    // The picture's size is the image's, set once above (and the class is final), so this
    // test is the test against getWidth() and getHeight().
    if (!(x < width_ && y < height_)) {
        movfx::writeTransparent(red, green, blue, alpha);
        return;
    }
    const movfx::BMP::Pixel* p = pixels_ + static_cast<size_t>(y) * width_ + x;
    // Written channel by channel rather than with writePixel: each byte is then loaded inside
    // its pointer's test, after the store before it, which is 2 instructions a pixel fewer on
    // this leaf than loading all four (and the OR with opaque_) ahead of the first store.
    if (red != nullptr) {
        *red = p->red;
    }
    if (green != nullptr) {
        *green = p->green;
    }
    if (blue != nullptr) {
        *blue = p->blue;
    }
    if (alpha != nullptr) {
        *alpha = p->alpha | opaque_;
    }
}

namespace {

static_assert(std::endian::native == std::endian::little, "pixels are read as little-endian words");
static_assert(sizeof(movfx::BMP::Pixel) == 4 && offsetof(movfx::BMP::Pixel, blue) == 0 &&
              offsetof(movfx::BMP::Pixel, green) == 1 && offsetof(movfx::BMP::Pixel, red) == 2 &&
              offsetof(movfx::BMP::Pixel, alpha) == 3);

// One pixel of the image as getPixel answers it, as a word: the image's blue, green, red, alpha
// (the low byte first) swapped to red, green, blue, alpha and the alpha OR'ed with `opaque`
// (shifted to the alpha's byte). Shifts and masks of whole words, which the compiler does for
// several pixels at once.
inline uint32_t rgbaWord(uint32_t bgra, uint32_t opaque) {
    return (bgra & 0xFF00FF00u) | (bgra >> 16 & 0xFFu) | (bgra & 0xFFu) << 16 | opaque;
}

inline void copyPixel(const movfx::BMP::Pixel& p, uint32_t opaque, uint8_t* rgba) {
    uint32_t word;
    std::memcpy(&word, &p, 4);
    word = rgbaWord(word, opaque);
    std::memcpy(rgba, &word, 4);
}

}  // namespace

void VOBmpFilePicture::readRow(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const {
    uint32_t inside = 0;
    if (y < height_ && x < width_) {
        inside = std::min(count, width_ - x);
        const movfx::BMP::Pixel* p = pixels_ + static_cast<size_t>(y) * width_ + x;
        const uint32_t opaque = uint32_t{opaque_} << 24;
        // Four pixels at a time, a block of known size the compiler turns into one vector
        // operation of each kind; then the last few.
        uint32_t i = 0;
        for (; i + 4 <= inside; i += 4) {
            uint32_t words[4];
            std::memcpy(words, p + i, sizeof words);
            for (uint32_t& word : words) {
                word = rgbaWord(word, opaque);
            }
            std::memcpy(rgba + size_t{i} * 4, words, sizeof words);
        }
        for (; i < inside; ++i) {
            copyPixel(p[i], opaque, rgba + size_t{i} * 4);
        }
    }
    movfx::writeTransparentRun(rgba + size_t{inside} * 4, count - inside);
}

void VOBmpFilePicture::readColumns(const uint32_t* columns, uint32_t count, uint32_t y,
                                   uint8_t* rgba) const {
    if (y >= height_) {
        movfx::writeTransparentRun(rgba, count);
        return;
    }
    const movfx::BMP::Pixel* row = pixels_ + static_cast<size_t>(y) * width_;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* out = rgba + size_t{i} * 4;
        if (columns[i] < width_) {
            copyPixel(row[columns[i]], uint32_t{opaque_} << 24, out);
        } else {
            std::memset(out, 0, 4);
        }
    }
}

movfx::PixelPromise VOBmpFilePicture::pixelPromise() const {
    const movfx::Area image = movfx::Area::sized(width_, height_);
    return movfx::PixelPromise{image, opaque_ == 255 ? image : movfx::Area{}};
}

// The held picture fits every request: a changed "path" counts only after cleanup.
std::unique_ptr<VOBmpFilePicture> VOBmpFile::makePicture() const {
    std::shared_ptr<const movfx::DecodedBmp> decoded = movfx::DecodedImageTable::acquire(getPath());
    if (!decoded) {
        // Short of memory the node answers no picture, not the blank one: the file may be fine.
        throw std::bad_alloc();
    }
    return std::make_unique<VOBmpFilePicture>(std::move(decoded));
}

bool bmpPathCheck(const _ZEPHParameter& parameter) {
    if (parameter.name == nullptr || movfx::parameterName<VOBmpFile::kPath>() != parameter.name) {
        return false;
    }
    if (parameter.type != ZEPH_TYPE_STRING || parameter.value.text == nullptr) {
        return false;
    }
    // Through the table: a file a node shows is not decoded again, and the image taken here is
    // dropped on return (freed unless a node shows it).
    try {
        const std::shared_ptr<const movfx::DecodedBmp> decoded =
            movfx::DecodedImageTable::acquire(ZephString(parameter.value.text));
        return decoded != nullptr && decoded->read;
    } catch (...) {
        return false;
    }
}
