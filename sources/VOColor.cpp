#include "VOColor.h"

#include <memory>

#include "framework/Parameters.h"

VOColorPicture::VOColorPicture(uint32_t width, uint32_t height) {
    setResolution(width, height);
}

void VOColorPicture::setColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
    red_ = red;
    green_ = green;
    blue_ = blue;
    alpha_ = alpha;
}

void VOColorPicture::getPixel(uint32_t, uint32_t, uint8_t* red, uint8_t* green, uint8_t* blue,
                              uint8_t* alpha) const {
    if (red != nullptr) {
        *red = red_;
    }
    if (green != nullptr) {
        *green = green_;
    }
    if (blue != nullptr) {
        *blue = blue_;
    }
    if (alpha != nullptr) {
        *alpha = alpha_;
    }
}

VOColor::VOColor(const ZephString& name) : VideoObject(name) {
    setImplGuid(kImplGuid);
}

void VOColor::cleanup() {
    cache_.clear();
    setNeedsCleanup(false);
}

Picture* VOColor::getPicture(double, Picture*) {
    Made wanted;
    wanted.red = getRed();
    wanted.green = getGreen();
    wanted.blue = getBlue();
    wanted.alpha = getAlpha();
    wanted.width = getWidth();
    wanted.height = getHeight();
    if (cache_.get() != nullptr && wanted == made_) {
        return cache_.get();
    }
    made_ = wanted;
    cache_.clear();
    // Negative sizes reach the picture as the unsigned values of the same bits.
    auto picture = std::make_unique<VOColorPicture>(static_cast<uint32_t>(wanted.width),
                                                    static_cast<uint32_t>(wanted.height));
    picture->setColor(wanted.red, wanted.green, wanted.blue, wanted.alpha);
    return cache_.hold(*this, std::move(picture));
}

void VOColor::releasePicture(Picture*) {}

double VOColor::getDuration() {
    return 0.0;
}

uint8_t VOColor::getRed() const {
    static const ZephString kRed(u"red");
    return movfx::readByte(*this, kRed, 0);
}

uint8_t VOColor::getGreen() const {
    static const ZephString kGreen(u"green");
    return movfx::readByte(*this, kGreen, 0);
}

uint8_t VOColor::getBlue() const {
    static const ZephString kBlue(u"blue");
    return movfx::readByte(*this, kBlue, 0);
}

uint8_t VOColor::getAlpha() const {
    static const ZephString kAlpha(u"alpha");
    return movfx::readByte(*this, kAlpha, 255);
}

int32_t VOColor::getWidth() const {
    static const ZephString kWidth(u"width");
    return movfx::readInteger(*this, kWidth, 1);
}

int32_t VOColor::getHeight() const {
    static const ZephString kHeight(u"height");
    return movfx::readInteger(*this, kHeight, 1);
}
