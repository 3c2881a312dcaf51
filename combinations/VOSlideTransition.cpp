#include "VOSlideTransition.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>

#include "framework/ParameterTable.h"
#include "framework/PixelOut.h"

VOSlidePicture::VOSlidePicture(double progress, int32_t direction, movfx::PictureLoan initial,
                               bool moveInitial, movfx::PictureLoan final, bool moveFinal)
    : TransitionPicture(progress, std::move(initial), std::move(final)) {
    // The offsets: the size times the progress in double precision, truncated toward zero.
    // With the progress within 0…1 they lie within the size.
    const uint32_t width = getWidth();
    const uint32_t height = getHeight();
    const uint32_t offsetW = static_cast<uint32_t>(width * getProgress());
    const uint32_t offsetH = static_cast<uint32_t>(height * getProgress());
    const Picture* initialSide = initialPicture();
    const Picture* finalSide = finalPicture();
    // Along the motion, a coordinate below the edge reads the side before it, any other the
    // side from it: the boundary pixel belongs to the initial picture going east or south and
    // to the final picture going north or west. A moving picture before the edge is read
    // (size − edge) further on, one from the edge is read edge earlier; all modulo 2^32.
    const auto place = [this](const Picture* first, bool moveFirst, const Picture* second,
                              bool moveSecond, uint32_t size, uint32_t edge) {
        edge_ = edge;
        const uint32_t beforeShift = moveFirst ? size - edge : 0u;
        const uint32_t afterShift = moveSecond ? 0u - edge : 0u;
        before_ = vertical_ ? Side{first, 0, beforeShift, movfx::RowReader(first)}
                            : Side{first, beforeShift, 0, movfx::RowReader(first)};
        after_ = vertical_ ? Side{second, 0, afterShift, movfx::RowReader(second)}
                           : Side{second, afterShift, 0, movfx::RowReader(second)};
    };
    switch (direction) {
        case kNorth:
            vertical_ = true;
            place(initialSide, moveInitial, finalSide, moveFinal, height, height - offsetH);
            break;
        case kEast:
            place(finalSide, moveFinal, initialSide, moveInitial, width, offsetW);
            break;
        case kSouth:
            vertical_ = true;
            place(finalSide, moveFinal, initialSide, moveInitial, height, offsetH);
            break;
        case kWest:
            place(initialSide, moveInitial, finalSide, moveFinal, width, width - offsetW);
            break;
        default:
            // Any other direction reads nothing: every pixel is transparent black.
            break;
    }
}

void VOSlidePicture::getPixel(uint32_t x, uint32_t y, uint8_t* red, uint8_t* green, uint8_t* blue,
                              uint8_t* alpha) const {
    // No bounds test of its own: an input smaller than this picture answers for coordinates
    // beyond its size as it does.
    const uint32_t along = vertical_ ? y : x;
    const Side& side = along < edge_ ? before_ : after_;
    // Outputs the chosen picture does not write, and all of them when there is none, stay 0.
    movfx::writeTransparent(red, green, blue, alpha);
    if (side.picture == nullptr) {
        return;
    }
    side.picture->getPixel(x + side.shiftX, y + side.shiftY, red, green, blue, alpha);
}

void VOSlidePicture::readRow(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const {
    if (vertical_) {
        (y < edge_ ? before_ : after_).read(x, y, count, rgba);
        return;
    }
    // Positions below the edge read the side before it.
    const uint32_t before = x < edge_ ? std::min(count, edge_ - x) : 0;
    before_.read(x, y, before, rgba);
    after_.read(x + before, y, count - before, rgba + size_t{before} * 4);
}

std::unique_ptr<Picture> VOSlideTransition::makePicture(double progress, movfx::PictureLoan initial,
                                                        movfx::PictureLoan final) {
    return std::make_unique<VOSlidePicture>(progress, getDirection(), std::move(initial),
                                            getMoveInitial(), std::move(final), getMoveFinal());
}

int32_t VOSlideTransition::getDirection() const {
    return movfx::readEnum<kDirection>(*this);
}

bool VOSlideTransition::getMoveInitial() const {
    return movfx::readBoolean<kMoveInitial>(*this);
}

bool VOSlideTransition::getMoveFinal() const {
    return movfx::readBoolean<kMoveFinal>(*this);
}
