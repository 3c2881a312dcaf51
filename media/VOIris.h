// VOIris: over its "duration" a circle opens from a point and shows the "final" node's first
// frame inside it ("mode" "open"), or closes on the point over the "initial" node's last frame
// with the final one outside ("close"). "center-x" and "center-y" place the point as fractions of
// the width and height; "softness" blends the two over that many pixels across the circle, and
// "easing" shapes the speed. The circle starts (or ends) at nothing and reaches past the
// farthest corner.
//   "iris": {"type": "VOIris", "initial": "a", "final": "b", "duration": 1.2, "mode": "close",
//            "center-x": 0.3, "center-y": 0.4, "softness": 8}
#pragma once

#include <cstdint>
#include <memory>

#include "framework/ParameterTable.h"
#include "framework/PictureLoan.h"
#include "framework/PictureRows.h"
#include "framework/TransitionNode.h"
#include "framework/TransitionPicture.h"
#include "host/zeph.h"
#include "media/VOWipe.h"

namespace movfx::media {

struct IrisSettings {
    enum Mode : int32_t { kOpen = 0, kClose = 1 };
    int32_t mode = kOpen;
    double centreX = 0.5;
    double centreY = 0.5;
    double softness = 0.0;
    int32_t easing = 0;
};

}  // namespace movfx::media

// A pixel's weight comes from its squared distance to the centre: inside the inner circle and
// outside the outer one a side is passed on as it is, and only the ring between takes a root and
// a mix.
class VOIrisPicture : public movfx::TransitionPicture, public movfx::PictureRows {
public:
    VOIrisPicture(double progress, movfx::PictureLoan initial, movfx::PictureLoan final,
                  const movfx::media::IrisSettings& settings);

    void getPixel(uint32_t x, uint32_t y, uint8_t* red, uint8_t* green, uint8_t* blue,
                  uint8_t* alpha) const override;
    void readRow(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const override;
    bool fillsRows() const override { return true; }

private:
    // The final side's weight, 0 to 256, at a pixel whose centre lies dx² + dy² from the centre.
    uint32_t weightAt(double squared) const;
    double squaredDistance(uint32_t x, uint32_t y) const;

    double centreX_ = 0.0;
    double centreY_ = 0.0;
    double radius_ = 0.0;
    double softness_ = 0.0;
    // Inside inner² the circle holds wholly, past outer² not at all; −1 for a circle of none.
    double inner2_ = 0.0;
    double outer2_ = 0.0;
    bool opening_ = true;
    movfx::RowReader initialRows_;
    movfx::RowReader finalRows_;
};

class VOIris : public movfx::TransitionNode<VOIris> {
public:
    static constexpr char kImplGuid[] = "{5B9E3C70-14D2-4F8A-B365-A0C7E8D21F93}";

    using TransitionNode::TransitionNode;

    static constexpr movfx::Parameter kMode =
        movfx::enumeration(u"mode", {"open", "close"}, "open", movfx::media::IrisSettings::kOpen,
                           "index 0 to 1", "Whether the circle opens or closes.");
    static constexpr movfx::Parameter kCentreX = movfx::decimal(
        u"center-x", {"0.5", movfx::ParameterType::kDecimal}, 0.5,
        "a fraction of the width; outside 0 to 1 past the edge", "Where the circle's centre is.");
    static constexpr movfx::Parameter kCentreY = movfx::decimal(
        u"center-y", {"0.5", movfx::ParameterType::kDecimal}, 0.5,
        "a fraction of the height; outside 0 to 1 past the edge", "Where the circle's centre is.");
    static constexpr movfx::Parameter kSoftness = movfx::bounded(
        movfx::decimal(u"softness", {"0", movfx::ParameterType::kDecimal}, 0.0,
                       "pixels, 0 to 16384", "How wide the blend across the circle is."),
        0.0, 16384.0);
    static constexpr movfx::Parameter kEasing =
        movfx::enumeration(u"easing", movfx::media::kEasingNames, "linear", 0, "index 0 to 3",
                           "How the circle's speed runs over the duration.");
    static constexpr const movfx::Parameter* kParameters[] = {
        &kInitial, &kFinal, &kDuration, &kMode, &kCentreX, &kCentreY, &kSoftness, &kEasing, &kPlay};

    virtual movfx::media::IrisSettings getSettings() const;

private:
    friend TransitionNode;
    bool sidesPlay() const { return movfx::readBoolean<kPlay>(*this); }
    std::unique_ptr<Picture> makePicture(double progress, movfx::PictureLoan initial,
                                         movfx::PictureLoan final);
};
