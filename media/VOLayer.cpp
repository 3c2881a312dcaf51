#include "VOLayer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <new>
#include <numbers>
#include <tuple>
#include <utility>

#include "framework/ParameterTable.h"
#include "framework/PixelOut.h"
#include "media/VOBlur.h"

namespace movfx::media {

namespace {

// How far each kernel reaches, in input pixels.
double supportOf(int32_t filter) {
    switch (filter) {
        case LayerPlacement::kBicubic:
            return 2.0;
        case LayerPlacement::kLanczos:
            return 3.0;
        default:
            return 1.0;
    }
}

double sinc(double t) {
    if (t == 0.0) {
        return 1.0;
    }
    const double p = std::numbers::pi * t;
    return std::sin(p) / p;
}

}  // namespace

// Bilinear is the triangle; bicubic Catmull-Rom (a = −0.5), which keeps a flat area flat and
// passes through the input's values; lanczos three lobes. Each is 1 at 0 and 0 at every other
// whole offset, so that a layer placed at whole pixels at scale 1 copies its input.
double filterWeight(int32_t filter, double offset) {
    const double t = std::fabs(offset);
    switch (filter) {
        case LayerPlacement::kBicubic:
            if (t < 1.0) {
                return (1.5 * t - 2.5) * t * t + 1.0;
            }
            if (t < 2.0) {
                return ((-0.5 * t + 2.5) * t - 4.0) * t + 2.0;
            }
            return 0.0;
        case LayerPlacement::kLanczos:
            return t < 3.0 ? sinc(t) * sinc(t / 3.0) : 0.0;
        default:
            return t < 1.0 ? 1.0 - t : 0.0;
    }
}

AxisTaps axisTaps(uint32_t length, uint32_t inputLength, double start, double scale,
                  int32_t filter) {
    AxisTaps taps;
    taps.first.resize(length);
    taps.count.resize(length);
    const double support = supportOf(filter);
    for (uint32_t at = 0; at < length; ++at) {
        taps.first[at] = static_cast<uint32_t>(taps.source.size());
        if (scale >= 1.0) {
            // The kernel centred on the input position under the canvas pixel's centre, the
            // input's edge pixels standing in for the positions past them, the weights made to
            // sum to the share of the canvas pixel the placed input covers: its edges fall
            // between canvas pixels, and inside it a flat area stays flat.
            const double end = start + inputLength * scale;
            const double coverage =
                std::min(at + 1.0, end) - std::max(static_cast<double>(at), start);
            if (coverage > 0.0) {
                const double centre = (at + 0.5 - start) / scale - 0.5;
                const size_t firstTap = taps.source.size();
                double total = 0.0;
                for (double j = std::ceil(centre - support); j < centre + support; j += 1.0) {
                    const double weight = filterWeight(filter, centre - j);
                    if (weight == 0.0) {
                        continue;
                    }
                    const auto source = static_cast<uint32_t>(
                        std::clamp(j, 0.0, static_cast<double>(inputLength - 1)));
                    total += weight;
                    if (taps.source.size() > firstTap && taps.source.back() == source) {
                        taps.weight.back() += static_cast<float>(weight);
                    } else {
                        taps.source.push_back(source);
                        taps.weight.push_back(static_cast<float>(weight));
                    }
                }
                const double factor = std::min(coverage, 1.0) / total;
                for (size_t i = firstTap; i < taps.source.size(); ++i) {
                    taps.weight[i] = static_cast<float>(taps.weight[i] * factor);
                }
            }
        } else {
            // The input area the canvas pixel covers, each input pixel weighted by its share.
            const double from = (at - start) / scale;
            const double to = (at + 1.0 - start) / scale;
            for (double j = std::max(std::floor(from), 0.0); j < to && j < inputLength; j += 1.0) {
                const double overlap = std::min(to, j + 1.0) - std::max(from, j);
                if (overlap > 0.0) {
                    taps.source.push_back(static_cast<uint32_t>(j));
                    taps.weight.push_back(static_cast<float>(overlap / (to - from)));
                }
            }
        }
        taps.count[at] = static_cast<uint32_t>(taps.source.size()) - taps.first[at];
    }
    return taps;
}

}  // namespace movfx::media

using movfx::media::LayerPlacement;

namespace {

// A canvas pixel whose weights sum to 1 within this is covered whole by the placed input: an
// opaque input gives it alpha 255 (255 less at most a few thousandths before rounding).
constexpr double kWhole = 1e-5;

// The positions whose taps sum to 1 (within kWhole), when they lie together; none otherwise.
std::pair<uint32_t, uint32_t> wholeSpan(const movfx::media::AxisTaps& taps) {
    uint32_t first = 0, last = 0;
    bool seen = false, ended = false;
    for (uint32_t at = 0; at < taps.count.size(); ++at) {
        double total = 0.0;
        for (uint32_t t = taps.first[at]; t < taps.first[at] + taps.count[at]; ++t) {
            total += taps.weight[t];
        }
        const bool whole = std::fabs(total - 1.0) <= kWhole;
        if (whole && ended) {
            return {0, 0};
        }
        if (whole) {
            first = seen ? first : at;
            last = at + 1;
            seen = true;
        } else {
            ended = seen;
        }
    }
    return {first, last};
}

// The positions with taps: they lie together, since the placed input is one span of each axis.
std::pair<uint32_t, uint32_t> tappedSpan(const movfx::media::AxisTaps& taps) {
    uint32_t first = 0;
    while (first < taps.count.size() && taps.count[first] == 0) {
        ++first;
    }
    uint32_t last = static_cast<uint32_t>(taps.count.size());
    while (last > first && taps.count[last - 1] == 0) {
        --last;
    }
    return {first, last};
}

// Whether each position's taps are input positions one after another, as the kernels and the
// area give them (a zero weight falls only at the ends of a position's taps).
bool consecutiveTaps(const movfx::media::AxisTaps& taps) {
    for (uint32_t at = 0; at < taps.count.size(); ++at) {
        for (uint32_t t = taps.first[at] + 1; t < taps.first[at] + taps.count[at]; ++t) {
            if (taps.source[t] != taps.source[t - 1] + 1) {
                return false;
            }
        }
    }
    return true;
}

}  // namespace

VOLayerPicture::VOLayerPicture(movfx::PictureLoan input, const LayerPlacement& placement,
                               bool still,
                               std::shared_ptr<const movfx::media::LayerBackdrop> backdrop)
    : input_(std::move(input)),
      placement_(placement),
      still_(still),
      backdrop_(std::move(backdrop)) {
    const auto side = [](int32_t value) {
        return value >= 0 && static_cast<uint32_t>(value) <= kLargestSide
                   ? static_cast<uint32_t>(value)
                   : 0u;
    };
    width_ = side(placement.width);
    height_ = side(placement.height);
    setResolution(width_, height_);
    const Picture& picture = *input_.picture();
    inputWidth_ = picture.getWidth();
    const uint32_t inputHeight = picture.getHeight();
    promise_.content = movfx::Area{};
    if (backdrop_) {
        // The backdrop covers the canvas: content everywhere, opaque where it is.
        layerOpacity_ = static_cast<float>(std::clamp(placement.opacity, 0.0, 1.0));
        layerOpacity_ = std::isnan(placement.opacity) ? 1.0f : layerOpacity_;
        promise_.content = movfx::Area::sized(width_, height_);
        if (backdrop_->opaque() && layerOpacity_ == 1.0f) {
            promise_.opaque = promise_.content;
        }
    }
    if (width_ == 0 || height_ == 0 || inputWidth_ == 0 || inputHeight == 0 ||
        inputWidth_ > kLargestSide || inputHeight > kLargestSide) {
        return;  // nothing placed: transparent everywhere
    }
    // Quarter turns clockwise, 0 to 3; an angle that is not a number counts as 0.
    const double turns = std::isfinite(placement.rotation) ? placement.rotation / 90.0 : 0.0;
    const double wrapped = std::fmod(turns, 4.0);
    const double nearest = std::round(wrapped);
    const int quarter = (static_cast<int>(nearest) + 4) % 4;
    // What the quarter turns leave, within ±45°: turned as each pixel is asked. A multiple of 90
    // leaves exactly 0 and takes the tables alone.
    const double residual = (wrapped - nearest) * std::numbers::pi / 2.0;
    const bool sideways = quarter % 2 == 1;
    sourceWidth_ = sideways ? inputHeight : inputWidth_;
    sourceHeight_ = sideways ? inputWidth_ : inputHeight;
    if (!place(placement, residual)) {
        return;
    }
    placed_ = true;
    inputRows_ = movfx::RowReader(&picture);
    fromRows_ = quarter == 0 && !turned_;
    if (!fromRows_) {
        copyTurned(quarter);
    }
    promise();
    if (fromRows_) {
        makeLines();
    }
    rowStates_.reset(new std::atomic<uint8_t>[bottom_ - top_]);
    for (uint32_t y = 0; y < bottom_ - top_; ++y) {
        rowStates_[y].store(0, std::memory_order_relaxed);
    }
}

bool VOLayerPicture::place(const LayerPlacement& placement, double residual) {
    double xScale = placement.scale;
    double yScale = placement.scale;
    const double fitX = static_cast<double>(width_) / sourceWidth_;
    const double fitY = static_cast<double>(height_) / sourceHeight_;
    // A fit's size times "scale" (1 by default, which leaves the fitted size as it is).
    switch (placement.fit) {
        case LayerPlacement::kContain:
            xScale = yScale = std::min(fitX, fitY) * placement.scale;
            break;
        case LayerPlacement::kCover:
            xScale = yScale = std::max(fitX, fitY) * placement.scale;
            break;
        case LayerPlacement::kFill:
            xScale = fitX * placement.scale;
            yScale = fitY * placement.scale;
            break;
        default:
            break;
    }
    xScale *= placement.zoom;
    yScale *= placement.zoom;
    // A scale or a position that is no size or no place shows nothing.
    if (!(xScale > 0.0 && yScale > 0.0 && std::isfinite(xScale) && std::isfinite(yScale) &&
          std::isfinite(placement.x) && std::isfinite(placement.y) &&
          std::isfinite(placement.panX) && std::isfinite(placement.panY))) {
        return false;
    }
    // Sized by a fit, the input lies where the pans put it in the travel its size leaves (each
    // 0.5 by default: centred, the same bytes as halving the travel); by "scale", it starts at
    // the top-left corner. The travel is in canvas pixels, fractions kept, so that a pan moving
    // by a little each frame moves the picture by as little: no whole-pixel steps.
    const bool fitted = placement.fit != LayerPlacement::kNone;
    const double left =
        (fitted ? (width_ - sourceWidth_ * xScale) * placement.panX : 0.0) + placement.x;
    const double top =
        (fitted ? (height_ - sourceHeight_ * yScale) * placement.panY : 0.0) + placement.y;
    filter_ = placement.filter;
    opacity_ = static_cast<float>(std::clamp(placement.opacity, 0.0, 1.0));
    if (std::isnan(placement.opacity) || backdrop_) {
        opacity_ = 1.0f;
    }
    if (residual != 0.0) {
        turned_ = true;
        cos_ = std::cos(residual);
        sin_ = std::sin(residual);
        xScale_ = xScale;
        yScale_ = yScale;
        placedWidth_ = sourceWidth_ * xScale;
        placedHeight_ = sourceHeight_ * yScale;
        centreX_ = left + placedWidth_ / 2.0;
        centreY_ = top + placedHeight_ / 2.0;
        right_ = width_;
        bottom_ = height_;
        return true;
    }
    columns_ = movfx::media::axisTaps(width_, sourceWidth_, left, xScale, placement.filter);
    rows_ = movfx::media::axisTaps(height_, sourceHeight_, top, yScale, placement.filter);
    consecutive_ = consecutiveTaps(columns_);
    rowsConsecutive_ = consecutiveTaps(rows_);
    std::tie(left_, right_) = tappedSpan(columns_);
    std::tie(top_, bottom_) = tappedSpan(rows_);
    return left_ < right_ && top_ < bottom_;
}

// The input read once by rows, turned as it is copied.
void VOLayerPicture::copyTurned(int quarter) {
    const uint32_t inputWidth = inputWidth_;
    const uint32_t inputHeight = quarter % 2 == 1 ? sourceWidth_ : sourceHeight_;
    premultiplied_.resize(size_t{sourceWidth_} * sourceHeight_ * 4);
    std::vector<uint8_t> row(size_t{inputWidth} * 4);
    for (uint32_t y = 0; y < inputHeight; ++y) {
        std::fill(row.begin(), row.end(), 0);
        inputRows_.read(0, y, inputWidth, row.data());
        for (uint32_t x = 0; x < inputWidth; ++x) {
            uint32_t tx = x, ty = y;
            switch (quarter) {
                case 1:
                    tx = inputHeight - 1 - y;
                    ty = x;
                    break;
                case 2:
                    tx = inputWidth - 1 - x;
                    ty = inputHeight - 1 - y;
                    break;
                case 3:
                    tx = y;
                    ty = inputWidth - 1 - x;
                    break;
                default:
                    break;
            }
            const uint8_t* p = row.data() + size_t{x} * 4;
            uint16_t* q = premultiplied_.data() + (size_t{ty} * sourceWidth_ + tx) * 4;
            q[0] = static_cast<uint16_t>(p[0] * p[3]);
            q[1] = static_cast<uint16_t>(p[1] * p[3]);
            q[2] = static_cast<uint16_t>(p[2] * p[3]);
            q[3] = p[3];
        }
    }
}

void VOLayerPicture::promise() {
    if (backdrop_) {
        return;  // set with the backdrop
    }
    promise_.content = movfx::Area{left_, top_, right_, bottom_};
    const movfx::PixelPromise input = movfx::promiseOf(input_.picture());
    const movfx::Area whole =
        movfx::Area::sized(input_.picture()->getWidth(), input_.picture()->getHeight());
    if (turned_ || !fromRows_ || opacity_ != 1.0f || !input.opaque.covers(whole)) {
        return;
    }
    const auto [left, right] = wholeSpan(columns_);
    const auto [top, bottom] = wholeSpan(rows_);
    promise_.opaque = movfx::Area{left, top, right, bottom}.within(promise_.content);
}

namespace {

// The weight of input position j for a sample at `centre` (input pixels, pixel centres at
// whole numbers): the kernel where the input grows, the share of the area of 1 ÷ scale input
// pixels around the centre where it shrinks, as the tables weigh them.
double sampleWeight(int32_t filter, double scale, double centre, double j) {
    if (scale >= 1.0) {
        return movfx::media::filterWeight(filter, centre - j);
    }
    const double half = 0.5 / scale;
    const double overlap =
        std::min(centre + 0.5 + half, j + 1.0) - std::max(centre + 0.5 - half, j);
    return overlap > 0.0 ? overlap * scale : 0.0;
}

double reachOf(int32_t filter, double scale) {
    return scale >= 1.0 ? movfx::media::supportOf(filter) : 0.5 / scale + 1.0;
}

}  // namespace

// Turned by an angle other than quarter turns: the canvas pixel's centre turned back into the
// placed input, sampled there with the weights of the tables, each axis's weights summing to the
// pixel's distance inside that edge (a soft edge one pixel wide). Nothing is kept between pixels,
// so this path allocates nothing either.
void VOLayerPicture::turnedPixelAt(uint32_t x, uint32_t y, float* sum) const {
    const double dx = x + 0.5 - centreX_;
    const double dy = y + 0.5 - centreY_;
    const double u = cos_ * dx + sin_ * dy + placedWidth_ / 2.0;
    const double v = -sin_ * dx + cos_ * dy + placedHeight_ / 2.0;
    const double coverageX = std::clamp(std::min(u, placedWidth_ - u) + 0.5, 0.0, 1.0);
    const double coverageY = std::clamp(std::min(v, placedHeight_ - v) + 0.5, 0.0, 1.0);
    if (coverageX <= 0.0 || coverageY <= 0.0) {
        return;
    }
    const double cu = u / xScale_ - 0.5;
    const double cv = v / yScale_ - 0.5;
    const double reachU = reachOf(filter_, xScale_);
    const double reachV = reachOf(filter_, yScale_);
    const auto last = [](double position, uint32_t length) {
        return std::clamp(position, 0.0, static_cast<double>(length - 1));
    };
    // The column weights are worked out once per pixel, not once per row of taps (a lanczos
    // weight costs two sines); taps past the held ones are worked out again where used.
    constexpr int kHeldTaps = 64;
    double weightsU[kHeldTaps];
    int tapsU = 0;
    double totalU = 0.0;
    for (double i = std::ceil(cu - reachU); i < cu + reachU; i += 1.0, ++tapsU) {
        const double w = sampleWeight(filter_, xScale_, cu, i);
        if (tapsU < kHeldTaps) {
            weightsU[tapsU] = w;
        }
        totalU += w;
    }
    double weightsV[kHeldTaps];
    int tapsV = 0;
    double totalV = 0.0;
    for (double j = std::ceil(cv - reachV); j < cv + reachV; j += 1.0, ++tapsV) {
        const double w = sampleWeight(filter_, yScale_, cv, j);
        if (tapsV < kHeldTaps) {
            weightsV[tapsV] = w;
        }
        totalV += w;
    }
    if (totalU == 0.0 || totalV == 0.0) {
        return;
    }
    const double factor = coverageX * coverageY / (totalU * totalV);
    int row = 0;
    for (double j = std::ceil(cv - reachV); j < cv + reachV; j += 1.0, ++row) {
        const double wv = row < kHeldTaps ? weightsV[row] : sampleWeight(filter_, yScale_, cv, j);
        if (wv == 0.0) {
            continue;
        }
        const uint16_t* line =
            premultiplied_.data() + static_cast<size_t>(last(j, sourceHeight_)) * sourceWidth_ * 4;
        int tap = 0;
        for (double i = std::ceil(cu - reachU); i < cu + reachU; i += 1.0, ++tap) {
            const double wu =
                tap < kHeldTaps ? weightsU[tap] : sampleWeight(filter_, xScale_, cu, i);
            const double w = wu * wv * factor;
            const uint16_t* p = line + static_cast<size_t>(last(i, sourceWidth_)) * 4;
            for (int k = 0; k < 4; ++k) {
                sum[k] += static_cast<float>(w * p[k]);
            }
        }
    }
}

inline void VOLayerPicture::pixelAt(uint32_t x, uint32_t y, uint8_t* out) const {
    float sum[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    if (turned_) {
        turnedPixelAt(x, y, sum);
        finish(sum, out);
        return;
    }
    const uint32_t rowFirst = rows_.first[y];
    const uint32_t rowCount = rows_.count[y];
    const uint32_t columnFirst = columns_.first[x];
    const uint32_t columnCount = columns_.count[x];
    for (uint32_t r = rowFirst; r < rowFirst + rowCount; ++r) {
        const uint16_t* line = premultiplied_.data() + size_t{rows_.source[r]} * sourceWidth_ * 4;
        float across[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (uint32_t c = columnFirst; c < columnFirst + columnCount; ++c) {
            const uint16_t* p = line + size_t{columns_.source[c]} * 4;
            const float w = columns_.weight[c];
            across[0] += w * p[0];
            across[1] += w * p[1];
            across[2] += w * p[2];
            across[3] += w * p[3];
        }
        const float w = rows_.weight[r];
        for (int k = 0; k < 4; ++k) {
            sum[k] += w * across[k];
        }
    }
    finish(sum, out);
}

inline void VOLayerPicture::finish(const float* sum, uint8_t* out) const {
    // Bicubic and lanczos overshoot: the sums are clamped to what a pixel can hold, the colour
    // to the alpha.
    const float alpha = std::clamp(sum[3], 0.0f, 255.0f);
    if (!(alpha > 0.0f)) {
        out[0] = out[1] = out[2] = out[3] = 0;
        return;
    }
    for (int k = 0; k < 3; ++k) {
        const float colour = std::clamp(sum[k] / alpha, 0.0f, 255.0f);
        out[k] = static_cast<uint8_t>(colour + 0.5f);
    }
    out[3] = static_cast<uint8_t>(alpha * opacity_ + 0.5f);
    if (out[3] == 0) {
        out[0] = out[1] = out[2] = 0;  // nothing shows: transparent black, as outside the input
    }
}

namespace {

using Sums = float __attribute__((vector_size(16)));

// The sums of a pixel, opacity applied, as finish() makes them: the same bytes, the three
// divisions in one.
inline void finishSums(Sums sum, float opacity, uint8_t* out) {
    const float alpha = std::clamp(sum[3], 0.0f, 255.0f);
    if (!(alpha > 0.0f)) {
        std::memset(out, 0, 4);
        return;
    }
    Sums colour = sum / Sums{alpha, alpha, alpha, alpha};
    colour = colour < 0.0f ? Sums{} : colour;
    colour = colour > 255.0f ? Sums{255.0f, 255.0f, 255.0f, 255.0f} : colour;
    colour += 0.5f;
    out[3] = static_cast<uint8_t>(alpha * opacity + 0.5f);
    if (out[3] == 0) {
        out[0] = out[1] = out[2] = 0;  // nothing shows: transparent black
        return;
    }
    out[0] = static_cast<uint8_t>(colour[0]);
    out[1] = static_cast<uint8_t>(colour[1]);
    out[2] = static_cast<uint8_t>(colour[2]);
}

// The input pixels of one row from `first` on, premultiplied as the sums take them: red, green
// and blue times alpha, and alpha, each a float (exact: at most 255 × 255).
constexpr uint32_t kWindow = 256;
struct InputWindow {
    Sums pixels[kWindow];
    uint32_t first = 0;
    uint32_t end = 0;

    // Input pixels `from` to `upto` − 1 (at most kWindow of them) of row y. The products are
    // made in float, exact as the integers' (at most 255 × 255 < 2^24).
    void load(const movfx::RowReader& rows, uint32_t y, uint32_t from, uint32_t upto) {
        alignas(16) uint8_t bytes[kWindow * 4];
        const uint32_t n = std::min(kWindow, upto - from);
        if (!rows.fills()) {
            std::memset(bytes, 0, size_t{n} * 4);
        }
        rows.read(from, y, n, bytes);
        uint32_t i = 0;
#if defined(__SSE2__)
        // Four pixels at a time: bytes widened to integers, made floats, red, green and blue
        // multiplied by alpha.
        const __m128i zero = _mm_setzero_si128();
        const __m128 colourLanes = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
        const __m128 one = _mm_set_ps(1.0f, 0.0f, 0.0f, 0.0f);
        const auto premultiply = [&](__m128i ints) {
            const __m128 f = _mm_cvtepi32_ps(ints);
            const __m128 alpha = _mm_shuffle_ps(f, f, _MM_SHUFFLE(3, 3, 3, 3));
            return _mm_mul_ps(f, _mm_or_ps(_mm_and_ps(alpha, colourLanes), one));
        };
        for (; i + 4 <= n; i += 4) {
            const __m128i four = _mm_load_si128(reinterpret_cast<const __m128i*>(bytes + i * 4));
            const __m128i low = _mm_unpacklo_epi8(four, zero);
            const __m128i high = _mm_unpackhi_epi8(four, zero);
            pixels[i] = premultiply(_mm_unpacklo_epi16(low, zero));
            pixels[i + 1] = premultiply(_mm_unpackhi_epi16(low, zero));
            pixels[i + 2] = premultiply(_mm_unpacklo_epi16(high, zero));
            pixels[i + 3] = premultiply(_mm_unpackhi_epi16(high, zero));
        }
#endif
        for (; i < n; ++i) {
            const uint8_t* p = bytes + i * 4;
            const float a = p[3];
            pixels[i] = Sums{p[0] * a, p[1] * a, p[2] * a, a};
        }
        first = from;
        end = from + n;
    }
};

}  // namespace

namespace {

// Past the last input column the taps of canvas columns at..at + n − 1 reach.
uint32_t reachOf(const movfx::media::AxisTaps& columns, uint32_t at, uint32_t n) {
    for (uint32_t i = n; i > 0; --i) {
        if (columns.count[at + i - 1] > 0) {
            return columns.source[columns.first[at + i - 1] + columns.count[at + i - 1] - 1] + 1;
        }
    }
    return 0;
}

// The sums across input row `line` of canvas columns at..at + n − 1 (n ≤ kRowChunk), each its
// column taps' weights times the premultiplied pixels, added in the taps' order; 0 for a column
// without taps.
void sumAcross(const movfx::media::AxisTaps& columns, bool consecutive,
               const movfx::RowReader& rows, uint32_t line, uint32_t at, uint32_t n,
               InputWindow& window, Sums* across) {
    const uint32_t upto = reachOf(columns, at, n);
    window.first = window.end = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t first = columns.first[at + i];
        const uint32_t taps = columns.count[at + i];
        Sums sum = {0.0f, 0.0f, 0.0f, 0.0f};
        if (taps > 0 && consecutive && taps <= kWindow) {
            // The taps are input columns from..from + taps − 1, in the window.
            const uint32_t from = columns.source[first];
            if (from < window.first || from + taps > window.end) {
                window.load(rows, line, from, upto);
            }
            const float* weight = columns.weight.data() + first;
            const Sums* pixel = window.pixels + (from - window.first);
            for (uint32_t k = 0; k < taps; ++k) {
                sum += weight[k] * pixel[k];
            }
        } else {
            for (uint32_t c = first; c < first + taps; ++c) {
                const uint32_t source = columns.source[c];
                if (source < window.first || source >= window.end) {
                    window.load(rows, line, source, upto);
                }
                sum += columns.weight[c] * window.pixels[source - window.first];
            }
        }
        across[i] = sum;
    }
}

}  // namespace

// The sums across of input rows kept for the canvas rows below, one set for each band of eight
// canvas rows (modulo kBands), taken by one thread at a time: zeph-render's row threads read
// bands of rows, so the rows a canvas row's taps share with the one above are summed across once.
struct VOLayerPicture::AcrossLines {
    static constexpr uint32_t kBands = 16;
    static constexpr uint32_t kLines = 8;
    std::atomic<bool> busy{false};
    uint32_t lines[kLines];        // the input row each holds, or kNone
    std::unique_ptr<Sums[]> sums;  // kLines × the content's width
    static constexpr uint32_t kNone = 0xFFFFFFFF;
};

VOLayerPicture::~VOLayerPicture() = default;

void VOLayerPicture::makeLines() {
    lines_.reset(new AcrossLines[AcrossLines::kBands]);
}

// Canvas pixels (x, y) onward, from the sums across kept for the band; false, with nothing
// written, when the band's set is in use, has no memory, or the taps do not fit it.
bool VOLayerPicture::sampleKept(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const {
    const uint32_t taps = rows_.count[y];
    if (!lines_ || !rowsConsecutive_ || taps == 0 || taps > AcrossLines::kLines) {
        return false;
    }
    AcrossLines& kept = lines_[(y / 8) % AcrossLines::kBands];
    if (kept.busy.exchange(true, std::memory_order_acquire)) {
        return false;
    }
    const uint32_t width = right_ - left_;
    if (!kept.sums) {
        kept.sums.reset(new (std::nothrow) Sums[size_t{AcrossLines::kLines} * width]);
        std::fill(std::begin(kept.lines), std::end(kept.lines), AcrossLines::kNone);
    }
    if (!kept.sums) {
        kept.busy.store(false, std::memory_order_release);
        return false;
    }
    const uint32_t firstTap = rows_.first[y];
    const uint32_t firstLine = rows_.source[firstTap];
    const Sums* across[AcrossLines::kLines];
    for (uint32_t t = 0; t < taps; ++t) {
        const uint32_t line = firstLine + t;
        uint32_t slot = 0;
        while (slot < AcrossLines::kLines && kept.lines[slot] != line) {
            ++slot;
        }
        if (slot == AcrossLines::kLines) {
            // In place of one this row does not need: there are as many as it lacks.
            slot = 0;
            while (kept.lines[slot] != AcrossLines::kNone && kept.lines[slot] - firstLine < taps) {
                ++slot;
            }
            Sums* sums = kept.sums.get() + size_t{slot} * width;
            InputWindow window;
            for (uint32_t done = 0; done < width; done += movfx::kRowChunk) {
                sumAcross(columns_, consecutive_, inputRows_, line, left_ + done,
                          std::min(width - done, movfx::kRowChunk), window, sums + done);
            }
            kept.lines[slot] = line;
        }
        across[t] = kept.sums.get() + size_t{slot} * width;
    }
    const float* down = rows_.weight.data() + firstTap;
    for (uint32_t i = 0; i < count; ++i) {
        Sums sum = {0.0f, 0.0f, 0.0f, 0.0f};
        for (uint32_t t = 0; t < taps; ++t) {
            sum += down[t] * across[t][x - left_ + i];
        }
        finishSums(sum, opacity_, rgba + size_t{i} * 4);
    }
    kept.busy.store(false, std::memory_order_release);
    return true;
}

// Canvas pixels (x, y) onward, each the sum down its row taps of the sums across its column
// taps, added in the order pixelAt adds them: the same bytes. A chunk of the row at a time.
void VOLayerPicture::sampleRows(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const {
    if (sampleKept(x, y, count, rgba)) {
        return;
    }
    InputWindow window;
    Sums sums[movfx::kRowChunk];
    Sums across[movfx::kRowChunk];
    const uint32_t rowFirst = rows_.first[y];
    const uint32_t rowEnd = rowFirst + rows_.count[y];
    for (uint32_t done = 0; done < count; done += movfx::kRowChunk) {
        const uint32_t n = std::min(count - done, movfx::kRowChunk);
        for (uint32_t i = 0; i < n; ++i) {
            sums[i] = Sums{0.0f, 0.0f, 0.0f, 0.0f};
        }
        for (uint32_t r = rowFirst; r < rowEnd; ++r) {
            sumAcross(columns_, consecutive_, inputRows_, rows_.source[r], x + done, n, window,
                      across);
            const float down = rows_.weight[r];
            for (uint32_t i = 0; i < n; ++i) {
                sums[i] += down * across[i];
            }
        }
        for (uint32_t i = 0; i < n; ++i) {
            finishSums(sums[i], opacity_, rgba + size_t{done + i} * 4);
        }
    }
}

void VOLayerPicture::sample(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const {
    if (fromRows_) {
        sampleRows(x, y, count, rgba);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        pixelAt(x + i, y, rgba + size_t{i} * 4);
    }
}

namespace {
enum RowState : uint8_t { kUnread, kReadOnce, kCopying, kCopied };
}  // namespace

// The copy is made when a row is first asked a second time; without memory for it, rows are
// sampled at every read.
bool VOLayerPicture::copyReady() const {
    std::call_once(copyMade_, [this] {
        const size_t bytes = size_t{right_ - left_} * (bottom_ - top_) * 4;
        if (bytes <= kLargestCopy) {
            copy_.reset(new (std::nothrow) uint8_t[bytes]);
        }
    });
    return copy_ != nullptr;
}

void VOLayerPicture::readContent(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const {
    std::atomic<uint8_t>& state = rowStates_[y - top_];
    const size_t rowBytes = size_t{right_ - left_} * 4;
    uint8_t* copied = nullptr;
    uint8_t seen = state.load(std::memory_order_acquire);
    const bool copyNow = seen == kReadOnce || (still_ && seen == kUnread);
    if (copyNow && state.compare_exchange_strong(seen, kCopying) && copyReady()) {
        // Row threads that ask this row meanwhile sample it themselves.
        copied = copy_.get() + size_t{y - top_} * rowBytes;
        sample(left_, y, right_ - left_, copied);
        state.store(kCopied, std::memory_order_release);
        seen = kCopied;
    } else if (seen == kUnread) {
        state.compare_exchange_strong(seen, kReadOnce);
    }
    if (seen == kCopied) {
        copied = copy_.get() + size_t{y - top_} * rowBytes;
        std::memcpy(rgba, copied + size_t{x - left_} * 4, size_t{count} * 4);
        return;
    }
    sample(x, y, count, rgba);
}

void VOLayerPicture::getPixel(uint32_t x, uint32_t y, uint8_t* red, uint8_t* green, uint8_t* blue,
                              uint8_t* alpha) const {
    uint8_t out[4] = {0, 0, 0, 0};
    readRow(x, y, 1, out);
    movfx::writePixel(out[0], out[1], out[2], out[3], red, green, blue, alpha);
}

namespace {

// `over` (straight alpha) laid over `under` in place.
inline void blendOver(const uint8_t* over, uint8_t* under) {
    const uint32_t a = over[3];
    if (a == 255 || under[3] == 0) {
        std::memcpy(under, over, 4);
        return;
    }
    if (a == 0) {
        return;
    }
    const float top = a / 255.0f;
    const float below = under[3] / 255.0f * (1.0f - top);
    const float alpha = top + below;
    for (int k = 0; k < 3; ++k) {
        under[k] = static_cast<uint8_t>((over[k] * top + under[k] * below) / alpha + 0.5f);
    }
    under[3] = static_cast<uint8_t>(alpha * 255.0f + 0.5f);
}

}  // namespace

void VOLayerPicture::readOver(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const {
    const uint32_t inside = y < height_ ? movfx::countBefore(x, count, width_) : 0;
    movfx::writeTransparentRun(rgba + size_t{inside} * 4, count - inside);
    if (inside == 0) {
        return;
    }
    backdrop_->read(x, y, inside, rgba);
    if (placed_ && y >= top_ && y < bottom_) {
        const uint32_t from = std::max(x, left_);
        const uint32_t to = std::min(x + inside, right_);
        alignas(16) uint8_t content[movfx::kRowChunk * 4];
        for (uint32_t at = from; at < to; at += movfx::kRowChunk) {
            const uint32_t n = std::min(to - at, movfx::kRowChunk);
            readContent(at, y, n, content);
            for (uint32_t i = 0; i < n; ++i) {
                blendOver(content + size_t{i} * 4, rgba + size_t{at - x + i} * 4);
            }
        }
    }
    if (layerOpacity_ != 1.0f) {
        for (uint32_t i = 0; i < inside; ++i) {
            uint8_t* p = rgba + size_t{i} * 4;
            p[3] = static_cast<uint8_t>(p[3] * layerOpacity_ + 0.5f);
            if (p[3] == 0) {
                p[0] = p[1] = p[2] = 0;
            }
        }
    }
}

// Transparent black left and right of the content, and in rows above and below it.
void VOLayerPicture::readRow(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const {
    if (backdrop_) {
        readOver(x, y, count, rgba);
        return;
    }
    if (!placed_ || y < top_ || y >= bottom_) {
        movfx::writeTransparentRun(rgba, count);
        return;
    }
    const uint64_t end = uint64_t{x} + count;
    const uint32_t from = static_cast<uint32_t>(std::clamp<uint64_t>(x, left_, right_));
    const uint32_t to = static_cast<uint32_t>(std::clamp<uint64_t>(end, left_, right_));
    const uint32_t before = from - std::min(x, from);
    movfx::writeTransparentRun(rgba, std::min(before, count));
    if (from < to) {
        readContent(from, y, to - from, rgba + size_t{from - x} * 4);
        movfx::writeTransparentRun(rgba + size_t{to - x} * 4, static_cast<uint32_t>(end - to));
    } else if (before < count) {
        movfx::writeTransparentRun(rgba + size_t{before} * 4, count - before);
    }
}

LayerPlacement VOLayer::getPlacement() const {
    LayerPlacement placement;
    placement.width = movfx::readInteger<kWidth>(*this);
    placement.height = movfx::readInteger<kHeight>(*this);
    placement.x = movfx::readDecimal<kX>(*this);
    placement.y = movfx::readDecimal<kY>(*this);
    placement.scale = movfx::readDecimal<kScale>(*this);
    placement.fit = movfx::readEnum<kFit>(*this);
    placement.opacity = movfx::readDecimal<kOpacity>(*this);
    placement.rotation = movfx::readDecimal<kRotation>(*this);
    placement.filter = movfx::readEnum<kFilter>(*this);
    placement.zoom = movfx::readDecimal<kZoom>(*this);
    placement.panX = movfx::readDecimal<kPanX>(*this);
    placement.panY = movfx::readDecimal<kPanY>(*this);
    placement.fill = movfx::readEnum<kFill>(*this);
    placement.fillRadius = movfx::readDecimal<kFillRadius>(*this);
    return placement;
}

// A picture held that shows the same input picture placed the same way is lent again (the loan
// just taken goes back as `loan` ends): a still is placed and sampled once, not every frame.
Picture* VOLayer::makePicture(double timestamp, Picture*) {
    movfx::PictureLoan loan = movfx::PictureLoan::borrow(getInput(), timestamp);
    if (loan.picture() == nullptr) {
        return nullptr;
    }
    const LayerPlacement placement = getPlacement();
    for (const auto& entry : pictures()) {
        auto* held = static_cast<VOLayerPicture*>(entry.second.picture.get());
        if (held->shows(loan, placement)) {
            return lendAgain(held);
        }
    }
    // A still's picture is asked again for the next frames: its rows are copied as first read.
    const bool still = inputDuration() == 0.0;
    std::shared_ptr<const movfx::media::LayerBackdrop> backdrop = backdropFor(loan, placement);
    const bool kept = still && backdrop != nullptr;
    auto* made = keep(
        std::make_unique<VOLayerPicture>(std::move(loan), placement, still, std::move(backdrop)));
    made->setSerial(++serials_);
    keepStill(made, kept);
    return made;
}

// The picture kept, while the cache still holds it: a picture made since at the same address
// has another serial.
const VOLayerPicture* VOLayer::keptPicture() const {
    const auto it = pictures().find(kept_);
    if (it == pictures().end()) {
        return nullptr;
    }
    const auto* held = static_cast<const VOLayerPicture*>(it->second.picture.get());
    return held->serial() == keptSerial_ ? held : nullptr;
}

void VOLayer::keepStill(Picture* made, bool still) {
    if (const VOLayerPicture* before = keptPicture()) {
        kept_ = nullptr;
        releasePicture(const_cast<VOLayerPicture*>(before));
    }
    if (still) {
        lendAgain(made);
        kept_ = made;
        keptSerial_ = static_cast<VOLayerPicture*>(made)->serial();
    }
}

// The blurred fill of a held picture of the same input picture, while its zoom and pan move: a
// still's is made once. Held pictures hold their input's picture, so one found is of these
// pixels, not of another picture since made at the same address.
std::shared_ptr<const movfx::media::LayerBackdrop> VOLayer::backdropFor(
    const movfx::PictureLoan& input, const LayerPlacement& placement) {
    const auto shown = [](int32_t side) {
        return side > 0 && static_cast<uint32_t>(side) <= VOLayerPicture::kLargestSide;
    };
    if (placement.fill != LayerPlacement::kBlurFill || !shown(placement.width) ||
        !shown(placement.height)) {
        return nullptr;
    }
    const movfx::media::LayerBackdrop::Key key = movfx::media::LayerBackdrop::keyOf(placement);
    for (const auto& entry : pictures()) {
        const auto* held = static_cast<const VOLayerPicture*>(entry.second.picture.get());
        if (auto backdrop = held->backdropOf(input.node(), input.picture(), key)) {
            return backdrop;
        }
    }
    if (!pool_) {
        pool_ = std::make_shared<movfx::media::BlurTablePool>();
    }
    return std::make_shared<const movfx::media::LayerBackdrop>(*input.picture(), placement, pool_);
}
