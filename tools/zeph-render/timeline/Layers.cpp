/*
 * Expands one layer of a timeline scene into graph nodes and returns the name of the node that
 * shows it. The content comes first, either a named node or a new one built from the layer's own
 * keys; then the box, the shown span and the motion are read into members, and placed() turns
 * these into up to two VOLayer nodes. Times in a layer are the scene's and are shifted to the
 * film's on the way. Problems go to the messages, and an empty name tells the caller that the
 * layer failed.
 */
#include "tools/zeph-render/timeline/Layers.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "tools/zeph-render/base/Base.h"

namespace zephrender {
namespace {

// The keys that belong to the layer itself. inlineContent() keeps them out of the node's body and
// namedContent() accepts only these, so a key added here no longer reaches a type that has a
// parameter of the same name.
const std::vector<std::string> kLayerKeys = {
    "type",   "node", "position", "margin",  "x",        "y",          "width",
    "height", "fit",  "filter",   "opacity", "rotation", "start",      "end",
    "volume", "mute", "zoom",     "pan",     "fill",     "fill-radius"};

// Where "position" puts the layer's box: the fraction of the free room left of it and above it.
struct Anchor {
    const char* name;
    double across, down;
};
// The first entry is the default of readPosition(), so the centre must stay in front.
const Anchor kAnchors[] = {
    {"center", 0.5, 0.5}, {"top", 0.5, 0},       {"bottom", 0.5, 1},
    {"left", 0, 0.5},     {"right", 1, 0.5},     {"top-left", 0, 0},
    {"top-right", 1, 0},  {"bottom-left", 0, 1}, {"bottom-right", 1, 1},
};

bool isLayerKey(const std::string& key) {
    return std::find(kLayerKeys.begin(), kLayerKeys.end(), key) != kLayerKeys.end();
}

// Tests only for the key: whether "keyframes" holds an array is checked by those who walk it.
bool isMoving(const Json& value) {
    return value.is_object() && value.contains("keyframes");
}

class LayerExpansion {
public:
    LayerExpansion(const Json& layer, const LayerContext& context, Json& nodes, Messages& messages)
        : layer_(layer), context_(context), nodes_(nodes), messages_(messages) {}

    // The order matters. The content sets type_, sized_ and perhaps the box; readBox() fills in
    // the sides still open; readMotion() relies on the "start" and "end" that readShowing()
    // checked; and placed() needs all of it. The first step that fails ends the expansion.
    std::string run() {
        if (!layer_.is_object()) {
            messages_.error(context_.where,
                            "a layer must be an object with a \"type\" and its "
                            "parameters, or a \"node\", not " +
                                describeJson(layer_));
            return "";
        }
        const std::string content = layer_.contains("node") ? namedContent() : inlineContent();
        if (content.empty() || !readBox() || !readShowing() || !readMotion()) {
            return "";
        }
        titleLastsItsPiece(content);
        return placed(content);
    }

private:
    // A length of the canvas's side `side`: pixels, or "N%" of the side.
    std::optional<double> length(const Json& value, const std::string& key, int side) {
        // Numbers pass as they are, negative ones too; a caller that needs a lower bound checks
        // it. "25%" of a side of 1080 gives 270.
        if (value.is_number()) {
            return value.get<double>();
        }
        if (value.is_string()) {
            const std::string& text = value.get_ref<const std::string&>();
            if (!text.empty() && text.back() == '%') {
                if (const auto percent =
                        parseDecimal(std::string_view(text).substr(0, text.size() - 1))) {
                    return *percent / 100.0 * side;
                }
            }
        }
        messages_.error(context_.where + ", " + quote(key),
                        "expected pixels (a number) or a share of the canvas (\"50%\"), got " +
                            describeJson(value));
        return std::nullopt;
    }

    // A length that may move: its keyframes' values are lengths too, their times the scene's.
    std::optional<Json> movingLength(const Json& value, const std::string& key, int side) {
        if (!isMoving(value)) {
            const std::optional<double> pixels = length(value, key, side);
            return pixels ? std::optional<Json>(jsonNumber(*pixels)) : std::nullopt;
        }
        // The shift moves the times, the loop below turns each value into pixels: with the scene
        // at 10 s and a side of 1920, [2, "50%"] becomes [12, 960]. Entries that are not arrays of
        // two or more pass through unconverted.
        Json moved = shiftKeyframes(value, context_.sceneStart);
        if (moved["keyframes"].is_array()) {
            for (Json& key_frame : moved["keyframes"]) {
                if (key_frame.is_array() && key_frame.size() >= 2) {
                    const std::optional<double> pixels = length(key_frame[1], key, side);
                    if (!pixels) {
                        return std::nullopt;
                    }
                    key_frame[1] = jsonNumber(*pixels);
                }
            }
        }
        return moved;
    }

    std::string namedContent() {
        const Json& node = layer_["node"];
        std::vector<std::string> names;
        // Without an object of named nodes the list stays empty, so that a name given below is
        // reported as unknown.
        if (context_.named != nullptr && context_.named->is_object()) {
            for (const auto& item : context_.named->items()) {
                names.push_back(item.key());
            }
        }
        if (!node.is_string()) {
            messages_.error(context_.where + ", \"node\"",
                            "expected the name of a node of \"nodes\", got " + describeJson(node));
            return "";
        }
        const std::string& name = node.get_ref<const std::string&>();
        // This check must come before the lookup in the named nodes below: reading a missing key
        // of a constant Json object with [] is undefined.
        if (std::find(names.begin(), names.end(), name) == names.end()) {
            messages_.error(context_.where + ", \"node\"",
                            "names " + quote(name) + ", which is not a node of \"nodes\"" +
                                didYouMean(name, names, messages_.suggestionSteps()));
            return "";
        }
        for (const auto& [key, value] : layer_.items()) {
            // "type" is a layer key, yet beside "node" it would name a second content, so it is
            // refused with its own message.
            if (!isLayerKey(key) || key == "type") {
                messages_.error(context_.where,
                                key == "type" ? std::string("give \"type\" or \"node\", not both")
                                              : unknownKey(key, {}) +
                                                    "; the named node's own parameters are "
                                                    "given in \"nodes\"");
                return "";
            }
        }
        const Json& body = (*context_.named)[name];
        // The type stays empty when the body has none or it is unknown; the node then counts as
        // one without a size of its own.
        if (body.is_object() && body.contains("type") && body["type"].is_string()) {
            type_ = (*context_.types)(body["type"].get<std::string>());
        }
        // A named node keeps its own size: the layer's size fits it into a box instead.
        sized_ = type_ && type_->sized && !layer_.contains("width") && !layer_.contains("height");
        // Taken even when the node is not sized: it is the box unless readBox() finds a width or
        // height on the layer, which replaces that side.
        ownSize(body);
        return name;
    }

    std::string inlineContent() {
        const auto type = layer_.find("type");
        if (type == layer_.end() || !type->is_string()) {
            messages_.error(context_.where,
                            type == layer_.end()
                                ? "the layer has neither \"type\" nor \"node\"; zeph-render "
                                  "--list shows the types"
                                : "expected a node type name (a string) for \"type\", got " +
                                      describeJson(*type));
            return "";
        }
        type_ = (*context_.types)(type->get<std::string>());
        sized_ = type_ && type_->sized;
        Json body = Json::object();
        body["type"] = *type;
        // Unknown keys do not stop the loop, so that one run reports all of them; the layer fails
        // after it.
        bool ok = true;
        for (const auto& [key, value] : layer_.items()) {
            if (isLayerKey(key)) {
                continue;
            }
            // An unknown type's keys go to its node, whose load names the type.
            if (type_ &&
                std::find(type_->params.begin(), type_->params.end(), key) == type_->params.end()) {
                messages_.error(context_.where, unknownKey(key, type_->params) + "; " +
                                                    type->get<std::string>() +
                                                    " takes its parameters beside the layer's");
                ok = false;
                continue;
            }
            // The parameters are written in the scene's time, while the node runs in the film's,
            // so moving ones are shifted here.
            body[key] = shiftKeyframes(value, context_.sceneStart);
        }
        ownSize(body);
        // The sound must be taken before keepClipInSceneTime() moves "in": the track starts with
        // the scene itself, the picture only after the transition, so each needs its own "in".
        if (!bringClipSound(body)) {
            return "";
        }
        keepClipInSceneTime(body);
        if (!ok || !claimName(context_.name)) {
            return "";
        }
        // The name was claimed just before, so this assignment cannot replace a node that is
        // already there.
        nodes_[context_.name] = std::move(body);
        inline_ = true;
        return context_.name;
    }

    // A clip's sound plays with its scene, from when the scene first shows to its end, in the
    // scene's clock, faded in and out across the transitions (the pictures hold there); "volume"
    // (keyframes in the scene's time) and "mute" are the layer's. A clip at another speed, or
    // whose "in" or "out" move, brings no sound: a track plays at its own speed.
    bool bringClipSound(const Json& body) {
        const bool clip = body["type"] == kClipType;
        // Either key is refused on other types whatever its value, so even "mute": false is an
        // error there.
        for (const char* key : {"volume", "mute"}) {
            if (layer_.contains(key) && !clip) {
                messages_.error(context_.where + ", " + quote(key),
                                "only a clip's layer has sound; give music as an \"audio\" track");
                return false;
            }
        }
        // Having no sound to bring is no failure: a muted clip, or a context without the probe or
        // the list of tracks, returns true and the layer goes on as a picture. False is kept for
        // keys that don't belong.
        const auto mute = layer_.find("mute");
        if (!clip || (mute != layer_.end() && *mute == true) || context_.clipSound == nullptr ||
            !*context_.clipSound || context_.tracks == nullptr || !context_.tracks->is_array()) {
            return true;
        }
        const Json in = body.value("in", Json(0)), speed = body.value("speed", Json(1));
        const auto path = body.find("path");
        // A moving speed is an object and so differs from 1 as well. The probe is asked last, once
        // the path is known to be a string.
        if (!in.is_number() || speed != 1 || path == body.end() || !path->is_string() ||
            !(*context_.clipSound)(path->get<std::string>())) {
            return true;
        }
        // With the scene at 10 s and 5 s long, a clip with "in" 2 gives a track that starts at 10
        // and plays its file from 2 to 7.
        Json track = {{"path", *path},
                      {"start", jsonNumber(context_.sceneStart)},
                      {"in", in},
                      {"out", jsonNumber(in.get<double>() + context_.sceneLength)}};
        // A fade is written only where there is a transition; a scene that begins or ends with a
        // cut keeps its full level there.
        if (context_.sceneLead > 0) {
            track["fade-in"] = jsonNumber(context_.sceneLead);
        }
        if (context_.sceneTrail > 0) {
            track["fade-out"] = jsonNumber(context_.sceneTrail);
        }
        if (const auto volume = layer_.find("volume"); volume != layer_.end()) {
            track["volume"] = shiftKeyframes(*volume, context_.sceneStart);
        }
        context_.tracks->push_back(std::move(track));
        return true;
    }

    // The scene's piece starts after the transition into it: its clip starts as far into the
    // clip, so that the clip keeps the scene's clock (its keyframes, its layers' start and end).
    // A moving "in" or "speed" is left as written, as is a piece too short to start later.
    void keepClipInSceneTime(Json& body) const {
        // Without a transition into the scene its piece starts with the scene, and "in" is right
        // as written.
        if (context_.sceneLead <= 0 || body["type"] != kClipType) {
            return;
        }
        const Json in = body.value("in", Json(0)), out = body.value("out", Json(0));
        const Json speed = body.value("speed", Json(1));
        if (!in.is_number() || !out.is_number() || !speed.is_number()) {
            return;
        }
        // The lead is time in the film, so it counts by the speed in the clip: "in" 2, a lead of 1
        // s and speed 1.5 start the clip at 3.5.
        const double start = in.get<double>() + context_.sceneLead * speed.get<double>();
        // An "out" of 0, also the default here, sets no limit. Otherwise the new start must lie
        // before "out", or nothing would be left to play.
        if (out.get<double>() == 0 || start < out.get<double>()) {
            body["in"] = jsonNumber(start);
        }
    }

    std::string unknownKey(const std::string& key, const std::vector<std::string>& params) {
        // Suggestions draw on the layer's keys and the type's parameters together, since both are
        // written side by side in one object. A named node passes no parameters, which also drops
        // the last part of the message.
        std::vector<std::string> candidates = kLayerKeys;
        candidates.insert(candidates.end(), params.begin(), params.end());
        return "unknown key " + quote(key) +
               didYouMean(key, candidates, messages_.suggestionSteps()) + "; a layer takes " +
               quotedList(kLayerKeys, "and") +
               (params.empty() ? "" : ", and its type's parameters");
    }

    // The size a node gives itself, both sides as plain numbers.
    void ownSize(const Json& body) {
        // Both sides or neither: a node with one plain side, or with a moving one, leaves the box
        // to the layer and the canvas.
        if (body.is_object() && body.contains("width") && body.contains("height") &&
            body["width"].is_number() && body["height"].is_number()) {
            boxWidth_ = body["width"].get<double>();
            boxHeight_ = body["height"].get<double>();
        }
    }

    bool claimName(const std::string& name) {
        // Writing to an existing key would silently replace a node, so each name made here is
        // claimed before its node is stored. That covers the layer's own name and the same name
        // with " fitted" or " placed".
        if (nodes_.contains(name)) {
            messages_.error(context_.where, "the node " + quote(name) +
                                                " of \"nodes\" has a name the timeline gives its "
                                                "own nodes; rename it");
            return false;
        }
        return true;
    }

    // The box the layer's node fills, and where the box lies on the canvas.
    bool readBox() {
        const int width = context_.canvasWidth, height = context_.canvasHeight;
        for (const char* side : {"width", "height"}) {
            if (const auto given = layer_.find(side); given != layer_.end()) {
                const std::optional<double> pixels =
                    length(*given, side, side[0] == 'w' ? width : height);
                if (!pixels) {
                    return false;
                }
                // The test is on the rounded side, as that is what gets stored: 0.5 becomes 1 and
                // passes, 0.4 becomes 0 and is refused.
                if (std::round(*pixels) < 1) {
                    messages_.error(context_.where + ", " + quote(side),
                                    "the layer must be at least a pixel " +
                                        std::string(side[0] == 'w' ? "wide" : "high"));
                    return false;
                }
                (side[0] == 'w' ? boxWidth_ : boxHeight_) = std::round(*pixels);
            }
        }
        // Each side falls back by itself: a layer with only a "width" gets the canvas's height,
        // unless its node gave a height. From here on both sides are set, which the later steps
        // rely on when they dereference them.
        if (!boxWidth_) {
            boxWidth_ = width;
        }
        if (!boxHeight_) {
            boxHeight_ = height;
        }
        return readPosition();
    }

    bool readPosition() {
        Anchor anchor = kAnchors[0];
        if (const auto position = layer_.find("position"); position != layer_.end()) {
            const Anchor* found = nullptr;
            std::vector<std::string> names;
            for (const Anchor& a : kAnchors) {
                names.emplace_back(a.name);
                // The loop runs on after a match because the names it gathers are for the message;
                // a position that is not a string matches none.
                found = position->is_string() && *position == a.name ? &a : found;
            }
            if (found == nullptr) {
                messages_.error(
                    context_.where + ", \"position\"",
                    "expected one of " + quotedList(names, "or") + ", got " +
                        describeJson(*position) +
                        (position->is_string() ? didYouMean(position->get<std::string>(), names,
                                                            messages_.suggestionSteps())
                                               : ""));
                return false;
            }
            anchor = *found;
        }
        double marginX = 0, marginY = 0;
        if (const auto margin = layer_.find("margin"); margin != layer_.end()) {
            // A share is taken of each side separately, so "10%" on a canvas of 1920 by 1080 is
            // 192 across and 108 down. The second is read only if the first was good, so that a
            // bad margin is reported once.
            const auto x = length(*margin, "margin", context_.canvasWidth);
            const auto y = x ? length(*margin, "margin", context_.canvasHeight) : std::nullopt;
            if (!y) {
                return false;
            }
            marginX = *x;
            marginY = *y;
        }
        // A margin keeps the box off the edges it is anchored to; a centred side has none.
        const auto place = [](double across, double room, double margin) {
            // With a canvas of 1920 and a box of 480 the room is 1440: a margin of 40 puts the box
            // at 40 on the left and at 1400 on the right, and the centre stays at 720. A box
            // larger than the canvas makes the room negative and hangs over the edges.
            return across == 0 ? margin : across == 1 ? room - margin : room * across;
        };
        x_ = jsonNumber(place(anchor.across, context_.canvasWidth - *boxWidth_, marginX));
        y_ = jsonNumber(place(anchor.down, context_.canvasHeight - *boxHeight_, marginY));
        // A given "x" or "y" replaces the anchored place on its own axis only, margin included;
        // the other axis keeps the anchor. These may move, while the anchored places are plain
        // numbers.
        for (const char* axis : {"x", "y"}) {
            if (const auto given = layer_.find(axis); given != layer_.end()) {
                std::optional<Json> value = movingLength(
                    *given, axis, axis[0] == 'x' ? context_.canvasWidth : context_.canvasHeight);
                if (!value) {
                    return false;
                }
                (axis[0] == 'x' ? x_ : y_) = std::move(*value);
            }
        }
        return true;
    }

    // "start" and "end" within the scene become the layer's opacity, held at 0 outside them in
    // the film's time: the layer's node keeps the scene's own clock.
    bool readShowing() {
        const auto start = layer_.find("start");
        const auto end = layer_.find("end");
        const auto opacity = layer_.find("opacity");
        if (opacity != layer_.end()) {
            // Without "start" and "end" this is the final opacity, keyframes and all; with them it
            // is replaced below.
            opacity_ = shiftKeyframes(*opacity, context_.sceneStart);
        }
        if (start == layer_.end() && end == layer_.end()) {
            return true;
        }
        for (const auto& given : {start, end}) {
            if (given != layer_.end() && !given->is_number()) {
                messages_.error(
                    context_.where + ", " + quote(given.key()),
                    "expected seconds within the scene (a number), got " + describeJson(*given));
                return false;
            }
        }
        const double from = start != layer_.end() ? start->get<double>() : 0.0;
        const double to = end != layer_.end() ? end->get<double>() : context_.sceneLength;
        // The bounds are inclusive, so a layer may show for the whole scene, but its span may not
        // be empty.
        if (from < 0 || to <= from || to > context_.sceneLength) {
            messages_.error(context_.where,
                            "the layer shows from " + formatSeconds(from) + " to " +
                                formatSeconds(to) + ", which must lie within the scene's " +
                                formatSeconds(context_.sceneLength) + " and end after it starts");
            return false;
        }
        // The keys below use up the one opacity a layer has, so there is room for a single level
        // and not for a second set of keyframes.
        if (opacity != layer_.end() && !opacity->is_number()) {
            messages_.error(context_.where + ", \"opacity\"",
                            "a layer with \"start\" or \"end\" takes one opacity (a number), not "
                            "keyframes");
            return false;
        }
        const double shown = opacity != layer_.end() ? opacity->get<double>() : 1.0;
        const double on = context_.sceneStart + from;
        const double off = context_.sceneStart + to;
        Json keys = Json::array();
        // The key at 0 keeps the layer hidden from the film's start. It is left out when the layer
        // starts there, as two keys would share one time. For a scene at 10 s, "start" 1, "end" 3
        // and opacity 0.8, the keys are 0 at 0 s, 0.8 at 11 s and 0 at 13 s.
        if (on > 0) {
            keys.push_back({0, 0});
        }
        keys.push_back({jsonNumber(on), jsonNumber(shown), "hold"});
        keys.push_back({jsonNumber(off), 0, "hold"});
        opacity_ = Json{{"keyframes", std::move(keys)}};
        return true;
    }

    // The number pair `value` as [FROM, TO], each within `low` to `high`; an error otherwise.
    std::optional<std::pair<double, double>> pair(const Json& value, const std::string& where,
                                                  const std::string& what, double low,
                                                  double high) {
        if (value.is_array() && value.size() == 2 && value[0].is_number() && value[1].is_number()) {
            const double from = value[0].get<double>(), to = value[1].get<double>();
            // Both ends of the range count as inside, and FROM may be the larger: a zoom of [1.5,
            // 1] is as good as [1, 1.5].
            if (from >= low && from <= high && to >= low && to <= high) {
                return std::make_pair(from, to);
            }
        }
        messages_.error(where, "expected " + what + ", each from " + jsonNumber(low).dump() +
                                   " to " + jsonNumber(high).dump() + ", got " +
                                   compactJson(value));
        return std::nullopt;
    }

    // FROM at the layer's first shown moment to TO at its last, eased, in the film's time.
    Json eased(double from, double to) const {
        // Reads "start" and "end" as numbers without a check, which holds because readShowing()
        // has refused anything else by now. A scene at 10 s and 5 s long, with neither key, gives
        // keyframes at 10 and 15.
        const auto start = layer_.find("start");
        const auto end = layer_.find("end");
        const double on = start != layer_.end() ? start->get<double>() : 0.0;
        const double off = end != layer_.end() ? end->get<double>() : context_.sceneLength;
        return Json{{"keyframes",
                     {{jsonNumber(context_.sceneStart + on), jsonNumber(from)},
                      {jsonNumber(context_.sceneStart + off), jsonNumber(to), "ease"}}}};
    }

    // "zoom": [FROM, TO] and "pan": [[X0, Y0], [X1, Y1]] move a photo or clip within the box it
    // is fitted into over the layer's shown span (a Ken Burns move); "fill" and "fill-radius"
    // cover the bars a contained one leaves. All go to the VOLayer that fits it.
    bool readMotion() {
        const auto zoom = layer_.find("zoom");
        const auto pan = layer_.find("pan");
        const bool filled = layer_.contains("fill") || layer_.contains("fill-radius");
        if (zoom == layer_.end() && pan == layer_.end() && !filled) {
            return true;
        }
        // This default must match the "contain" that placed() writes, or the checks on pan and
        // fill would judge another fit than the one used.
        const Json fit = layer_.value("fit", Json("contain"));
        for (const char* key : {"zoom", "pan", "fill", "fill-radius"}) {
            // A sized node is not fitted by a VOLayer of ours, so placed() would have nowhere to
            // put these keys. A named node given a box by the layer's "width" or "height" is not
            // sized_ in this sense and may use them.
            if (sized_ && layer_.contains(key)) {
                messages_.error(context_.where + ", " + quote(key),
                                "moves or fills a photo or clip fitted into its box; this "
                                "layer's node has a size of its own");
                return false;
            }
        }
        if (zoom != layer_.end()) {
            const auto zooms =
                pair(*zoom, context_.where + ", \"zoom\"", "[FROM, TO], two zooms", 0.01, 100);
            if (!zooms) {
                return false;
            }
            // Kept aside until placed() knows which of its two nodes does the fitting.
            fitKeys_["zoom"] = eased(zooms->first, zooms->second);
        }
        if (pan != layer_.end() && !readPan(*pan, fit)) {
            return false;
        }
        return !filled || readFill(fit);
    }

    bool readPan(const Json& pan, const Json& fit) {
        const std::string where = context_.where + ", \"pan\"";
        if (fit == "none") {
            messages_.error(where, "a layer with \"fit\": \"none\" has no travel to pan in");
            return false;
        }
        if (!pan.is_array() || pan.size() != 2) {
            messages_.error(where,
                            "expected [[X0, Y0], [X1, Y1]], where the picture lies at the "
                            "layer's start and end, got " +
                                describeJson(pan));
            return false;
        }
        // The second point is read only after a good first one, so a pan with two bad points gives
        // one message.
        const auto from = pair(pan[0], where + ", #0", "[X, Y], fractions of the travel", 0, 1);
        const auto to = from ? pair(pan[1], where + ", #1", "[X, Y], fractions of the travel", 0, 1)
                             : std::nullopt;
        if (!to) {
            return false;
        }
        // The two points are split by axis: [[0, 0.5], [1, 0.5]] becomes "pan-x" from 0 to 1 and
        // "pan-y" resting at 0.5, both over the same span.
        fitKeys_["pan-x"] = eased(from->first, to->first);
        fitKeys_["pan-y"] = eased(from->second, to->second);
        return true;
    }

    bool readFill(const Json& fit) {
        const auto fill = layer_.find("fill");
        // Reached with either key given, so a missing "fill" means that "fill-radius" stands
        // alone, which is an error of its own.
        if (fill == layer_.end() || !(*fill == "blur" || *fill == "none")) {
            messages_.error(
                context_.where + (fill == layer_.end() ? ", \"fill-radius\"" : ", \"fill\""),
                fill == layer_.end()
                    ? std::string("\"fill-radius\" is the blur of \"fill\": \"blur\"")
                    : "expected \"blur\" or \"none\", got " + describeJson(*fill));
            return false;
        }
        // Only the blur depends on the fit; "none" is accepted with whichever fit the layer has.
        if (*fill == "blur" && fit != "contain") {
            messages_.error(context_.where + ", \"fill\"",
                            "a blurred fill covers the bars a contained picture leaves; this "
                            "layer's \"fit\" is " +
                                describeJson(fit));
            return false;
        }
        fitKeys_["fill"] = *fill;
        copyLayerKey("fill-radius", fitKeys_);
        return true;
    }

    // A title's entrance plays from the start of its scene's piece between the transitions; an
    // exit without a "duration" would never play (the title has no end), so it lasts that piece.
    // A title shown for part of the scene ("start", "end") keeps its own duration.
    void titleLastsItsPiece(const std::string& content) {
        // Only a title written in the layer itself is changed: a named node's body is left as
        // "nodes" gives it. An exit of "none" needs no end, and a "duration" already given stands.
        if (!inline_ || !(layer_["type"] == "VOTitle") || layer_.contains("duration") ||
            layer_.contains("start") || layer_.contains("end") || !layer_.contains("exit") ||
            layer_["exit"] == "none") {
            return;
        }
        // A scene of 6 s with transitions of 1 s on each side leaves a piece of 4 s. When the
        // transitions take up the whole scene, no duration is written.
        const double piece = context_.sceneLength - context_.sceneLead - context_.sceneTrail;
        if (piece > 0) {
            nodes_[content]["duration"] = jsonNumber(piece);
        }
    }

    void copyLayerKey(const char* key, Json& body) {
        // A missing key leaves the body as it was, so a default such as "fit": "contain" can be
        // written first and replaced here if the layer has its own.
        if (const auto given = layer_.find(key); given != layer_.end()) {
            body[key] = shiftKeyframes(*given, context_.sceneStart);
        }
    }

    // The VOLayer nodes that fit the node into its box and put the box on the canvas.
    std::string placed(const std::string& content) {
        // A moving place is an object and never equals 0, so such a layer does not count as being
        // at the origin.
        const bool atOrigin = x_ == 0 && y_ == 0;
        const bool whole =
            *boxWidth_ == context_.canvasWidth && *boxHeight_ == context_.canvasHeight;
        std::string input = content;
        if (sized_) {
            // A type that takes a size is built at the box's size instead of being scaled to it.
            // Both sides are written even if the layer gave one, the other coming from readBox().
            if (inline_ && (layer_.contains("width") || layer_.contains("height"))) {
                Json& body = nodes_[content];
                body["width"] = jsonNumber(*boxWidth_);
                body["height"] = jsonNumber(*boxHeight_);
            }
        } else if (!whole) {
            // Fitted into a box of its own size first, then placed.
            Json fitted = {{"type", "VOLayer"},
                           {"input", content},
                           {"width", jsonNumber(*boxWidth_)},
                           {"height", jsonNumber(*boxHeight_)},
                           {"fit", "contain"}};
            copyLayerKey("fit", fitted);
            copyLayerKey("filter", fitted);
            // Zoom, pan and fill go to the node that does the fitting, as they act within the box;
            // the outer node only moves the finished box.
            fitted.update(fitKeys_);
            if (!hasTypeFor(*context_.types, "VOLayer", "fitting a layer into its box",
                            context_.where, messages_) ||
                !claimName(context_.name + " fitted")) {
                return "";
            }
            nodes_[context_.name + " fitted"] = std::move(fitted);
            input = context_.name + " fitted";
        }
        // Starts with just the type and the input; the size test further down counts on these two
        // when it decides whether the node is needed at all.
        Json layer = {{"type", "VOLayer"}, {"input", input}};
        // An unsized node fills the whole canvas by its fit, "contain" unless the layer says.
        if (!sized_ && whole) {
            // With a box as large as the canvas one VOLayer both fits and places, so the fit, the
            // filter and the motion go on it.
            layer["fit"] = "contain";
            copyLayerKey("fit", layer);
            copyLayerKey("filter", layer);
            layer.update(fitKeys_);
        } else if (sized_) {
            // No default fit is written for a sized node: a key of its own here would make the
            // size test below keep a node that places nothing.
            copyLayerKey("fit", layer);
            copyLayerKey("filter", layer);
        }
        // A place of 0 is left out for the same test, so a layer at the origin adds no key.
        if (!(x_ == 0)) {
            layer["x"] = x_;
        }
        if (!(y_ == 0)) {
            layer["y"] = y_;
        }
        if (!opacity_.is_null()) {
            layer["opacity"] = opacity_;
        }
        copyLayerKey("rotation", layer);
        // Two keys mean that nothing was added. A sized node is then returned itself, and a
        // smaller box at the origin as its fitted node. An unsized node on the whole canvas has
        // its "fit" by now and always goes on to be placed.
        if (layer.size() == 2 && (sized_ || (!whole && atOrigin))) {
            return input;  // nothing to place: the node as it is
        }
        if (!hasTypeFor(*context_.types, "VOLayer", "placing a layer", context_.where, messages_) ||
            !claimName(context_.name + " placed")) {
            return "";
        }
        nodes_[context_.name + " placed"] = std::move(layer);
        return context_.name + " placed";
    }

    // References to the caller's objects: the expansion lives only for the one call of
    // expandLayer(), and they must outlast it.
    const Json& layer_;
    const LayerContext& context_;
    Json& nodes_;
    Messages& messages_;
    // Empty when the type is unknown; an inline node then takes its keys unchecked.
    std::optional<TimelineType> type_;
    // The node is drawn at its own size, so placed() puts it on the canvas without fitting it
    // first.
    bool sized_ = false;
    bool inline_ = false;  // the node is the layer's own, in nodes_ under the layer's name
    // Empty until the node or the layer gives a side; readBox() fills what is left.
    std::optional<double> boxWidth_, boxHeight_;
    Json x_ = 0, y_ = 0;
    // Null as long as the layer sets no opacity, and then placed() writes none.
    Json opacity_;
    Json fitKeys_ = Json::object();  // zoom, pans and fill, for the VOLayer that fits the node
};

}  // namespace

bool hasTypeFor(const TimelineTypes& types, const char* type, const std::string& purpose,
                const std::string& where, Messages& messages) {
    // Asked before a node of the type is stored, so that a missing module is reported at the layer
    // that needs it, with the purpose in the message.
    if (types(type)) {
        return true;
    }
    messages.error(where, purpose + " takes the node type " + std::string(type) +
                              ", which no loaded module has (zeph-render --list shows the types)");
    return false;
}

// A whole number is written as one, so that the expanded graph reads as a person writes it.
Json jsonNumber(double value) {
    // 12.0 is written as 12, while 12.5 stays a fraction. The limit of 1e15 keeps the cast well
    // inside int64_t and within the whole numbers a double holds exactly; infinities and NaN stay
    // doubles.
    if (std::isfinite(value) && value == std::round(value) && std::fabs(value) < 1e15) {
        return static_cast<int64_t>(value);
    }
    return value;
}

Json shiftKeyframes(const Json& value, double by) {
    // A plain value, or keyframes that are not an array, comes back as it is, so callers may pass
    // whatever the layer holds.
    if (!isMoving(value) || !value["keyframes"].is_array() || by == 0) {
        return value;
    }
    Json moved = value;
    for (Json& key : moved["keyframes"]) {
        // Entries without a number in front are left alone. Shifted by 10, the keys [0, 1] and
        // [2.5, 0] become [10, 1] and [12.5, 0].
        if (key.is_array() && !key.empty() && key[0].is_number()) {
            key[0] = jsonNumber(key[0].get<double>() + by);
        }
    }
    return moved;
}

// An empty result does not mean that nothing was touched: the content node or a clip's track may
// have been added before a later step failed, so the caller should not go on with the graph as if
// it were unchanged.
std::string expandLayer(const Json& layer, const LayerContext& context, Json& nodes,
                        Messages& messages) {
    return LayerExpansion(layer, context, nodes, messages).run();
}

}  // namespace zephrender
