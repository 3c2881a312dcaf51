// The graph loader: reads a graph file's text (JSON), checks every node and parameter against the
// descriptions of the plug-in's types, fills omitted parameters from the description defaults,
// resolves relative font paths and runs the registered validation checks. It creates no node and
// touches no file but the ones the checks read, so it can be run on any text held in memory.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "TypeCatalog.h"

namespace zephrender {

// One parameter value as the node will receive it.
struct Value {
    int32_t type = ZEPH_TYPE_NONE;  // the tag the record will carry
    int32_t integer = 0;
    double decimal = 0.0;
    bool boolean = false;
    int32_t enumIndex = 0;
    ZephString text;          // strings and references
    std::vector<Value> list;  // list elements (scalars only)
};

struct ParamValue {
    const ParamInfo* info = nullptr;
    Value value;
    bool fromDefault = false;
};

struct NodeSpec {
    std::string name;
    const TypeInfo* type = nullptr;
    std::vector<ParamValue> params;  // the file's parameters in file order, then the defaults
    // The nodes this node references, by index into GraphSpec::nodes, with the parameter.
    struct Input {
        size_t node;
        std::string param;
    };
    std::vector<Input> inputs;
};

struct GraphSpec {
    std::vector<NodeSpec> nodes;  // in file order
    std::string output;           // empty when the file names none
    std::string baseFolder;       // the folder relative paths are resolved against
    // Index of the node of that name, or nodes.size().
    size_t find(std::string_view name) const;
    // Every node once, each before the nodes it references: consumers before their inputs.
    // The walk starts from the node `first` (the one rendered), then takes the rest in file order.
    std::vector<size_t> consumersFirst(size_t first) const;
};

// A parameter record that points into a Value (which must outlive it).
class ParameterRecord {
public:
    ParameterRecord(const ZephString& name, const Value& value);
    ParameterRecord(const ParameterRecord&) = delete;
    ParameterRecord& operator=(const ParameterRecord&) = delete;
    const _ZEPHParameter& record() const { return record_; }

private:
    std::vector<_ZEPHListElement> elements_;
    _ZEPHParameter record_{};
};

// Runs the validation check registered for one parameter of one type: nullopt when there is none,
// else the check's answer.
using ValidationRunner =
    std::function<std::optional<bool>(const TypeInfo& type, const _ZEPHParameter& parameter)>;

struct LoadContext {
    std::string fileName;    // shown at the start of every message
    std::string baseFolder;  // absolute folder of the graph file, UTF-8
    const TypeCatalog* types = nullptr;
    ValidationRunner check;  // empty: no checks are run
    // The fonts folder the plug-in's text nodes fall back to; nullopt: no font warnings.
    std::optional<std::string> fontsFolder;
};

struct LoadResult {
    GraphSpec graph;
    std::vector<std::string> errors;  // whole lines: "file: error: node "x", parameter "y": ..."
    std::vector<std::string> warnings;
    bool ok() const { return errors.empty(); }
};

LoadResult loadGraph(std::string_view text, const LoadContext& context);

// The fonts folder of the user, as the plug-in's text nodes find it: $XDG_DATA_HOME/fonts when
// XDG_DATA_HOME is an absolute path, else $HOME/.local/share/fonts when HOME is; empty otherwise.
std::string userFontsFolder();

}  // namespace zephrender
