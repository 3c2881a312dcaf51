/*
 * Passes on the media module's answers about a file when the build defines ZEPH_RENDER_MEDIA.
 * Otherwise both functions ignore their arguments and return nullopt, the same answer as for a
 * type the module does not handle, so callers need no condition of their own.
 */
#include "tools/zeph-render/graph/MediaFiles.h"

#if defined(ZEPH_RENDER_MEDIA)
#include "media/FileReport.h"
#endif

namespace zephrender {

std::optional<MediaFileMemory> mediaFileMemory(const std::string& implGuid,
                                               const ZephString& path) {
#if defined(ZEPH_RENDER_MEDIA)
    if (const std::optional<movfx::media::FileMemory> memory =
            movfx::media::fileMemory(implGuid, path)) {
        return MediaFileMemory{memory->bytes, memory->width, memory->height};
    }
#else
    (void)implGuid;
    (void)path;
#endif
    return std::nullopt;
}

std::optional<std::string> mediaFileRefusal(const std::string& implGuid, const ZephString& path) {
#if defined(ZEPH_RENDER_MEDIA)
    return movfx::media::fileRefusal(implGuid, path);
#else
    (void)implGuid;
    (void)path;
    return std::nullopt;
#endif
}

}  // namespace zephrender
