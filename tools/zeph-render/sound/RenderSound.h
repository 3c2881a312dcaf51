// The sound of a render, as the wiring of a job hands it to the render (render/RenderAdditions.h):
// the loader's probe of sound files, and the mix of the graph's tracks under the planned frames.
#pragma once

#include "tools/zeph-render/graph/Graph.h"
#include "tools/zeph-render/render/Render.h"

namespace zephrender {

// How the graph loader learns a sound file's duration; empty in a build without FFmpeg's
// libraries, where no track is probed.
AudioProbe soundFileProbe();

// The sound of the planned frames into `request.sound`, its notes shown as warnings about the
// graph; false after the message when it cannot be opened.
bool openRenderSound(const Job& job, const RenderPlan& plan, SinkRequest& request);

// After the sink finished with the sound: the mix's notes, shown as warnings about the graph.
void closeRenderSound(const Job& job, const SinkRequest& request);

}  // namespace zephrender
