// The places of the timeline that its messages name, for the preview page's "g.json:4:7".
#include <optional>
#include <string>
#include <vector>

#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/timeline/Timeline.h"

namespace zephrender {
namespace {

// The number at the start of `text`, which it then starts after.
std::optional<size_t> takeNumber(std::string_view& text) {
    size_t value = 0, i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9' && i < 9; ++i) {
        value = value * 10 + static_cast<size_t>(text[i] - '0');
    }
    if (i == 0) {
        return std::nullopt;
    }
    text.remove_prefix(i);
    return value;
}

bool take(std::string_view& text, std::string_view word) {
    if (text.substr(0, word.size()) != word) {
        return false;
    }
    text.remove_prefix(word.size());
    return true;
}

// The quoted key at the start of `text` (as quote() writes it), among the object's keys.
std::optional<std::string> takeKey(std::string_view& text, const Json& object) {
    if (!object.is_object()) {
        return std::nullopt;
    }
    for (const auto& item : object.items()) {
        const std::string shown = quote(item.key());
        if (text.substr(0, shown.size()) == shown &&
            (text.size() == shown.size() || text[shown.size()] == ':' ||
             text[shown.size()] == ',' || text[shown.size()] == ' ')) {
            text.remove_prefix(shown.size());
            return item.key();
        }
    }
    return std::nullopt;
}

// The element of the timeline that is its scene `number` (from 1), or the one after it.
std::optional<size_t> sceneItem(const Json& timeline, size_t number, bool after) {
    size_t scenes = 0;
    for (size_t i = 0; i < timeline.size(); ++i) {
        if (!(timeline[i].is_object() && timeline[i].contains("transition")) &&
            ++scenes == number) {
            return after ? i + 1 : i;
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::vector<std::string>> timelinePlace(const Json& root, std::string_view message) {
    if (!hasTimeline(root) || !root["timeline"].is_array()) {
        return std::nullopt;
    }
    const Json& timeline = root["timeline"];
    // "timeline, scene 2" / "node "scene 2 ..." or the transition before or after a scene.
    const bool node = take(message, "node \"scene ");
    std::optional<size_t> item;
    if (node) {
        const std::optional<size_t> scene = takeNumber(message);
        item = scene ? sceneItem(timeline, *scene, false) : std::nullopt;
    } else if (take(message, "timeline, ")) {
        const bool transition = take(message, "the transition ");
        const bool after = transition && take(message, "after ");
        if (transition && !after && take(message, "before scene 1")) {
            item = 0;
        } else if (take(message, "scene ")) {
            const std::optional<size_t> scene = takeNumber(message);
            item = scene ? sceneItem(timeline, *scene, after) : std::nullopt;
        }
    }
    if (!item || *item >= timeline.size() || !timeline[*item].is_object()) {
        return std::nullopt;
    }
    std::vector<std::string> path = {"timeline", "#" + std::to_string(*item)};
    const Json* object = &timeline[*item];
    if (take(message, node ? " layer " : ", layer ")) {
        const std::optional<size_t> layer = takeNumber(message);
        const auto layers = object->find("layers");
        if (layer && *layer >= 1 && layers != object->end() && layers->is_array() &&
            *layer <= layers->size()) {
            path.insert(path.end(), {"layers", "#" + std::to_string(*layer - 1)});
            object = &(*layers)[*layer - 1];
        }
    }
    if (node) {
        // The rest of the node's name, then its parameter.
        const size_t end = message.find("\", parameter ");
        message.remove_prefix(end == std::string_view::npos
                                  ? message.size()
                                  : end + std::string_view("\", parameter ").size());
    } else if (!take(message, ", ")) {
        take(message, ": unknown key ");
    }
    if (const std::optional<std::string> key = takeKey(message, *object)) {
        path.push_back(*key);
    } else if (object->is_object() && !object->empty()) {
        path.push_back(object->begin().key());
    } else {
        return std::nullopt;
    }
    return path;
}

}  // namespace zephrender
