// VOImageFile: a still read from the picture file that "path" names: PNG (8 and 16 bits,
// palette, grey, alpha), JPEG turned as its EXIF orientation says, WebP, TIFF, GIF (its first
// frame) and BMP, through FFmpeg's decoders. The node reads the file when it first makes its
// picture and keeps that picture, whatever "path" says later, until cleanup.
//   "photo": {"type": "VOImageFile", "path": "photo.jpg"}
#pragma once

#include <cstdint>
#include <memory>

#include "framework/SourceNode.h"
#include "framework/VOFile.h"
#include "host/zeph.h"
#include "media/PackedRgbaPicture.h"
#include "media/SharedImages.h"

// The decoded picture, row 0 at the top; shared with the other pictures showing the same
// version of the file. A file that cannot be read gives a picture of 0 × 0: nothing shows.
class VOImageFilePicture final : public movfx::media::PackedRgbaPicture {
public:
    explicit VOImageFilePicture(std::shared_ptr<const movfx::media::DecodedImage> decoded);

private:
    std::shared_ptr<const movfx::media::DecodedImage> decoded_;
};

class VOImageFile : public movfx::SourceNode<VOImageFile, VOImageFilePicture, VOFile> {
public:
    static constexpr char kImplGuid[] = "{2F6DA141-1844-4cc7-B79F-A158615AAA35}";

    using SourceNode::SourceNode;

    // The parameters, in the description document's order (framework/ParameterTable.h).
    static constexpr const movfx::Parameter* kParameters[] = {&kPath};

private:
    friend SourceNode;
    // Throws std::bad_alloc when memory ran out decoding the file: the node then answers none.
    std::unique_ptr<VOImageFilePicture> makePicture() const;
};

// The check of VOImageFile's "path": true when the record is named "path", holds a string and
// names a file whose picture the node decodes. The path is read as it stands.
bool imagePathCheck(const _ZEPHParameter& parameter);
