// Helpers for tests that talk to the plug-in through its exports, as a host does.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/ZephPluginRecords.h"

namespace movfx::test {

// Writes a GUID text into a 39-byte field, zero-filled.
inline void copyGuid(char* field, const char* guid) {
    // A braced GUID text has 38 characters, so the zero fill leaves byte 39 as its terminator. A
    // longer text is cut at 39 bytes and then has none.
    std::memset(field, 0, 39);
    std::memcpy(field, guid, std::min<size_t>(std::strlen(guid), 39));
}

// The request holds its own copy of the GUID but only the address of `record`, which must stay
// alive until the call that uses it returns.
inline ZephEntryPointRequest request(const char* guid, void* record, uint32_t size = 24) {
    ZephEntryPointRequest r{};
    r.size = size;
    copyGuid(r.guid, guid);
    r.record = record;
    return r;
}

// The exports of one module: the linked-in ones or those found with dlsym.
struct Exports {
    // The methods below call through getEntryPoints without a null check, so it must be set first.
    int (*initialize)() = nullptr;
    int (*getEntryPoints)(ZephEntryPointRequest*) = nullptr;
    int (*shutdown)() = nullptr;

    ZephPluginInfoOperations pluginInfo() const {
        ZephPluginInfoOperations ops{};
        ops.size = 24;
        ZephEntryPointRequest r = request("{9A1B266B-8395-4305-8E6C-3867F959F112}", &ops);
        getEntryPoints(&r);
        return ops;
    }

    // Asks for the count first, to size the buffer, then has the module fill it with 39-byte
    // entries.
    std::vector<std::string> implementations(const char* interfaceGuid) const {
        ZephPluginInfoOperations ops = pluginInfo();
        ZephImplementationCount count{};
        count.size = 48;
        copyGuid(count.guid, interfaceGuid);
        ops.getImplementationCount(&count);
        // The extra zero byte ends the last entry even if that fills its whole field: two GUIDs
        // take 79 bytes, the second starting at 39.
        std::vector<char> buffer(39 * size_t{count.count} + 1);
        ZephImplementationList list{};
        list.size = 56;
        copyGuid(list.guid, interfaceGuid);
        list.capacity = count.count;
        list.buffer = buffer.data();
        ops.getImplementationList(&list);
        std::vector<std::string> guids;
        for (uint32_t i = 0; i < list.written; ++i) {
            guids.emplace_back(buffer.data() + 39 * size_t{i});
        }
        return guids;
    }

    // 0 and the filled table, or 1.
    int table(const std::string& guid, ZephTypeEntryPoints& entryPoints) const {
        // Clears what an earlier call left in the caller's table.
        entryPoints = ZephTypeEntryPoints{};
        entryPoints.size = 52;
        ZephEntryPointRequest r = request(guid.c_str(), &entryPoints);
        return getEntryPoints(&r);
    }
};

inline Exports linkedExports() {
    // Follows the member order; initialize and shutdown share a type, so swapping them would still
    // compile.
    return {&YPI_Initialize, &YPI_GetEntryPoints, &YPI_Shutdown};
}

inline std::u16string takeName(const ZephTypeEntryPoints& table) {
    ZephChar* name = nullptr;
    if (table.getName(&name) != 0) {
        return {};
    }
    // Copied before releaseName gives the module's string back.
    std::u16string copy(name);
    table.releaseName(name);
    return copy;
}

}  // namespace movfx::test
