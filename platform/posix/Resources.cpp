#include "platform/Resources.h"

#include <cstddef>

// The description document of the module this code is linked into, generated at build time from
// its description.xml (movfx_embed_description in platform/CMakeLists.txt). Each module's core
// library brings its own under this one name.
extern "C" const unsigned char movfx_module_description_xml[];
extern "C" const size_t movfx_module_description_xml_size;

namespace platform {
namespace {

struct Resource {
    const char16_t* type;
    int identifier;
    const unsigned char* data;
    const size_t* size;
};

const Resource kResources[] = {
    {u"XML", 101, movfx_module_description_xml, &movfx_module_description_xml_size},
};

char16_t lower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c;
}

// Compares two names without regard to ASCII case, as resource type names compare on Windows.
bool sameName(const char16_t* name, const char16_t* expected) {
    while (*expected != 0) {
        if (lower(*name++) != lower(*expected++)) {
            return false;
        }
    }
    return *name == 0;
}

const char kModule = 0;  // the handle of the one module: its address is all that matters

}  // namespace

ModuleHandle getOwnModule() {
    return &kModule;
}

ResourceHandle findResource(ModuleHandle module, int identifier, const char16_t* type) {
    if (module != &kModule || type == nullptr) {
        return nullptr;
    }
    for (const Resource& resource : kResources) {
        if (resource.identifier == identifier && sameName(type, resource.type)) {
            return &resource;
        }
    }
    return nullptr;
}

uint32_t sizeofResource(ModuleHandle module, ResourceHandle resource) {
    if (module != &kModule || resource == nullptr) {
        return 0;
    }
    return static_cast<uint32_t>(*static_cast<const Resource*>(resource)->size);
}

const void* lockResource(ResourceHandle resource) {
    return resource != nullptr ? static_cast<const Resource*>(resource)->data : nullptr;
}

}  // namespace platform
