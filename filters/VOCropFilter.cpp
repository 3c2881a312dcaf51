#include "VOCropFilter.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <utility>

#include "framework/ParameterTable.h"
#include "framework/PixelOut.h"

namespace {

// One side of the canvas: the input's size less the amounts removed at both ends. The
// difference is taken exactly, as a 32-bit difference could wrap; a canvas that would be
// narrower than nothing reports 0, and one wider than the largest size reports the largest.
uint32_t canvasSize(uint32_t inputSize, int32_t removedBefore, int32_t removedAfter) {
    const int64_t size = int64_t{inputSize} - removedBefore - removedAfter;
    return static_cast<uint32_t>(
        std::clamp<int64_t>(size, 0, std::numeric_limits<uint32_t>::max()));
}

}  // namespace

// The positions that read the input, worked out exactly once: x reads the input where
// 0 <= x + left < input width, which for the unsigned x of a request is the range from
// max(0, -left) up to, not including, min(2^32, input width - left). The right and bottom amounts
// only shape the size.
VOCropFilterPicture::Span VOCropFilterPicture::readableSpan(uint32_t inputSize, int32_t removed) {
    const int64_t first = std::max<int64_t>(0, -int64_t{removed});
    const int64_t end = std::min<int64_t>(int64_t{1} << 32, int64_t{inputSize} - removed);
    return Span{static_cast<uint32_t>(first),
                static_cast<uint32_t>(std::max<int64_t>(0, end - first)),
                static_cast<uint32_t>(removed)};
}

VOCropFilterPicture::VOCropFilterPicture(movfx::PictureLoan input, int32_t top, int32_t right,
                                         int32_t bottom, int32_t left)
    : input_(std::move(input)) {
    if (const Picture* picture = input_.picture()) {
        setResolution(canvasSize(picture->getWidth(), left, right),
                      canvasSize(picture->getHeight(), top, bottom));
        columns_ = readableSpan(picture->getWidth(), left);
        rows_ = readableSpan(picture->getHeight(), top);
        inputRows_ = movfx::RowReader(picture);
    }
}

void VOCropFilterPicture::getPixel(uint32_t x, uint32_t y, uint8_t* red, uint8_t* green,
                                   uint8_t* blue, uint8_t* alpha) const {
    const Picture* input = input_.picture();
    if (input == nullptr) {
        return;
    }
    // Inside both spans the shifted position lies within the input, so adding the amounts in
    // unsigned 32-bit arithmetic gives it exactly. The test is against the input, not against
    // this picture's size.
    if (columns_.contains(x) && rows_.contains(y)) {
        input->getPixel(x + columns_.shift, y + rows_.shift, red, green, blue, alpha);
        return;
    }
    movfx::writeTransparent(red, green, blue, alpha);
}

void VOCropFilterPicture::readRow(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const {
    if (input_.picture() == nullptr) {
        return;  // writes nothing, as getPixel
    }
    if (!rows_.contains(y)) {
        movfx::writeTransparentRun(rgba, count);
        return;
    }
    // The run in three: before the readable span, within it, after it. Within it the shifted
    // positions lie inside the input and do not wrap.
    const uint64_t end = uint64_t{x} + count;
    const uint64_t first = std::clamp<uint64_t>(columns_.first, x, end);
    const uint64_t last =
        std::clamp<uint64_t>(uint64_t{columns_.first} + columns_.count, first, end);
    const auto before = static_cast<uint32_t>(first - x);
    const auto within = static_cast<uint32_t>(last - first);
    movfx::writeTransparentRun(rgba, before);
    inputRows_.read(static_cast<uint32_t>(first) + columns_.shift, y + rows_.shift, within,
                    rgba + size_t{before} * 4);
    movfx::writeTransparentRun(rgba + (size_t{before} + within) * 4,
                               static_cast<uint32_t>(end - last));
}

movfx::PixelPromise VOCropFilterPicture::pixelPromise() const {
    const Picture* input = input_.picture();
    if (input == nullptr) {
        return movfx::PixelPromise{};  // writes nothing at all
    }
    const movfx::PixelPromise promise = movfx::promiseOf(input);
    const movfx::Area readable{columns_.first, rows_.first,
                               int64_t{columns_.first} + columns_.count,
                               int64_t{rows_.first} + rows_.count};
    // A position reads the input at itself plus the amount removed.
    const int64_t left = static_cast<int32_t>(columns_.shift);
    const int64_t top = static_cast<int32_t>(rows_.shift);
    return movfx::PixelPromise{promise.content.moved(-left, -top).within(readable),
                               promise.opaque.moved(-left, -top).within(readable)};
}

// An offered picture is not used: every request makes a new picture from the input's picture,
// and the input is offered none.
Picture* VOCropFilter::makePicture(double timestamp, Picture*) {
    VideoObject* input = getInput();
    if (input == nullptr) {
        return nullptr;
    }
    // Made also when the input gives no picture: such a picture has no size and no pixels.
    movfx::PictureLoan loan = movfx::PictureLoan::borrow(input, timestamp);
    const int32_t top = getTop();
    const int32_t right = getRight();
    const int32_t bottom = getBottom();
    const int32_t left = getLeft();
    return keep(std::make_unique<VOCropFilterPicture>(std::move(loan), top, right, bottom, left));
}

int32_t VOCropFilter::getTop() const {
    return movfx::readInteger<kTop>(*this);
}

int32_t VOCropFilter::getBottom() const {
    return movfx::readInteger<kBottom>(*this);
}

int32_t VOCropFilter::getLeft() const {
    return movfx::readInteger<kLeft>(*this);
}

int32_t VOCropFilter::getRight() const {
    return movfx::readInteger<kRight>(*this);
}
