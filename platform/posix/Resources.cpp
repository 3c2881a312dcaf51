#include "platform/Resources.h"

#include <cstddef>

// Generated at build time from plugin/description.xml (see plugin/CMakeLists.txt).
extern "C" const unsigned char movfx_description_xml[];
extern "C" const size_t movfx_description_xml_size;

namespace platform {
namespace {

struct Resource {
    const char16_t* type;
    int identifier;
    const unsigned char* data;
    const size_t* size;
};

const Resource kResources[] = {
    {u"XML", 101, movfx_description_xml, &movfx_description_xml_size},
};

char16_t lower(char16_t c) {
    return c >= u'A' && c <= u'Z' ? c + (u'a' - u'A') : c;
}

// Compares a name with an expected one without regard to ASCII case; the rest of the name
// must be empty or one of the endings given.
bool sameName(const char16_t* name, const char16_t* expected, const char16_t* const* endings,
              int endingCount) {
    while (*expected != 0) {
        if (lower(*name++) != lower(*expected++)) {
            return false;
        }
    }
    if (*name == 0) {
        return true;
    }
    for (int e = 0; e < endingCount; ++e) {
        const char16_t* rest = name;
        const char16_t* ending = endings[e];
        while (*ending != 0 && lower(*rest) == lower(*ending)) {
            ++rest;
            ++ending;
        }
        if (*ending == 0 && *rest == 0) {
            return true;
        }
    }
    return false;
}

const char kModule = 0;  // the handle of the one module: its address is all that matters

}  // namespace

ModuleHandle getModuleHandle(const char16_t* moduleName) {
    static const char16_t* const kEndings[] = {u".so", u".dll"};
    if (moduleName == nullptr || !sameName(moduleName, u"movfx", kEndings, 2)) {
        return nullptr;
    }
    return &kModule;
}

ResourceHandle findResource(ModuleHandle module, int identifier, const char16_t* type) {
    if (module != &kModule || type == nullptr) {
        return nullptr;
    }
    for (const Resource& resource : kResources) {
        if (resource.identifier == identifier && sameName(type, resource.type, nullptr, 0)) {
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
