// The BMP images decoded by the BMP file source, one for each version of a file however many
// nodes name it (a table of framework/SharedDecodes.h): a sparse file of a few kilobytes can
// decode to 1 GiB, and four nodes showing it would otherwise hold four copies of the same
// pixels. An image is freed when the last picture showing it is dropped, and a rewritten file is
// decoded afresh.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "bmp/BMP.h"

namespace movfx {

// One file as the reader left it: the image (the 1 × 1 blank one when the file was refused),
// whether the read succeeded, and the lines it printed (BMP::TellLines).
struct DecodedBmp {
    BMP image;
    bool read = false;
};

class DecodedImageTable {
public:
    // Reads the file that `path` names, or takes the image already decoded from the same version
    // of it. Either way the reader's lines for that file appear on standard output, byte for
    // byte. None when memory ran out while decoding: that is not a property of the file, so it
    // is never remembered, and the next request decodes again. May throw std::bad_alloc.
    static std::shared_ptr<const DecodedBmp> acquire(const std::u16string& path);

    // How many decoded images some holder keeps alive now.
    static size_t imagesHeld();
};

}  // namespace movfx
