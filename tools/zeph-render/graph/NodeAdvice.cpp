/*
 * Turns a checked node into the form a module's advisor reads, asks the advisor, and hands its
 * answer back to the tool. Each question passes the type's GUID, and where the question is about a
 * node its parameters are first copied into a NodeValues by way of givenValue. A HostPlaces goes
 * along where the advisor may need something from the host, such as path expansion, an input's
 * picture size or the name of a type with a role. A type without an advisor gives the neutral
 * answer of each question: nullopt, zero, an empty result, kAsRead or false. The memory question
 * is the long one, since it is put again for every keyframe time and the answers are merged.
 */
#include "tools/zeph-render/graph/NodeAdvice.h"

#include <algorithm>

#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/graph/GraphChecks.h"
#include "tools/zeph-render/graph/Keyframes.h"

namespace zephrender {
namespace {

using movfx::advice::Advisor;
using movfx::advice::GivenValue;
using movfx::advice::HostPlaces;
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
    // Tracks are gathered one after another, and std::unique drops only neighbouring equals, so
    // the sort has to come first. Tracks with keys at 0, 2 and at 0, 1 give 0, 0, 1, 2 and then 0,
    // 1, 2. Times are compared exactly.
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());
    return times;
}

HostPlaces placesFor(const ZephString& baseFolder, const std::u16string& fontsFolder) {
    HostPlaces places;
    // The folder is captured by copy, because callers pass temporaries for it and the returned
    // HostPlaces outlives this call.
    places.expandPath = [baseFolder](const std::u16string& path) {
        return expandedPath(baseFolder, path);
    };
    places.fontsFolder = fontsFolder;
    return places;
}

}  // namespace

GivenValue givenValue(const ParamValue& param, const Value& value) {
    // The value comes apart from its parameter so that a single keyframe's value can be described
    // too; the parameter still decides whether it moves and whether the file gave it. The other
    // overload marks everything as given, so that flag is set again afterwards.
    GivenValue given = givenValue(value, param.track != nullptr);
    given.given = !param.fromDefault;
    return given;
}

GivenValue givenValue(const Value& value, bool moves) {
    GivenValue given;
    given.type = value.type;
    // An enumeration has no field of its own here: its index travels in `integer`, and `type`
    // tells the two apart.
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
        // A moving parameter is entered with its `value`, not with a keyframe's; memoryShareOf
        // builds its own NodeValues where the time matters.
        values.set(param.info->utf8Name, givenValue(param, param.value));
    }
    return values;
}

std::optional<movfx::advice::MemoryShare> memoryShareOf(const CheckedGraph& graph, size_t node,
                                                        const ZephString& baseFolder) {
    const CheckedNode& checked = graph.nodes[node];
    if (checked.type == nullptr || checked.type->advisor == nullptr) {
        return std::nullopt;
    }
    const Advisor* advisor = checked.type->advisor;
    HostPlaces places = placesFor(baseFolder, {});
    // An input's size is asked of its own module's advisor, without its inputs: no answer
    // depends on more than one level, and a graph's cycles are then harmless here.
    const HostPlaces inputPlaces = places;
    places.inputSize = [&graph, &checked,
                        &inputPlaces](std::string_view param) -> std::optional<PictureSize> {
        for (const CheckedNode::Input& input : checked.inputs) {
            const CheckedNode& below = graph.nodes[input.node];
            // An input of another parameter or one whose node has no type is passed over and the
            // search goes on, while a matching input without an advisor ends it with no answer.
            if (input.param != param || below.type == nullptr) {
                continue;
            }
            if (below.type->advisor == nullptr) {
                return std::nullopt;
            }
            return below.type->advisor->pictureSize(below.type->guid, nodeValues(below),
                                                    inputPlaces);
        }
        return std::nullopt;
    };
    const auto shareAt = [&](const NodeValues& values) {
        return advisor->memoryShare(checked.type->guid, values, places);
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
            // Values that do not move are entered again at every time, so the advisor sees the
            // complete node as it stands at `t`.
            values.set(param.info->utf8Name,
                       givenValue(param, param.track ? param.track->valueAt(t) : param.value));
        }
        const std::optional<movfx::advice::MemoryShare> share = shareAt(values);
        if (!share) {
            continue;
        }
        // The first question may have had no answer although a keyframe's values have one; that
        // one then becomes the starting point.
        if (!largest) {
            largest = share;
            continue;
        }
        // Taken before `largest` may be replaced, since the assignment would lose the earlier
        // peak. With neither share bounded, 100 bytes and 50 while making, followed by 200 and 10,
        // end as 200 bytes and 50 while making.
        const uint64_t passing = std::max(largest->whileMaking, share->whileMaking);
        // A share with a nonzero bound replaces one without, whatever their bytes, and is then
        // kept for the remaining keyframes; bytes are compared only while neither has a bound.
        if (largest->bound == 0 && (share->bound != 0 || share->bytes > largest->bytes)) {
            largest = share;
        }
        largest->whileMaking = passing;
    }
    return largest;
}

std::optional<movfx::advice::FileRefusal> fileRefusalOf(const TypeInfo& type,
                                                        const ZephString& path) {
    if (type.advisor == nullptr) {
        return std::nullopt;
    }
    return type.advisor->fileRefusal(type.guid, path);
}

uint64_t checkAheadBytesOf(const TypeInfo& type) {
    return type.advisor != nullptr ? type.advisor->checkAheadBytes(type.guid) : 0;
}

std::vector<movfx::advice::Warning> nodeWarningsOf(const CheckedNode& node,
                                                   const std::u16string& fontsFolder) {
    if (node.type == nullptr || node.type->advisor == nullptr) {
        return {};
    }
    return node.type->advisor->nodeWarnings(node.type->guid, nodeValues(node),
                                            placesFor({}, fontsFolder));
}

std::vector<movfx::advice::Warning> fontWarningsOf(
    const CheckedNode& node, const std::u16string& fontsFolder,
    const std::shared_ptr<movfx::advice::FallbackFontMemo>& memo) {
    if (node.type == nullptr || node.type->advisor == nullptr) {
        return {};
    }
    HostPlaces places = placesFor({}, fontsFolder);
    // The memo is shared between calls, so the fallback fonts found for one node can serve the
    // next one.
    places.fallbackFonts = memo;
    return node.type->advisor->fontWarnings(node.type->guid, nodeValues(node), places);
}

std::vector<movfx::advice::Warning> valueWarningsOf(const CheckedNode& node,
                                                    const std::string& param,
                                                    const GivenValue& value,
                                                    const TypeCatalog* types) {
    if (node.type == nullptr || node.type->advisor == nullptr) {
        return {};
    }
    HostPlaces places;
    places.typeName = node.type->name;
    // Gives an empty name when there is no catalogue or no type in it plays the role, so the
    // advisor has to expect one.
    places.typeWithRole = [types](movfx::advice::Role role) {
        const TypeInfo* type = types != nullptr ? typeWithRole(*types, role) : nullptr;
        return type != nullptr ? type->name : std::string();
    };
    return node.type->advisor->valueWarnings(node.type->guid, param, value, places);
}

std::string valueErrorOf(const TypeInfo& type, const std::string& param, const GivenValue& value) {
    return type.advisor != nullptr ? type.advisor->valueError(type.guid, param, value)
                                   : std::string();
}

movfx::ValueUse valueUseOf(const TypeInfo& type, const std::string& param) {
    return type.advisor != nullptr ? type.advisor->valueUse(type.guid, param)
                                   : movfx::ValueUse::kAsRead;
}

bool hasRole(const TypeInfo& type, movfx::advice::Role role) {
    return type.advisor != nullptr && type.advisor->hasRole(type.guid, role);
}

const TypeInfo* typeWithRole(const TypeCatalog& types, movfx::advice::Role role) {
    // The catalogue's order decides when several types play the same role.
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
        // Each {} takes the next quoted text. Once these run out a further {} is copied as it
        // stands, so "{} or {}" with one text keeps its second pair of braces. At the last
        // character compare sees one character and cannot match.
        if (warning.text.compare(at, 2, "{}") == 0 && next < warning.quoted.size()) {
            text += quote(warning.quoted[next++]);
            // Steps over the closing brace; the loop's own increment steps over the opening one.
            ++at;
        } else {
            text += warning.text[at];
        }
    }
    return text;
}

}  // namespace zephrender
