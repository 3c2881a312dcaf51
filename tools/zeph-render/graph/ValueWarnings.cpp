/*
 * Asks the advisors about each value the graph itself gives and passes their answers on as
 * warnings. warnAboutValues walks the nodes and their parameters, valuesOf spreads a moving
 * parameter into one entry per keyframe, and writtenText recovers a path as the file wrote it. The
 * entries point into the graph, so it must stay unchanged during the walk.
 */
#include "tools/zeph-render/graph/ValueWarnings.h"

#include <string>
#include <vector>

#include "platform/Utf8.h"
#include "tools/zeph-render/graph/NodeAdvice.h"
#include "tools/zeph-render/graph/Text.h"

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

}  // namespace zephrender
