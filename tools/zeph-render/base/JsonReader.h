// Reading a graph file's text as JSON: the document in file order, the place of a syntax error,
// a bound on nesting, and every key that stands twice in one object.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace zephrender {

// ordered_json keeps the file's order, so that messages and defaults follow it.
using Json = nlohmann::ordered_json;

// A graph nests four arrays and objects deep at most ({"nodes": {"a": {"input": [...]}}}). Deeper
// text is refused where it passes this bound: each level costs memory, and a 64 MiB file of
// brackets would otherwise take gigabytes.
constexpr size_t kMaxJsonNesting = 64;

// A key given twice in one object. JSON lets a key stand twice and keeps one of the values, which
// in a graph hides a mistake (a node or a parameter given twice), so the reader reports it.
struct DuplicateKey {
    std::vector<std::string> path;  // the keys that lead to the object, from the top level
    std::string key;
};

struct JsonDocument {
    Json root;
    bool valid = false;
    // When not valid: the message ("not valid JSON: ..."), and the byte of the text it is about.
    std::string error;
    size_t errorOffset = 0;
    std::vector<DuplicateKey> duplicates;  // in file order
};

JsonDocument readJson(std::string_view text);

// How a JSON value looks in a message; containers are named, never dumped (they may be deep).
std::string describeJson(const Json& json);

// ":line:column" of a byte offset of the text, both counted from 1.
std::string textPosition(std::string_view text, size_t offset);

}  // namespace zephrender
