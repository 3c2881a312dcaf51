#include "VOBmpFile.h"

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
    movfx::writePixel(p->red, p->green, p->blue, static_cast<uint8_t>(p->alpha | opaque_), red,
                      green, blue, alpha);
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
