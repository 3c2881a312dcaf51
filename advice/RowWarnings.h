// The warnings and errors a node type's parameter rows give about a value
// (framework/ParameterTable.h): what a row's ValueUse says the node makes of it, so that the
// accessor that reads the row and the advice about it come from the same row. Each module's
// advisor answers with its types' rows.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "advice/HostAdvice.h"
#include "framework/ParameterTable.h"

namespace movfx::advice {

// The warnings about `value` of the row named `param` among `rows`; none for a name not among
// them. `places.typeName` and `places.typeWithRole` name the types the messages point to.
std::vector<Warning> rowWarnings(std::span<const Parameter* const> rows, std::string_view param,
                                 const GivenValue& value, const HostPlaces& places);

// Why the node would not take `value` of the row named `param` as the graph means it, the text a
// host refuses the value with; empty when it takes it, or for a name not among `rows`.
std::string rowError(std::span<const Parameter* const> rows, std::string_view param,
                     const GivenValue& value);

// The use of the row named `param` among `rows`; kAsRead for a name not among them.
ValueUse rowUse(std::span<const Parameter* const> rows, std::string_view param);

}  // namespace movfx::advice
