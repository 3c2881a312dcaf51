#include "tools/zeph-render/timeline/Timeline.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include "colour/ColourStrings.h"
#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/timeline/Layers.h"
#include "tools/zeph-render/timeline/Transitions.h"

namespace zephrender {
namespace {

const std::vector<std::string> kTopKeys = {"timeline", "canvas", "nodes", "audio"};
const std::vector<std::string> kSceneKeys = {"duration", "layers"};
const std::vector<std::string> kTransitionKeys = {"transition", "duration", "color",
                                                  "easing",     "softness", "center"};

// Why `value` is no colour a dip can go through (colour/ColourStrings.h, opaque); empty when
// it is one.
std::string dipColourProblem(const Json& value) {
    if (!value.is_string()) {
        return "expected a colour string, got " + describeJson(value);
    }
    const std::string& text = value.get_ref<const std::string&>();
    const std::optional<movfx::Colour> colour = movfx::parseColour(text);
    if (!colour) {
        return movfx::colourProblem(text);
    }
    return colour->alpha == 255 ? std::string()
                                : "a dip goes through an opaque colour, got " + describeJson(value);
}

// The length of a clip node's piece ("in" to "out", at "speed"), which gives a scene its length;
// without an "out", to the clip's end, asked of `clipLength`.
std::optional<double> clipPiece(const Json& node, const ClipLength& clipLength);

struct Scene {
    std::string where;
    const Json* body = nullptr;
    double duration = 0;
    // The transition into the next scene, and its length (0: none, or a cut).
    const TransitionKind* out = nullptr;
    const Json* outBody = nullptr;
    double outLength = 0;
    double inLength = 0;
    double start = 0;  // in the film's time: where the transition into it starts
};

class TimelineExpansion {
public:
    TimelineExpansion(const Json& root, const TimelineTypes& types, Messages& messages,
                      const ClipSound& clipSound, const ClipLength& clipLength)
        : root_(root),
          types_(types),
          messages_(messages),
          clipSound_(clipSound),
          clipLength_(clipLength) {}

    std::optional<Json> run() {
        checkKeys(root_, kTopKeys, "",
                  "; a timeline file has \"timeline\" and may have \"canvas\", \"nodes\" and "
                  "\"audio\" (the timeline is the film: it has no \"output\")");
        readCanvas();
        readItems();
        if (messages_.hasErrors()) {
            return std::nullopt;
        }
        placeScenes();
        Json graph = Json::object();
        if (const auto canvas = root_.find("canvas"); canvas != root_.end()) {
            graph["canvas"] = *canvas;
        }
        Json nodes = Json::object();
        if (const auto named = root_.find("nodes"); named != root_.end()) {
            if (!named->is_object()) {
                messages_.error("",
                                "\"nodes\" must be an object that maps each node name to its "
                                "node, not " +
                                    describeJson(*named));
                return std::nullopt;
            }
            nodes = *named;
        }
        // The file's own tracks first, then the clips' sound.
        const auto audio = root_.find("audio");
        tracks_ = audio != root_.end() ? *audio : Json::array();
        std::string output = buildFilm(nodes);
        graph["nodes"] = std::move(nodes);
        graph["output"] = std::move(output);
        if (audio != root_.end() || !tracks_.empty()) {
            graph["audio"] = std::move(tracks_);
        }
        if (messages_.hasErrors()) {
            return std::nullopt;
        }
        return graph;
    }

    std::vector<TimelineScene> sceneSpans() const {
        std::vector<TimelineScene> spans;
        for (const Scene& scene : scenes_) {
            spans.push_back({scene.start, scene.start + scene.duration});
        }
        return spans;
    }

private:
    // `where` empty: the top level.
    void checkKeys(const Json& object, const std::vector<std::string>& keys,
                   const std::string& where, const std::string& after) {
        for (const auto& item : object.items()) {
            if (std::find(keys.begin(), keys.end(), item.key()) == keys.end()) {
                messages_.error(
                    where, "unknown key " + quote(item.key()) +
                               (where.empty() ? " at the top level" : "") +
                               didYouMean(item.key(), keys, messages_.suggestionSteps()) + after);
            }
        }
    }

    void readCanvas() {
        const auto canvas = root_.find("canvas");
        const auto side = [&](const char* key) {
            const auto given = canvas->find(key);
            // The loader's own reading of the canvas names what is wrong with a side.
            return given != canvas->end() && given->is_number_integer() && *given > 0 &&
                           *given <= std::numeric_limits<int32_t>::max()
                       ? given->get<int>()
                       : 0;
        };
        if (canvas != root_.end() && canvas->is_object()) {
            width_ = side("width");
            height_ = side("height");
        }
        if (width_ == 0 || height_ == 0) {
            messages_.error("",
                            "a timeline needs the film's size: \"canvas\": {\"width\": W, "
                            "\"height\": H}, both whole numbers of pixels above 0");
        }
    }

    // A duration in seconds, a number not below 0; nullopt after an error.
    std::optional<double> duration(const Json& body, const std::string& where) {
        const auto given = body.find("duration");
        if (given == body.end()) {
            messages_.error(where, "has no \"duration\" (seconds)" +
                                       std::string(body.contains("layers")
                                                       ? ", and no clip whose length is known to "
                                                         "last as long as"
                                                       : ""));
            return std::nullopt;
        }
        if (!given->is_number() || !std::isfinite(given->get<double>()) || *given < 0) {
            messages_.error(where + ", \"duration\"",
                            "expected seconds, a number not below 0, got " + describeJson(*given));
            return std::nullopt;
        }
        return given->get<double>();
    }

    // A scene without a duration lasts as long as its longest clip's piece: (out - in) / speed,
    // where a clip without an "out" ends where its file does.
    // A layer's node: the one of "nodes" it names, or the layer itself, inline.
    const Json& nodeOf(const Json& layer) const {
        const auto named = root_.find("nodes");
        if (layer.is_object() && layer.contains("node") && layer["node"].is_string() &&
            named != root_.end() && named->is_object() &&
            named->contains(layer["node"].get<std::string>())) {
            return (*named)[layer["node"].get<std::string>()];
        }
        return layer;
    }

    std::optional<double> longestClip(const Json& scene) {
        const auto layers = scene.find("layers");
        if (layers == scene.end() || !layers->is_array()) {
            return std::nullopt;
        }
        std::optional<double> longest;
        for (const Json& layer : *layers) {
            if (const std::optional<double> length = clipPiece(nodeOf(layer), clipLength_)) {
                longest = std::max(longest.value_or(0.0), *length);
            }
        }
        return longest;
    }

    void readItems() {
        const auto timeline = root_.find("timeline");
        if (!timeline->is_array() || timeline->empty()) {
            messages_.error("",
                            "\"timeline\" must be a list of scenes, {\"duration\": D, "
                            "\"layers\": [...]}, with transitions {\"transition\": NAME, "
                            "\"duration\": T} between them, not " +
                                (timeline->is_array() ? std::string("an empty list")
                                                      : describeJson(*timeline)));
            return;
        }
        bool afterTransition = false;
        for (const Json& item : *timeline) {
            if (item.is_object() && item.contains("transition")) {
                const std::string where =
                    scenes_.empty()
                        ? std::string("timeline, the transition before scene 1")
                        : "timeline, the transition after scene " + std::to_string(scenes_.size());
                if (scenes_.empty() || afterTransition) {
                    messages_.error(where, scenes_.empty()
                                               ? "a transition stands between two scenes"
                                               : "a transition follows another; a scene stands "
                                                 "between two transitions");
                }
                readTransition(item, where);
                afterTransition = true;
                continue;
            }
            Scene& scene = scenes_.emplace_back();
            scene.where = "timeline, scene " + std::to_string(scenes_.size());
            scene.body = &item;
            afterTransition = false;
            if (!item.is_object()) {
                messages_.error(scene.where,
                                "a scene must be an object {\"duration\": D, "
                                "\"layers\": [...]}, not " +
                                    describeJson(item));
                continue;
            }
            checkKeys(item, kSceneKeys, scene.where, "; a scene has \"duration\" and \"layers\"");
            const std::optional<double> clips =
                item.contains("duration") ? std::nullopt : longestClip(item);
            scene.duration = clips ? *clips : duration(item, scene.where).value_or(0);
            const auto layers = item.find("layers");
            if (layers == item.end() || !layers->is_array() || layers->empty()) {
                messages_.error(scene.where,
                                "expected \"layers\", a list of at least one layer, "
                                "bottom to top");
            }
        }
        if (afterTransition) {
            messages_.error(
                "timeline, the transition after scene " + std::to_string(scenes_.size()),
                "a transition stands between two scenes; no scene follows it");
        }
        checkLengths();
    }

    // "softness" (pixels) and "center" ([X, Y], fractions of the frame) go to the transition's
    // node as its "softness", "center-x" and "center-y", where its type takes them; the node's
    // own load checks their values.
    void readShapeKeys(const Json& item, const TransitionKind& kind, const std::string& name,
                       const std::string& where) {
        const std::optional<TimelineType> type = types_(kind.type);
        const auto takes = [&](const char* param) {
            return type &&
                   std::find(type->params.begin(), type->params.end(), param) != type->params.end();
        };
        if (item.contains("softness") && type && !takes("softness")) {
            messages_.error(where + ", \"softness\"",
                            "a " + name + " takes no softness; a wipe and an iris do");
        }
        if (const auto center = item.find("center"); center != item.end()) {
            if (type && !takes("center-x")) {
                messages_.error(where + ", \"center\"",
                                "a " + name + " takes no centre; an iris does");
            } else if (!center->is_array() || center->size() != 2 || !(*center)[0].is_number() ||
                       !(*center)[1].is_number()) {
                messages_.error(where + ", \"center\"",
                                "expected [X, Y], fractions of the frame's width and height, "
                                "got " +
                                    describeJson(*center));
            }
        }
    }

    void readTransition(const Json& item, const std::string& where) {
        checkKeys(item, kTransitionKeys, where,
                  "; a transition has \"transition\", \"duration\", for a dip \"color\", for "
                  "a wipe, push or iris \"easing\", for a wipe or iris \"softness\" and for an "
                  "iris \"center\"");
        const Json& name = item["transition"];
        const TransitionKind* kind =
            name.is_string() ? findTransition(name.get<std::string>()) : nullptr;
        if (kind == nullptr) {
            messages_.error(
                where + ", \"transition\"",
                "unknown transition " + describeJson(name) +
                    (name.is_string() ? didYouMean(name.get<std::string>(), transitionNames(),
                                                   messages_.suggestionSteps())
                                      : "") +
                    "; the transitions are " + quotedList(transitionNames()));
        }
        if (kind != nullptr && item.contains("color") && kind->colourKey == nullptr) {
            messages_.error(where + ", \"color\"",
                            "a " + name.get<std::string>() + " takes no colour; a dip does");
        } else if (item.contains("color")) {
            // The node would take any other text as no colour, and mix without a dip.
            if (const std::string problem = dipColourProblem(item["color"]); !problem.empty()) {
                messages_.error(where + ", \"color\"", problem);
            }
        }
        if (kind != nullptr && item.contains("easing") && !kind->eased) {
            messages_.error(
                where + ", \"easing\"",
                "a " + name.get<std::string>() + " takes no easing; a wipe, a push and an iris do");
        }
        if (kind != nullptr && kind->type != nullptr) {
            readShapeKeys(item, *kind, name.get<std::string>(), where);
        }
        // A cut takes no time; another transition needs its length.
        const double length = kind != nullptr && kind->type == nullptr && !item.contains("duration")
                                  ? 0.0
                                  : duration(item, where).value_or(0);
        if (!scenes_.empty()) {
            scenes_.back().out = kind;
            scenes_.back().outBody = &item;
            scenes_.back().outLength = kind != nullptr && kind->type == nullptr ? 0.0 : length;
        }
    }

    // Each scene lasts at least as long as the transitions into and out of it.
    void checkLengths() {
        for (size_t s = 0; s < scenes_.size(); ++s) {
            Scene& scene = scenes_[s];
            scene.inLength = s > 0 ? scenes_[s - 1].outLength : 0.0;
            if (scene.inLength + scene.outLength > scene.duration) {
                messages_.error(scene.where,
                                "the scene lasts " + formatSeconds(scene.duration) +
                                    ", less than the transitions into and out of it (" +
                                    formatSeconds(scene.inLength) + " and " +
                                    formatSeconds(scene.outLength) +
                                    "); they overlap it, so it must last at least as long");
            }
        }
    }

    // A scene starts where the transition into it starts, overlapping the scene before.
    void placeScenes() {
        double start = 0;
        for (Scene& scene : scenes_) {
            scene.start = start;
            start += scene.duration - scene.outLength;
        }
    }

    // The film's nodes: each scene's layers stacked and shown for what is left of it between
    // its transitions, the transitions between them, all in one series.
    std::string buildFilm(Json& nodes) {
        std::vector<std::string> pieces;
        std::vector<SceneNodes> built;
        for (size_t s = 0; s < scenes_.size(); ++s) {
            built.push_back(buildScene(scenes_[s], s + 1, nodes));
            if (s > 0 && scenes_[s - 1].out != nullptr && scenes_[s - 1].out->type != nullptr) {
                pieces.push_back(buildTransition(s, built[s - 1], built[s], nodes));
            }
            pieces.push_back(built[s].shown);
        }
        if (pieces.size() == 1) {
            return pieces.front();
        }
        hasTypeFor(types_, "VOSeriesCombination", "playing the scenes one after another",
                   "timeline", messages_);
        Json series = {{"type", "VOSeriesCombination"}, {"input", pieces}};
        return add(nodes, "timeline", std::move(series));
    }

    // A scene's nodes: its layers, their stack, and the stack shown between its transitions.
    struct SceneNodes {
        std::vector<std::string> layers;
        std::string stack;
        std::string shown;
    };

    SceneNodes buildScene(const Scene& scene, size_t number, Json& nodes) {
        const std::string name = "scene " + std::to_string(number);
        SceneNodes built;
        const Json& list = (*scene.body)["layers"];
        for (size_t l = 0; l < list.size(); ++l) {
            const LayerContext context = layerContext(scene, name, l, scene.inLength);
            built.layers.push_back(expandLayer(list[l], context, nodes, messages_));
        }
        if (built.layers.size() > 1) {
            hasTypeFor(types_, "VOParallelCombination", "stacking a scene's layers", scene.where,
                       messages_);
        }
        hasTypeFor(types_, "VORepeaterFilter", "showing a scene", scene.where, messages_);
        built.stack = stackOf(built.layers, name, nodes);
        const double shown = scene.duration - scene.inLength - scene.outLength;
        built.shown = add(nodes, name + " shown",
                          {{"type", "VORepeaterFilter"},
                           {"input", built.stack},
                           {"duration", jsonNumber(shown)}});
        return built;
    }

    // The context of layer `l` of a scene whose nodes are named from `name`, its clips `lead`
    // seconds into the scene where its stack starts.
    LayerContext layerContext(const Scene& scene, const std::string& name, size_t l, double lead,
                              bool withSound = true) {
        return {scene.where + ", layer " + std::to_string(l + 1),
                name + " layer " + std::to_string(l + 1),
                scene.start,
                scene.duration,
                lead,
                scene.outLength,
                width_,
                height_,
                root_.contains("nodes") ? &root_["nodes"] : nullptr,
                &types_,
                withSound ? &clipSound_ : nullptr,
                withSound ? &tracks_ : nullptr};
    }

    std::string stackOf(const std::vector<std::string>& layers, const std::string& name,
                        Json& nodes) {
        return layers.size() == 1
                   ? layers.front()
                   : add(nodes, name, {{"type", "VOParallelCombination"}, {"input", layers}});
    }

    // Whether layer `l` of the scene is a clip, inline or named.
    bool isClipLayer(const Scene& scene, size_t l) const {
        const Json& node = nodeOf((*scene.body)["layers"][l]);
        return node.is_object() && node.contains("type") && node["type"] == kClipType;
    }

    bool showsClip(const Scene& scene) const {
        for (size_t l = 0; l < (*scene.body)["layers"].size(); ++l) {
            if (isClipLayer(scene, l)) {
                return true;
            }
        }
        return false;
    }

    // The scene's stack from its very start, for the transition into it to play: its clips
    // again, from the scene's start (without their sound, which the shown clips bring), over
    // the other layers' nodes, which are the same at any time of the scene.
    std::string buildEntering(const Scene& scene, size_t number, const SceneNodes& built,
                              Json& nodes) {
        const std::string name = "scene " + std::to_string(number) + " entering";
        std::vector<std::string> layers = built.layers;
        Messages repeated("");  // the layers' mistakes were reported as they were shown
        for (size_t l = 0; l < layers.size(); ++l) {
            if (isClipLayer(scene, l)) {
                const LayerContext context = layerContext(scene, name, l, 0, false);
                layers[l] = expandLayer((*scene.body)["layers"][l], context, nodes, repeated);
            }
        }
        return stackOf(layers, name, nodes);
    }

    // The transition after scene `number` (counted from 1), between the nodes of its two sides.
    // Where a side shows a clip and the transition's node can play its sides on ("play"), both
    // play through it: the scene before it on past its shown piece, the scene after it from its
    // start; otherwise the two pictures where they meet are held, as a still does not move.
    std::string buildTransition(size_t number, const SceneNodes& before, const SceneNodes& after,
                                Json& nodes) {
        const Scene& from = scenes_[number - 1];
        const Scene& to = scenes_[number];
        const TransitionKind& kind = *from.out;
        hasTypeFor(types_, kind.type, std::string("a ") + kind.name,
                   "timeline, the transition after scene " + std::to_string(number), messages_);
        Json body = Json::parse(kind.values);
        body["type"] = kind.type;
        body["initial"] = before.shown;
        body["final"] = after.shown;
        const std::optional<TimelineType> type = types_(kind.type);
        const bool plays = type && std::find(type->params.begin(), type->params.end(), "play") !=
                                       type->params.end();
        const bool playing = plays && (showsClip(from) || showsClip(to)) && !messages_.hasErrors();
        if (playing) {
            const double shown = from.duration - from.inLength - from.outLength;
            body["initial"] = add(nodes, "scene " + std::to_string(number) + " played",
                                  {{"type", "VORepeaterFilter"},
                                   {"input", before.stack},
                                   {"duration", jsonNumber(shown + from.outLength)}});
            body["final"] =
                showsClip(to) ? buildEntering(to, number + 1, after, nodes) : after.stack;
        }
        body["duration"] = jsonNumber(from.outLength);
        if (kind.colourKey != nullptr) {
            const auto colour = from.outBody->find(kind.colourKey);
            body[kind.colourParam] =
                colour != from.outBody->end() ? *colour : Json(kind.colourDefault);
        }
        if (const auto easing = from.outBody->find("easing");
            kind.eased && easing != from.outBody->end()) {
            body["easing"] = *easing;
        }
        if (const auto softness = from.outBody->find("softness"); softness != from.outBody->end()) {
            body["softness"] = *softness;
        }
        if (const auto center = from.outBody->find("center"); center != from.outBody->end()) {
            body["center-x"] = (*center)[0];
            body["center-y"] = (*center)[1];
        }
        if (playing) {
            body["play"] = true;
        }
        // The type's name first, as a person writes a node.
        Json ordered = {{"type", kind.type}};
        for (const auto& item : body.items()) {
            ordered[item.key()] = item.value();
        }
        return add(nodes, "transition " + std::to_string(number), std::move(ordered));
    }

    std::string add(Json& nodes, const std::string& name, Json body) {
        if (nodes.contains(name)) {
            messages_.error("", "the node " + quote(name) +
                                    " of \"nodes\" has a name the timeline gives its own nodes; "
                                    "rename it");
        }
        nodes[name] = std::move(body);
        return name;
    }

    const Json& root_;
    const TimelineTypes& types_;
    Messages& messages_;
    const ClipSound& clipSound_;
    const ClipLength& clipLength_;
    Json tracks_;
    int width_ = 0, height_ = 0;
    std::vector<Scene> scenes_;
};

void writeValue(const Json& value, std::string& out) {
    if (value.is_object()) {
        out += '{';
        bool first = true;
        for (const auto& item : value.items()) {
            out += first ? "" : ", ";
            out += Json(item.key()).dump() + ": ";
            writeValue(item.value(), out);
            first = false;
        }
        out += '}';
    } else if (value.is_array()) {
        out += '[';
        for (size_t i = 0; i < value.size(); ++i) {
            out += i > 0 ? ", " : "";
            writeValue(value[i], out);
        }
        out += ']';
    } else {
        out += value.dump();
    }
}

// The length a clip node shows, from its plain "in", "out" and "speed" and, shown to its end,
// the length of its file; nullopt for another node or a clip whose end is not known.
std::optional<double> clipPiece(const Json& node, const ClipLength& clipLength) {
    const auto number = [&](const char* key, double fallback) -> std::optional<double> {
        const auto given = node.find(key);
        if (given == node.end()) {
            return fallback;
        }
        return given->is_number() ? std::optional<double>(given->get<double>()) : std::nullopt;
    };
    if (!node.is_object() || !node.contains("type") || !(node["type"] == kClipType)) {
        return std::nullopt;
    }
    const auto in = number("in", 0), speed = number("speed", 1);
    std::optional<double> out = number("out", 0);
    // Where "out" is not past "in" (or not given) the node plays to the end of its file.
    if (in && out && !(*out > *in)) {
        out = std::nullopt;
        if (clipLength && node.contains("path") && node["path"].is_string()) {
            out = clipLength(node["type"].get<std::string>(), node["path"].get<std::string>());
        }
    }
    if (!in || !out || !speed || !(*out > *in) || !(*speed > 0)) {
        return std::nullopt;
    }
    const double length = (*out - *in) / *speed;
    return std::isfinite(length) ? std::optional<double>(length) : std::nullopt;
}

}  // namespace

bool hasTimeline(const Json& root) {
    return root.is_object() && root.contains("timeline");
}

std::optional<Json> expandTimeline(const Json& root, const TimelineTypes& types, Messages& messages,
                                   const ClipSound& clipSound, const ClipLength& clipLength,
                                   std::vector<TimelineScene>* scenes) {
    TimelineExpansion expansion(root, types, messages, clipSound, clipLength);
    std::optional<Json> graph = expansion.run();
    if (graph && scenes != nullptr) {
        *scenes = expansion.sceneSpans();
    }
    return graph;
}

std::string compactJson(const Json& value) {
    std::string out;
    writeValue(value, out);
    return out;
}

std::string writeGraph(const Json& graph) {
    std::string out = "{\n";
    bool first = true;
    for (const auto& [key, value] : graph.items()) {
        out += first ? "" : ",\n";
        first = false;
        out += "  " + Json(key).dump() + ": ";
        if (key == "nodes" && value.is_object() && !value.empty()) {
            out += "{\n";
            bool firstNode = true;
            for (const auto& node : value.items()) {
                out += firstNode ? "" : ",\n";
                firstNode = false;
                out += "    " + Json(node.key()).dump() + ": ";
                writeValue(node.value(), out);
            }
            out += "\n  }";
        } else {
            writeValue(value, out);
        }
    }
    return out + "\n}\n";
}

}  // namespace zephrender
