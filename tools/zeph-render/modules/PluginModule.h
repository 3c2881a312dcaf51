// The plug-in module as zeph-render sees it: loaded by path, initialised, asked through the
// plugin-info operations for its video-object implementations, and through each implementation's
// type entry-point table for the type's name, texts and parameter descriptions; and for its
// advisor (advice/AdviceRequest.h), which every type it registers is advised by.
#pragma once

#include <memory>
#include <string>

#include "tools/zeph-render/modules/TypeCatalog.h"

namespace zephrender {

class PluginModule {
public:
    // Loads and initialises the module; null with a message in `error` when that fails.
    static std::unique_ptr<PluginModule> load(const std::string& path, std::string& error);
    ~PluginModule();  // YPI_Shutdown
    PluginModule(const PluginModule&) = delete;
    PluginModule& operator=(const PluginModule&) = delete;

    const TypeCatalog& types() const { return types_; }
    const std::string& path() const { return path_; }
    const std::string& pluginGuid() const { return pluginGuid_; }
    int version() const { return version_; }
    // Implementations the plug-in lists but whose table it does not hand out, or whose name
    // cannot be read, or that repeat a name (GUID texts, for --list).
    const std::vector<std::string>& unusable() const { return unusable_; }

private:
    PluginModule() = default;
    bool discover(std::string& error);

    std::string path_;
    void* handle_ = nullptr;
    int (*initialize_)() = nullptr;
    int (*getEntryPoints_)(ZephEntryPointRequest*) = nullptr;
    int (*shutdown_)() = nullptr;
    std::string pluginGuid_;
    int version_ = 0;
    // Null when the module gives none (one not built with this host's advice interface).
    const movfx::advice::Advisor* advisor_ = nullptr;
    TypeCatalog types_;
    std::vector<std::string> unusable_;
};

}  // namespace zephrender
