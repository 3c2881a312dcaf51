#include "VOCropFilter.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

#include "framework/Parameters.h"

namespace {

// One side of the canvas: the input's size less the amounts removed at both ends. The
// difference is taken exactly, as a 32-bit difference could wrap; a canvas that would be
// narrower than nothing reports 0, and one wider than the largest size reports the largest.
uint32_t canvasSize(uint32_t inputSize, int32_t removedBefore, int32_t removedAfter) {
    const int64_t size = int64_t{inputSize} - removedBefore - removedAfter;
    return static_cast<uint32_t>(
        std::clamp<int64_t>(size, 0, std::numeric_limits<uint32_t>::max()));
}

}  // namespace

VOCropFilterPicture::VOCropFilterPicture(movfx::PictureLoan input, int32_t top, int32_t right,
                                         int32_t bottom, int32_t left)
    : input_(std::move(input)), top_(top), right_(right), bottom_(bottom), left_(left) {
    if (const Picture* picture = input_.picture()) {
        inputWidth_ = picture->getWidth();
        inputHeight_ = picture->getHeight();
        setResolution(canvasSize(picture->getWidth(), left_, right_),
                      canvasSize(picture->getHeight(), top_, bottom_));
    }
}

void VOCropFilterPicture::getPixel(uint32_t x, uint32_t y, uint8_t* red, uint8_t* green,
                                   uint8_t* blue, uint8_t* alpha) const {
    const Picture* input = input_.picture();
    if (input == nullptr) {
        return;
    }
    // The source position as an exact signed value: a 32-bit sum would overflow for positions
    // far beyond the canvas and could wrap back into the input. The test is against the input,
    // not against this picture's size, so right and bottom amounts only shape the size.
    const int64_t sourceX = int64_t{x} + left_;
    const int64_t sourceY = int64_t{y} + top_;
    if (sourceX >= 0 && sourceX < inputWidth_ && sourceY >= 0 && sourceY < inputHeight_) {
        input->getPixel(static_cast<uint32_t>(sourceX), static_cast<uint32_t>(sourceY), red, green,
                        blue, alpha);
        return;
    }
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
}

VOCropFilter::VOCropFilter(const ZephString& name) : VOFilter(name) {
    setImplGuid(kImplGuid);
}

void VOCropFilter::cleanup() {
    cache_.clear();
    setNeedsCleanup(false);
}

// An offered picture is not used: every request makes a new picture from the input's picture,
// and the input is offered none.
Picture* VOCropFilter::getPicture(double timestamp, Picture*) {
    movfx::ReentryGuard::Scope scope(reentry_);
    if (!scope.entered()) {
        return nullptr;
    }
    VideoObject* input = getInput();
    if (input == nullptr) {
        return nullptr;
    }
    // Made also when the input gives no picture: such a picture has no size and no pixels.
    movfx::PictureLoan loan = movfx::PictureLoan::borrow(input, timestamp);
    const int32_t top = getTop();
    const int32_t right = getRight();
    const int32_t bottom = getBottom();
    const int32_t left = getLeft();
    return cache_.record(
        *this, std::make_unique<VOCropFilterPicture>(std::move(loan), top, right, bottom, left));
}

void VOCropFilter::releasePicture(Picture* picture) {
    cache_.release(picture);
}

double VOCropFilter::getDuration() {
    movfx::ReentryGuard::Scope scope(reentry_);
    if (!scope.entered()) {
        return 0.0;
    }
    return inputDuration();
}

int32_t VOCropFilter::getTop() const {
    static const ZephString kTop(u"top");
    return movfx::readInteger(*this, kTop, 0);
}

int32_t VOCropFilter::getBottom() const {
    static const ZephString kBottom(u"bottom");
    return movfx::readInteger(*this, kBottom, 0);
}

int32_t VOCropFilter::getLeft() const {
    static const ZephString kLeft(u"left");
    return movfx::readInteger(*this, kLeft, 0);
}

int32_t VOCropFilter::getRight() const {
    static const ZephString kRight(u"right");
    return movfx::readInteger(*this, kRight, 0);
}
