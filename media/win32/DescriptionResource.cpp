/*
 * Finds the description document among the module's own resources and returns a pointer to it with
 * its size.
 */
#include "media/DescriptionResource.h"

#include "media/Identifiers.h"
#include "platform/Resources.h"

namespace movfx::media {

const char* descriptionDocument(uint32_t& size) {
    // Set first, so that a module or resource that is not found leaves a size of 0 beside the null
    // pointer.
    size = 0;
    // This module's own, whatever its file is named.
    platform::ModuleHandle module = platform::getOwnModule();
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
