#include "GraphLoader.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <set>
#include <unordered_map>
#include <utility>

#include "Text.h"
#include "host/zeph.h"

namespace zephrender {
namespace {

// ordered_json keeps the file's order, so that messages and defaults follow it.
using Json = nlohmann::ordered_json;

constexpr size_t kMaxErrors = 50;
constexpr size_t kMaxCycles = 5;
// The steps of "did you mean" searches one load may take (a few tenths of a second): a file of
// many misspelt or long names then gets suggestions for the first of them only.
constexpr size_t kSuggestionSteps = size_t{1} << 24;
// A graph nests four arrays and objects deep at most ({"nodes": {"a": {"input": [...]}}}). Deeper
// text is refused where it passes this bound: each level costs memory, and a 64 MiB file of
// brackets would otherwise take gigabytes.
constexpr size_t kMaxNesting = 64;
constexpr const char* kFallbackFonts[] = {"ARIAL.TTF", "MSGOTHIC.TTC"};
constexpr const char* kSuggestedFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// How a JSON value looks in a message; containers are named, never dumped (they may be deep).
std::string describeJson(const Json& j) {
    switch (j.type()) {
        case Json::value_t::string: {
            std::string text = j.get_ref<const std::string&>();
            if (text.size() > 60) {
                text = text.substr(0, 57) + "...";
            }
            return "the string " + quote(text);
        }
        case Json::value_t::array:
            return "an array";
        case Json::value_t::object:
            return "an object";
        case Json::value_t::null:
            return "null";
        default:
            return j.dump();
    }
}

bool holdsZero(const std::string& text) {
    return text.find('\0') != std::string::npos;
}

bool isRegularFile(const std::string& path) {
    struct stat status {};
    return !path.empty() && !holdsZero(path) && ::stat(path.c_str(), &status) == 0 &&
           S_ISREG(status.st_mode);
}

// A regular file that can be opened for reading. The type is tested first: opening a named pipe
// would wait for a writer.
bool isReadableFile(const std::string& path) {
    if (!isRegularFile(path)) {
        return false;
    }
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        return false;
    }
    ::close(fd);
    return true;
}

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

// The first fallback font the text nodes would find in the folder (names matched without regard
// to letter case, as the plug-in matches them), or empty.
std::string findFallbackFont(const std::string& folder) {
    if (folder.empty()) {
        return {};
    }
    DIR* directory = ::opendir(folder.c_str());
    if (directory == nullptr) {
        return {};
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(directory)) {
        names.emplace_back(entry->d_name);
    }
    ::closedir(directory);
    for (const char* wanted : kFallbackFonts) {
        for (const std::string& name : names) {
            if (sameIgnoringCase(name, wanted) && isReadableFile(folder + "/" + name)) {
                return folder + "/" + name;
            }
        }
    }
    return {};
}

class Loader {
public:
    Loader(std::string_view text, const LoadContext& context) : text_(text), context_(context) {
        result_.graph.baseFolder = context.baseFolder;
        base16_ = toUtf16(context.baseFolder);
    }

    LoadResult run() {
        Json root;
        if (!parse(root)) {
            return finish();
        }
        if (!root.is_object()) {
            error("", "the graph must be a JSON object with \"nodes\" and \"output\", not " +
                          describeJson(root));
            return finish();
        }
        for (const auto& [key, value] : root.items()) {
            if (key != "nodes" && key != "output") {
                error("", "unknown key " + quote(key) + " at the top level" +
                              didYouMean(key, {"nodes", "output"}, &suggestionSteps_) +
                              "; a graph has \"nodes\" and \"output\"");
            }
        }
        const auto nodes = root.find("nodes");
        if (nodes == root.end()) {
            error("", "the graph has no \"nodes\"");
        } else if (!nodes->is_object()) {
            error("", "\"nodes\" must be an object that maps each node name to its node, not " +
                          describeJson(*nodes));
        } else {
            declareNodes(*nodes);
            size_t index = 0;
            for (const auto& item : nodes->items()) {
                readNode(result_.graph.nodes[index++], item.value());
            }
            findCycles();
        }
        readOutput(root);
        warnAboutFonts();
        return finish();
    }

private:
    // --- Messages -------------------------------------------------------------------------

    static std::string at(const std::string& node, const std::string& param = {}) {
        std::string where = "node " + quote(node);
        if (!param.empty()) {
            where += ", parameter " + quote(param);
        }
        return where;
    }

    void error(const std::string& where, const std::string& what) {
        ++errorCount_;
        if (result_.errors.size() < kMaxErrors) {
            result_.errors.push_back(context_.fileName +
                                     ": error: " + (where.empty() ? what : where + ": " + what));
        }
    }

    void warning(const std::string& where, const std::string& what) {
        result_.warnings.push_back(context_.fileName +
                                   ": warning: " + (where.empty() ? what : where + ": " + what));
    }

    LoadResult finish() {
        if (errorCount_ > result_.errors.size()) {
            result_.errors.push_back(context_.fileName + ": error: ... and " +
                                     std::to_string(errorCount_ - result_.errors.size()) +
                                     " more errors");
        }
        return std::move(result_);
    }

    // --- Parsing --------------------------------------------------------------------------

    bool parse(Json& root) {
        DocumentBuilder builder(root);
        if (!Json::sax_parse(text_.begin(), text_.end(), &builder)) {
            if (builder.tooDeep) {
                ++errorCount_;
                result_.errors.push_back(context_.fileName +
                                         position(openingOfLevel(kMaxNesting + 1)) +
                                         ": error: arrays and objects are nested more than " +
                                         std::to_string(kMaxNesting) + " deep");
            } else {
                reportParseError(builder);
            }
            return false;
        }
        for (const std::string& key : builder.duplicates) {
            error("", key);
        }
        return builder.duplicates.empty();
    }

    // Builds the document as the library's own parser does, with two differences. A key is
    // appended to its object without a search for an earlier one: the ordered object would look
    // through all its keys, so an object of n keys (a graph of n nodes) would take n² steps.
    // And a key given twice is recorded: JSON lets a key stand twice in one object and keeps one
    // of the values, which in a graph hides a mistake (a node or a parameter given twice), so it
    // is refused. The key that leads into each open object tells where the second one stands.
    class DocumentBuilder {
    public:
        struct OpenObject {
            std::set<std::string> keys;
            std::string currentKey;
        };

        explicit DocumentBuilder(Json& root) : root_(root) {}

        bool null() { return add(nullptr); }
        bool boolean(bool value) { return add(value); }
        bool number_integer(Json::number_integer_t value) { return add(value); }
        bool number_unsigned(Json::number_unsigned_t value) { return add(value); }
        bool number_float(Json::number_float_t value, const std::string&) { return add(value); }
        bool string(std::string& value) { return add(std::move(value)); }
        bool binary(Json::binary_t& value) { return add(Json::binary(std::move(value))); }

        bool start_object(std::size_t) {
            if (open_.size() == kMaxNesting) {
                tooDeep = true;
                return false;
            }
            open_.push_back(place(Json::object()));
            objects_.emplace_back();
            return true;
        }
        bool key(std::string& key) {
            OpenObject& object = objects_.back();
            object.currentKey = key;
            if (!object.keys.insert(key).second) {
                duplicates.push_back(duplicateMessage(objects_, key));
            }
            Json::object_t& members = open_.back()->get_ref<Json::object_t&>();
            members.Container::emplace_back(std::move(key), nullptr);
            member_ = &members.back().second;
            return true;
        }
        bool end_object() {
            open_.pop_back();
            objects_.pop_back();
            return true;
        }
        bool start_array(std::size_t) {
            if (open_.size() == kMaxNesting) {
                tooDeep = true;
                return false;
            }
            open_.push_back(place(Json::array()));
            return true;
        }
        bool end_array() {
            open_.pop_back();
            return true;
        }

        // The library reports bad syntax with a parse_error, and a number beyond the range of
        // a double ("1e999") with an out_of_range error; both make the text not valid JSON.
        bool parse_error(std::size_t position, const std::string& token,
                         const nlohmann::detail::exception& e) {
            reason = e.what();
            if (const auto* syntax = dynamic_cast<const nlohmann::detail::parse_error*>(&e)) {
                // e.byte counts from 1 and points at the byte where parsing stopped.
                offset = syntax->byte > 0 ? syntax->byte - 1 : 0;
            } else {
                // Here the position is just past the token (the number): the token is shown.
                offset = position >= token.size() ? position - token.size() : 0;
            }
            return false;
        }

        std::vector<std::string> duplicates;
        bool tooDeep = false;  // stopped at an array or object past kMaxNesting
        std::string reason;    // the library's message
        size_t offset = 0;     // where the error stands in the text

    private:
        // Puts a value where the next one goes and returns where it stands.
        Json* place(Json value) {
            if (open_.empty()) {
                root_ = std::move(value);
                return &root_;
            }
            Json& container = *open_.back();
            if (container.is_array()) {
                container.get_ref<Json::array_t&>().push_back(std::move(value));
                return &container.get_ref<Json::array_t&>().back();
            }
            *member_ = std::move(value);
            return member_;
        }
        bool add(Json value) {
            place(std::move(value));
            return true;
        }

        Json& root_;
        std::vector<Json*> open_;  // the open objects and arrays, outermost first
        std::vector<OpenObject> objects_;
        Json* member_ = nullptr;  // the value of the last key of the innermost object
    };

    template <class Open>
    static std::string duplicateMessage(const Open& open, const std::string& key) {
        if (open.size() == 1) {
            return "the top-level key " + quote(key) + " stands twice";
        }
        if (open.size() == 2 && open[0].currentKey == "nodes") {
            return "the node " + quote(key) + " is defined twice; node names must be unique";
        }
        if (open.size() == 3 && open[0].currentKey == "nodes") {
            return at(open[1].currentKey, key) + ": given twice; give each parameter once";
        }
        return "the key " + quote(key) + " stands twice in one object";
    }

    // ":line:column" of a byte offset of the text, both counted from 1.
    std::string position(size_t offset) const {
        const size_t end = std::min(offset, text_.size());
        size_t line = 1;
        size_t column = 1;
        for (size_t i = 0; i < end; ++i) {
            if (text_[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        return ":" + std::to_string(line) + ":" + std::to_string(column);
    }

    // The offset of the bracket that opens the given level of nesting (the top level is 1),
    // brackets in strings aside; the end of the text when there is none.
    size_t openingOfLevel(size_t level) const {
        size_t depth = 0;
        bool inString = false;
        for (size_t i = 0; i < text_.size(); ++i) {
            const char c = text_[i];
            if (inString) {
                if (c == '\\') {
                    ++i;
                } else if (c == '"') {
                    inString = false;
                }
            } else if (c == '"') {
                inString = true;
            } else if (c == '[' || c == '{') {
                if (++depth == level) {
                    return i;
                }
            } else if ((c == ']' || c == '}') && depth > 0) {
                --depth;
            }
        }
        return text_.size();
    }

    void reportParseError(const DocumentBuilder& builder) {
        // The library's messages read "[json.exception.parse_error.101] parse error at line 1,
        // column 5: syntax error ..." or "[json.exception.out_of_range.406] number overflow
        // parsing '1e999'"; the position is given our way, so only the reason stays.
        std::string reason = builder.reason;
        if (const size_t column = reason.find("column "); column != std::string::npos) {
            if (const size_t colon = reason.find(": ", column); colon != std::string::npos) {
                reason = reason.substr(colon + 2);
            }
        } else if (const size_t bracket = reason.find("] ");
                   !reason.empty() && reason.front() == '[' && bracket != std::string::npos) {
            reason = reason.substr(bracket + 2);
        }
        ++errorCount_;
        result_.errors.push_back(context_.fileName + position(builder.offset) +
                                 ": error: not valid JSON: " + reason);
    }

    // --- Nodes ----------------------------------------------------------------------------

    void declareNodes(const Json& nodes) {
        for (const auto& [name, body] : nodes.items()) {
            if (name.empty()) {
                error("", "a node needs a name: the key \"\" names none");
            } else if (holdsZero(name)) {
                error("", "the node name " + quote(name) + " holds a zero character");
            }
            nameIndex_.emplace(name, result_.graph.nodes.size());
            NodeSpec& node = result_.graph.nodes.emplace_back();
            node.name = name;
            nodeNames_.push_back(name);
            if (!body.is_object()) {
                error(at(name),
                      "a node must be an object with a \"type\" and its parameters, not " +
                          describeJson(body));
                continue;
            }
            const auto type = body.find("type");
            if (type == body.end()) {
                error(at(name), "the node has no \"type\"; zeph-render --list shows the types");
            } else if (!type->is_string()) {
                error(at(name, "type"),
                      "expected a node type name (a string), got " + describeJson(*type));
            } else {
                const std::string& typeName = type->get_ref<const std::string&>();
                node.type = context_.types != nullptr ? context_.types->find(typeName) : nullptr;
                if (node.type == nullptr) {
                    unknownType(typeName, name);
                }
            }
        }
        // One message per unknown type, naming every node that uses it.
        for (const auto& [typeName, users] : unknownTypes_) {
            std::string others;
            if (users.size() > 1) {
                others = "; " + quotedList({users.begin() + 1, users.end()}) +
                         (users.size() > 2 ? " use" : " uses") + " it too";
            }
            error(at(users.front(), "type"),
                  "unknown node type " + quote(typeName) +
                      didYouMean(typeName,
                                 context_.types != nullptr ? context_.types->names()
                                                           : std::vector<std::string>{},
                                 &suggestionSteps_) +
                      "; the plug-in has no such type (zeph-render --list shows its types)" +
                      others);
        }
    }

    void unknownType(const std::string& typeName, const std::string& node) {
        // The index keeps this linear when a file names many different unknown types.
        const auto [known, added] = unknownTypeIndex_.emplace(typeName, unknownTypes_.size());
        if (added) {
            unknownTypes_.push_back({typeName, {node}});
        } else {
            unknownTypes_[known->second].second.push_back(node);
        }
    }

    void readNode(NodeSpec& node, const Json& body) {
        if (node.type == nullptr || !body.is_object()) {
            return;
        }
        std::set<std::string> given;
        for (const auto& [key, json] : body.items()) {
            if (key == "type") {
                continue;
            }
            const ParamInfo* param = node.type->findParam(key);
            if (param == nullptr) {
                error(at(node.name, key),
                      node.type->name + " has no parameter " + quote(key) +
                          didYouMean(key, node.type->paramNames(), &suggestionSteps_) +
                          parameterList(*node.type));
                continue;
            }
            given.insert(key);
            std::optional<Value> value = convert(json, *param, at(node.name, key));
            if (value) {
                addParam(node, *param, std::move(*value), false);
            }
        }
        // An omitted parameter takes the description's default where it has one; otherwise it
        // stays unset and the node's own fallback applies.
        for (const ParamInfo& param : node.type->params) {
            if (given.count(param.utf8Name) == 0 && param.hasDefault) {
                std::optional<Value> value = defaultValue(param, at(node.name, param.utf8Name));
                if (value) {
                    addParam(node, param, std::move(*value), true);
                }
            }
        }
    }

    static std::string parameterList(const TypeInfo& type) {
        if (type.params.empty()) {
            return "; it takes no parameters";
        }
        return "; its parameters are " + quotedList(type.paramNames());
    }

    void addParam(NodeSpec& node, const ParamInfo& param, Value value, bool fromDefault) {
        const std::string where = at(node.name, param.utf8Name);
        // A relative font path is resolved against the graph file's folder now: the text node
        // hands it to the font library as it stands.
        if (param.utf8Name == "font-path" && value.type == ZEPH_TYPE_STRING &&
            !value.text.empty() && value.text.front() != u'/' && !base16_.empty()) {
            value.text = base16_ + u"/" + value.text;
        }
        if (value.type == ZEPH_TYPE_REFERENCE) {
            addInput(node, param, value.text, where);
        } else if (value.type == ZEPH_TYPE_LIST) {
            for (size_t i = 0; i < value.list.size(); ++i) {
                if (value.list[i].type == ZEPH_TYPE_REFERENCE) {
                    addInput(node, param, value.list[i].text,
                             where + ", element " + std::to_string(i + 1));
                }
            }
        }
        runCheck(*node.type, param, value, where, fromDefault);
        node.params.push_back({&param, std::move(value), fromDefault});
    }

    void addInput(NodeSpec& node, const ParamInfo& param, const ZephString& target,
                  const std::string& where) {
        const std::string name = toUtf8(target);
        const auto found = nameIndex_.find(name);
        if (found == nameIndex_.end()) {
            error(where, "no node named " + quote(name) + " is defined" +
                             didYouMean(name, nodeNames_, &suggestionSteps_));
            return;
        }
        node.inputs.push_back({found->second, param.utf8Name});
    }

    // The registered check of the parameter runs on the value the node will use: for "path",
    // the path expanded against the graph file's folder, as the node's getPath expands it.
    // Only values of the declared type are checked: a typed override of another type is there
    // to show the node's fallback, and the check is written for the declared type.
    void runCheck(const TypeInfo& type, const ParamInfo& param, const Value& value,
                  const std::string& where, bool fromDefault) {
        if (!context_.check || value.type != param.type) {
            return;
        }
        Value checked = value;
        const bool isPath = param.utf8Name == "path" && value.type == ZEPH_TYPE_STRING;
        std::string shown;
        if (isPath) {
            const ZEPHMgr manager(base16_);
            checked.text = manager.expandPath(value.text);
            const std::string file = toUtf8(checked.text);
            shown = quote(file);
            // A check reads the file: a folder, device or named pipe is refused before, since
            // opening a named pipe would block the check.
            struct stat status {};
            if (::stat(file.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
                error(where, shown + " is not a regular file");
                return;
            }
        } else {
            shown = describeValue(value);
        }
        const ParameterRecord record(param.name, checked);
        const std::optional<bool> accepted = context_.check(type, record.record());
        if (accepted.has_value() && !*accepted) {
            std::string reason;
            if (isPath) {
                reason = isRegularFile(toUtf8(checked.text))
                             ? " (the file is not of a kind the plug-in reads)"
                             : " (there is no such file)";
            }
            error(where, std::string("the plug-in's check refuses ") +
                             (fromDefault ? "the default " : "") + shown + reason);
        }
    }

    static std::string describeValue(const Value& value) {
        switch (value.type) {
            case ZEPH_TYPE_INTEGER:
                return std::to_string(value.integer);
            case ZEPH_TYPE_DECIMAL:
                return formatDecimal(value.decimal);
            case ZEPH_TYPE_BOOLEAN:
                return value.boolean ? "true" : "false";
            case ZEPH_TYPE_ENUM:
                return "enumeration value " + std::to_string(value.enumIndex);
            case ZEPH_TYPE_LIST:
                return "the list";
            default:
                return quote(toUtf8(value.text));
        }
    }

    // --- Values ---------------------------------------------------------------------------

    std::optional<Value> convert(const Json& json, const ParamInfo& param,
                                 const std::string& where) {
        if (json.is_object()) {
            return convertOverride(json, where);
        }
        return convertAs(param.type, json, where, &param);
    }

    // {"integer": 5}, {"decimal": 2.5}, {"boolean": true}, {"string": "..."}: a value of that
    // type whatever the declared type, to show a node's own fallback.
    std::optional<Value> convertOverride(const Json& json, const std::string& where) {
        static const std::pair<const char*, int32_t> kKinds[] = {{"integer", ZEPH_TYPE_INTEGER},
                                                                 {"decimal", ZEPH_TYPE_DECIMAL},
                                                                 {"boolean", ZEPH_TYPE_BOOLEAN},
                                                                 {"string", ZEPH_TYPE_STRING}};
        if (json.size() == 1) {
            const std::string& kind = json.begin().key();
            for (const auto& [name, tag] : kKinds) {
                if (kind == name) {
                    return convertAs(tag, json.begin().value(), where, nullptr,
                                     "in {" + quote(kind) + ": ...} ");
                }
            }
        }
        error(where,
              "a typed value is an object with one key, \"integer\", \"decimal\", \"boolean\" or "
              "\"string\", such as {\"integer\": 5}");
        return std::nullopt;
    }

    // A JSON value as a value of type `tag`; `param` gives the enumeration names and the list
    // element type (null for typed overrides).
    std::optional<Value> convertAs(int32_t tag, const Json& json, const std::string& where,
                                   const ParamInfo* param, const std::string& in = {}) {
        Value value;
        value.type = tag;
        switch (tag) {
            case ZEPH_TYPE_INTEGER:
                if (json.is_number_integer()) {
                    const bool fits =
                        json.is_number_unsigned()
                            ? json.get<uint64_t>() <= static_cast<uint64_t>(INT32_MAX)
                            : json.get<int64_t>() >= INT32_MIN && json.get<int64_t>() <= INT32_MAX;
                    if (fits) {
                        value.integer = static_cast<int32_t>(json.get<int64_t>());
                        return value;
                    }
                    error(where, in + "expected an integer from -2147483648 to 2147483647, got " +
                                     json.dump());
                    return std::nullopt;
                }
                error(where, in + "expected an integer" +
                                 (json.is_number_float() ? " (a whole number)" : "") + ", got " +
                                 describeJson(json));
                return std::nullopt;
            case ZEPH_TYPE_DECIMAL:
                if (json.is_number() && std::isfinite(json.get<double>())) {
                    value.decimal = json.get<double>();
                    return value;
                }
                error(where, in + "expected a number, got " + describeJson(json));
                return std::nullopt;
            case ZEPH_TYPE_BOOLEAN:
                if (json.is_boolean()) {
                    value.boolean = json.get<bool>();
                    return value;
                }
                error(where, in + "expected true or false, got " + describeJson(json));
                return std::nullopt;
            case ZEPH_TYPE_STRING:
            case ZEPH_TYPE_REFERENCE:
                if (json.is_string()) {
                    const std::string& text = json.get_ref<const std::string&>();
                    if (holdsZero(text)) {
                        // The record carries zero-terminated text: the node would see less.
                        error(where, "the string holds a zero character (\\u0000)");
                        return std::nullopt;
                    }
                    value.text = toUtf16(text);
                    return value;
                }
                error(where,
                      in +
                          (tag == ZEPH_TYPE_STRING ? "expected a string"
                                                   : "expected the name of a node (a string)") +
                          ", got " + describeJson(json));
                return std::nullopt;
            case ZEPH_TYPE_ENUM:
                return convertEnum(json, where, *param);
            case ZEPH_TYPE_LIST:
                return convertList(json, where, *param);
            default:
                error(where,
                      "a parameter of type " + typeWord(tag) + " cannot be given in a graph file");
                return std::nullopt;
        }
    }

    std::optional<Value> convertEnum(const Json& json, const std::string& where,
                                     const ParamInfo& param) {
        const std::string expected = "expected one of " + quotedList(param.enumValues, "or");
        if (!json.is_string()) {
            error(where, expected + " (by name), got " + describeJson(json));
            return std::nullopt;
        }
        const std::string& name = json.get_ref<const std::string&>();
        for (size_t i = 0; i < param.enumValues.size(); ++i) {
            if (param.enumValues[i] == name) {
                Value value;
                value.type = ZEPH_TYPE_ENUM;
                value.enumIndex = static_cast<int32_t>(i);
                return value;
            }
        }
        error(where, "unknown value " + quote(name) +
                         didYouMean(name, param.enumValues, &suggestionSteps_) + "; " + expected);
        return std::nullopt;
    }

    std::optional<Value> convertList(const Json& json, const std::string& where,
                                     const ParamInfo& param) {
        const int32_t element = param.elementType;
        const bool scalar = element == ZEPH_TYPE_INTEGER || element == ZEPH_TYPE_DECIMAL ||
                            element == ZEPH_TYPE_BOOLEAN || element == ZEPH_TYPE_STRING ||
                            element == ZEPH_TYPE_REFERENCE;
        if (!scalar) {
            error(where, "a list of " + typeWord(element) + " cannot be given in a graph file");
            return std::nullopt;
        }
        if (!json.is_array()) {
            error(where, std::string("expected an array of ") +
                             (element == ZEPH_TYPE_REFERENCE ? "node names"
                                                             : typeWord(element) + " values") +
                             ", got " + describeJson(json));
            return std::nullopt;
        }
        Value value;
        value.type = ZEPH_TYPE_LIST;
        bool ok = true;
        size_t index = 0;
        for (const Json& item : json) {
            ++index;
            std::optional<Value> converted =
                convertAs(element, item, where + ", element " + std::to_string(index), nullptr);
            if (converted) {
                value.list.push_back(std::move(*converted));
            } else {
                ok = false;
            }
        }
        return ok ? std::optional<Value>(std::move(value)) : std::nullopt;
    }

    // A description default is text; it is read as the parameter's declared type, so that an
    // integer-written default of a decimal parameter ("0") reaches the node as a decimal.
    std::optional<Value> defaultValue(const ParamInfo& param, const std::string& where) {
        Value value;
        value.type = param.type;
        const std::string& text = param.defaultText;
        bool ok = false;
        switch (param.type) {
            case ZEPH_TYPE_INTEGER:
                if (const auto integer = parseDescriptionInteger(text)) {
                    value.integer = *integer;
                    ok = true;
                }
                break;
            case ZEPH_TYPE_DECIMAL:
                if (const auto integer = parseDescriptionInteger(text)) {
                    value.decimal = *integer;
                    ok = true;
                } else if (const auto decimal = parseDecimal(text)) {
                    value.decimal = *decimal;
                    ok = true;
                }
                break;
            case ZEPH_TYPE_BOOLEAN:
                ok = text == "true" || text == "false";
                value.boolean = text == "true";
                break;
            case ZEPH_TYPE_STRING:
                value.text = toUtf16(text);
                ok = !holdsZero(text);
                break;
            case ZEPH_TYPE_ENUM:
                for (size_t i = 0; i < param.enumValues.size(); ++i) {
                    if (param.enumValues[i] == text) {
                        value.enumIndex = static_cast<int32_t>(i);
                        ok = true;
                    }
                }
                break;
            default:
                break;
        }
        if (!ok) {
            error(where, "the plug-in's description gives the default " + quote(text) +
                             ", which is not a value of type " + describeType(param) +
                             "; give the parameter in the graph");
            return std::nullopt;
        }
        return value;
    }

    // --- Graph-wide checks ----------------------------------------------------------------

    // Reference cycles, each named in order with the parameter that leads on: a node reaching
    // itself through its inputs would only ever answer "no picture".
    void findCycles() {
        const std::vector<NodeSpec>& nodes = result_.graph.nodes;
        enum : uint8_t { kNew, kOnPath, kDone };
        std::vector<uint8_t> state(nodes.size(), kNew);
        std::vector<size_t> pathIndex(nodes.size(), 0);
        struct Step {
            size_t node;
            size_t next;  // the next input to follow
        };
        size_t cycles = 0;
        for (size_t start = 0; start < nodes.size(); ++start) {
            if (state[start] != kNew) {
                continue;
            }
            std::vector<Step> path{{start, 0}};
            state[start] = kOnPath;
            while (!path.empty()) {
                Step& step = path.back();
                const NodeSpec& node = nodes[step.node];
                if (step.next == node.inputs.size()) {
                    state[step.node] = kDone;
                    path.pop_back();
                    continue;
                }
                const size_t target = node.inputs[step.next++].node;
                if (state[target] == kNew) {
                    state[target] = kOnPath;
                    pathIndex[target] = path.size();
                    path.push_back({target, 0});
                } else if (state[target] == kOnPath && cycles++ < kMaxCycles) {
                    std::string text;
                    for (size_t k = pathIndex[target]; k < path.size(); ++k) {
                        const NodeSpec& member = nodes[path[k].node];
                        text += quote(member.name) + " (" + member.inputs[path[k].next - 1].param +
                                ") -> ";
                    }
                    error("", "reference cycle: " + text + quote(nodes[target].name) +
                                  "; a node cannot be its own input, directly or through others");
                }
            }
        }
    }

    void readOutput(const Json& root) {
        const auto output = root.find("output");
        if (output == root.end()) {
            return;  // --node may name the node to render
        }
        if (!output->is_string()) {
            error("", "\"output\" must name the node to render (a string), not " +
                          describeJson(*output));
            return;
        }
        const std::string& name = output->get_ref<const std::string&>();
        if (nameIndex_.count(name) == 0) {
            error("", "\"output\" names " + quote(name) + ", which is not a node of the graph" +
                          didYouMean(name, nodeNames_, &suggestionSteps_));
            return;
        }
        result_.graph.output = name;
    }

    // A text node whose fonts cannot be found renders without ink: no error, since the graph is
    // valid, but a warning that says which folder was searched.
    void warnAboutFonts() {
        if (!context_.fontsFolder || !result_.errors.empty()) {
            return;
        }
        const std::string& folder = *context_.fontsFolder;
        std::optional<std::string> fallback;
        for (const NodeSpec& node : result_.graph.nodes) {
            if (node.type == nullptr || node.type->findParam("font-path") == nullptr) {
                continue;
            }
            if (!fallback) {
                fallback = findFallbackFont(folder);
            }
            const std::string missing = folder.empty()
                                            ? std::string(
                                                  "the fonts folder cannot be found (neither "
                                                  "XDG_DATA_HOME nor HOME is an absolute path)")
                                            : "neither ARIAL.TTF nor MSGOTHIC.TTC is in the fonts "
                                              "folder " +
                                                  folder;
            const ParamValue* fontPath = nullptr;
            for (const ParamValue& param : node.params) {
                if (param.info->utf8Name == "font-path") {
                    fontPath = &param;
                }
            }
            if (fontPath != nullptr && fontPath->value.type == ZEPH_TYPE_STRING &&
                !fontPath->value.text.empty()) {
                const std::string path = toUtf8(fontPath->value.text);
                if (!isReadableFile(path)) {
                    warning(at(node.name, "font-path"),
                            "cannot open " + quote(path) + "; the text falls back to " +
                                (fallback->empty() ? "the fonts folder, but " + missing +
                                                         ", so it will show no ink"
                                                   : quote(*fallback)));
                }
            } else if (fallback->empty()) {
                warning(at(node.name), "no \"font-path\" is given and " + missing +
                                           ", so the text will show no ink; set \"font-path\" to "
                                           "a font file, for example " +
                                           quote(kSuggestedFont));
            }
        }
    }

    std::string_view text_;
    const LoadContext& context_;
    LoadResult result_;
    ZephString base16_;
    std::unordered_map<std::string, size_t> nameIndex_;
    std::vector<std::string> nodeNames_;
    std::vector<std::pair<std::string, std::vector<std::string>>> unknownTypes_;  // in file order
    std::unordered_map<std::string, size_t> unknownTypeIndex_;  // into unknownTypes_
    size_t suggestionSteps_ = kSuggestionSteps;
    size_t errorCount_ = 0;
};

}  // namespace

size_t GraphSpec::find(std::string_view name) const {
    for (size_t i = 0; i < nodes.size(); ++i) {
        if (nodes[i].name == name) {
            return i;
        }
    }
    return nodes.size();
}

std::vector<size_t> GraphSpec::consumersFirst(size_t first) const {
    // Post-order of a walk along the inputs puts every input before its consumers; reversed, it
    // puts consumers first. The visited marks keep the walk finite even on a cycle.
    std::vector<size_t> postOrder;
    std::vector<bool> seen(nodes.size(), false);
    auto walk = [&](size_t start) {
        if (start >= nodes.size() || seen[start]) {
            return;
        }
        std::vector<std::pair<size_t, size_t>> stack{{start, 0}};
        seen[start] = true;
        while (!stack.empty()) {
            auto& [node, next] = stack.back();
            if (next == nodes[node].inputs.size()) {
                postOrder.push_back(node);
                stack.pop_back();
                continue;
            }
            const size_t target = nodes[node].inputs[next++].node;
            if (!seen[target]) {
                seen[target] = true;
                stack.push_back({target, 0});
            }
        }
    };
    walk(first);
    for (size_t i = 0; i < nodes.size(); ++i) {
        walk(i);
    }
    return {postOrder.rbegin(), postOrder.rend()};
}

ParameterRecord::ParameterRecord(const ZephString& name, const Value& value) {
    record_.name = name.c_str();
    record_.type = value.type;
    record_.value.bits = 0;
    switch (value.type) {
        case ZEPH_TYPE_BOOLEAN:
            record_.value.boolean = value.boolean ? 1 : 0;
            break;
        case ZEPH_TYPE_INTEGER:
            record_.value.integer = value.integer;
            break;
        case ZEPH_TYPE_DECIMAL:
            record_.value.decimal = value.decimal;
            break;
        case ZEPH_TYPE_STRING:
        case ZEPH_TYPE_REFERENCE:
            record_.value.text = value.text.c_str();
            break;
        case ZEPH_TYPE_ENUM:
            record_.enumIndex = value.enumIndex;
            break;
        case ZEPH_TYPE_LIST:
            for (const Value& item : value.list) {
                _ZEPHListElement element{};
                element.type = item.type;
                element.value.bits = 0;
                if (item.type == ZEPH_TYPE_STRING || item.type == ZEPH_TYPE_REFERENCE) {
                    element.value.text = item.text.c_str();
                } else if (item.type == ZEPH_TYPE_INTEGER) {
                    element.value.integer = item.integer;
                } else if (item.type == ZEPH_TYPE_DECIMAL) {
                    element.value.decimal = item.decimal;
                } else if (item.type == ZEPH_TYPE_BOOLEAN) {
                    element.value.boolean = item.boolean ? 1 : 0;
                }
                elements_.push_back(element);
            }
            record_.value.list = elements_.empty() ? nullptr : elements_.data();
            record_.count = elements_.size();
            break;
        default:
            break;
    }
}

LoadResult loadGraph(std::string_view text, const LoadContext& context) {
    return Loader(text, context).run();
}

std::string userFontsFolder() {
    auto absolute = [](const char* variable) -> std::optional<std::string> {
        const char* value = std::getenv(variable);
        if (value == nullptr || value[0] != '/') {
            return std::nullopt;
        }
        std::string folder(value);
        while (!folder.empty() && folder.back() == '/') {
            folder.pop_back();
        }
        return folder;
    };
    if (const auto data = absolute("XDG_DATA_HOME")) {
        return *data + "/fonts";
    }
    if (const auto home = absolute("HOME")) {
        return *home + "/.local/share/fonts";
    }
    return {};
}

}  // namespace zephrender
