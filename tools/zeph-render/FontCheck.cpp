#include "FontCheck.h"

#include <optional>

#include "Text.h"
#include "platform/FontFiles.h"
#include "platform/Utf8.h"

namespace zephrender {
namespace {

constexpr const char* kSuggestedFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

const ParamValue* fontPathOf(const NodeSpec& node) {
    const ParamValue* fontPath = nullptr;
    for (const ParamValue& param : node.params) {
        if (param.info->utf8Name == "font-path") {
            fontPath = &param;
        }
    }
    return fontPath;
}

}  // namespace

void warnAboutFonts(const GraphSpec& graph, const std::u16string& fontsFolder, Messages& messages) {
    const std::string folder = platform::toUtf8(fontsFolder);
    const std::string missing =
        folder.empty() ? std::string(
                             "the fonts folder cannot be found (neither XDG_DATA_HOME "
                             "nor HOME is an absolute path)")
                       : "neither ARIAL.TTF nor MSGOTHIC.TTC is in the fonts folder " + folder;
    // The file the node's first fallback rule opens; looked for once, at the first text node.
    std::optional<std::string> fallback;
    for (const NodeSpec& node : graph.nodes) {
        if (node.type == nullptr || node.type->findParam("font-path") == nullptr) {
            continue;
        }
        if (!fallback) {
            fallback = platform::toUtf8(platform::fallbackFontPath(fontsFolder, 0));
        }
        const ParamValue* fontPath = fontPathOf(node);
        // The node takes a "font-path" only when it is a string; a typed value of another type
        // leaves it without one.
        if (fontPath != nullptr && fontPath->value.type == ZEPH_TYPE_STRING &&
            !fontPath->value.text.empty()) {
            if (!platform::canOpenFontFile(fontPath->value.text)) {
                messages.warning(at(node.name, "font-path"),
                                 "cannot open " + quote(platform::toUtf8(fontPath->value.text)) +
                                     "; the text falls back to " +
                                     (fallback->empty() ? "the fonts folder, but " + missing +
                                                              ", so it will show no ink"
                                                        : quote(*fallback)));
            }
        } else if (fallback->empty()) {
            messages.warning(at(node.name), "no \"font-path\" is given and " + missing +
                                                ", so the text will show no ink; set "
                                                "\"font-path\" to a font file, for example " +
                                                quote(kSuggestedFont));
        }
    }
}

}  // namespace zephrender
