// The checks of a graph as a whole: references name nodes of the graph, no node is its own input,
// and the plug-in's registered validation checks accept the values the nodes will use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/RequestDepth.h"
#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/graph/CheckedGraph.h"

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
void reportCycles(const std::vector<CheckedNode>& nodes, Messages& messages);

// The longest chain of references a graph may have from the rendered node down, counted in
// nodes (the node alone is a chain of 1). Each node asks its inputs for their pictures and
// durations while it answers, so a chain is a nesting of calls as deep as it is long; the
// plug-in answers "no picture" and 0 past its own bound on nested requests, and a deeper graph
// would not render whole (nor fit the stack of a thread). It is the plug-in's own bound: a chain
// of that many nodes nests that many requests at most (its leaf, a source, asks nothing).
constexpr size_t kMaxGraphDepth = movfx::kMaxRequestDepth;

// The most times one node may be asked for each pixel of a frame: the number of distinct chains
// of references from the rendered node to it, since every chain asks it once (a node that takes
// one input twice doubles the count of everything below it). Hand-made graphs stay in the tens;
// a graph of n levels that each use the one below twice reaches 2^n, and the work of a frame
// and the pictures one request builds grow with it (30 levels ran for minutes, 24 levels of
// alpha blends passed 2 GB). 2^12 leaves twelve such doublings, which cost about 3 s of CPU for
// a 320 x 180 frame; sixteen took 51 s.
constexpr uint64_t kMaxPathsToANode = uint64_t{1} << 12;

// The most requests all the nodes together may get for each pixel of a frame (the sum of their
// chain counts): a graph can stay below kMaxPathsToANode at every node and still ask a long
// chain below a fan-out thousands of times. 2^14 is about 6 s of CPU for a 320 x 180 frame.
constexpr uint64_t kMaxRequestsPerPixel = uint64_t{1} << 14;

// Refuses a graph deeper than kMaxGraphDepth from `root` (naming the chain, shortened in the
// middle), one where a node is reached through more than kMaxPathsToANode chains (naming the
// first such node on the way down and its count) and one whose nodes together get more than
// kMaxRequestsPerPixel requests a pixel (naming the most asked node). The graph must have no
// reference cycle.
void checkGraphShape(const std::vector<CheckedNode>& nodes, size_t root, Messages& messages);

// The nodes `root` reaches through its references, `root` first, each once (cycles allowed).
std::vector<size_t> reachableFrom(const std::vector<CheckedNode>& nodes, size_t root);

// Runs the registered check of a parameter on the value the node will use: for "path", the path
// expanded against `baseFolder`, as the node's getPath expands it. Only values of the declared
// type are checked: a typed value of another type is there to show the node's fallback, and the
// check is written for the declared type.
void runValidationCheck(const ValidationRunner& check, const ZephString& baseFolder,
                        const TypeInfo& type, const ParamInfo& param, const Value& value,
                        const std::string& where, bool fromDefault, Messages& messages);

// A check run ahead: the type and parameter, and the value checked (a path expanded).
struct AheadCheck {
    const TypeInfo* type;
    const ParamInfo* param;
    Value value;
};

// Runs the checks `threads` at a time on threads of its own, answers dropped, and returns once
// all are done: checks a module lets run so (Advisor::checkAheadBytes) keep the files they
// decoded, which the checks run after, one by one in the graph's order, find decoded.
void runChecksAhead(const ValidationRunner& check, const std::vector<AheadCheck>& checks,
                    unsigned threads);

// The folder-expanded file a "path" value names, as the node's getPath expands it (UTF-16).
ZephString expandedPath(const ZephString& baseFolder, const ZephString& path);

}  // namespace zephrender
