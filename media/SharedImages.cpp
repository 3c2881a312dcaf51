#include "SharedImages.h"

#include <cstdio>
#include <new>

#include "framework/SharedDecodes.h"

namespace movfx::media {
namespace {

// Never destroyed: a node may drop its picture while the process exits, after the statics.
SharedDecodes<DecodedImage>& table() {
    static SharedDecodes<DecodedImage>* const kTable = new SharedDecodes<DecodedImage>;
    return *kTable;
}

}  // namespace

std::shared_ptr<const DecodedImage> SharedImages::acquire(const std::u16string& path) {
    const auto decode = [&path](std::FILE* file, DecodedImage& into) {
        try {
            into = decodeImage(file, path);
            return true;
        } catch (const std::bad_alloc&) {
            into = DecodedImage();
            return false;
        }
    };
    return table().acquire(path, decode, [](const DecodedImage&) {});
}

size_t SharedImages::imagesHeld() {
    return table().held();
}

}  // namespace movfx::media
