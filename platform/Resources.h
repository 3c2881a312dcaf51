// Module resources. On Linux the resources are compiled into the module at build time; the
// lookups keep the shape of the Windows calls so that the code that uses them reads the same.
#pragma once

#include <cstdint>

namespace platform {

using ModuleHandle = const void*;
using ResourceHandle = const void*;

// The module of that name (compared without regard to case, with or without the ".so" or
// ".dll" ending), or null. Only "movfx", the module that holds the resources, is known.
ModuleHandle getModuleHandle(const char16_t* moduleName);
// The resource of that type and integer identifier in the module, or null.
ResourceHandle findResource(ModuleHandle module, int identifier, const char16_t* type);
uint32_t sizeofResource(ModuleHandle module, ResourceHandle resource);
// The resource's bytes; they live as long as the module.
const void* lockResource(ResourceHandle resource);

}  // namespace platform
