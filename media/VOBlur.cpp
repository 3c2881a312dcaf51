#include "VOBlur.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

#include "framework/PixelOut.h"
#include "media/PointFilterPicture.h"

namespace movfx::media {

std::vector<float> gaussianWeights(double radius) {
    if (!(radius > 0.0)) {
        return {1.0f};
    }
    const double sigma = std::min(radius, VOBlur::kRadius.most);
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

std::unique_ptr<BlurTables> BlurTablePool::take() {
    const std::lock_guard<std::mutex> lock(mutex_);
    return spare_ ? std::move(spare_) : std::make_unique<BlurTables>();
}

void BlurTablePool::giveBack(std::unique_ptr<BlurTables> tables) {
    const std::lock_guard<std::mutex> lock(mutex_);
    spare_ = std::move(tables);
}

}  // namespace movfx::media

namespace {

// A position `offset` from `at`, held inside 0…length − 1.
inline uint32_t clampedAt(uint32_t at, int64_t offset, uint32_t length) {
    const int64_t p = int64_t{at} + offset;
    return static_cast<uint32_t>(std::clamp<int64_t>(p, 0, int64_t{length} - 1));
}

}  // namespace

VOBlurPicture::VOBlurPicture(movfx::PictureLoan input, double radius,
                             std::shared_ptr<movfx::media::BlurTablePool> pool)
    : input_(std::move(input)), rows_(input_.picture()), pool_(std::move(pool)) {
    width_ = input_.picture()->getWidth();
    height_ = input_.picture()->getHeight();
    setResolution(width_, height_);
    const std::vector<float> weights = movfx::media::gaussianWeights(radius);
    reach_ = static_cast<uint32_t>(weights.size() - 1);
    // In 1/65536ths, the middle taking what rounding leaves so that they sum to 65536 (at most
    // 65535 in the middle, for a kernel that is nearly all middle).
    fixedWeights_.resize(weights.size());
    uint32_t sides = 0;
    for (uint32_t k = 1; k <= reach_; ++k) {
        fixedWeights_[k] = static_cast<uint16_t>(std::lround(weights[k] * 65536.0));
        sides += 2u * fixedWeights_[k];
    }
    fixedWeights_[0] = static_cast<uint16_t>(std::min<uint32_t>(65536 - sides, 65535));
    const uint64_t pixels = uint64_t{width_} * height_;
    if (pixels == 0) {
        return;
    }
    // Each row a chunk longer than it needs: the passes run over whole chunks, so that their
    // loops have a length the compiler can vectorise, and drop what lies past the row; reading
    // into a row's own spare end never meets another thread writing the next row.
    sourceStride_ = width_ + 2 * reach_ + movfx::kRowChunk;
    acrossStride_ = width_ + movfx::kRowChunk;
    const uint64_t bytes = uint64_t{sourceStride_ + acrossStride_} * height_ * 4 * sizeof(uint16_t);
    if (bytes > kMaxBytes) {
        throw std::bad_alloc();
    }
    // What a reused table holds from before is overwritten before it is read, but for the
    // spare ends, whose values are dropped.
    tables_ = pool_->take();
    tables_->source.resize(static_cast<size_t>(uint64_t{sourceStride_} * height_ * 4));
    tables_->across.resize(static_cast<size_t>(uint64_t{acrossStride_} * height_ * 4));
    source_ = tables_->source.data();
    across_ = tables_->across.data();
    state_.reset(new std::atomic<uint8_t>[height_]);
    for (uint32_t row = 0; row < height_; ++row) {
        state_[row].store(kWaiting, std::memory_order_relaxed);
    }
}

// Row threads read neighbouring bands at once: each makes the rows no one has taken yet, then
// waits for those another thread is making, so that they share the rows rather than queue behind
// one another. A thread waits only on rows being made, which wait on nothing.
VOBlurPicture::~VOBlurPicture() {
    if (tables_) {
        pool_->giveBack(std::move(tables_));
    }
}

void VOBlurPicture::prepareRows(uint32_t first, uint32_t last) const {
    for (uint32_t row = first; row <= last; ++row) {
        uint8_t expected = kWaiting;
        if (state_[row].compare_exchange_strong(expected, kBeingMade, std::memory_order_acquire)) {
            blurAcross(row);
            state_[row].store(kMade, std::memory_order_release);
            state_[row].notify_all();
        }
    }
    for (uint32_t row = first; row <= last; ++row) {
        for (uint8_t now = state_[row].load(std::memory_order_acquire); now != kMade;
             now = state_[row].load(std::memory_order_acquire)) {
            state_[row].wait(now, std::memory_order_acquire);
        }
    }
}

// The input's row lands in the row of the pass it becomes (four bytes a pixel fit in its eight),
// is premultiplied into the padded source row, the edge pixels repeated into the padding, and
// the pass runs a chunk of output pixels at a time over contiguous taps.
void VOBlurPicture::blurAcross(uint32_t y) const {
    uint16_t* out = across_ + size_t{y} * acrossStride_ * 4;
    auto* landed = reinterpret_cast<uint8_t*>(out);
    if (!rows_.fills()) {
        movfx::writeTransparentRun(landed, width_);
    }
    rows_.read(0, y, width_, landed);
    uint16_t* source = source_ + size_t{y} * sourceStride_ * 4;
    for (uint32_t x = 0; x < width_; ++x) {
        const uint8_t* p = landed + size_t{x} * 4;
        uint16_t* s = source + (size_t{x} + reach_) * 4;
        // Colour × alpha is at most 65025: exact in 16 bits.
        s[0] = static_cast<uint16_t>(p[0] * p[3]);
        s[1] = static_cast<uint16_t>(p[1] * p[3]);
        s[2] = static_cast<uint16_t>(p[2] * p[3]);
        s[3] = static_cast<uint16_t>(p[3] * 255);
    }
    for (uint32_t k = 0; k < reach_; ++k) {
        std::memcpy(source + size_t{k} * 4, source + size_t{reach_} * 4, 8);
        std::memcpy(source + (size_t{reach_} + width_ + k) * 4,
                    source + (size_t{reach_} + width_ - 1) * 4, 8);
    }
    for (uint32_t done = 0; done < width_; done += movfx::kRowChunk) {
        const uint32_t n = std::min(width_ - done, movfx::kRowChunk);
        const uint16_t* middle = source + (size_t{done} + reach_) * 4;
        // Summed on the stack, where the compiler sees that nothing else is written.
        uint16_t sum[movfx::kRowChunk * 4];
        weigh(
            middle, [middle](int64_t k) { return middle + k * 4; }, sum);
        std::memcpy(out + size_t{done} * 4, sum, size_t{n} * 8);
    }
}

// The kernel is symmetric: the middle tap and each pair at a distance, in 16-bit lanes (each
// product's high half: the weights are 1/65536ths summing to 65536, so that no sum passes the
// largest value, 65025), a whole chunk of lanes at a time for the compiler to vectorise.
// A tap `k` off the middle comes from `tap(k)`.
template <class Tap>
inline void VOBlurPicture::weigh(const uint16_t* middle, Tap tap, uint16_t* sum) const {
    constexpr uint32_t kLanes = movfx::kRowChunk * 4;
    const uint32_t centre = fixedWeights_[0];
    for (uint32_t i = 0; i < kLanes; ++i) {
        sum[i] = static_cast<uint16_t>((middle[i] * centre) >> 16);
    }
    for (uint32_t k = 1; k <= reach_; ++k) {
        const uint32_t w = fixedWeights_[k];
        const uint16_t* before = tap(-int64_t{k});
        const uint16_t* after = tap(int64_t{k});
        for (uint32_t i = 0; i < kLanes; ++i) {
            sum[i] =
                static_cast<uint16_t>(sum[i] + ((before[i] * w) >> 16) + ((after[i] * w) >> 16));
        }
    }
}

void VOBlurPicture::blurDown(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const {
    const auto line = [this, x](uint32_t row) {
        return across_ + (size_t{row} * acrossStride_ + x) * 4;
    };
    uint16_t sum[movfx::kRowChunk * 4];
    weigh(
        line(y), [&line, y, this](int64_t k) { return line(clampedAt(y, k, height_)); }, sum);
    for (uint32_t i = 0; i < count; ++i) {
        const uint16_t* s = sum + size_t{i} * 4;
        uint8_t* out = rgba + size_t{i} * 4;
        // The sums are colour × alpha and alpha × 255.
        const uint32_t alpha = s[3];
        const auto a = static_cast<uint8_t>((alpha + 127) / 255);
        if (a == 0) {
            out[0] = out[1] = out[2] = out[3] = 0;
            continue;
        }
        // Back from premultiplied: the colour sum over the alpha sum, times 255, rounded; one
        // division a pixel rather than one a channel.
        const float scale = 255.0f / static_cast<float>(alpha);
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
        const uint32_t first = clampedAt(y, -int64_t{reach_}, height_);
        const uint32_t last = clampedAt(y, reach_, height_);
        prepareRows(first, last);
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
    return keep(std::make_unique<VOBlurPicture>(std::move(loan), radius, pool_));
}
