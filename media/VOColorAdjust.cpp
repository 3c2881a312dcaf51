#include "VOColorAdjust.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <memory>
#include <utility>

namespace movfx::media {

namespace {

// A value the node does not take (not a number, or past its row's range, which a host refuses
// at load) is brought into the range, so that the table stays defined.
double within(double value, const Parameter& row) {
    if (!std::isfinite(value)) {
        return row.fallback;
    }
    return std::clamp(value, row.least, row.most);
}

}  // namespace

ColorAdjustChange::ColorAdjustChange(const ColorAdjustSettings& settings) {
    const double brightness = within(settings.brightness, VOColorAdjust::kBrightness);
    const double contrast = within(settings.contrast, VOColorAdjust::kContrast);
    const double gamma = within(settings.gamma, VOColorAdjust::kGamma);
    const double saturation = within(settings.saturation, VOColorAdjust::kSaturation);
    for (int level = 0; level < 256; ++level) {
        double v = (level / 255.0 - 0.5) * contrast + 0.5 + brightness;
        v = std::clamp(v, 0.0, 1.0);
        if (gamma != 1.0) {
            v = std::pow(v, 1.0 / gamma);
        }
        levels_[level] = static_cast<uint8_t>(std::lround(v * 255.0));
    }
    // The mix of every level with every luma, luma + (level − luma) × saturation in 1/256ths,
    // rounded down: a lookup per channel in place of the arithmetic.
    const auto factor = static_cast<int32_t>(std::lround(saturation * 256.0));
    if (factor == 256) {
        return;
    }
    mixed_.resize(size_t{256} * 256);
    for (int32_t luma = 0; luma < 256; ++luma) {
        for (int32_t level = 0; level < 256; ++level) {
            const int32_t v = luma + (((level - luma) * factor + 128) >> 8);
            mixed_[size_t(luma) * 256 + size_t(level)] =
                static_cast<uint8_t>(std::clamp(v, 0, 255));
        }
    }
}

void ColorAdjustChange::apply(uint8_t* rgba, uint32_t count) const {
    const uint8_t* mix = mixed_.empty() ? nullptr : mixed_.data();
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* p = rgba + size_t{i} * 4;
        if (p[3] == 0) {
            continue;
        }
        const uint8_t r = levels_[p[0]], g = levels_[p[1]], b = levels_[p[2]];
        if (mix == nullptr) {
            p[0] = r;
            p[1] = g;
            p[2] = b;
            continue;
        }
        // BT.709's weights in 1/256ths: 54 + 183 + 19.
        const uint8_t* row = mix + size_t{(54u * r + 183u * g + 19u * b + 128u) >> 8} * 256;
        p[0] = row[r];
        p[1] = row[g];
        p[2] = row[b];
    }
}

}  // namespace movfx::media

movfx::media::ColorAdjustSettings VOColorAdjust::getSettings() const {
    movfx::media::ColorAdjustSettings settings;
    settings.brightness = movfx::readDecimal<kBrightness>(*this);
    settings.contrast = movfx::readDecimal<kContrast>(*this);
    settings.saturation = movfx::readDecimal<kSaturation>(*this);
    settings.gamma = movfx::readDecimal<kGamma>(*this);
    return settings;
}

Picture* VOColorAdjust::makePicture(double timestamp, Picture*) {
    using Adjusted = movfx::media::PointFilterPicture<movfx::media::ColorAdjustChange>;
    movfx::PictureLoan loan = movfx::PictureLoan::borrow(getInput(), timestamp);
    if (loan.picture() == nullptr) {
        return nullptr;
    }
    return keep(std::make_unique<Adjusted>(std::move(loan),
                                           movfx::media::ColorAdjustChange(getSettings())));
}
