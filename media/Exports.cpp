// The media module's three exports, the only symbols it shows its host. They work as movfx's do
// (plugin/Exports.cpp), over this module's own registry, registration table and description
// document.

#include "advice/AdviceRequest.h"
#include "advice/GuardedAdvisor.h"
#include "host/ZephPluginRecords.h"
#include "host/zeph.h"
#include "media/Identifiers.h"
#include "media/MediaAdvisor.h"
#include "media/Registration.h"
#include "plugin/ModuleExports.h"
#include "plugin/Registry.h"
#include "plugin/TypeEntryPoints.h"

#if defined(_WIN32)
#define MOVFX_MEDIA_EXPORT extern "C"
#else
#define MOVFX_MEDIA_EXPORT extern "C" __attribute__((visibility("default")))
#endif

MOVFX_MEDIA_EXPORT int YPI_Initialize() {
    using namespace movfx::media;
    try {
        PluginObject::setPluginInfo(kPluginGuid, kPluginVersion);
        movfx::loadDescriptionDocument();
        movfx::registerTypes(kRegistrationTable.data(), kRegistrationTableSize);
    } catch (...) {
        // Out of memory while registering: what was registered stays; nothing crosses over.
    }
    return 0;
}

MOVFX_MEDIA_EXPORT int YPI_GetEntryPoints(ZephEntryPointRequest* request) {
    if (movfx::advice::isAdvisorRequest(request)) {
        static const movfx::advice::GuardedAdvisor advisor(movfx::media::mediaAdvisor());
        return movfx::advice::answerAdvisorRequest(request, advisor);
    }
    return movfx::answerEntryPoints(request);
}

MOVFX_MEDIA_EXPORT int YPI_Shutdown() {
    using namespace movfx::media;
    movfx::shutDownModule(kRegistrationTable.data(), kRegistrationTableSize);
    return 0;
}
