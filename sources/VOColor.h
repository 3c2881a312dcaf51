// VOColor: a still of one solid colour of a given size. The node hands the same picture out for
// as long as its six parameters keep their values.
//   "sky": {"type": "VOColor", "width": 320, "height": 180, "blue": 255}
#pragma once

#include <cstdint>
#include <memory>

#include "framework/ParameterTable.h"
#include "framework/PictureRows.h"
#include "framework/PixelPromise.h"
#include "framework/SourceNode.h"
#include "host/zeph.h"

// Answers the same four bytes for every position, inside its size or not.
class VOColorPicture : public Picture, public movfx::PromisingPicture, public movfx::PictureRows {
public:
    VOColorPicture(uint32_t width, uint32_t height);
    void setColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
    void getPixel(uint32_t x, uint32_t y, uint8_t* red, uint8_t* green, uint8_t* blue,
                  uint8_t* alpha) const override;
    // The four bytes at every position.
    void readRow(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const override;
    void readColumns(const uint32_t* columns, uint32_t count, uint32_t y,
                     uint8_t* rgba) const override;
    bool fillsRows() const override { return true; }
    // The colour everywhere: transparent everywhere when it is (0, 0, 0, 0), opaque everywhere
    // when its alpha is 255.
    movfx::PixelPromise pixelPromise() const override;

    // True when the picture has these four bytes and this size.
    bool shows(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha, uint32_t width,
               uint32_t height) const;

private:
    uint8_t red_ = 0;
    uint8_t green_ = 0;
    uint8_t blue_ = 0;
    uint8_t alpha_ = 0;
};

class VOColor : public movfx::SourceNode<VOColor, VOColorPicture> {
public:
    static constexpr char kImplGuid[] = "{BD03CE06-0DCE-4016-8BFC-9028670C57E3}";

    using SourceNode::SourceNode;

    // The parameters, in the description document's order; the accessors' fallbacks come from
    // here (framework/ParameterTable.h).
    static constexpr movfx::Parameter kWidth =
        movfx::integer(u"width", "1", 1, "any; taken as the unsigned 32-bit value of the same bits",
                       "The picture's width in pixels.");
    static constexpr movfx::Parameter kHeight = movfx::integer(
        u"height", "1", 1, "any; taken as the unsigned 32-bit value of the same bits",
        "The picture's height in pixels.");
    static constexpr movfx::Parameter kRed =
        movfx::lowByte(u"red", "0", 0, "the low 8 bits are kept", "The colour's red level.");
    static constexpr movfx::Parameter kGreen =
        movfx::lowByte(u"green", "0", 0, "the low 8 bits are kept", "The colour's green level.");
    static constexpr movfx::Parameter kBlue =
        movfx::lowByte(u"blue", "0", 0, "the low 8 bits are kept", "The colour's blue level.");
    static constexpr movfx::Parameter kAlpha =
        movfx::lowByte(u"alpha", "0xFF", 255, "the low 8 bits are kept",
                       "The colour's opacity, 255 being opaque.");
    static constexpr const movfx::Parameter* kParameters[] = {&kWidth, &kHeight, &kRed,
                                                              &kGreen, &kBlue,   &kAlpha};

    virtual uint8_t getRed() const;
    virtual uint8_t getGreen() const;
    virtual uint8_t getBlue() const;
    virtual uint8_t getAlpha() const;
    virtual int32_t getWidth() const;
    virtual int32_t getHeight() const;

private:
    friend SourceNode;
    // The held picture is handed out again while the six parameters keep its values.
    bool fits(const VOColorPicture& held) const;
    std::unique_ptr<VOColorPicture> makePicture() const;
};
