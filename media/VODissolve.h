// VODissolve: mixes over its "duration" from the last frame of its "initial" node to the first
// frame of its "final" node, so that two opaque pictures stay opaque all the way (a cross-fade
// that does not darken). "via", an opaque colour ("#RRGGBB", "navy"), makes it a dip through that
// colour: the first half mixes the initial picture into the colour, the second half the colour into
// the final picture. Without "via" (absent, empty, or not of that form) it mixes directly.
//   "mix": {"type": "VODissolve", "initial": "a", "final": "b", "duration": 1}
//   "dip": {"type": "VODissolve", "initial": "a", "final": "b", "duration": 2, "via": "#000000"}
#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "framework/PictureLoan.h"
#include "framework/PictureRows.h"
#include "framework/PixelPromise.h"
#include "framework/TransitionNode.h"
#include "framework/TransitionPicture.h"
#include "host/zeph.h"

namespace movfx::media {

// An opaque colour, red, green, blue.
struct DipColour {
    uint8_t red = 0;
    uint8_t green = 0;
    uint8_t blue = 0;
};

// An opaque colour string (colour/ColourStrings.h); nothing for any other text, one with alpha
// below 255 included.
std::optional<DipColour> parseDipColour(const ZephString& text);

}  // namespace movfx::media

// The mix of two pixels with weights 256 − w and w (w from 0 to 256, the progress times 256,
// rounded), premultiplied by alpha so that a transparent side lends no colour: alpha is the
// rounded mix of the alphas, each channel the rounded mix of the channels times their alphas
// over the mixed alpha times 256. Two opaque pixels give (c1 × (256 − w) + c2 × w + 128) ÷ 256:
// the middle of 255 and 0 is 128. A side without a picture, or outside its picture, counts as
// transparent black.
//
// Outside what either side promises to show, the mix is transparent black and neither side is
// read; where both promise to be opaque, the channels are mixed without the alphas' tests.
class VODissolvePicture : public movfx::TransitionPicture,
                          public movfx::PictureRows,
                          public movfx::PromisingPicture {
public:
    VODissolvePicture(double progress, movfx::PictureLoan initial, movfx::PictureLoan final,
                      std::optional<movfx::media::DipColour> via);

    void getPixel(uint32_t x, uint32_t y, uint8_t* red, uint8_t* green, uint8_t* blue,
                  uint8_t* alpha) const override;
    // The two rows read into buffers of the stack, a chunk at a time, then mixed.
    void readRow(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const override;
    bool fillsRows() const override { return true; }
    movfx::PixelPromise pixelPromise() const override { return promise_; }

    // The weight of the second side of the mix, 0 to 256.
    uint32_t weight() const { return weight_; }

private:
    void mixPixel(const uint8_t* p1, const uint8_t* p2, uint8_t* out) const;
    // The run (x, y) onward, within the content, a chunk at a time.
    void mixRun(uint32_t x, uint32_t y, uint32_t count, bool opaque, uint8_t* rgba) const;

    // Which sides take part: in a dip's first half the initial picture and the colour, in its
    // second half the colour and the final picture.
    bool readsInitial_ = true;
    bool readsFinal_ = true;
    // The dip's colour as an opaque pixel, standing in for the side not read.
    uint8_t colour_[4] = {0, 0, 0, 255};
    uint32_t weight_ = 0;
    movfx::RowReader initialRows_;
    movfx::RowReader finalRows_;
    movfx::PixelPromise promise_;
};

class VODissolve : public movfx::TransitionNode<VODissolve> {
public:
    static constexpr char kImplGuid[] = "{E2195DCF-5027-4A4F-AD3A-1C82B126FA1A}";

    using TransitionNode::TransitionNode;

    // The parameters, in the description document's order; the accessors' fallbacks come from
    // here (framework/ParameterTable.h).
    static constexpr movfx::Parameter kVia = movfx::string(
        u"via", "an opaque colour, as a title's; none mixes without a dip",
        "The colour the dissolve dips through at its middle.", movfx::ValueUse::kOpaqueColour);
    static constexpr const movfx::Parameter* kParameters[] = {&kInitial, &kFinal, &kDuration, &kVia,
                                                              &kPlay};

    // The "via" string; empty when missing or not a string.
    virtual ZephString getVia() const;

private:
    friend TransitionNode;
    bool sidesPlay() const { return movfx::readBoolean<kPlay>(*this); }
    std::unique_ptr<Picture> makePicture(double progress, movfx::PictureLoan initial,
                                         movfx::PictureLoan final);
};
