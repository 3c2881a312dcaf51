/*
 * Answers a host's queries about the plug-in's identity, interfaces and implementations by copying
 * from the registry into records the host passes in. Each operation first puts its record through
 * checked, then reads PluginObject::instance(). That call creates an empty registry when none
 * exists, so a query made before registration, or after the registry is destroyed, finds no
 * identity and zero counts.
 */
#include "PluginInfo.h"

#include <cstring>

#include "host/ZephPluginRecords.h"
#include "plugin/Registry.h"

namespace movfx {
namespace {

// The size field is compared with the documented constant rather than sizeof: with 8-byte pointers
// ZephInterfaceList takes 24 bytes, yet its field must still hold 16.
template <class Record>
Record* checked(void* record, uint32_t size) {
    auto* typed = static_cast<Record*>(record);
    return typed != nullptr && typed->size == size ? typed : nullptr;
}

// Copies GUID texts to a packed buffer, as many as the capacity allows. A null buffer takes
// none: it has room for nothing.
template <class Strings>
uint32_t copyGuids(const Strings& guids, char* buffer, uint32_t capacity) {
    uint32_t written = 0;
    if (buffer == nullptr) {
        return 0;
    }
    for (const std::string& guid : guids) {
        if (written >= capacity) {
            break;
        }
        char* entry = buffer + size_t{kGuidTextBytes} * written;
        std::memset(entry, 0, kGuidTextBytes);
        // At most 38 characters are copied, so the last of the 39 zeroed bytes stays as the
        // terminator; the entry at index 2 starts at byte 78.
        std::memcpy(entry, guid.data(), std::min(guid.size(), kGuidTextBytes - 1));
        ++written;
    }
    return written;
}

// Uses find, not operator[], so asking about an unknown interface adds no entry to the registry.
// The pointer refers into the registry and must not outlive it.
const std::vector<std::string>* implementationsOf(const char* guidField) {
    const auto& lists = PluginObject::instance().implementations;
    auto it = lists.find(PluginObject::guidField(guidField));
    return it != lists.end() ? &it->second : nullptr;
}

}  // namespace

int getPluginInfo(void* record) {
    auto* identity = checked<ZephPluginIdentity>(record, kPluginIdentitySize);
    const PluginObject::PluginObjectImpl& registry = PluginObject::instance();
    if (identity == nullptr || registry.pluginGuid.empty()) {
        return 1;
    }
    std::memset(identity->guid, 0, kGuidTextBytes);
    std::memcpy(identity->guid, registry.pluginGuid.data(),
                std::min(registry.pluginGuid.size(), kGuidTextBytes - 1));
    identity->version = registry.version;
    return 0;
}

int getInterfaceCount(void* record) {
    auto* count = checked<ZephInterfaceCount>(record, kInterfaceCountSize);
    if (count == nullptr) {
        return 1;
    }
    count->count = static_cast<uint32_t>(PluginObject::instance().interfaces.size());
    return 0;
}

int getInterfaceList(void* record) {
    auto* list = checked<ZephInterfaceList>(record, kInterfaceListSize);
    if (list == nullptr) {
        return 1;
    }
    list->written = 0;
    list->written = copyGuids(PluginObject::instance().interfaces, list->buffer, list->capacity);
    return 0;
}

int getImplementationCount(void* record) {
    auto* count = checked<ZephImplementationCount>(record, kImplementationCountSize);
    if (count == nullptr) {
        return 1;
    }
    const std::vector<std::string>* implementations = implementationsOf(count->guid);
    count->count = implementations != nullptr ? static_cast<uint32_t>(implementations->size()) : 0;
    return 0;
}

int getImplementationList(void* record) {
    auto* list = checked<ZephImplementationList>(record, kImplementationListSize);
    if (list == nullptr) {
        return 1;
    }
    list->written = 0;
    // An unknown interface leaves written at 0 and still counts as success.
    if (const std::vector<std::string>* implementations = implementationsOf(list->guid)) {
        list->written = copyGuids(*implementations, list->buffer, list->capacity);
    }
    return 0;
}

}  // namespace movfx
