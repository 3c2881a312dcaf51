// The grid of a render's parts (--part K/N): which part a run renders and which frames of the
// whole fall in it. The option values carry the part, the plan cuts its frames, the join checks
// them (farm/PartTag.h).
#pragma once

#include <cstddef>
#include <cstdint>

namespace zephrender {

// Part K of N, K from 1 (Slurm's array task ids and GNU parallel's sequences count from 1).
struct PartSpec {
    uint32_t index = 1;
    uint32_t count = 1;
};

// A run of frames of the whole's grid: frames first ... first + count - 1.
struct FrameRange {
    size_t first = 0;
    size_t count = 0;
    bool empty() const { return count == 0; }
    size_t last() const { return first + count - 1; }
};

// The frames of part K of N of a render of `wholeFrames` frames. The grid is cut by frame
// numbers, not by times, so every frame falls in exactly one part whatever the frame rate; the
// parts differ by at most one frame, and with more parts than frames some parts are empty.
FrameRange partFrames(size_t wholeFrames, PartSpec part);

}  // namespace zephrender
