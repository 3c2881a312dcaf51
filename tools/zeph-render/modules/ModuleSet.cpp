/*
 * Loads the given modules in order and merges their node types into one catalogue, giving up with
 * null at the first module that fails to load or clashes with an earlier one. A module's types are
 * all checked before its first is merged, so they are compared with those of earlier modules only.
 */
#include "tools/zeph-render/modules/ModuleSet.h"

#include <filesystem>
#include <map>
#include <set>
#include <system_error>

#include "tools/zeph-render/base/Base.h"

namespace zephrender {
namespace {

std::string sameFileKey(const std::string& path) {
    // Two spellings of one file, such as "m.so" and "./m.so", resolve to one key; when resolving
    // fails, the path as written is the key.
    std::error_code ec;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(path, ec);
    return ec ? path : canonical.string();
}

}  // namespace

std::unique_ptr<ModuleSet> ModuleSet::load(const std::vector<std::string>& paths,
                                           std::string& error) {
    std::unique_ptr<ModuleSet> set(new ModuleSet);
    std::set<std::string> loaded;
    std::map<std::string, std::string> moduleOfGuid;
    for (const std::string& path : paths) {
        if (!loaded.insert(sameFileKey(path)).second) {
            continue;
        }
        // Each module is read whole (names, texts, parameters) before the next one starts: the
        // host library keeps the description document of the module initialised last.
        std::unique_ptr<PluginModule> module = PluginModule::load(path, error);
        if (!module) {
            return nullptr;
        }
        for (const TypeInfo& type : module->types().types()) {
            if (const TypeInfo* earlier = set->types_.find(type.name)) {
                error = quote(path) + " registers the node type " + quote(type.name) + ", which " +
                        quote(earlier->module) +
                        " registers already; load one of them only (--plugin)";
                // Dropping the set here also destroys the modules loaded before this one, which
                // shuts them down.
                return nullptr;
            }
            if (auto it = moduleOfGuid.find(type.guid); it != moduleOfGuid.end()) {
                error = quote(path) + " registers the implementation GUID " + type.guid + " of " +
                        quote(type.name) + ", which " + quote(it->second) +
                        " registers already; load one of them only (--plugin)";
                return nullptr;
            }
        }
        for (const TypeInfo& type : module->types().types()) {
            TypeInfo copy = type;
            // PluginModule leaves this field empty; the catalogue's copy gets the path here, and a
            // later module's name clash quotes it.
            copy.module = path;
            moduleOfGuid[copy.guid] = path;
            set->types_.add(std::move(copy));
        }
        set->modules_.push_back(std::move(module));
    }
    return set;
}

}  // namespace zephrender
