// Module resources: on Windows the module's own (GetModuleHandleExW, FindResourceW, SizeofResource,
// LoadResource, LockResource). On Linux the resources are compiled into the module at build time;
// the lookups keep the shape of the Windows calls so that the code that uses them reads the same.
#pragma once

#include <cstdint>

namespace platform {

using ModuleHandle = const void*;
using ResourceHandle = const void*;

// The module whose code this is: movfx.dll whatever its file is called (a host may load a renamed
// copy), or the program itself when it links the plug-in statically. Found from an address
// inside it, never by its name. On Linux the one module that holds the compiled-in resources.
ModuleHandle getOwnModule();
// The resource of that type and integer identifier in the module, or null.
ResourceHandle findResource(ModuleHandle module, int identifier, const char16_t* type);
uint32_t sizeofResource(ModuleHandle module, ResourceHandle resource);
// The resource's bytes; they live as long as the module.
const void* lockResource(ResourceHandle resource);

}  // namespace platform
