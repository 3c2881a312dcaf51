// The frames of a render: their rate, their count and the time of each, from --from, --to, the
// node's duration and the kind of output. The render plans its frames by it, and the preview's
// page takes its timeline from it (through the state the server gives), so that frame K of the
// page is frame K of the render.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>

#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/graph/Graph.h"

namespace zephrender {

// The most frames one run renders (more than four days at 25 frames a second); every frame
// is planned before the first is written, so a range is bounded before anything is allocated.
constexpr size_t kMaxFrames = 10'000'000;

// The rate of the frames: --fps when given, else the graph's "canvas" rate, else --fps's default.
inline double frameRate(const Options& options, const CheckedGraph& graph) {
    return !options.fpsGiven && graph.fps ? *graph.fps : options.fps;
}

struct FrameGrid {
    double from = 0, to = 0, fps = 25;
    size_t count = 0;
    // Frame k's time; the last may be `to` itself.
    double time(size_t k) const { return std::min(from + static_cast<double>(k) / fps, to); }
};

enum class GridRefusal {
    kNone,
    kForever,  // the node lasts forever and no end was given
    kTooMany,  // more than kMaxFrames
};

// Frames at A, A + 1/F, ... up to B, both ends included (B itself when it falls on a frame).
// `to` is --to; without it the range ends at `duration` (a still, or a duration that is negative
// or not a number, gives one frame at A). With `coverDuration` (a video file) and no --to, the
// frames cover the duration instead: each lasts 1/F, so a 10 s node at 30 frames a second gives
// 300 frames and its end is not a frame of its own.
inline std::optional<FrameGrid> frameGrid(double from, std::optional<double> to, double fps,
                                          double duration, bool coverDuration, GridRefusal& why) {
    why = GridRefusal::kNone;
    FrameGrid grid;
    grid.from = from;
    grid.to = from;
    grid.fps = fps;
    if (to) {
        grid.to = *to;
    } else if (std::isinf(duration) && duration > 0) {
        why = GridRefusal::kForever;
        return std::nullopt;
    } else if (std::isfinite(duration) && duration > from) {
        grid.to = duration;
    }
    // The small allowance keeps B when (B - A) × F is a whole number spoilt by rounding.
    const double span = (grid.to - grid.from) * fps;
    if (!(span < static_cast<double>(kMaxFrames))) {
        why = GridRefusal::kTooMany;
        return std::nullopt;
    }
    const bool toTheEnd = coverDuration && !to && grid.to > grid.from;
    grid.count = toTheEnd ? std::max<size_t>(1, static_cast<size_t>(std::ceil(span - 1e-9)))
                          : static_cast<size_t>(std::floor(span + 1e-9)) + 1;
    return grid;
}

}  // namespace zephrender
