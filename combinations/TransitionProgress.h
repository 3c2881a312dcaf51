// What the two transitions share: the progress their pixels are worked out from, and the frame
// they take from the initial node.
#pragma once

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

// The initial node's frame at the end of its own timeline. A missing node lends nothing and is
// asked nothing.
inline PictureLoan borrowLastFrame(VideoObject* node) {
    return node != nullptr ? PictureLoan::borrow(node, node->getDuration()) : PictureLoan();
}

}  // namespace movfx
