// What the media module's file sources make of a file, for a host's messages and memory budget.
// A host asks by implementation GUID, so that it needs no list of this module's types: for a
// GUID of another module's type the answers are empty.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace movfx::media {

struct FileMemory {
    uint64_t bytes = 0;  // the most a node showing the file holds decoded
    uint32_t width = 0;  // the picture's size as shown
    uint32_t height = 0;
};

// The memory a node of that type holds for the file, read from the file's headers; a file the
// node cannot read takes none. Nullopt for a type that is not one of this module's file sources.
std::optional<FileMemory> fileMemory(const std::string& implGuid, const std::u16string& path);

// Why a node of that type cannot read the file: "it is a PNG file that cannot be decoded (...)".
// Nullopt for a type that is not one of this module's file sources, or a file it reads.
std::optional<std::string> fileRefusal(const std::string& implGuid, const std::u16string& path);

}  // namespace movfx::media
