#include "tools/zeph-render/graph/FontCheck.h"

#include "tools/zeph-render/graph/NodeAdvice.h"

namespace zephrender {

void warnAboutFonts(const CheckedGraph& graph, const std::u16string& fontsFolder,
                    Messages& messages) {
    // The fonts folder is searched once for the whole graph.
    const std::shared_ptr<movfx::advice::FallbackFontMemo> memo =
        movfx::advice::makeFallbackFontMemo();
    for (const CheckedNode& node : graph.nodes) {
        for (const movfx::advice::Warning& warning : fontWarningsOf(node, fontsFolder, memo)) {
            messages.warning(warningPlace(node, warning), warningText(warning));
        }
    }
}

}  // namespace zephrender
