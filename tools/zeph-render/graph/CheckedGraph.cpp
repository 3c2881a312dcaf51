/*
 * Looks up nodes and parameters by linear scan and orders nodes along their references.
 * appendInputsFirst does the walk with a stack of its own, and consumersFirst calls it for one
 * node after another with shared marks, so each node enters the order once.
 */
#include "tools/zeph-render/graph/CheckedGraph.h"

#include <utility>

namespace zephrender {

size_t CheckedGraph::find(std::string_view name) const {
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].name == name) {
            return i;
        }
    }
    return nodes.size();
}

const ParamValue* CheckedNode::param(std::string_view paramName) const {
    const ParamValue* found = nullptr;
    for (const ParamValue& value : params) {
        if (value.info->utf8Name == paramName) {
            found = &value;
        }
    }
    return found;
}

void appendInputsFirst(const std::vector<CheckedNode>& nodes, size_t start, std::vector<bool>& seen,
                       std::vector<size_t>& order) {
    if (start >= nodes.size() || seen[start]) {
        return;
    }
    std::vector<std::pair<size_t, size_t>> stack{{start, 0}};
    seen[start] = true;
    while (!stack.empty()) {
        auto& [node, next] = stack.back();
        if (next == nodes[node].inputs.size()) {
            order.push_back(node);
            stack.pop_back();
            continue;
        }
        // The index advances before the push, since push_back may move the stack and leave `node`
        // and `next` dangling.
        const size_t target = nodes[node].inputs[next++].node;
        if (!seen[target]) {
            seen[target] = true;
            stack.push_back({target, 0});
        }
    }
}

std::vector<size_t> CheckedGraph::consumersFirst(size_t first) const {
    // Post-order puts every input before its consumers; reversed, it puts consumers first.
    std::vector<size_t> postOrder;
    std::vector<bool> seen(nodes.size(), false);
    appendInputsFirst(nodes, first, seen, postOrder);
    // If node 0 references 1, node 2 references 0 and `first` is 0, the post-order is 1, 0, 2 and
    // the result 2, 0, 1: `first` need not lead it.
    for (size_t i = 0; i < nodes.size(); ++i) {
        appendInputsFirst(nodes, i, seen, postOrder);
    }
    return {postOrder.rbegin(), postOrder.rend()};
}

}  // namespace zephrender
