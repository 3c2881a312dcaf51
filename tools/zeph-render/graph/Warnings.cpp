#include "tools/zeph-render/graph/Warnings.h"

#include "tools/zeph-render/graph/NodeAdvice.h"

namespace zephrender {

void warnAboutGraph(const CheckedGraph& graph, const std::u16string& fontsFolder,
                    Messages& messages) {
    for (const CheckedNode& node : graph.nodes) {
        for (const movfx::advice::Warning& warning : nodeWarningsOf(node, fontsFolder)) {
            messages.warning(warningPlace(node, warning), warningText(warning));
        }
    }
}

}  // namespace zephrender
