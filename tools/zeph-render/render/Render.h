// The render room's door: a graph's node rendered frame by frame into a target (FrameTarget.h,
// which the outputs implement), the row threads that read pictures, and the live graph the
// preview renders from. What the rooms above add to a render comes in through RenderAdditions.
#pragma once

#include "tools/zeph-render/render/FrameGrid.h"
#include "tools/zeph-render/render/FrameTarget.h"
#include "tools/zeph-render/render/GraphSource.h"
#include "tools/zeph-render/render/Job.h"
#include "tools/zeph-render/render/LiveGraph.h"
#include "tools/zeph-render/render/RenderAdditions.h"
#include "tools/zeph-render/render/RenderJob.h"
#include "tools/zeph-render/render/RenderPlan.h"
#include "tools/zeph-render/render/RenderedNode.h"
#include "tools/zeph-render/render/Renderer.h"
