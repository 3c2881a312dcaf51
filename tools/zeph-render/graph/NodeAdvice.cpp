#include "tools/zeph-render/graph/NodeAdvice.h"

#include <algorithm>

#include "advice/ModuleAdvisors.h"
#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/graph/GraphChecks.h"
#include "tools/zeph-render/graph/Keyframes.h"

namespace zephrender {
namespace {

using movfx::advice::Advisor;
using movfx::advice::GivenValue;
using movfx::advice::HostPlaces;
using movfx::advice::moduleAdvisors;
using movfx::advice::NodeValues;
using movfx::advice::PictureSize;

// The times of every keyframe of the node's moving values, each once, in order.
std::vector<double> keyframeTimes(const CheckedNode& node) {
    std::vector<double> times;
    for (const ParamValue& param : node.params) {
        if (param.track) {
            for (const Keyframe& key : param.track->keys) {
                times.push_back(key.time);
            }
        }
    }
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    return times;
}

HostPlaces placesFor(const ZephString& baseFolder, const std::u16string& fontsFolder) {
    HostPlaces places;
    places.expandPath = [baseFolder](const std::u16string& path) {
        return expandedPath(baseFolder, path);
    };
    places.fontsFolder = fontsFolder;
    return places;
}

}  // namespace

GivenValue givenValue(const ParamValue& param, const Value& value) {
    GivenValue given = givenValue(value, param.track != nullptr);
    given.given = !param.fromDefault;
    return given;
}

GivenValue givenValue(const Value& value, bool moves) {
    GivenValue given;
    given.type = value.type;
    given.integer = value.type == ZEPH_TYPE_ENUM ? value.enumIndex : value.integer;
    given.decimal = value.decimal;
    given.boolean = value.boolean;
    given.text = value.text;
    given.given = true;
    given.moves = moves;
    return given;
}

NodeValues nodeValues(const CheckedNode& node) {
    NodeValues values;
    for (const ParamValue& param : node.params) {
        values.set(param.info->utf8Name, givenValue(param, param.value));
    }
    return values;
}

std::optional<movfx::advice::MemoryShare> memoryShareOf(const CheckedGraph& graph, size_t node,
                                                        const ZephString& baseFolder) {
    const CheckedNode& checked = graph.nodes[node];
    if (checked.type == nullptr) {
        return std::nullopt;
    }
    HostPlaces places = placesFor(baseFolder, {});
    // An input's size is asked of its own advisors, without its inputs: no answer depends on
    // more than one level, and a graph's cycles are then harmless here.
    const HostPlaces inputPlaces = places;
    places.inputSize = [&graph, &checked,
                        &inputPlaces](std::string_view param) -> std::optional<PictureSize> {
        for (const CheckedNode::Input& input : checked.inputs) {
            const CheckedNode& below = graph.nodes[input.node];
            if (input.param != param || below.type == nullptr) {
                continue;
            }
            const NodeValues values = nodeValues(below);
            for (const Advisor* advisor : moduleAdvisors()) {
                if (const std::optional<PictureSize> size =
                        advisor->pictureSize(below.type->guid, values, inputPlaces)) {
                    return size;
                }
            }
            return std::nullopt;
        }
        return std::nullopt;
    };
    const auto shareAt =
        [&](const NodeValues& values) -> std::optional<movfx::advice::MemoryShare> {
        for (const Advisor* advisor : moduleAdvisors()) {
            if (std::optional<movfx::advice::MemoryShare> share =
                    advisor->memoryShare(checked.type->guid, values, places)) {
                return share;
            }
        }
        return std::nullopt;
    };
    // A node whose values move holds what its values at each time make, one picture at a time
    // (a keyframed "path" each of its files): the values at every keyframe's time are asked,
    // and the largest share counts, with the largest passing memory of any. One moving number
    // lies between its keyframes' values, so its largest share is at a keyframe; two moving at
    // once in opposite ways (a width growing while the height shrinks) may give a larger
    // picture between keyframes, which this does not look for.
    std::optional<movfx::advice::MemoryShare> largest = shareAt(nodeValues(checked));
    for (const double t : keyframeTimes(checked)) {
        NodeValues values;
        for (const ParamValue& param : checked.params) {
            values.set(param.info->utf8Name,
                       givenValue(param, param.track ? param.track->valueAt(t) : param.value));
        }
        const std::optional<movfx::advice::MemoryShare> share = shareAt(values);
        if (!share) {
            continue;
        }
        if (!largest) {
            largest = share;
            continue;
        }
        const uint64_t passing = std::max(largest->whileMaking, share->whileMaking);
        if (largest->bound == 0 && (share->bound != 0 || share->bytes > largest->bytes)) {
            largest = share;
        }
        largest->whileMaking = passing;
    }
    return largest;
}

std::optional<movfx::advice::FileRefusal> fileRefusalOf(const TypeInfo& type,
                                                        const ZephString& path) {
    for (const Advisor* advisor : moduleAdvisors()) {
        if (std::optional<movfx::advice::FileRefusal> refusal =
                advisor->fileRefusal(type.guid, path)) {
            return refusal;
        }
    }
    return std::nullopt;
}

uint64_t checkAheadBytesOf(const TypeInfo& type) {
    for (const Advisor* advisor : moduleAdvisors()) {
        if (const uint64_t bytes = advisor->checkAheadBytes(type.guid)) {
            return bytes;
        }
    }
    return 0;
}

std::vector<movfx::advice::Warning> nodeWarningsOf(const CheckedNode& node,
                                                   const std::u16string& fontsFolder) {
    std::vector<movfx::advice::Warning> warnings;
    if (node.type == nullptr) {
        return warnings;
    }
    const NodeValues values = nodeValues(node);
    const HostPlaces places = placesFor({}, fontsFolder);
    for (const Advisor* advisor : moduleAdvisors()) {
        for (movfx::advice::Warning& warning :
             advisor->nodeWarnings(node.type->guid, values, places)) {
            warnings.push_back(std::move(warning));
        }
    }
    return warnings;
}

std::vector<movfx::advice::Warning> fontWarningsOf(
    const CheckedNode& node, const std::u16string& fontsFolder,
    const std::shared_ptr<movfx::advice::FallbackFontMemo>& memo) {
    std::vector<movfx::advice::Warning> warnings;
    if (node.type == nullptr) {
        return warnings;
    }
    const NodeValues values = nodeValues(node);
    HostPlaces places = placesFor({}, fontsFolder);
    places.fallbackFonts = memo;
    for (const Advisor* advisor : moduleAdvisors()) {
        for (movfx::advice::Warning& warning :
             advisor->fontWarnings(node.type->guid, values, places)) {
            warnings.push_back(std::move(warning));
        }
    }
    return warnings;
}

std::vector<movfx::advice::Warning> valueWarningsOf(const CheckedNode& node,
                                                    const std::string& param,
                                                    const GivenValue& value,
                                                    const TypeCatalog* types) {
    std::vector<movfx::advice::Warning> warnings;
    if (node.type == nullptr) {
        return warnings;
    }
    HostPlaces places;
    places.typeName = node.type->name;
    places.typeWithRole = [types](movfx::advice::Role role) {
        const TypeInfo* type = types != nullptr ? typeWithRole(*types, role) : nullptr;
        return type != nullptr ? type->name : std::string();
    };
    for (const Advisor* advisor : moduleAdvisors()) {
        for (movfx::advice::Warning& warning :
             advisor->valueWarnings(node.type->guid, param, value, places)) {
            warnings.push_back(std::move(warning));
        }
    }
    return warnings;
}

std::string valueErrorOf(const TypeInfo& type, const std::string& param, const GivenValue& value) {
    for (const Advisor* advisor : moduleAdvisors()) {
        if (std::string error = advisor->valueError(type.guid, param, value); !error.empty()) {
            return error;
        }
    }
    return {};
}

movfx::ValueUse valueUseOf(const TypeInfo& type, const std::string& param) {
    for (const Advisor* advisor : moduleAdvisors()) {
        if (const movfx::ValueUse use = advisor->valueUse(type.guid, param);
            use != movfx::ValueUse::kAsRead) {
            return use;
        }
    }
    return movfx::ValueUse::kAsRead;
}

bool hasRole(const TypeInfo& type, movfx::advice::Role role) {
    for (const Advisor* advisor : moduleAdvisors()) {
        if (advisor->hasRole(type.guid, role)) {
            return true;
        }
    }
    return false;
}

const TypeInfo* typeWithRole(const TypeCatalog& types, movfx::advice::Role role) {
    for (const TypeInfo& type : types.types()) {
        if (hasRole(type, role)) {
            return &type;
        }
    }
    return nullptr;
}

std::string warningPlace(const CheckedNode& node, const movfx::advice::Warning& warning) {
    return at(node.name, warning.param);
}

std::string warningText(const movfx::advice::Warning& warning) {
    std::string text;
    size_t next = 0;
    for (size_t at = 0; at < warning.text.size(); ++at) {
        if (warning.text.compare(at, 2, "{}") == 0 && next < warning.quoted.size()) {
            text += quote(warning.quoted[next++]);
            ++at;
        } else {
            text += warning.text[at];
        }
    }
    return text;
}

}  // namespace zephrender
