#include "VOBmpFile.h"

#include <memory>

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
        if (red != nullptr) {
            *red = 0;
        }
        if (green != nullptr) {
            *green = 0;
        }
        if (blue != nullptr) {
            *blue = 0;
        }
        if (alpha != nullptr) {
            *alpha = 0;
        }
        return;
    }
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

VOBmpFile::VOBmpFile(const ZephString& name) : VOFile(name) {
    setImplGuid(kImplGuid);
}

void VOBmpFile::cleanup() {
    cache_.clear();
    setNeedsCleanup(false);
}

Picture* VOBmpFile::getPicture(double, Picture*) {
    // The held picture fits every request: a changed "path" counts only after cleanup.
    if (cache_.get() != nullptr) {
        return cache_.get();
    }
    return cache_.hold(*this, std::make_unique<VOBmpFilePicture>(getPath()));
}

void VOBmpFile::releasePicture(Picture*) {}

double VOBmpFile::getDuration() {
    return 0.0;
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
