// VOResizeFilter ("Video Resizer"): its input's pictures scaled to "width" × "height", nearest
// pixel without interpolation. "aspect-ratio-choice" says what happens when the requested shape
// differs from the input's: "change" stretches, "keep" shrinks one requested side so that the
// input keeps its shape, "center" keeps the requested size and puts the aspect-correct image in
// its middle with transparent black around it. Time is not changed.
//   "small": {"type": "VOResizeFilter", "input": "photo", "width": 640, "height": 360,
//             "aspect-ratio-choice": "center"}
#pragma once

#include <cstdint>
#include <memory>

#include "framework/GuardedNode.h"
#include "framework/OwningPictureCache.h"
#include "framework/PictureLoan.h"
#include "framework/PictureRows.h"
#include "framework/PixelPromise.h"
#include "host/zeph.h"

// Samples the input picture from the top-left corner of each output pixel inside the fitted
// image; every other position is transparent black. Sizes, offsets and scales are fixed when
// the picture is made.
class VOResizeFilterPicture : public Picture,
                              public movfx::PromisingPicture,
                              public movfx::PictureRows {
public:
    enum Mode : int32_t { kChange = 0, kKeep = 1, kCenter = 2 };

    // The loan must hold a picture.
    VOResizeFilterPicture(movfx::PictureLoan input, int32_t width, int32_t height, int32_t mode);

    void getPixel(uint32_t x, uint32_t y, uint8_t* red, uint8_t* green, uint8_t* blue,
                  uint8_t* alpha) const override;
    // Inside the fitted image the input's source row gathered at the source columns;
    // transparent black around it.
    void readRow(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const override;
    bool fillsRows() const override { return inputRows_.fills(); }
    // Transparent outside the fitted image; opaque inside it when every input position it
    // samples is.
    movfx::PixelPromise pixelPromise() const override;

    int32_t fittedWidth() const { return fittedWidth_; }
    int32_t fittedHeight() const { return fittedHeight_; }
    int32_t xOffset() const { return xOffset_; }
    int32_t yOffset() const { return yOffset_; }
    double xScale() const { return xScale_; }
    double yScale() const { return yScale_; }

private:
    // The largest fitted side for which the source positions are worked out in advance (a table
    // of 4 bytes a position).
    static constexpr uint32_t kMostTabled = 16384;

    // Point sampling from the top-left corner; the product stays below the input's size, since
    // (fitted − 1) × input ÷ fitted is less than the input.
    static uint32_t sourceOf(uint32_t position, double scale) {
        return static_cast<uint32_t>(static_cast<double>(position) * scale);
    }

    movfx::PictureLoan input_;
    movfx::RowReader inputRows_;
    int32_t fittedWidth_ = 0;
    int32_t fittedHeight_ = 0;
    int32_t yOffset_ = 0;
    int32_t xOffset_ = 0;
    double xScale_ = 0.0;
    double yScale_ = 0.0;
    // The fitted image's top-left corner and size as unsigned values, for getPixel.
    uint32_t left_ = 0;
    uint32_t top_ = 0;
    uint32_t columns_ = 0;
    uint32_t rows_ = 0;
    // The source positions, columns then rows, or none (sampled as getPixel goes).
    std::unique_ptr<uint32_t[]> sources_;
    const uint32_t* sourceColumns_ = nullptr;
    const uint32_t* sourceRows_ = nullptr;
};

class VOResizeFilter : public movfx::FilterNode<VOResizeFilter, movfx::OwningPictureCache> {
public:
    static constexpr char kImplGuid[] = "{69BE8CED-4910-4E43-8833-9C75172DDC8B}";

    using GuardedNode::GuardedNode;

    // The parameters, in the description document's order; the accessors' fallbacks come from
    // here (framework/ParameterTable.h).
    static constexpr movfx::Parameter kWidth =
        movfx::integer(u"width", nullptr, 0, "pixels", "The width asked for.");
    static constexpr movfx::Parameter kHeight =
        movfx::integer(u"height", nullptr, 0, "pixels", "The height asked for.");
    static constexpr movfx::Parameter kAspectRatioChoice = movfx::enumeration(
        u"aspect-ratio-choice", {"change", "keep", "center"}, "change",
        VOResizeFilterPicture::kChange, "index 0 to 2", "What becomes of the input's shape.");
    static constexpr const movfx::Parameter* kParameters[] = {&kInput, &kWidth, &kHeight,
                                                              &kAspectRatioChoice};

    // The requested size; 0 when missing or not an integer.
    virtual int32_t getWidth() const;
    virtual int32_t getHeight() const;
    // The index of "change" (0), "keep" (1) or "center" (2); 0 when missing or not an
    // enumeration.
    virtual int32_t getAspectRatioChoice() const;

private:
    friend GuardedNode;
    Picture* makePicture(double timestamp, Picture* offered);
};
