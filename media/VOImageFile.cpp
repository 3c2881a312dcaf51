#include "VOImageFile.h"

#include <cstddef>
#include <new>
#include <utility>

VOImageFilePicture::VOImageFilePicture(std::shared_ptr<const movfx::media::DecodedImage> decoded)
    : decoded_(std::move(decoded)) {
    const movfx::media::RgbaFrame& picture = decoded_->picture;
    show(picture.pixels.data(), picture.width, picture.height, picture.opaque);
}

// The held picture fits every request: a changed "path" counts only after cleanup.
std::unique_ptr<VOImageFilePicture> VOImageFile::makePicture() const {
    std::shared_ptr<const movfx::media::DecodedImage> decoded =
        movfx::media::SharedImages::acquire(getPath());
    if (!decoded) {
        // Short of memory the node answers no picture, not the empty one: the file may be fine.
        throw std::bad_alloc();
    }
    return std::make_unique<VOImageFilePicture>(std::move(decoded));
}

bool imagePathCheck(const _ZEPHParameter& parameter) {
    if (parameter.name == nullptr || movfx::parameterName<VOFile::kPath>() != parameter.name ||
        parameter.type != ZEPH_TYPE_STRING || parameter.value.text == nullptr) {
        return false;
    }
    // Through the table: a file a node shows is not decoded again, and the picture taken here
    // is dropped on return (freed unless a node shows it).
    try {
        const std::shared_ptr<const movfx::media::DecodedImage> decoded =
            movfx::media::SharedImages::acquireForCheck(ZephString(parameter.value.text));
        return decoded != nullptr && decoded->read;
    } catch (...) {
        return false;
    }
}
