/*
 * Reads the JSON values of a graph file, and the default texts of type descriptions, into Value,
 * and lays a Value out as the record a node receives. An object goes through convertOverride,
 * which picks the type from its key, and other JSON goes by the declared type; both meet in
 * convertAs, which hands enumerations and lists on to their own methods. A value that does not fit
 * is reported to the shared Messages with its place and comes back as nullopt, so a caller has
 * nothing more to report. ParameterRecord copies no text: it points into the name and the Value it
 * was built from.
 */
#include "tools/zeph-render/graph/ValueConversion.h"

#include <cmath>
#include <utility>

#include "platform/Utf8.h"
#include "tools/zeph-render/base/Base.h"

namespace zephrender {
namespace {

bool holdsZero(const std::string& text) {
    return text.find('\0') != std::string::npos;
}

}  // namespace

std::string describeValue(const Value& value) {
    switch (value.type) {
        case ZEPH_TYPE_INTEGER:
            return std::to_string(value.integer);
        case ZEPH_TYPE_DECIMAL:
            return formatDecimal(value.decimal);
        case ZEPH_TYPE_BOOLEAN:
            return value.boolean ? "true" : "false";
        case ZEPH_TYPE_ENUM:
            // A Value holds the index alone; the names are in the parameter's ParamInfo, which is
            // not at hand here.
            return "enumeration value " + std::to_string(value.enumIndex);
        case ZEPH_TYPE_LIST:
            return "the list";
        default:
            return quote(platform::toUtf8(value.text));
    }
}

ParameterRecord::ParameterRecord(const ZephString& name, const Value& value) {
    // The record keeps this pointer, so the name must outlive it just as the Value must; a
    // temporary name would leave it dangling.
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
            // The index goes beside the value, whose bits stay zero for an enumeration.
            record_.enumIndex = value.enumIndex;
            break;
        case ZEPH_TYPE_LIST:
            for (const Value& item : value.list) {
                _ZEPHListElement element{};
                element.type = item.type;
                element.value.bits = 0;
                if (item.type == ZEPH_TYPE_STRING || item.type == ZEPH_TYPE_REFERENCE) {
                    // Points into the item's own text, so the Value's list must not be changed
                    // while the record is in use.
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
            // Taken after the loop, because push_back may move the elements and leave an earlier
            // pointer dangling. The record points into this object's own vector, which is why the
            // class cannot be copied. An empty list is a null pointer with a count of 0.
            record_.value.list = elements_.empty() ? nullptr : elements_.data();
            record_.count = elements_.size();
            break;
        default:
            break;
    }
}

std::optional<Value> ValueConverter::convert(const Json& json, const ParamInfo& param,
                                             const std::string& where) {
    // No declared type is written as a JSON object, so an object can be taken as a typed value
    // without looking at the parameter. It may then yield another type than the declared one.
    if (json.is_object()) {
        return convertOverride(json, where);
    }
    return convertAs(param.type, json, where, &param);
}

// {"integer": 5}, {"decimal": 2.5}, {"boolean": true}, {"string": "..."}: a value of that
// type whatever the declared type, to show a node's own fallback.
std::optional<Value> ValueConverter::convertOverride(const Json& json, const std::string& where) {
    static const std::pair<const char*, int32_t> kKinds[] = {{"integer", ZEPH_TYPE_INTEGER},
                                                             {"decimal", ZEPH_TYPE_DECIMAL},
                                                             {"boolean", ZEPH_TYPE_BOOLEAN},
                                                             {"string", ZEPH_TYPE_STRING}};
    // The size is checked before begin().key() is read, as an empty object has no first key. With
    // two or more keys it would be unclear which one counts, so these are refused as well.
    if (json.size() == 1) {
        const std::string& kind = json.begin().key();
        for (const auto& [name, tag] : kKinds) {
            if (kind == name) {
                // The null parameter is harmless because none of the four kinds is an enumeration
                // or a list, the two that need it. The inner value goes to convertAs and not to
                // convert, so a typed value inside another, {"integer": {"integer": 5}}, is
                // refused as not being an integer.
                return convertAs(tag, json.begin().value(), where, nullptr,
                                 "in {" + quote(kind) + ": ...} ");
            }
        }
    }
    // A misspelt "keyframes" lands here too, so the suggestion covers it.
    const std::string suggestion =
        json.size() == 1 ? didYouMean(json.begin().key(),
                                      {"integer", "decimal", "boolean", "string", "keyframes"},
                                      messages_.suggestionSteps())
                         : std::string();
    // Reached for an unknown key as well as for a wrong number of keys; a suggestion is looked for
    // only when there is exactly one key to compare.
    messages_.error(
        where,
        "a typed value is an object with one key, \"integer\", \"decimal\", \"boolean\" or "
        "\"string\", such as {\"integer\": 5}; a moving value is {\"keyframes\": [[TIME, "
        "VALUE], ...]}" +
            suggestion);
    return std::nullopt;
}

// A JSON value as a value of type `tag`; `param` gives the enumeration names and the list
// element type (null for typed overrides).
std::optional<Value> ValueConverter::convertAs(int32_t tag, const Json& json,
                                               const std::string& where, const ParamInfo* param,
                                               const std::string& in) {
    Value value;
    value.type = tag;
    switch (tag) {
        case ZEPH_TYPE_INTEGER:
            // True for signed and unsigned integers but not for numbers written with a fraction:
            // 5.0 is refused, and the message then adds "(a whole number)".
            if (json.is_number_integer()) {
                const bool fits =
                    json.is_number_unsigned()
                        ? json.get<uint64_t>() <= static_cast<uint64_t>(INT32_MAX)
                        : json.get<int64_t>() >= INT32_MIN && json.get<int64_t>() <= INT32_MAX;
                if (fits) {
                    value.integer = static_cast<int32_t>(json.get<int64_t>());
                    return value;
                }
                messages_.error(
                    where,
                    in + "expected an integer from -2147483648 to 2147483647, got " + json.dump());
                return std::nullopt;
            }
            messages_.error(where, in + "expected an integer" +
                                       (json.is_number_float() ? " (a whole number)" : "") +
                                       ", got " + describeJson(json));
            return std::nullopt;
        case ZEPH_TYPE_DECIMAL:
            // Integers count as numbers here, so 5 is taken and stored as 5.0.
            if (json.is_number() && std::isfinite(json.get<double>())) {
                value.decimal = json.get<double>();
                return value;
            }
            messages_.error(where, in + "expected a number, got " + describeJson(json));
            return std::nullopt;
        case ZEPH_TYPE_BOOLEAN:
            if (json.is_boolean()) {
                value.boolean = json.get<bool>();
                return value;
            }
            messages_.error(where, in + "expected true or false, got " + describeJson(json));
            return std::nullopt;
        case ZEPH_TYPE_STRING:
        case ZEPH_TYPE_REFERENCE:
            if (json.is_string()) {
                const std::string& text = json.get_ref<const std::string&>();
                // Checked on the UTF-8 text before it is converted; afterwards the text reaches
                // the record as a bare pointer without a length.
                if (holdsZero(text)) {
                    // The record carries zero-terminated text: the node would see less.
                    messages_.error(where, "the string holds a zero character (\\u0000)");
                    return std::nullopt;
                }
                value.text = platform::toUtf16(text);
                return value;
            }
            messages_.error(
                where, in +
                           (tag == ZEPH_TYPE_STRING ? "expected a string"
                                                    : "expected the name of a node (a string)") +
                           ", got " + describeJson(json));
            return std::nullopt;
        case ZEPH_TYPE_ENUM:
            // `param` must not be null here or for a list. That holds because the calls that pass
            // null come from convertOverride, with its four plain kinds, and from convertList,
            // which refuses enumerations and lists as elements.
            return convertEnum(json, where, *param);
        case ZEPH_TYPE_LIST:
            return convertList(json, where, *param);
        default:
            messages_.error(
                where, "a parameter of type " + typeWord(tag) + " cannot be given in a graph file");
            return std::nullopt;
    }
}

std::optional<Value> ValueConverter::convertEnum(const Json& json, const std::string& where,
                                                 const ParamInfo& param) {
    // Built ahead because both errors below end up listing the allowed names.
    const std::string expected = "expected one of " + quotedList(param.enumValues, "or");
    if (!json.is_string()) {
        messages_.error(where, expected + " (by name), got " + describeJson(json));
        return std::nullopt;
    }
    const std::string& name = json.get_ref<const std::string&>();
    for (size_t i = 0; i < param.enumValues.size(); ++i) {
        // Names are matched exactly, case included, and the position in the description's list
        // becomes the value: the second name gives 1.
        if (param.enumValues[i] == name) {
            Value value;
            value.type = ZEPH_TYPE_ENUM;
            value.enumIndex = static_cast<int32_t>(i);
            return value;
        }
    }
    messages_.error(where, "unknown value " + quote(name) +
                               didYouMean(name, param.enumValues, messages_.suggestionSteps()) +
                               "; " + expected);
    return std::nullopt;
}

std::optional<Value> ValueConverter::convertList(const Json& json, const std::string& where,
                                                 const ParamInfo& param) {
    const int32_t element = param.elementType;
    // The element type is checked before the JSON, so a list that no file can give is reported as
    // such whatever was written for it. Lists of lists and of enumerations stop here, which also
    // keeps convertAs from needing the null parameter passed below.
    const bool scalar = element == ZEPH_TYPE_INTEGER || element == ZEPH_TYPE_DECIMAL ||
                        element == ZEPH_TYPE_BOOLEAN || element == ZEPH_TYPE_STRING ||
                        element == ZEPH_TYPE_REFERENCE;
    if (!scalar) {
        messages_.error(where,
                        "a list of " + typeWord(element) + " cannot be given in a graph file");
        return std::nullopt;
    }
    if (!json.is_array()) {
        messages_.error(
            where,
            std::string("expected an array of ") +
                (element == ZEPH_TYPE_REFERENCE ? "node names" : typeWord(element) + " values") +
                ", got " + describeJson(json));
        return std::nullopt;
    }
    Value value;
    value.type = ZEPH_TYPE_LIST;
    bool ok = true;
    size_t index = 0;
    for (const Json& item : json) {
        ++index;
        // Elements go straight to convertAs, so a typed value such as {"integer": 5} is not
        // accepted inside a list.
        std::optional<Value> converted =
            convertAs(element, item, where + ", element " + std::to_string(index), nullptr);
        if (converted) {
            value.list.push_back(std::move(*converted));
        } else {
            // The loop goes on after a bad element so that one load reports them all. For a list
            // of integers, [1, "x", 2.5] gives errors for elements 2 and 3, counted from 1, and
            // then no value at all.
            ok = false;
        }
    }
    // An empty array has no element to fail and gives an empty list, which is a valid value.
    return ok ? std::optional<Value>(std::move(value)) : std::nullopt;
}

std::optional<Value> ValueConverter::defaultValue(const ParamInfo& param,
                                                  const std::string& where) {
    Value value;
    // The type is the declared one from the start, so whichever way the text is read below, the
    // record carries the tag the description names.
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
            // A text that reads as an integer is widened to a double; the decimal reading is tried
            // only when that fails.
            if (const auto integer = parseDescriptionInteger(text)) {
                value.decimal = *integer;
                ok = true;
            } else if (const auto decimal = parseDecimal(text)) {
                value.decimal = *decimal;
                ok = true;
            }
            break;
        case ZEPH_TYPE_BOOLEAN:
            // Only these two spellings count, so "True" is refused. The false stored for any other
            // text is never returned, because `ok` is then false.
            ok = text == "true" || text == "false";
            value.boolean = text == "true";
            break;
        case ZEPH_TYPE_STRING:
            value.text = platform::toUtf16(text);
            // Text from a description follows the same rule as text from the file: a zero
            // character would cut it short in the record. An empty text passes and gives an empty
            // string.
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
        // Lists and references end up here with `ok` still false, so a default for them is
        // reported and the graph has to give the parameter.
        default:
            break;
    }
    if (!ok) {
        messages_.error(where, "the plug-in's description gives the default " + quote(text) +
                                   ", which is not a value of type " + describeType(param) +
                                   "; give the parameter in the graph");
        return std::nullopt;
    }
    return value;
}

}  // namespace zephrender
