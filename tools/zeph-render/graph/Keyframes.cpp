#include "tools/zeph-render/graph/Keyframes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "host/zeph.h"
#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/graph/CheckedGraph.h"
#include "tools/zeph-render/graph/NodeAdvice.h"

namespace zephrender {
namespace {

// In the order of Shape's enumerators, since shapeOf casts an index of this table to a Shape. A
// new shape needs the same place in both, and a higher loop bound in shapeOf.
constexpr const char* kShapeNames[] = {"linear", "ease", "hold"};

// The match is exact, so "Ease" is refused like a number or a list; the caller then words the
// message with shapeError.
std::optional<Shape> shapeOf(const Json& json) {
    if (json.is_string()) {
        const std::string& name = json.get_ref<const std::string&>();
        for (size_t i = 0; i < 3; ++i) {
            if (name == kShapeNames[i]) {
                return static_cast<Shape>(i);
            }
        }
    }
    return std::nullopt;
}

// A similar name is suggested only for a string, as other JSON values have no spelling to compare.
std::string shapeError(const Json& json, Messages& messages) {
    std::string text = "expected \"linear\", \"ease\" or \"hold\", got " + describeJson(json);
    if (json.is_string()) {
        text += didYouMean(json.get_ref<const std::string&>(), {"linear", "ease", "hold"},
                           messages.suggestionSteps());
    }
    return text;
}

// Where the segment ending at b stands at t (a.time <= t < b.time), from 0 to 1.
double progress(const Keyframe& a, const Keyframe& b, double t) {
    // A track's times strictly increase, so the divisor is above zero: between keyframes at 0 and
    // 2.5, t = 1 gives 0.4.
    double u = (t - a.time) / (b.time - a.time);
    // Keyframes farther apart than the largest double make both differences infinite, and their
    // quotient not a number: such a segment counts as just begun.
    if (!(u >= 0.0)) {
        u = 0.0;
    } else if (u > 1.0) {
        u = 1.0;
    }
    switch (b.shape) {
        case Shape::kEase:
            // For example u = 0.25 gives 0.0625 * 2.5 = 0.15625, and u = 0.5 gives 0.5.
            return u * u * (3.0 - 2.0 * u);  // smoothstep: no speed at either end
        // The value of a stays for the whole segment; the jump comes at b.time, where valueAt
        // takes b itself as the keyframe to start from.
        case Shape::kHold:
            return 0.0;
        default:
            return u;
    }
}

// Compares every field whatever the type, and decimals exactly, so the slightest move counts as a
// change in Animation::apply.
bool sameValue(const Value& a, const Value& b) {
    return a.type == b.type && a.integer == b.integer && a.decimal == b.decimal &&
           a.boolean == b.boolean && a.enumIndex == b.enumIndex && a.text == b.text;
}

}  // namespace

bool movesSmoothly(const ParamInfo& param) {
    return param.type == ZEPH_TYPE_INTEGER || param.type == ZEPH_TYPE_DECIMAL;
}

bool canMove(const ParamInfo& param) {
    switch (param.type) {
        case ZEPH_TYPE_INTEGER:
        case ZEPH_TYPE_DECIMAL:
        case ZEPH_TYPE_BOOLEAN:
        case ZEPH_TYPE_STRING:
        case ZEPH_TYPE_REFERENCE:
        case ZEPH_TYPE_ENUM:
            return true;
        default:
            return false;
    }
}

// "interpolation" alone is enough, so that readTrack gets the object and can say that "keyframes"
// is missing.
bool isKeyframes(const Json& json) {
    return json.is_object() && (json.contains("keyframes") || json.contains("interpolation"));
}

// Needs at least one keyframe; readTrack refuses an empty list.
Value Track::valueAt(double t) const {
    // The last keyframe at or before t; before the first (and at a t that is not a number), the
    // first. Found by binary search: a track may hold millions of keyframes, and every frame asks.
    size_t k = 0;
    if (t >= keys.front().time) {
        // The first keyframe is known to be at or before t, so the search starts at the second and
        // k cannot fall below 0. With times 0, 2.5 and 4, t = 3 finds the third keyframe, and k
        // becomes 1.
        const auto after =
            std::upper_bound(keys.begin() + 1, keys.end(), t,
                             [](double time, const Keyframe& key) { return time < key.time; });
        k = static_cast<size_t>(after - keys.begin()) - 1;
    }
    const Keyframe& a = keys[k];
    if (k + 1 == keys.size() || t < a.time) {
        return a.value;
    }
    const Keyframe& b = keys[k + 1];
    // Starts as a copy of the earlier keyframe's value, which is already the answer for the types
    // that move in steps; only the number is replaced below.
    Value value = a.value;
    const double s = progress(a, b, t);
    if (a.value.type == ZEPH_TYPE_DECIMAL) {
        value.decimal = a.value.decimal + (b.value.decimal - a.value.decimal) * s;
    } else if (a.value.type == ZEPH_TYPE_INTEGER) {
        // Rounded to the nearest integer, halves away from zero, so that a move and its mirror
        // image (0 to 400, 0 to -400) give the same steps. It stays between the two ends.
        const double exact = a.value.integer + (double(b.value.integer) - a.value.integer) * s;
        // Halfway from 0 to 5, 2.5 becomes 3; from 0 to -5, -2.5 becomes -3. The difference is
        // taken in double because that of two int32 values may not fit an int32.
        value.integer = static_cast<int32_t>(std::round(exact));
    }
    return value;
}

namespace {

// What every keyframe of one track is read against.
struct TrackReading {
    const TypeInfo* type;
    const ParamInfo& param;
    const std::string& where;
    ValueConverter& values;
    Messages& messages;
    Shape fallback;  // the shape of the keyframes that give none
    bool smooth;     // movesSmoothly(param)
};

// The moving value's own keys besides "keyframes": its "interpolation", the shape its keyframes
// take unless they give one (`shapeGiven`: one other than "hold"). false when a key is refused.
bool readTrackKeys(const Json& json, const std::string& where, Messages& messages, Shape& fallback,
                   bool& shapeGiven) {
    bool ok = true;
    for (const auto& [key, value] : json.items()) {
        if (key == "interpolation") {
            if (const auto shape = shapeOf(value)) {
                fallback = *shape;
                shapeGiven = *shape != Shape::kHold;
            } else {
                messages.error(where + ", \"interpolation\"", shapeError(value, messages));
                ok = false;
            }
        } else if (key != "keyframes") {
            messages.error(where, "unknown key " + quote(key) + " in a moving value" +
                                      didYouMean(key, {"keyframes", "interpolation"},
                                                 messages.suggestionSteps()) +
                                      "; it has \"keyframes\" and may have \"interpolation\"");
            ok = false;
        }
    }
    return ok;
}

// A keyframe's value, of the parameter's type and one the node takes; null after a message.
std::optional<Value> readKeyValue(const Json& given, const std::string& here,
                                  const TrackReading& r) {
    std::optional<Value> value = r.values.convert(given, r.param, here);
    if (given.is_object()) {
        // A typed value would let a keyframe's type differ from its neighbours'.
        if (value) {
            r.messages.error(here, "a keyframe's value is of the parameter's type (" +
                                       describeType(r.param) + "), not a typed value");
        }
        value.reset();
    }
    if (!value) {
        return std::nullopt;
    }
    if (const std::string error =
            r.type != nullptr ? valueErrorOf(*r.type, r.param.utf8Name, givenValue(*value, true))
                              : std::string();
        !error.empty()) {
        r.messages.error(here, error);
        return std::nullopt;
    }
    return value;
}

// The keyframe `index` (from 1) of the list, added to the track when its time holds; false when
// any of it is refused.
bool readKeyframe(const Json& item, size_t index, const TrackReading& r, Track& track) {
    const std::string here = r.where + ", keyframe " + std::to_string(index);
    if (!item.is_array() || item.size() < 2 || item.size() > 3) {
        r.messages.error(here,
                         "a keyframe is [TIME, VALUE] or [TIME, VALUE, \"ease\"], not " +
                             describeJson(item) +
                             (item.is_array() ? " of " + std::to_string(item.size()) + " elements"
                                              : std::string()));
        return false;
    }
    bool ok = true;
    Keyframe key;
    key.shape = r.fallback;
    const Json& time = item[0];
    if (!time.is_number() || !std::isfinite(time.get<double>())) {
        r.messages.error(here, "the time must be a number of seconds, got " + describeJson(time));
        ok = false;
    } else {
        key.time = time.get<double>();
        if (!track.keys.empty() && !(key.time > track.keys.back().time)) {
            r.messages.error(here, "the time " + formatDecimal(key.time) +
                                       " does not come after the time of keyframe " +
                                       std::to_string(index - 1) + " (" +
                                       formatDecimal(track.keys.back().time) +
                                       "); the times must increase");
            ok = false;
        }
    }
    std::optional<Value> value = readKeyValue(item[1], here, r);
    ok = ok && value.has_value();
    if (item.size() == 3) {
        if (const auto shape = shapeOf(item[2])) {
            key.shape = *shape;
            if (!r.smooth && *shape != Shape::kHold) {
                r.messages.error(here, "a " + describeType(r.param) +
                                           " value moves in steps only; give \"hold\" or "
                                           "leave the shape out");
                ok = false;
            }
        } else {
            r.messages.error(here, shapeError(item[2], r.messages));
            ok = false;
        }
    }
    if (!r.smooth) {
        key.shape = Shape::kHold;
    }
    if (value) {
        key.value = std::move(*value);
    }
    // A keyframe whose time was refused still keeps its place, so that later keyframes are
    // compared with the last good time.
    if (time.is_number() && std::isfinite(time.get<double>()) &&
        (track.keys.empty() || key.time > track.keys.back().time)) {
        track.keys.push_back(std::move(key));
    }
    return ok;
}

}  // namespace

std::optional<Track> readTrack(const Json& json, const TypeInfo* type, const ParamInfo& param,
                               const std::string& where, ValueConverter& values,
                               Messages& messages) {
    if (!canMove(param)) {
        messages.error(where, "a parameter of type " + describeType(param) + " cannot move");
        return std::nullopt;
    }
    Shape fallback = Shape::kLinear;
    bool shapeGiven = false;
    bool ok = readTrackKeys(json, where, messages, fallback, shapeGiven);
    const auto list = json.find("keyframes");
    if (list == json.end()) {
        messages.error(where, "a moving value needs \"keyframes\": [[TIME, VALUE], ...]");
        return std::nullopt;
    }
    if (!list->is_array() || list->empty()) {
        messages.error(
            where, "\"keyframes\" must be an array of at least one [TIME, VALUE], not " +
                       (list->is_array() ? std::string("an empty array") : describeJson(*list)));
        return std::nullopt;
    }
    const bool smooth = movesSmoothly(param);
    if (shapeGiven && !smooth) {
        messages.error(where + ", \"interpolation\"",
                       "a " + describeType(param) +
                           " value moves in steps only; give \"hold\" or leave it out");
        ok = false;
    }
    const TrackReading reading{type, param, where, values, messages, fallback, smooth};
    Track track;
    size_t index = 0;
    for (const Json& item : *list) {
        ok = readKeyframe(item, ++index, reading, track) && ok;
    }
    if (!ok) {
        return std::nullopt;
    }
    return track;
}

// Turns the graph's inputs around: each node lists its sources, while apply needs the consumers of
// a source. A node that uses one source twice is listed twice, which the marks in apply absorb.
Animation::Animation(const CheckedGraph& graph) : consumers_(graph.nodes.size()) {
    for (size_t n = 0; n < graph.nodes.size(); ++n) {
        const CheckedNode& node = graph.nodes[n];
        for (const CheckedNode::Input& input : node.inputs) {
            consumers_[input.node].push_back(n);
        }
        for (const ParamValue& param : node.params) {
            if (param.track) {
                // The parameter's checked value is taken as what the live node holds, so the first
                // apply sets nothing that already matches it.
                moving_.push_back({n, param.info->name, param.track, param.value});
            }
        }
    }
}

std::vector<size_t> Animation::apply(double t, const std::function<VideoObject*(size_t)>& nodeAt) {
    // Shared by all the moving parameters of this call, so a node reached from several of them is
    // returned once.
    std::vector<bool> marked(consumers_.size(), false);
    std::vector<size_t> cleanup;
    for (Moving& moving : moving_) {
        Value value = moving.track->valueAt(t);
        if (sameValue(value, moving.current)) {
            continue;
        }
        // Stored before the node is set, so that the record is built from the name and value kept
        // in moving_ and the next call compares with them.
        moving.current = std::move(value);
        const ParameterRecord record(moving.name, moving.current);
        nodeAt(moving.node)->setParameter(record.record());
        // The node and, transitively, every node that consumes its pictures.
        std::vector<size_t> stack{moving.node};
        // If a feeds b and c, and both feed d, then d is pushed twice but listed once; the mark
        // also stops the walk from going over the same branch again.
        while (!stack.empty()) {
            const size_t node = stack.back();
            stack.pop_back();
            if (marked[node]) {
                continue;
            }
            marked[node] = true;
            cleanup.push_back(node);
            for (size_t consumer : consumers_[node]) {
                stack.push_back(consumer);
            }
        }
    }
    return cleanup;
}

}  // namespace zephrender
