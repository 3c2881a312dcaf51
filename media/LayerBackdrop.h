// The blurred fill behind a layer's picture: its input placed to cover the canvas (turned by the
// layer's quarter turns, centred, at no zoom or pan), blurred, and kept as bytes. It is made
// whole when made and holds nothing of the input after, so that the layer pictures of a still
// share one while its zoom and pan move.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "host/zeph.h"

namespace movfx::media {

struct LayerPlacement;
class BlurTablePool;

class LayerBackdrop {
public:
    // What the backdrop depends on besides the input's picture.
    struct Key {
        int32_t width = 0;
        int32_t height = 0;
        int quarter = 0;
        double radius = 0.0;
        bool operator==(const Key&) const = default;
    };
    static Key keyOf(const LayerPlacement& layer);

    // The backdrop of `input` for `layer`, whose canvas is not empty. Throws std::bad_alloc
    // without memory for it.
    LayerBackdrop(const Picture& input, const LayerPlacement& layer,
                  const std::shared_ptr<BlurTablePool>& pool);

    const Key& key() const { return key_; }
    uint32_t width() const { return width_; }
    const uint8_t* row(uint32_t y) const { return pixels_.data() + size_t{y} * width_ * 4; }
    // Every pixel opaque.
    bool opaque() const { return opaque_; }

private:
    Key key_;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    bool opaque_ = false;
    std::vector<uint8_t> pixels_;
};

}  // namespace movfx::media
