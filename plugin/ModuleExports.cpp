/*
 * Carries a registration table into the host and back out again. Validation checks go to the host
 * library's ObjectDescription, while implementations and their fillers go to this module's
 * PluginObject registry, which answerEntryPoints searches for each request. The functions count on
 * an order: the description document, then registration, then requests, then shutdown with the
 * same table that was registered. A request before registration finds an empty registry and gets
 * 1, unless it asks for the plugin-info operations.
 */
#include "plugin/ModuleExports.h"

#include <cstring>
#include <string>

#include "host/zeph.h"
#include "platform/Resources.h"
#include "plugin/PluginInfo.h"
#include "plugin/Registry.h"

namespace movfx {

void loadDescriptionDocument() {
    const char* data = nullptr;
    uint32_t size = 0;
    if (platform::ModuleHandle module = platform::getOwnModule()) {
        if (platform::ResourceHandle resource =
                platform::findResource(module, kDescriptionResourceId, kDescriptionResourceType)) {
            size = platform::sizeofResource(module, resource);
            data = static_cast<const char*>(platform::lockResource(resource));
        }
    }
    ObjectDescription::loadDescriptionXml(data, static_cast<int>(size));
}

void registerTypes(const RegistrationRow* rows, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        // A type without checks has a null list, and a list that exists ends in a null name, so
        // the loop needs both tests.
        for (const ValidationCheckRow* check = rows[i].validationChecks;
             check != nullptr && check->parameterName != nullptr; ++check) {
            ObjectDescription::addValidationCheck(rows[i].implementationGuid, check->parameterName,
                                                  check->check);
        }
    }
    for (size_t i = 0; i < count; ++i) {
        PluginObject::addImplementation(kZephVideoObjectInterface, rows[i].implementationGuid);
        PluginObject::addEntryPointFiller(rows[i].implementationGuid, rows[i].filler);
    }
}

int answerEntryPoints(ZephEntryPointRequest* request) {
    if (request == nullptr || request->size != kEntryPointRequestSize ||
        request->record == nullptr) {
        return 1;
    }
    try {
        PluginObject::PluginObjectImpl& registry = PluginObject::instance();
        // Compares all 39 bytes, the terminating zero included, so the whole GUID text must match
        // and not just its beginning.
        if (std::memcmp(request->guid, kZephPluginInfoInterface, kGuidTextBytes) == 0) {
            auto* operations = static_cast<ZephPluginInfoOperations*>(request->record);
            if (operations->size != kPluginInfoOperationsSize) {
                return 1;
            }
            operations->getPluginInfo = &getPluginInfo;
            operations->getInterfaceCount = &getInterfaceCount;
            operations->getInterfaceList = &getInterfaceList;
            operations->getImplementationCount = &getImplementationCount;
            operations->getImplementationList = &getImplementationList;
            return 0;
        }
        const std::string guid = PluginObject::guidField(request->guid);
        // An implementation's own GUID is tried before the interfaces. The filler checks the
        // record's size itself, and its answer is final even when it is 1.
        if (auto filler = registry.fillers.find(guid); filler != registry.fillers.end()) {
            return filler->second(request->record);
        }
        if (auto list = registry.implementations.find(guid);
            list != registry.implementations.end()) {
            for (const std::string& implementation : list->second) {
                // An implementation listed without a filler, as when registration threw between
                // its two calls, is passed over for the next one.
                if (auto filler = registry.fillers.find(implementation);
                    filler != registry.fillers.end()) {
                    return filler->second(request->record);
                }
            }
        }
    } catch (...) {
    }
    // Reached when no GUID matched and also when something above threw, since no exception may
    // cross into the host.
    return 1;
}

void shutDownModule(const RegistrationRow* rows, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        for (const ValidationCheckRow* check = rows[i].validationChecks;
             check != nullptr && check->parameterName != nullptr; ++check) {
            // Each removal has its own try, so one that throws stops neither the remaining
            // removals nor the destruction of the registry.
            try {
                ObjectDescription::removeValidationCheck(rows[i].implementationGuid,
                                                         check->parameterName, check->check);
            } catch (...) {
            }
        }
    }
    PluginObject::destroyInstance();
}

}  // namespace movfx
