// The modules' advice about the nodes of a checked graph (advice/HostAdvice.h): the advisor of
// the module that registered the node's type (TypeInfo::advisor, handed out by the loaded module
// itself) is asked with the node's implementation GUID and its values, so that the tool names no
// node type, restates no rule of one and links no module's code. A type whose module gives no
// advisor gets no advice: no share, no warnings, its values as written, no role.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "advice/FontWarnings.h"
#include "advice/HostAdvice.h"
#include "tools/zeph-render/graph/CheckedGraph.h"
#include "tools/zeph-render/modules/Modules.h"

namespace zephrender {

// The node's values as the advisors read them: the file's, then the description's defaults.
movfx::advice::NodeValues nodeValues(const CheckedNode& node);
movfx::advice::GivenValue givenValue(const ParamValue& param, const Value& value);
// A value the file gives, one keyframe's where it `moves`.
movfx::advice::GivenValue givenValue(const Value& value, bool moves);

// What the node holds while it renders, when a module counts it; `baseFolder` expands paths.
std::optional<movfx::advice::MemoryShare> memoryShareOf(const CheckedGraph& graph, size_t node,
                                                        const ZephString& baseFolder);
// Why a node of the type refuses the file at `path` (expanded); nullopt when no module says.
std::optional<movfx::advice::FileRefusal> fileRefusalOf(const TypeInfo& type,
                                                        const ZephString& path);
// The bytes of decoded files a module keeps from the type's checks run ahead (Advisor::
// checkAheadBytes); 0: its checks are not run ahead.
uint64_t checkAheadBytesOf(const TypeInfo& type);
// The node's warnings; `fontsFolder` is where a text without a font file takes its fonts from.
std::vector<movfx::advice::Warning> nodeWarningsOf(const CheckedNode& node,
                                                   const std::u16string& fontsFolder);
// The node's warnings about its fonts, found in `fontsFolder` where it takes the fallback ones;
// `memo` (makeFallbackFontMemo) keeps the fallback fonts found for the other nodes of the graph.
std::vector<movfx::advice::Warning> fontWarningsOf(
    const CheckedNode& node, const std::u16string& fontsFolder,
    const std::shared_ptr<movfx::advice::FallbackFontMemo>& memo);
// The warnings about one value the file gives the node; the types of `types` (may be null) are
// those the warnings may point the user to.
std::vector<movfx::advice::Warning> valueWarningsOf(const CheckedNode& node,
                                                    const std::string& param,
                                                    const movfx::advice::GivenValue& value,
                                                    const TypeCatalog* types);
// Why a node of the type would not take the value the file gives its `param`, the text of the
// load error; empty when it takes it.
std::string valueErrorOf(const TypeInfo& type, const std::string& param,
                         const movfx::advice::GivenValue& value);
// What a node of the type makes of its `param`, as its module says; kAsRead when no module says.
movfx::ValueUse valueUseOf(const TypeInfo& type, const std::string& param);
bool hasRole(const TypeInfo& type, movfx::advice::Role role);
// The first type of the catalogue that plays the role, or null.
const TypeInfo* typeWithRole(const TypeCatalog& types, movfx::advice::Role role);

// "graph.json: warning: node "x" <text>": where the warning points and its text.
std::string warningPlace(const CheckedNode& node, const movfx::advice::Warning& warning);
std::string warningText(const movfx::advice::Warning& warning);

}  // namespace zephrender
