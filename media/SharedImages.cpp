/*
 * Hands decodeImage to the shared decode table as a callback, and turns running out of memory into
 * a false return instead of an exception.
 */
#include "SharedImages.h"

#include <cstdio>
#include <new>

#include "framework/SharedDecodes.h"

namespace movfx::media {

std::shared_ptr<const DecodedImage> SharedImages::acquire(const std::u16string& path) {
    const auto decode = [&path](std::FILE* file, DecodedImage& into) {
        try {
            into = decodeImage(file, path);
            return true;
        } catch (const std::bad_alloc&) {
            // Drops anything half decoded before false goes back.
            into = DecodedImage();
            return false;
        }
    };
    return SharedDecodes<DecodedImage>::table().acquire(path, decode, [](const DecodedImage&) {});
}

size_t SharedImages::imagesHeld() {
    return SharedDecodes<DecodedImage>::table().held();
}

}  // namespace movfx::media
