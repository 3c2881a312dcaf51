#include "platform/Resources.h"

#include <windows.h>

namespace platform {
namespace {

const wchar_t* wide(const char16_t* text) {
    return reinterpret_cast<const wchar_t*>(text);  // both are 16-bit units on Windows
}

}  // namespace

ModuleHandle getOwnModule() {
    // The module that holds this very function; its reference count is left alone, since the
    // module cannot be unloaded while its own code runs.
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            reinterpret_cast<LPCWSTR>(&getOwnModule), &module)) {
        return nullptr;
    }
    return module;
}

ResourceHandle findResource(ModuleHandle module, int identifier, const char16_t* type) {
    if (module == nullptr || type == nullptr) {
        return nullptr;
    }
    return FindResourceW(static_cast<HMODULE>(const_cast<void*>(module)),
                         MAKEINTRESOURCEW(identifier), wide(type));
}

uint32_t sizeofResource(ModuleHandle module, ResourceHandle resource) {
    if (module == nullptr || resource == nullptr) {
        return 0;
    }
    return SizeofResource(static_cast<HMODULE>(const_cast<void*>(module)),
                          static_cast<HRSRC>(const_cast<void*>(resource)));
}

const void* lockResource(ResourceHandle resource) {
    if (resource == nullptr) {
        return nullptr;
    }
    // A resource handle points into the image of the module that holds it, so that module is
    // found from the handle's address; LoadResource needs it.
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(
            GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
            static_cast<LPCWSTR>(resource), &module)) {
        return nullptr;
    }
    const HGLOBAL loaded = LoadResource(module, static_cast<HRSRC>(const_cast<void*>(resource)));
    return loaded != nullptr ? LockResource(loaded) : nullptr;
}

}  // namespace platform
