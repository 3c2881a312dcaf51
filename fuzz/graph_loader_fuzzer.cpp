// Fuzzes zeph-render's graph loader with graph texts held in memory. The type catalog is the real
// one: the plug-in is linked into this program, which the tool's own PluginModule opens as the
// module (through YPI_Initialize and YPI_GetEntryPoints, as with movfx.so), so the loader sees
// every type with its parameters, defaults and enumerations, and runs the plug-in's registered
// checks (the BMP path check reads the file a "path" names; relative paths are taken in the demo
// folder, where photo.bmp lies).
//
// Besides surviving every input, the loader must keep its promises: a refused graph says why, in
// at most 50 error lines and a count of the rest; an accepted one names only nodes of known types,
// parameters of those types, inputs that exist and an output that exists, and holds no cycle, so
// that every node can be created after its consumers are ordered. Each moving parameter's track
// is read at every keyframe, between keyframes, before, after and at times that are not numbers:
// its value keeps the parameter's type, equals a keyframe's at that keyframe's time, and an
// integer stays between the two keyframes around it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "host/zeph.h"
#include "platform/Utf8.h"
#include "tools/zeph-render/graph/GraphLoader.h"
#include "tools/zeph-render/graph/Keyframes.h"
#include "tools/zeph-render/modules/PluginModule.h"

namespace {

constexpr char kFileName[] = "fuzz.json";
constexpr char kThisProgram[] = "";        // the name dlopen takes for the program itself
constexpr size_t kMaxErrorLines = 50 + 1;  // the loader's limit, and the "... more" line

void check(bool promise) {
    if (!promise) {
        std::abort();
    }
}

std::optional<bool> runRegisteredCheck(const zephrender::TypeInfo& type,
                                       const _ZEPHParameter& parameter) {
    const ZephValidationCheck registered =
        ObjectDescription::findValidationCheck(type.guid.c_str(), ZephString(parameter.name));
    if (registered == nullptr) {
        return std::nullopt;
    }
    return registered(parameter);
}

// The module is loaded on the first input and kept to the end of the process: unloading it would
// only run YPI_Shutdown at exit, and the host library keeps the checks it registered.
const zephrender::PluginModule& module() {
    static const zephrender::PluginModule* loaded = [] {
        std::string error;
        std::unique_ptr<zephrender::PluginModule> m =
            zephrender::PluginModule::load(kThisProgram, error);
        if (!m || m->types().types().empty()) {
            std::fprintf(stderr, "graph_loader fuzzer: %s\n",
                         m ? "the module has no usable types" : error.c_str());
            std::abort();
        }
        return m.release();
    }();
    return *loaded;
}

bool startsWith(const std::string& line, std::string_view prefix) {
    return line.compare(0, prefix.size(), prefix) == 0;
}

void checkTrack(const zephrender::ParamValue& param) {
    const std::vector<zephrender::Keyframe>& keys = param.track->keys;
    check(!keys.empty());
    for (size_t k = 0; k < keys.size(); ++k) {
        check(k == 0 || keys[k - 1].time < keys[k].time);
        const zephrender::Value at = param.track->valueAt(keys[k].time);
        check(at.type == keys[k].value.type);
        if (at.type == ZEPH_TYPE_INTEGER) {
            check(at.integer == keys[k].value.integer);
        }
        if (k + 1 < keys.size()) {
            // Quarters first: the difference of two far times may pass the largest double.
            const double a = keys[k].time;
            const double b = keys[k + 1].time;
            for (const double t : {a / 2 + b / 2, a / 4 + b / 4 * 3}) {
                const zephrender::Value between = param.track->valueAt(std::clamp(t, a, b));
                check(between.type == at.type);
                if (at.type == ZEPH_TYPE_INTEGER) {
                    const int32_t from = keys[k].value.integer;
                    const int32_t to = keys[k + 1].value.integer;
                    check(between.integer >= std::min(from, to) &&
                          between.integer <= std::max(from, to));
                }
            }
        }
    }
    const double infinity = std::numeric_limits<double>::infinity();
    for (const double t : {-infinity, keys.front().time - 1, keys.back().time + 1, infinity,
                           std::numeric_limits<double>::quiet_NaN()}) {
        check(param.track->valueAt(t).type == keys.front().value.type);
    }
}

void checkAccepted(const zephrender::LoadResult& result) {
    const zephrender::CheckedGraph& graph = result.graph;
    for (const zephrender::CheckedNode& node : graph.nodes) {
        check(!node.name.empty() && node.type != nullptr);
        for (const zephrender::ParamValue& param : node.params) {
            check(param.info != nullptr &&
                  node.type->findParam(param.info->utf8Name) == param.info);
            // The record the node would receive points into the value; reading it through the
            // record shows any dangling text or list to the sanitizers.
            const zephrender::ParameterRecord record(param.info->name, param.value);
            const _ZEPHParameter& r = record.record();
            check(r.name != nullptr && ZephString(r.name) == param.info->name);
            if (r.type == ZEPH_TYPE_STRING || r.type == ZEPH_TYPE_REFERENCE) {
                check(r.value.text != nullptr && ZephString(r.value.text) == param.value.text);
            } else if (r.type == ZEPH_TYPE_LIST) {
                check(r.count == param.value.list.size());
                for (size_t i = 0; i < r.count; ++i) {
                    check(r.value.list[i].type == param.value.list[i].type);
                }
            } else if (r.type == ZEPH_TYPE_ENUM) {
                check(r.enumIndex >= 0 && size_t(r.enumIndex) < param.info->enumValues.size());
            }
            if (param.track) {
                checkTrack(param);
            }
        }
        for (const zephrender::CheckedNode::Input& input : node.inputs) {
            check(input.node < graph.nodes.size());
        }
    }
    check(graph.output.empty() || graph.find(graph.output) < graph.nodes.size());
    // Every sound track is one the mixer can place: a path, times from 0 up, "out" after "in",
    // a volume from 0 up at every keyframe.
    for (const zephrender::AudioTrack& track : graph.audio) {
        check(!track.path.empty() && !track.file.empty());
        check(track.start >= 0 && track.in >= 0 && track.fadeIn >= 0 && track.fadeOut >= 0);
        check(!track.out || *track.out > track.in);
        check(track.volume >= 0);
        if (track.volumeTrack) {
            for (const zephrender::Keyframe& key : track.volumeTrack->keys) {
                check(key.value.type == ZEPH_TYPE_DECIMAL && key.value.decimal >= 0);
            }
        }
    }
    // No cycle: in the consumers-first order every node stands before each of its inputs.
    const size_t first = graph.output.empty() ? 0 : graph.find(graph.output);
    const std::vector<size_t> order = graph.consumersFirst(first);
    check(order.size() == graph.nodes.size());
    std::vector<size_t> position(graph.nodes.size(), graph.nodes.size());
    for (size_t i = 0; i < order.size(); ++i) {
        check(order[i] < graph.nodes.size() && position[order[i]] == graph.nodes.size());
        position[order[i]] = i;
    }
    for (size_t n = 0; n < graph.nodes.size(); ++n) {
        for (const zephrender::CheckedNode::Input& input : graph.nodes[n].inputs) {
            check(position[n] < position[input.node]);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    module();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zephrender::LoadContext context;
    context.fileName = kFileName;
    context.baseFolder = MOVFX_FUZZ_BASE_FOLDER;
    context.types = &module().types();
    context.check = runRegisteredCheck;
    // A folder without the fallback fonts, so that the font warnings are written too.
    context.fontsFolder = platform::toUtf16(MOVFX_FUZZ_BASE_FOLDER);

    const zephrender::LoadResult result =
        zephrender::loadGraph(std::string_view(reinterpret_cast<const char*>(data), size), context);

    check(result.errors.size() <= kMaxErrorLines);
    for (const std::string& line : result.errors) {
        check(startsWith(line, kFileName) && line.find('\n') == std::string::npos);
    }
    for (const std::string& line : result.warnings) {
        check(startsWith(line, std::string(kFileName) + ": warning: "));
    }
    if (result.ok()) {
        checkAccepted(result);
    }
    return 0;
}
