/*
 * Checks how a crop node turns its input's picture into a smaller or larger one. A test stores the
 * four amounts as named integer parameters, asks the filter for a picture and reads its size and
 * single pixels. Crop position (x, y) reads input position (x + left, y + top), so a positive
 * amount cuts and a negative one adds a transparent margin. The spy input encodes positions in its
 * colours and records requests and releases, so both the mapping and the traffic can be checked.
 * The last tests compare the areas the picture promises as transparent or opaque, and reading from
 * memory against reading pixel by pixel.
 */
#include "filters/VOCropFilter.h"

#include <gtest/gtest.h>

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

// Amounts to remove from each side; a negative one adds that many rows or columns. The zero
// defaults let a case name only the sides it changes, and designated initializers must follow this
// order: top, bottom, left, right.
struct Amounts {
    int32_t top = 0, bottom = 0, left = 0, right = 0;
};

// Writes all four parameters, zeros too, so a second call on the same filter replaces the earlier
// amounts instead of adding to them.
void setAmounts(VOCropFilter& crop, const Amounts& a) {
    setInteger(crop, u"top", a.top);
    setInteger(crop, u"bottom", a.bottom);
    setInteger(crop, u"left", a.left);
    setInteger(crop, u"right", a.right);
}

// An input of 100 × 80 whose pixels tell their position, and a crop filter reading it.
struct CropFixture {
    // The graph must stay the first member: the references below are initialized in declaration
    // order from nodes added to it.
    TestGraph graph;
    SpyNode& input = graph.add<SpyNode>(u"in", 100, 80, positionPixel);
    VOCropFilter& crop = graph.add<VOCropFilter>(u"crop");
    CropFixture() { setReference(crop, u"input", u"in"); }
};

// A crop position and what it must show. The position may lie outside the reported size, since the
// pixel rule holds there too.
struct Probe {
    uint32_t x, y;
    std::optional<Position> source;  // none: transparent black
};

// The size is the input's less both amounts of an axis: left 5 and right 5 give 100 - 5 - 5 = 90
// columns, left -5 gives 105. With left -5, column 4 maps to -1 and is transparent, while column 5
// maps to input column 0.
TEST(VOCropFilter, SizesAndPixelPositions) {
    const std::nullopt_t outside = std::nullopt;
    struct Case {
        const char* what;
        Amounts amounts;
        uint32_t width, height;
        std::vector<Probe> probes;
    } cases[] = {
        {"nothing removed",
         {},
         100,
         80,
         {{0, 0, Position{0, 0}}, {99, 79, Position{99, 79}}, {100, 0, outside}, {0, 80, outside}}},
        {"top 10",
         {.top = 10},
         100,
         70,
         {{0, 0, Position{0, 10}}, {99, 69, Position{99, 79}}, {0, 70, outside}}},
        {"left 5, right 5",
         {.left = 5, .right = 5},
         90,
         80,
         {{0, 0, Position{5, 0}},
          {89, 0, Position{94, 0}},
          // Beyond the picture's own width the same rule still reads the input.
          {90, 0, Position{95, 0}},
          {95, 0, outside}}},
        {"left -5",
         {.left = -5},
         105,
         80,
         {{0, 0, outside}, {4, 40, outside}, {5, 0, Position{0, 0}}, {104, 79, Position{99, 79}}}},
        {"right -3, bottom -2",
         {.bottom = -2, .right = -3},
         103,
         82,
         {{99, 79, Position{99, 79}},
          {100, 0, outside},
          {102, 79, outside},
          {0, 80, outside},
          {50, 81, outside}}},
        {"top -1, left 1",
         {.top = -1, .left = 1},
         99,
         81,
         {{0, 0, outside}, {0, 1, Position{1, 0}}, {98, 80, Position{99, 79}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CropFixture f;
        setAmounts(f.crop, c.amounts);
        Picture* picture = f.crop.getPicture(0.0, nullptr);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->getWidth(), c.width);
        EXPECT_EQ(picture->getHeight(), c.height);
        for (const Probe& probe : c.probes) {
            // The comparison covers transparency and position in one step; sourceOf itself also
            // fails the test for a pixel that is neither opaque nor transparent black.
            EXPECT_EQ(sourceOf(*picture, probe.x, probe.y), probe.source)
                << "at " << probe.x << ", " << probe.y;
        }
    }
}

// No amount is ever set here, so the missing parameters must act as zeros.
TEST(VOCropFilter, EveryPixelOfAnUncroppedPictureIsTheInputs) {
    CropFixture f;
    Picture* picture = f.crop.getPicture(0.0, nullptr);
    ASSERT_NE(picture, nullptr);
    for (uint32_t y = 0; y < 80; ++y) {
        for (uint32_t x = 0; x < 100; ++x) {
            // An assertion rather than an expectation, so that a wrong mapping stops at the first
            // bad pixel instead of reporting up to 8000.
            ASSERT_EQ(pixelOf(*picture, x, y), positionPixel(x, y)) << x << ", " << y;
        }
    }
}

// Removing more than the input has reports a size of 0; the pixel rule is unchanged.
TEST(VOCropFilter, ASizeThatWouldBeNegativeIsZero) {
    // The differences fall below zero by little and by much: 80 - 50 - 31 = -1 rows, 100 - 60 - 60
    // = -20 columns, and a right amount of 2^31 - 1. An axis that still fits keeps its size.
    struct Case {
        Amounts amounts;
        uint32_t width, height;
    } cases[] = {
        {{.left = 60, .right = 60}, 0, 80},
        {{.top = 50, .bottom = 31}, 100, 0},
        {{.top = 200, .left = 101}, 0, 0},
        {{.bottom = 81, .right = std::numeric_limits<int32_t>::max()}, 0, 0},
    };
    for (const Case& c : cases) {
        CropFixture f;
        setAmounts(f.crop, c.amounts);
        Picture* picture = f.crop.getPicture(0.0, nullptr);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->getWidth(), c.width);
        EXPECT_EQ(picture->getHeight(), c.height);
    }
    CropFixture f;
    setAmounts(f.crop, {.left = 60, .right = 60});
    Picture* picture = f.crop.getPicture(0.0, nullptr);
    // Although the width is 0, column 0 still reads input column 0 + 60. Column 40 maps to 100,
    // the first one past the input.
    EXPECT_EQ(sourceOf(*picture, 0, 0), (Position{60, 0}));
    EXPECT_EQ(sourceOf(*picture, 40, 0), std::nullopt);
}

// Sizes and positions are exact: nothing wraps around the 32-bit range.
TEST(VOCropFilter, ExtremeAmountsNeitherWrapNorOverflow) {
    constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
    constexpr uint32_t kLast = std::numeric_limits<uint32_t>::max();
    {
        // 100 + 2^31 + 2^31 columns do not fit a size: the largest size is reported, not 100.
        CropFixture f;
        setAmounts(f.crop, {.left = kMin, .right = kMin});
        Picture* picture = f.crop.getPicture(0.0, nullptr);
        EXPECT_EQ(picture->getWidth(), kLast);
        EXPECT_EQ(picture->getHeight(), 80u);
        EXPECT_EQ(sourceOf(*picture, 0, 0), std::nullopt);
        // With left at -2^31, the input's column 0 lands at 2^31, which is 0x80000000. The last
        // position maps to 2^31 - 1, far beyond column 99.
        EXPECT_EQ(sourceOf(*picture, 0x80000000u, 0), (Position{0, 0}));
        EXPECT_EQ(sourceOf(*picture, 0x80000000u + 99, 79), (Position{99, 79}));
        EXPECT_EQ(sourceOf(*picture, kLast, 0), std::nullopt);
    }
    {
        // The last position plus 1 is past the input, not its column 0.
        CropFixture f;
        setAmounts(f.crop, {.top = 1, .left = 1});
        Picture* picture = f.crop.getPicture(0.0, nullptr);
        EXPECT_EQ(sourceOf(*picture, kLast, 0), std::nullopt);
        EXPECT_EQ(sourceOf(*picture, 0, kLast), std::nullopt);
        EXPECT_EQ(sourceOf(*picture, 0, 0), (Position{1, 1}));
    }
}

TEST(VOCropFilter, NullOutputPointersAreSkipped) {
    CropFixture f;
    setAmounts(f.crop, {.left = -5});
    Picture* picture = f.crop.getPicture(0.0, nullptr);
    // Column 12 less the margin of 5 is input column 7. The expected bytes are 7, 0, 3 and 255
    // there and zeros in the margin; none equals kUntouched, so a byte left unwritten shows up as
    // a failure.
    const Rgba inside = positionPixel(7, 3);
    struct Case {
        uint32_t x;
        Rgba expected;
    } cases[] = {{12, inside}, {0, kTransparent}};  // forwarded, then filled with zero
    for (const Case& c : cases) {
        uint8_t red = kUntouched, blue = kUntouched;
        // The channels are asked for in two pairs, so each one is written once while its
        // neighbours are null.
        picture->getPixel(c.x, 3, &red, nullptr, &blue, nullptr);
        EXPECT_EQ(red, c.expected.r);
        EXPECT_EQ(blue, c.expected.b);
        uint8_t green = kUntouched, alpha = kUntouched;
        picture->getPixel(c.x, 3, nullptr, &green, nullptr, &alpha);
        EXPECT_EQ(green, c.expected.g);
        EXPECT_EQ(alpha, c.expected.a);
        // There is nothing to compare with every pointer null; the call only has to return.
        picture->getPixel(c.x, 3, nullptr, nullptr, nullptr, nullptr);
    }
}

TEST(VOCropFilter, AnInputWithoutAPictureStillGivesAPictureThatWritesNothing) {
    CropFixture f;
    f.input.givesNone = true;
    // Over a real input these amounts would give 104 × 84 with a transparent corner at 0, 0.
    // Without an input picture the margins do not count either: the size is 0 and the corner is
    // left unwritten.
    setAmounts(f.crop, {.top = -4, .left = -4});
    Picture* picture = f.crop.getPicture(2.0, nullptr);
    ASSERT_NE(picture, nullptr);
    EXPECT_TRUE(f.crop.needsCleanup());
    EXPECT_EQ(picture->getWidth(), 0u);
    EXPECT_EQ(picture->getHeight(), 0u);
    Rgba p{kUntouched, kUntouched, kUntouched, kUntouched};
    picture->getPixel(0, 0, &p.r, &p.g, &p.b, &p.a);
    EXPECT_EQ(p, (Rgba{kUntouched, kUntouched, kUntouched, kUntouched}));
    f.crop.releasePicture(picture);
    // Unlike the time filters, which hand a null loan back to the input, the crop gives back its
    // own picture and passes no release on.
    EXPECT_TRUE(f.input.released.empty());  // there was nothing to give back
}

// Covers both a reference never set and one naming a node that does not exist. Neither may leave a
// loan behind to clean up.
TEST(VOCropFilter, WithoutAnInputThereIsNoPicture) {
    TestGraph graph;
    VOCropFilter& crop = graph.add<VOCropFilter>(u"crop");
    EXPECT_EQ(crop.getPicture(0.0, nullptr), nullptr);
    setReference(crop, u"input", u"nobody");
    EXPECT_EQ(crop.getPicture(0.0, nullptr), nullptr);
    EXPECT_FALSE(crop.needsCleanup());
    EXPECT_EQ(crop.getDuration(), 0.0);
}

TEST(VOCropFilter, AmountsThatAreNotIntegersCountAsZero) {
    CropFixture f;
    // A whole-valued decimal is still not an integer, and a string of digits is not parsed. Bottom
    // and right are left missing and count as zero as well.
    setDecimal(f.crop, u"top", 10.0);
    setString(f.crop, u"left", u"5");
    EXPECT_EQ(f.crop.getTop(), 0);
    EXPECT_EQ(f.crop.getLeft(), 0);
    EXPECT_EQ(f.crop.getBottom(), 0);
    EXPECT_EQ(f.crop.getRight(), 0);
    Picture* picture = f.crop.getPicture(0.0, nullptr);
    EXPECT_EQ(picture->getWidth(), 100u);
    EXPECT_EQ(picture->getHeight(), 80u);
}

// Time is not changed, an offered picture is not used, and each picture keeps the amounts it
// was made with.
TEST(VOCropFilter, AsksTheInputAtTheSameTimeAndReadsAmountsAfresh) {
    CropFixture f;
    setAmounts(f.crop, {.top = 10});
    Picture* first = f.crop.getPicture(1.5, nullptr);
    setAmounts(f.crop, {.left = 5});
    // The first picture is offered back while still on loan. It must neither be reused nor reach
    // the input, and it must stay readable, because its height and pixels are checked after the
    // amounts have changed.
    Picture* second = f.crop.getPicture(2.5, first);
    ASSERT_NE(second, first);
    ASSERT_EQ(f.input.requests.size(), 2u);
    EXPECT_EQ(f.input.requests[0].timestamp, 1.5);
    EXPECT_EQ(f.input.requests[1].timestamp, 2.5);
    EXPECT_EQ(f.input.requests[1].offered, nullptr);
    EXPECT_EQ(first->getHeight(), 70u);
    EXPECT_EQ(sourceOf(*first, 0, 0), (Position{0, 10}));
    EXPECT_EQ(second->getWidth(), 95u);
    EXPECT_EQ(sourceOf(*second, 0, 0), (Position{5, 0}));
}

TEST(VOCropFilter, DurationIsTheInputs) {
    CropFixture f;
    f.input.duration = 12.25;
    EXPECT_EQ(f.crop.getDuration(), 12.25);
}

// Through a reference to itself the filter meets its own request: the inner request answers
// none and 0, so the outer one gives its picture for an input without a picture.
TEST(VOCropFilter, AFilterThatIsItsOwnInputDoesNotRecurse) {
    TestGraph graph;
    VOCropFilter& crop = graph.add<VOCropFilter>(u"crop");
    setReference(crop, u"input", u"crop");
    setAmounts(crop, {.top = -3, .left = -3});
    EXPECT_EQ(crop.getDuration(), 0.0);
    // The outer call asks its input, which is the same node; that inner call answers none. The
    // outer call then wraps the missing picture, so the size is 0 × 0 in spite of the margins of
    // 3.
    Picture* picture = crop.getPicture(0.0, nullptr);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->getWidth(), 0u);
    EXPECT_EQ(picture->getHeight(), 0u);
    EXPECT_EQ(crop.getImplGuid(), std::string(VOCropFilter::kImplGuid));
}

// Outside the spans that read the input a crop is transparent black; within them it is what its
// input promises there: a 100 × 80 colour, opaque, translucent or transparent, cut each way.
TEST(VOCropFilter, PromisesTransparencyOutsideWhatItReadsAndItsInputsPromiseWithin) {
    // Areas are written left, top, right, bottom, with right and bottom exclusive: left -5 moves
    // the input's columns 0 to 99 to 5 to 104, hence 5 and 105. The largest top margin puts the
    // first input row at 2^31, beyond a signed 32-bit coordinate.
    struct Case {
        const char* what;
        Amounts amounts;
        movfx::Area readable;  // of the crop's positions
    } cases[] = {
        {"nothing removed", {}, {0, 0, 100, 80}},
        {"top 10", {.top = 10}, {0, 0, 100, 70}},
        {"left -5", {.left = -5}, {5, 0, 105, 80}},
        {"right -3, bottom -2", {.bottom = -2, .right = -3}, {0, 0, 100, 80}},
        {"more than the input", {.left = 120}, {0, 0, 0, 80}},
        {"the most added",
         {.top = std::numeric_limits<int32_t>::min()},
         {0, int64_t{1} << 31, 100, (int64_t{1} << 31) + 80}},
    };
    const Rgba colours[] = {{1, 2, 3, 255}, {1, 2, 3, 128}, {0, 0, 0, 0}};
    for (const Case& c : cases) {
        for (const Rgba& colour : colours) {
            SCOPED_TRACE(testing::Message() << c.what << ", alpha " << int(colour.a));
            TestGraph graph;
            // A colour source stands in for the spy input because it makes promises of its own,
            // which the crop must carry over, shifted and cut.
            auto& input = graph.add<VOColor>(u"in");
            setInteger(input, u"width", 100);
            setInteger(input, u"height", 80);
            setInteger(input, u"red", colour.r);
            setInteger(input, u"green", colour.g);
            setInteger(input, u"blue", colour.b);
            setInteger(input, u"alpha", colour.a);
            auto& crop = graph.add<VOCropFilter>(u"crop");
            setReference(crop, u"input", u"in");
            setAmounts(crop, c.amounts);
            const Picture* picture = crop.getPicture(0, nullptr);
            ASSERT_NE(picture, nullptr);
            const movfx::PixelPromise promise = movfx::promiseOf(picture);
            const bool transparent = colour == Rgba{};
            EXPECT_EQ(promise.content.empty(), transparent || c.readable.empty());
            // Covering in both directions means the two areas are equal. Empty areas are left out,
            // as only their emptiness matters and that is checked above.
            if (!transparent && !c.readable.empty()) {
                EXPECT_TRUE(c.readable.covers(promise.content));
                EXPECT_TRUE(promise.content.covers(c.readable));
            }
            EXPECT_EQ(promise.opaque.empty(), colour.a != 255 || c.readable.empty());
            const auto top = static_cast<uint32_t>(c.readable.top);
            // The extra positions lie on both sides of each edge in the cases: 4 and 5 for the
            // left margin, 99 and 100 for the input's width, top - 1 and top for the upper margin.
            // When top is 0, top - 1 wraps to the largest unsigned value, which is well defined.
            expectPromiseKept(*picture,
                              edgesOf(picture->getWidth(), picture->getHeight(),
                                      {4, 5, 99, 100, 104, 105, top - 1, top, top + 79, top + 80}));
        }
    }
}

// Over an input that promises nothing, only the transparency outside what it reads is known;
// without an input picture, nothing (it writes nothing at all).
TEST(VOCropFilter, PromisesOnlyWhatItKnowsOfAnInputThatPromisesNothing) {
    CropFixture f;
    setAmounts(f.crop, {.top = -3, .left = 2});
    const Picture* picture = f.crop.getPicture(0, nullptr);
    ASSERT_NE(picture, nullptr);
    const movfx::PixelPromise promise = movfx::promiseOf(picture);
    EXPECT_TRUE(promise.opaque.empty());
    // Three added rows put the input's 80 rows at 3 to 82, so the bottom is 83. Two removed
    // columns leave 100 - 2 = 98 on the right.
    EXPECT_EQ(promise.content.top, 3);
    EXPECT_EQ(promise.content.bottom, 83);
    EXPECT_EQ(promise.content.right, 98);
    expectPromiseKept(*picture, edgesOf(picture->getWidth(), picture->getHeight(), {2, 3, 82, 83}));

    f.input.givesNone = true;
    const Picture* empty = f.crop.getPicture(0, nullptr);
    ASSERT_NE(empty, nullptr);
    const movfx::PixelPromise nothing = movfx::promiseOf(empty);
    EXPECT_TRUE(nothing.opaque.empty());
    // Content everywhere means that no position is claimed to be transparent. A picture that
    // leaves the caller's bytes alone cannot promise zeros.
    EXPECT_TRUE(nothing.content.covers(movfx::Area::everywhere()));
}

// Pixels that differ at every position and in every channel, alpha included.
Rgba varied(uint32_t x, uint32_t y) {
    // The casts keep each sum modulo 256. At (2, 1) the bytes are 75, 59, 9 and 111, so swapped
    // axes or channels change the result.
    return Rgba{static_cast<uint8_t>(x * 37 + y), static_cast<uint8_t>(y * 53 + x * 3),
                static_cast<uint8_t>(x * y + 7), static_cast<uint8_t>(x * 41 + y * 29)};
}

// Over an input held in memory the crop reads the memory itself: the same bytes as through the
// input's getPixel, for opaque and translucent inputs and every kind of amount.
TEST(VOCropFilter, ReadsAnInputHeldInMemoryAsItsGetPixelAnswers) {
    // No change, a cut, a margin on every side, and a left amount larger than the 7 columns, which
    // leaves a width of 0.
    const Amounts amounts[] = {
        {}, {.top = 1, .left = 2}, {.top = -2, .bottom = -1, .left = -3, .right = -4}, {.left = 9}};
    for (uint8_t alphaOr : {0, 255}) {
        StoredPicture stored(7, 5, alphaOr, varied);
        // Answers from the stored picture's getPixel, so both inputs hold the same pixels and
        // differ only in how they can be read. It refers to the stored picture, which must
        // therefore outlive it; both are declared outside the inner loop and so also outlive every
        // graph that lends them.
        FunctionPicture plain(7, 5,
                              [&stored](uint32_t x, uint32_t y) { return pixelOf(stored, x, y); });
        for (const Amounts& a : amounts) {
            SCOPED_TRACE(testing::Message() << "left " << a.left << ", alpha OR " << int(alphaOr));
            TestGraph graph;
            graph.add<LendingNode>(u"stored", stored);
            graph.add<LendingNode>(u"plain", plain);
            auto& overStored = graph.add<VOCropFilter>(u"a");
            auto& overPlain = graph.add<VOCropFilter>(u"b");
            setReference(overStored, u"input", u"stored");
            setReference(overPlain, u"input", u"plain");
            setAmounts(overStored, a);
            setAmounts(overPlain, a);
            const Picture* picture = overStored.getPicture(0, nullptr);
            ASSERT_NE(picture, nullptr);
            // For the case with margins all round, 2 and 3 straddle the left edge, and 6 and 7 are
            // the last input row and the first added row below it.
            expectSameBytes(*picture, *overPlain.getPicture(0, nullptr),
                            edgesOf(picture->getWidth(), picture->getHeight(), {2, 3, 4, 6, 7}));
        }
    }
}

}  // namespace
