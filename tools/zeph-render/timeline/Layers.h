// One layer of a scene: its node, inline or named, and the VOLayer nodes that size and place it
// on the canvas by the layer's own keys.
#pragma once

#include <string>

#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/timeline/Timeline.h"

namespace zephrender {

struct LayerContext {
    std::string where;   // "timeline, scene 1, layer 2", for messages
    std::string name;    // "scene 1 layer 2": the layer's nodes are named from it
    double sceneStart;   // when the scene first shows, in the film's time
    double sceneLength;  // the scene's duration
    // How far into the scene its piece between the transitions starts: a transition shows the
    // first picture of that piece, so a clip of the scene starts there too.
    double sceneLead;
    double sceneTrail;  // the transition out of the scene
    int canvasWidth, canvasHeight;
    const Json* named;  // the file's "nodes", or nullptr
    const TimelineTypes* types;
    const ClipSound* clipSound;
    Json* tracks;  // the film's "audio" list, which a clip's sound joins
};

// Adds the layer's nodes to `nodes`; the name of the node that stands for the placed layer, or
// empty after an error.
std::string expandLayer(const Json& layer, const LayerContext& context, Json& nodes,
                        Messages& messages);

// Whether the modules have `type`, which the timeline expands `purpose` into; otherwise an error
// at `where` says so (a build without the media module has no VOLayer, for one).
bool hasTypeFor(const TimelineTypes& types, const char* type, const std::string& purpose,
                const std::string& where, Messages& messages);

// The clip node type, whose "in", "out" and "speed" a timeline reads.
constexpr const char* kClipType = "VOVideoFile";

// A number for the expanded graph: a whole number written as one ("3", not "3.0").
Json jsonNumber(double value);

// `value` with the times of its keyframes moved by `by` seconds; other values as they are.
Json shiftKeyframes(const Json& value, double by);

}  // namespace zephrender
