// The plug-in modules of one run, loaded in order, and the node types of them all: a graph may
// mix the types of every module. Two modules that register the same type name or the same
// implementation GUID are refused, since a graph could not tell which one it means.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/zeph-render/modules/PluginModule.h"
#include "tools/zeph-render/modules/TypeCatalog.h"

namespace zephrender {

class ModuleSet {
public:
    // Loads every path (a path given twice once); null with a message in `error` when one
    // cannot be loaded or clashes with an earlier one.
    static std::unique_ptr<ModuleSet> load(const std::vector<std::string>& paths,
                                           std::string& error);

    const TypeCatalog& types() const { return types_; }
    const std::vector<std::unique_ptr<PluginModule>>& modules() const { return modules_; }

private:
    ModuleSet() = default;

    // Destroyed after the catalog that points into their tables: the modules shut down last.
    std::vector<std::unique_ptr<PluginModule>> modules_;
    TypeCatalog types_;
};

}  // namespace zephrender
