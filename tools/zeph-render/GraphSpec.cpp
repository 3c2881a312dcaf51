#include "GraphSpec.h"

#include <utility>

namespace zephrender {

size_t GraphSpec::find(std::string_view name) const {
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].name == name) {
            return i;
        }
    }
    return nodes.size();
}

std::vector<size_t> GraphSpec::consumersFirst(size_t first) const {
    // Post-order of a walk along the inputs puts every input before its consumers; reversed, it
    // puts consumers first. The visited marks keep the walk finite even on a cycle.
    std::vector<size_t> postOrder;
    std::vector<bool> seen(nodes.size(), false);
    auto walk = [&](size_t start) {
        if (start >= nodes.size() || seen[start]) {
            return;
        }
        std::vector<std::pair<size_t, size_t>> stack{{start, 0}};
        seen[start] = true;
        while (!stack.empty()) {
            auto& [node, next] = stack.back();
            if (next == nodes[node].inputs.size()) {
                postOrder.push_back(node);
                stack.pop_back();
                continue;
            }
            const size_t target = nodes[node].inputs[next++].node;
            if (!seen[target]) {
                seen[target] = true;
                stack.push_back({target, 0});
            }
        }
    };
    walk(first);
    for (size_t i = 0; i < nodes.size(); ++i) {
        walk(i);
    }
    return {postOrder.rbegin(), postOrder.rend()};
}

}  // namespace zephrender
