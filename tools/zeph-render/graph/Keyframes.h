// Moving parameters: a parameter given as keyframes in a graph file, read and checked into a
// track, a track's value at a time, and the animation that sets the values on the live nodes
// before each frame.
//
// In a graph file: "left": {"keyframes": [[0, 0], [2.5, -400, "ease"]], "interpolation": "hold"}.
// Each keyframe is [TIME, VALUE] or [TIME, VALUE, SHAPE]; SHAPE is how the value goes from the
// previous keyframe to this one: "linear", "ease" (slow at both ends) or "hold" (the previous
// value stays until this keyframe's time). "interpolation" gives the shape of every keyframe
// that names none (default "linear").
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/graph/ValueConversion.h"

class VideoObject;

namespace zephrender {

struct CheckedGraph;

enum class Shape { kLinear, kEase, kHold };

struct Keyframe {
    double time = 0.0;
    Value value;
    Shape shape = Shape::kLinear;  // how the value comes here from the previous keyframe
};

// The keyframes of one parameter: at least one, times finite and strictly increasing.
struct Track {
    std::vector<Keyframe> keys;
    // The value at t: the first keyframe's before it, the last one's after it. Integers and
    // decimals follow the shapes; every other type takes the value of the last keyframe passed.
    Value valueAt(double t) const;
};

// Integer and decimal parameters move smoothly; the others in steps.
bool movesSmoothly(const ParamInfo& param);
// Parameters that can be given as keyframes: every type a graph file can give but lists.
bool canMove(const ParamInfo& param);

// Whether a parameter's JSON value is meant as keyframes (an object with "keyframes" or
// "interpolation"), not a plain or typed value.
bool isKeyframes(const Json& json);

// Reads and checks a keyframes object of `param`; where it is a node's, of type `type`, each
// keyframe's value is judged by the node's module as well (NodeAdvice.h); `type` is null for a
// track of no node (a sound's volume). Every fault is reported to `messages` at `where`
// (", keyframe N" added where it is about one keyframe), and nullopt returned.
std::optional<Track> readTrack(const Json& json, const TypeInfo* type, const ParamInfo& param,
                               const std::string& where, ValueConverter& values,
                               Messages& messages);

// The moving parameters of a graph, set on the live nodes before each frame.
class Animation {
public:
    explicit Animation(const CheckedGraph& graph);
    bool empty() const { return moving_.empty(); }

    // Sets on the live nodes (nodeAt(index)) every moving parameter whose value at t differs
    // from the one they hold, and returns the nodes to clean up so that no cache shows a stale
    // value: the changed nodes and every node that consumes their pictures, directly or not, in
    // no particular order (LiveGraph::cleanup orders them, consumers first). Empty when nothing
    // changed. The live nodes must hold the values at t = 0 to begin with, as LiveGraph::build
    // gives them.
    std::vector<size_t> apply(double t, const std::function<VideoObject*(size_t)>& nodeAt);

private:
    struct Moving {
        size_t node;
        ZephString name;
        std::shared_ptr<const Track> track;
        Value current;  // the value the live node holds
    };
    std::vector<Moving> moving_;
    std::vector<std::vector<size_t>> consumers_;  // for each node, the nodes that reference it
};

}  // namespace zephrender
