// VODissolve in-process: the mix at its ends and its middle, transparent and missing sides, the
// dip through a colour and the strings that give none, rows held to getPixel.
#include "media/VODissolve.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tests/combinations/CombinationTestSupport.h"
#include "tests/support/RowCheck.h"
#include "tests/support/TestNodes.h"

namespace {

using namespace movfx::test;

const Rgba kRed{255, 0, 0, 255};
const Rgba kBlue{0, 0, 255, 255};

// `colour` within width × height, transparent black outside, as a picture of that size answers.
FunctionPicture::Function within(uint32_t width, uint32_t height, Rgba colour) {
    return [=](uint32_t x, uint32_t y) { return x < width && y < height ? colour : Rgba{}; };
}

// An initial and a final node, and a dissolve over 1 second, so that a timestamp is the
// progress.
struct DissolveGraph {
    DissolveGraph(uint32_t initialWidth, uint32_t initialHeight,
                  FunctionPicture::Function initialPixels, uint32_t finalWidth,
                  uint32_t finalHeight, FunctionPicture::Function finalPixels)
        : initial(graph.add<SpyNode>(u"initial", initialWidth, initialHeight,
                                     std::move(initialPixels))),
          final(graph.add<SpyNode>(u"final", finalWidth, finalHeight, std::move(finalPixels))) {
        dissolve = addOwned<VODissolve>(graph, u"dissolve");
        setReference(*dissolve, u"initial", u"initial");
        setReference(*dissolve, u"final", u"final");
        setDecimal(*dissolve, u"duration", 1.0);
    }
    // Opaque red to opaque blue, 2 × 2 each.
    DissolveGraph() : DissolveGraph(2, 2, solid(kRed), 2, 2, solid(kBlue)) {}

    Rgba at(double progress, uint32_t x = 0, uint32_t y = 0) {
        Picture* picture = dissolve->getPicture(progress, nullptr);
        EXPECT_NE(picture, nullptr);
        if (picture == nullptr) {
            return {};
        }
        const Rgba pixel = pixelOf(*picture, x, y);
        dissolve->releasePicture(picture);
        return pixel;
    }

    TestGraph graph;
    SpyNode& initial;
    SpyNode& final;
    std::unique_ptr<VODissolve> dissolve;
};

// Weights are the progress × 256, rounded; opaque channels (c1 × (256 − w) + c2 × w + 128) ÷ 256.
TEST(VODissolve, MixesTwoOpaquePicturesWithoutDarkening) {
    struct Case {
        double progress;
        Rgba expected;
    } cases[] = {
        {0, kRed},
        {0.25, {191, 0, 64, 255}},
        {0.3, {178, 0, 77, 255}},  // 76.8 rounds to 77 (truncated, 76 gives {179, 0, 76})
        {0.5, {128, 0, 128, 255}},
        {0.75, {64, 0, 191, 255}},
        {1, kBlue},
        {-1, kRed},  // the progress is clamped
        {3, kBlue},
    };
    DissolveGraph g;
    for (const Case& c : cases) {
        EXPECT_EQ(g.at(c.progress), c.expected) << "progress " << c.progress;
    }
}

// A transparent side lends no colour, only its transparency; where neither picture reaches,
// transparent black.
TEST(VODissolve, TransparentAndMissingSidesLendNoColour) {
    DissolveGraph g(2, 2, solid({0, 0, 0, 0}), 4, 1, within(4, 1, kBlue));
    EXPECT_EQ(g.at(0.5, 0, 0), (Rgba{0, 0, 255, 128}));
    EXPECT_EQ(g.at(0.5, 3, 0), (Rgba{0, 0, 255, 128}));  // outside the initial picture
    EXPECT_EQ(g.at(0.5, 3, 1), (Rgba{0, 0, 0, 0}));      // outside both
    EXPECT_EQ(g.at(1.0, 0, 0), kBlue);

    // Half-transparent red over opaque blue: alpha the mean, colour weighted by alpha.
    DissolveGraph half(1, 1, solid({255, 0, 0, 128}), 1, 1, solid(kBlue));
    // alpha (128 × 128 + 255 × 128 + 128) ÷ 256 = 192; red 255 × 128 × 128 ÷ 49024 = 85.2.
    EXPECT_EQ(half.at(0.5), (Rgba{85, 0, 170, 192}));

    // Without a final node the initial fades to transparent, keeping its colour.
    DissolveGraph lone;
    setReference(*lone.dissolve, u"final", u"nobody");
    EXPECT_EQ(lone.at(0.5), (Rgba{255, 0, 0, 128}));
}

// The first half mixes the initial picture into the colour, the second the colour into the
// final picture; the middle is the colour alone.
TEST(VODissolve, DipsThroughTheViaColour) {
    struct Case {
        double progress;
        Rgba expected;
    } cases[] = {
        {0, kRed},
        {0.25, {128, 128, 64, 255}},
        {0.3, {102, 153, 77, 255}},  // share 0.6, weight 153.6 rounded to 154
        {0.5, {0, 255, 128, 255}},
        {0.75, {0, 128, 192, 255}},
        {1, kBlue},
    };
    DissolveGraph g;
    setString(*g.dissolve, u"via", u"#00fF80");
    for (const Case& c : cases) {
        EXPECT_EQ(g.at(c.progress), c.expected) << "progress " << c.progress;
    }
    // The dip's colour covers the whole picture, outside the inputs too.
    DissolveGraph small(1, 1, within(1, 1, kRed), 2, 2, within(2, 2, kBlue));
    setString(*small.dissolve, u"via", u"#000000");
    EXPECT_EQ(small.at(0.5, 1, 1), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(small.at(0.25, 1, 1), (Rgba{0, 0, 0, 128}));  // the initial's transparency
}

TEST(VODissolve, OnlyAnOpaqueColourStringNamesAColour) {
    using movfx::media::parseDipColour;
    const std::optional<movfx::media::DipColour> colour = parseDipColour(u"#1a2B3c");
    ASSERT_TRUE(colour);
    EXPECT_EQ(colour->red, 0x1A);
    EXPECT_EQ(colour->green, 0x2B);
    EXPECT_EQ(colour->blue, 0x3C);
    const std::optional<movfx::media::DipColour> navy = parseDipColour(u"Navy");
    ASSERT_TRUE(navy);
    EXPECT_EQ((std::vector<int>{navy->red, navy->green, navy->blue}),
              (std::vector<int>{0, 0, 0x80}));
    for (const char16_t* text : {u"", u"000000", u"#12345", u"#1234567", u"#12345G", u"#-12345",
                                 u"rde", u" #123456", u"#12345680", u"transparent"}) {
        EXPECT_FALSE(parseDipColour(text))
            << std::string(text, text + std::char_traits<char16_t>::length(text));
    }
    // Such a "via" gives the plain mix, as no "via" does.
    DissolveGraph g;
    setString(*g.dissolve, u"via", u"#12345G");
    EXPECT_EQ(g.at(0.5), (Rgba{128, 0, 128, 255}));
    setInteger(*g.dissolve, u"via", 0);
    EXPECT_EQ(g.at(0.5), (Rgba{128, 0, 128, 255}));
}

TEST(VODissolve, RowsHoldTheBytesOfGetPixel) {
    // Pixels that change everywhere, alpha included, on pictures of different sizes.
    const auto varied = [](uint8_t tag, uint32_t width, uint32_t height) {
        return [=](uint32_t x, uint32_t y) {
            if (x >= width || y >= height) {
                return Rgba{};
            }
            return Rgba{static_cast<uint8_t>(x * 37 + tag), static_cast<uint8_t>(y * 11), tag,
                        static_cast<uint8_t>((x * 53 + y * 29 + tag) & 0xFF)};
        };
    };
    for (const char16_t* via : {u"", u"#336699"}) {
        for (const double progress : {0.0, 0.3, 0.5, 0.7, 1.0}) {
            SCOPED_TRACE(testing::Message() << "progress " << progress);
            DissolveGraph g(70, 3, varied(5, 70, 3), 9, 5, varied(200, 9, 5));
            setString(*g.dissolve, u"via", via);
            Picture* picture = g.dissolve->getPicture(progress, nullptr);
            ASSERT_NE(picture, nullptr);
            expectRowsKept(*picture, {8, 9, 69}, {2, 3});
            g.dissolve->releasePicture(picture);
        }
    }
}

}  // namespace
