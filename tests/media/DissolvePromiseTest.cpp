// VODissolve over layers that promise where they show and where they are opaque: its rows skip
// and take the opaque mix where the promises allow, and still hold the bytes of getPixel, which
// reads every side at every position; and it promises what the mix keeps.
#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "media/VODissolve.h"
#include "media/VOLayer.h"
#include "tests/support/PromiseCheck.h"
#include "tests/support/RowCheck.h"
#include "tests/support/TestNodes.h"

namespace {

using namespace movfx::test;
using movfx::media::LayerPlacement;

// Opaque inside its size, and says so.
class OpaquePicture : public FunctionPicture, public movfx::PromisingPicture {
public:
    OpaquePicture(uint32_t width, uint32_t height, uint8_t blue)
        : FunctionPicture(width, height, [width, height, blue](uint32_t x, uint32_t y) {
              return x < width && y < height ? Rgba{static_cast<uint8_t>(x * 13),
                                                    static_cast<uint8_t>(y * 7), blue, 255}
                                             : Rgba{};
          }) {}
    movfx::PixelPromise pixelPromise() const override {
        movfx::PixelPromise promise;
        promise.content = promise.opaque = movfx::Area::sized(getWidth(), getHeight());
        return promise;
    }
};

LayerPlacement placed(double x, double y, double scale) {
    LayerPlacement placement;
    placement.width = 40;
    placement.height = 16;
    placement.x = x;
    placement.y = y;
    placement.scale = scale;
    placement.filter = LayerPlacement::kBicubic;
    return placement;
}

TEST(VODissolvePromise, RowsSkipWhatThePromisesAllowAndKeepTheBytes) {
    const struct {
        double progress;
        std::optional<movfx::media::DipColour> via;
    } cases[] = {
        {0.0, std::nullopt},
        {0.3, std::nullopt},
        {1.0, std::nullopt},
        {0.2, movfx::media::DipColour{10, 20, 30}},
        {0.8, movfx::media::DipColour{10, 20, 30}},
    };
    OpaquePicture a(12, 8, 50);
    OpaquePicture b(10, 10, 200);
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "progress " << c.progress << (c.via ? ", dip" : ""));
        // Overlapping, each with soft edges: inside both, inside one, inside neither.
        VOLayerPicture first(movfx::PictureLoan(nullptr, &a), placed(2.5, 1.5, 1.4));
        VOLayerPicture second(movfx::PictureLoan(nullptr, &b), placed(14.25, 3, 1.1));
        VODissolvePicture mix(c.progress, movfx::PictureLoan(nullptr, &first),
                              movfx::PictureLoan(nullptr, &second), c.via);
        const movfx::PixelPromise promise = mix.pixelPromise();
        EXPECT_EQ(promise.content.covers(movfx::Area::sized(40, 16)), c.via.has_value());
        expectRowsKept(mix, {0, 3, 17, 39}, {0, 2, 15});
        std::vector<Place> everywhere;
        for (uint32_t y = 0; y < 18; ++y) {
            for (uint32_t x = 0; x < 42; ++x) {
                everywhere.emplace_back(x, y);
            }
        }
        expectPromiseKept(mix, everywhere);
    }
}

}  // namespace
