#include "tools/zeph-render/base/JsonReader.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <utility>

#include "tools/zeph-render/base/Text.h"

namespace zephrender {
namespace {

// Builds the document from the parser's events. An object's members are collected in a vector
// and the object is made from them at its end: inserting members one by one would search the
// ordered object for an earlier key each time, so an object of n keys (a graph of n nodes) would
// take n² steps. Keys given twice are found with a set per open object instead.
class DocumentBuilder : public nlohmann::json_sax<Json> {
public:
    explicit DocumentBuilder(JsonDocument& document) : document_(document) {}

    bool null() override { return add(nullptr); }
    bool boolean(bool value) override { return add(value); }
    bool number_integer(number_integer_t value) override { return add(value); }
    bool number_unsigned(number_unsigned_t value) override { return add(value); }
    bool number_float(number_float_t value, const string_t&) override { return add(value); }
    bool string(string_t& value) override { return add(std::move(value)); }
    bool binary(binary_t& value) override { return add(Json::binary(std::move(value))); }

    bool start_object(std::size_t) override {
        if (open_.size() == kMaxJsonNesting) {
            tooDeep = true;
            return false;
        }
        open_.emplace_back();
        open_.back().object = true;
        return true;
    }
    bool key(string_t& key) override {
        Open& object = open_.back();
        if (!object.keys.insert(key).second) {
            std::vector<std::string> path;
            for (size_t i = 0; i + 1 < open_.size(); ++i) {
                if (open_[i].object) {
                    path.push_back(open_[i].members.back().first);
                }
            }
            document_.duplicates.push_back({std::move(path), key});
        }
        object.members.emplace_back(std::move(key), nullptr);
        return true;
    }
    bool end_object() override {
        Open done = std::move(open_.back());
        open_.pop_back();
        Json::object_t members(std::make_move_iterator(done.members.begin()),
                               std::make_move_iterator(done.members.end()));
        return add(Json(std::move(members)));
    }
    bool start_array(std::size_t) override {
        if (open_.size() == kMaxJsonNesting) {
            tooDeep = true;
            return false;
        }
        open_.emplace_back();
        open_.back().array = Json::array();
        return true;
    }
    bool end_array() override {
        Json array = std::move(open_.back().array);
        open_.pop_back();
        return add(std::move(array));
    }

    // The library reports bad syntax with a parse_error, and a number beyond the range of a
    // double ("1e999") with an out_of_range error; both make the text not valid JSON.
    bool parse_error(std::size_t position, const std::string& token,
                     const Json::exception& e) override {
        reason = e.what();
        if (const auto* syntax = dynamic_cast<const Json::parse_error*>(&e)) {
            // e.byte counts from 1 and points at the byte where parsing stopped.
            offset = syntax->byte > 0 ? syntax->byte - 1 : 0;
        } else {
            // Here the position is just past the token (the number): the token is shown.
            offset = position >= token.size() ? position - token.size() : 0;
        }
        return false;
    }

    bool tooDeep = false;  // stopped at an array or object past kMaxJsonNesting
    std::string reason;    // the library's message
    size_t offset = 0;     // where the error stands in the text

private:
    // An open array, or an open object with its members so far and the keys it has seen.
    struct Open {
        bool object = false;
        Json array;
        std::vector<std::pair<std::string, Json>> members;
        std::set<std::string> keys;
    };

    // Puts a finished value where the next one goes.
    bool add(Json value) {
        if (open_.empty()) {
            document_.root = std::move(value);
        } else if (open_.back().object) {
            open_.back().members.back().second = std::move(value);
        } else {
            open_.back().array.push_back(std::move(value));
        }
        return true;
    }

    JsonDocument& document_;
    std::vector<Open> open_;  // outermost first
};

// The offset of the bracket that opens the given level of nesting (the top level is 1),
// brackets in strings aside; the end of the text when there is none.
size_t openingOfLevel(std::string_view text, size_t level) {
    size_t depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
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
    return text.size();
}

// The library's messages read "[json.exception.parse_error.101] parse error at line 1, column 5:
// syntax error ..." or "[json.exception.out_of_range.406] number overflow parsing '1e999'"; the
// position is given our way, so only the reason stays.
std::string reasonOf(std::string message) {
    if (const size_t column = message.find("column "); column != std::string::npos) {
        if (const size_t colon = message.find(": ", column); colon != std::string::npos) {
            return message.substr(colon + 2);
        }
    } else if (const size_t bracket = message.find("] ");
               !message.empty() && message.front() == '[' && bracket != std::string::npos) {
        return message.substr(bracket + 2);
    }
    return message;
}

// A backslash in a JSON string starts an escape (\n, \t, \u0041...): a Windows path written
// with single backslashes stops at the first one that starts none ("C:\photos", "C:\Users").
std::string backslashHint(const std::string& message) {
    if (message.find("forbidden character after backslash") == std::string::npos &&
        message.find("'\\u' must be followed by 4 hex digits") == std::string::npos) {
        return "";
    }
    return "; in a JSON string a backslash starts an escape: write a Windows path with doubled "
           "backslashes (C:\\\\photos\\\\a.jpg) or with slashes (C:/photos/a.jpg)";
}

}  // namespace

JsonDocument readJson(std::string_view text) {
    JsonDocument document;
    DocumentBuilder builder(document);
    if (Json::sax_parse(text.begin(), text.end(), &builder)) {
        document.valid = true;
        return document;
    }
    document.root = Json();
    if (builder.tooDeep) {
        document.error =
            "arrays and objects are nested more than " + std::to_string(kMaxJsonNesting) + " deep";
        document.errorOffset = openingOfLevel(text, kMaxJsonNesting + 1);
    } else {
        document.error =
            "not valid JSON: " + reasonOf(builder.reason) + backslashHint(builder.reason);
        document.errorOffset = builder.offset;
    }
    return document;
}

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

std::string textPosition(std::string_view text, size_t offset) {
    const size_t end = std::min(offset, text.size());
    size_t line = 1;
    size_t column = 1;
    for (size_t i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) about the inlined
    // copies of ":" + std::string.
    std::string position(1, ':');
    position += std::to_string(line);
    position += ':';
    position += std::to_string(column);
    return position;
}

}  // namespace zephrender
