/*
 * Turns a graph description into live plug-in nodes and takes them down again. build creates the
 * nodes in file order, joins each to the manager and hands it its parameters. The consumer-first
 * order it stores at the start then drives the destructor and both cleanup calls. Slots in nodes_
 * keep the spec's indexes, so one index means the same node in both.
 */
#include "LiveGraph.h"

#include "Text.h"
#include "platform/Utf8.h"

namespace zephrender {

LiveGraph::LiveGraph(const std::string& baseFolder) : manager_(platform::toUtf16(baseFolder)) {}

std::unique_ptr<LiveGraph> LiveGraph::build(const GraphSpec& spec, size_t first,
                                            std::string& error) {
    std::unique_ptr<LiveGraph> graph(new LiveGraph(spec.baseFolder));
    // Set before any node exists: the destructor walks this order, so a build that stops halfway
    // still destroys what it created and passes over the empty slots.
    graph->consumersFirst_ = spec.consumersFirst(first);
    graph->nodes_.resize(spec.nodes.size());
    for (size_t i = 0; i < spec.nodes.size(); ++i) {
        const NodeSpec& nodeSpec = spec.nodes[i];
        const ZephString name = platform::toUtf16(nodeSpec.name);
        VideoObject* node = nullptr;
        if (nodeSpec.type->table.create(&node, name.c_str()) != 0 || node == nullptr) {
            error = "the plug-in could not create the node " + quote(nodeSpec.name) + " of type " +
                    nodeSpec.type->name;
            return nullptr;
        }
        // Stored before addVideoObject can fail, so that the early return destroys this node too.
        graph->nodes_[i] = {node, nodeSpec.type};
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

void LiveGraph::cleanup() {
    for (size_t index : consumersFirst_) {
        if (nodes_[index].node != nullptr) {
            nodes_[index].node->cleanup();
        }
    }
}

}  // namespace zephrender

namespace zephrender {

void LiveGraph::cleanup(const std::vector<size_t>& nodes) {
    if (nodes.empty()) {
        return;
    }
    // The marks make the stored order win over the caller's and duplicates harmless: {0, 2, 0}
    // with the stored order 2, 1, 0 cleans 2, then 0. Indexes must be below nodes_.size().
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
