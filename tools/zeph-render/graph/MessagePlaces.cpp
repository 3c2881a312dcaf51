/*
 * Finds the line and column in a graph file that a loader message is about, so that it can be
 * shown at its place. The text is scanned once for the offsets of its keys, and each message is
 * then matched by its wording against those keys: a node, a parameter of it, the output or a place
 * in the timeline. A syntax error already carries its position, which is taken as it stands. A
 * message that matches nothing keeps line and column zero, and one not in the loader's form is
 * passed on whole.
 */
#include "tools/zeph-render/graph/MessagePlaces.h"

#include <algorithm>
#include <optional>

#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/timeline/Timeline.h"

namespace zephrender {
namespace {

// The keys of the text's objects down to three levels (the top level, a node, a parameter),
// and down to a layer's keys in a timeline (five: its list, a scene, its layers, a layer, a key;
// an element of a list is "#N", from 0), each with the offset of its opening quote. Every key
// is read back through the JSON library, so that an escaped name compares as the loader saw it.
struct KeyPlace {
    std::vector<std::string> path;
    size_t offset = 0;
};

// Walks the text with a stack of the open objects and lists, without checking that it is valid
// JSON. For {"timeline": [{"a": [0, {"b": 1}]}]} it records the paths timeline; timeline, #0, a;
// and timeline, #0, a, #1, b.
std::vector<KeyPlace> keyPlaces(std::string_view text) {
    struct Open {
        bool object = false;
        // True after an opening brace or a comma until a key is read, which tells a key from a
        // string value without tracking colons.
        bool expectKey = false;
        std::string key;
    };
    std::vector<KeyPlace> places;
    std::vector<Open> open;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '{' || c == '[') {
            open.push_back({c == '{', c == '{', c == '{' ? std::string() : "#0"});
        } else if ((c == '}' || c == ']') && !open.empty()) {
            // A closing bracket with nothing open is ignored, and its kind is not compared with
            // the opening one.
            open.pop_back();
        } else if (c == ',' && !open.empty() && open.back().object) {
            open.back().expectKey = true;
        } else if (c == ',' && !open.empty()) {
            // A comma directly inside a list moves on to the next element: "#1" becomes "#2".
            // Commas of nested objects do not reach this, since the innermost open level is the
            // one looked at.
            open.back().key = "#" + std::to_string(std::stoul(open.back().key.substr(1)) + 1);
        } else if (c == '"') {
            const size_t start = i;
            // Leaves i on the closing quote, so that brackets and commas within a string are never
            // taken for structure. A backslash skips the character after it, and so an escaped
            // quote does not end the string. In an unclosed string i runs past the end, and substr
            // below cuts the length to what is there.
            for (++i; i < text.size() && text[i] != '"'; ++i) {
                i += text[i] == '\\' ? 1 : 0;
            }
            if (open.empty() || !open.back().object || !open.back().expectKey) {
                continue;
            }
            open.back().expectKey = false;
            // Parsed with exceptions off: a broken key gives a discarded value and is recorded as
            // an empty name.
            const Json key = Json::parse(text.substr(start, i + 1 - start), nullptr, false);
            open.back().key = key.is_string() ? key.get<std::string>() : std::string();
            bool inObjects = open.size() <= 3;
            KeyPlace place{{}, start};
            for (const Open& level : open) {
                // One list among the levels rules out the three-level case; only paths under
                // timeline may pass through lists.
                inObjects = inObjects && level.object;
                place.path.push_back(level.key);
            }
            if (inObjects || (open.size() <= 5 && place.path[0] == "timeline")) {
                places.push_back(std::move(place));
            }
        }
    }
    return places;
}

// Gives the first match in text order, or null. The pointer leads into places, which must outlive
// it unchanged.
const KeyPlace* findKey(const std::vector<KeyPlace>& places, const std::vector<std::string>& path) {
    for (const KeyPlace& place : places) {
        if (place.path == path) {
            return &place;
        }
    }
    return nullptr;
}

// The longest name in `names` that `body` starts with as `prefix` + quote(name), followed by
// ',' or ':'.
std::optional<std::string> quotedNameAt(std::string_view body, const std::string& prefix,
                                        const std::vector<std::string>& names) {
    std::optional<std::string> best;
    size_t bestLength = 0;
    for (const std::string& name : names) {
        const std::string shown = prefix + quote(name);
        // The strict size test guarantees a character after the name to look at. That character
        // must end the name, and the longest match wins where several names fit.
        if (shown.size() < body.size() && body.substr(0, shown.size()) == shown &&
            (body[shown.size()] == ',' || body[shown.size()] == ':') && shown.size() > bestLength) {
            best = name;
            bestLength = shown.size();
        }
    }
    return best;
}

// Moves i past the digits it reads; without a digit it returns nullopt and leaves i where it was.
std::optional<size_t> readNumber(std::string_view text, size_t& i) {
    size_t value = 0;
    const size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
        value = value * 10 + static_cast<size_t>(text[i] - '0');
        ++i;
    }
    return i > start ? std::optional<size_t>(value) : std::nullopt;
}

// `timeline`: the text's document when it holds a timeline, else nullptr.
PlacedMessage placeOne(const std::string& line, bool error, std::string_view text,
                       const std::string& fileName, const std::vector<KeyPlace>& places,
                       const Json* timeline) {
    PlacedMessage placed;
    placed.error = error;
    placed.text = line;
    placed.message = line;
    const std::string kind = error ? ": error: " : ": warning: ";
    const bool named = line.compare(0, fileName.size(), fileName) == 0;
    size_t i = named ? fileName.size() : 0;
    placed.file = named ? fileName : std::string();
    // ":line:column" of a syntax error.
    if (named && i < line.size() && line[i] == ':') {
        size_t j = i + 1;
        const std::optional<size_t> lineNumber = readNumber(line, j);
        if (lineNumber && j < line.size() && line[j] == ':') {
            ++j;
            const std::optional<size_t> column = readNumber(line, j);
            if (column) {
                placed.line = *lineNumber;
                placed.column = *column;
                i = j;
            }
        }
    }
    if (line.compare(i, kind.size(), kind) != 0) {
        return placed;  // not a line of the loader's form: shown as it is
    }
    placed.message = line.substr(i + kind.size());
    // The position of a syntax error is final; no key is searched for.
    if (placed.line != 0) {
        return placed;
    }
    std::vector<std::string> nodeNames;
    for (const KeyPlace& place : places) {
        if (place.path.size() == 2 && place.path[0] == "nodes") {
            nodeNames.push_back(place.path[1]);
        }
    }
    const std::string_view body = placed.message;
    const KeyPlace* found = nullptr;
    if (const std::optional<std::string> node = quotedNameAt(body, "node ", nodeNames)) {
        // The node's own key is the fallback, replaced below when the message also names a
        // parameter that the text holds for this node.
        found = findKey(places, {"nodes", *node});
        const size_t after = std::string("node ").size() + quote(*node).size();
        std::vector<std::string> paramNames;
        for (const KeyPlace& place : places) {
            if (place.path.size() == 3 && place.path[0] == "nodes" && place.path[1] == *node) {
                paramNames.push_back(place.path[2]);
            }
        }
        if (const std::optional<std::string> param =
                quotedNameAt(body.substr(after), ", parameter ", paramNames)) {
            if (const KeyPlace* key = findKey(places, {"nodes", *node, *param})) {
                found = key;
            }
        }
    } else if (body.rfind("\"output\"", 0) == 0) {
        found = findKey(places, {"output"});
    } else if (timeline != nullptr) {
        if (const auto path = timelinePlace(*timeline, body)) {
            found = findKey(places, *path);
        }
    }
    if (found != nullptr) {
        const std::string position = textPosition(text, found->offset);  // ":line:column"
        // Starts past the first colon; the step between the two reads passes the second, so
        // ":3:14" gives 3 and 14.
        size_t j = 1;
        placed.line = readNumber(position, j).value_or(0);
        ++j;
        placed.column = readNumber(position, j).value_or(0);
    }
    return placed;
}

}  // namespace

std::vector<PlacedMessage> placeMessages(const std::vector<std::string>& errors,
                                         const std::vector<std::string>& warnings,
                                         std::string_view text, const std::string& fileName) {
    const std::vector<KeyPlace> places = keyPlaces(text);
    const bool hasTimelineKey = std::any_of(places.begin(), places.end(), [](const KeyPlace& p) {
        return p.path.size() == 1 && p.path[0] == "timeline";
    });
    // Parses the text a second time only when it has a top-level timeline key. The document must
    // live until the last message is placed, since timeline points into it.
    const JsonDocument document = hasTimelineKey ? readJson(text) : JsonDocument();
    const Json* timeline = document.valid ? &document.root : nullptr;
    std::vector<PlacedMessage> placed;
    // Errors come first, then warnings, each in the order given.
    for (const std::string& line : errors) {
        placed.push_back(placeOne(line, true, text, fileName, places, timeline));
    }
    for (const std::string& line : warnings) {
        placed.push_back(placeOne(line, false, text, fileName, places, timeline));
    }
    return placed;
}

}  // namespace zephrender
