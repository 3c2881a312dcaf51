// A picture whose pixels lie in memory, four bytes each (red, green, blue, alpha), row after row
// from the top, as the media sources decode them: a pixel is four loads, a row a copy, a table of
// columns a gather. Outside its size it answers transparent black, which it promises, and where
// every alpha is 255 it promises that too.
#pragma once

#include <cstdint>

#include "framework/PictureRows.h"
#include "framework/PixelPromise.h"
#include "host/zeph.h"

namespace movfx::media {

class PackedRgbaPicture : public Picture, public PictureRows, public PromisingPicture {
public:
    void getPixel(uint32_t x, uint32_t y, uint8_t* red, uint8_t* green, uint8_t* blue,
                  uint8_t* alpha) const final;
    void readRow(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const final;
    void readColumns(const uint32_t* columns, uint32_t count, uint32_t y,
                     uint8_t* rgba) const final;
    bool fillsRows() const final { return true; }
    PixelPromise pixelPromise() const final;

protected:
    // The pixels shown, which the derived picture keeps alive for as long as it lives; `opaque`
    // when every alpha among them is 255.
    void show(const uint8_t* pixels, uint32_t width, uint32_t height, bool opaque = false);
    // Every pixel outside `content` is transparent black (a title's ink and box): promised as
    // such. Called after show, which promises nothing of the kind.
    void showContent(const Area& content);

private:
    const uint8_t* pixels_ = nullptr;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    bool opaque_ = false;
    Area content_;
};

}  // namespace movfx::media
