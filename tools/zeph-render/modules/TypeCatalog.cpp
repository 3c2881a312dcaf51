/*
 * Stores node types in the order they were added and looks them up by exact name with a linear
 * search. The lookups return pointers to the stored entries, or null when nothing matches. The
 * free functions turn type tags, parameter types and classification GUIDs into words for the user,
 * and show the raw number or text when they know no word.
 */
#include "tools/zeph-render/modules/TypeCatalog.h"

#include <utility>

namespace zephrender {

// Compares the UTF-8 form of the name, case included; if a name occurs twice, the first parameter
// is returned. The pointer refers into params and is valid only while that vector is unchanged.
const ParamInfo* TypeInfo::findParam(std::string_view paramName) const {
    for (const ParamInfo& param : params) {
        if (param.utf8Name == paramName) {
            return &param;
        }
    }
    return nullptr;
}

std::vector<std::string> TypeInfo::paramNames() const {
    std::vector<std::string> names;
    for (const ParamInfo& param : params) {
        names.push_back(param.utf8Name);
    }
    return names;
}

// The type is taken by value, so a rejected one is simply dropped and the entry already stored
// stays as it was.
bool TypeCatalog::add(TypeInfo type) {
    if (find(type.name) != nullptr) {
        return false;
    }
    types_.push_back(std::move(type));
    return true;
}

const TypeInfo* TypeCatalog::find(std::string_view name) const {
    for (const TypeInfo& type : types_) {
        if (type.name == name) {
            return &type;
        }
    }
    return nullptr;
}

std::vector<std::string> TypeCatalog::names() const {
    std::vector<std::string> names;
    for (const TypeInfo& type : types_) {
        names.push_back(type.name);
    }
    return names;
}

std::string typeWord(int32_t tag) {
    switch (tag) {
        case ZEPH_TYPE_BOOLEAN:
            return "boolean";
        case ZEPH_TYPE_INTEGER:
            return "integer";
        case ZEPH_TYPE_DECIMAL:
            return "decimal";
        case ZEPH_TYPE_STRING:
            return "string";
        case ZEPH_TYPE_REFERENCE:
            return "reference";
        case ZEPH_TYPE_ENUM:
            return "enum";
        case ZEPH_TYPE_BINARY:
            return "binary";
        case ZEPH_TYPE_LIST:
            return "list";
        default:
            return "unknown type " + std::to_string(tag);
    }
}

// Looks one level deep: a list of enums reads "list of enum", without the values. An enum with the
// values north and south reads "enum: north, south", and one with no values just "enum:".
std::string describeType(const ParamInfo& param) {
    if (param.type == ZEPH_TYPE_LIST) {
        return "list of " + typeWord(param.elementType);
    }
    if (param.type == ZEPH_TYPE_ENUM) {
        std::string text = "enum:";
        for (size_t i = 0; i < param.enumValues.size(); ++i) {
            text += (i == 0 ? " " : ", ") + param.enumValues[i];
        }
        return text;
    }
    return typeWord(param.type);
}

std::string classificationWord(const std::string& guid) {
    static const std::pair<const char*, const char*> kWords[] = {
        {"{1CBDAFF1-B4F8-49bd-9F9C-1A8C0351905C}", "file source"},
        {"{3443E903-D477-4cb3-AF55-49536E4E2AF3}", "source"},
        {"{F706CC16-5E9D-49b6-B985-88F9386387F2}", "combination"},
        {"{5333DF5A-9DA1-4c55-A7C2-C2D446AFD6D8}", "transition"},
        {"{7891DFAB-CA34-46a3-916A-15F1392A02CE}", "filter"},
    };
    // The match is exact, including the mixed letter case of the table, so the same GUID in other
    // letter case comes back as its own text.
    for (const auto& [text, word] : kWords) {
        if (guid == text) {
            return word;
        }
    }
    return guid;
}

}  // namespace zephrender
