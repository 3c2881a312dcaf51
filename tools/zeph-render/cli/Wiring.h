// The wiring of a job: what the rooms above the render add to it, put together at the top.
#pragma once

#include "tools/zeph-render/render/Render.h"

namespace zephrender {

// A render's target chosen from -o (outputs), its sound (the sound room) and a part's tag (farm).
RenderAdditions renderAdditions();

}  // namespace zephrender
