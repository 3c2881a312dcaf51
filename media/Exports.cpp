// The media module's three exports, the only symbols it shows its host. They work as movfx's do
// (plugin/Exports.cpp), over this module's own registry, registration table and description
// document.
#include <cstring>

#include "host/ZephPluginRecords.h"
#include "host/zeph.h"
#include "media/DescriptionResource.h"
#include "media/Identifiers.h"
#include "media/Registration.h"
#include "plugin/PluginInfo.h"
#include "plugin/Registry.h"
#include "plugin/TypeEntryPoints.h"

#if defined(_WIN32)
#define MOVFX_MEDIA_EXPORT extern "C"
#else
#define MOVFX_MEDIA_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace movfx {

int destroyNode(VideoObject* node) {
    delete node;
    return 0;
}

}  // namespace movfx

MOVFX_MEDIA_EXPORT int YPI_Initialize() {
    using namespace movfx::media;
    try {
        PluginObject::setPluginInfo(kPluginGuid, kPluginVersion);
        uint32_t size = 0;
        const char* document = descriptionDocument(size);
        ObjectDescription::loadDescriptionXml(document, static_cast<int>(size));
        // Checks after the document, which describes the parameters, and before the
        // implementations, as movfx does.
        for (size_t i = 0; i < kRegistrationTableSize; ++i) {
            const movfx::RegistrationRow& row = kRegistrationTable[i];
            for (const movfx::ValidationCheckRow* check = row.validationChecks;
                 check != nullptr && check->parameterName != nullptr; ++check) {
                ObjectDescription::addValidationCheck(row.implementationGuid, check->parameterName,
                                                      check->check);
            }
        }
        for (size_t i = 0; i < kRegistrationTableSize; ++i) {
            const movfx::RegistrationRow& row = kRegistrationTable[i];
            PluginObject::addImplementation(kZephVideoObjectInterface, row.implementationGuid);
            PluginObject::addEntryPointFiller(row.implementationGuid, row.filler);
        }
    } catch (...) {
        // Out of memory while registering: what was registered stays; nothing crosses over.
    }
    return 0;
}

MOVFX_MEDIA_EXPORT int YPI_GetEntryPoints(ZephEntryPointRequest* request) {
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

MOVFX_MEDIA_EXPORT int YPI_Shutdown() {
    using namespace movfx::media;
    // Only this module's own checks are withdrawn: the host library outlives the module.
    for (size_t i = 0; i < kRegistrationTableSize; ++i) {
        const movfx::RegistrationRow& row = kRegistrationTable[i];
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
