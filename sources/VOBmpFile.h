// VOBmpFile: a still read from the BMP file that "path" names. The node reads the file when it
// first makes its picture and keeps that picture, whatever "path" says later, until cleanup.
//   "photo": {"type": "VOBmpFile", "path": "photo.bmp"}
#pragma once

#include <cstdint>
#include <memory>

#include "bmp/BMP.h"
#include "framework/PictureRows.h"
#include "framework/PixelPromise.h"
#include "framework/SourceNode.h"
#include "framework/VOFile.h"
#include "host/zeph.h"
#include "sources/DecodedImageTable.h"

// The decoded file, row 0 at the top. A file that cannot be read gives a 1 × 1 white picture.
// The image may be shared with the other pictures showing the same file (DecodedImageTable).
class VOBmpFilePicture final : public Picture,
                               public movfx::PromisingPicture,
                               public movfx::PictureRows {
public:
    explicit VOBmpFilePicture(std::shared_ptr<const movfx::DecodedBmp> decoded);
    // Alpha comes from the file at 32 bits and is 255 below; outside the image all four are 0.
    void getPixel(uint32_t x, uint32_t y, uint8_t* red, uint8_t* green, uint8_t* blue,
                  uint8_t* alpha) const override;
    // Inside the image a copy of its bytes in the order of the channels, the alpha OR'ed;
    // transparent black outside.
    void readRow(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const override;
    // The image is in memory: the columns are gathered from its row.
    void readColumns(const uint32_t* columns, uint32_t count, uint32_t y,
                     uint8_t* rgba) const override;
    bool fillsRows() const override { return true; }
    // Transparent outside the image, opaque inside it below 32 bits.
    movfx::PixelPromise pixelPromise() const override;
    // The decoded image shown, shared with other pictures of the same file.
    const movfx::BMP::Pixel* pixels() const { return pixels_; }

private:
    std::shared_ptr<const movfx::DecodedBmp> decoded_;
    // The image's pixels, rows from the top, and its size, taken once so that getPixel reads
    // them from the picture itself.
    const movfx::BMP::Pixel* pixels_ = nullptr;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    // OR'ed into every alpha: 255 below 32 bits, 0 at 32 bits (decided once, from the depth).
    uint8_t opaque_ = 255;
};

class VOBmpFile : public movfx::SourceNode<VOBmpFile, VOBmpFilePicture, VOFile> {
public:
    static constexpr char kImplGuid[] = "{3BA4F637-0071-4ba9-BFB0-85892B23C45A}";

    using SourceNode::SourceNode;

    // The parameters, in the description document's order; the accessors' fallbacks come from
    // here (framework/ParameterTable.h).
    static constexpr const movfx::Parameter* kParameters[] = {&kPath};

private:
    friend SourceNode;
    // Throws std::bad_alloc when memory ran out decoding the file: the node then answers none.
    std::unique_ptr<VOBmpFilePicture> makePicture() const;
};

// The check of the "path" parameter of VOBmpFile: true when the record is named "path" (letter
// case counts), holds a string and names a file the BMP reader reads. The path is read as it
// stands, without the graph manager's expansion.
bool bmpPathCheck(const _ZEPHParameter& parameter);
