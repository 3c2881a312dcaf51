#include "tools/zeph-render/graph/ValueWarnings.h"

#include <string>
#include <vector>

#include "platform/FontFiles.h"
#include "platform/Utf8.h"
#include "tools/zeph-render/graph/Text.h"

#if defined(ZEPH_RENDER_MEDIA) && !defined(_WIN32)
#include "media/FontLookup.h"
#endif

namespace zephrender {
namespace {

bool isColourChannel(const ParamInfo& param) {
    return param.type == ZEPH_TYPE_INTEGER &&
           (param.utf8Name == "red" || param.utf8Name == "green" || param.utf8Name == "blue" ||
            param.utf8Name == "alpha");
}

bool hasParam(const TypeInfo& type, const char* name, int32_t valueType) {
    const ParamInfo* param = type.findParam(name);
    return param != nullptr && param->type == valueType;
}

// A text node that draws one line from a font file: it has "text" and "font-path" and no
// "font" that would take a family.
bool drawsOneLine(const TypeInfo& type) {
    return hasParam(type, "text", ZEPH_TYPE_STRING) &&
           hasParam(type, "font-path", ZEPH_TYPE_STRING) && type.findParam("font") == nullptr;
}

// The type that takes a font by family: a "text" beside a string "font".
const TypeInfo* titleType(const TypeCatalog* types) {
    if (types == nullptr) {
        return nullptr;
    }
    for (const TypeInfo& type : types->types()) {
        if (hasParam(type, "text", ZEPH_TYPE_STRING) && hasParam(type, "font", ZEPH_TYPE_STRING)) {
            return &type;
        }
    }
    return nullptr;
}

// "DejaVu Sans", "Arial Bold": no folder and no extension, which every font file has.
bool looksLikeFamily(const std::string& name) {
    if (name.empty() || name.find_first_of("/\\.") != std::string::npos) {
        return false;
    }
    for (const char c : name) {
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        if (!letter && !(c >= '0' && c <= '9') && c != ' ' && c != '-') {
            return false;
        }
    }
    return true;
}

// The values a parameter takes: the one given, or each keyframe's.
struct Given {
    const Value* value;
    std::string where;
};
std::vector<Given> valuesOf(const CheckedNode& node, const ParamValue& param) {
    const std::string where = at(node.name, param.info->utf8Name);
    if (!param.track) {
        return {{&param.value, where}};
    }
    std::vector<Given> values;
    for (size_t k = 0; k < param.track->keys.size(); ++k) {
        values.push_back(
            {&param.track->keys[k].value, where + ", keyframe " + std::to_string(k + 1)});
    }
    return values;
}

void warnAboutFamily(const CheckedNode& node, const ParamValue& param, const std::string& base,
                     const TypeCatalog* types, Messages& messages) {
    if (param.value.type != ZEPH_TYPE_STRING || param.track) {
        return;
    }
    std::string written = platform::toUtf8(param.value.text);
    // The loader joined a relative path to the graph's folder; the family is what the file wrote.
    if (!base.empty() && written.compare(0, base.size() + 1, base + "/") == 0) {
        written.erase(0, base.size() + 1);
    }
    if (!looksLikeFamily(written) || platform::canOpenFontFile(param.value.text)) {
        return;
    }
    const TypeInfo* title = titleType(types);
    messages.warning(at(node.name, "font-path"),
                     quote(written) +
                         " names no file but reads like a font family; \"font-path\" takes a "
                         "font file such as /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf" +
                         (title != nullptr ? ", and " + title->name + "'s \"font\" takes a family"
                                           : std::string(", and the title node of the media "
                                                         "module takes a family in its \"font\"")));
}

// A title's "font" that fontconfig knows as no family: it draws in fontconfig's nearest font,
// which the warning names. Windows builds look no family up, so they say nothing here.
void warnAboutUnknownFamily([[maybe_unused]] const CheckedNode& node,
                            [[maybe_unused]] const ParamValue& param,
                            [[maybe_unused]] Messages& messages) {
#if defined(ZEPH_RENDER_MEDIA) && !defined(_WIN32)
    if (param.value.type != ZEPH_TYPE_STRING || param.track || param.value.text.empty()) {
        return;
    }
    const std::string written = platform::toUtf8(param.value.text);
    const movfx::media::FontMatch match = movfx::media::findFont(written);
    if (!match.familyFound) {
        messages.warning(at(node.name, "font"),
                         quote(written) +
                             " is no font family fontconfig knows; the title draws in " +
                             (match.path.empty() ? std::string("its fallback font") : match.path) +
                             " (fc-list : family lists the families)");
    }
#endif
}

}  // namespace

void warnAboutValues(const CheckedGraph& graph, const TypeCatalog* types, Messages& messages) {
    for (const CheckedNode& node : graph.nodes) {
        if (node.type == nullptr) {
            continue;
        }
        for (const ParamValue& param : node.params) {
            if (param.fromDefault) {
                continue;
            }
            const ParamInfo& info = *param.info;
            for (const Given& given : valuesOf(node, param)) {
                const Value& value = *given.value;
                if (isColourChannel(info) && value.type == ZEPH_TYPE_INTEGER &&
                    (value.integer < 0 || value.integer > 255)) {
                    messages.warning(given.where,
                                     std::to_string(value.integer) + " shows as " +
                                         std::to_string(static_cast<uint8_t>(value.integer)) +
                                         ": the node reads the low byte; give 0 to 255");
                } else if (info.utf8Name == "duration" &&
                           ((value.type == ZEPH_TYPE_DECIMAL && value.decimal < 0) ||
                            (value.type == ZEPH_TYPE_INTEGER && value.integer < 0))) {
                    const double seconds =
                        value.type == ZEPH_TYPE_DECIMAL ? value.decimal : value.integer;
                    messages.warning(given.where,
                                     "a negative duration (" + formatDecimal(seconds) +
                                         " s) makes the node a still; give the seconds it "
                                         "should last");
                } else if (info.utf8Name == "text" && drawsOneLine(*node.type) &&
                           value.type == ZEPH_TYPE_STRING &&
                           value.text.find_first_of(u"\n\r") != std::u16string::npos) {
                    const TypeInfo* title = titleType(types);
                    messages.warning(
                        given.where,
                        "the text holds a line break, which " + node.type->name +
                            " draws as a box: it draws one line; give each line a "
                            "node of its own" +
                            (title != nullptr ? ", or use " + title->name + ", which draws several"
                                              : std::string()));
                }
            }
            if (info.utf8Name == "font-path") {
                warnAboutFamily(node, param, graph.baseFolder, types, messages);
            }
            if (info.utf8Name == "font" && node.type == titleType(types)) {
                warnAboutUnknownFamily(node, param, messages);
            }
        }
    }
}

}  // namespace zephrender
