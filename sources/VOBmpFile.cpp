#include "VOBmpFile.h"

#include <cstddef>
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

movfx::PixelPromise VOBmpFilePicture::pixelPromise() const {
    const movfx::Area image = movfx::Area::sized(width_, height_);
    // BMP::Pixel is blue, green, red, alpha, and the image holds its rows from the top.
    static_assert(sizeof(movfx::BMP::Pixel) == 4 && offsetof(movfx::BMP::Pixel, blue) == 0 &&
                  offsetof(movfx::BMP::Pixel, green) == 1 &&
                  offsetof(movfx::BMP::Pixel, red) == 2 && offsetof(movfx::BMP::Pixel, alpha) == 3);
    const movfx::StoredPixels stored{reinterpret_cast<const uint8_t*>(pixels_), width_, height_,
                                     opaque_};
    return movfx::PixelPromise{image, opaque_ == 255 ? image : movfx::Area{}, stored};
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
