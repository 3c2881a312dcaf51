// A module's node types' parameter tables held to its description document as stored: for every
// registered type, the document's parameters of that object in order, each with the type, required
// flag, default and enumeration values its row states, compared as the document's own text.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <span>
#include <string>
#include <vector>

#include "framework/ParameterTable.h"
#include "plugin/Registration.h"

namespace movfx::test {

using movfx::Parameter;
using movfx::ParameterType;

// A registered type's parameter rows, held to the document's object with its implementation
// GUID.
struct NodeTable {
    const char* implGuid;
    std::span<const Parameter* const> parameters;
};

// The tables of every type of a module's registration table.
inline std::vector<NodeTable> tablesOf(std::span<const RegistrationRow> registered) {
    std::vector<NodeTable> tables;
    for (const RegistrationRow& row : registered) {
        tables.push_back({row.implementationGuid, row.parameters});
    }
    return tables;
}

// The entity the document writes for a type.
inline std::string entityOf(ParameterType type) {
    switch (type) {
        case ParameterType::kBoolean:
            return "&bool;";
        case ParameterType::kInteger:
            return "&int;";
        case ParameterType::kDecimal:
            return "&float;";
        case ParameterType::kString:
            return "&string;";
        case ParameterType::kReference:
            return "&reference;";
        case ParameterType::kEnum:
            return "&enum;";
        case ParameterType::kReferenceList:
            return "&list;";
    }
    return "?";
}

inline std::string narrow(const char16_t* text) {
    std::string out;
    for (; *text != 0; ++text) {
        out += *text < 0x80 ? static_cast<char>(*text) : '?';
    }
    return out;
}

// The bytes of a file, as stored.
inline std::string fileText(const char* path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), {});
}

// One parameter element as the document writes it.
struct DocumentParameter {
    std::string name;
    std::string required;
    std::string type;         // the first value element's type attribute, an entity
    std::string elementType;  // a list's inner value type; empty otherwise
    std::vector<std::string> values;
    bool hasDefault = false;
    std::string defaultType;
    std::string defaultText;
};

inline std::vector<std::string> allMatches(const std::string& text, const std::regex& pattern) {
    std::vector<std::string> found;
    for (std::sregex_iterator i(text.begin(), text.end(), pattern), end; i != end; ++i) {
        found.push_back((*i)[1]);
    }
    return found;
}

// The parameters of the object element with that impl-guid attribute, in document order; none
// when the document has no such object. `name` receives the object's name attribute.
inline std::vector<DocumentParameter> documentParameters(const std::string& document,
                                                         const std::string& implGuid,
                                                         std::string& name) {
    // The spans between tags are found with find, not with a lazy [\s\S]*? of std::regex,
    // whose matcher recurses once a character and overflows the stack on a long object.
    const std::string guidAttribute = "\" impl-guid=\"" + implGuid + "\">";
    const size_t guidAt = document.find(guidAttribute);
    const std::string opening = "<object type=\"video\" name=\"";
    const size_t objectAt = guidAt == std::string::npos ? guidAt : document.rfind(opening, guidAt);
    if (objectAt == std::string::npos ||
        document.find('<', objectAt + 1) < guidAt) {  // the GUID of another element
        return {};
    }
    const size_t guidEnd = guidAt + guidAttribute.size() - 2;
    const size_t objectEnd = document.find("</object>", guidAt);
    if (objectEnd == std::string::npos) {
        return {};
    }
    name = document.substr(objectAt + opening.size(), guidAt - objectAt - opening.size());
    const std::string body = document.substr(guidEnd + 2, objectEnd - guidEnd - 2);
    const std::regex parameterOpening("<parameter name=\"([^\"]*)\" required=\"([^\"]*)\">");
    const std::regex typePattern("<value type=\"([^\"]*)\"");
    const std::regex enumPattern("<enum-value name=\"([^\"]*)\"/>");
    const std::regex defaultPattern(
        "<default>\\s*<value type=\"([^\"]*)\">([^<]*)</value>\\s*</default>");
    std::vector<DocumentParameter> parameters;
    for (std::sregex_iterator i(body.begin(), body.end(), parameterOpening), end; i != end; ++i) {
        DocumentParameter p;
        p.name = (*i)[1];
        p.required = (*i)[2];
        const size_t contentAt = static_cast<size_t>(i->position(0) + i->length(0));
        const size_t contentEnd = body.find("</parameter>", contentAt);
        if (contentEnd == std::string::npos) {
            break;
        }
        std::string content = body.substr(contentAt, contentEnd - contentAt);
        std::smatch defaultMatch;
        if (std::regex_search(content, defaultMatch, defaultPattern)) {
            p.hasDefault = true;
            p.defaultType = defaultMatch[1];
            p.defaultText = defaultMatch[2];
            content = defaultMatch.prefix();  // the type's value elements come before it
        }
        const std::vector<std::string> types = allMatches(content, typePattern);
        p.type = types.empty() ? "" : types[0];
        if (p.type == "&list;" && types.size() > 1) {
            p.elementType = types[1];
        }
        p.values = allMatches(content, enumPattern);
        parameters.push_back(p);
    }
    return parameters;
}

inline void expectTablesMatchDocument(const std::string& document,
                                      std::span<const NodeTable> tables) {
    for (const NodeTable& table : tables) {
        SCOPED_TRACE(table.implGuid);
        std::string name;
        const std::vector<DocumentParameter> described =
            documentParameters(document, table.implGuid, name);
        SCOPED_TRACE(name);
        EXPECT_FALSE(name.empty()) << "the document describes no object of the GUID";
        ASSERT_EQ(described.size(), table.parameters.size());
        for (size_t i = 0; i < described.size(); ++i) {
            const Parameter& row = *table.parameters[i];
            const DocumentParameter& d = described[i];
            SCOPED_TRACE(d.name);
            EXPECT_EQ(d.name, narrow(row.name));
            EXPECT_EQ(d.required, row.required ? "true" : "false");
            EXPECT_EQ(d.type, entityOf(row.type));
            EXPECT_EQ(d.elementType,
                      row.type == ParameterType::kReferenceList ? "&reference;" : "");
            const std::span<const char* const> values = row.valueNames();
            EXPECT_EQ(d.values, std::vector<std::string>(values.begin(), values.end()));
            EXPECT_EQ(d.hasDefault, row.documentDefault.text != nullptr);
            if (d.hasDefault && row.documentDefault.text != nullptr) {
                EXPECT_EQ(d.defaultText, row.documentDefault.text);
                EXPECT_EQ(d.defaultType, entityOf(row.documentDefault.type));
            }
        }
    }
}

}  // namespace movfx::test
