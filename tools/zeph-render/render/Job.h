// What every step of a render asks of it: the command line, the checked graph, the node being
// rendered in its live graph, and the lines about that node on standard error.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/graph/Graph.h"
#include "tools/zeph-render/render/RenderAdditions.h"
#include "tools/zeph-render/render/RenderedNode.h"

namespace zephrender {

struct Job {
    const Options& options;
    const CheckedGraph& graph;
    RenderedNode shown;
    std::string fileName;
    std::FILE* results;
    const std::string& graphText;      // the graph file's bytes, for the digest of a part
    const RenderAdditions& additions;  // the sound and a part's tag, from the rooms above
    uint64_t pictureMemory = 0;  // the graph's decoded pictures and text buffers (MemoryBudget.h)

    VideoObject* node() const { return shown.node(); }
    LiveGraph& live() const { return shown.live(); }
    const std::string& nodeName() const { return graph.nodes[shown.index()].name; }
    // "graph.json: error: node "x" <text>", the form of the loader's messages.
    void error(const std::string& text) const;
    void warning(const std::string& text) const;
    // "graph.json: warning: <text>", about the graph as a whole (its sound).
    void graphWarning(const std::string& text) const;
    // False, with the message, when a BMP node ran out of memory decoding its file: the frame
    // would show what lies below it instead, so the tool stops as out of memory (exit 1).
    bool decodedAt(double t) const;
};

// "zeph-render: interrupted after 3 frames" (Ctrl+C or SIGTERM); the exit status that says so.
int interruptedAfter(size_t frames);

}  // namespace zephrender
