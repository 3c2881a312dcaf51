#include "media/DescriptionResource.h"

#include "media/Identifiers.h"
#include "platform/Resources.h"

namespace movfx::media {

const char* descriptionDocument(uint32_t& size) {
    size = 0;
    platform::ModuleHandle module = platform::getModuleHandle(kDescriptionModule);
    if (module == nullptr) {
        return nullptr;
    }
    platform::ResourceHandle resource =
        platform::findResource(module, kDescriptionResourceId, kDescriptionResourceType);
    if (resource == nullptr) {
        return nullptr;
    }
    size = platform::sizeofResource(module, resource);
    return static_cast<const char*>(platform::lockResource(resource));
}

}  // namespace movfx::media
