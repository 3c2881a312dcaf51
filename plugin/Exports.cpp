// The plug-in's three exports, the only symbols the module shows its host.

#include "advice/AdviceRequest.h"
#include "advice/GuardedAdvisor.h"
#include "host/ZephPluginRecords.h"
#include "host/zeph.h"
#include "plugin/Identifiers.h"
#include "plugin/ModuleExports.h"
#include "plugin/MovfxAdvisor.h"
#include "plugin/Registration.h"
#include "plugin/Registry.h"

// On Windows movfx.def names the three exports; elsewhere they are the only visible symbols.
#if defined(_WIN32)
#define MOVFX_EXPORT extern "C"
#else
#define MOVFX_EXPORT extern "C" __attribute__((visibility("default")))
#endif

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
    if (movfx::advice::isAdvisorRequest(request)) {
        static const movfx::advice::GuardedAdvisor advisor(movfx::advice::movfxAdvisor());
        return movfx::advice::answerAdvisorRequest(request, advisor);
    }
    return movfx::answerEntryPoints(request);
}

MOVFX_EXPORT int YPI_Shutdown() {
    movfx::shutDownModule(movfx::kRegistrationTable.data(), movfx::kRegistrationTableSize);
    return 0;
}
