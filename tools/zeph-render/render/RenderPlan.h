// The plan of a render, made before anything is written: the frame times (the part's slice of
// them with --part), every frame's picture asked once for its size, the files the target will
// write checked, and the frames' memory counted in the budget. A picture too large to render, a
// range without any picture or a file that may not be written stops the render here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "tools/zeph-render/render/FrameTarget.h"
#include "tools/zeph-render/render/Job.h"

namespace zephrender {

struct PlannedFrame {
    double t = 0;
    bool picture = false;  // the node gave a picture that is not empty
    uint32_t width = 0, height = 0;
};

struct RenderPlan {
    std::vector<PlannedFrame> frames;  // the part's frames, the whole's without --part
    size_t firstNumber = 0;            // the number of frames[0] in the whole
    size_t wholeFrames = 0;            // the frames of the whole render
    double wholeFrom = 0, wholeTo = 0;
    FrameRange part{0, 0};  // the part's frames in the whole
    bool sound = false;     // the graph's sound goes into the output
    size_t pictures = 0;    // the frames with a picture
    size_t firstPicture = 0;
    size_t largestFrame = 0;    // the RGBA bytes of the largest picture
    unsigned threads = 1;       // the row threads
    uint64_t framesMemory = 0;  // the bytes of the frames alive at once (OutputTarget::framesHeld)

    size_t number(size_t k) const { return firstNumber + k; }
};

// The plan of the job's render into `target`; nullopt after the messages, with the exit status in
// `status` (kExitOk for a part without frames, when nothing is to be done).
std::optional<RenderPlan> planRender(const Job& job, const OutputTarget& target, int& status);

// The refusal of frame k's picture of width × height, not the size of the plan's first picture,
// where the target keeps one size (`oneSize` says why).
void refuseOtherSize(const Job& job, const char* oneSize, const RenderPlan& plan, size_t k,
                     uint32_t width, uint32_t height);

}  // namespace zephrender
