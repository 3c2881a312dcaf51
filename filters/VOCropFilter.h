// VOCropFilter ("Resize Canvas"): its input's pictures with rows and columns removed from or,
// for negative amounts, added to each side ("top", "bottom", "left", "right"); added rows and
// columns are transparent black. Time is not changed.
//   "crop": {"type": "VOCropFilter", "input": "photo", "left": 10, "top": -20}
#pragma once

#include <cstdint>

#include "framework/GuardedNode.h"
#include "framework/OwningPictureCache.h"
#include "framework/PictureLoan.h"
#include "framework/PictureRows.h"
#include "framework/PixelPromise.h"
#include "host/zeph.h"

// Reads the input picture's pixels shifted by the left and top amounts; positions that fall
// outside the input are transparent black. Without an input picture it has no size and writes
// nothing.
class VOCropFilterPicture : public Picture,
                            public movfx::PromisingPicture,
                            public movfx::PictureRows {
public:
    VOCropFilterPicture(movfx::PictureLoan input, int32_t top, int32_t right, int32_t bottom,
                        int32_t left);

    void getPixel(uint32_t x, uint32_t y, uint8_t* red, uint8_t* green, uint8_t* blue,
                  uint8_t* alpha) const override;
    // The input's row, shifted, within the spans; transparent black outside them.
    void readRow(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const override;
    // Without an input picture it writes nothing.
    bool fillsRows() const override {
        return inputRows_.picture() != nullptr && inputRows_.fills();
    }
    // Transparent outside the spans that read the input; within them, what the input promises
    // there. Nothing without an input picture.
    movfx::PixelPromise pixelPromise() const override;

private:
    // The request positions along one side that read the input: `count` positions from
    // `first`, each read `shift` (the amount removed, modulo 2^32) further on. The count is
    // less than 2^32: at most the input's size.
    struct Span {
        uint32_t first = 0;
        uint32_t count = 0;
        uint32_t shift = 0;
        bool contains(uint32_t position) const { return position - first < count; }
    };
    static Span readableSpan(uint32_t inputSize, int32_t removed);

    movfx::PictureLoan input_;
    movfx::RowReader inputRows_;
    // Worked out once from the input picture's size: pictures do not change once built.
    Span columns_;
    Span rows_;
};

class VOCropFilter : public movfx::FilterNode<VOCropFilter, movfx::OwningPictureCache> {
public:
    static constexpr char kImplGuid[] = "{083ACE3B-8BC3-48AD-8F4F-CFC3915D7ADD}";

    using GuardedNode::GuardedNode;

    // The parameters, in the description document's order; the accessors' fallbacks come from
    // here (framework/ParameterTable.h).
    static constexpr movfx::Parameter kTop =
        movfx::integer(u"top", "0", 0, "any; a negative amount adds transparent black",
                       "Rows removed from the top.");
    static constexpr movfx::Parameter kBottom =
        movfx::integer(u"bottom", "0", 0, "any; a negative amount adds transparent black",
                       "Rows removed from the bottom.");
    static constexpr movfx::Parameter kLeft =
        movfx::integer(u"left", "0", 0, "any; a negative amount adds transparent black",
                       "Columns removed from the left.");
    static constexpr movfx::Parameter kRight =
        movfx::integer(u"right", "0", 0, "any; a negative amount adds transparent black",
                       "Columns removed from the right.");
    static constexpr const movfx::Parameter* kParameters[] = {&kInput, &kTop, &kBottom, &kLeft,
                                                              &kRight};

    // Rows or columns removed on each side (negative: added); 0 when missing or not an integer.
    virtual int32_t getTop() const;
    virtual int32_t getBottom() const;
    virtual int32_t getLeft() const;
    virtual int32_t getRight() const;

private:
    friend GuardedNode;
    Picture* makePicture(double timestamp, Picture* offered);
};
