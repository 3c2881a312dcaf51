// JSON values of a graph file as parameter values of the node types: by the declared type, as a
// typed value ({"integer": 5}) or from the description's default.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/modules/Modules.h"

namespace zephrender {

// One parameter value as the node will receive it.
struct Value {
    int32_t type = ZEPH_TYPE_NONE;  // the tag the record will carry
    int32_t integer = 0;
    double decimal = 0.0;
    bool boolean = false;
    int32_t enumIndex = 0;
    ZephString text;          // strings and references
    std::vector<Value> list;  // list elements (scalars only)
};

// A parameter record that points into a Value (which must outlive it).
class ParameterRecord {
public:
    ParameterRecord(const ZephString& name, const Value& value);
    ParameterRecord(const ParameterRecord&) = delete;
    ParameterRecord& operator=(const ParameterRecord&) = delete;
    const _ZEPHParameter& record() const { return record_; }

private:
    std::vector<_ZEPHListElement> elements_;
    _ZEPHParameter record_{};
};

// How a parameter value looks in a message.
std::string describeValue(const Value& value);

// Converts values, reporting each one that does not fit to `messages` (at `where`).
class ValueConverter {
public:
    explicit ValueConverter(Messages& messages) : messages_(messages) {}

    // The file's value of a parameter: of its declared type, or a typed value.
    std::optional<Value> convert(const Json& json, const ParamInfo& param,
                                 const std::string& where);
    // A description default is text; it is read as the parameter's declared type, so that an
    // integer-written default of a decimal parameter ("0") reaches the node as a decimal.
    std::optional<Value> defaultValue(const ParamInfo& param, const std::string& where);

private:
    std::optional<Value> convertOverride(const Json& json, const std::string& where);
    std::optional<Value> convertAs(int32_t tag, const Json& json, const std::string& where,
                                   const ParamInfo* param, const std::string& in = {});
    std::optional<Value> convertEnum(const Json& json, const std::string& where,
                                     const ParamInfo& param);
    std::optional<Value> convertList(const Json& json, const std::string& where,
                                     const ParamInfo& param);

    Messages& messages_;
};

}  // namespace zephrender
