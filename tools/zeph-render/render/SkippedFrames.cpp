/*
 * Passes early warnings straight to the job and folds later ones into a count and two frame
 * numbers for summarise().
 */
#include "tools/zeph-render/render/SkippedFrames.h"

namespace zephrender {

void SkippedFrames::skip(size_t k, const std::string& warning) {
    if (named_ < kNamed) {
        job_.warning(warning);
        ++named_;
        return;
    }
    last_ = k;
    // Only the sixth skip finds more_ at 0, so first_ stays while last_ moves on.
    if (more_++ == 0) {
        first_ = k;
    }
}

// Says nothing after five skips or fewer.
void SkippedFrames::summarise() const {
    if (more_ == 1) {
        job_.warning(what_ + " for 1 more frame, frame " + std::to_string(first_) + "; skipped");
    } else if (more_ > 1) {
        job_.warning(what_ + " for " + std::to_string(more_) + " more frames, between frame " +
                     std::to_string(first_) + " and frame " + std::to_string(last_) + "; skipped");
    }
}

}  // namespace zephrender
