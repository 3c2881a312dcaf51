// VOSlideTransition: passes over its "duration" from the last frame of its "initial" node to
// the first frame of its "final" node by sliding in the "direction" of motion: the final
// picture pushes in from one edge while the initial picture slides out at the opposite edge.
// "move-initial" and "move-final" say which of the two move; a picture that does not move stays
// in place and is covered or uncovered (with neither moving, the transition is a wipe).
//   "push": {"type": "VOSlideTransition", "initial": "intro", "final": "clip", "duration": 1.0,
//            "direction": "west", "move-initial": true, "move-final": true}
#pragma once

#include <cstdint>
#include <memory>

#include "framework/PictureLoan.h"
#include "framework/PictureRows.h"
#include "framework/TransitionNode.h"
#include "framework/TransitionPicture.h"
#include "host/zeph.h"

// Reads every pixel from exactly one of the two input pictures, at a shifted position. Either
// side may be without a picture: it then counts as size 0 and, where it is read, as
// transparent black.
class VOSlidePicture : public movfx::TransitionPicture, public movfx::PictureRows {
public:
    enum Direction : int32_t { kNorth = 0, kEast = 1, kSouth = 2, kWest = 3 };

    VOSlidePicture(double progress, int32_t direction, movfx::PictureLoan initial, bool moveInitial,
                   movfx::PictureLoan final, bool moveFinal);

    void getPixel(uint32_t x, uint32_t y, uint8_t* red, uint8_t* green, uint8_t* blue,
                  uint8_t* alpha) const override;
    // The run split at the moving edge, each part the shifted row of its side.
    void readRow(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const override;
    bool fillsRows() const override { return true; }

private:
    // One side of the moving edge: the picture read there and the shifts, modulo 2^32, added to
    // x and to y (the one across the motion is 0).
    struct Side {
        const Picture* picture = nullptr;
        uint32_t shiftX = 0;
        uint32_t shiftY = 0;
        movfx::RowReader rows;
        // Outputs the picture does not write, and all of them when there is none, are 0.
        void read(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const {
            if (!rows.fills()) {
                movfx::writeTransparentRun(rgba, count);
            }
            // The shifted run does not wrap past 2^32 − 1: before the edge x + shiftX stays below
            // the size, and from the edge on shiftX takes the edge off a position at or past it.
            rows.read(x + shiftX, y + shiftY, count, rgba);
        }
    };

    // Worked out once from the direction, the flags and the offsets: motion along y or along
    // x, the coordinate of the moving edge, and the sides before and from the edge.
    bool vertical_ = false;
    uint32_t edge_ = 0;
    Side before_;
    Side after_;
};

class VOSlideTransition : public movfx::TransitionNode<VOSlideTransition> {
public:
    static constexpr char kImplGuid[] = "{DC40575D-454C-4FFB-B576-302D908A18FD}";

    using TransitionNode::TransitionNode;

    // The parameters, in the description document's order; the accessors' fallbacks come from
    // here (framework/ParameterTable.h).
    static constexpr movfx::Parameter kMoveInitial = movfx::boolean(
        u"move-initial", "true", false, "true or false", "Whether the initial picture slides.");
    static constexpr movfx::Parameter kMoveFinal = movfx::boolean(
        u"move-final", "true", false, "true or false", "Whether the final picture slides.");
    static constexpr movfx::Parameter kDirection =
        movfx::enumeration(u"direction", {"north", "east", "south", "west"}, "south",
                           VOSlidePicture::kSouth, "index 0 to 3", "The direction of motion.");
    static constexpr const movfx::Parameter* kParameters[] = {
        &kInitial, &kFinal, &kMoveInitial, &kMoveFinal, &kDirection, &kDuration};

    // "direction": north 0, east 1, south 2, west 3; south when absent or of another type.
    virtual int32_t getDirection() const;
    // "move-initial" and "move-final": false when absent or of another type.
    virtual bool getMoveInitial() const;
    virtual bool getMoveFinal() const;

private:
    friend TransitionNode;
    std::unique_ptr<Picture> makePicture(double progress, movfx::PictureLoan initial,
                                         movfx::PictureLoan final);
};
