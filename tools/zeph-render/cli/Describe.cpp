#include "tools/zeph-render/cli/Describe.h"

#include <algorithm>
#include <string>
#include <vector>

#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/graph/Graph.h"

namespace zephrender {
namespace {

std::string defaultShown(const ParamInfo& param) {
    if (!param.hasDefault) {
        return "no default";
    }
    std::string text = "default " + param.defaultText;
    // An integer default with an "x" as its second character also gets its decimal value: "0x10"
    // is shown as "default 0x10 (= 16)". If the text cannot be parsed, it stands alone.
    if (param.type == ZEPH_TYPE_INTEGER && param.defaultText.size() > 2 &&
        param.defaultText[1] == 'x') {
        if (const auto value = parseDescriptionInteger(param.defaultText)) {
            text += " (= " + std::to_string(*value) + ")";
        }
    }
    return text;
}

// A value to show in the example line of --describe: the default, else a placeholder.
std::string exampleValue(const ParamInfo& param) {
    switch (param.type) {
        case ZEPH_TYPE_INTEGER:
            if (param.hasDefault) {
                if (const auto value = parseDescriptionInteger(param.defaultText)) {
                    return std::to_string(*value);
                }
            }
            return "0";
        case ZEPH_TYPE_DECIMAL:
            if (param.hasDefault) {
                if (const auto value = parseDescriptionInteger(param.defaultText)) {
                    return std::to_string(*value) + ".0";
                }
                return param.defaultText;
            }
            return "1.0";
        case ZEPH_TYPE_BOOLEAN:
            return param.hasDefault ? param.defaultText : "true";
        case ZEPH_TYPE_ENUM:
            if (param.hasDefault) {
                return jsonQuote(param.defaultText);
            }
            return param.enumValues.empty() ? "\"\"" : jsonQuote(param.enumValues.front());
        case ZEPH_TYPE_REFERENCE:
            return "\"<node>\"";
        case ZEPH_TYPE_LIST:
            return param.elementType == ZEPH_TYPE_REFERENCE ? "[\"<node>\", \"<node>\"]" : "[]";
        default:
            return param.hasDefault ? jsonQuote(param.defaultText) : "\"<text>\"";
    }
}

// Returns an empty string for a type without classifications; both callers test for that and leave
// out the parentheses.
std::string classification(const TypeInfo& type) {
    std::string text;
    for (const std::string& guid : type.classifications) {
        text += (text.empty() ? "" : ", ") + classificationWord(guid);
    }
    return text;
}

}  // namespace

int listTypes(const ModuleSet& modules, std::FILE* out) {
    // The width is taken over the types of the whole set, not per module, so the columns line up
    // from one module's block to the next.
    size_t width = 0;
    for (const TypeInfo& type : modules.types().types()) {
        width = std::max(width, type.name.size());
    }
    for (const std::unique_ptr<PluginModule>& module : modules.modules()) {
        std::fprintf(out, "%zu node types in %s:\n", module->types().types().size(),
                     module->path().c_str());
        for (const TypeInfo& type : module->types().types()) {
            const std::string kind = classification(type);
            std::fprintf(out, "  %-*s  %s%s: %s\n", static_cast<int>(width), type.name.c_str(),
                         type.nickname.c_str(), kind.empty() ? "" : (" (" + kind + ")").c_str(),
                         type.description.c_str());
        }
        // These implementations have no row above, so they are named here by GUID to keep them
        // from vanishing silently from the list.
        for (const std::string& guid : module->unusable()) {
            std::fprintf(out, "  (the implementation %s is listed but cannot be used)\n",
                         guid.c_str());
        }
    }
    std::fprintf(out, "zeph-render --describe TYPE shows a type's parameters.\n");
    return kExitOk;
}

int printTypeDescription(const ModuleSet& modules, const std::string& name, std::FILE* out) {
    const TypeInfo* type = modules.types().find(name);
    if (type == nullptr) {
        printError("unknown node type " + quote(name) + didYouMean(name, modules.types().names()) +
                   "; zeph-render --list shows the plug-in's types");
        return kExitBadInput;
    }
    const std::string kind = classification(*type);
    std::fprintf(out, "%s: %s%s\n%s\nGUID %s, in %s\n\n", type->name.c_str(),
                 type->nickname.c_str(), kind.empty() ? "" : (" (" + kind + ")").c_str(),
                 type->description.c_str(), type->guid.c_str(), type->module.c_str());
    if (type->params.empty()) {
        std::fprintf(out, "Parameters: none\n");
    } else {
        size_t nameWidth = 0;
        size_t typeWidth = 0;
        for (const ParamInfo& param : type->params) {
            nameWidth = std::max(nameWidth, param.utf8Name.size());
            typeWidth = std::max(typeWidth, describeType(param).size());
        }
        std::fprintf(out, "Parameters:\n");
        for (const ParamInfo& param : type->params) {
            std::fprintf(out, "  %-*s  %-*s  %s\n      %s: %s\n", static_cast<int>(nameWidth),
                         param.utf8Name.c_str(), static_cast<int>(typeWidth),
                         describeType(param).c_str(), defaultShown(param).c_str(),
                         param.localName.c_str(), param.description.c_str());
        }
    }
    // Which parameters can move, and a moving value of the first that moves smoothly.
    std::string smooth, steps;
    const ParamInfo* sample = nullptr;
    for (const ParamInfo& param : type->params) {
        if (!canMove(param)) {
            continue;
        }
        std::string& names = movesSmoothly(param) ? smooth : steps;
        names += (names.empty() ? "" : ", ") + param.utf8Name;
        if (sample == nullptr && movesSmoothly(param)) {
            sample = &param;
        }
    }
    if (!smooth.empty() || !steps.empty()) {
        std::fprintf(
            out, "\nParameters that can move, given as {\"keyframes\": [[TIME, VALUE], ...]}:\n");
        if (!smooth.empty()) {
            std::fprintf(out, "  smoothly (\"linear\", \"ease\" or \"hold\"): %s\n",
                         smooth.c_str());
        }
        if (!steps.empty()) {
            std::fprintf(out, "  in steps (the last keyframe passed): %s\n", steps.c_str());
        }
        if (sample != nullptr) {
            const std::string from = exampleValue(*sample);
            const bool byte = valueUseOf(*type, sample->utf8Name) == movfx::ValueUse::kLowByte;
            // The first of the candidates the type's module takes at a keyframe: a value past a
            // bounded range it refuses is no example.
            const bool decimal = sample->type == ZEPH_TYPE_DECIMAL;
            const std::vector<std::string> candidates = byte ? std::vector<std::string>{"255"}
                                                        : decimal
                                                            ? std::vector<std::string>{"2.5", "0.5"}
                                                            : std::vector<std::string>{"100", "1"};
            std::string to = candidates.front();
            for (const std::string& candidate : candidates) {
                movfx::advice::GivenValue keyframe;
                keyframe.type = sample->type;
                keyframe.decimal = std::stod(candidate);
                keyframe.integer = static_cast<int32_t>(keyframe.decimal);
                keyframe.given = true;
                keyframe.moves = true;
                if (valueErrorOf(*type, sample->utf8Name, keyframe).empty()) {
                    to = candidate;
                    break;
                }
            }
            std::fprintf(out, "  for example  %s: {\"keyframes\": [[0, %s], [2, %s, \"ease\"]]}\n",
                         jsonQuote(sample->utf8Name).c_str(), from.c_str(), to.c_str());
        }
    }
    std::string example = "  \"my-node\": { \"type\": " + jsonQuote(type->name);
    for (const ParamInfo& param : type->params) {
        // A colour the node reads from a string takes a colour here too, so that the line
        // pasted as it is loads.
        const movfx::ValueUse use = valueUseOf(*type, param.utf8Name);
        const bool colour = !param.hasDefault && (use == movfx::ValueUse::kColour ||
                                                  use == movfx::ValueUse::kOpaqueColour);
        example += ", " + jsonQuote(param.utf8Name) + ": " +
                   (colour ? std::string("\"#FFFFFF\"") : exampleValue(param));
    }
    example += " }";
    std::fprintf(out,
                 "\nIn a graph file (a parameter left out takes its default, or the node's own "
                 "fallback):\n%s\n",
                 example.c_str());
    return kExitOk;
}

}  // namespace zephrender
