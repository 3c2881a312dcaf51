/*
 * Checks the geometry a resize filter derives from input size, requested size and aspect mode, and
 * the input pixel that each probed output position shows. ResizeFixture wires a SpyNode to the
 * filter, and its request() sets the three parameters before asking for a picture.
 * expectGeometry() then compares sizes, offsets and scales, while sourceOf() turns a sampled pixel
 * back into the input position it came from, which works because the fixture's input colours
 * encode their position. The last tests build their own graphs, where they need a uniform colour
 * or pixels held in memory as the input.
 */
#include "filters/VOResizeFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "framework/PixelPromise.h"
#include "sources/VOColor.h"
#include "tests/filters/FilterTestSupport.h"
#include "tests/support/PromiseCheck.h"
#include "tests/support/TestNodes.h"

namespace {

using namespace movfx::test;

// Values of the "aspect-ratio-choice" enumeration. kChange stretches the input to the requested
// size, kKeep makes the picture itself as small as the fitted image, and kCenter keeps the
// requested size with the fitted image in its middle.
constexpr int32_t kChange = 0, kKeep = 1, kCenter = 2;

// An input of a given size whose pixels tell their position, and a resize filter reading it.
struct ResizeFixture {
    // Declared first because members are initialised in declaration order: the two references
    // below are bound to nodes that this graph creates.
    TestGraph graph;
    SpyNode& input;
    VOResizeFilter& resize;
    ResizeFixture(uint32_t inputWidth, uint32_t inputHeight)
        : input(graph.add<SpyNode>(u"in", inputWidth, inputHeight, positionPixel)),
          resize(graph.add<VOResizeFilter>(u"resize")) {
        setReference(resize, u"input", u"in");
    }
    // Sets all three parameters before asking, so one fixture can be asked for several sizes
    // without values left over from an earlier request.
    VOResizeFilterPicture* request(int32_t width, int32_t height, int32_t mode) {
        setInteger(resize, u"width", width);
        setInteger(resize, u"height", height);
        setEnum(resize, u"aspect-ratio-choice", mode);
        Picture* picture = resize.getPicture(0.0, nullptr);
        // A fatal ASSERT_NE needs a function returning void, so this one only records the failure;
        // callers repeat the check with ASSERT_NE before they use the result.
        EXPECT_NE(picture, nullptr);
        // The cast yields null both for a null picture and for a picture of another type, so the
        // callers' one null check covers both.
        return dynamic_cast<VOResizeFilterPicture*>(picture);
    }
};

// Expected numbers of one picture. Width and height are what the picture reports, the fitted size
// is the part showing the input, and the offsets are the border to its left and above it. For
// 720x576 centred in 640x360 the picture stays 640x360, the fitted part is 451x360 and the left
// border is 94.
struct Geometry {
    uint32_t width, height;
    int32_t fittedWidth, fittedHeight;
    int32_t xOffset, yOffset;
    // Input pixels per fitted pixel, so a value above 1 shrinks: 576 rows shown in 360 give 1.6. A
    // fitted side of 0 is expected to give a scale of 0 instead of a division by zero.
    double xScale, yScale;
};

void expectGeometry(const VOResizeFilterPicture& p, const Geometry& g) {
    EXPECT_EQ(p.getWidth(), g.width);
    EXPECT_EQ(p.getHeight(), g.height);
    EXPECT_EQ(p.fittedWidth(), g.fittedWidth);
    EXPECT_EQ(p.fittedHeight(), g.fittedHeight);
    EXPECT_EQ(p.xOffset(), g.xOffset);
    EXPECT_EQ(p.yOffset(), g.yOffset);
    // Scales are quotients such as 720.0 / 451, which have no exact binary form, so they are
    // compared with a tolerance of a few units in the last place.
    EXPECT_DOUBLE_EQ(p.xScale(), g.xScale);
    EXPECT_DOUBLE_EQ(p.yScale(), g.yScale);
}

// When the ratios differ enough, one side is recomputed from the input's ratio and gets 1 added.
// 720x576 has ratio 1.25, so at height 360 the width is 450 + 1 = 451, and centring gives (640 -
// 451) / 2 = 94 after truncation. For 640x320 in 640x480 the height is 320 + 1 = 321 and the top
// border (480 - 321) / 2 = 79. Had the 330x240 row been fitted, its width would be 321.
TEST(VOResizeFilter, FittingTable) {
    struct Case {
        uint32_t inputWidth, inputHeight;
        int32_t width, height;
        std::vector<int32_t> modes;
        Geometry expected;
    } cases[] = {
        {640, 480, 320, 240, {kChange, kKeep, kCenter}, {320, 240, 320, 240, 0, 0, 2.0, 2.0}},
        // The ratios differ by 0.042, within the tolerance: no fitting.
        {640, 480, 330, 240, {kKeep}, {330, 240, 330, 240, 0, 0, 640.0 / 330, 2.0}},
        {720, 576, 640, 360, {kChange}, {640, 360, 640, 360, 0, 0, 1.125, 1.6}},
        {720, 576, 640, 360, {kKeep}, {451, 360, 451, 360, 0, 0, 720.0 / 451, 1.6}},
        {720, 576, 640, 360, {kCenter}, {640, 360, 451, 360, 94, 0, 720.0 / 451, 1.6}},
        // An exact fit of 320 still gets the +1.
        {640, 320, 640, 480, {kCenter}, {640, 480, 640, 321, 0, 79, 1.0, 320.0 / 321}},
        {100, 100, 200, 100, {kKeep}, {101, 100, 101, 100, 0, 0, 100.0 / 101, 1.0}},
    };
    for (const Case& c : cases) {
        for (int32_t mode : c.modes) {
            SCOPED_TRACE(testing::Message() << c.inputWidth << "x" << c.inputHeight << " to "
                                            << c.width << "x" << c.height << " mode " << mode);
            ResizeFixture f(c.inputWidth, c.inputHeight);
            VOResizeFilterPicture* picture = f.request(c.width, c.height, mode);
            ASSERT_NE(picture, nullptr);
            expectGeometry(*picture, c.expected);
        }
    }
}

// A position maps to its distance from the fitted corner times the scale, rounded down. In the
// centred 720x576 case column 544 is 450 columns into the image, and 450 x 720 / 451 = 718.4 gives
// 718. Column 545 is the first one past the image, since 94 + 451 = 545. In the 640x320 case row
// 399 gives 320 x 320 / 321 = 319.003, so the added pixel still stays inside the input.
TEST(VOResizeFilter, SamplesTheNearestPixelFromTheTopLeftCorner) {
    const std::nullopt_t border = std::nullopt;
    struct Probe {
        uint32_t x, y;
        // An empty value means the position lies outside the fitted image and has no input pixel
        // behind it.
        std::optional<Position> source;
    };
    struct Case {
        uint32_t inputWidth, inputHeight;
        int32_t width, height, mode;
        std::vector<Probe> probes;
    } cases[] = {
        {640,
         480,
         320,
         240,
         kChange,
         {{0, 0, Position{0, 0}},
          {1, 1, Position{2, 2}},
          {319, 239, Position{638, 478}},
          {320, 0, border},
          {0, 240, border}}},
        // The border of "center" on both sides of the fitted image.
        {720,
         576,
         640,
         360,
         kCenter,
         {{93, 0, border},
          {94, 0, Position{0, 0}},
          {95, 1, Position{1, 1}},
          {544, 359, Position{718, 574}},
          {545, 0, border},
          {639, 0, border}}},
        {640,
         320,
         640,
         480,
         kCenter,
         {{0, 78, border},
          {0, 79, Position{0, 0}},
          {639, 399, Position{639, 319}},
          {0, 400, border}}},
        // Enlarging repeats input pixels.
        {2,
         2,
         4,
         4,
         kChange,
         {{0, 0, Position{0, 0}}, {1, 1, Position{0, 0}}, {2, 3, Position{1, 1}}}},
    };
    for (const Case& c : cases) {
        ResizeFixture f(c.inputWidth, c.inputHeight);
        VOResizeFilterPicture* picture = f.request(c.width, c.height, c.mode);
        ASSERT_NE(picture, nullptr);
        for (const Probe& probe : c.probes) {
            EXPECT_EQ(sourceOf(*picture, probe.x, probe.y), probe.source)
                << c.inputWidth << "x" << c.inputHeight << " mode " << c.mode << " at " << probe.x
                << ", " << probe.y;
        }
    }
}

// A negative width or height is taken as 0.
TEST(VOResizeFilter, NegativeSizesCountAsZero) {
    // The clamped side must yield a scale of 0 while the other side keeps its normal one, here 480
    // / 240 = 2. The smallest 32-bit integer is included because negating it would overflow.
    struct Case {
        int32_t width, height, mode;
        Geometry expected;
    } cases[] = {
        {-10, 240, kChange, {0, 240, 0, 240, 0, 0, 0.0, 2.0}},
        {320, -240, kChange, {320, 0, 320, 0, 0, 0, 2.0, 0.0}},
        {std::numeric_limits<int32_t>::min(), -1, kCenter, {0, 0, 0, 0, 0, 0, 0.0, 0.0}},
    };
    for (const Case& c : cases) {
        ResizeFixture f(640, 480);
        VOResizeFilterPicture* picture = f.request(c.width, c.height, c.mode);
        ASSERT_NE(picture, nullptr);
        expectGeometry(*picture, c.expected);
        // With a side of 0 even the first position is already outside the picture.
        EXPECT_EQ(sourceOf(*picture, 0, 0), std::nullopt);
    }
}

// An aspect mode other than 0, 1 or 2 stretches like "change".
TEST(VOResizeFilter, AnUnknownModeCountsAsChange) {
    // Covers the value just past the known modes, a negative one and a large one. The request is
    // one that "keep" and "center" would answer with a width of 451, so falling back to either
    // would show.
    for (int32_t mode : {3, -1, 1000}) {
        ResizeFixture f(720, 576);
        VOResizeFilterPicture* picture = f.request(640, 360, mode);
        ASSERT_NE(picture, nullptr);
        expectGeometry(*picture, {640, 360, 640, 360, 0, 0, 1.125, 1.6});
        EXPECT_EQ(sourceOf(*picture, 639, 359), (Position{718, 574}));
    }
}

TEST(VOResizeFilter, ParametersOfAnotherTypeUseTheirFallbacks) {
    ResizeFixture f(720, 576);
    // The width is stored as a decimal, which the integer getter does not convert: it answers 0.
    setDecimal(f.resize, u"width", 640.0);
    setInteger(f.resize, u"height", 360);
    setInteger(f.resize, u"aspect-ratio-choice", kKeep);  // not an enumeration: "change"
    EXPECT_EQ(f.resize.getWidth(), 0);
    EXPECT_EQ(f.resize.getAspectRatioChoice(), kChange);
    Picture* picture = f.resize.getPicture(0.0, nullptr);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->getWidth(), 0u);
    // This height also confirms the mode used. With "keep", a width of 0 would set the height to 0
    // / 1.25 + 1 = 1 instead of leaving it at 360.
    EXPECT_EQ(picture->getHeight(), 360u);
}

// Sizes of 0 on either side make ratios of 0, infinity or not a number; the pictures still
// have finite scales and sample inside what the arithmetic allows.
TEST(VOResizeFilter, ZeroSizesAreSafe) {
    // An input of 64x0 has an infinite ratio, so its fitted height is 100 / infinity + 1 = 1 and
    // the top border (50 - 1) / 2 = 24. An input of 0x64 has ratio 0 and gets a width of 0 + 1 =
    // 1. Where both sides are 0 the ratio is not a number and the requested size is left unfitted.
    struct Case {
        uint32_t inputWidth, inputHeight;
        int32_t width, height, mode;
        Geometry expected;
        // The position to sample. An input side of 0 gives a scale of 0, so positions along it map
        // to input position 0, even though the input has no pixel there.
        uint32_t x, y;
        std::optional<Position> source;
    } cases[] = {
        {0, 0, 100, 50, kKeep, {100, 50, 100, 50, 0, 0, 0.0, 0.0}, 5, 5, Position{0, 0}},
        {64, 0, 100, 50, kCenter, {100, 50, 100, 1, 0, 24, 0.64, 0.0}, 99, 24, Position{63, 0}},
        {0, 64, 100, 50, kKeep, {1, 50, 1, 50, 0, 0, 0.0, 1.28}, 0, 49, Position{0, 62}},
        {640, 480, 0, 0, kCenter, {0, 0, 0, 0, 0, 0, 0.0, 0.0}, 0, 0, std::nullopt},
        {640, 480, 0, 50, kKeep, {0, 1, 0, 1, 0, 0, 0.0, 480.0}, 0, 0, std::nullopt},
        {640, 480, 50, 0, kKeep, {1, 0, 1, 0, 0, 0, 640.0, 0.0}, 0, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.inputWidth << "x" << c.inputHeight << " to " << c.width
                                        << "x" << c.height << " mode " << c.mode);
        ResizeFixture f(c.inputWidth, c.inputHeight);
        VOResizeFilterPicture* picture = f.request(c.width, c.height, c.mode);
        ASSERT_NE(picture, nullptr);
        expectGeometry(*picture, c.expected);
        EXPECT_TRUE(std::isfinite(picture->xScale()) && std::isfinite(picture->yScale()));
        EXPECT_EQ(sourceOf(*picture, c.x, c.y), c.source);
    }
}

TEST(VOResizeFilter, TheLargestRequestedSizeSamplesInsideTheInput) {
    constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
    ResizeFixture f(640, 480);
    VOResizeFilterPicture* picture = f.request(kMax, 1, kChange);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->getWidth(), static_cast<uint32_t>(kMax));
    // The last column is (2^31 - 2) x 640 / (2^31 - 1), just below 640, so it must round down to
    // 639 and not reach 640.
    EXPECT_EQ(sourceOf(*picture, kMax - 1, 0), (Position{639, 0}));
    EXPECT_EQ(sourceOf(*picture, kMax, 0), std::nullopt);
    // This column does not fit a signed 32-bit integer; read as one it would be -1. It has to
    // count as outside as well.
    EXPECT_EQ(sourceOf(*picture, std::numeric_limits<uint32_t>::max(), 0), std::nullopt);
}

// Fitted sides up to 16384 read their source positions from a table made with the picture,
// longer ones work them out per pixel: both give ⌊position × input ÷ fitted⌋ as a double.
TEST(VOResizeFilter, SourcePositionsAreTheSameWithAndWithoutTheirTable) {
    // The last width that uses the table and the first that does not.
    for (const int32_t width : {16384, 16385}) {
        SCOPED_TRACE(width);
        ResizeFixture f(1000, 7);
        VOResizeFilterPicture* picture = f.request(width, 5, kChange);
        ASSERT_NE(picture, nullptr);
        int mismatches = 0;
        for (uint32_t x = 0; x < static_cast<uint32_t>(width); ++x) {
            // Runs through the five rows while x advances, so both axes are checked without
            // visiting every row for every column.
            const uint32_t y = x % 5;
            // The scale is formed first and then multiplied, in doubles. Dividing last could round
            // differently near whole numbers and disagree by a pixel.
            const Position expected{static_cast<uint32_t>(x * (1000.0 / width)),
                                    static_cast<uint32_t>(y * (7.0 / 5))};
            // The increment runs for each mismatch, but only the first five are printed, so a
            // broken mapping does not flood the log.
            if (sourceOf(*picture, x, y) != expected && ++mismatches <= 5) {
                ADD_FAILURE() << "at " << x << ", " << y;
            }
        }
        EXPECT_EQ(mismatches, 0);
        EXPECT_EQ(sourceOf(*picture, static_cast<uint32_t>(width), 0), std::nullopt);
    }
}

TEST(VOResizeFilter, NullOutputPointersAreSkipped) {
    ResizeFixture f(720, 576);
    VOResizeFilterPicture* picture = f.request(640, 360, kCenter);
    ASSERT_NE(picture, nullptr);
    // Column 100 is 6 columns into the fitted image: 6 x 720 / 451 = 9.6 gives 9, and row 2 x 1.6
    // = 3.2 gives 3. Column 0 lies in the border.
    struct Case {
        uint32_t x;
        Rgba expected;
    } cases[] = {{100, positionPixel(9, 3)}, {0, kTransparent}};  // forwarded, then zero
    for (const Case& c : cases) {
        // Starting from kUntouched tells a channel that was written from one that was skipped.
        uint8_t red = kUntouched, alpha = kUntouched;
        picture->getPixel(c.x, 2, &red, nullptr, nullptr, &alpha);
        EXPECT_EQ(red, c.expected.r);
        EXPECT_EQ(alpha, c.expected.a);
        uint8_t green = kUntouched, blue = kUntouched;
        picture->getPixel(c.x, 2, nullptr, &green, &blue, nullptr);
        EXPECT_EQ(green, c.expected.g);
        EXPECT_EQ(blue, c.expected.b);
        picture->getPixel(c.x, 2, nullptr, nullptr, nullptr, nullptr);
    }
}

TEST(VOResizeFilter, AnInputWithoutAPictureGivesNone) {
    ResizeFixture f(640, 480);
    f.input.givesNone = true;
    setInteger(f.resize, u"width", 320);
    setInteger(f.resize, u"height", 240);
    EXPECT_EQ(f.resize.getPicture(1.0, nullptr), nullptr);
    EXPECT_EQ(f.input.requests.size(), 1u);
    EXPECT_FALSE(f.resize.needsCleanup());
    f.resize.cleanup();
    // No picture was received, so cleanup() must not hand one back to the input.
    EXPECT_TRUE(f.input.released.empty());
}

TEST(VOResizeFilter, WithoutAnInputThereIsNoPicture) {
    TestGraph graph;
    VOResizeFilter& resize = graph.add<VOResizeFilter>(u"resize");
    EXPECT_EQ(resize.getPicture(0.0, nullptr), nullptr);
    // A name that matches no node must behave like a missing reference.
    setReference(resize, u"input", u"nobody");
    EXPECT_EQ(resize.getPicture(0.0, nullptr), nullptr);
    EXPECT_EQ(resize.getDuration(), 0.0);
    EXPECT_FALSE(resize.needsCleanup());
}

// Every request makes a picture of its own from the input's picture at the same time; an offered
// picture is not used and the input is offered none.
TEST(VOResizeFilter, AsksTheInputAtTheSameTimeOfferingNone) {
    ResizeFixture f(8, 8);
    setInteger(f.resize, u"width", 4);
    setInteger(f.resize, u"height", 4);
    Picture* first = f.resize.getPicture(0.5, nullptr);
    Picture* second = f.resize.getPicture(1.5, first);
    ASSERT_NE(first, second);
    // Fatal, because the lines below index into the recorded requests.
    ASSERT_EQ(f.input.requests.size(), 2u);
    EXPECT_EQ(f.input.requests[0].timestamp, 0.5);
    EXPECT_EQ(f.input.requests[1].timestamp, 1.5);
    EXPECT_EQ(f.input.requests[1].offered, nullptr);
}

TEST(VOResizeFilter, DurationIsTheInputsAndACycleAnswersNothing) {
    ResizeFixture f(8, 8);
    f.input.duration = 3.5;
    EXPECT_EQ(f.resize.getDuration(), 3.5);

    TestGraph graph;
    VOResizeFilter& loop = graph.add<VOResizeFilter>(u"loop");
    // The node reads itself. The request and the duration query must both end with an empty answer
    // instead of recursing without end.
    setReference(loop, u"input", u"loop");
    setInteger(loop, u"width", 4);
    setInteger(loop, u"height", 4);
    EXPECT_EQ(loop.getPicture(0.0, nullptr), nullptr);
    EXPECT_EQ(loop.getDuration(), 0.0);
    EXPECT_FALSE(loop.needsCleanup());
    EXPECT_EQ(loop.getImplGuid(), std::string(VOResizeFilter::kImplGuid));
}

// Outside the fitted image a resize is transparent black; the fitted image is opaque when every
// input position it samples is, and writes every output when its input does.
TEST(VOResizeFilter, PromisesTransparencyOutsideTheFittedImageAndOpacityOfAnOpaqueInput) {
    struct Case {
        int32_t width, height, mode;
        // The right and bottom edges are exclusive: 94 + 451 = 545. The default area stands for a
        // fitted image without columns.
        movfx::Area fitted;
    } cases[] = {
        {640, 360, kCenter, {94, 0, 545, 360}},
        {640, 360, kKeep, {0, 0, 451, 360}},
        {640, 360, kChange, {0, 0, 640, 360}},
        {1, 1, kChange, {0, 0, 1, 1}},
        {0, 360, kCenter, {}},
    };
    for (const Case& c : cases) {
        // 254 is the closest alpha that is not opaque, so a promise of opacity given for "almost
        // opaque" would show.
        for (uint8_t alpha : {255, 254}) {
            SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " mode " << c.mode
                                            << ", alpha " << int(alpha));
            TestGraph graph;
            auto& input = graph.add<VOColor>(u"in");
            setInteger(input, u"width", 720);
            setInteger(input, u"height", 576);
            setInteger(input, u"green", 9);
            setInteger(input, u"alpha", alpha);
            auto& resize = graph.add<VOResizeFilter>(u"resize");
            setReference(resize, u"input", u"in");
            setInteger(resize, u"width", c.width);
            setInteger(resize, u"height", c.height);
            setEnum(resize, u"aspect-ratio-choice", c.mode);
            const Picture* picture = resize.getPicture(0, nullptr);
            ASSERT_NE(picture, nullptr);
            const movfx::PixelPromise promise = movfx::promiseOf(picture);
            // Two areas that cover each other are equal.
            EXPECT_TRUE(promise.content.covers(c.fitted) && c.fitted.covers(promise.content));
            EXPECT_EQ(promise.opaque.empty(), alpha != 255 || c.fitted.empty());
            // The extra positions lie on both sides of the edges at 94, 451 and 545, where a
            // promise off by one pixel would be broken.
            expectPromiseKept(*picture, edgesOf(picture->getWidth(), picture->getHeight(),
                                                {93, 94, 450, 451, 544, 545}));
        }
    }
}

// Over an input that promises nothing, the fitted image promises nothing; its border is still
// known to be transparent.
TEST(VOResizeFilter, PromisesOnlyTheBorderOverAnInputThatPromisesNothing) {
    ResizeFixture f(720, 576);
    const VOResizeFilterPicture* picture = f.request(640, 360, kCenter);
    ASSERT_NE(picture, nullptr);
    const movfx::PixelPromise promise = movfx::promiseOf(picture);
    EXPECT_TRUE(promise.opaque.empty());
    EXPECT_EQ(promise.content.left, 94);
    EXPECT_EQ(promise.content.right, 545);
    expectPromiseKept(*picture, edgesOf(640, 360, {93, 94, 544, 545}));
}

// Pixels that differ at every position and in every channel, alpha included.
Rgba varied(uint32_t x, uint32_t y) {
    // The casts keep the low eight bits, so the products wrap around on purpose and neighbouring
    // pixels differ.
    return Rgba{static_cast<uint8_t>(x * 37 + y), static_cast<uint8_t>(y * 53 + x * 3),
                static_cast<uint8_t>(x * y + 7), static_cast<uint8_t>(x * 41 + y * 29)};
}

// Over an input held in memory the resize reads the memory itself: the same bytes as through
// the input's getPixel, in every mode.
TEST(VOResizeFilter, ReadsAnInputHeldInMemoryAsItsGetPixelAnswers) {
    struct Case {
        int32_t width, height, mode;
    } cases[] = {
        {14, 10, kChange}, {3, 2, kChange}, {20, 7, kKeep}, {20, 7, kCenter}, {5, 30, kCenter}};
    for (uint8_t alphaOr : {0, 255}) {
        StoredPicture stored(7, 5, alphaOr, varied);
        // Answers through getPixel alone and holds the stored picture by reference, so that
        // picture has to outlive it.
        FunctionPicture plain(7, 5,
                              [&stored](uint32_t x, uint32_t y) { return pixelOf(stored, x, y); });
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << " mode " << c.mode);
            TestGraph graph;
            graph.add<LendingNode>(u"stored", stored);
            graph.add<LendingNode>(u"plain", plain);
            const Picture* pictures[2] = {};
            int n = 0;
            for (const char16_t* input : {u"stored", u"plain"}) {
                // Both filters live in one graph and differ only in name and input, which leaves
                // the way of reading as the one thing compared.
                auto& resize = graph.add<VOResizeFilter>(n == 0 ? u"a" : u"b");
                setReference(resize, u"input", input);
                setInteger(resize, u"width", c.width);
                setInteger(resize, u"height", c.height);
                setEnum(resize, u"aspect-ratio-choice", c.mode);
                pictures[n++] = resize.getPicture(0, nullptr);
                ASSERT_NE(pictures[n - 1], nullptr);
            }
            expectSameBytes(*pictures[0], *pictures[1],
                            edgesOf(pictures[0]->getWidth(), pictures[0]->getHeight(), {2, 5, 9}));
        }
    }
}

}  // namespace
