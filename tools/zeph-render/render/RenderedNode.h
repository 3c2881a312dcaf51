// The node a render or the preview page shows, in its live graph, and the steps of each of its
// frames: the moving parameters set, the picture asked for, its rows read by the row threads,
// the picture given back. The render and the preview take the same steps, so that a preview
// frame has the bytes of `--at T`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "host/zeph.h"
#include "tools/zeph-render/graph/Graph.h"
#include "tools/zeph-render/render/LiveGraph.h"
#include "tools/zeph-render/render/Renderer.h"

namespace zephrender {

class RenderedNode {
public:
    RenderedNode(LiveGraph& live, Animation& animation, size_t index)
        : live_(live), animation_(animation), index_(index) {}

    VideoObject* node() const { return live_.node(index_); }
    size_t index() const { return index_; }
    LiveGraph& live() const { return live_; }
    // Whether some parameter moves: setting one changes what a picture being read shows.
    bool moves() const { return !animation_.empty(); }

    // Sets the moving parameters' values at t and drops the pictures they made stale; before
    // every picture asked of the node.
    void moveTo(double t) const;
    // moveTo(t), then the node's picture at t; null when it gives none.
    Picture* pictureAt(double t) const;
    // Gives the picture back and notes which nodes made new pictures (LiveGraph::observe).
    void giveBack(Picture* picture) const;

private:
    LiveGraph& live_;
    Animation& animation_;
    size_t index_;
};

// Starts the row threads on `picture`, width × height, into `rgba`, which is sized for it here:
// every byte is written by the rows, and the room for `height` bytes more is the PNG encoder's,
// for the rows' filter bytes (encodePng). rows.finish() waits for the last row.
void beginReading(RowPool& rows, const Picture& picture, uint32_t width, uint32_t height,
                  std::vector<uint8_t>& rgba);

}  // namespace zephrender
