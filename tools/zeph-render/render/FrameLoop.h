// The frame loop of a render: the planned frames' pictures asked of the node in order, their
// rows read by the row threads, and each frame handed to the target's sink, which encodes and
// writes it while the next is rendered.
#pragma once

#include "tools/zeph-render/render/FrameTarget.h"
#include "tools/zeph-render/render/Job.h"
#include "tools/zeph-render/render/RenderPlan.h"

namespace zephrender {

// Renders the plan's frames into `target`, with the closing line; returns the exit status.
int renderFrames(const Job& job, const RenderPlan& plan, OutputTarget& target);

}  // namespace zephrender
