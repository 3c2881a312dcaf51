#include "VOBlur.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <new>
#include <utility>

#include "framework/PixelOut.h"
#include "media/PointFilterPicture.h"

namespace movfx::media {

std::vector<float> gaussianWeights(double radius) {
    if (!(radius > 0.0)) {
        return {1.0f};
    }
    const double sigma = std::min(radius, 256.0);
    const auto reach = static_cast<size_t>(std::ceil(3.0 * sigma));
    std::vector<double> exact(reach + 1);
    double total = 0.0;
    for (size_t k = 0; k <= reach; ++k) {
        exact[k] = std::exp(-double(k * k) / (2.0 * sigma * sigma));
        total += k == 0 ? exact[k] : 2.0 * exact[k];
    }
    std::vector<float> weights(reach + 1);
    for (size_t k = 0; k <= reach; ++k) {
        weights[k] = static_cast<float>(exact[k] / total);
    }
    return weights;
}

}  // namespace movfx::media

namespace {

// A position `offset` from `at`, held inside 0…length − 1.
inline uint32_t clampedAt(uint32_t at, int64_t offset, uint32_t length) {
    const int64_t p = int64_t{at} + offset;
    return static_cast<uint32_t>(std::clamp<int64_t>(p, 0, int64_t{length} - 1));
}

}  // namespace

VOBlurPicture::VOBlurPicture(movfx::PictureLoan input, double radius)
    : input_(std::move(input)),
      rows_(input_.picture()),
      weights_(movfx::media::gaussianWeights(radius)) {
    width_ = input_.picture()->getWidth();
    height_ = input_.picture()->getHeight();
    setResolution(width_, height_);
    const uint64_t pixels = uint64_t{width_} * height_;
    if (pixels == 0) {
        return;
    }
    if (pixels * 12 > kMaxBytes) {
        throw std::bad_alloc();
    }
    source_.resize(static_cast<size_t>(pixels) * 4);
    across_.resize(static_cast<size_t>(pixels) * 4);
    prepared_.reset(new std::once_flag[height_]);
}

void VOBlurPicture::prepareRow(uint32_t y) const {
    std::call_once(prepared_[y], [this, y] { blurAcross(y); });
}

void VOBlurPicture::blurAcross(uint32_t y) const {
    uint8_t* source = source_.data() + size_t{y} * width_ * 4;
    if (!rows_.fills()) {
        movfx::writeTransparentRun(source, width_);
    }
    rows_.read(0, y, width_, source);
    uint16_t* out = across_.data() + size_t{y} * width_ * 4;
    const auto reach = static_cast<int64_t>(weights_.size()) - 1;
    for (uint32_t x = 0; x < width_; ++x) {
        float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int64_t k = -reach; k <= reach; ++k) {
            const uint8_t* p = source + size_t{clampedAt(x, k, width_)} * 4;
            const float w = weights_[static_cast<size_t>(k < 0 ? -k : k)];
            const float wa = w * p[3];
            sum[0] += wa * p[0];
            sum[1] += wa * p[1];
            sum[2] += wa * p[2];
            sum[3] += wa;
        }
        // Premultiplied: colour × alpha ÷ 255, then × 256 for the 16 bits.
        constexpr float kColour = 256.0f / 255.0f;
        uint16_t* o = out + size_t{x} * 4;
        for (int c = 0; c < 3; ++c) {
            o[c] = static_cast<uint16_t>(std::min(sum[c] * kColour + 0.5f, 65280.0f));
        }
        o[3] = static_cast<uint16_t>(std::min(sum[3] * 256.0f + 0.5f, 65280.0f));
    }
}

void VOBlurPicture::blurDown(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const {
    float sum[movfx::kRowChunk * 4] = {};
    const auto reach = static_cast<int64_t>(weights_.size()) - 1;
    for (int64_t k = -reach; k <= reach; ++k) {
        const uint32_t row = clampedAt(y, k, height_);
        const uint16_t* line = across_.data() + (size_t{row} * width_ + x) * 4;
        const float w = weights_[static_cast<size_t>(k < 0 ? -k : k)];
        for (uint32_t i = 0; i < count * 4; ++i) {
            sum[i] += w * line[i];
        }
    }
    for (uint32_t i = 0; i < count; ++i) {
        const float* s = sum + size_t{i} * 4;
        uint8_t* out = rgba + size_t{i} * 4;
        const float alpha = s[3] / 256.0f;
        const auto a = static_cast<uint8_t>(std::min(alpha + 0.5f, 255.0f));
        if (a == 0) {
            out[0] = out[1] = out[2] = out[3] = 0;
            continue;
        }
        // Back from premultiplied: the colour sum over the alpha sum, both × 256.
        const float scale = 255.0f / s[3];
        for (int c = 0; c < 3; ++c) {
            out[c] = static_cast<uint8_t>(std::min(s[c] * scale + 0.5f, 255.0f));
        }
        out[3] = a;
    }
}

void VOBlurPicture::getPixel(uint32_t x, uint32_t y, uint8_t* red, uint8_t* green, uint8_t* blue,
                             uint8_t* alpha) const {
    uint8_t out[4] = {0, 0, 0, 0};
    readRow(x, y, 1, out);
    movfx::writePixel(out[0], out[1], out[2], out[3], red, green, blue, alpha);
}

void VOBlurPicture::readRow(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const {
    const uint32_t inside = y < height_ ? movfx::countBefore(x, count, width_) : 0;
    if (inside > 0) {
        const auto reach = static_cast<int64_t>(weights_.size()) - 1;
        const uint32_t first = clampedAt(y, -reach, height_);
        const uint32_t last = clampedAt(y, reach, height_);
        for (uint32_t row = first; row <= last; ++row) {
            prepareRow(row);
        }
        for (uint32_t done = 0; done < inside; done += movfx::kRowChunk) {
            const uint32_t n = std::min(inside - done, movfx::kRowChunk);
            blurDown(x + done, y, n, rgba + size_t{done} * 4);
        }
    }
    movfx::writeTransparentRun(rgba + size_t{inside} * 4, count - inside);
}

namespace {

// A radius of 0: every pixel as the input has it.
struct KeepChange {
    void apply(uint8_t*, uint32_t) const {}
};

}  // namespace

Picture* VOBlur::makePicture(double timestamp, Picture*) {
    movfx::PictureLoan loan = movfx::PictureLoan::borrow(getInput(), timestamp);
    if (loan.picture() == nullptr) {
        return nullptr;
    }
    const double radius = getRadius();
    if (!(radius > 0.0)) {
        return keep(std::make_unique<movfx::media::PointFilterPicture<KeepChange>>(std::move(loan),
                                                                                   KeepChange{}));
    }
    return keep(std::make_unique<VOBlurPicture>(std::move(loan), radius));
}
