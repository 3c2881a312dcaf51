// The names a loaded Windows module exports, read from its export directory.
#pragma once

#if defined(_WIN32)
#include <windows.h>

#include <set>
#include <string>

namespace movfx::test {

// A module handle is the address where the image is mapped, so the offsets in its headers are
// added straight to `base`. The names are copied into the set, which stays valid after the module
// is unloaded.
inline std::set<std::string> exportedNames(HMODULE module) {
    std::set<std::string> names;
    const auto* base = reinterpret_cast<const unsigned char*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    // The null test comes first, so a null handle is never read through.
    if (module == nullptr || dos->e_magic != IMAGE_DOS_SIGNATURE) {
        return names;
    }
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    if (nt->Signature != IMAGE_NT_SIGNATURE || directory.Size == 0) {
        return names;
    }
    const auto* exports =
        reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + directory.VirtualAddress);
    // Functions exported by ordinal alone have no entry in this array and don't appear.
    const auto* nameOffsets = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
        names.insert(reinterpret_cast<const char*>(base + nameOffsets[i]));
    }
    return names;
}

}  // namespace movfx::test
#endif
