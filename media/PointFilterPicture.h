// The picture of a filter whose every pixel depends on the input's pixel at the same place alone
// (VOColorAdjust, VOLut, VOChromaKey): the input's size, its rows read into the output and
// changed there in place. A pixel of alpha 0 is passed on as the input gave it: a filter lends
// no colour to what does not show, so transparent black outside the input stays so.
//
// `Change` is a class with `void apply(uint8_t* rgba, uint32_t count) const`, which changes
// `count` pixels in place and leaves those of alpha 0 as they are.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "framework/PictureLoan.h"
#include "framework/PictureRows.h"
#include "framework/PixelOut.h"
#include "host/zeph.h"

namespace movfx::media {

template <class Change>
class PointFilterPicture : public Picture, public PictureRows {
public:
    // The loan must hold a picture.
    PointFilterPicture(PictureLoan input, Change change)
        : input_(std::move(input)), rows_(input_.picture()), change_(std::move(change)) {
        setResolution(input_.picture()->getWidth(), input_.picture()->getHeight());
    }

    uint32_t getWidth() const override { return input_.picture()->getWidth(); }
    uint32_t getHeight() const override { return input_.picture()->getHeight(); }

    void getPixel(uint32_t x, uint32_t y, uint8_t* red, uint8_t* green, uint8_t* blue,
                  uint8_t* alpha) const override {
        uint8_t p[4] = {0, 0, 0, 0};
        input_.picture()->getPixel(x, y, p, p + 1, p + 2, p + 3);
        change_.apply(p, 1);
        writePixel(p[0], p[1], p[2], p[3], red, green, blue, alpha);
    }

    void readRow(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const override {
        if (!rows_.fills()) {
            writeTransparentRun(rgba, count);
        }
        rows_.read(x, y, count, rgba);
        change_.apply(rgba, count);
    }
    bool fillsRows() const override { return true; }

    const Change& change() const { return change_; }

private:
    PictureLoan input_;
    RowReader rows_;
    Change change_;
};

}  // namespace movfx::media
