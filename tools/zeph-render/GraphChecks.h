// The checks of a graph as a whole: references name nodes of the graph, no node is its own input,
// and the plug-in's registered validation checks accept the values the nodes will use.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "GraphSpec.h"
#include "Messages.h"

namespace zephrender {

// Runs the validation check registered for one parameter of one type: nullopt when there is none,
// else the check's answer.
using ValidationRunner =
    std::function<std::optional<bool>(const TypeInfo& type, const _ZEPHParameter& parameter)>;

// The node names of a graph, for references and their suggestions.
class NodeNames {
public:
    void add(const std::string& name, size_t index);
    // The index of the node a reference names; nullopt, with an error at `where`, when no node has
    // that name.
    std::optional<size_t> resolve(const std::string& name, const std::string& where,
                                  Messages& messages) const;
    bool contains(const std::string& name) const { return index_.count(name) > 0; }
    const std::vector<std::string>& inFileOrder() const { return names_; }

private:
    std::unordered_map<std::string, size_t> index_;
    std::vector<std::string> names_;
};

// Reports reference cycles (the first five), each named in order with the parameter that leads
// on: a node reaching itself through its inputs would only ever answer "no picture".
void reportCycles(const std::vector<NodeSpec>& nodes, Messages& messages);

// Runs the registered check of a parameter on the value the node will use: for "path", the path
// expanded against `baseFolder`, as the node's getPath expands it. Only values of the declared
// type are checked: a typed value of another type is there to show the node's fallback, and the
// check is written for the declared type.
void runValidationCheck(const ValidationRunner& check, const ZephString& baseFolder,
                        const TypeInfo& type, const ParamInfo& param, const Value& value,
                        const std::string& where, bool fromDefault, Messages& messages);

}  // namespace zephrender
