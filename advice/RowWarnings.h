// The warnings a node type's parameter rows give about a value (framework/ParameterTable.h): what
// a row's ValueUse says the node makes of it, so that the accessor that reads the row and the
// warning about it come from the same row. Each module's advisor answers with its types' rows.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "advice/HostAdvice.h"
#include "framework/ParameterTable.h"

namespace movfx::advice {

// The warnings about `value` of the row named `param` among `rows`; none for a name not among
// them. `places.typeName` and `places.typeWithRole` name the types the messages point to.
std::vector<Warning> rowWarnings(std::span<const Parameter* const> rows, std::string_view param,
                                 const GivenValue& value, const HostPlaces& places);

}  // namespace movfx::advice
