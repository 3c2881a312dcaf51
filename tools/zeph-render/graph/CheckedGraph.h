// A checked graph as the loader returns it: the nodes, their values and their references.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/zeph-render/graph/AudioTracks.h"
#include "tools/zeph-render/graph/Keyframes.h"
#include "tools/zeph-render/graph/ValueConversion.h"
#include "tools/zeph-render/modules/Modules.h"
#include "tools/zeph-render/timeline/Timeline.h"

namespace zephrender {

struct ParamValue {
    const ParamInfo* info = nullptr;
    Value value;  // for a moving parameter, its value at t = 0
    bool fromDefault = false;
    std::shared_ptr<const Track> track;  // set when the parameter moves
};

struct CheckedNode {
    std::string name;
    const TypeInfo* type = nullptr;
    std::vector<ParamValue> params;  // the file's parameters in file order, then the defaults
    // The nodes this node references, by index into CheckedGraph::nodes, with the parameter.
    struct Input {
        size_t node;
        std::string param;
    };
    std::vector<Input> inputs;

    // The parameter of that name as the node will hold it (the last one given), or null.
    const ParamValue* param(std::string_view paramName) const;
};

// Appends to `order` every node that `start` reaches and `seen` does not mark yet, each after
// all the nodes it references (a post-order walk along the inputs, without recursion: the graph
// may be deep), and marks them. The marks keep the walk finite even on a cycle.
void appendInputsFirst(const std::vector<CheckedNode>& nodes, size_t start, std::vector<bool>& seen,
                       std::vector<size_t>& order);

struct CheckedGraph {
    std::vector<CheckedNode> nodes;  // in file order
    std::string output;              // empty when the file names none
    std::string baseFolder;          // the folder relative paths are resolved against
    std::vector<AudioTrack> audio;   // the "audio" tracks, in file order
    std::optional<double> loudness;  // "audio"'s "normalize": the mix's target, LUFS
    std::optional<double> fps;       // the "canvas" frame rate, which --fps overrides
    // A graph made from a timeline: where each scene shows in the output's time.
    std::vector<TimelineScene> scenes;
    // Index of the node of that name, or nodes.size().
    size_t find(std::string_view name) const;
    // Every node once, each before the nodes it references: consumers before their inputs.
    // The walk starts from the node `first` (the one rendered), then takes the rest in file order.
    std::vector<size_t> consumersFirst(size_t first) const;
};

}  // namespace zephrender
