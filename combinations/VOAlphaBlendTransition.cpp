#include "VOAlphaBlendTransition.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "combinations/TransitionProgress.h"

VOAlphaBlendPicture::VOAlphaBlendPicture(double progress, movfx::PictureLoan initial,
                                         movfx::PictureLoan final)
    : progress_(movfx::clampProgress(progress)),
      initial_(std::move(initial)),
      final_(std::move(final)) {
    if (const Picture* picture = initial_.picture()) {
        width_ = picture->getWidth();
        height_ = picture->getHeight();
    }
    if (const Picture* picture = final_.picture()) {
        width_ = std::max(width_, picture->getWidth());
        height_ = std::max(height_, picture->getHeight());
    }
    setResolution(width_, height_);
    // Each faded alpha is the input alpha times its factor in double precision, truncated
    // toward zero: the same products getPixel would form, made once per picture.
    const double initialFactor = 1.0 - progress_;
    for (int a = 0; a < 256; ++a) {
        fadedInitial_[a] = static_cast<uint8_t>(a * initialFactor);
        fadedFinal_[a] = static_cast<uint8_t>(a * progress_);
    }
}

VOAlphaBlendPicture::~VOAlphaBlendPicture() {
    initial_ = movfx::PictureLoan();
}

void VOAlphaBlendPicture::getPixel(uint32_t x, uint32_t y, uint8_t* red, uint8_t* green,
                                   uint8_t* blue, uint8_t* alpha) const {
    uint8_t r1 = 0, g1 = 0, b1 = 0, a1 = 0;
    uint8_t r2 = 0, g2 = 0, b2 = 0, a2 = 0;
    // No bounds test of its own: each input answers for its own coordinates.
    if (const Picture* picture = initial_.picture()) {
        picture->getPixel(x, y, &r1, &g1, &b1, &a1);
    }
    if (const Picture* picture = final_.picture()) {
        picture->getPixel(x, y, &r2, &g2, &b2, &a2);
    }
    // The faded final laid over the faded initial, in integers with truncating divisions.
    const uint32_t c = fadedFinal_[a2];
    const uint32_t d = (255 - c) * fadedInitial_[a1];
    const uint32_t e = (d + 255 * c) / 255;
    const uint32_t over = 255 * c;
    const auto channel = [d, e, over](uint32_t k1, uint32_t k2) {
        const uint32_t q = (d * k1 + over * k2) / 65025;
        return static_cast<uint8_t>(e != 0 ? q * 255 / e : q);
    };
    if (red != nullptr) {
        *red = channel(r1, r2);
    }
    if (green != nullptr) {
        *green = channel(g1, g2);
    }
    if (blue != nullptr) {
        *blue = channel(b1, b2);
    }
    if (alpha != nullptr) {
        *alpha = static_cast<uint8_t>(e);
    }
}

VOAlphaBlendTransition::VOAlphaBlendTransition(const ZephString& name) : VOTransition(name) {
    setImplGuid(kImplGuid);
}

VOAlphaBlendTransition::~VOAlphaBlendTransition() {
    cache_.clear();
}

void VOAlphaBlendTransition::cleanup() {
    cache_.clear();
    setNeedsCleanup(false);
}

// Every request makes a new picture and asks both inputs afresh: the initial node for its frame
// at the end of its timeline, the final node for its first frame. Only the progress depends on
// the timestamp.
Picture* VOAlphaBlendTransition::getPicture(double timestamp, Picture*) {
    movfx::ReentryGuard::Scope scope(reentry_);
    if (!scope.entered()) {
        return nullptr;
    }
    const double progress = timestamp / getDuration();
    VideoObject* initialNode = getInitial();
    VideoObject* finalNode = getFinal();
    // A side whose reference names no node is a side without a picture: nothing is asked of it.
    movfx::PictureLoan initial = movfx::borrowLastFrame(initialNode);
    movfx::PictureLoan final = movfx::PictureLoan::borrow(finalNode, 0.0);
    return cache_.record(*this, std::make_unique<VOAlphaBlendPicture>(progress, std::move(initial),
                                                                      std::move(final)));
}

void VOAlphaBlendTransition::releasePicture(Picture* picture) {
    cache_.release(picture);
}
