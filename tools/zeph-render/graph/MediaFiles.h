// What the media module's file sources make of their files, asked of the module's own code by
// implementation GUID (media/FileReport.h), so that the tool names none of its types. In a
// build without the media module the answers are empty.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "host/zeph.h"

namespace zephrender {

struct MediaFileMemory {
    uint64_t bytes = 0;
    uint32_t width = 0;
    uint32_t height = 0;
};

// The memory a node of the type holds decoded for the file; nullopt for other types.
std::optional<MediaFileMemory> mediaFileMemory(const std::string& implGuid, const ZephString& path);
// Why a node of the type cannot read the file ("it is a PNG file that ..."); nullopt for other
// types and for files it reads.
std::optional<std::string> mediaFileRefusal(const std::string& implGuid, const ZephString& path);

}  // namespace zephrender
