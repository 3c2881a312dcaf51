#include "tools/zeph-render/graph/ValueWarnings.h"

#include <string>
#include <vector>

#include "platform/Utf8.h"
#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/graph/NodeAdvice.h"

namespace zephrender {
namespace {

// The values a parameter takes: the one given, or each keyframe's.
struct Given {
    const Value* value;
    std::string where;
};
// With a track, param.value is left out and only the keyframes count, numbered from 1 for the
// message; a track without keys gives no entries.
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

// The loader joins a relative font path to the graph's folder before the node reads it; a
// warning names what the file wrote.
std::u16string writtenText(const Value& value, const std::string& baseFolder) {
    if (value.type != ZEPH_TYPE_STRING || baseFolder.empty()) {
        return {};
    }
    // The slash keeps the match to whole folder names: with the base "shows/a", "shows/a/b.ttf"
    // gives "b.ttf", but "shows/ab/c.ttf" gives an empty result.
    const std::u16string prefix = platform::toUtf16(baseFolder) + u"/";
    if (value.text.compare(0, prefix.size(), prefix) != 0) {
        return {};
    }
    return value.text.substr(prefix.size());
}

// A file name holding a control character, which no file name has: most likely a Windows path
// whose single backslashes JSON read as escapes ("C:\nice\trip.jpg" gives a line feed and a
// tab). The warning shows the path with slashes for the escapes JSON has.
std::string controlCharacterWarning(const std::u16string& path) {
    std::string withSlashes;
    bool control = false;
    for (const char c : platform::toUtf8(path)) {
        const auto byte = static_cast<unsigned char>(c);
        const char* escape = c == '\n'   ? "/n"
                             : c == '\t' ? "/t"
                             : c == '\r' ? "/r"
                             : c == '\b' ? "/b"
                             : c == '\f' ? "/f"
                                         : nullptr;
        control = control || byte < 0x20 || byte == 0x7F;
        withSlashes +=
            escape != nullptr ? std::string(escape) : std::string(1, c == '\\' ? '/' : c);
    }
    if (!control) {
        return {};
    }
    return "the file name " + quote(platform::toUtf8(path)) +
           " holds a control character, which no file name has: in a JSON string a backslash "
           "starts an escape (\\n a line feed, \\t a tab); write a Windows path with slashes (" +
           quote(withSlashes) + ") or doubled backslashes";
}

// Parameters that name a file: "path" (which the graph manager expands) and font files.
bool namesFile(const CheckedNode& node, const std::string& param) {
    return param == "path" || valueUseOf(*node.type, param) == movfx::ValueUse::kFontFile;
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
            const std::string& name = param.info->utf8Name;
            for (const Given& given : valuesOf(node, param)) {
                movfx::advice::GivenValue value = givenValue(param, *given.value);
                value.written = writtenText(*given.value, graph.baseFolder);

                for (const movfx::advice::Warning& warning :
                     valueWarningsOf(node, name, value, types)) {
                    // A warning can name another parameter than the one asked about; given.where,
                    // with its keyframe number, would then point to the wrong place.
                    messages.warning(
                        warning.param == name ? given.where : warningPlace(node, warning),
                        warningText(warning));
                }
            }
        }
    }
}

void warnAboutFileNames(const CheckedGraph& graph, Messages& messages) {
    for (const CheckedNode& node : graph.nodes) {
        if (node.type == nullptr) {
            continue;
        }
        for (const ParamValue& param : node.params) {
            if (param.fromDefault || !namesFile(node, param.info->utf8Name)) {
                continue;
            }
            for (const Given& given : valuesOf(node, param)) {
                if (given.value->type != ZEPH_TYPE_STRING) {
                    continue;
                }
                const std::u16string written = writtenText(*given.value, graph.baseFolder);
                const std::string warning =
                    controlCharacterWarning(written.empty() ? given.value->text : written);
                if (!warning.empty()) {
                    messages.warning(given.where, warning);
                }
            }
        }
    }
}

}  // namespace zephrender
