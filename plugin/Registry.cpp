/*
 * Keeps the one registry that registration fills and the plug-in info queries read. The setters
 * reach it through instance(), so the first of them to run creates it, and references obtained
 * earlier dangle once destroyInstance has run.
 */
#include "Registry.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "host/ZephPluginRecords.h"

namespace PluginObject {
namespace {

std::unique_ptr<PluginObjectImpl>& slot() {
    static std::unique_ptr<PluginObjectImpl> registry;
    return registry;
}

}  // namespace

PluginObjectImpl& instance() {
    if (!slot()) {
        slot() = std::make_unique<PluginObjectImpl>();
    }
    return *slot();
}

void destroyInstance() {
    slot().reset();
}

std::string guidField(const char* field) {
    return std::string(field, strnlen(field, kGuidTextBytes));
}

int setPluginInfo(const char* guid, int32_t version) {
    PluginObjectImpl& registry = instance();
    registry.pluginGuid = guid;
    registry.version = version;
    return 0;
}

int addImplementation(const char* interfaceGuid, const char* implementationGuid) {
    PluginObjectImpl& registry = instance();
    const std::string interface(interfaceGuid);
    // The map orders interfaces by GUID text, so the order of registration survives only in this
    // vector.
    if (std::find(registry.interfaces.begin(), registry.interfaces.end(), interface) ==
        registry.interfaces.end()) {
        registry.interfaces.push_back(interface);
    }
    registry.implementations[interface].push_back(implementationGuid);  // duplicates kept
    return 0;
}

// A second filler for the same GUID replaces the first.
int addEntryPointFiller(const char* implementationGuid, EntryPointFiller filler) {
    instance().fillers[implementationGuid] = filler;
    return 0;
}

}  // namespace PluginObject
