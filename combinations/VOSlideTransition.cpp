#include "VOSlideTransition.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "combinations/TransitionProgress.h"
#include "framework/Parameters.h"

VOSlidePicture::VOSlidePicture(double progress, int32_t direction, movfx::PictureLoan initial,
                               bool moveInitial, movfx::PictureLoan final, bool moveFinal)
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

    // The offsets: the size times the progress in double precision, truncated toward zero.
    // With the progress within 0…1 they lie within the size.
    const uint32_t offsetW = static_cast<uint32_t>(width_ * progress_);
    const uint32_t offsetH = static_cast<uint32_t>(height_ * progress_);
    const Picture* initialPicture = initial_.picture();
    const Picture* finalPicture = final_.picture();
    // Along the motion, a coordinate below the edge reads the side before it, any other the
    // side from it: the boundary pixel belongs to the initial picture going east or south and
    // to the final picture going north or west. A moving picture before the edge is read
    // (size − edge) further on, one from the edge is read edge earlier; all modulo 2^32.
    const auto place = [this](const Picture* first, bool moveFirst, const Picture* second,
                              bool moveSecond, uint32_t size, uint32_t edge) {
        edge_ = edge;
        const uint32_t beforeShift = moveFirst ? size - edge : 0u;
        const uint32_t afterShift = moveSecond ? 0u - edge : 0u;
        before_ = vertical_ ? Side{first, 0, beforeShift} : Side{first, beforeShift, 0};
        after_ = vertical_ ? Side{second, 0, afterShift} : Side{second, afterShift, 0};
    };
    switch (direction) {
        case kNorth:
            vertical_ = true;
            place(initialPicture, moveInitial, finalPicture, moveFinal, height_, height_ - offsetH);
            break;
        case kEast:
            place(finalPicture, moveFinal, initialPicture, moveInitial, width_, offsetW);
            break;
        case kSouth:
            vertical_ = true;
            place(finalPicture, moveFinal, initialPicture, moveInitial, height_, offsetH);
            break;
        case kWest:
            place(initialPicture, moveInitial, finalPicture, moveFinal, width_, width_ - offsetW);
            break;
        default:
            // Any other direction reads nothing: every pixel is transparent black.
            break;
    }
}

VOSlidePicture::~VOSlidePicture() {
    initial_ = movfx::PictureLoan();
}

void VOSlidePicture::getPixel(uint32_t x, uint32_t y, uint8_t* red, uint8_t* green, uint8_t* blue,
                              uint8_t* alpha) const {
    // Outputs the chosen picture does not write, and all of them when there is none, stay 0.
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
    // No bounds test of its own: an input smaller than this picture answers for coordinates
    // beyond its size as it does.
    const uint32_t along = vertical_ ? y : x;
    const Side& side = along < edge_ ? before_ : after_;
    if (side.picture == nullptr) {
        return;
    }
    side.picture->getPixel(x + side.shiftX, y + side.shiftY, red, green, blue, alpha);
}

VOSlideTransition::VOSlideTransition(const ZephString& name) : VOTransition(name) {
    setImplGuid(kImplGuid);
}

VOSlideTransition::~VOSlideTransition() {
    cache_.clear();
}

void VOSlideTransition::cleanup() {
    cache_.clear();
    setNeedsCleanup(false);
}

// Every request makes a new picture and asks both inputs afresh: the initial node for its frame
// at the end of its timeline, the final node for its first frame.
Picture* VOSlideTransition::getPicture(double timestamp, Picture*) {
    movfx::ReentryGuard::Scope scope(reentry_);
    if (!scope.entered()) {
        return nullptr;
    }
    const double progress = timestamp / getDuration();
    VideoObject* initialNode = getInitial();
    VideoObject* finalNode = getFinal();
    const int32_t direction = getDirection();
    // A side whose reference names no node is a side without a picture: nothing is asked of it.
    movfx::PictureLoan initial = movfx::borrowLastFrame(initialNode);
    movfx::PictureLoan final = movfx::PictureLoan::borrow(finalNode, 0.0);
    const bool moveInitial = getMoveInitial();
    const bool moveFinal = getMoveFinal();
    return cache_.record(
        *this, std::make_unique<VOSlidePicture>(progress, direction, std::move(initial),
                                                moveInitial, std::move(final), moveFinal));
}

void VOSlideTransition::releasePicture(Picture* picture) {
    cache_.release(picture);
}

int32_t VOSlideTransition::getDirection() const {
    static const ZephString kDirection(u"direction");
    return movfx::readEnum(*this, kDirection, VOSlidePicture::kSouth);
}

bool VOSlideTransition::getMoveInitial() const {
    static const ZephString kMoveInitial(u"move-initial");
    return movfx::readBoolean(*this, kMoveInitial, false);
}

bool VOSlideTransition::getMoveFinal() const {
    static const ZephString kMoveFinal(u"move-final");
    return movfx::readBoolean(*this, kMoveFinal, false);
}
