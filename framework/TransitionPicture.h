// What the pictures of the transitions share: the progress through the transition, the two
// input pictures on loan (either may be missing) and the size, the larger of the two.
#pragma once

#include <cstdint>

#include "framework/PictureLoan.h"
#include "host/zeph.h"

namespace movfx {

// Timestamps before 0 or past the duration arrive (a parallel combination asks every input at
// its own timestamp) and a duration of 0 makes the progress infinite or not a number. The
// arithmetic is defined for 0…1 only, so the progress is clamped to it, and a progress that is
// not a number counts as 0: the transition shows its initial frame.
inline double clampProgress(double progress) {
    if (!(progress > 0.0)) {  // also not a number
        return 0.0;
    }
    return progress < 1.0 ? progress : 1.0;
}

class TransitionPicture : public Picture {
public:
    // The progress is clamped to 0…1. A side without a picture counts as size 0.
    TransitionPicture(double progress, PictureLoan initial, PictureLoan final);
    // Gives the initial picture back, then the final one.
    ~TransitionPicture() override;

    // The larger width and height of the two pictures, 0 for a side without a picture.
    uint32_t getWidth() const override { return width_; }
    uint32_t getHeight() const override { return height_; }

    // The request's timestamp over the duration, within 0…1.
    double getProgress() const { return progress_; }

protected:
    const Picture* initialPicture() const { return initial_.picture(); }
    const Picture* finalPicture() const { return final_.picture(); }

private:
    double progress_;
    PictureLoan initial_;
    PictureLoan final_;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
};

}  // namespace movfx
