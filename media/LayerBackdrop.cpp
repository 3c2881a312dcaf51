#include "LayerBackdrop.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "framework/PictureLoan.h"
#include "framework/PixelPromise.h"
#include "media/PointFilterPicture.h"
#include "media/VOBlur.h"
#include "media/VOLayer.h"

namespace movfx::media {

namespace {

// The blur's fixed-point sums may lose a level of an opaque input's alpha: the cover of an
// opaque input is opaque everywhere.
struct WholeAlpha {
    void apply(uint8_t* rgba, uint32_t count) const {
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t& alpha = rgba[size_t{i} * 4 + 3];
            alpha = alpha != 0 ? 255 : 0;
        }
    }
};

// The blur is made at 1/factor of the canvas's size with radius/factor, and stretched back:
// what a Gaussian of that radius leaves has nothing finer than a few of the small picture's
// pixels, which bilinear stretching keeps, and the blur costs factor³ less (a fill of radius 32
// on 1920 × 1080 is blurred at 240 × 135 with radius 4).
uint32_t shrinkFactor(double radius) {
    return static_cast<uint32_t>(std::clamp(std::floor(radius / 4.0), 1.0, 8.0));
}

}  // namespace

LayerBackdrop::Key LayerBackdrop::keyOf(const LayerPlacement& layer) {
    Key key;
    key.width = layer.width;
    key.height = layer.height;
    const double turns = std::isfinite(layer.rotation) ? layer.rotation / 90.0 : 0.0;
    key.quarter = (static_cast<int>(std::round(std::fmod(turns, 4.0))) + 4) % 4;
    key.radius =
        std::isfinite(layer.fillRadius)
            ? std::clamp(layer.fillRadius, VOLayer::kFillRadius.least, VOLayer::kFillRadius.most)
            : 0.0;
    return key;
}

LayerBackdrop::LayerBackdrop(Picture& input, const LayerPlacement& layer,
                             const std::shared_ptr<BlurTablePool>& pool)
    : key_(keyOf(layer)) {
    const auto width = static_cast<uint32_t>(std::max(key_.width, 0));
    const auto height = static_cast<uint32_t>(std::max(key_.height, 0));
    const uint32_t factor = shrinkFactor(key_.radius);
    opaque_ =
        movfx::promiseOf(&input).opaque.covers(Area::sized(input.getWidth(), input.getHeight()));
    LayerPlacement cover;
    cover.width = static_cast<int32_t>(std::max(1u, (width + factor - 1) / factor));
    cover.height = static_cast<int32_t>(std::max(1u, (height + factor - 1) / factor));
    cover.fit = LayerPlacement::kCover;
    cover.rotation = key_.quarter * 90.0;
    cover_ = std::make_unique<VOLayerPicture>(PictureLoan(nullptr, &input), cover);
    blurred_ = std::make_unique<VOBlurPicture>(PictureLoan(nullptr, cover_.get()),
                                               key_.radius / factor, pool);
    Picture* shown = blurred_.get();
    if (opaque_) {
        whole_ = std::make_unique<PointFilterPicture<WholeAlpha>>(PictureLoan(nullptr, shown),
                                                                  WholeAlpha{});
        shown = whole_.get();
    }
    if (factor > 1) {
        // A still's layer reads its fill every frame: its rows are copied as first read.
        LayerPlacement stretch;
        stretch.width = key_.width;
        stretch.height = key_.height;
        stretch.fit = LayerPlacement::kFill;
        stretched_ = std::make_unique<VOLayerPicture>(PictureLoan(nullptr, shown), stretch, true);
        shown = stretched_.get();
    }
    rows_ = RowReader(shown);
}

LayerBackdrop::~LayerBackdrop() = default;

}  // namespace movfx::media
