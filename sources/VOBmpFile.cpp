#include "VOBmpFile.h"

#include <cstddef>
#include <memory>

#include "framework/PixelOut.h"

VOBmpFilePicture::VOBmpFilePicture(const ZephString& path) {
    // A file that cannot be read leaves the reader's 1 × 1 image; the result needs no look.
    image_.ReadFromFile(path);
    opaque_ = image_.TellBitDepth() == 32 ? 0 : 255;
    setResolution(static_cast<uint32_t>(image_.TellWidth()),
                  static_cast<uint32_t>(image_.TellHeight()));
}

void VOBmpFilePicture::getPixel(uint32_t x, uint32_t y, uint8_t* red, uint8_t* green, uint8_t* blue,
                                uint8_t* alpha) const {
    // The picture's size is the image's, set once above (and the class is final), so the
    // image's own bounds test is the test against getWidth() and getHeight().
    const movfx::BMP::Pixel* p = image_.PixelAt(x, y);
    if (p == nullptr) {
        movfx::writeTransparent(red, green, blue, alpha);
        return;
    }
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
    const movfx::Area image = movfx::Area::sized(static_cast<uint32_t>(image_.TellWidth()),
                                                 static_cast<uint32_t>(image_.TellHeight()));
    // BMP::Pixel is blue, green, red, alpha, and the image holds its rows from the top.
    static_assert(sizeof(movfx::BMP::Pixel) == 4 && offsetof(movfx::BMP::Pixel, blue) == 0 &&
                  offsetof(movfx::BMP::Pixel, green) == 1 &&
                  offsetof(movfx::BMP::Pixel, red) == 2 && offsetof(movfx::BMP::Pixel, alpha) == 3);
    const movfx::BMP::Pixel* first = image_.PixelAt(0, 0);
    const movfx::StoredPixels stored{
        reinterpret_cast<const uint8_t*>(first),
        first != nullptr ? static_cast<uint32_t>(image_.TellWidth()) : 0,
        first != nullptr ? static_cast<uint32_t>(image_.TellHeight()) : 0, opaque_};
    return movfx::PixelPromise{image, opaque_ == 255 ? image : movfx::Area{}, stored};
}

// The held picture fits every request: a changed "path" counts only after cleanup.
std::unique_ptr<VOBmpFilePicture> VOBmpFile::makePicture() const {
    return std::make_unique<VOBmpFilePicture>(getPath());
}

bool bmpPathCheck(const _ZEPHParameter& parameter) {
    static const ZephString kPath(u"path");
    if (parameter.name == nullptr || kPath != parameter.name) {
        return false;
    }
    if (parameter.type != ZEPH_TYPE_STRING || parameter.value.text == nullptr) {
        return false;
    }
    movfx::BMP image;
    return image.ReadFromFile(ZephString(parameter.value.text));
}
