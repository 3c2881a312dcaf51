#include "TransitionPicture.h"

#include <algorithm>
#include <utility>

namespace movfx {

TransitionPicture::TransitionPicture(double progress, PictureLoan initial, PictureLoan final)
    : progress_(clampProgress(progress)), initial_(std::move(initial)), final_(std::move(final)) {
    if (const Picture* picture = initial_.picture()) {
        width_ = picture->getWidth();
        height_ = picture->getHeight();
    }
    if (const Picture* picture = final_.picture()) {
        width_ = std::max(width_, picture->getWidth());
        height_ = std::max(height_, picture->getHeight());
    }
    // The host's own getResolution answers the same size.
    setResolution(width_, height_);
}

// Members go in the reverse order of their declaration, which would give the final picture
// back first.
TransitionPicture::~TransitionPicture() {
    initial_ = PictureLoan();
}

}  // namespace movfx
