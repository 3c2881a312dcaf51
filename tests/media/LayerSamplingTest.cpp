// VOLayer's rows against a plain reference worked out in double from the same taps, read once
// (sampled) and again (from the copy the picture keeps); the picture lent again while its input
// and placement stay; and what it promises of its pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "framework/PixelPromise.h"
#include "media/VOLayer.h"
#include "tests/combinations/CombinationTestSupport.h"
#include "tests/support/PromiseCheck.h"
#include "tests/support/TestNodes.h"

namespace {

using namespace movfx::test;
using movfx::media::LayerPlacement;

Rgba varied(uint32_t x, uint32_t y) {
    return Rgba{static_cast<uint8_t>(x * 37 + y), static_cast<uint8_t>(y * 11 + x * 3), 77,
                static_cast<uint8_t>((x * 53 + y * 29) | 1)};
}

// The canvas pixel as the taps weigh it, summed in double and rounded once.
Rgba reference(const movfx::media::AxisTaps& columns, const movfx::media::AxisTaps& rows,
               uint32_t x, uint32_t y, const FunctionPicture::Function& input) {
    double sum[4] = {0, 0, 0, 0};
    for (uint32_t r = rows.first[y]; r < rows.first[y] + rows.count[y]; ++r) {
        for (uint32_t c = columns.first[x]; c < columns.first[x] + columns.count[x]; ++c) {
            const Rgba p = input(columns.source[c], rows.source[r]);
            const double w = double{rows.weight[r]} * columns.weight[c];
            sum[0] += w * p.r * p.a;
            sum[1] += w * p.g * p.a;
            sum[2] += w * p.b * p.a;
            sum[3] += w * p.a;
        }
    }
    const double alpha = std::clamp(sum[3], 0.0, 255.0);
    if (!(alpha > 0.0) || std::lround(alpha) == 0) {
        return Rgba{};
    }
    const auto level = [alpha](double s) {
        return static_cast<uint8_t>(std::lround(std::clamp(s / alpha, 0.0, 255.0)));
    };
    return Rgba{level(sum[0]), level(sum[1]), level(sum[2]),
                static_cast<uint8_t>(std::lround(alpha))};
}

int largestDifference(const Rgba& a, const Rgba& b) {
    return std::max(
        {std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
}

std::vector<Rgba> readRows(const Picture& picture) {
    const movfx::RowReader reader(&picture);
    const uint32_t width = picture.getWidth();
    std::vector<Rgba> out(size_t{width} * picture.getHeight());
    for (uint32_t y = 0; y < picture.getHeight(); ++y) {
        reader.read(0, y, width, reinterpret_cast<uint8_t*>(out.data() + size_t{y} * width));
    }
    return out;
}

// Growing and shrinking with each filter; canvas rows longer than a chunk of 64 pixels; a
// shrink whose canvas pixels each cover more input than the 256 pixels read at a time, and one
// whose rows each cover more input rows than the eight whose sums across are kept.
TEST(VOLayerSampling, RowsStayWithinOneLevelOfAPlainReference) {
    const struct {
        uint32_t inputWidth, inputHeight, canvasWidth, canvasHeight;
        double x, y, scale;
        int32_t filter;
    } cases[] = {
        {40, 9, 150, 20, 0.3, 0.7, 3.3, LayerPlacement::kBilinear},
        {40, 9, 150, 20, -2.5, 1.25, 2.7, LayerPlacement::kBicubic},
        {40, 9, 150, 20, 4.1, -0.4, 1.9, LayerPlacement::kLanczos},
        {300, 30, 140, 12, 1.5, 0.5, 0.37, LayerPlacement::kBicubic},
        {1400, 6, 9, 3, 0.2, 0, 0.003, LayerPlacement::kBilinear},
        {90, 300, 30, 20, 0.5, 0.5, 0.09, LayerPlacement::kLanczos},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.inputWidth << " x " << c.inputHeight << " at scale "
                                        << c.scale << ", filter " << c.filter);
        const auto input = [&c](uint32_t x, uint32_t y) {
            return x < c.inputWidth && y < c.inputHeight ? varied(x, y) : Rgba{};
        };
        FunctionPicture picture(c.inputWidth, c.inputHeight, input);
        LayerPlacement placement;
        placement.width = static_cast<int32_t>(c.canvasWidth);
        placement.height = static_cast<int32_t>(c.canvasHeight);
        placement.x = c.x;
        placement.y = c.y;
        placement.scale = c.scale;
        placement.filter = c.filter;
        VOLayerPicture layer(movfx::PictureLoan(nullptr, &picture), placement);
        const auto columns =
            movfx::media::axisTaps(c.canvasWidth, c.inputWidth, c.x, c.scale, c.filter);
        const auto rows =
            movfx::media::axisTaps(c.canvasHeight, c.inputHeight, c.y, c.scale, c.filter);
        const std::vector<Rgba> sampled = readRows(layer);
        int worst = 0;
        for (uint32_t y = 0; y < c.canvasHeight; ++y) {
            for (uint32_t x = 0; x < c.canvasWidth; ++x) {
                const int d = largestDifference(sampled[size_t{y} * c.canvasWidth + x],
                                                reference(columns, rows, x, y, input));
                worst = std::max(worst, d);
            }
        }
        EXPECT_LE(worst, 1);
        // Read again, from the copy: the very same bytes.
        EXPECT_EQ(readRows(layer), sampled);
        EXPECT_EQ(readRows(layer), sampled);
        // A new picture read from the bottom up, so that the sums across kept for the rows
        // below serve rows above instead: the same bytes.
        VOLayerPicture again(movfx::PictureLoan(nullptr, &picture), placement);
        const movfx::RowReader reader(&again);
        std::vector<Rgba> upwards(sampled.size());
        for (uint32_t y = c.canvasHeight; y-- > 0;) {
            reader.read(0, y, c.canvasWidth,
                        reinterpret_cast<uint8_t*>(upwards.data() + size_t{y} * c.canvasWidth));
        }
        EXPECT_EQ(upwards, sampled);
    }
}

// Row threads reading one picture at once, each its rows in another order, as zeph-render's
// threads read bands of it (and a dissolve reads it in pieces): rows sampled, copied and kept
// summed across by whichever thread comes first give every thread the same bytes.
TEST(VOLayerSampling, ThreadsReadingOnePictureAtOnceReadTheSameBytes) {
    const auto input = [](uint32_t x, uint32_t y) {
        return x < 160 && y < 90 ? varied(x, y) : Rgba{};
    };
    FunctionPicture picture(160, 90, input);
    LayerPlacement placement;
    placement.width = 300;
    placement.height = 200;
    placement.x = 3.5;
    placement.y = 2.25;
    placement.scale = 1.7;
    placement.filter = LayerPlacement::kBicubic;
    VOLayerPicture alone(movfx::PictureLoan(nullptr, &picture), placement);
    const std::vector<Rgba> expected = readRows(alone);
    for (const bool still : {false, true}) {
        SCOPED_TRACE(still ? "a still's" : "a clip's");
        VOLayerPicture shared(movfx::PictureLoan(nullptr, &picture), placement, still);
        const movfx::RowReader reader(&shared);
        constexpr int kThreads = 4;
        std::vector<std::vector<Rgba>> seen(kThreads, std::vector<Rgba>(expected.size()));
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int pass = 0; pass < 3; ++pass) {
                    for (uint32_t i = 0; i < 200; ++i) {
                        const uint32_t y = (i * 7 + static_cast<uint32_t>(t) * 50) % 200;
                        // Whole rows, and rows in three pieces.
                        Rgba* row = seen[t].data() + size_t{y} * 300;
                        if ((y + pass) % 2 == 0) {
                            reader.read(0, y, 300, reinterpret_cast<uint8_t*>(row));
                        } else {
                            for (uint32_t x = 0; x < 300; x += 100) {
                                reader.read(x, y, 100, reinterpret_cast<uint8_t*>(row + x));
                            }
                        }
                    }
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        for (int t = 0; t < kThreads; ++t) {
            EXPECT_EQ(seen[t], expected) << "thread " << t;
        }
    }
}

struct ReuseGraph {
    ReuseGraph() : input(graph.add<SpyNode>(u"input", 20, 10)) {
        layer = addOwned<VOLayer>(graph, u"layer");
        setReference(*layer, u"input", u"input");
        setInteger(*layer, u"width", 40);
        setInteger(*layer, u"height", 30);
        setDecimal(*layer, u"scale", 1.5);
    }
    TestGraph graph;
    SpyNode& input;
    std::unique_ptr<VOLayer> layer;
};

TEST(VOLayerSampling, APictureIsLentAgainWhileItsInputAndPlacementStay) {
    ReuseGraph g;
    g.input.samePicture = true;
    Picture* first = g.layer->getPicture(0, nullptr);
    ASSERT_NE(first, nullptr);
    Picture* again = g.layer->getPicture(1, nullptr);
    EXPECT_EQ(again, first);
    setDecimal(*g.layer, u"x", 2);
    Picture* moved = g.layer->getPicture(2, nullptr);
    EXPECT_NE(moved, first);
    // Every loan taken of the input but those the two pictures hold went back.
    EXPECT_EQ(g.input.handedOut.size() - g.input.released.size(), 2u);
    for (Picture* p : {first, again, moved}) {
        g.layer->releasePicture(p);
    }
    EXPECT_EQ(g.input.handedOut.size(), g.input.released.size());
}

TEST(VOLayerSampling, ANewInputPictureMakesANewPicture) {
    ReuseGraph g;
    Picture* first = g.layer->getPicture(0, nullptr);
    Picture* second = g.layer->getPicture(0, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(second, first);
    g.layer->releasePicture(first);
    g.layer->releasePicture(second);
}

// An opaque input that says so.
class OpaquePicture : public FunctionPicture, public movfx::PromisingPicture {
public:
    OpaquePicture(uint32_t width, uint32_t height)
        : FunctionPicture(width, height, [width, height](uint32_t x, uint32_t y) {
              return x < width && y < height ? Rgba{static_cast<uint8_t>(x * 9), 40, 200, 255}
                                             : Rgba{};
          }) {}
    movfx::PixelPromise pixelPromise() const override {
        movfx::PixelPromise promise;
        promise.content = promise.opaque = movfx::Area::sized(getWidth(), getHeight());
        return promise;
    }
};

TEST(VOLayerSampling, PromisesTransparencyOutsideAndOpacityWhereCoveredWhole) {
    const struct {
        double x, scale, opacity, rotation;
        int32_t filter;
        bool opaque;
    } cases[] = {
        {3.4, 1.7, 1, 0, LayerPlacement::kBicubic, true},
        {-2, 0.45, 1, 0, LayerPlacement::kLanczos, true},
        {5, 1, 0.5, 0, LayerPlacement::kBilinear, false},
        {5, 1.2, 1, 20, LayerPlacement::kBilinear, false},
        {5, 1, 1, 90, LayerPlacement::kBilinear, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "x " << c.x << ", scale " << c.scale);
        OpaquePicture input(16, 12);
        LayerPlacement placement;
        placement.width = 48;
        placement.height = 20;
        placement.x = c.x;
        placement.y = 1.5;
        placement.scale = c.scale;
        placement.opacity = c.opacity;
        placement.rotation = c.rotation;
        placement.filter = c.filter;
        VOLayerPicture layer(movfx::PictureLoan(nullptr, &input), placement);
        const movfx::PixelPromise promise = layer.pixelPromise();
        EXPECT_FALSE(promise.content.covers(movfx::Area::sized(48, 20)) && c.rotation == 0);
        EXPECT_EQ(!promise.opaque.empty(), c.opaque);
        std::vector<Place> everywhere;
        for (uint32_t y = 0; y < 22; ++y) {
            for (uint32_t x = 0; x < 50; ++x) {
                everywhere.emplace_back(x, y);
            }
        }
        expectPromiseKept(layer, everywhere);
    }
}

}  // namespace
