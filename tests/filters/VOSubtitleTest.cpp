/*
 * Checks a filter that reduces each pixel to one of four palette entries, working in levels from 0
 * to 15 per channel. The first picture obtained from the input is counted by colour: entry 0 stays
 * zero and entries 1 to 3 take the most frequent colours. From then on the palette is fixed, and
 * mapPixel() picks the nearest entry by summed channel distance. The tests therefore call
 * getPicture() before they read a palette or map pixels, except where the state before the first
 * picture is the subject. The last test drives the histogram directly with counts too large to
 * produce from pixels.
 */
#include "filters/VOSubtitle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tests/filters/FilterTestSupport.h"
#include "tests/support/TestNodes.h"

namespace {

using namespace movfx::test;

constexpr Rgba kWhite{255, 255, 255, 255};
constexpr Rgba kBlack{0, 0, 0, 255};
constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};

// Pixels given as a list, row by row, over a picture of the given width; positions past the
// list are transparent black.
FunctionPicture::Function listed(std::vector<Rgba> pixels, uint32_t width) {
    return [pixels = std::move(pixels), width](uint32_t x, uint32_t y) {
        // Computed in size_t so that a large row number cannot overflow 32 bits and wrap back into
        // the list.
        const size_t i = size_t{y} * width + x;
        // The test on x is needed as well: a column past the width would otherwise read a pixel of
        // the next row.
        return x < width && i < pixels.size() ? pixels[i] : kTransparent;
    };
}

// Expands runs of a count and a colour into single pixels, in order, so a test can state colour
// frequencies directly.
std::vector<Rgba> repeated(std::initializer_list<std::pair<size_t, Rgba>> runs) {
    std::vector<Rgba> pixels;
    for (const auto& [count, colour] : runs) {
        pixels.insert(pixels.end(), count, colour);
    }
    return pixels;
}

// Reads the entries back as levels from 0 to 15, not as bytes from 0 to 255.
std::array<Rgba, 4> paletteOf(const VOSubtitle& subtitle) {
    std::array<Rgba, 4> entries;
    subtitle.getColor0(&entries[0].r, &entries[0].g, &entries[0].b, &entries[0].a);
    subtitle.getColor1(&entries[1].r, &entries[1].g, &entries[1].b, &entries[1].a);
    subtitle.getColor2(&entries[2].r, &entries[2].g, &entries[2].b, &entries[2].a);
    subtitle.getColor3(&entries[3].r, &entries[3].g, &entries[3].b, &entries[3].a);
    return entries;
}

Rgba mapped(const VOSubtitle& subtitle, const Rgba& p) {
    // Filled beforehand so that a channel mapPixel() failed to write would not pass for a real
    // level.
    Rgba out{kUntouched, kUntouched, kUntouched, kUntouched};
    subtitle.mapPixel(p.r, p.g, p.b, p.a, &out.r, &out.g, &out.b, &out.a);
    return out;
}

// A subtitle filter whose first input is a 20 × 10 picture of 100 white, 50 black and 10 red
// pixels, the rest transparent; "later" is a second input to switch to.
struct SubtitleFixture {
    TestGraph graph;
    // In a width of 20 the runs fill rows 0 to 4 with white, then black up to column 9 of row 7,
    // then red in columns 10 to 19 of that row. The last two rows are transparent.
    SpyNode& first = graph.add<SpyNode>(
        u"first", 20, 10, listed(repeated({{100, kWhite}, {50, kBlack}, {10, kRed}}), 20));
    SpyNode& later = graph.add<SpyNode>(u"later", 8, 1,
                                        listed({{200, 200, 200, 255},
                                                {128, 0, 0, 255},
                                                {100, 100, 100, 255},
                                                kTransparent,
                                                {255, 255, 0, 0},
                                                kBlue,
                                                {0, 255, 0, 255},
                                                {255, 0, 255, 41}},
                                               8));
    VOSubtitle& subtitle = graph.add<VOSubtitle>(u"subtitle");
    SubtitleFixture() { setReference(subtitle, u"input", u"first"); }
};

// A level is the value divided by 16, rounded to the nearest with halves going down, and at most
// 15. So 8 gives 0 and 9 gives 1, while 255, nearest to 16, is held at 15. The cases sit on both
// sides of these steps.
TEST(VOSubtitle, Levels) {
    const std::pair<uint8_t, uint8_t> cases[] = {
        {0, 0},   {8, 0},    {9, 1},    {24, 1},   {25, 2},   {40, 2},   {41, 3},   {56, 3},
        {128, 8}, {200, 12}, {232, 14}, {233, 15}, {247, 15}, {248, 15}, {255, 15},
    };
    for (const auto& [value, level] : cases) {
        EXPECT_EQ(movfx::subtitleLevel(value), level) << int{value};
    }
}

TEST(VOSubtitle, ThePaletteIsTheThreeMostFrequentColoursOfTheFirstPicture) {
    SubtitleFixture f;
    ASSERT_NE(f.subtitle.getPicture(0.0, nullptr), nullptr);
    // White, black and red by their counts of 100, 50 and 10, each 255 turned into level 15. The
    // 40 transparent pixels are not counted, and entry 0 is zero whatever the picture holds.
    const std::array<Rgba, 4> expected = {Rgba{0, 0, 0, 0}, Rgba{15, 15, 15, 15}, Rgba{0, 0, 0, 15},
                                          Rgba{15, 0, 0, 15}};
    EXPECT_EQ(paletteOf(f.subtitle), expected);
}

TEST(VOSubtitle, EachPixelBecomesTheNearestEntryTiesToTheLower) {
    SubtitleFixture f;
    ASSERT_NE(f.subtitle.getPicture(0.0, nullptr), nullptr);
    // Distance is the sum of the four channel differences in levels, alpha included. The grey of
    // 100 has levels 6, 6, 6, 15: it is 33 from entry 0, 27 from white, 18 from black and 21 from
    // red, so it turns black.
    struct Case {
        Rgba pixel, levels;
    } cases[] = {
        {{200, 200, 200, 255}, {15, 15, 15, 15}},  // distances 51, 9, 36, 27
        {{128, 0, 0, 255}, {15, 0, 0, 15}},        // distances 23, 37, 8, 7
        {{100, 100, 100, 255}, {0, 0, 0, 15}},    {{0, 0, 0, 0}, {0, 0, 0, 0}},
        {{255, 255, 0, 0}, {0, 0, 0, 0}},       // 30 from entries 0, 1 and 3
        {{0, 0, 255, 255}, {0, 0, 0, 15}},      // distances 30, 30, 15, 30
        {{255, 0, 255, 41}, {15, 15, 15, 15}},  // 27 from entries 1 and 3
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mapped(f.subtitle, c.pixel), c.levels)
            << int{c.pixel.r} << " " << int{c.pixel.g} << " " << int{c.pixel.b} << " "
            << int{c.pixel.a};
    }
}

// mapPixel answers from a table made with the palette; it must agree with the nearest-entry rule
// for every pixel of levels (each value 16 l has level l), ties included, and before the palette
// is made every pixel is entry 0, as all four entries are then 0.
TEST(VOSubtitle, MapPixelAgreesWithTheNearestEntryRuleForEveryLevel) {
    SubtitleFixture f;
    // The first pass runs before any picture was requested, the second after the palette was made.
    for (int pass = 0; pass < 2; ++pass) {
        if (pass == 1) {
            ASSERT_NE(f.subtitle.getPicture(0.0, nullptr), nullptr);
        }
        const std::array<Rgba, 4> palette = paletteOf(f.subtitle);
        int mismatches = 0;
        for (int index = 0; index < 16 * 16 * 16 * 16; ++index) {
            // The index packs four levels of four bits each, red lowest, so counting to 65536
            // visits each combination once. The last shift needs no mask because nothing lies
            // above it.
            const uint8_t levels[4] = {
                static_cast<uint8_t>(index & 15), static_cast<uint8_t>(index >> 4 & 15),
                static_cast<uint8_t>(index >> 8 & 15), static_cast<uint8_t>(index >> 12)};
            int best = 0;
            // Above the largest possible distance, 4 x 15 = 60, so entry 0 is accepted at first.
            int bestDistance = 1000;
            for (int i = 0; i < 4; ++i) {
                const Rgba& e = palette[static_cast<size_t>(i)];
                const int distance = std::abs(e.r - levels[0]) + std::abs(e.g - levels[1]) +
                                     std::abs(e.b - levels[2]) + std::abs(e.a - levels[3]);
                // A strict comparison keeps the earlier entry on a tie, which is the rule being
                // checked.
                if (distance < bestDistance) {
                    best = i;
                    bestDistance = distance;
                }
            }
            // 16 times a level lies exactly on that level, so the conversion inside mapPixel()
            // returns the level the loop started from.
            const Rgba pixel{
                static_cast<uint8_t>(16 * levels[0]), static_cast<uint8_t>(16 * levels[1]),
                static_cast<uint8_t>(16 * levels[2]), static_cast<uint8_t>(16 * levels[3])};
            if (mapped(f.subtitle, pixel) != palette[static_cast<size_t>(best)] &&
                ++mismatches <= 5) {
                ADD_FAILURE() << "pass " << pass << ", levels " << int{levels[0]} << " "
                              << int{levels[1]} << " " << int{levels[2]} << " " << int{levels[3]};
            }
        }
        EXPECT_EQ(mismatches, 0) << "pass " << pass;
    }
}

TEST(VOSubtitle, EqualCountsPutTheLargerKeyFirst) {
    TestGraph graph;
    // 8 x 5 = 40 pixels, exactly the two runs of 20, so the counts are a true tie.
    graph.add<SpyNode>(u"in", 8, 5, listed(repeated({{20, kBlue}, {20, kRed}}), 8));
    VOSubtitle& subtitle = graph.add<VOSubtitle>(u"subtitle");
    setReference(subtitle, u"input", u"in");
    ASSERT_NE(subtitle.getPicture(0.0, nullptr), nullptr);
    // Blue has the larger key and comes first. There is no third colour, so the last entry stays
    // zero.
    const std::array<Rgba, 4> expected = {Rgba{0, 0, 0, 0}, Rgba{0, 0, 15, 15}, Rgba{15, 0, 0, 15},
                                          Rgba{0, 0, 0, 0}};
    EXPECT_EQ(paletteOf(subtitle), expected);
}

// Pixels with an alpha of 40 or less are not counted.
TEST(VOSubtitle, NearlyTransparentPixelsAreNotCounted) {
    // In the last case 30 red pixels at alpha 40 lose to a single green one at alpha 41, whose
    // alpha becomes level 3. A picture without counted pixels, or without pixels at all, still
    // comes back, with a palette of zeros.
    struct Case {
        const char* what;
        uint32_t width, height;
        std::vector<Rgba> pixels;
        std::array<Rgba, 4> palette;
    } cases[] = {
        {"transparent", 4, 4, repeated({{16, {255, 255, 255, 0}}}), {}},
        {"no pixels", 0, 0, {}, {}},
        {"alpha 40 against 41",
         8,
         4,
         repeated({{30, {255, 0, 0, 40}}, {1, {0, 255, 0, 41}}}),
         {Rgba{}, Rgba{0, 15, 0, 3}, Rgba{}, Rgba{}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestGraph graph;
        graph.add<SpyNode>(u"in", c.width, c.height, listed(c.pixels, c.width));
        VOSubtitle& subtitle = graph.add<VOSubtitle>(u"subtitle");
        setReference(subtitle, u"input", u"in");
        ASSERT_NE(subtitle.getPicture(0.0, nullptr), nullptr);
        EXPECT_EQ(paletteOf(subtitle), c.palette);
    }
    // With an all-zero palette every pixel becomes transparent black.
    TestGraph graph;
    graph.add<SpyNode>(u"in", 2, 2, listed({}, 2));
    VOSubtitle& subtitle = graph.add<VOSubtitle>(u"subtitle");
    setReference(subtitle, u"input", u"in");
    // Called for its effect: this request is what runs the palette pass.
    subtitle.getPicture(0.0, nullptr);
    for (const Rgba& p : {kWhite, kRed, Rgba{9, 200, 100, 128}}) {
        EXPECT_EQ(mapped(subtitle, p), kTransparent);
    }
}

// Later pictures, also after cleanup, are mapped with the first picture's palette.
TEST(VOSubtitle, ThePaletteIsComputedOnceInTheNodesLife) {
    SubtitleFixture f;
    ASSERT_NE(f.subtitle.getPicture(0.0, nullptr), nullptr);
    const std::array<Rgba, 4> palette = paletteOf(f.subtitle);
    // Switched after the palette was made, so the pictures below come from an input whose colours
    // had no part in it.
    setReference(f.subtitle, u"input", u"later");
    // The second round follows a cleanup(), which must not discard the palette.
    for (int round = 0; round < 2; ++round) {
        Picture* picture = f.subtitle.getPicture(1.0, nullptr);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(paletteOf(f.subtitle), palette);
        // Blue and green become opaque black, 15 away against 30 for the other entries, because
        // the first picture contained neither colour. A palette taken from this input would give
        // other results.
        const Rgba expected[] = {
            {15, 15, 15, 15}, {15, 0, 0, 15}, {0, 0, 0, 15}, {0, 0, 0, 0},
            {0, 0, 0, 0},     {0, 0, 0, 15},  {0, 0, 0, 15}, {15, 15, 15, 15},
        };
        for (uint32_t x = 0; x < 8; ++x) {
            EXPECT_EQ(pixelOf(*picture, x, 0), expected[x]) << "column " << x;
        }
        f.subtitle.cleanup();
        EXPECT_FALSE(f.subtitle.needsCleanup());
    }
}

TEST(VOSubtitle, ANullOutputCountsAsZeroAndIsNotWritten) {
    SubtitleFixture f;
    Picture* picture = f.subtitle.getPicture(0.0, nullptr);
    ASSERT_NE(picture, nullptr);
    // Red pixel (255, 0, 0, 255) at (10, 7). Without its alpha it is (15, 0, 0, 0) in levels:
    // 15 from entries 0 and 3, so entry 0; with it, entry 3.
    EXPECT_EQ(pixelOf(*picture, 10, 7), (Rgba{15, 0, 0, 15}));
    Rgba p{kUntouched, kUntouched, kUntouched, kUntouched};
    // A missing alpha output changes the choice of entry as well as what is written: the tie goes
    // to entry 0, so red comes out as 0 and not 15.
    picture->getPixel(10, 7, &p.r, &p.g, &p.b, nullptr);
    EXPECT_EQ(p, (Rgba{0, 0, 0, kUntouched}));
    uint8_t red = kUntouched;
    // Here the input channels are passed by value, so leaving out outputs does not affect the
    // match and red keeps its 15.
    f.subtitle.mapPixel(255, 0, 0, 255, &red, nullptr, nullptr, nullptr);
    EXPECT_EQ(red, 15);
    picture->getPixel(10, 7, nullptr, nullptr, nullptr, nullptr);
    Rgba colour{kUntouched, kUntouched, kUntouched, kUntouched};
    f.subtitle.getColor1(&colour.r, nullptr, &colour.b, nullptr);
    EXPECT_EQ(colour, (Rgba{15, kUntouched, 15, kUntouched}));
}

// The picture reports its input picture's size and answers every position as the input does.
TEST(VOSubtitle, ThePictureHasItsInputsSize) {
    SubtitleFixture f;
    Picture* picture = f.subtitle.getPicture(0.0, nullptr);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->getWidth(), 20u);
    EXPECT_EQ(picture->getHeight(), 10u);
    TestGraph graph;
    graph.add<SpyNode>(u"in", 3, 2, [](uint32_t, uint32_t) { return kWhite; });
    VOSubtitle& subtitle = graph.add<VOSubtitle>(u"subtitle");
    setReference(subtitle, u"input", u"in");
    Picture* small = subtitle.getPicture(0.0, nullptr);
    ASSERT_NE(small, nullptr);
    EXPECT_EQ(small->getWidth(), 3u);
    EXPECT_EQ(small->getHeight(), 2u);
    // Position (50, 50) lies outside the 3 x 2 picture. It is passed on without a bounds check,
    // and this input answers white everywhere.
    EXPECT_EQ(pixelOf(*small, 50, 50), (Rgba{15, 15, 15, 15}));
}

TEST(VOSubtitle, ThePalettePassReadsEveryPixelOfTheFirstPictureOnce) {
    // One counter per pixel, declared before the graph because the input's function keeps
    // references to these locals.
    std::vector<int> reads(6 * 4, 0);
    int outside = 0;
    TestGraph graph;
    graph.add<SpyNode>(u"in", 6, 4, [&](uint32_t x, uint32_t y) {
        if (x < 6 && y < 4) {
            ++reads[y * 6 + x];
        } else {
            ++outside;
        }
        return kWhite;
    });
    VOSubtitle& subtitle = graph.add<VOSubtitle>(u"subtitle");
    setReference(subtitle, u"input", u"in");
    ASSERT_NE(subtitle.getPicture(0.0, nullptr), nullptr);
    EXPECT_EQ(reads, std::vector<int>(6 * 4, 1));
    // Reads outside the picture are counted apart, since they would index past the counters.
    EXPECT_EQ(outside, 0);
    ASSERT_NE(subtitle.getPicture(1.0, nullptr), nullptr);
    EXPECT_EQ(reads, std::vector<int>(6 * 4, 1));  // not read again for a later picture
}

// A picture that claims 2^32 - 1 pixels on a side is not read whole (that pass would never end):
// the palette comes from an even grid of 4096 × 4096 positions over it.
TEST(VOSubtitle, AHugeFirstPictureIsReadOnAnEvenGrid) {
    uint64_t reads = 0;
    uint32_t largestX = 0;
    uint32_t largestY = 0;
    TestGraph graph;
    // Both sides exceed 4096, so both axes have to be thinned out.
    graph.add<SpyNode>(u"in", UINT32_MAX, 5000, [&](uint32_t x, uint32_t y) {
        ++reads;
        largestX = std::max(largestX, x);
        largestY = std::max(largestY, y);
        // The colour changes at the middle column, so a pass that covered only the left part would
        // find red alone.
        return x < UINT32_MAX / 2 ? kRed : kBlue;
    });
    VOSubtitle& subtitle = graph.add<VOSubtitle>(u"subtitle");
    setReference(subtitle, u"input", u"in");
    Picture* picture = subtitle.getPicture(0.0, nullptr);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(reads, uint64_t{4096} * 4096);
    // The last grid column should lie about one step, UINT32_MAX / 4096, before the right edge. A
    // grid bunched at the left would fall short.
    EXPECT_GT(largestX, UINT32_MAX - UINT32_MAX / 4096 - 2);
    // The step here is 5000 / 4096 = 1.22 rows, and the last sample is near 4095 x 1.22 = 4998. A
    // step cut down to 1 would end at row 4095 and miss the bottom.
    EXPECT_GT(largestY, 5000u - 5000u / 4096 - 2);
    EXPECT_EQ(picture->getWidth(), UINT32_MAX);
    const std::array<Rgba, 4> palette = paletteOf(subtitle);
    // Only alpha is compared, so the test does not depend on which half has the higher count. A
    // colour that was missed would leave a zero entry with alpha 0.
    EXPECT_EQ(palette[1].a, 15);  // both halves' colours were counted
    EXPECT_EQ(palette[2].a, 15);
}

TEST(VOSubtitle, AnInputWithoutAPictureLeavesThePalettePending) {
    SubtitleFixture f;
    f.first.givesNone = true;
    EXPECT_EQ(f.subtitle.getPicture(0.0, nullptr), nullptr);
    EXPECT_FALSE(f.subtitle.needsCleanup());
    // A request that yields no picture must not use up the single palette pass; the palette stays
    // zero until a picture arrives.
    EXPECT_EQ(paletteOf(f.subtitle), (std::array<Rgba, 4>{}));
    f.first.givesNone = false;
    ASSERT_NE(f.subtitle.getPicture(0.0, nullptr), nullptr);
    EXPECT_EQ(paletteOf(f.subtitle)[1], (Rgba{15, 15, 15, 15}));
}

// Every request makes a picture of its own from the input's picture at the same time; an offered
// picture is not used and the input is offered none.
TEST(VOSubtitle, AsksTheInputAtTheSameTimeOfferingNone) {
    SubtitleFixture f;
    Picture* first = f.subtitle.getPicture(0.5, nullptr);
    Picture* second = f.subtitle.getPicture(1.5, first);
    ASSERT_NE(first, second);
    // The palette pass must not cost an extra request: two pictures mean two requests to the
    // input.
    ASSERT_EQ(f.first.requests.size(), 2u);
    EXPECT_EQ(f.first.requests[0].timestamp, 0.5);
    EXPECT_EQ(f.first.requests[1].timestamp, 1.5);
    EXPECT_EQ(f.first.requests[1].offered, nullptr);
}

TEST(VOSubtitle, DurationNoInputAndCycles) {
    SubtitleFixture f;
    f.first.duration = 6.0;
    EXPECT_EQ(f.subtitle.getDuration(), 6.0);

    TestGraph graph;
    VOSubtitle& alone = graph.add<VOSubtitle>(u"alone");
    // Asked before any reference has been set.
    EXPECT_EQ(alone.getPicture(0.0, nullptr), nullptr);
    EXPECT_EQ(alone.getDuration(), 0.0);
    VOSubtitle& loop = graph.add<VOSubtitle>(u"loop");
    // The node is its own input, so the request has to stop at the cycle.
    setReference(loop, u"input", u"loop");
    EXPECT_EQ(loop.getPicture(0.0, nullptr), nullptr);
    EXPECT_EQ(loop.getDuration(), 0.0);
    EXPECT_FALSE(loop.needsCleanup());
    EXPECT_EQ(loop.getImplGuid(), std::string(VOSubtitle::kImplGuid));
}

// Counts are not held in 32 bits: more than 2^31 pixels of one colour still rank by their
// true number.
TEST(ColourHistogram, CountsBeyondThirtyTwoBitsRankTrue) {
    // The true order is red, green, blue. Cut to 32 unsigned bits, red would count 5 and fall
    // behind blue's 10; as signed 32-bit counts, green would be negative and come last.
    movfx::ColourHistogram histogram;
    histogram.add(15, 0, 0, 15, (uint64_t{1} << 32) + 5);  // 5 in 32 bits
    histogram.add(0, 15, 0, 15, uint64_t{3} << 30);        // negative as a signed 32-bit count
    histogram.add(0, 0, 15, 15, 10);
    const std::array<uint32_t, 4> palette = histogram.palette();
    // Entry 0 stays reserved for the zero colour even when there are colours enough to rank.
    EXPECT_EQ(palette[0], 0u);
    EXPECT_EQ(palette[1], movfx::colourKey(15, 0, 0, 15));
    EXPECT_EQ(palette[2], movfx::colourKey(0, 15, 0, 15));
    EXPECT_EQ(palette[3], movfx::colourKey(0, 0, 15, 15));
}

}  // namespace
