// A loaded graph made real: every node created through its type's table, added to one graph
// manager (whose base folder is the graph file's folder) and given its parameters.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/zeph.h"
#include "tools/zeph-render/graph/Graph.h"

namespace zephrender {

class LiveGraph {
public:
    // `first` is the node to be rendered: cleanup and destruction walk the graph from it.
    static std::unique_ptr<LiveGraph> build(const CheckedGraph& spec, size_t first,
                                            std::string& error);
    ~LiveGraph();  // destroys the nodes, consumers before their inputs
    LiveGraph(const LiveGraph&) = delete;
    LiveGraph& operator=(const LiveGraph&) = delete;

    VideoObject* node(size_t index) const { return nodes_[index].node; }
    // Drops the pictures every node holds, consumers before their inputs: a consumer's cleanup
    // gives its inputs' pictures back, which the inputs must still hold then.
    void cleanup();
    // Drops the pictures of the given nodes only (any order, no repeats), consumers before their
    // inputs; the caller includes every consumer of a node it names.
    void cleanup(const std::vector<size_t>& nodes);

    // Sets (on) or removes (off) the mark of a sizing pass on every node (framework/SizingPass.h):
    // while it is set, the pictures asked for are measured and given back, none of their pixels
    // read.
    void markSizingPass(bool on);

    // Between frames. observe() notes which nodes made new pictures since it was last called;
    // cleanupDue() tells whether some node has made new pictures in kFramesBeforeCleanup frames
    // since its last cleanup; cleanUpIfDue() then cleans up those nodes and the nodes that
    // consume them, consumers first. It must be called only when no picture of the graph is out.
    static constexpr int kFramesBeforeCleanup = 25;
    void observe();
    bool cleanupDue() const { return due_; }
    void cleanUpIfDue();

    // The first node among those rendered whose type has a picture unless memory runs out (a
    // file source that checked its file at load, as its module tells: NodeAdvice.h) that answers
    // no picture at t, or SIZE_MAX. Its file was read at load (by its check), so it answers none
    // only when memory ran out while decoding it; the pictures above it would then show what lies
    // below it, a wrong frame that looks right. Sources keep their picture, so once a node holds
    // one, asking again costs nothing. Called on the graph thread, as the other requests are.
    size_t sourceWithoutPicture(double t) const;

private:
    explicit LiveGraph(const std::string& baseFolder);

    struct Entry {
        VideoObject* node = nullptr;
        const TypeInfo* type = nullptr;
        std::vector<size_t> inputs;
        int framesWithNewPictures = 0;  // since its last cleanup
    };
    ZEPHMgr manager_;
    std::vector<Entry> nodes_;  // in file order
    std::vector<size_t> consumersFirst_;
    bool due_ = false;
};

}  // namespace zephrender
