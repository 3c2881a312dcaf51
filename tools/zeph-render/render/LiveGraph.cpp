#include "tools/zeph-render/render/LiveGraph.h"

#include <cstdint>

#include "framework/SizingPass.h"
#include "platform/Utf8.h"
#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/graph/Graph.h"

namespace zephrender {

LiveGraph::LiveGraph(const std::string& baseFolder) : manager_(platform::toUtf16(baseFolder)) {}

std::unique_ptr<LiveGraph> LiveGraph::build(const CheckedGraph& spec, size_t first,
                                            std::string& error) {
    std::unique_ptr<LiveGraph> graph(new LiveGraph(spec.baseFolder));
    graph->consumersFirst_ = spec.consumersFirst(first);
    graph->nodes_.resize(spec.nodes.size());
    for (size_t i = 0; i < spec.nodes.size(); ++i) {
        const CheckedNode& nodeSpec = spec.nodes[i];
        const ZephString name = platform::toUtf16(nodeSpec.name);
        VideoObject* node = nullptr;
        if (nodeSpec.type->table.create(&node, name.c_str()) != 0 || node == nullptr) {
            error = "the plug-in could not create the node " + quote(nodeSpec.name) + " of type " +
                    nodeSpec.type->name;
            return nullptr;
        }
        graph->nodes_[i] = {node, nodeSpec.type, {}, 0};
        for (const CheckedNode::Input& input : nodeSpec.inputs) {
            graph->nodes_[i].inputs.push_back(input.node);
        }
        if (!graph->manager_.addVideoObject(node)) {
            error = "the node " + quote(nodeSpec.name) + " cannot join the graph";
            return nullptr;
        }
        for (const ParamValue& param : nodeSpec.params) {
            const ParameterRecord record(param.info->name, param.value);
            node->setParameter(record.record());
        }
    }
    return graph;
}

LiveGraph::~LiveGraph() {
    // A consumer being destroyed gives back the pictures it holds to its inputs, so the inputs go
    // after it.
    for (size_t index : consumersFirst_) {
        Entry& entry = nodes_[index];
        if (entry.node != nullptr) {
            entry.type->table.destroy(entry.node);
            entry.node = nullptr;
        }
    }
}

void LiveGraph::markSizingPass(bool on) {
    _ZEPHParameter mark{};
    mark.name = movfx::kSizingPass;
    mark.type = on ? ZEPH_TYPE_BOOLEAN : ZEPH_TYPE_NONE;  // a record of tag 0 removes it
    mark.value.boolean = 1;
    for (Entry& entry : nodes_) {
        if (entry.node != nullptr) {
            entry.node->setParameter(mark);
        }
    }
}

void LiveGraph::cleanup() {
    for (size_t index : consumersFirst_) {
        if (nodes_[index].node != nullptr) {
            nodes_[index].node->cleanup();
            nodes_[index].framesWithNewPictures = 0;
        }
    }
    due_ = false;
}

// What grows between frames, once every picture of a frame has been given back: a source holds
// its one picture (a decoded BMP, a text laid out), which the next frame asks for again; a node
// with an owning or pass-through cache holds nothing, since giving a picture back empties its
// entry. Only a node that keeps pictures given back (another plug-in's) grows. A node sets its
// needs-cleanup flag whenever it makes a new picture, and a source that hands out the picture it
// holds does not set it again, so zeph-render reads the flag after each frame and clears it:
// the flag then says "made a new picture since the last look". A node is cleaned up once it has
// made new pictures in kFramesBeforeCleanup frames: a still source never is (it made one
// picture), a cache that empties itself costs nothing to clean up, and a node that keeps what it
// is given back holds at most that many frames' pictures.
void LiveGraph::observe() {
    for (Entry& entry : nodes_) {
        if (entry.node != nullptr && entry.node->needsCleanup()) {
            entry.node->setNeedsCleanup(false);
            if (++entry.framesWithNewPictures >= kFramesBeforeCleanup) {
                due_ = true;
            }
        }
    }
}

void LiveGraph::cleanUpIfDue() {
    if (!due_) {
        return;
    }
    due_ = false;
    // A node due, and every node that consumes it, directly or through others: a consumer may
    // hold pictures of its inputs, which must be given back before the inputs are cleaned up.
    // Inputs come before their consumers in the reversed order, so one pass marks them all.
    std::vector<bool> clean(nodes_.size(), false);
    for (auto it = consumersFirst_.rbegin(); it != consumersFirst_.rend(); ++it) {
        const Entry& entry = nodes_[*it];
        bool marked = entry.framesWithNewPictures >= kFramesBeforeCleanup;
        for (size_t input : entry.inputs) {
            marked = marked || clean[input];
        }
        clean[*it] = marked;
    }
    for (size_t index : consumersFirst_) {
        Entry& entry = nodes_[index];
        if (clean[index] && entry.node != nullptr) {
            entry.node->cleanup();
            entry.framesWithNewPictures = 0;
        }
    }
}

}  // namespace zephrender

namespace zephrender {

void LiveGraph::cleanup(const std::vector<size_t>& nodes) {
    if (nodes.empty()) {
        return;
    }
    std::vector<bool> wanted(nodes_.size(), false);
    for (size_t index : nodes) {
        wanted[index] = true;
    }
    for (size_t index : consumersFirst_) {
        if (wanted[index] && nodes_[index].node != nullptr) {
            nodes_[index].node->cleanup();
        }
    }
}

}  // namespace zephrender

namespace zephrender {

size_t LiveGraph::sourceWithoutPicture(double t) const {
    for (size_t index : consumersFirst_) {
        const Entry& entry = nodes_[index];
        if (entry.node == nullptr ||
            !hasRole(*entry.type, movfx::advice::Role::kPictureUnlessOutOfMemory)) {
            continue;
        }
        Picture* picture = entry.node->getPicture(t, nullptr);
        if (picture == nullptr) {
            return index;
        }
        entry.node->releasePicture(picture);
    }
    return SIZE_MAX;
}

}  // namespace zephrender
