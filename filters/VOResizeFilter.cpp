#include "VOResizeFilter.h"

#include <algorithm>
#include <limits>
#include <memory>
#include <new>
#include <utility>

#include "framework/ParameterTable.h"
#include "framework/PixelOut.h"

// Ratios of sizes that may be 0 rely on IEEE division: a ratio with a size of 0 is infinity or
// not a number rather than a trap, and every comparison with not a number is false.
static_assert(std::numeric_limits<double>::is_iec559, "IEEE doubles are required");

namespace {

// Ratios that differ by no more than this count as equal.
constexpr double kRatioTolerance = 0.05;

}  // namespace

VOResizeFilterPicture::VOResizeFilterPicture(movfx::PictureLoan input, int32_t width,
                                             int32_t height, int32_t mode)
    : input_(std::move(input)) {
    // A negative size describes no picture: it is taken as 0. An unknown mode is taken as
    // "change", the parameter's default.
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (mode != kKeep && mode != kCenter) {
        mode = kChange;
    }
    const Picture& picture = *input_.picture();
    inputRows_ = movfx::RowReader(&picture);
    const double inputWidth = picture.getWidth();
    const double inputHeight = picture.getHeight();

    fittedWidth_ = width;
    fittedHeight_ = height;
    if (mode != kChange) {
        const double inputRatio = inputWidth / inputHeight;
        const double requestedRatio = static_cast<double>(width) / height;
        // The +1 before truncating gives the next whole number above the exact fit. The
        // conversions are safe: a fitted side stays between 1 and the requested side, because
        // the ratios differ by more than the tolerance.
        if (requestedRatio > inputRatio && requestedRatio - inputRatio > kRatioTolerance) {
            fittedWidth_ = static_cast<int32_t>(inputRatio * height + 1.0);
        } else if (requestedRatio < inputRatio && inputRatio - requestedRatio > kRatioTolerance) {
            fittedHeight_ = static_cast<int32_t>(width / inputRatio + 1.0);
        }
    }

    // A scale is only ever used inside the fitted image, so a fitted side of 0 (a requested
    // side of 0) leaves its scale at 0 instead of dividing by 0.
    const auto scale = [](double inputSize, double outputSize) {
        return outputSize > 0.0 ? inputSize / outputSize : 0.0;
    };
    if (mode == kCenter) {
        setResolution(static_cast<uint32_t>(width), static_cast<uint32_t>(height));
        yOffset_ = (height - fittedHeight_) / 2;
        xOffset_ = (width - fittedWidth_) / 2;
        xScale_ = scale(inputWidth, fittedWidth_);
        yScale_ = scale(inputHeight, fittedHeight_);
    } else {
        setResolution(static_cast<uint32_t>(fittedWidth_), static_cast<uint32_t>(fittedHeight_));
        xScale_ = scale(inputWidth, getWidth());
        yScale_ = scale(inputHeight, getHeight());
    }
    // Offsets and fitted sides are never negative and their sums never exceed the requested
    // sides, so these unsigned bounds cannot wrap.
    left_ = static_cast<uint32_t>(xOffset_);
    top_ = static_cast<uint32_t>(yOffset_);
    columns_ = static_cast<uint32_t>(fittedWidth_);
    rows_ = static_cast<uint32_t>(fittedHeight_);

    // The source column of every fitted column and the source row of every fitted row, worked
    // out here with the very arithmetic getPixel would use. Fitted images with a side above
    // kMostTabled, or when there is no memory for the table, are sampled without it.
    if (columns_ <= kMostTabled && rows_ <= kMostTabled) {
        sources_.reset(new (std::nothrow) uint32_t[size_t{columns_} + rows_]);
    }
    if (sources_ != nullptr) {
        for (uint32_t column = 0; column < columns_; ++column) {
            sources_[column] = sourceOf(column, xScale_);
        }
        for (uint32_t row = 0; row < rows_; ++row) {
            sources_[size_t{columns_} + row] = sourceOf(row, yScale_);
        }
        sourceColumns_ = sources_.get();
        sourceRows_ = sources_.get() + columns_;
    }
}

void VOResizeFilterPicture::getPixel(uint32_t x, uint32_t y, uint8_t* red, uint8_t* green,
                                     uint8_t* blue, uint8_t* alpha) const {
    const Picture* input = input_.picture();
    if (input == nullptr) {
        return;
    }
    // Positions before the fitted image wrap around to large unsigned values, so one test per
    // side tells whether a position lies inside it.
    const uint32_t column = x - left_;
    const uint32_t row = y - top_;
    if (column < columns_ && row < rows_) {
        if (sourceColumns_ != nullptr) {
            input->getPixel(sourceColumns_[column], sourceRows_[row], red, green, blue, alpha);
        } else {
            input->getPixel(sourceOf(column, xScale_), sourceOf(row, yScale_), red, green, blue,
                            alpha);
        }
        return;
    }
    movfx::writeTransparent(red, green, blue, alpha);
}

void VOResizeFilterPicture::readRow(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const {
    if (input_.picture() == nullptr) {
        return;  // writes nothing, as getPixel
    }
    const uint32_t row = y - top_;
    if (!(row < rows_)) {
        movfx::writeTransparentRun(rgba, count);
        return;
    }
    // The run in three: before the fitted image, within it, after it.
    const uint64_t end = uint64_t{x} + count;
    const uint64_t first = std::clamp<uint64_t>(left_, x, end);
    const uint64_t last = std::clamp<uint64_t>(uint64_t{left_} + columns_, first, end);
    const auto before = static_cast<uint32_t>(first - x);
    const auto within = static_cast<uint32_t>(last - first);
    movfx::writeTransparentRun(rgba, before);
    uint8_t* out = rgba + size_t{before} * 4;
    const auto column = static_cast<uint32_t>(first - left_);
    if (sourceColumns_ != nullptr) {
        inputRows_.gather(sourceColumns_ + column, within, sourceRows_[row], out);
    } else {
        const uint32_t sourceRow = sourceOf(row, yScale_);
        for (uint32_t i = 0; i < within; ++i) {
            inputRows_.read(sourceOf(column + i, xScale_), sourceRow, 1, out + size_t{i} * 4);
        }
    }
    movfx::writeTransparentRun(rgba + (size_t{before} + within) * 4,
                               static_cast<uint32_t>(end - last));
}

movfx::PixelPromise VOResizeFilterPicture::pixelPromise() const {
    const Picture* input = input_.picture();
    if (input == nullptr) {
        return movfx::PixelPromise{};  // writes nothing at all
    }
    const movfx::PixelPromise promise = movfx::promiseOf(input);
    const movfx::Area fitted{left_, top_, int64_t{left_} + columns_, int64_t{top_} + rows_};
    if (fitted.empty()) {
        return movfx::PixelPromise{movfx::Area{}, movfx::Area{}};  // (0, 0, 0, 0) everywhere
    }
    // The source positions grow with the position, so the fitted image reads the input from
    // (0, 0) to those of its last column and row.
    const movfx::Area sampled{0, 0, int64_t{sourceOf(columns_ - 1, xScale_)} + 1,
                              int64_t{sourceOf(rows_ - 1, yScale_)} + 1};
    return movfx::PixelPromise{fitted, promise.opaque.covers(sampled) ? fitted : movfx::Area{}};
}

// The offered picture is not used; the input is offered none.
Picture* VOResizeFilter::makePicture(double timestamp, Picture*) {
    movfx::PictureLoan loan = movfx::PictureLoan::borrow(getInput(), timestamp);
    if (loan.picture() == nullptr) {
        return nullptr;
    }
    const int32_t width = getWidth();
    const int32_t height = getHeight();
    const int32_t mode = getAspectRatioChoice();
    return keep(std::make_unique<VOResizeFilterPicture>(std::move(loan), width, height, mode));
}

int32_t VOResizeFilter::getWidth() const {
    return movfx::readInteger<kWidth>(*this);
}

int32_t VOResizeFilter::getHeight() const {
    return movfx::readInteger<kHeight>(*this);
}

int32_t VOResizeFilter::getAspectRatioChoice() const {
    return movfx::readEnum<kAspectRatioChoice>(*this);
}
