// A timeline: the edit a video maker writes (scenes of layers, transitions between them) and the
// node graph it stands for. A graph file that holds "timeline" is expanded here into the plain
// graph ("canvas", "nodes", "output", "audio") before it is loaded, so that every check, warning
// and message about it is the one a graph written by hand gets.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/zeph-render/base/Base.h"
// This header is the timeline room's door: the slideshow comes with it.
#include "tools/zeph-render/timeline/Slideshow.h"

namespace zephrender {

// What the timeline needs to know of a node type a layer names: the keys its node may hold (its
// parameters, and a colour string where the graph takes one), and whether it
// draws at a size of its own (integer "width" and "height" parameters, which the layer's size
// fills); nullopt for a type the modules do not have, which the load then reports.
struct TimelineType {
    std::vector<std::string> params;
    bool sized = false;
};
using TimelineTypes = std::function<std::optional<TimelineType>(const std::string& name)>;

// Whether a clip's file, named as the graph file names it, has sound; empty: clips bring none
// (the sound is left out, or the build reads no video files).
using ClipSound = std::function<bool(const std::string& path)>;

// How long a clip of the type (a layer's "type"), named as the graph file names it, lasts from
// its start to its end; nullopt when it cannot be read. Empty: a clip's length is known only
// from its "out".
using ClipLength =
    std::function<std::optional<double>(const std::string& type, const std::string& path)>;

// Where a scene shows in the film: from the start of the transition into it to the end of the one
// out of it, in seconds of the film (the graph's output).
struct TimelineScene {
    double start = 0, end = 0;
};

// Whether the graph file's top level holds a timeline.
bool hasTimeline(const Json& root);

// The graph the timeline of `root` stands for; nullopt after errors, reported in `messages`.
// `scenes`, when given, gets the scenes' spans.
std::optional<Json> expandTimeline(const Json& root, const TimelineTypes& types, Messages& messages,
                                   const ClipSound& clipSound = {},
                                   const ClipLength& clipLength = {},
                                   std::vector<TimelineScene>* scenes = nullptr);

// Where in the timeline of `root` a load message is about: the keys and array places ("#2": the
// third element) that lead to the key it names, or to the first key of the scene, transition or
// layer it names; nullopt for a message about no place of the timeline. The messages are the
// timeline's own ("timeline, scene 2, layer 1, ...") and those about the nodes it made
// ("node "scene 2 layer 1 placed", parameter "x": ...").
std::optional<std::vector<std::string>> timelinePlace(const Json& root, std::string_view message);

// A value on one line with a space after each comma and colon: {"type": "VOLayer", "x": 12}.
std::string compactJson(const Json& value);

// The graph as a person reads it: one node a line, valid input itself.
std::string writeGraph(const Json& graph);

}  // namespace zephrender
