/*
 * Passes each font warning found for a checked node to the messages, node by node in graph order,
 * with its place.
 */
#include "FontCheck.h"

#include "NodeAdvice.h"

namespace zephrender {

void warnAboutFonts(const CheckedGraph& graph, const std::u16string& fontsFolder,
                    Messages& messages) {
    for (const CheckedNode& node : graph.nodes) {
        for (const movfx::advice::Warning& warning : fontWarningsOf(node, fontsFolder)) {
            messages.warning(warningPlace(node, warning), warningText(warning));
        }
    }
}

}  // namespace zephrender
