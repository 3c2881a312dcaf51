// The registration table: every node type a module offers, in the order the host learns them,
// one row each with all the module states of the type: its implementation GUID, its type
// entry points, the validation checks the host may run on its parameters, its parameter rows
// (framework/ParameterTable.h) and the roles it plays (advice/HostAdvice.h). The module's
// exports, its advisor and the tests that go over every type all read the table.
//
// A module writes its table once, as a list of row types (plugin/RegisteredTypes.h,
// media/RegisteredTypes.h), so that tests needing the node classes at compile time take them
// from the same list: `RowList<Row<VOColor, kNoChecks, roles(Role::kSolidColour)>, ...>`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "advice/HostAdvice.h"
#include "framework/ParameterTable.h"
#include "host/zeph.h"
#include "plugin/Registry.h"
#include "plugin/TypeEntryPoints.h"

namespace movfx {

// A check the host runs on one parameter of a node type before a node is given the value.
struct ValidationCheckRow {
    const char16_t* parameterName;  // null ends a list
    ZephValidationCheck check;
};

// The roles a type plays, a bit for each advice::Role.
using RoleSet = uint32_t;

template <class... Roles>
constexpr RoleSet roles(Roles... played) {
    return (RoleSet{0} | ... | (RoleSet{1} << static_cast<unsigned>(played)));
}

struct RegistrationRow {
    const char* implementationGuid;
    PluginObject::EntryPointFiller filler;
    // The type's validation checks, ended by a row with a null name; null when it has none.
    const ValidationCheckRow* validationChecks;
    // The parameters in the description document's order, each with what the node makes of it.
    std::span<const Parameter* const> parameters;
    RoleSet roles;

    constexpr bool plays(advice::Role role) const { return (roles & movfx::roles(role)) != 0; }
};

// The row of the type with that implementation GUID; null when the table has none.
inline const RegistrationRow* findRow(std::span<const RegistrationRow> table,
                                      std::string_view implGuid) {
    for (const RegistrationRow& row : table) {
        if (implGuid == row.implementationGuid) {
            return &row;
        }
    }
    return nullptr;
}

constexpr const ValidationCheckRow* kNoChecks = nullptr;

// One type's row, made from its class: the GUID, entry points and parameter rows are the class's
// own (Node::kImplGuid, Node::kParameters).
template <class Node, const ValidationCheckRow* checks = kNoChecks, RoleSet played = 0>
struct Row {
    using Type = Node;
    static constexpr RegistrationRow kRow{Node::kImplGuid, &TypeEntryPoints<Node>::fill, checks,
                                          Node::kParameters, played};
};

// A module's rows in the host's order: the table, and the node classes for typed tests
// (`Nodes<::testing::Types>`).
template <class... Rows>
struct RowList {
    static constexpr RegistrationRow kTable[] = {Rows::kRow...};
    template <template <class...> class List>
    using Nodes = List<typename Rows::Type...>;
};

// movfx's table (plugin/RegisteredTypes.h).
extern const std::span<const RegistrationRow> kRegistrationTable;
extern const size_t kRegistrationTableSize;

}  // namespace movfx
