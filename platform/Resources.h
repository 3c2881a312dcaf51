// Module resources: on Windows the module's own (GetModuleHandleW, FindResourceW, SizeofResource,
// LoadResource, LockResource). On Linux the resources are compiled into the module at build time;
// the lookups keep the shape of the Windows calls so that the code that uses them reads the same.
#pragma once

#include <cstdint>

namespace platform {

using ModuleHandle = const void*;
using ResourceHandle = const void*;

// The loaded module of that name (compared without regard to case, with or without the ".dll"
// ending, or on Linux ".so"), or null. On Linux only "movfx", which holds the resources, is known.
ModuleHandle getModuleHandle(const char16_t* moduleName);
// The resource of that type and integer identifier in the module, or null.
ResourceHandle findResource(ModuleHandle module, int identifier, const char16_t* type);
uint32_t sizeofResource(ModuleHandle module, ResourceHandle resource);
// The resource's bytes; they live as long as the module.
const void* lockResource(ResourceHandle resource);

}  // namespace platform
