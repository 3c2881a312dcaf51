// The blurred fill behind a layer's picture: its input placed to cover the canvas (turned by the
// layer's quarter turns, centred, at no zoom or pan) and blurred, made row by row as the layer's
// rows are first read, by the threads reading them, and kept: the layer pictures of a still share
// one while its zoom and pan move.
#pragma once

#include <cstdint>
#include <memory>

#include "framework/PictureRows.h"
#include "host/zeph.h"

class VOLayerPicture;
class VOBlurPicture;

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

    // The backdrop of `input` for `layer`, whose canvas is not empty. It reads `input` on no
    // loan of its own: the layer pictures sharing it hold that picture on theirs. Throws
    // std::bad_alloc without memory for it.
    LayerBackdrop(Picture& input, const LayerPlacement& layer,
                  const std::shared_ptr<BlurTablePool>& pool);
    ~LayerBackdrop();
    LayerBackdrop(const LayerBackdrop&) = delete;
    LayerBackdrop& operator=(const LayerBackdrop&) = delete;

    const Key& key() const { return key_; }
    // Canvas pixels (x, y) onward, all on the canvas.
    void read(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const {
        rows_.read(x, y, count, rgba);
    }
    // Every pixel opaque.
    bool opaque() const { return opaque_; }

private:
    Key key_;
    bool opaque_ = false;
    // The cover, at a fraction of the canvas's size; its blur; its alpha made whole where the
    // input is opaque; stretched back to the canvas. Each reads the one before.
    std::unique_ptr<VOLayerPicture> cover_;
    std::unique_ptr<VOBlurPicture> blurred_;
    std::unique_ptr<Picture> whole_;
    std::unique_ptr<VOLayerPicture> stretched_;
    movfx::RowReader rows_;
};

}  // namespace movfx::media
