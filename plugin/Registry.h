// The registry: the plug-in's identity, its interfaces, the implementations registered under
// each, and the filler of each implementation's type entry-point table. It exists from its first
// use until YPI_Shutdown. Not guarded: the exports are called from one thread at a time.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace PluginObject {

// Fills the type entry-point table at the pointer: 0, or 1 when the table's size field is wrong.
using EntryPointFiller = int (*)(void* table);

class PluginObjectImpl {
public:
    virtual ~PluginObjectImpl() = default;

    int32_t version = 0;  // read only together with a non-empty plugin GUID
    std::string pluginGuid;
    std::vector<std::string> interfaces;  // in order of first registration, each once
    std::map<std::string, std::vector<std::string>> implementations;
    std::map<std::string, EntryPointFiller> fillers;
};

// The registry, created empty on first use.
PluginObjectImpl& instance();
// Destroys the registry if there is one; the next use creates a new, empty one.
void destroyInstance();

int setPluginInfo(const char* guid, int32_t version);
int addImplementation(const char* interfaceGuid, const char* implementationGuid);
int addEntryPointFiller(const char* implementationGuid, EntryPointFiller filler);

// A GUID text field as a string: up to its terminating zero, never past its 39 bytes.
std::string guidField(const char* field);

}  // namespace PluginObject
