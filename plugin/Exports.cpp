// The plug-in's three exports, the only symbols the module shows its host.

#include "host/ZephPluginRecords.h"
#include "host/zeph.h"
#include "platform/Resources.h"
#include "plugin/Identifiers.h"
#include "plugin/ModuleExports.h"
#include "plugin/Registration.h"
#include "plugin/Registry.h"

// On Windows movfx.def names the three exports; elsewhere they are the only visible symbols.
#if defined(_WIN32)
#define MOVFX_EXPORT extern "C"
#else
#define MOVFX_EXPORT extern "C" __attribute__((visibility("default")))
#endif

namespace movfx {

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
        movfx::registerTypes(movfx::kRegistrationTable.data(), movfx::kRegistrationTableSize);
    } catch (...) {
        // Out of memory while registering: what was registered stays; nothing crosses over.
    }
    return 0;
}

MOVFX_EXPORT int YPI_GetEntryPoints(ZephEntryPointRequest* request) {
    return movfx::answerEntryPoints(request);
}

MOVFX_EXPORT int YPI_Shutdown() {
    movfx::shutDownModule(movfx::kRegistrationTable.data(), movfx::kRegistrationTableSize);
    return 0;
}
