#include "VOBlur.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <thread>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "framework/PixelOut.h"
#include "framework/PixelPromise.h"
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

constexpr uint32_t kLanes = movfx::kRowChunk * 4;

// Below kSampledBelow the kernel is the sampled Gaussian itself (at most 12 taps each way); from
// there the picture is shrunk by max(2, ⌊radius / kRadiusPerFactor⌋) and blurred by a deviation
// of 1.9 to 4.5 (at most 14 taps each way), so that the cost does not grow with the radius. A
// blurred step edge stretched back bilinearly stays within a level of the sampled Gaussian's
// where the shrunk deviation is 2 or more (measured on the accuracy test's photo).
constexpr double kSampledBelow = 4.0;
constexpr double kRadiusPerFactor = 3.0;

// The most taps either side: three deviations of under kSampledBelow, or of the shrunk
// deviation, under 1.5 × kRadiusPerFactor.
constexpr uint32_t kMaxReach = 14;

uint32_t factorFor(double radius) {
    if (radius < kSampledBelow) {
        return 1;
    }
    return static_cast<uint32_t>(std::max(2.0, std::floor(radius / kRadiusPerFactor)));
}

// The deviation on the shrunk picture: averaging blocks of f pixels adds a variance of
// (f² − 1) / 12 pixels², and stretching back bilinearly f² / 6 + 1 / 12 on average over the
// positions between two shrunk pixels; the two make f² / 4.
double shrunkDeviation(double radius, uint32_t factor) {
    if (factor == 1) {
        return radius;
    }
    const double f = factor;
    return std::sqrt(std::max(radius * radius - f * f / 4.0, 0.0)) / f;
}

// A chunk of sums of `taps[reach + k]`, k from −reach to reach, each weighed by weights[|k|],
// in 16-bit lanes: each pair of taps at a distance added first (two values of at most 32513 fit),
// then the high half of its product with the weight (`pmulhuw`); the weights are 1/65536ths
// summing to 65536, so that no sum passes the largest value.
using WeighFunction = void (*)(const uint16_t* const* taps, const uint16_t* weights, uint32_t reach,
                               uint16_t* sum);

// Blocks of lanes at a time through all the taps, their sums held in registers: kBlocks blocks
// of 32 lanes, a vector each with AVX-512 (two or four with AVX2 or SSE2), so that each tap's
// pointers and weight are loaded once for them all.
template <uint32_t kBlocks>
[[gnu::always_inline]] inline void weighLanes(const uint16_t* const* taps, const uint16_t* weights,
                                              uint32_t reach, uint16_t* out) {
    constexpr uint32_t kBlock = 32;
    const uint32_t centre = weights[0];
    for (uint32_t at = 0; at < kLanes; at += kBlock * kBlocks) {
        uint16_t sum[kBlocks][kBlock];
#pragma GCC unroll 4
        for (uint32_t b = 0; b < kBlocks; ++b) {
            const uint16_t* middle = taps[reach] + at + b * kBlock;
            for (uint32_t i = 0; i < kBlock; ++i) {
                sum[b][i] = static_cast<uint16_t>((middle[i] * centre) >> 16);
            }
        }
        for (uint32_t k = 1; k <= reach; ++k) {
            const uint32_t w = weights[k];
            const uint16_t* before = taps[reach - k] + at;
            const uint16_t* after = taps[reach + k] + at;
#pragma GCC unroll 4
            for (uint32_t b = 0; b < kBlocks; ++b) {
                for (uint32_t i = 0; i < kBlock; ++i) {
                    const auto pair =
                        static_cast<uint16_t>(before[b * kBlock + i] + after[b * kBlock + i]);
                    sum[b][i] = static_cast<uint16_t>(sum[b][i] + ((pair * w) >> 16));
                }
            }
        }
        std::memcpy(out + at, sum, sizeof sum);
    }
}

// An opaque input's chunk of bytes premultiplied and halved, (level × 255 + 1) / 2 each (its
// alpha too), into a chunk of lanes.
[[gnu::always_inline]] inline void premultiplyOpaqueLanes(const uint8_t* __restrict bytes,
                                                          uint16_t* __restrict out) {
    for (uint32_t i = 0; i < kLanes; ++i) {
        out[i] = static_cast<uint16_t>((bytes[i] * 255u + 1) >> 1);
    }
}

// An opaque input's chunk of sums back to levels, round(sum × 2 / 255): x = 2 × sum + 127 is at
// most 65153, and x / 255 = (x + (x >> 8) + 1) >> 8 for such x. Its alpha sums, within 20 of
// 32513, give 255.
[[gnu::always_inline]] inline void opaqueLevelsLanes(const uint16_t* __restrict sums,
                                                     uint8_t* __restrict out) {
    for (uint32_t i = 0; i < kLanes; ++i) {
        const auto x = static_cast<uint16_t>(2 * sums[i] + 127);
        out[i] = static_cast<uint8_t>(static_cast<uint16_t>(x + (x >> 8) + 1) >> 8);
    }
}

// A chunk of bytes added to their 16-bit sums (an opaque input's rows summed down a block: at
// most 85 rows of 255).
[[gnu::always_inline]] inline void addBytesLanes(const uint8_t* __restrict bytes,
                                                 uint16_t* __restrict sums) {
    for (uint32_t i = 0; i < kLanes; ++i) {
        sums[i] = static_cast<uint16_t>(sums[i] + bytes[i]);
    }
}

// The loops of the passes, in the widest vectors the processor has.
struct Kernels {
    WeighFunction weigh;
    void (*premultiplyOpaque)(const uint8_t* bytes, uint16_t* out);
    void (*opaqueLevels)(const uint16_t* sums, uint8_t* out);
    void (*addBytes)(const uint8_t* bytes, uint16_t* sums);
};

void weighPlain(const uint16_t* const* taps, const uint16_t* weights, uint32_t reach,
                uint16_t* sum) {
    weighLanes<1>(taps, weights, reach, sum);
}
void premultiplyOpaquePlain(const uint8_t* bytes, uint16_t* out) {
    premultiplyOpaqueLanes(bytes, out);
}
void opaqueLevelsPlain(const uint16_t* sums, uint8_t* out) {
    opaqueLevelsLanes(sums, out);
}
void addBytesPlain(const uint8_t* bytes, uint16_t* sums) {
    addBytesLanes(bytes, sums);
}

// The same loops in 256- and 512-bit vectors where the processor has them. Only on 64-bit
// Linux: the other builds keep to SSE2.
#if defined(__x86_64__) && defined(__linux__)
#define MOVFX_BLUR_KERNELS(name, isa, blocks)                                                   \
    [[gnu::target(isa)]] void weigh##name(const uint16_t* const* taps, const uint16_t* weights, \
                                          uint32_t reach, uint16_t* sum) {                      \
        weighLanes<blocks>(taps, weights, reach, sum);                                          \
    }                                                                                           \
    [[gnu::target(isa)]] void premultiplyOpaque##name(const uint8_t* bytes, uint16_t* out) {    \
        premultiplyOpaqueLanes(bytes, out);                                                     \
    }                                                                                           \
    [[gnu::target(isa)]] void opaqueLevels##name(const uint16_t* sums, uint8_t* out) {          \
        opaqueLevelsLanes(sums, out);                                                           \
    }                                                                                           \
    [[gnu::target(isa)]] void addBytes##name(const uint8_t* bytes, uint16_t* sums) {            \
        addBytesLanes(bytes, sums);                                                             \
    }
MOVFX_BLUR_KERNELS(Avx2, "avx2", 2)
// GCC would keep to 256-bit vectors unless told; clang has no such setting.
#if defined(__clang__)
MOVFX_BLUR_KERNELS(Avx512, "avx512bw", 4)
#else
MOVFX_BLUR_KERNELS(Avx512, "avx512bw,prefer-vector-width=512", 4)
#endif
#undef MOVFX_BLUR_KERNELS
#endif

Kernels chooseKernels() {
#if defined(__x86_64__) && defined(__linux__)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512bw")) {
        return {weighAvx512, premultiplyOpaqueAvx512, opaqueLevelsAvx512, addBytesAvx512};
    }
    if (__builtin_cpu_supports("avx2")) {
        return {weighAvx2, premultiplyOpaqueAvx2, opaqueLevelsAvx2, addBytesAvx2};
    }
#endif
    return {weighPlain, premultiplyOpaquePlain, opaqueLevelsPlain, addBytesPlain};
}

const Kernels kernels = chooseKernels();

using Float4 = float __attribute__((vector_size(16)));
using U32x4 = uint32_t __attribute__((vector_size(16)));

// Two pixels' bytes premultiplied, colour × alpha and alpha × 255 (at most 65025, exact in 16
// bits), in 16-bit lanes.
#if defined(__SSE2__)
inline __m128i premultipliedTwo(const uint8_t* bytes) {
    const __m128i v = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes)),
                                        _mm_setzero_si128());
    __m128i by = _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0xFF), 0xFF);
    by = _mm_or_si128(_mm_and_si128(by, _mm_set_epi16(0, -1, -1, -1, 0, -1, -1, -1)),
                      _mm_set_epi16(255, 0, 0, 0, 255, 0, 0, 0));
    return _mm_mullo_epi16(v, by);
}
#endif

// The same halved, (product + 1) / 2, into `out`.
inline void premultiplyTwo(const uint8_t* bytes, uint16_t* out) {
#if defined(__SSE2__)
    const __m128i halved =
        _mm_srli_epi16(_mm_add_epi16(premultipliedTwo(bytes), _mm_set1_epi16(1)), 1);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), halved);
#else
    for (int k = 0; k < 2; ++k) {
        const uint8_t* p = bytes + k * 4;
        uint16_t* s = out + k * 4;
        for (int c = 0; c < 3; ++c) {
            s[c] = static_cast<uint16_t>((p[c] * p[3] + 1) >> 1);
        }
        s[3] = static_cast<uint16_t>((p[3] * 255 + 1) >> 1);
    }
#endif
}

// Two pixels' bytes premultiplied, colour × alpha and alpha × 255, added to their sums.
inline void addPremultipliedTwo(const uint8_t* bytes, U32x4* sums) {
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i products = premultipliedTwo(bytes);
    sums[0] += (U32x4)_mm_unpacklo_epi16(products, zero);
    sums[1] += (U32x4)_mm_unpackhi_epi16(products, zero);
#else
    for (int k = 0; k < 2; ++k) {
        const uint8_t* p = bytes + k * 4;
        sums[k] += U32x4{p[0] * p[3], p[1] * p[3], p[2] * p[3], p[3] * 255u};
    }
#endif
}

// A pixel's four 16-bit sums as floats.
inline Float4 toFloats(const uint16_t* sums) {
#if defined(__SSE2__)
    const __m128i wide = _mm_unpacklo_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(sums)),
                                            _mm_setzero_si128());
    return _mm_cvtepi32_ps(wide);
#else
    return Float4{float(sums[0]), float(sums[1]), float(sums[2]), float(sums[3])};
#endif
}

// Premultiplied, halved sums back to straight colour, four pixels at a time: the colour sums over
// the alpha sum, times 255, rounded (one division for four pixels rather than one a channel);
// the alpha sum is alpha × 255 / 2. No alpha gives transparent black.
inline void unpremultiplyFour(const Float4* sums, uint8_t* out) {
#if defined(__SSE2__)
    __m128 red = sums[0], green = sums[1], blue = sums[2], alpha = sums[3];
    _MM_TRANSPOSE4_PS(red, green, blue, alpha);
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 top = _mm_set1_ps(255.0f);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 level = _mm_cvtepi32_ps(
        _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(alpha, _mm_set1_ps(2.0f / 255.0f)), half)));
    const __m128 scale =
        _mm_and_ps(_mm_div_ps(top, _mm_max_ps(alpha, one)), _mm_cmpge_ps(level, one));
    red = _mm_min_ps(_mm_add_ps(_mm_mul_ps(red, scale), half), top);
    green = _mm_min_ps(_mm_add_ps(_mm_mul_ps(green, scale), half), top);
    blue = _mm_min_ps(_mm_add_ps(_mm_mul_ps(blue, scale), half), top);
    alpha = _mm_min_ps(level, top);
    _MM_TRANSPOSE4_PS(red, green, blue, alpha);
    const __m128i low = _mm_packs_epi32(_mm_cvttps_epi32(red), _mm_cvttps_epi32(green));
    const __m128i high = _mm_packs_epi32(_mm_cvttps_epi32(blue), _mm_cvttps_epi32(alpha));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(low, high));
#else
    for (int k = 0; k < 4; ++k) {
        const float alpha = sums[k][3];
        const auto level = static_cast<uint32_t>(alpha * (2.0f / 255.0f) + 0.5f);
        uint8_t* pixel = out + k * 4;
        if (level == 0) {
            pixel[0] = pixel[1] = pixel[2] = pixel[3] = 0;
            continue;
        }
        const float scale = 255.0f / alpha;
        for (int c = 0; c < 3; ++c) {
            pixel[c] = static_cast<uint8_t>(std::min(sums[k][c] * scale + 0.5f, 255.0f));
        }
        pixel[3] = static_cast<uint8_t>(std::min<uint32_t>(level, 255));
    }
#endif
}

// An opaque input's interpolated sums back to levels, round(sum × 2 / 255), alpha 255, four
// pixels at a time (whole fours readable).
inline void opaqueFour(const Float4* sums, uint8_t* out) {
#if defined(__SSE2__)
    const __m128 scale = _mm_set1_ps(2.0f / 255.0f);
    const __m128 half = _mm_set1_ps(0.5f);
    const __m128 top = _mm_set1_ps(255.0f);
    __m128i levels[4];
    for (int k = 0; k < 4; ++k) {
        levels[k] = _mm_cvttps_epi32(_mm_min_ps(_mm_add_ps(_mm_mul_ps(sums[k], scale), half), top));
    }
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(levels[0], levels[1]),
                                           _mm_packs_epi32(levels[2], levels[3]));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out),
                     _mm_or_si128(bytes, _mm_set1_epi32(static_cast<int>(0xFF000000u))));
#else
    for (int k = 0; k < 4; ++k) {
        for (int c = 0; c < 3; ++c) {
            out[k * 4 + c] =
                static_cast<uint8_t>(std::min(sums[k][c] * (2.0f / 255.0f) + 0.5f, 255.0f));
        }
        out[k * 4 + 3] = 255;
    }
#endif
}

// `n` ≤ kRowChunk pixels of sums (whole fours readable) into `n` pixels of `rgba`.
inline void unpremultiplyRun(const Float4* sums, uint32_t n, bool opaque, uint8_t* rgba) {
    // Whole fours straight into the run, a last part through the stack.
    uint8_t bytes[kLanes];
    uint8_t* out = n % 4 == 0 ? rgba : bytes;
    for (uint32_t i = 0; i < n; i += 4) {
        if (opaque) {
            opaqueFour(sums + i, out + size_t{i} * 4);
        } else {
            unpremultiplyFour(sums + i, out + size_t{i} * 4);
        }
    }
    if (out == bytes) {
        std::memcpy(rgba, bytes, size_t{n} * 4);
    }
}

}  // namespace

VOBlurPicture::VOBlurPicture(movfx::PictureLoan input, double radius,
                             std::shared_ptr<movfx::media::BlurTablePool> pool)
    : input_(std::move(input)), rows_(input_.picture()), pool_(std::move(pool)) {
    width_ = input_.picture()->getWidth();
    height_ = input_.picture()->getHeight();
    setResolution(width_, height_);
    opaque_ = movfx::promiseOf(input_.picture()).opaque.covers(movfx::Area::sized(width_, height_));
    factor_ = radius > 0.0 ? factorFor(std::min(radius, VOBlur::kRadius.most)) : 1;
    const double deviation = shrunkDeviation(std::min(radius, VOBlur::kRadius.most), factor_);
    const std::vector<float> weights =
        movfx::media::gaussianWeights(std::min(deviation, kMaxReach / 3.0));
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
    if (uint64_t{width_} * height_ == 0) {
        return;
    }
    // A shrunk picture reaches past the input's edges far enough for the kernel's taps about any
    // row or column the picture is stretched back from: there its blocks are of the edge pixels
    // repeated, as the input's edge pixels stand in past its edges (rather than the edge blocks).
    margin_ = factor_ > 1 ? reach_ + 1 : 0;
    tableWidth_ =
        static_cast<uint32_t>((uint64_t{width_} + factor_ - 1) / factor_ + 2 * uint64_t{margin_});
    tableHeight_ =
        static_cast<uint32_t>((uint64_t{height_} + factor_ - 1) / factor_ + 2 * uint64_t{margin_});
    // Each row a chunk longer than it needs: the passes run over whole chunks, so that their
    // loops have a length the compiler can vectorise, and drop what lies past the row; reading
    // into a row's own spare end never meets another thread writing the next row.
    // The pass across a row is made in the row's own place, over the row premultiplied with its
    // padding.
    tableStride_ = tableWidth_ + 2 * reach_ + movfx::kRowChunk;
    const uint32_t tables = factor_ > 1 ? 2 : 1;
    const uint64_t bytes = uint64_t{tableStride_} * tables * tableHeight_ * 4 * sizeof(uint16_t) +
                           uint64_t{width_} * 8;
    if (bytes > kMaxBytes) {
        throw std::bad_alloc();
    }
    // What a reused table holds from before is overwritten before it is read, but for the
    // spare ends, whose values are dropped.
    tables_ = pool_->take();
    tables_->across.resize(static_cast<size_t>(uint64_t{tableStride_} * tableHeight_ * 4));
    across_ = tables_->across.data();
    acrossState_.reset(new std::atomic<uint8_t>[tableHeight_]);
    for (uint32_t row = 0; row < tableHeight_; ++row) {
        acrossState_[row].store(kWaiting, std::memory_order_relaxed);
    }
    if (factor_ == 1) {
        return;
    }
    tables_->down.resize(static_cast<size_t>(uint64_t{tableStride_} * tableHeight_ * 4));
    down_ = tables_->down.data();
    downState_.reset(new std::atomic<uint8_t>[tableHeight_]);
    for (uint32_t row = 0; row < tableHeight_; ++row) {
        downState_[row].store(kWaiting, std::memory_order_relaxed);
    }
    // Column x lies at (x + 1/2) / f − 1/2 shrunk columns; the edge columns stand in past the
    // edges.
    // Three columns more than the picture's, the last one's again, for runs read four pixels
    // at a time.
    tables_->columnIndex.resize(size_t{width_} + 3);
    tables_->columnWeight.resize(size_t{width_} + 3);
    tables_->columnShare.resize((size_t{width_} + 3) * 4);
    for (uint32_t x = 0; x < width_ + 3; ++x) {
        const double at = (std::min(x, width_ - 1) + 0.5) / factor_ - 0.5 + margin_;
        const double left = std::floor(at);
        uint32_t index = 0;
        float weight = 0.0f;
        if (left >= tableWidth_ - 1.0) {
            index = tableWidth_ - 1;
        } else if (left >= 0.0) {
            index = static_cast<uint32_t>(left);
            weight = static_cast<float>(at - left);
        }
        tables_->columnIndex[x] = index;
        tables_->columnWeight[x] = weight;
        const auto share = static_cast<uint16_t>(std::lround(weight * 65535.0));
        std::fill_n(&tables_->columnShare[size_t{x} * 4], 4, share);
    }
}

VOBlurPicture::~VOBlurPicture() {
    if (tables_) {
        pool_->giveBack(std::move(tables_));
    }
}

// Row threads read neighbouring bands at once: each makes the rows no one has taken yet, then
// waits for those another thread is making, so that they share the rows rather than queue behind
// one another. A thread waits only on rows being made, which wait on nothing but rows of the
// across table (for a row of the down table), which wait on nothing.
template <class Make>
void VOBlurPicture::prepare(std::atomic<uint8_t>* state, uint32_t first, uint32_t last,
                            Make make) const {
    for (uint32_t row = first; row <= last; ++row) {
        uint8_t expected = kWaiting;
        if (state[row].compare_exchange_strong(expected, kBeingMade, std::memory_order_acquire)) {
            make(row);
            state[row].store(kMade, std::memory_order_release);
        }
    }
    // A row another thread makes takes microseconds: yielding until it is made. (Under Wine a
    // reader of the MinGW build, whose GCC 12 library waits without a futex, waited for ever on
    // std::atomic's wait.)
    for (uint32_t row = first; row <= last; ++row) {
        while (state[row].load(std::memory_order_acquire) != kMade) {
            std::this_thread::yield();
        }
    }
}

void VOBlurPicture::prepareAcross(uint32_t first, uint32_t last) const {
    prepare(acrossState_.get(), clampedAt(first, -int64_t{reach_}, tableHeight_),
            clampedAt(last, reach_, tableHeight_), [this](uint32_t row) { blurAcross(row); });
}

void VOBlurPicture::prepareDown(uint32_t first, uint32_t last) const {
    prepareAcross(first, last);
    prepare(downState_.get(), first, last, [this](uint32_t row) { blurDown(row); });
}

// The row is premultiplied from the input's row or shrunk from its rows, the edge pixels repeated
// into its padding, and the pass runs a chunk of output pixels at a time over contiguous taps,
// each chunk written over pixels the chunks after it no longer read. The input's row lands at
// the row's end, 4 bytes a pixel (and 4 spare), and is premultiplied from the start, 8 bytes a
// pixel: a pair written ends before the pixels still to be read, by 8 × reach + 500 bytes.
void VOBlurPicture::blurAcross(uint32_t row) const {
    uint16_t* out = across_ + size_t{row} * tableStride_ * 4;
    uint16_t* source = out;
    if (factor_ == 1 && opaque_) {
        // Landed 256 bytes before the row's end; each whole chunk's lanes are written before
        // the bytes that chunk reads: 8 (x + reach) + 512 ≤ (4 width + 16 reach + 256) + 4x for
        // x + 64 ≤ width. A last part goes through the stack.
        auto* landed = reinterpret_cast<uint8_t*>(out) + size_t{tableStride_} * 8 -
                       size_t{width_} * 4 - kLanes;
        if (!rows_.fills()) {
            movfx::writeTransparentRun(landed, width_);
        }
        rows_.read(0, row, width_, landed);
        for (uint32_t x = 0; x < width_; x += movfx::kRowChunk) {
            uint16_t* to = source + (size_t{x} + reach_) * 4;
            if (x + movfx::kRowChunk <= width_) {
                kernels.premultiplyOpaque(landed + size_t{x} * 4, to);
                continue;
            }
            uint8_t pixels[kLanes] = {};
            std::memcpy(pixels, landed + size_t{x} * 4, size_t{width_ - x} * 4);
            kernels.premultiplyOpaque(pixels, to);
        }
    } else if (factor_ == 1) {
        auto* landed =
            reinterpret_cast<uint8_t*>(out) + size_t{tableStride_} * 8 - size_t{width_} * 4 - 8;
        if (!rows_.fills()) {
            movfx::writeTransparentRun(landed, width_);
        }
        rows_.read(0, row, width_, landed);
        // Two pixels at a time (the rows' spare ends take an odd one's neighbour).
        for (uint32_t x = 0; x < width_; x += 2) {
            premultiplyTwo(landed + size_t{x} * 4, source + (size_t{x} + reach_) * 4);
        }
    } else {
        shrinkRow(row, source + size_t{reach_} * 4);
    }
    for (uint32_t k = 0; k < reach_; ++k) {
        std::memcpy(source + size_t{k} * 4, source + size_t{reach_} * 4, 8);
        std::memcpy(source + (size_t{reach_} + tableWidth_ + k) * 4,
                    source + (size_t{reach_} + tableWidth_ - 1) * 4, 8);
    }
    const uint16_t* taps[2 * kMaxReach + 1];
    for (uint32_t done = 0; done < tableWidth_; done += movfx::kRowChunk) {
        const uint16_t* middle = source + (size_t{done} + reach_) * 4;
        for (uint32_t k = 0; k <= 2 * reach_; ++k) {
            taps[k] = middle + (int64_t{k} - reach_) * 4;
        }
        // Written in place: a block of lanes is stored once all its taps are read, over lanes
        // no later block reads (the chunk past the row lands in its spare end).
        kernels.weigh(taps, fixedWeights_.data(), reach_, out + size_t{done} * 4);
    }
}

// The input's rows are read a chunk of columns at a time, premultiplied and summed down the
// rows the shrunk row covers, then along each block of `factor_` columns; rows and columns past
// the input's edges are its edge rows and columns again.
void VOBlurPicture::shrinkRow(uint32_t row, uint16_t* source) const {
    const uint32_t f = factor_;
    // The block's mean, halved and rounded: at most 85² × 65025 fits 32 bits, and a float's
    // 24 bits leave the rounded mean off by a thousandth at most.
    // An opaque input's bytes are summed as they are, premultiplied (× 255) with the mean.
    const float perBlock =
        (opaque_ ? 255.0f : 1.0f) / (2.0f * static_cast<float>(f) * static_cast<float>(f));
    U32x4 columnSums[movfx::kRowChunk];
    constexpr uint32_t kGroup = 4;
    uint8_t pixels[kGroup][kLanes] = {};
    U32x4 block = {0, 0, 0, 0};
    uint32_t inBlock = 0;
    uint16_t* out = source;
    const auto emit = [&] {
        const Float4 mean = __builtin_convertvector(block, Float4) * perBlock + 0.5f;
        for (int c = 0; c < 4; ++c) {
            out[c] = static_cast<uint16_t>(mean[c]);
        }
        block = U32x4{0, 0, 0, 0};
        out += 4;
        inBlock = 0;
    };
    for (uint32_t x = 0; x < width_; x += movfx::kRowChunk) {
        const uint32_t n = std::min(width_ - x, movfx::kRowChunk);
        std::memset(columnSums, 0, sizeof columnSums);
        uint16_t columnBytes[kLanes] = {};
        // A few rows read before any is summed: a row just copied is not read back at once.
        for (uint32_t first = 0; first < f; first += kGroup) {
            const uint32_t rows = std::min(kGroup, f - first);
            for (uint32_t r = 0; r < rows; ++r) {
                const int64_t below = (int64_t{row} - margin_) * f + first + r;
                const auto y = static_cast<uint32_t>(std::clamp<int64_t>(below, 0, height_ - 1));
                if (!rows_.fills()) {
                    movfx::writeTransparentRun(pixels[r], n);
                }
                rows_.read(x, y, n, pixels[r]);
            }
            for (uint32_t r = 0; r < rows; ++r) {
                if (opaque_) {
                    kernels.addBytes(pixels[r], columnBytes);
                    continue;
                }
                for (uint32_t i = 0; i < n; i += 2) {
                    addPremultipliedTwo(pixels[r] + size_t{i} * 4, columnSums + i);
                }
            }
        }
        if (opaque_) {
            for (uint32_t i = 0; i < n; ++i) {
                const uint16_t* c = columnBytes + size_t{i} * 4;
                columnSums[i] = U32x4{c[0], c[1], c[2], c[3]};
            }
        }
        if (x == 0) {
            for (uint32_t k = 0; k < margin_; ++k) {
                block = columnSums[0] * f;
                emit();
            }
        }
        for (uint32_t i = 0; i < n; ++i) {
            block += columnSums[i];
            if (++inBlock == f) {
                emit();
            }
        }
        if (x + n == width_) {
            if (inBlock > 0) {
                block += columnSums[n - 1] * (f - inBlock);
                emit();
            }
            for (uint32_t k = 0; k < margin_; ++k) {
                block = columnSums[n - 1] * f;
                emit();
            }
        }
    }
}

void VOBlurPicture::sumDown(uint32_t x, uint32_t row, uint16_t* sum) const {
    const uint16_t* taps[2 * kMaxReach + 1];
    for (uint32_t k = 0; k <= 2 * reach_; ++k) {
        const uint32_t at = clampedAt(row, int64_t{k} - reach_, tableHeight_);
        taps[k] = across_ + (size_t{at} * tableStride_ + x) * 4;
    }
    kernels.weigh(taps, fixedWeights_.data(), reach_, sum);
}

void VOBlurPicture::blurDown(uint32_t row) const {
    uint16_t* out = down_ + size_t{row} * tableStride_ * 4;
    for (uint32_t done = 0; done < tableWidth_; done += movfx::kRowChunk) {
        uint16_t sum[kLanes];
        sumDown(done, row, sum);
        std::memcpy(out + size_t{done} * 4, sum,
                    size_t{std::min(tableWidth_ - done, movfx::kRowChunk)} * 8);
    }
}

void VOBlurPicture::readWhole(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const {
    prepareAcross(y, y);
    for (uint32_t done = 0; done < count; done += movfx::kRowChunk) {
        const uint32_t n = std::min(count - done, movfx::kRowChunk);
        uint16_t sum[kLanes];
        sumDown(x + done, y, sum);
        if (opaque_ && n == movfx::kRowChunk) {
            kernels.opaqueLevels(sum, rgba + size_t{done} * 4);
            continue;
        }
        if (opaque_) {
            uint8_t bytes[kLanes];
            kernels.opaqueLevels(sum, bytes);
            std::memcpy(rgba + size_t{done} * 4, bytes, size_t{n} * 4);
            continue;
        }
        Float4 sums[movfx::kRowChunk];
        for (uint32_t i = 0; i < movfx::kRowChunk; ++i) {
            sums[i] = toFloats(sum + size_t{i} * 4);
        }
        unpremultiplyRun(sums, n, false, rgba + size_t{done} * 4);
    }
}

// Row y lies at (y + 1/2) / f − 1/2 shrunk rows: the two rows about it are mixed into a line of
// the shrunk columns the run needs, a chunk at a time, and each pixel mixed from two of those.
void VOBlurPicture::readShrunk(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const {
    const double at = (y + 0.5) / factor_ - 0.5 + margin_;
    const double upper = std::floor(at);
    const auto top = static_cast<uint32_t>(std::clamp(upper, 0.0, tableHeight_ - 1.0));
    const auto bottom = static_cast<uint32_t>(std::clamp(upper + 1.0, 0.0, tableHeight_ - 1.0));
    const auto lower = static_cast<float>(top == bottom ? 0.0 : at - upper);
    prepareDown(top, bottom);
    const uint16_t* above = down_ + size_t{top} * tableStride_ * 4;
    const uint16_t* below = down_ + size_t{bottom} * tableStride_ * 4;
    const uint32_t* index = tables_->columnIndex.data();
    const float* weight = tables_->columnWeight.data();
#if defined(__SSE2__)
    if (opaque_) {
        mixOpaque(x, count, above, below, lower, rgba);
        return;
    }
#endif
    // A chunk of pixels spans at most kRowChunk / f + 2 shrunk columns.
    Float4 line[movfx::kRowChunk + 2];
    for (uint32_t done = 0; done < count; done += movfx::kRowChunk) {
        const uint32_t n = std::min(count - done, movfx::kRowChunk);
        const uint32_t first = index[x + done];
        const uint32_t last = std::min(index[x + done + n - 1] + 1, tableWidth_ - 1);
        for (uint32_t i = first; i <= last; ++i) {
            const Float4 up = toFloats(above + size_t{i} * 4);
            line[i - first] = up + (toFloats(below + size_t{i} * 4) - up) * lower;
        }
        Float4 sums[movfx::kRowChunk];
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t column = x + done + i;
            const uint32_t left = index[column] - first;
            const uint32_t right = std::min(left + 1, last - first);
            sums[i] = line[left] + (line[right] - line[left]) * weight[column];
        }
        for (uint32_t i = n; i < (n + 3) / 4 * 4; ++i) {
            sums[i] = Float4{0.0f, 0.0f, 0.0f, 0.0f};
        }
        unpremultiplyRun(sums, n, opaque_, rgba + size_t{done} * 4);
    }
}

#if defined(__SSE2__)
// An opaque input's rows mixed in 16-bit lanes, each value the high halves of its two products
// with shares of 65535 (a unit of 65025 lost at most), and back to colour as
// opaqueLevelsLanes does: two pixels a vector.
void VOBlurPicture::mixOpaque(uint32_t x, uint32_t count, const uint16_t* above,
                              const uint16_t* below, float lower, uint8_t* rgba) const {
    const uint32_t* index = tables_->columnIndex.data();
    const uint16_t* share = tables_->columnShare.data();
    const auto down = static_cast<int16_t>(std::lround(lower * 65535.0f));
    const __m128i lowerShare = _mm_set1_epi16(down);
    const __m128i upperShare = _mm_set1_epi16(static_cast<int16_t>(65535 - uint16_t(down)));
    const __m128i ones = _mm_set1_epi16(-1);
    const __m128i one = _mm_set1_epi16(1);
    const __m128i roundUp = _mm_set1_epi16(127);
    const __m128i alpha = _mm_set_epi16(255, 0, 0, 0, 255, 0, 0, 0);
    // The shrunk columns of a chunk, two at a time (the rows' spare ends hold the second).
    alignas(16) uint16_t line[(movfx::kRowChunk + 4) * 4];
    uint8_t bytes[kLanes];
    for (uint32_t done = 0; done < count; done += movfx::kRowChunk) {
        const uint32_t n = std::min(count - done, movfx::kRowChunk);
        const uint32_t first = index[x + done];
        const uint32_t last = std::min(index[x + done + n - 1] + 1, tableWidth_ - 1);
        for (uint32_t i = first; i <= last; i += 2) {
            const auto* a = reinterpret_cast<const __m128i*>(above + size_t{i} * 4);
            const auto* b = reinterpret_cast<const __m128i*>(below + size_t{i} * 4);
            const __m128i mixed = _mm_add_epi16(_mm_mulhi_epu16(_mm_loadu_si128(a), upperShare),
                                                _mm_mulhi_epu16(_mm_loadu_si128(b), lowerShare));
            _mm_store_si128(reinterpret_cast<__m128i*>(line + size_t{i - first} * 4), mixed);
        }
        // A column's right neighbour lies inside the table: the margins reach past the edges.
        const auto pixelAt = [&](uint32_t column, bool right) {
            return line + (size_t{index[column] - first} + (right ? 1 : 0)) * 4;
        };
        // Whole fours straight into the run, a last part through the stack.
        uint8_t* out = n % 4 == 0 ? rgba + size_t{done} * 4 : bytes;
        for (uint32_t i = 0; i < n; i += 4) {
            __m128i pair[2];
            for (int k = 0; k < 2; ++k) {
                // Past the run, the padding of the columns' tables.
                const uint32_t c0 = x + done + i + 2 * k;
                const uint32_t c1 = c0 + 1;
                const auto two = [&](bool right) {
                    return _mm_unpacklo_epi64(
                        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixelAt(c0, right))),
                        _mm_loadl_epi64(reinterpret_cast<const __m128i*>(pixelAt(c1, right))));
                };
                const __m128i toRight = _mm_unpacklo_epi64(
                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(share + size_t{c0} * 4)),
                    _mm_loadl_epi64(reinterpret_cast<const __m128i*>(share + size_t{c1} * 4)));
                const __m128i v =
                    _mm_add_epi16(_mm_mulhi_epu16(two(false), _mm_xor_si128(toRight, ones)),
                                  _mm_mulhi_epu16(two(true), toRight));
                const __m128i level = _mm_add_epi16(_mm_add_epi16(v, v), roundUp);
                pair[k] = _mm_or_si128(
                    _mm_srli_epi16(
                        _mm_add_epi16(_mm_add_epi16(level, _mm_srli_epi16(level, 8)), one), 8),
                    alpha);
            }
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + size_t{i} * 4),
                             _mm_packus_epi16(pair[0], pair[1]));
        }
        if (out == bytes) {
            std::memcpy(rgba + size_t{done} * 4, bytes, size_t{n} * 4);
        }
    }
}
#endif

void VOBlurPicture::getPixel(uint32_t x, uint32_t y, uint8_t* red, uint8_t* green, uint8_t* blue,
                             uint8_t* alpha) const {
    uint8_t out[4] = {0, 0, 0, 0};
    readRow(x, y, 1, out);
    movfx::writePixel(out[0], out[1], out[2], out[3], red, green, blue, alpha);
}

void VOBlurPicture::readRow(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const {
    const uint32_t inside = y < height_ ? movfx::countBefore(x, count, width_) : 0;
    if (inside > 0) {
        if (factor_ == 1) {
            readWhole(x, y, inside, rgba);
        } else {
            readShrunk(x, y, inside, rgba);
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
