// The node types' parameter tables against the description document as stored: for every
// registered type, the document's parameters in order, each with the type, required flag,
// default and enumeration values its row states, compared as the document's own text. The
// document is held to the tables rather than made from them: it is the stored original, whose
// bytes (CR LF, entities, the types it describes without registering) stay as they are.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "combinations/VOAlphaBlendTransition.h"
#include "combinations/VOParallelCombination.h"
#include "combinations/VOSeriesCombination.h"
#include "combinations/VOSlideTransition.h"
#include "filters/VOCropFilter.h"
#include "filters/VOFrameCapture.h"
#include "filters/VOMarkInOutFilter.h"
#include "filters/VORepeaterFilter.h"
#include "filters/VOResizeFilter.h"
#include "filters/VOSubtitle.h"
#include "framework/ParameterTable.h"
#include "plugin/Registration.h"
#include "sources/VOBmpFile.h"
#include "sources/VOColor.h"
#include "sources/VOText.h"

namespace {

using movfx::Parameter;
using movfx::ParameterType;

struct NodeTable {
    const char* name;
    const char* implGuid;
    std::span<const Parameter* const> parameters;
};

template <class Node>
NodeTable tableOf(const char* name) {
    return {name, Node::kImplGuid, Node::kParameters};
}

const NodeTable kTables[] = {
    tableOf<VOBmpFile>("VOBmpFile"),
    tableOf<VOParallelCombination>("VOParallelCombination"),
    tableOf<VOSeriesCombination>("VOSeriesCombination"),
    tableOf<VOCropFilter>("VOCropFilter"),
    tableOf<VOFrameCapture>("VOFrameCapture"),
    tableOf<VOMarkInOutFilter>("VOMarkInOutFilter"),
    tableOf<VORepeaterFilter>("VORepeaterFilter"),
    tableOf<VOResizeFilter>("VOResizeFilter"),
    tableOf<VOSubtitle>("VOSubtitle"),
    tableOf<VOAlphaBlendTransition>("VOAlphaBlendTransition"),
    tableOf<VOSlideTransition>("VOSlideTransition"),
    tableOf<VOColor>("VOColor"),
    tableOf<VOText>("VOText"),
};

// The entity the document writes for a type.
std::string entityOf(ParameterType type) {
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

std::string narrow(const char16_t* text) {
    std::string out;
    for (; *text != 0; ++text) {
        out += *text < 0x80 ? static_cast<char>(*text) : '?';
    }
    return out;
}

std::string documentText() {
    std::ifstream file(MOVFX_SOURCE_DIR "/plugin/description.xml", std::ios::binary);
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

std::vector<std::string> allMatches(const std::string& text, const std::regex& pattern) {
    std::vector<std::string> found;
    for (std::sregex_iterator i(text.begin(), text.end(), pattern), end; i != end; ++i) {
        found.push_back((*i)[1]);
    }
    return found;
}

// The parameters of the object element with that name, in document order; none when the
// document has no such object. `implGuid` receives the object's impl-guid attribute.
std::vector<DocumentParameter> documentParameters(const std::string& document,
                                                  const std::string& object,
                                                  std::string& implGuid) {
    const std::regex objectPattern("<object type=\"video\" name=\"" + object +
                                   "\" impl-guid=\"([^\"]*)\">([\\s\\S]*?)</object>");
    std::smatch objectMatch;
    if (!std::regex_search(document, objectMatch, objectPattern)) {
        return {};
    }
    implGuid = objectMatch[1];
    const std::string body = objectMatch[2];
    const std::regex parameterPattern(
        "<parameter name=\"([^\"]*)\" required=\"([^\"]*)\">([\\s\\S]*?)</parameter>");
    const std::regex typePattern("<value type=\"([^\"]*)\"");
    const std::regex enumPattern("<enum-value name=\"([^\"]*)\"/>");
    const std::regex defaultPattern(
        "<default>\\s*<value type=\"([^\"]*)\">([^<]*)</value>\\s*</default>");
    std::vector<DocumentParameter> parameters;
    for (std::sregex_iterator i(body.begin(), body.end(), parameterPattern), end; i != end; ++i) {
        DocumentParameter p;
        p.name = (*i)[1];
        p.required = (*i)[2];
        std::string content = (*i)[3];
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

TEST(ParameterTables, StateWhatTheDescriptionDocumentSays) {
    const std::string document = documentText();
    ASSERT_GT(document.size(), 1000u);
    for (const NodeTable& table : kTables) {
        SCOPED_TRACE(table.name);
        std::string implGuid;
        const std::vector<DocumentParameter> described =
            documentParameters(document, table.name, implGuid);
        EXPECT_EQ(implGuid, table.implGuid);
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

// Every registered type has its table here, so none escapes the comparison above.
TEST(ParameterTables, CoverEveryRegisteredType) {
    std::set<std::string> registered, tabled;
    for (size_t i = 0; i < movfx::kRegistrationTableSize; ++i) {
        registered.insert(movfx::kRegistrationTable[i].implementationGuid);
    }
    for (const NodeTable& table : kTables) {
        tabled.insert(table.implGuid);
    }
    EXPECT_EQ(tabled, registered);
}

}  // namespace
