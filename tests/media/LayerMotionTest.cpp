// VOLayer's Ken Burns move and blurred fill: which input position lands where as zoom and pan
// place it, motion by fractions of a pixel that keeps its pace, and the fill behind a contained
// picture, which is VOBlur's blur of the input covering the canvas and leaves the picture itself
// as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "media/LayerBackdrop.h"
#include "media/VOBlur.h"
#include "media/VOLayer.h"
#include "tests/combinations/CombinationTestSupport.h"
#include "tests/support/PromiseCheck.h"
#include "tests/support/TestNodes.h"

namespace {

using namespace movfx::test;
using movfx::media::LayerPlacement;

// An opaque picture that says so.
class OpaqueFunction : public FunctionPicture, public movfx::PromisingPicture {
public:
    OpaqueFunction(uint32_t width, uint32_t height, Function pixels)
        : FunctionPicture(width, height, [=](uint32_t x, uint32_t y) {
              return x < width && y < height ? pixels(x, y) : Rgba{};
          }) {}
    movfx::PixelPromise pixelPromise() const override {
        movfx::PixelPromise promise;
        promise.content = promise.opaque = movfx::Area::sized(getWidth(), getHeight());
        return promise;
    }
};

// Red and green rise 20 levels an input column and row: bilinear sampling answers the levels of
// the input position it samples (the edge pixels standing past the edges), so a canvas pixel's
// red and green say which input position landed on it, to 1/20 of a pixel.
Rgba ramp(uint32_t x, uint32_t y) {
    return {static_cast<uint8_t>(10 + 20 * x), static_cast<uint8_t>(10 + 20 * y), 90, 255};
}
double columnOf(const Rgba& pixel) {
    return (pixel.r - 10) / 20.0;
}
double rowOf(const Rgba& pixel) {
    return (pixel.g - 10) / 20.0;
}

LayerPlacement canvas(int32_t width, int32_t height, int32_t fit) {
    LayerPlacement placement;
    placement.width = width;
    placement.height = height;
    placement.fit = fit;
    return placement;
}

// A 12 × 12 input covering a 12 × 12 canvas (scale 1): zoomed by z it is 12z across, and the
// travel 12 − 12z; pan 0 puts its left (top) edge on the canvas's, 1 its right (bottom) edge.
// Each case gives the input positions seen at the centres of the canvas's first and last columns
// and rows, worked out from that by hand.
TEST(VOLayerMotion, ZoomAndPanShowTheCropTheirFractionsSay) {
    const struct {
        double zoom, panX, panY;
        double firstColumn, lastColumn, firstRow, lastRow;
    } cases[] = {
        // Zoom 1 → 2 at its middle: the middle two thirds, centred.
        {1.5, 0.5, 0.5, 1.8333, 9.1667, 1.8333, 9.1667},
        // The pans' ends: the top-left and the bottom-right quarters.
        {2, 0, 0, 0, 5.25, 0, 5.25},
        {2, 1, 1, 5.75, 11, 5.75, 11},
        // A quarter across, three quarters down: the axes apart.
        {2, 0.25, 0.75, 1.25, 6.75, 4.25, 9.75},
        // No zoom: the travel is 0 and the pans move nothing.
        {1, 0, 1, 0, 11, 0, 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "zoom " << c.zoom << ", pan " << c.panX << ", " << c.panY);
        OpaqueFunction input(12, 12, ramp);
        LayerPlacement placement = canvas(12, 12, LayerPlacement::kCover);
        placement.zoom = c.zoom;
        placement.panX = c.panX;
        placement.panY = c.panY;
        VOLayerPicture layer(movfx::PictureLoan(nullptr, &input), placement);
        const double tolerance = 0.03;  // one level in 20 a pixel, rounded
        EXPECT_NEAR(columnOf(pixelOf(layer, 0, 5)), c.firstColumn, tolerance);
        EXPECT_NEAR(columnOf(pixelOf(layer, 11, 5)), c.lastColumn, tolerance);
        EXPECT_NEAR(rowOf(pixelOf(layer, 5, 0)), c.firstRow, tolerance);
        EXPECT_NEAR(rowOf(pixelOf(layer, 5, 11)), c.lastRow, tolerance);
        EXPECT_EQ(pixelOf(layer, 11, 11).a, 255);
    }
}

// A contained input smaller than the canvas has a travel too: pan-y 0 and 1 put a 12 × 6
// picture on a 12 × 12 canvas's top and bottom halves, and 0.5 (the default) between.
TEST(VOLayerMotion, PanPlacesAContainedPictureInTheRoomItLeaves) {
    const struct {
        double panY;
        uint32_t firstRow;
    } cases[] = {{0, 0}, {0.5, 3}, {1, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "pan-y " << c.panY);
        OpaqueFunction input(12, 6, ramp);
        LayerPlacement placement = canvas(12, 12, LayerPlacement::kContain);
        placement.panY = c.panY;
        VOLayerPicture layer(movfx::PictureLoan(nullptr, &input), placement);
        for (uint32_t y = 0; y < 12; ++y) {
            const bool inside = y >= c.firstRow && y < c.firstRow + 6;
            EXPECT_EQ(pixelOf(layer, 4, y), inside ? ramp(4, y - c.firstRow) : Rgba{})
                << "row " << y;
        }
    }
}

// Where a one-column white marker on black shows: the brightness-weighted mean of a canvas row's
// columns.
double markerAt(const Picture& picture, uint32_t y) {
    double total = 0.0, weighted = 0.0;
    for (uint32_t x = 0; x < picture.getWidth(); ++x) {
        const double level = pixelOf(picture, x, y).r;
        total += level;
        weighted += level * x;
    }
    return weighted / total;
}

// Steady motion: a marker moves by each frame's share of the move, a tenth of a pixel at a time,
// every step forward and the same size. A position rounded to whole pixels (or a zoom to whole
// crops) would stand still for steps and then jump, and fail both.
TEST(VOLayerMotion, MotionMovesByFractionsOfAPixelAtAnEvenPace) {
    const struct {
        const char* what;
        double zoomFrom, zoomStep, panFrom, panStep;
        // The marker's canvas position for a zoom and a pan.
        double (*expected)(double zoom, double pan);
    } cases[] = {
        // An 80 × 10 input with a soft marker about column 45, covering a 40 × 10 canvas: at
        // zoom z it is 80z across, placed from (40 − 80z) × pan, the marker's centre 45.5z
        // further.
        {"pan", 1, 0, 0.5, 0.0025,
         [](double z, double pan) { return (40 - 80 * z) * pan + 45.5 * z - 0.5; }},
        {"zoom", 1, 0.02, 0.5, 0,
         [](double z, double pan) { return (40 - 80 * z) * pan + 45.5 * z - 0.5; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OpaqueFunction input(80, 10, [](uint32_t x, uint32_t) {
            const double off = x - 45.0;
            const auto level = static_cast<uint8_t>(std::lround(255 * std::exp(-off * off / 18)));
            return Rgba{level, level, level, 255};
        });
        std::vector<double> steps;
        double before = 0.0;
        for (int frame = 0; frame <= 10; ++frame) {
            LayerPlacement placement = canvas(40, 10, LayerPlacement::kCover);
            placement.zoom = c.zoomFrom + c.zoomStep * frame;
            placement.panX = c.panFrom + c.panStep * frame;
            VOLayerPicture layer(movfx::PictureLoan(nullptr, &input), placement);
            const double at = markerAt(layer, 5);
            EXPECT_NEAR(at, c.expected(placement.zoom, placement.panX), 0.02) << "frame " << frame;
            if (frame > 0) {
                steps.push_back(at - before);
            }
            before = at;
        }
        // A tenth of a pixel a step, give or take what bilinear sampling and 8-bit levels move
        // a soft marker's middle by.
        const double pace = (steps.back() + steps.front()) / 2.0;
        EXPECT_GT(std::fabs(pace), 0.09);
        EXPECT_LT(std::fabs(pace), 0.12);
        for (size_t i = 0; i < steps.size(); ++i) {
            EXPECT_NEAR(steps[i], pace, 0.15 * std::fabs(pace)) << "step " << i;
        }
    }
}

// A checker of two-pixel squares in four colours: fine detail a blur must smooth.
Rgba checker(uint32_t x, uint32_t y) {
    static const Rgba colours[4] = {
        {250, 20, 20, 255}, {20, 240, 40, 255}, {30, 40, 230, 255}, {240, 230, 20, 255}};
    return colours[(x / 2 + y / 2) % 2 + 2 * ((x / 6) % 2)];
}

// A portrait picture contained in a landscape canvas with the blurred fill: the picture itself
// is as it is without the fill, and the canvas outside it is the blur of the input covering the
// canvas, as VOBlur makes it: exactly where the blur is made at full size (a small radius), and
// within a few levels where it is made smaller and stretched back (a large one).
TEST(VOLayerMotion, BlurredFillIsTheBlurredCoverBehindTheUnchangedPicture) {
    const struct {
        double radius;
        int tolerance;
    } cases[] = {{3, 0}, {16, 8}, {32, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "radius " << c.radius);
        FunctionPicture input(48, 96, [](uint32_t x, uint32_t y) {
            return x < 48 && y < 96 ? checker(x, y) : Rgba{};
        });
        LayerPlacement placement = canvas(192, 96, LayerPlacement::kContain);
        VOLayerPicture plain(movfx::PictureLoan(nullptr, &input), placement);
        placement.fill = LayerPlacement::kBlurFill;
        placement.fillRadius = c.radius;
        auto pool = std::make_shared<movfx::media::BlurTablePool>();
        auto backdrop = std::make_shared<const movfx::media::LayerBackdrop>(input, placement, pool);
        VOLayerPicture filled(movfx::PictureLoan(nullptr, &input), placement, false, backdrop);
        VOLayerPicture cover(movfx::PictureLoan(nullptr, &input),
                             canvas(192, 96, LayerPlacement::kCover));
        VOBlurPicture blurred(movfx::PictureLoan(nullptr, &cover), c.radius, pool);
        int largest = 0;
        for (uint32_t y = 0; y < 96; ++y) {
            for (uint32_t x = 0; x < 192; ++x) {
                const Rgba shown = pixelOf(filled, x, y);
                if (x >= 72 && x < 120) {
                    ASSERT_EQ(shown, pixelOf(plain, x, y)) << "at " << x << ", " << y;
                    continue;
                }
                // Near the canvas's edges the full-size blur repeats the edge pixels, the smaller
                // one the averages of a few rows or columns: both blurs, not the same bytes.
                const uint32_t margin = c.tolerance > 0 ? static_cast<uint32_t>(c.radius) : 0;
                if (x < margin || y < margin || x >= 192 - margin || y >= 96 - margin) {
                    continue;
                }
                const Rgba blur = pixelOf(blurred, x, y);
                for (int k = 0; k < 4; ++k) {
                    const uint8_t a[4] = {shown.r, shown.g, shown.b, shown.a};
                    const uint8_t b[4] = {blur.r, blur.g, blur.b, blur.a};
                    largest = std::max(largest, std::abs(a[k] - b[k]));
                }
            }
        }
        EXPECT_LE(largest, c.tolerance);
        // Smooth: the cover's squares differ by more than 200 levels from pixel to pixel.
        for (uint32_t x = 1; x < 72; ++x) {
            EXPECT_LE(std::abs(pixelOf(filled, x, 20).r - pixelOf(filled, x - 1, 20).r), 40)
                << "at " << x;
        }
    }
}

// The fill covers the canvas: an opaque input's layer promises the whole canvas opaque, and
// keeps it, at a zoom that shrinks the picture inside the fill.
TEST(VOLayerMotion, BlurredFillPromisesTheWholeCanvas) {
    OpaqueFunction input(10, 20, checker);
    LayerPlacement placement = canvas(40, 20, LayerPlacement::kContain);
    placement.fill = LayerPlacement::kBlurFill;
    placement.fillRadius = 9;
    placement.zoom = 0.7;
    auto pool = std::make_shared<movfx::media::BlurTablePool>();
    auto backdrop = std::make_shared<const movfx::media::LayerBackdrop>(input, placement, pool);
    VOLayerPicture layer(movfx::PictureLoan(nullptr, &input), placement, false, backdrop);
    EXPECT_TRUE(layer.pixelPromise().opaque.covers(movfx::Area::sized(40, 20)));
    expectPromiseKept(layer, edgesOf(40, 20, {3, 10, 12, 20}));
}

// The fill is made by the threads reading the layer: four reading one picture at once, each its
// own order of rows, read what one thread reads alone.
TEST(VOLayerMotion, ThreadsReadingAFilledPictureAtOnceReadTheSameBytes) {
    OpaqueFunction input(60, 120, checker);
    LayerPlacement placement = canvas(240, 135, LayerPlacement::kContain);
    placement.fill = LayerPlacement::kBlurFill;
    placement.zoom = 1.1;
    placement.panY = 0.3;
    const auto readAll = [](const Picture& picture, uint32_t start) {
        std::vector<Rgba> pixels(size_t{240} * 135);
        const movfx::RowReader rows(&picture);
        for (uint32_t i = 0; i < 135; ++i) {
            const uint32_t y = (i * 7 + start) % 135;
            rows.read(0, y, 240, reinterpret_cast<uint8_t*>(pixels.data() + size_t{y} * 240));
        }
        return pixels;
    };
    auto pool = std::make_shared<movfx::media::BlurTablePool>();
    for (const double radius : {5.0, 24.0}) {
        SCOPED_TRACE(testing::Message() << "radius " << radius);
        placement.fillRadius = radius;
        const auto alone =
            std::make_shared<const movfx::media::LayerBackdrop>(input, placement, pool);
        const std::vector<Rgba> expected =
            readAll(VOLayerPicture(movfx::PictureLoan(nullptr, &input), placement, true, alone), 0);
        const auto shared =
            std::make_shared<const movfx::media::LayerBackdrop>(input, placement, pool);
        VOLayerPicture layer(movfx::PictureLoan(nullptr, &input), placement, true, shared);
        std::vector<std::vector<Rgba>> seen(4);
        std::vector<std::thread> threads;
        for (uint32_t t = 0; t < 4; ++t) {
            threads.emplace_back([&, t] { seen[t] = readAll(layer, t * 40); });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        for (uint32_t t = 0; t < 4; ++t) {
            EXPECT_EQ(seen[t], expected) << "thread " << t;
        }
    }
}

// A still's fill is made once: the layer's pictures of the same input picture share it while
// zoom and pan move, a new canvas size makes another, and the last is kept from one frame to the
// next.
TEST(VOLayerMotion, AStillsFillIsSharedWhileItsZoomAndPanMove) {
    TestGraph graph;
    SpyNode& input = graph.add<SpyNode>(u"input", 10, 20);
    input.samePicture = true;
    auto layer = addOwned<VOLayer>(graph, u"layer");
    setReference(*layer, u"input", u"input");
    setInteger(*layer, u"width", 40);
    setInteger(*layer, u"height", 20);
    setEnum(*layer, u"fit", LayerPlacement::kContain);
    setEnum(*layer, u"fill", LayerPlacement::kBlurFill);
    const auto backdropOf = [&](Picture* picture) {
        return static_cast<VOLayerPicture*>(picture)->backdropOf(
            &input, input.handedOut.back(),
            movfx::media::LayerBackdrop::keyOf(layer->getPlacement()));
    };
    Picture* first = layer->getPicture(0, nullptr);
    ASSERT_NE(first, nullptr);
    const auto firstFill = backdropOf(first);
    ASSERT_NE(firstFill, nullptr);
    setDecimal(*layer, u"zoom", 1.3);
    setDecimal(*layer, u"pan-x", 0.2);
    Picture* moved = layer->getPicture(1, nullptr);
    EXPECT_NE(moved, first);
    EXPECT_EQ(backdropOf(moved), firstFill);
    setInteger(*layer, u"width", 41);
    Picture* wider = layer->getPicture(2, nullptr);
    ASSERT_NE(backdropOf(wider), nullptr);
    EXPECT_NE(backdropOf(wider), firstFill);
    for (Picture* p : {first, moved, wider}) {
        layer->releasePicture(p);
    }
    // The last is kept for the next frame, which zeph-render asks after giving this one back;
    // cleanup gives its input back.
    EXPECT_EQ(input.handedOut.size() - input.released.size(), 1u);
    Picture* next = layer->getPicture(3, nullptr);
    EXPECT_EQ(next, wider);
    layer->releasePicture(next);
    layer->cleanup();
    EXPECT_EQ(input.handedOut.size(), input.released.size());
}

}  // namespace
