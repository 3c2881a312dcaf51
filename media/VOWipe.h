// VOWipe: over its "duration" an edge crosses the picture and the "final" node's first frame
// shows behind it in place of the "initial" node's last frame. "direction" is the way the edge
// travels: "left" (the final picture comes in from the right), "right", "up" or "down";
// "softness" blends the two over that many pixels across the edge, and "easing" shapes the
// edge's speed.
//   "wipe": {"type": "VOWipe", "initial": "a", "final": "b", "duration": 1,
//            "direction": "left", "softness": 40, "easing": "ease-in-out"}
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/ParameterTable.h"
#include "framework/PictureLoan.h"
#include "framework/PictureRows.h"
#include "framework/TransitionNode.h"
#include "framework/TransitionPicture.h"
#include "host/zeph.h"

namespace movfx::media {

// The ways an edge or a push travels, in the order of the "direction" values.
enum Direction : int32_t { kLeft = 0, kRight = 1, kUp = 2, kDown = 3 };

inline constexpr const char* kDirectionNames[] = {"left", "right", "up", "down"};
inline constexpr const char* kEasingNames[] = {"linear", "ease-in", "ease-out", "ease-in-out"};

struct WipeSettings {
    int32_t direction = kLeft;
    double softness = 0.0;
    int32_t easing = 0;
};

}  // namespace movfx::media

// Each column (or row) of the picture weighs the final side by where the edge stands: a table of
// weights made once, so that a pixel costs a lookup and, on the soft edge only, a mix. Where the
// weight is 0 or 256 the side's pixel is passed on as it is.
class VOWipePicture : public movfx::TransitionPicture, public movfx::PictureRows {
public:
    VOWipePicture(double progress, movfx::PictureLoan initial, movfx::PictureLoan final,
                  const movfx::media::WipeSettings& settings);

    void getPixel(uint32_t x, uint32_t y, uint8_t* red, uint8_t* green, uint8_t* blue,
                  uint8_t* alpha) const override;
    void readRow(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const override;
    bool fillsRows() const override { return true; }

private:
    uint32_t weightAt(uint32_t x, uint32_t y) const;

    bool across_ = true;  // the edge crosses the columns (left, right)
    // The final side's weight, 0 to 256, per column or row; past the picture the last one's.
    std::vector<uint16_t> weights_;
    movfx::RowReader initialRows_;
    movfx::RowReader finalRows_;
};

class VOWipe : public movfx::TransitionNode<VOWipe> {
public:
    static constexpr char kImplGuid[] = "{3D0B8E52-6A1F-4C1E-9B7A-5E2F0C9D4A11}";

    using TransitionNode::TransitionNode;

    static constexpr movfx::Parameter kDirection =
        movfx::enumeration(u"direction", movfx::media::kDirectionNames, "left", movfx::media::kLeft,
                           "index 0 to 3", "The way the edge travels.");
    static constexpr movfx::Parameter kSoftness = movfx::bounded(
        movfx::decimal(u"softness", {"0", movfx::ParameterType::kDecimal}, 0.0,
                       "pixels, 0 to 16384", "How wide the blend across the edge is."),
        0.0, 16384.0);
    static constexpr movfx::Parameter kEasing =
        movfx::enumeration(u"easing", movfx::media::kEasingNames, "linear", 0, "index 0 to 3",
                           "How the edge's speed runs over the duration.");
    static constexpr const movfx::Parameter* kParameters[] = {
        &kInitial, &kFinal, &kDuration, &kDirection, &kSoftness, &kEasing, &kPlay};

    virtual movfx::media::WipeSettings getSettings() const;

private:
    friend TransitionNode;
    bool sidesPlay() const { return movfx::readBoolean<kPlay>(*this); }
    std::unique_ptr<Picture> makePicture(double progress, movfx::PictureLoan initial,
                                         movfx::PictureLoan final);
};
