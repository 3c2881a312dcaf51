// VOLayer in-process: placement at whole and fractional offsets, each filter against a reference
// worked out here, area averaging when it shrinks, opacity, quarter turns, fit modes, and rows
// held to getPixel.
#include "media/VOLayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <vector>

#include "tests/combinations/CombinationTestSupport.h"
#include "tests/support/RowCheck.h"
#include "tests/support/TestNodes.h"

namespace {

using namespace movfx::test;
using movfx::media::LayerPlacement;

// A picture of width × height answering `pixels` inside and transparent black outside.
FunctionPicture::Function bounded(uint32_t width, uint32_t height,
                                  FunctionPicture::Function pixels) {
    // Coordinates are unsigned, so a position left of or above the picture wraps to a huge value
    // and counts as outside too. The lambda copies `pixels`, so the returned function stays usable
    // after the call.
    return [=](uint32_t x, uint32_t y) { return x < width && y < height ? pixels(x, y) : Rgba{}; };
}

// Every pixel different and opaque: (x × 40 + 10, y × 50 + 20, 90, 255).
Rgba distinct(uint32_t x, uint32_t y) {
    // The channels stay distinct while they fit a byte: column 2 of row 1 gives (90, 70, 90, 255),
    // but column 7 would wrap.
    return {static_cast<uint8_t>(x * 40 + 10), static_cast<uint8_t>(y * 50 + 20), 90, 255};
}

// A graph holding one input picture and one VOLayer that shows it. A test builds it, sets the
// layer's properties, then reads the canvas; until a property is set the layer runs on its own
// default.
struct LayerGraph {
    LayerGraph(uint32_t width, uint32_t height, FunctionPicture::Function pixels)
        : input(graph.add<SpyNode>(u"input", width, height, bounded(width, height, pixels))) {
        layer = addOwned<VOLayer>(graph, u"layer");
        // The first name is the layer's property, the second the name under which the input node
        // was added to the graph.
        setReference(*layer, u"input", u"input");
    }
    // The canvas, read whole.
    std::vector<Rgba> canvas() {
        // A null picture is recorded as a failure and gives an empty vector, so a size assertion
        // after the call stops the test before it indexes.
        Picture* picture = layer->getPicture(0, nullptr);
        EXPECT_NE(picture, nullptr);
        std::vector<Rgba> out;
        if (picture != nullptr) {
            for (uint32_t y = 0; y < picture->getHeight(); ++y) {
                for (uint32_t x = 0; x < picture->getWidth(); ++x) {
                    // Row by row from the top, so pixel (x, y) is found at y * width + x.
                    out.push_back(pixelOf(*picture, x, y));
                }
            }
            // The pixels are copied out by now, and a picture taken from getPicture is handed back
            // to the layer that gave it.
            layer->releasePicture(picture);
        }
        return out;
    }
    // Declared first because the constructor's initialiser for `input` already adds a node to it.
    // Destruction runs the other way, so the layer goes before the graph it refers into.
    TestGraph graph;
    SpyNode& input;
    std::unique_ptr<VOLayer> layer;
};

// The canvas size belongs to the layer and is independent of the input's size, which is how a test
// leaves room around the input or crops it.
void setCanvas(VOLayer& layer, int32_t width, int32_t height) {
    setInteger(layer, u"width", width);
    setInteger(layer, u"height", height);
}

TEST(VOLayer, WholePixelPlacementCopiesTheInputWithEveryFilter) {
    for (const int32_t filter : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << "filter " << filter);
        LayerGraph g(3, 2, distinct);
        setCanvas(*g.layer, 6, 5);
        setDecimal(*g.layer, u"x", 2);
        setDecimal(*g.layer, u"y", 1);
        setEnum(*g.layer, u"filter", filter);
        const std::vector<Rgba> canvas = g.canvas();
        ASSERT_EQ(canvas.size(), 30u);
        for (uint32_t y = 0; y < 5; ++y) {
            for (uint32_t x = 0; x < 6; ++x) {
                // A 3 × 2 input at (2, 1) covers columns 2 to 4 and rows 1 to 2, so canvas (4, 2)
                // shows input (2, 1). The unsigned subtractions below are evaluated for inside
                // pixels alone and cannot wrap there.
                const bool inside = x >= 2 && x < 5 && y >= 1 && y < 3;
                EXPECT_EQ(canvas[y * 6 + x], inside ? distinct(x - 2, y - 1) : Rgba{})
                    << "at " << x << ", " << y;
            }
        }
    }
}

// The kernels as their usual formulas give them.
double referenceKernel(int32_t filter, double t) {
    // The kernels are symmetric, so the distance is enough.
    t = std::fabs(t);
    if (filter == LayerPlacement::kBicubic) {
        // With a = -0.5 this is the Catmull-Rom cubic. Halfway between two pixels the inner pair
        // weighs 0.5625 each and the outer pair -0.0625 each, which sums to 1.
        const double a = -0.5;
        if (t < 1) {
            return (a + 2) * t * t * t - (a + 3) * t * t + 1;
        }
        return t < 2 ? a * t * t * t - 5 * a * t * t + 8 * a * t - 4 * a : 0;
    }
    if (filter == LayerPlacement::kLanczos) {
        // The formula below would divide zero by zero here; its limit is 1.
        if (t == 0) {
            return 1;
        }
        const double p = std::numbers::pi * t;
        // The product sinc(t) × sinc(t / 3) written as one fraction, cut off at three pixels.
        return t < 3 ? 3 * std::sin(p) * std::sin(p / 3) / (p * p) : 0;
    }
    // The remaining filter is the triangle of linear interpolation, reaching one pixel to each
    // side.
    return t < 1 ? 1 - t : 0;
}

// One row of 8 opaque greys stretched by "fill" to 20 × 1 (2.5 times across, 1 down) and moved
// 0.3 to the right: each canvas pixel is the kernel's mix of the input under its centre (the
// edge pixels repeated past the edges), its alpha the share of it the input covers.
TEST(VOLayer, EachFilterMatchesItsKernelAtSubPixelOffsets) {
    // The jump from 0 to 255 makes the kernels with negative lobes overshoot, which is why the
    // expected value is clamped further down.
    const uint8_t greys[8] = {0, 255, 40, 200, 90, 90, 180, 10};
    for (const int32_t filter : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << "filter " << filter);
        // The greys are captured by reference; they are declared before the graph and outlive it.
        LayerGraph g(8, 1, [&](uint32_t x, uint32_t) {
            return Rgba{greys[x], greys[x], greys[x], 255};
        });
        setCanvas(*g.layer, 20, 1);
        setEnum(*g.layer, u"fit", LayerPlacement::kFill);
        setDecimal(*g.layer, u"x", 0.3);
        setEnum(*g.layer, u"filter", filter);
        const std::vector<Rgba> canvas = g.canvas();
        ASSERT_EQ(canvas.size(), 20u);
        for (int x = 0; x < 20; ++x) {
            // Maps the centre of a canvas pixel back to an input index: undo the shift of 0.3,
            // undo the stretch of 2.5, then subtract the half pixel between an edge and a centre.
            // Column 0 gives 0.2 / 2.5 - 0.5 = -0.42 and column 19 gives 7.18.
            const double centre = (x + 0.5 - 0.3) / 2.5 - 0.5;
            double sum = 0, weights = 0;
            // Centres run from -0.42 to 7.18 and the widest kernel reaches 3, so indices -4 to 11
            // take in each pixel with a weight.
            for (int j = -4; j < 12; ++j) {
                const double w = referenceKernel(filter, centre - j);
                sum += w * greys[std::clamp(j, 0, 7)];
                // Sampled Lanczos weights do not sum to exactly 1, so the mix is divided by their
                // sum.
                weights += w;
            }
            // The input covers 0.3 to 20.3.
            const double coverage = std::min(x + 1.0, 20.3) - std::max(double(x), 0.3);
            // Colour is not darkened by partial coverage; that shows in alpha alone. Column 0 is
            // covered from 0.3 to 1, so its alpha is about 0.7 × 255 = 178.5 while its grey is the
            // full kernel mix.
            EXPECT_NEAR(canvas[x].r, std::clamp(sum / weights, 0.0, 255.0), 1.0) << "column " << x;
            EXPECT_NEAR(canvas[x].a, 255 * coverage, 1.0) << "column " << x;
        }
    }
}

// Shrunk, every filter averages the input area a canvas pixel covers.
TEST(VOLayer, ShrinkingAveragesTheAreaCovered) {
    const uint8_t greys[8] = {0, 255, 40, 200, 90, 90, 180, 10};
    for (const int32_t filter : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << "filter " << filter);
        LayerGraph g(8, 1, [&](uint32_t x, uint32_t) {
            return Rgba{greys[x], greys[x], greys[x], 255};
        });
        // Eight pixels go into three, so a canvas pixel spans 8 / 3 input pixels and its borders
        // cut through some of them.
        setCanvas(*g.layer, 3, 1);
        setEnum(*g.layer, u"fit", LayerPlacement::kFill);
        setEnum(*g.layer, u"filter", filter);
        const std::vector<Rgba> canvas = g.canvas();
        ASSERT_EQ(canvas.size(), 3u);
        const double span = 8.0 / 3.0;
        for (int x = 0; x < 3; ++x) {
            double sum = 0;
            for (int j = 0; j < 8; ++j) {
                // The length shared by the canvas pixel's span and input pixel j; it comes out
                // negative when they do not touch and is then raised to 0. Column 0 takes pixels 0
                // and 1 whole and two thirds of pixel 2: (0 + 255 + 26.67) / 2.667 = 105.6.
                const double overlap =
                    std::min(x * span + span, j + 1.0) - std::max(x * span, double(j));
                sum += std::max(overlap, 0.0) * greys[j];
            }
            // Half a level for rounding to a byte, plus a little for floating point.
            EXPECT_NEAR(canvas[x].r, sum / span, 0.51) << "column " << x;
            EXPECT_EQ(canvas[x].a, 255) << "column " << x;
        }
    }
}

TEST(VOLayer, OpacityScalesAlphaAndKeepsColour) {
    // Opacity is expected to be held to 0 to 1: 2 acts as 1 and -1 as 0. At 0 the colour goes as
    // well, so the pixel is transparent black, while 0.5 halves alpha 200 to 100 and keeps the
    // colour.
    const struct {
        double opacity;
        Rgba expected;
    } cases[] = {
        {1, {10, 20, 30, 200}}, {0.5, {10, 20, 30, 100}}, {0.25, {10, 20, 30, 50}},
        {0, {0, 0, 0, 0}},      {2, {10, 20, 30, 200}},   {-1, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        LayerGraph g(2, 2, solid({10, 20, 30, 200}));
        setCanvas(*g.layer, 2, 2);
        setDecimal(*g.layer, u"opacity", c.opacity);
        EXPECT_EQ(g.canvas()[3], c.expected) << "opacity " << c.opacity;
    }
}

// Quarter turns clockwise move pixels without resampling them.
TEST(VOLayer, QuarterTurnsAreExact) {
    // Angles a full turn apart must agree, as 450 with 90 and -90 with 270. At 90 the top left
    // canvas pixel shows input (0, 1), the bottom left corner, which is what clockwise means here.
    const struct {
        double rotation;
        uint32_t width, height;
        // The input position shown at canvas (x, y) of the turned 3 × 2 input.
        Rgba (*shown)(uint32_t x, uint32_t y);
    } cases[] = {
        {90, 2, 3, [](uint32_t x, uint32_t y) { return distinct(y, 1 - x); }},
        {450, 2, 3, [](uint32_t x, uint32_t y) { return distinct(y, 1 - x); }},
        {180, 3, 2, [](uint32_t x, uint32_t y) { return distinct(2 - x, 1 - y); }},
        {270, 2, 3, [](uint32_t x, uint32_t y) { return distinct(2 - y, x); }},
        {-90, 2, 3, [](uint32_t x, uint32_t y) { return distinct(2 - y, x); }},
        {0, 3, 2, [](uint32_t x, uint32_t y) { return distinct(x, y); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "rotation " << c.rotation);
        LayerGraph g(3, 2, distinct);
        // The canvas has the turned size and no offset is set, so the turned input is expected to
        // begin at the canvas origin.
        setCanvas(*g.layer, static_cast<int32_t>(c.width), static_cast<int32_t>(c.height));
        setDecimal(*g.layer, u"rotation", c.rotation);
        setEnum(*g.layer, u"filter", LayerPlacement::kLanczos);
        const std::vector<Rgba> canvas = g.canvas();
        ASSERT_EQ(canvas.size(), size_t{c.width} * c.height);
        for (uint32_t y = 0; y < c.height; ++y) {
            for (uint32_t x = 0; x < c.width; ++x) {
                EXPECT_EQ(canvas[y * c.width + x], c.shown(x, y)) << "at " << x << ", " << y;
            }
        }
    }
}

// Turned by 45° about its centre, a 20 × 20 square placed at (10, 10) of a 40 × 40 canvas reaches
// past its unturned top edge and leaves its unturned corners.
TEST(VOLayer, OtherAnglesTurnAboutThePlacedCentre) {
    // The turned square is a diamond around (20, 20) reaching 14.14 pixels along the axes. The
    // centre of pixel (20, 7) is 0.5 + 12.5 = 13 away, counted along both axes, so it is inside;
    // that of (11, 11) is 8.5 + 8.5 = 17 away, so it is outside.
    const struct {
        uint32_t x, y;
        Rgba expected;
    } cases[] = {
        {20, 20, {50, 60, 70, 255}},  // the centre
        {20, 7, {50, 60, 70, 255}},   // above the unturned square, inside the turned one
        {11, 11, {}},                 // the unturned corner
        {2, 2, {}},
    };
    for (const int32_t filter : {0, 1, 2}) {
        SCOPED_TRACE(testing::Message() << "filter " << filter);
        LayerGraph g(20, 20, solid({50, 60, 70, 255}));
        setCanvas(*g.layer, 40, 40);
        setDecimal(*g.layer, u"x", 10);
        setDecimal(*g.layer, u"y", 10);
        setDecimal(*g.layer, u"rotation", 45);
        setEnum(*g.layer, u"filter", filter);
        const std::vector<Rgba> canvas = g.canvas();
        ASSERT_EQ(canvas.size(), 1600u);
        for (const auto& c : cases) {
            EXPECT_EQ(canvas[c.y * 40 + c.x], c.expected) << "at " << c.x << ", " << c.y;
        }
    }
}

// Clockwise, as quarter turns are: a bar turned by 20° about its centre (20, 20) lowers its right
// end, 9 pixels out, to about (28.5, 23.1).
TEST(VOLayer, OtherAnglesTurnClockwise) {
    LayerGraph g(20, 2, solid({255, 255, 255, 255}));
    setCanvas(*g.layer, 40, 40);
    setDecimal(*g.layer, u"x", 10);
    setDecimal(*g.layer, u"y", 19);
    setDecimal(*g.layer, u"rotation", 20);
    const std::vector<Rgba> canvas = g.canvas();
    ASSERT_EQ(canvas.size(), 1600u);
    // A turn the other way would swap the results at rows 23 and 16 of column 28.
    EXPECT_EQ(canvas[23 * 40 + 28].a, 255);
    EXPECT_EQ(canvas[16 * 40 + 28].a, 0);
    EXPECT_EQ(canvas[16 * 40 + 11].a, 255);  // the left end rises
}

// A 4 × 2 opaque input on an 8 × 8 canvas: where it lies, by the alpha of column 0 and of row 0.
TEST(VOLayer, FitModesSizeAndCentreTheInput) {
    // Contain scales by 2 to 8 × 4 and centres it on rows 2 to 5. Cover scales by 4 to 16 × 8, so
    // 4 columns hang over on each side. Fill stretches by 2 across and 4 down, and none keeps 4 ×
    // 2 at the origin.
    const struct {
        int32_t fit;
        const char* column;  // alpha of column 0, rows 0 to 7: '#' opaque, '.' transparent
        const char* row;     // alpha of row 0, columns 0 to 7
    } cases[] = {
        {LayerPlacement::kNone, "##......", "####...."},
        {LayerPlacement::kContain, "..####..", "........"},
        {LayerPlacement::kCover, "########", "########"},
        {LayerPlacement::kFill, "########", "########"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "fit " << c.fit);
        LayerGraph g(4, 2, solid({50, 60, 70, 255}));
        setCanvas(*g.layer, 8, 8);
        setEnum(*g.layer, u"fit", c.fit);
        const std::vector<Rgba> canvas = g.canvas();
        ASSERT_EQ(canvas.size(), 64u);
        for (int i = 0; i < 8; ++i) {
            EXPECT_EQ(canvas[i * 8].a, c.column[i] == '#' ? 255 : 0) << "row " << i;
            EXPECT_EQ(canvas[i].a, c.row[i] == '#' ? 255 : 0) << "column " << i;
            // Transparent pixels are left to the alpha checks; a covered one must also keep the
            // input's colour.
            if (canvas[i * 8].a == 255) {
                EXPECT_EQ(canvas[i * 8], (Rgba{50, 60, 70, 255}));
            }
        }
    }
}

// Which input pixel lands where, on a 2 × 2 canvas: a wide 6 × 2 or a tall 2 × 6 input of distinct
// pixels. "cover" keeps the scale 1 that fills the short side and crops the long one about the
// middle, so it copies the input's two middle columns (rows); "fill" shrinks the long side by 3,
// each canvas pixel the mean of three input pixels; "none" copies the top-left corner.
TEST(VOLayer, FitModesPlaceEachInputPixel) {
    // Rounded to the nearest.
    const auto mean = [](Rgba a, Rgba b, Rgba c) {
        return Rgba{static_cast<uint8_t>((a.r + b.r + c.r + 1) / 3),
                    static_cast<uint8_t>((a.g + b.g + c.g + 1) / 3), 90, 255};
    };
    const struct {
        const char* name;
        int32_t fit;
        uint32_t width, height;  // the input's
        std::function<Rgba(uint32_t x, uint32_t y)> shown;
    } cases[] = {
        {"wide cover", LayerPlacement::kCover, 6, 2,
         [](uint32_t x, uint32_t y) { return distinct(x + 2, y); }},
        {"tall cover", LayerPlacement::kCover, 2, 6,
         [](uint32_t x, uint32_t y) { return distinct(x, y + 2); }},
        {"wide fill", LayerPlacement::kFill, 6, 2,
         [&](uint32_t x, uint32_t y) {
             return mean(distinct(3 * x, y), distinct(3 * x + 1, y), distinct(3 * x + 2, y));
         }},
        {"tall fill", LayerPlacement::kFill, 2, 6,
         [&](uint32_t x, uint32_t y) {
             return mean(distinct(x, 3 * y), distinct(x, 3 * y + 1), distinct(x, 3 * y + 2));
         }},
        {"wide none", LayerPlacement::kNone, 6, 2, distinct},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LayerGraph g(c.width, c.height, distinct);
        setCanvas(*g.layer, 2, 2);
        setEnum(*g.layer, u"fit", c.fit);
        const std::vector<Rgba> canvas = g.canvas();
        ASSERT_EQ(canvas.size(), 4u);
        for (uint32_t y = 0; y < 2; ++y) {
            for (uint32_t x = 0; x < 2; ++x) {
                EXPECT_EQ(canvas[y * 2 + x], c.shown(x, y)) << "at " << x << ", " << y;
            }
        }
    }
}

// "scale" multiplies the size a fit gives: a 4 × 4 input of distinct pixels fitted to a 2 × 2
// canvas at half its size, times 2, is its own size again, centred, and the canvas copies its
// middle four pixels whichever the fit.
TEST(VOLayer, ScaleMultipliesTheFittedSize) {
    for (const int32_t fit :
         {LayerPlacement::kContain, LayerPlacement::kCover, LayerPlacement::kFill}) {
        SCOPED_TRACE(testing::Message() << "fit " << fit);
        LayerGraph g(4, 4, distinct);
        setCanvas(*g.layer, 2, 2);
        setEnum(*g.layer, u"fit", fit);
        setDecimal(*g.layer, u"scale", 2.0);
        const std::vector<Rgba> canvas = g.canvas();
        ASSERT_EQ(canvas.size(), 4u);
        for (uint32_t y = 0; y < 2; ++y) {
            for (uint32_t x = 0; x < 2; ++x) {
                EXPECT_EQ(canvas[y * 2 + x], distinct(x + 1, y + 1)) << "at " << x << ", " << y;
            }
        }
    }
}

// A canvas width of zero or less gives a picture of width 0, whereas a zero, negative or NaN scale
// keeps the canvas size and leaves it empty. In both cases getPicture must still return a picture,
// and reading (0, 0) must give transparent black, even where that lies outside.
TEST(VOLayer, NoSizeOrNoScaleShowsNothing) {
    const struct {
        int32_t width, height;
        double scale;
        uint32_t shownWidth;
    } cases[] = {{0, 4, 1, 0}, {-5, 4, 1, 0}, {4, 4, 0, 4}, {4, 4, -2, 4}, {4, 4, NAN, 4}};
    for (const auto& c : cases) {
        LayerGraph g(2, 2, solid({1, 2, 3, 255}));
        setCanvas(*g.layer, c.width, c.height);
        setDecimal(*g.layer, u"scale", c.scale);
        Picture* picture = g.layer->getPicture(0, nullptr);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->getWidth(), c.shownWidth);
        EXPECT_EQ(pixelOf(*picture, 0, 0), Rgba{});
        g.layer->releasePicture(picture);
    }
}

TEST(VOLayer, RowsHoldTheBytesOfGetPixel) {
    // Colours wrap around the byte range so that neighbours differ, and setting the lowest bit of
    // alpha keeps it at 1 or more, so no input pixel is fully transparent.
    const auto varied = [](uint32_t x, uint32_t y) {
        return Rgba{static_cast<uint8_t>(x * 37), static_cast<uint8_t>(y * 11), 77,
                    static_cast<uint8_t>((x * 53 + y * 29) | 1)};
    };
    // The cases mix enlarging with shrinking, quarter turns with other angles, and offsets that
    // push the layer past a canvas edge, so that row reading is compared with single pixels under
    // each of these.
    const struct {
        double x, y, scale, rotation;
        int32_t filter;
    } cases[] = {
        {0.5, 0.25, 1.7, 0, LayerPlacement::kBicubic},
        {-3.2, 1, 0.4, 90, LayerPlacement::kBilinear},
        {5, 2.5, 2.2, 180, LayerPlacement::kLanczos},
        {3.5, -1, 1.5, 30, LayerPlacement::kBicubic},
        {10, 0, 0.6, -100, LayerPlacement::kLanczos},
    };
    for (const auto& c : cases) {
        LayerGraph g(30, 7, varied);
        // Wider than the layer in the first case (51 pixels from 0.5), so one row holds covered,
        // partly covered and empty pixels.
        setCanvas(*g.layer, 70, 9);
        setDecimal(*g.layer, u"x", c.x);
        setDecimal(*g.layer, u"y", c.y);
        setDecimal(*g.layer, u"scale", c.scale);
        setDecimal(*g.layer, u"rotation", c.rotation);
        setEnum(*g.layer, u"filter", c.filter);
        Picture* picture = g.layer->getPicture(0, nullptr);
        ASSERT_NE(picture, nullptr);
        expectRowsKept(*picture, {5, 6, 40}, {3});
        g.layer->releasePicture(picture);
    }
}

}  // namespace
