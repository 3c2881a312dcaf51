// What zeph-render knows of the plug-in's node types: for each type its name, GUID, texts and
// parameter descriptions, all read through the type's entry-point table, never from a table of
// our own.
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "host/ZephPluginRecords.h"

namespace movfx::advice {
class Advisor;
}

namespace zephrender {

struct ParamInfo {
    ZephString name;
    std::string utf8Name;
    int32_t type = ZEPH_TYPE_NONE;
    int32_t elementType = ZEPH_TYPE_NONE;  // lists only
    std::vector<std::string> enumValues;   // in index order
    bool required = false;
    bool hasDefault = false;
    std::string defaultText;  // as the description writes it ("0xFF", "south", "0")
    int32_t defaultType = ZEPH_TYPE_NONE;
    std::string localName;
    std::string description;
};

struct TypeInfo {
    std::string name;    // the node class name, as the module registers it
    std::string guid;    // the implementation GUID text
    std::string module;  // the path of the module that registers it
    std::string nickname;
    std::string description;
    std::vector<std::string> classifications;
    std::vector<ParamInfo> params;
    ZephTypeEntryPoints table{};
    // What the type's own module answers before rendering (advice/HostAdvice.h), asked of that
    // module when it was loaded; null when the module gives no advisor, and the type then gets
    // no advice.
    const movfx::advice::Advisor* advisor = nullptr;

    const ParamInfo* findParam(std::string_view name) const;
    std::vector<std::string> paramNames() const;
};

class TypeCatalog {
public:
    // Keeps the first type of each name; false when the name was taken already.
    bool add(TypeInfo type);
    const TypeInfo* find(std::string_view name) const;
    const std::deque<TypeInfo>& types() const { return types_; }
    std::vector<std::string> names() const;

private:
    std::deque<TypeInfo> types_;  // a deque: pointers to its entries stay valid
};

// "integer", "decimal", "boolean", "string", "reference", "enum", "list", "binary".
std::string typeWord(int32_t tag);
// The declared type as a user reads it: "list of reference", "enum: north, east, south, west".
std::string describeType(const ParamInfo& param);
// The words of the five classifications the description document knows, else the GUID text.
std::string classificationWord(const std::string& guid);

}  // namespace zephrender
