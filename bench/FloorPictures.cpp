/*
 * Builds the chain from its far end: the leaf comes first and each link takes ownership of the
 * picture made before it, so the returned picture owns all the others.
 */
#include "bench/FloorPictures.h"

#include "bench/BenchSupport.h"

namespace movfx::bench {
namespace {

class FloorLeaf : public Picture {
public:
    FloorLeaf() { setResolution(kFrameWidth, kFrameHeight); }
    void getPixel(uint32_t, uint32_t, uint8_t* red, uint8_t* green, uint8_t* blue,
                  uint8_t* alpha) const override {
        if (red != nullptr) {
            *red = 10;
        }
        if (green != nullptr) {
            *green = 20;
        }
        if (blue != nullptr) {
            *blue = 30;
        }
        if (alpha != nullptr) {
            *alpha = 255;
        }
    }
};

class FloorLink : public Picture {
public:
    explicit FloorLink(std::unique_ptr<Picture> next) : next_(std::move(next)) {
        setResolution(kFrameWidth, kFrameHeight);
    }
    void getPixel(uint32_t x, uint32_t y, uint8_t* red, uint8_t* green, uint8_t* blue,
                  uint8_t* alpha) const override {
        // At the right edge x + 1 leaves the frame (1919 becomes 1920), which does no harm because
        // the leaf ignores its position.
        next_->getPixel(x + 1, y, red, green, blue, alpha);
        // Must follow the call, which fills the byte: at depth 5 the leaf's 10 comes back as 14.
        if (red != nullptr) {
            *red = static_cast<uint8_t>(*red + 1);
        }
    }

private:
    std::unique_ptr<Picture> next_;
};

}  // namespace

std::unique_ptr<Picture> makeFloorChain(int depth) {
    std::unique_ptr<Picture> picture = std::make_unique<FloorLeaf>();
    // Starts at 1 because the leaf is itself one level; a depth of 1 or less gives the leaf alone.
    for (int i = 1; i < depth; ++i) {
        picture = std::make_unique<FloorLink>(std::move(picture));
    }
    return picture;
}

}  // namespace movfx::bench
