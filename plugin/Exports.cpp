// The plug-in's three exports, the only symbols the module shows its host.
#include <cstring>

#include "host/ZephPluginRecords.h"
#include "host/zeph.h"
#include "platform/Resources.h"
#include "plugin/Identifiers.h"
#include "plugin/PluginInfo.h"
#include "plugin/Registration.h"
#include "plugin/Registry.h"

// On Windows movfx.def names the three exports; elsewhere they are the only visible symbols.
#if defined(_WIN32)
#define MOVFX_EXPORT extern "C"
#else
#define MOVFX_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace movfx {

int destroyNode(VideoObject* node) {
    delete node;
    return 0;
}

namespace {

// Hands the description document to the host: its exact bytes, or no data and size 0 when the
// resource cannot be found.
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

}  // namespace
}  // namespace movfx

MOVFX_EXPORT int YPI_Initialize() {
    try {
        PluginObject::setPluginInfo(movfx::kPluginGuid, movfx::kPluginVersion);
        movfx::loadDescriptionDocument();
        // The host can check a parameter before it hands it to a node; the checks are registered
        // once the description document, which describes the parameters, is loaded, and before
        // the implementations.
        for (size_t i = 0; i < movfx::kRegistrationTableSize; ++i) {
            const movfx::RegistrationRow& row = movfx::kRegistrationTable[i];
            for (const movfx::ValidationCheckRow* check = row.validationChecks;
                 check != nullptr && check->parameterName != nullptr; ++check) {
                ObjectDescription::addValidationCheck(row.implementationGuid, check->parameterName,
                                                      check->check);
            }
        }
        for (size_t i = 0; i < movfx::kRegistrationTableSize; ++i) {
            const movfx::RegistrationRow& row = movfx::kRegistrationTable[i];
            PluginObject::addImplementation(kZephVideoObjectInterface, row.implementationGuid);
            PluginObject::addEntryPointFiller(row.implementationGuid, row.filler);
        }
    } catch (...) {
        // Out of memory while registering: what was registered stays; nothing crosses over.
    }
    return 0;
}

MOVFX_EXPORT int YPI_GetEntryPoints(ZephEntryPointRequest* request) {
    if (request == nullptr || request->size != kEntryPointRequestSize ||
        request->record == nullptr) {
        return 1;
    }
    try {
        PluginObject::PluginObjectImpl& registry = PluginObject::instance();
        if (std::memcmp(request->guid, kZephPluginInfoInterface, kGuidTextBytes) == 0) {
            auto* operations = static_cast<ZephPluginInfoOperations*>(request->record);
            if (operations->size != kPluginInfoOperationsSize) {
                return 1;
            }
            operations->getPluginInfo = &movfx::getPluginInfo;
            operations->getInterfaceCount = &movfx::getInterfaceCount;
            operations->getInterfaceList = &movfx::getInterfaceList;
            operations->getImplementationCount = &movfx::getImplementationCount;
            operations->getImplementationList = &movfx::getImplementationList;
            return 0;
        }
        const std::string guid = PluginObject::guidField(request->guid);
        if (auto filler = registry.fillers.find(guid); filler != registry.fillers.end()) {
            return filler->second(request->record);
        }
        if (auto list = registry.implementations.find(guid);
            list != registry.implementations.end()) {
            for (const std::string& implementation : list->second) {
                if (auto filler = registry.fillers.find(implementation);
                    filler != registry.fillers.end()) {
                    return filler->second(request->record);
                }
            }
        }
    } catch (...) {
    }
    return 1;
}

MOVFX_EXPORT int YPI_Shutdown() {
    // The host library outlives the module: a check left registered would point into code that
    // is unloaded next. Only this module's own checks are withdrawn.
    for (size_t i = 0; i < movfx::kRegistrationTableSize; ++i) {
        const movfx::RegistrationRow& row = movfx::kRegistrationTable[i];
        for (const movfx::ValidationCheckRow* check = row.validationChecks;
             check != nullptr && check->parameterName != nullptr; ++check) {
            try {
                ObjectDescription::removeValidationCheck(row.implementationGuid,
                                                         check->parameterName, check->check);
            } catch (...) {
            }
        }
    }
    PluginObject::destroyInstance();
    return 0;
}
