#include "tools/zeph-render/graph/FontCheck.h"

#include <optional>
#include <vector>

#include "platform/FontFiles.h"
#include "platform/Utf8.h"
#include "tools/zeph-render/graph/Text.h"

namespace zephrender {
namespace {

constexpr const char* kSuggestedFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// The face a node opens from its "font-path": "font-index" as the node reads it, the low byte of
// an integer, else 0.
long fontIndexOf(const CheckedNode& node) {
    const ParamValue* index = node.param("font-index");
    return index != nullptr && index->value.type == ZEPH_TYPE_INTEGER
               ? static_cast<uint8_t>(index->value.integer)
               : 0;
}

// What the fallback rules of the fonts folder give a text node.
struct Fallback {
    std::string font;     // UTF-8: the first of the rules' files the font library can use, else
                          // the first file found; empty when there is none
    bool usable = false;  // `font` gives ink
    std::string problem;  // why there is no ink, when !usable
};

Fallback findFallback(const std::u16string& fontsFolder) {
    const std::string folder = platform::toUtf8(fontsFolder);
    if (folder.empty()) {
        return {"", false,
                "the fonts folder cannot be found (neither XDG_DATA_HOME nor HOME is an absolute "
                "path)"};
    }
    // Rule 0 takes ARIAL.TTF, else MSGOTHIC.TTC; rule 1 takes MSGOTHIC.TTC. The node uses the
    // first whose face opens.
    std::vector<std::string> unusable;
    for (const int64_t rule : {0, 1}) {
        const std::u16string file = platform::fallbackFontPath(fontsFolder, rule);
        if (file.empty()) {
            continue;
        }
        const std::string name = platform::toUtf8(file);
        if (platform::canUseFontFile(file, 0)) {
            return {name, true, ""};
        }
        if (unusable.empty() || unusable.back() != name) {
            unusable.push_back(name);
        }
    }
    if (unusable.empty()) {
        return {"", false, "neither ARIAL.TTF nor MSGOTHIC.TTC is in the fonts folder " + folder};
    }
    return {unusable.front(), false,
            quotedList(unusable) + (unusable.size() > 1 ? " are no fonts" : " is no font") +
                " the font library can read"};
}

}  // namespace

// A title's "font" family is found through fontconfig, which Windows builds do not have: there
// the title falls back to the fonts folder as a text does.
#ifdef _WIN32
constexpr bool kFamiliesLookedUp = false;
#else
constexpr bool kFamiliesLookedUp = true;
#endif

void warnAboutFonts(const CheckedGraph& graph, const std::u16string& fontsFolder,
                    Messages& messages) {
    // Looked for once, at the first text node.
    std::optional<Fallback> fallback;
    for (const CheckedNode& node : graph.nodes) {
        if (node.type == nullptr || node.type->findParam("font-path") == nullptr) {
            continue;
        }
        if (!fallback) {
            fallback = findFallback(fontsFolder);
        }
        const ParamValue* fontPath = node.param("font-path");
        // The node takes a "font-path" only when it is a string; a typed value of another type
        // leaves it without one.
        if (fontPath != nullptr && fontPath->value.type == ZEPH_TYPE_STRING &&
            !fontPath->value.text.empty()) {
            const std::u16string& path = fontPath->value.text;
            const long index = fontIndexOf(node);
            if (platform::canUseFontFile(path, index)) {
                continue;
            }
            const std::string shown = quote(platform::toUtf8(path));
            std::string where = at(node.name, "font-path");
            std::string what = "cannot open " + shown;
            if (platform::canOpenFontFile(path)) {
                // A font file whose face 0 opens has fewer faces than the index asks for.
                const long faces = platform::countFontFaces(path);
                if (faces > 0) {
                    where = at(node.name, "font-index");
                    what = shown + " holds " +
                           (faces == 1 ? std::string("1 face (index 0)")
                                       : std::to_string(faces) + " faces (0 to " +
                                             std::to_string(faces - 1) + ")") +
                           ", so there is no face " + std::to_string(index);
                } else {
                    what = shown + " is no font the font library can read";
                }
            }
            std::string then = "; the text falls back to ";
            if (fallback->usable) {
                then += quote(fallback->font);
            } else {
                then += (fallback->font.empty() ? "the fonts folder" : quote(fallback->font)) +
                        ", but " + fallback->problem + ", so it will show no ink";
            }
            messages.warning(where, what + then);
        } else if (const ParamValue* family = node.param("font");
                   kFamiliesLookedUp && family != nullptr &&
                   family->value.type == ZEPH_TYPE_STRING && !family->value.text.empty()) {
            continue;  // a title's family is looked up instead (ValueWarnings.cpp)
        } else if (!fallback->usable) {
            messages.warning(at(node.name), "no \"font-path\" is given and " + fallback->problem +
                                                ", so the text will show no ink; set "
                                                "\"font-path\" to a font file, for example " +
                                                quote(kSuggestedFont));
        }
    }
}

}  // namespace zephrender
