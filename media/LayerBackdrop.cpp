#include "LayerBackdrop.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "framework/PictureLoan.h"
#include "framework/PictureRows.h"
#include "framework/PixelPromise.h"
#include "media/PackedRgbaPicture.h"
#include "media/VOBlur.h"
#include "media/VOLayer.h"

namespace movfx::media {

namespace {

// A picture read whole by rows and kept as bytes.
class HeldPicture : public PackedRgbaPicture {
public:
    HeldPicture(const Picture& picture, bool opaque) {
        const uint32_t width = picture.getWidth();
        const uint32_t height = picture.getHeight();
        bytes_.assign(size_t{width} * height * 4, 0);
        const RowReader rows(&picture);
        for (uint32_t y = 0; y < height; ++y) {
            rows.read(0, y, width, bytes_.data() + size_t{y} * width * 4);
        }
        if (opaque) {
            // The blur's fixed-point sums may lose a level of an opaque input's alpha.
            for (size_t i = 3; i < bytes_.size(); i += 4) {
                bytes_[i] = 255;
            }
        }
        show(bytes_.data(), width, height, opaque);
    }
    std::vector<uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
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
    key.radius = std::isfinite(layer.fillRadius) ? std::clamp(layer.fillRadius, 0.0, 256.0) : 0.0;
    return key;
}

LayerBackdrop::LayerBackdrop(const Picture& input, const LayerPlacement& layer,
                             const std::shared_ptr<BlurTablePool>& pool)
    : key_(keyOf(layer)) {
    width_ = static_cast<uint32_t>(std::max(key_.width, 0));
    height_ = static_cast<uint32_t>(std::max(key_.height, 0));
    const uint32_t factor = shrinkFactor(key_.radius);
    const bool opaque =
        movfx::promiseOf(&input).opaque.covers(Area::sized(input.getWidth(), input.getHeight()));
    LayerPlacement cover;
    cover.width = static_cast<int32_t>(std::max(1u, (width_ + factor - 1) / factor));
    cover.height = static_cast<int32_t>(std::max(1u, (height_ + factor - 1) / factor));
    cover.fit = LayerPlacement::kCover;
    cover.rotation = key_.quarter * 90.0;
    // The layer's pictures lend the input to this one only while it is made.
    auto& source = const_cast<Picture&>(input);
    VOLayerPicture covered(PictureLoan(nullptr, &source), cover);
    VOBlurPicture blurred(PictureLoan(nullptr, &covered), key_.radius / factor, pool);
    HeldPicture small(blurred, opaque);
    if (factor == 1) {
        pixels_ = small.take();
        opaque_ = opaque;
        return;
    }
    LayerPlacement stretch;
    stretch.width = key_.width;
    stretch.height = key_.height;
    stretch.fit = LayerPlacement::kFill;
    VOLayerPicture stretched(PictureLoan(nullptr, &small), stretch);
    HeldPicture whole(stretched, opaque);
    pixels_ = whole.take();
    opaque_ = opaque;
}

}  // namespace movfx::media
