// VOPush: over its "duration" the "final" node's first frame pushes the "initial" node's last
// frame out, both moving together the way "direction" says: "left" (the final picture comes in
// from the right), "right", "up" or "down"; "easing" shapes the speed. The shift is a whole
// number of pixels, so every pixel shown is a pixel of one side, unchanged.
//   "push": {"type": "VOPush", "initial": "a", "final": "b", "duration": 0.8,
//            "direction": "up", "easing": "ease-out"}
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

// Outside the transition's size nothing shows: there the sides have moved away.
class VOPushPicture : public movfx::TransitionPicture, public movfx::PictureRows {
public:
    VOPushPicture(double progress, movfx::PictureLoan initial, movfx::PictureLoan final,
                  int32_t direction, int32_t easing);

    void getPixel(uint32_t x, uint32_t y, uint8_t* red, uint8_t* green, uint8_t* blue,
                  uint8_t* alpha) const override;
    void readRow(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const override;
    bool fillsRows() const override { return true; }

private:
    // Where a position along the push's axis is read: from the final side or the initial one,
    // and at which position of it. `at` < the length along the axis.
    bool fromFinal(uint32_t at, uint32_t* source) const;

    bool across_ = true;    // the sides move along the rows (left, right)
    bool forward_ = false;  // they move towards higher positions (right, down)
    uint32_t length_ = 0;   // the size along the axis
    uint32_t shift_ = 0;    // how far they have moved, 0 to length_
    movfx::RowReader initialRows_;
    movfx::RowReader finalRows_;
};

class VOPush : public movfx::TransitionNode<VOPush> {
public:
    static constexpr char kImplGuid[] = "{8C41F2A7-0E5B-4D93-A6C8-2B7D19E3F054}";

    using TransitionNode::TransitionNode;

    static constexpr movfx::Parameter kDirection =
        movfx::enumeration(u"direction", movfx::media::kDirectionNames, "left", movfx::media::kLeft,
                           "index 0 to 3", "The way both pictures move.");
    static constexpr movfx::Parameter kEasing =
        movfx::enumeration(u"easing", movfx::media::kEasingNames, "linear", 0, "index 0 to 3",
                           "How the speed runs over the duration.");
    static constexpr const movfx::Parameter* kParameters[] = {&kInitial,   &kFinal,  &kDuration,
                                                              &kDirection, &kEasing, &kPlay};

    int32_t getDirection() const { return movfx::readEnum<kDirection>(*this); }
    int32_t getEasing() const { return movfx::readEnum<kEasing>(*this); }

private:
    friend TransitionNode;
    bool sidesPlay() const { return movfx::readBoolean<kPlay>(*this); }
    std::unique_ptr<Picture> makePicture(double progress, movfx::PictureLoan initial,
                                         movfx::PictureLoan final);
};
