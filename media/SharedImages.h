// The stills decoded by the image file source, one for each version of a file however many
// nodes (and checks) name it, in a table of framework/SharedDecodes.h as movfx's
// DecodedImageTable keeps BMP files: the picture goes with the last node showing it, and a
// rewritten file is decoded afresh. A decode a check took is kept until a node takes it (a graph's
// files are checked when it is loaded, then shown), so that a still is decoded once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "media/ImageDecoder.h"

namespace movfx::media {

class SharedImages {
public:
    // The file's decoded picture (refused files included, with their reason), or none when
    // memory ran out while decoding: that is not remembered, and the next request decodes
    // again. May throw std::bad_alloc.
    static std::shared_ptr<const DecodedImage> acquire(const std::u16string& path);
    // As acquire, for a check of the file: the decode is kept after the check drops it, until a
    // node acquires it, within kKeptBytes for all the decodes kept (the oldest go first).
    static std::shared_ptr<const DecodedImage> acquireForCheck(const std::u16string& path);
    static constexpr uint64_t kKeptBytes = uint64_t{512} << 20;

    // How many decoded pictures some holder keeps alive now.
    static size_t imagesHeld();
};

}  // namespace movfx::media
