#include "VOLayer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <utility>

#include "framework/ParameterTable.h"
#include "framework/PixelOut.h"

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

VOLayerPicture::VOLayerPicture(movfx::PictureLoan input, const LayerPlacement& placement)
    : input_(std::move(input)) {
    const auto side = [](int32_t value) {
        return value >= 0 && static_cast<uint32_t>(value) <= kLargestSide
                   ? static_cast<uint32_t>(value)
                   : 0u;
    };
    width_ = side(placement.width);
    height_ = side(placement.height);
    setResolution(width_, height_);
    const Picture& picture = *input_.picture();
    const uint32_t inputWidth = picture.getWidth();
    const uint32_t inputHeight = picture.getHeight();
    if (width_ == 0 || height_ == 0 || inputWidth == 0 || inputHeight == 0 ||
        inputWidth > kLargestSide || inputHeight > kLargestSide) {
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
    sourceWidth_ = sideways ? inputHeight : inputWidth;
    sourceHeight_ = sideways ? inputWidth : inputHeight;

    // The input read once by rows, turned as it is copied.
    premultiplied_.resize(size_t{sourceWidth_} * sourceHeight_ * 4);
    const movfx::RowReader reader(&picture);
    std::vector<uint8_t> row(size_t{inputWidth} * 4);
    for (uint32_t y = 0; y < inputHeight; ++y) {
        std::fill(row.begin(), row.end(), 0);
        reader.read(0, y, inputWidth, row.data());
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

    double xScale = placement.scale;
    double yScale = placement.scale;
    const double fitX = static_cast<double>(width_) / sourceWidth_;
    const double fitY = static_cast<double>(height_) / sourceHeight_;
    switch (placement.fit) {
        case LayerPlacement::kContain:
            xScale = yScale = std::min(fitX, fitY);
            break;
        case LayerPlacement::kCover:
            xScale = yScale = std::max(fitX, fitY);
            break;
        case LayerPlacement::kFill:
            xScale = fitX;
            yScale = fitY;
            break;
        default:
            break;
    }
    // A scale or a position that is no size or no place shows nothing.
    if (!(xScale > 0.0 && yScale > 0.0 && std::isfinite(xScale) && std::isfinite(yScale) &&
          std::isfinite(placement.x) && std::isfinite(placement.y))) {
        premultiplied_.clear();
        return;
    }
    // Sized by a fit, the input is centred; by "scale", it starts at the top-left corner.
    const bool fitted = placement.fit != LayerPlacement::kNone;
    const double left = (fitted ? (width_ - sourceWidth_ * xScale) / 2.0 : 0.0) + placement.x;
    const double top = (fitted ? (height_ - sourceHeight_ * yScale) / 2.0 : 0.0) + placement.y;
    filter_ = placement.filter;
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
    } else {
        columns_ = movfx::media::axisTaps(width_, sourceWidth_, left, xScale, placement.filter);
        rows_ = movfx::media::axisTaps(height_, sourceHeight_, top, yScale, placement.filter);
    }
    opacity_ = static_cast<float>(std::clamp(placement.opacity, 0.0, 1.0));
    if (std::isnan(placement.opacity)) {
        opacity_ = 1.0f;
    }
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

void VOLayerPicture::getPixel(uint32_t x, uint32_t y, uint8_t* red, uint8_t* green, uint8_t* blue,
                              uint8_t* alpha) const {
    uint8_t out[4] = {0, 0, 0, 0};
    if (x < width_ && y < height_ && !premultiplied_.empty()) {
        pixelAt(x, y, out);
    }
    movfx::writePixel(out[0], out[1], out[2], out[3], red, green, blue, alpha);
}

void VOLayerPicture::readRow(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const {
    const uint32_t inside =
        y < height_ && !premultiplied_.empty() ? movfx::countBefore(x, count, width_) : 0;
    for (uint32_t i = 0; i < inside; ++i) {
        pixelAt(x + i, y, rgba + size_t{i} * 4);
    }
    movfx::writeTransparentRun(rgba + size_t{inside} * 4, count - inside);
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
    return placement;
}

Picture* VOLayer::makePicture(double timestamp, Picture*) {
    movfx::PictureLoan loan = movfx::PictureLoan::borrow(getInput(), timestamp);
    if (loan.picture() == nullptr) {
        return nullptr;
    }
    return keep(std::make_unique<VOLayerPicture>(std::move(loan), getPlacement()));
}
