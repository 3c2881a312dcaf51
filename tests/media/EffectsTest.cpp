// The media module's effect filters and gradient in-process: a blur of a one-pixel checkerboard
// is flat grey inside, a key makes its own colour transparent and keeps its opposite, an identity
// LUT gives the input's bytes and an inverting one their inverse, neutral colour settings change
// nothing; a malformed .cube file is refused with its line; every effect over pictures of 1 × 1
// and 16384 × 1; rows held to getPixel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "media/CubeFile.h"
#include "media/VOBlur.h"
#include "media/VOChromaKey.h"
#include "media/VOColorAdjust.h"
#include "media/VOGradient.h"
#include "media/VOIris.h"
#include "media/VOLut.h"
#include "media/VOPush.h"
#include "media/VOWipe.h"
#include "tests/combinations/CombinationTestSupport.h"
#include "tests/support/RowCheck.h"
#include "tests/support/TestNodes.h"

namespace {

using namespace movfx::test;
namespace fs = std::filesystem;

// An input of a given size and pixels, and a filter over it.
template <class Filter>
struct FilterGraph {
    // The spy node goes into the graph first, under the name "input", and the filter is then
    // pointed at it by that name. The filter is created last and kept by this struct, so a test
    // can set its parameters before asking for a picture.
    FilterGraph(uint32_t width, uint32_t height, FunctionPicture::Function pixels)
        : input(graph.add<SpyNode>(u"input", width, height, std::move(pixels))) {
        node = addOwned<Filter>(graph, u"filter");
        setReference(*node, u"input", u"input");
    }

    // Every pixel of the filter's picture, read by rows.
    std::vector<Rgba> picture() {
        // Returns an empty vector when the filter gives no picture, so a test that indexes the
        // result has to check its size or use at(). The null check is an EXPECT and a return
        // because gtest's ASSERT macros work only in functions that return void.
        std::vector<Rgba> pixels;
        Picture* picture = node->getPicture(0.0, nullptr);
        EXPECT_NE(picture, nullptr);
        if (picture == nullptr) {
            return pixels;
        }
        const movfx::RowReader rows(picture);
        const uint32_t width = picture->getWidth();
        // The product is taken in size_t, so a large picture does not overflow 32 bits.
        pixels.resize(size_t{width} * picture->getHeight());
        for (uint32_t y = 0; y < picture->getHeight(); ++y) {
            // The reader gets the address of the row's first byte and writes four bytes a pixel
            // across the row. This rests on Rgba being r, g, b, a in consecutive bytes with no
            // padding.
            rows.read(0, y, width, &pixels[size_t{y} * width].r);
        }
        // The picture is given back after the last row is read; from here on the pixels live in
        // the vector.
        node->releasePicture(picture);
        return pixels;
    }

    // The order of these members matters. The graph is built before the input reference that is
    // taken from it, and the node, declared last, is destroyed before the graph that holds its
    // input.
    TestGraph graph;
    SpyNode& input;
    std::unique_ptr<Filter> node;
};

// Many colours, alpha included: red across, green down, blue and alpha mixed from both.
Rgba manyColours(uint32_t x, uint32_t y) {
    // The casts wrap at 256, so red repeats every 256 pixels along a long row. At (10, 20) blue is
    // 70 + 260 = 330, wrapped to 74, and alpha is 255 - (200 & 127) = 183. Alpha stays from 128 to
    // 255, so no pixel of this picture is transparent.
    return {static_cast<uint8_t>(x), static_cast<uint8_t>(y), static_cast<uint8_t>(x * 7 + y * 13),
            static_cast<uint8_t>(255 - ((x * y) & 0x7F))};
}

TEST(VOBlur, AOnePixelCheckerboardIsFlatGreyInside) {
    for (const double radius : {1.5, 3.0, 8.0}) {
        SCOPED_TRACE(testing::Message() << "radius " << radius);
        // Inside: beyond the kernel's reach of the edges, where the edge pixels stand in.
        const auto margin = static_cast<uint32_t>(std::ceil(3 * radius));
        // The margin is added on both sides, so the checked part is 48 x 40 at each radius. Radius
        // 1.5 gives a margin of ceil(4.5) = 5 and a picture of 58 x 50; radius 8 gives 24 and 96 x
        // 88.
        FilterGraph<VOBlur> g(48 + 2 * margin, 40 + 2 * margin, [](uint32_t x, uint32_t y) {
            const uint8_t v = (x + y) % 2 == 0 ? 255 : 0;
            return Rgba{v, v, v, 255};
        });
        setDecimal(*g.node, u"radius", radius);
        const std::vector<Rgba> pixels = g.picture();
        const uint32_t width = 48 + 2 * margin;
        ASSERT_EQ(pixels.size(), size_t{width} * (40 + 2 * margin));
        // Started at the opposite ends of the range, so the first pixel checked replaces both.
        int low = 255, high = 0;
        for (uint32_t y = margin; y < 40 + margin; ++y) {
            for (uint32_t x = margin; x < 48 + margin; ++x) {
                const Rgba p = pixels[y * width + x];
                EXPECT_TRUE(p.r == p.g && p.g == p.b && p.a == 255) << x << ", " << y;
                // The template argument is spelled out because low is an int and p.r a byte, from
                // which std::min could not deduce one type.
                low = std::min<int>(low, p.r);
                high = std::max<int>(high, p.r);
            }
        }
        // The mean of 0 and 255 is 127.5: either side of it, and no pattern left.
        EXPECT_GE(low, 127);
        EXPECT_LE(high, 128);
    }
}

// Row threads read bands of one picture at once, sharing the rows of the pass across: the
// bytes are those of one thread reading the rows in order.
TEST(VOBlur, ThreadsReadingBandsAtOnceSeeTheBytesOfOneThread) {
    // The height is a whole number of bands, 96 = 24 x 4, so the inner loop below never runs past
    // the last row.
    constexpr uint32_t kWidth = 300, kHeight = 96, kBand = 4;
    FilterGraph<VOBlur> g(kWidth, kHeight, manyColours);
    setDecimal(*g.node, u"radius", 6.0);
    // The reference bytes are read in full, and their picture released, before the shared picture
    // is asked for. The threaded read is therefore compared with a finished one.
    const std::vector<Rgba> alone = g.picture();
    ASSERT_EQ(alone.size(), size_t{kWidth} * kHeight);
    Picture* picture = g.node->getPicture(0.0, nullptr);
    ASSERT_NE(picture, nullptr);
    std::vector<Rgba> together(alone.size());
    // One reader serves all four threads, so this also holds concurrent reads through a single
    // RowReader.
    const movfx::RowReader rows(picture);
    std::vector<std::thread> threads;
    for (uint32_t t = 0; t < 4; ++t) {
        // The thread's number is captured by value, since the loop changes t while earlier threads
        // are still running.
        threads.emplace_back([&, t] {
            // Bands are dealt out in turn: thread 1 reads bands 1, 5, 9 and so on, which are rows
            // 4 to 7, 20 to 23, 36 to 39. Neighbouring bands thus belong to different threads, and
            // a blur of radius 6 needs input rows from across the band borders. No two threads
            // write the same row of the result, so it needs no lock.
            for (uint32_t band = t; band * kBand < kHeight; band += 4) {
                for (uint32_t y = band * kBand; y < (band + 1) * kBand; ++y) {
                    rows.read(0, y, kWidth, &together[size_t{y} * kWidth].r);
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        // The threads use the reader, the picture and the vector by reference, so they must all
        // have ended before the picture is released and the bytes are compared.
        thread.join();
    }
    g.node->releasePicture(picture);
    EXPECT_TRUE(together == alone);
}

// A flat colour stays itself to its edges (the edge pixels stand in past them); a transparent
// neighbour lends only its transparency, not its black; a radius of 0 passes the bytes on.
TEST(VOBlur, KeepsFlatColoursAndLendsNoColourFromTransparency) {
    FilterGraph<VOBlur> flat(20, 9, solid({10, 200, 90, 255}));
    setDecimal(*flat.node, u"radius", 5.0);
    for (const Rgba& p : flat.picture()) {
        ASSERT_EQ(p, (Rgba{10, 200, 90, 255}));
    }
    // The right half is transparent black. A blur that averaged colour without regard to alpha
    // would darken the red near the border at x = 10.
    FilterGraph<VOBlur> half(20, 4, [](uint32_t x, uint32_t) {
        return x < 10 ? Rgba{255, 0, 0, 255} : Rgba{};
    });
    setDecimal(*half.node, u"radius", 3.0);
    const std::vector<Rgba> pixels = half.picture();
    for (uint32_t x = 0; x < 20; ++x) {
        const Rgba p = pixels[x];
        if (p.a > 0) {
            // Alpha is set to 0 on both sides, so the colour alone is compared. Pixels that come
            // out fully transparent are passed over above, as they have no visible colour to hold.
            EXPECT_EQ((Rgba{p.r, p.g, p.b, 0}), (Rgba{255, 0, 0, 0})) << x;
        }
    }
    EXPECT_LT(pixels[12].a, pixels[8].a);  // it does fade across the edge
    FilterGraph<VOBlur> none(30, 20, manyColours);
    setDecimal(*none.node, u"radius", 0.0);
    const std::vector<Rgba> kept = none.picture();
    // The index is turned back into a position by the picture's width of 30: pixel 65 is x = 5, y
    // = 2.
    for (uint32_t i = 0; i < kept.size(); ++i) {
        ASSERT_EQ(kept[i], manyColours(i % 30, i / 30)) << i;
    }
}

TEST(VOChromaKey, TheKeyColourIsTransparentAndItsOppositeOpaque) {
    // Each opposite is 255 minus the key in every channel: 32, 176, 64 gives 223, 79, 191. The
    // second key is written in lower-case digits, so both cases of hexadecimal are read.
    struct Case {
        const char16_t* key;
        Rgba keyColour, opposite;
    } cases[] = {
        {u"#00FF00", {0, 255, 0, 255}, {255, 0, 255, 255}},
        {u"#0000ff", {0, 0, 255, 255}, {255, 255, 0, 255}},
        {u"#20B040", {32, 176, 64, 255}, {223, 79, 191, 255}},
    };
    for (const Case& c : cases) {
        for (const double spill : {0.0, 1.0}) {
            SCOPED_TRACE(testing::Message() << "spill " << spill);
            // Key and opposite sit side by side in one picture, so the same settings have to
            // remove the one and keep the other.
            FilterGraph<VOChromaKey> g(
                2, 1, [&c](uint32_t x, uint32_t) { return x == 0 ? c.keyColour : c.opposite; });
            setString(*g.node, u"key-color", c.key);
            setDecimal(*g.node, u"spill", spill);
            const std::vector<Rgba> pixels = g.picture();
            ASSERT_EQ(pixels.size(), 2u);
            // All four bytes are zero, not alpha alone: the key's colour must not stay behind in a
            // transparent pixel.
            EXPECT_EQ(pixels[0], Rgba{});
            // Its chroma lies opposite the key's: no spill to take either.
            EXPECT_EQ(pixels[1], c.opposite);
        }
    }
}

// Green spilled on a grey pixel: taken out, the pixel is near grey again and stays opaque; a
// pixel between tolerance and tolerance + softness is partly transparent.
TEST(VOChromaKey, SpillIsTakenOutAndTheSoftnessFades) {
    // Green stands 50 levels above the equal red and blue. No key-color is set here, so the result
    // rests on the node's default key.
    FilterGraph<VOChromaKey> g(1, 1, solid({120, 170, 120, 255}));
    setDecimal(*g.node, u"tolerance", 0.05);
    // With no softness there is no band of partial alpha beyond the tolerance, so a pixel outside
    // the small tolerance is expected fully opaque.
    setDecimal(*g.node, u"softness", 0.0);
    setDecimal(*g.node, u"spill", 1.0);
    // at() throws on an empty result, so a missing picture fails the test instead of reading
    // outside the vector.
    const Rgba p = g.picture().at(0);
    EXPECT_EQ(p.a, 255);
    EXPECT_LE(std::abs(p.g - p.r), 2);
    EXPECT_LE(std::abs(p.g - p.b), 2);

    // A tolerance of 0 and a softness of 1 spread the fade over a wide range. This green, paler
    // than a pure one, must land strictly inside it, neither removed nor fully kept.
    FilterGraph<VOChromaKey> soft(1, 1, solid({60, 200, 60, 255}));
    setDecimal(*soft.node, u"tolerance", 0.0);
    setDecimal(*soft.node, u"softness", 1.0);
    const Rgba faded = soft.picture().at(0);
    EXPECT_GT(faded.a, 0);
    EXPECT_LT(faded.a, 255);
}

TEST(VOColorAdjust, NeutralSettingsKeepTheBytesAndEachSettingMovesTheLevels) {
    // Nothing is set on this node, so the test also holds that the defaults are the neutral
    // values.
    FilterGraph<VOColorAdjust> neutral(64, 64, manyColours);
    const std::vector<Rgba> pixels = neutral.picture();
    for (uint32_t i = 0; i < pixels.size(); ++i) {
        ASSERT_EQ(pixels[i], manyColours(i % 64, i / 64)) << i;
    }
    // Brightness adds its value times 255 and clamps: at -0.5, 200 gives 72.5, rounded to 73, 90
    // falls below 0 and becomes 0, and 255 gives 127.5, rounded to 128. Contrast turns about the
    // middle, so at 0 all levels meet at 127.5, written as 128. In each case the alpha comes out
    // as it went in, as the 200 in the first one shows.
    struct Case {
        const char16_t* name;
        double value;
        Rgba in, out;
    } cases[] = {
        {u"contrast", 0.0, {0, 90, 255, 200}, {128, 128, 128, 200}},
        // 1.5 × c − 63.75
        {u"contrast", 1.5, {20, 100, 200, 255}, {0, 86, 236, 255}},
        {u"brightness", 1.0, {0, 90, 255, 255}, {255, 255, 255, 255}},
        {u"brightness", -0.5, {200, 90, 255, 255}, {73, 0, 128, 255}},
        // (64 / 255)^(1/2) × 255 = 127.75
        {u"gamma", 2.0, {64, 0, 255, 255}, {128, 0, 255, 255}},
        // Grey at the luma: (54 × 255 + 128) >> 8 = 54.
        {u"saturation", 0.0, {255, 0, 0, 255}, {54, 54, 54, 255}},
        // Luma 136; 136 + (c − 136) × 2, rounded down in 1/256ths.
        {u"saturation", 2.0, {100, 150, 100, 255}, {64, 164, 64, 255}},
    };
    for (const Case& c : cases) {
        // The name is narrowed one character at a time for the message, which is right for ASCII
        // names such as these.
        SCOPED_TRACE(testing::Message()
                     << std::string(c.name, c.name + std::char_traits<char16_t>::length(c.name))
                     << " " << c.value);
        // A new graph for each case, so that one setting does not carry over into the next.
        FilterGraph<VOColorAdjust> g(1, 1, solid(c.in));
        setDecimal(*g.node, c.name, c.value);
        EXPECT_EQ(g.picture().at(0), c.out);
    }
}

// Each file made by write() is noted in written_ and removed in TearDown, which gtest runs even
// when a failed ASSERT has left the test early.
class VOLutTest : public ::testing::Test {
protected:
    fs::path write(const std::string& name, const std::string& text) {
        const fs::path path = fs::path(testing::TempDir()) / ("movfx-lut-" + name);
        // Binary mode keeps CR LF and zero bytes exactly as the test gives them. The stream is a
        // temporary, closed at the end of this statement, so the file is complete before its path
        // is returned.
        std::ofstream(path, std::ios::binary) << text;
        written_.push_back(path);
        return path;
    }
    void TearDown() override {
        for (const fs::path& path : written_) {
            // A name written more than once, as identity.cube is for each size, is listed more
            // than once. Removing a file that is already gone merely returns false, so this does
            // no harm.
            fs::remove(path);
        }
    }

    // A cube of `size` whose entry at (r, g, b) is `entry` of the three grid fractions.
    static std::string cube(uint32_t size,
                            const std::function<std::string(double, double, double)>& entry) {
        std::string text =
            "# made by the test\nTITLE \"test\"\nLUT_3D_SIZE " + std::to_string(size) + "\n\n";
        // Red runs fastest, then green, then blue, the row order of the .cube format. For size 2
        // the rows begin 0 0 0, 1 0 0, 0 1 0. With the loops in another order an identity would
        // swap channels.
        for (uint32_t b = 0; b < size; ++b) {
            for (uint32_t g = 0; g < size; ++g) {
                for (uint32_t r = 0; r < size; ++r) {
                    // A double, so the divisions below are not whole-number ones: entry 1 of 17
                    // lies at 1/16 = 0.0625. The size must be at least 2, or this would divide by
                    // zero.
                    const double n = size - 1;
                    text += entry(r / n, g / n, b / n) + "\n";
                }
            }
        }
        return text;
    }

    std::vector<Rgba> lookedUp(const fs::path& path) {
        // At 256 x 256 every pair of red and green levels occurs exactly once.
        FilterGraph<VOLut> g(256, 256, manyColours);
        setString(*g.node, u"path", path.u16string());
        return g.picture();
    }

    std::vector<fs::path> written_;
};

TEST_F(VOLutTest, AnIdentityGivesTheSameBytesAndAnInverseTheInverse) {
    const auto number = [](double v) {
        char text[32];
        // Six decimals write these grids without loss: the steps are 1, 1/16 = 0.0625 and 1/32 =
        // 0.03125. An error in the bytes therefore does not come from the text of the file.
        std::snprintf(text, sizeof text, "%.6f", v);
        return std::string(text);
    };
    // Most levels fall between grid points: at size 17, level 100 lies at 100 / 255 x 16 = 6.27,
    // between entries 6 and 7. The bytes come back exact only if interpolation and rounding
    // together lose nothing.
    for (const uint32_t size : {2u, 17u, 33u}) {
        SCOPED_TRACE(testing::Message() << "size " << size);
        const fs::path identity =
            write("identity.cube", cube(size, [&](double r, double g, double b) {
                      return number(r) + " " + number(g) + " " + number(b);
                  }));
        const fs::path inverse =
            write("inverse.cube", cube(size, [&](double r, double g, double b) {
                      return number(1 - r) + " " + number(1 - g) + " " + number(1 - b);
                  }));
        const std::vector<Rgba> same = lookedUp(identity);
        const std::vector<Rgba> inverted = lookedUp(inverse);
        ASSERT_EQ(same.size(), 256u * 256u);
        ASSERT_EQ(inverted.size(), 256u * 256u);
        for (uint32_t i = 0; i < same.size(); ++i) {
            const Rgba in = manyColours(i % 256, i / 256);
            ASSERT_EQ(same[i], in) << i;
            // The alpha expected is the input's own: the table holds three channels and leaves the
            // fourth alone.
            ASSERT_EQ(inverted[i],
                      (Rgba{static_cast<uint8_t>(255 - in.r), static_cast<uint8_t>(255 - in.g),
                            static_cast<uint8_t>(255 - in.b), in.a}))
                << i;
        }
    }
}

TEST_F(VOLutTest, AMalformedFileIsRefusedWithItsLine) {
    // The identity cube of size 2. It is a std::string so that literals can be joined to it with
    // +.
    const std::string rows8 = "0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
    // The text is a std::string because zero.cube holds zero bytes, where a C string would end.
    // Its length is given as 18: 14 for the size line, three zeros and the line feed. Comments and
    // blank lines count in the line numbers. Too few rows are reported at the line of LUT_3D_SIZE,
    // too many at the first surplus row: 1 + 8 + 1 = 10 in long.cube.
    struct Case {
        const char* name;
        std::string text;
        const char* problem;
    } cases[] = {
        {"short.cube", "TITLE \"x\"\nLUT_3D_SIZE 2\n0 0 0\n1 0 0\n",
         "line 2: LUT_3D_SIZE 2 needs 8 rows, the file holds 2"},
        {"long.cube", "LUT_3D_SIZE 2\n" + rows8 + "0.5 0.5 0.5\n",
         "line 10: more rows than LUT_3D_SIZE 2 gives (8)"},
        {"word.cube", "LUT_3D_SIZE 2\n0 0 0\n1 zero 0\n", "line 3: not a number: zero"},
        {"two.cube", "LUT_3D_SIZE 2\n# two numbers\n0 0\n",
         "line 3: a table row is three numbers, got 2"},
        {"four.cube", "LUT_3D_SIZE 2\n0 0 0 0\n", "line 2: a table row is three numbers, got 4"},
        {"five.cube", "LUT_3D_SIZE 2\n0 0 0 0 0\n", "line 2: more than a row's three numbers"},
        {"early.cube", "0 0 0\nLUT_3D_SIZE 2\n", "line 1: a table row before LUT_3D_SIZE"},
        {"size1.cube", "LUT_3D_SIZE 1\n0 0 0\n", "line 1: LUT_3D_SIZE is from 2 to 256, got 1"},
        {"size300.cube", "\nLUT_3D_SIZE 300\n", "line 2: LUT_3D_SIZE is from 2 to 256, got 300"},
        {"half.cube", "LUT_3D_SIZE 2.5\n", "line 1: LUT_3D_SIZE takes one whole number"},
        {"twice.cube", "LUT_3D_SIZE 2\nLUT_3D_SIZE 2\n", "line 2: LUT_3D_SIZE given twice"},
        {"1d.cube", "LUT_1D_SIZE 4\n", "line 1: a 1D LUT: the node takes 3D LUTs (LUT_3D_SIZE)"},
        {"keyword.cube", "LUT_3D_SIZE 2\nLUT_3D_SHAPER 4\n",
         "line 2: an unknown keyword LUT_3D_SHAPER"},
        {"domain.cube", "LUT_3D_SIZE 2\nDOMAIN_MIN 0 0 1\n" + rows8,
         "line 2: the domain's minimum is not below its maximum"},
        {"none.cube", "TITLE \"nothing\"\n", "line 1: no LUT_3D_SIZE: this is no 3D LUT"},
        {"list.cube", "shopping list\nmilk\n", "line 1: not a number: shopping"},
        {"zero.cube", std::string("LUT_3D_SIZE 2\n\0\0\0\n", 18),
         "line 2: a zero byte: this is no .cube text"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The reader is called directly, without a node, since the problem text is part of its
        // result.
        const movfx::media::CubeRead read =
            movfx::media::readCubeFile(write(c.name, c.text).u16string());
        EXPECT_EQ(read.lut, nullptr);
        EXPECT_EQ(read.problem, c.problem);
    }
    // Comments, blank lines, CR LF, a domain and a title are fine.
    const movfx::media::CubeRead good = movfx::media::readCubeFile(
        write("good.cube",
              "# c\r\nTITLE \"ok\"\r\nDOMAIN_MIN 0 0 0\r\nDOMAIN_MAX 1 1 1\r\n"
              "LUT_3D_SIZE 2\r\n\r\n" +
                  rows8)
            .u16string());
    // An ASSERT, because the next check dereferences the table; the reader's problem is printed if
    // there is none.
    ASSERT_NE(good.lut, nullptr) << good.problem;
    EXPECT_EQ(good.lut->size, 2u);
    // A file that cannot be read leaves the input as it is.
    const std::vector<Rgba> kept = lookedUp(fs::path(testing::TempDir()) / "movfx-no-such.cube");
    ASSERT_EQ(kept.size(), 256u * 256u);
    // One pixel stands for the picture: index 1000 is x = 232, y = 3, whose colour is 232, 3, 127
    // with alpha 199.
    EXPECT_EQ(kept[1000], manyColours(1000 % 256, 1000 / 256));
}

TEST(VOGradient, RunsItsStopsAlongTheLineOrOutFromThePoint) {
    TestGraph graph;
    VOGradient& node = graph.add<VOGradient>(u"gradient");
    // The width of 256 gives about one level a pixel, which makes the expected value easy to work
    // out.
    setInteger(node, u"width", 256);
    setInteger(node, u"height", 4);
    setString(node, u"stops", u"#000000 0, #FFFFFF 1");
    Picture* picture = node.getPicture(0.0, nullptr);
    ASSERT_NE(picture, nullptr);
    // Pixel centres at (x + 0.5) / 256 of the way, the table of 4096 steps rounding within a
    // level.
    for (const uint32_t x : {0u, 64u, 128u, 255u}) {
        // For x = 64 this is 64.5 / 256 x 255 = 64.25, rounded to 64; for x = 255 it is 254.5,
        // rounded to 255.
        const int expected = static_cast<int>(std::lround((x + 0.5) / 256.0 * 255.0));
        EXPECT_LE(std::abs(pixelOf(*picture, x, 2).r - expected), 1) << x;
    }
    // Turned a quarter, it runs down: a row is one colour.
    setDecimal(node, u"angle", 90.0);
    picture = node.getPicture(0.0, nullptr);
    EXPECT_EQ(pixelOf(*picture, 0, 0), pixelOf(*picture, 255, 0));
    // At 90 degrees the first stop is at the top, so black lies above white.
    EXPECT_LT(pixelOf(*picture, 0, 0).r, pixelOf(*picture, 0, 3).r);
    // Radial from the middle: the first stop there, the last in the corner; three stops, the
    // middle one placed evenly.
    setEnum(node, u"kind", 1);
    // A square picture puts the middle at (128, 128), so the distances to the four corners are
    // equal.
    setInteger(node, u"height", 256);
    setString(node, u"stops", u"#FF0000, #00FF00, #0000FF80");
    picture = node.getPicture(0.0, nullptr);
    // Each pixel checked below lies 1/256 of the radius off its stop. Between two stops half a
    // radius apart a channel runs 255 levels, so that offset is worth about 2 of them. The limit
    // of 4 leaves room for rounding as well.
    const auto near = [](Rgba a, Rgba b) {
        return std::abs(a.r - b.r) <= 4 && std::abs(a.g - b.g) <= 4 && std::abs(a.b - b.b) <= 4 &&
               std::abs(a.a - b.a) <= 4;
    };
    // The centre pixel lies 0.7 from the point, the corner pixel 180.3 of 181.
    EXPECT_TRUE(near(pixelOf(*picture, 128, 128), Rgba{255, 0, 0, 255}));
    EXPECT_TRUE(near(pixelOf(*picture, 0, 0), Rgba{0, 0, 255, 128}));
    // 64.5 × √2 = 91.2 of 181: the middle stop.
    EXPECT_TRUE(near(pixelOf(*picture, 192, 192), Rgba{0, 255, 0, 255}));
    expectRowsKept(*picture, {100, 255}, {100, 255});
}

TEST(VOGradient, StopsItCannotReadAreNamed) {
    struct Case {
        const char16_t* text;
        const char* problem;
    } cases[] = {
        {u"",
         "a stop's colour: \"\" is no colour; a colour is \"#RGB\", \"#RRGGBB\" or \"#RRGGBBAA\" "
         "(hexadecimal digits) or a CSS colour name such as \"orange\""},
        {u"#000000 0, rde 1",
         "a stop's colour: \"rde\" is no colour; a colour is \"#RGB\", \"#RRGGBB\" or "
         "\"#RRGGBBAA\" (hexadecimal digits) or a CSS colour name such as \"orange\" (did you mean "
         "\"red\"?)"},
        {u"#000000 0, #FFFFFF 1.5", "a stop's position is a number from 0 to 1, got \"1.5\""},
        {u"#000000 0.6, #FFFFFF 0.2", "the stops' positions go back from 0.600000 to 0.200000"},
        {u"#000000 0,, #FFFFFF 1",
         "a stop's colour: \"\" is no colour; a colour is \"#RGB\", \"#RRGGBB\" or \"#RRGGBBAA\" "
         "(hexadecimal digits) or a CSS colour name such as \"orange\""},
    };
    for (const Case& c : cases) {
        // Fresh outputs for each case, so a text left from the case before cannot pass for this
        // one's problem.
        std::vector<movfx::media::GradientStop> stops;
        std::string problem;
        EXPECT_FALSE(movfx::media::parseGradientStops(c.text, stops, problem));
        EXPECT_EQ(problem, c.problem);
    }
}

// Each effect over a picture of one pixel and over one a row of 16384 long, at its largest
// settings: the picture is the input's size, and every pixel reads.
TEST(Effects, EachTakesPicturesOfOnePixelAndOfOneLongRow) {
    const fs::path lut = fs::path(testing::TempDir()) / "movfx-edge.cube";
    // The temporary stream closes the file here, before a node is given its path. The rows are the
    // identity cube of size 2.
    std::ofstream(lut) << "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";
    // The nodes are of different classes, so each maker sets up its own and hands it back as the
    // common base. The loop below then treats them alike.
    const struct {
        const char* name;
        std::function<std::unique_ptr<VideoObject>(TestGraph&)> make;
    } effects[] = {
        {"blur",
         [](TestGraph& graph) {
             auto node = addOwned<VOBlur>(graph, u"effect");
             setDecimal(*node, u"radius", 256.0);
             return std::unique_ptr<VideoObject>(std::move(node));
         }},
        {"colour",
         [](TestGraph& graph) {
             auto node = addOwned<VOColorAdjust>(graph, u"effect");
             setDecimal(*node, u"saturation", 4.0);
             setDecimal(*node, u"gamma", 0.1);
             return std::unique_ptr<VideoObject>(std::move(node));
         }},
        {"lut",
         [&lut](TestGraph& graph) {
             auto node = addOwned<VOLut>(graph, u"effect");
             setString(*node, u"path", lut.u16string());
             return std::unique_ptr<VideoObject>(std::move(node));
         }},
        {"key",
         [](TestGraph& graph) {
             auto node = addOwned<VOChromaKey>(graph, u"effect");
             setDecimal(*node, u"spill", 1.0);
             return std::unique_ptr<VideoObject>(std::move(node));
         }},
    };
    for (const auto& effect : effects) {
        for (const uint32_t width : {1u, 16384u}) {
            SCOPED_TRACE(testing::Message() << effect.name << " over " << width << " x 1");
            TestGraph graph;
            graph.add<SpyNode>(u"input", width, 1, manyColours);
            // The node is declared after the graph and so is destroyed before it, in each round of
            // the loop.
            std::unique_ptr<VideoObject> node = effect.make(graph);
            setReference(*node, u"input", u"input");
            Picture* picture = node->getPicture(0.0, nullptr);
            ASSERT_NE(picture, nullptr);
            EXPECT_EQ(picture->getWidth(), width);
            EXPECT_EQ(picture->getHeight(), 1u);
            std::vector<uint8_t> row(size_t{width} * 4);
            movfx::RowReader(picture).read(0, 0, width, row.data());
            // The last byte of the row is the last pixel's alpha: byte 65535 at a width of 16384.
            // It is compared with the pixel read on its own, so a row read that stopped short or
            // shifted would show here.
            EXPECT_EQ(pixelOf(*picture, width - 1, 0).a, row[size_t{width} * 4 - 1]);
            node->releasePicture(picture);
        }
    }
    fs::remove(lut);
}

// Every number of every effect at values no graph should give (not a number, infinities, the
// largest and smallest integers, enumeration indices outside their list): each still answers a
// picture of its inputs' size, or none, and every pixel reads, over inputs of 1 x 1 and of
// 16384 x 1.
template <class Node>
void expectHostileNumbersRead(const char* type) {
    const double kNan = std::numeric_limits<double>::quiet_NaN();
    const double kInf = std::numeric_limits<double>::infinity();
    const double decimals[] = {kNan, kInf, -kInf, 1e300, -1e300, -0.0};
    const int32_t integers[] = {std::numeric_limits<int32_t>::min(), -1, 0,
                                std::numeric_limits<int32_t>::max()};
    for (const uint32_t width : {1u, 16384u}) {
        // The parameters come from the node's own table, so one added to the class is tried here
        // without a change to the test.
        for (const movfx::Parameter* row : Node::kParameters) {
            // Parameters of other types get a count of 0, and the loop below passes them over.
            const size_t values = row->type == movfx::ParameterType::kDecimal ? std::size(decimals)
                                  : row->type == movfx::ParameterType::kInteger ||
                                          row->type == movfx::ParameterType::kEnum
                                      ? std::size(integers)
                                      : 0;
            // One parameter at a time takes a hostile value, on a new graph and node, so the trace
            // names the one at fault.
            for (size_t v = 0; v < values; ++v) {
                SCOPED_TRACE(
                    testing::Message()
                    << type << " over " << width << " x 1, value " << v << " of "
                    << std::string(row->name,
                                   row->name + std::char_traits<char16_t>::length(row->name)));
                TestGraph graph;
                graph.add<SpyNode>(u"a", width, 1, manyColours);
                // The second input is one pixel in size, so nodes that take both have to cope with
                // inputs of different widths.
                graph.add<SpyNode>(u"b", 1, 1, manyColours);
                auto node = addOwned<Node>(graph, u"effect");
                for (const char16_t* name : {u"input", u"initial"}) {
                    setReference(*node, name, u"a");
                }
                setReference(*node, u"final", u"b");
                // With a duration of 1, the time 0.5 asked for below lies halfway through.
                setDecimal(*node, u"duration", 1.0);
                setInteger(*node, u"width", static_cast<int32_t>(width));
                setInteger(*node, u"height", 1);
                // The hostile value is set last on purpose. When the parameter is itself the
                // duration, width or height, it must replace the ordinary value given above, or
                // the test would try nothing.
                if (row->type == movfx::ParameterType::kDecimal) {
                    setDecimal(*node, row->name, decimals[v]);
                } else if (row->type == movfx::ParameterType::kEnum) {
                    setEnum(*node, row->name, integers[v]);
                } else {
                    setInteger(*node, row->name, integers[v]);
                }
                for (const double at : {0.0, 0.5, kNan}) {
                    Picture* picture = node->getPicture(at, nullptr);
                    // No picture is an allowed answer to such numbers; a picture that is given has
                    // to be readable.
                    if (picture == nullptr) {
                        continue;
                    }
                    // A limit and not an exact width, as the inputs differ in size. It holds too
                    // when the width is the hostile number: a picture as wide as the largest
                    // integer would fail here.
                    EXPECT_LE(picture->getWidth(), width);
                    // Room for one pixel more than the row, because the read below asks for width
                    // + 1. That puts the right edge to the test as well: a picture 1 wide is read
                    // as 2 pixels into 8 bytes.
                    std::vector<uint8_t> bytes(size_t{picture->getWidth()} * 4 + 4);
                    for (uint32_t y = 0; y < picture->getHeight(); ++y) {
                        movfx::RowReader(picture).read(0, y, picture->getWidth() + 1, bytes.data());
                    }
                    node->releasePicture(picture);
                }
            }
        }
    }
}

TEST(Effects, HostileNumbersStillReadEveryPixel) {
    // The class name is passed as text beside the type because the failure message needs it; the
    // checks themselves use the type alone.
    expectHostileNumbersRead<VOWipe>("VOWipe");
    expectHostileNumbersRead<VOPush>("VOPush");
    expectHostileNumbersRead<VOIris>("VOIris");
    expectHostileNumbersRead<VOBlur>("VOBlur");
    expectHostileNumbersRead<VOGradient>("VOGradient");
    expectHostileNumbersRead<VOColorAdjust>("VOColorAdjust");
    expectHostileNumbersRead<VOChromaKey>("VOChromaKey");
}

TEST(Effects, RowsHoldTheBytesOfGetPixel) {
    // Unlike manyColours, alpha here runs over the whole range: 0 at (0, 0), 82 at (1, 1), 226 at
    // (8, 2). The filters thus meet transparent and half-transparent pixels, and the large steps
    // in red make neighbours differ clearly.
    const auto varied = [](uint32_t x, uint32_t y) {
        return Rgba{static_cast<uint8_t>(x * 37 + 5), static_cast<uint8_t>(y * 11 + x),
                    static_cast<uint8_t>(x * 3), static_cast<uint8_t>((x * 53 + y * 29) & 0xFF)};
    };
    {
        FilterGraph<VOBlur> g(70, 5, varied);
        // Taking the reach as three times the radius, as the checkerboard test does, it is 7.5
        // pixels, more than the 5 rows of the picture. Each row therefore depends on the handling
        // of the top and bottom edges.
        setDecimal(*g.node, u"radius", 2.5);
        Picture* picture = g.node->getPicture(0.0, nullptr);
        ASSERT_NE(picture, nullptr);
        expectRowsKept(*picture, {8, 69}, {2, 4});
        g.node->releasePicture(picture);
    }
    {
        FilterGraph<VOChromaKey> g(70, 5, varied);
        // Spill and tolerance are both set, so the row path and the single-pixel path must agree
        // on the key's alpha and on its colour correction.
        setDecimal(*g.node, u"spill", 0.5);
        setDecimal(*g.node, u"tolerance", 0.3);
        Picture* picture = g.node->getPicture(0.0, nullptr);
        ASSERT_NE(picture, nullptr);
        expectRowsKept(*picture, {8, 69}, {2, 4});
        g.node->releasePicture(picture);
    }
    {
        FilterGraph<VOColorAdjust> g(70, 5, varied);
        setDecimal(*g.node, u"saturation", 1.5);
        Picture* picture = g.node->getPicture(0.0, nullptr);
        ASSERT_NE(picture, nullptr);
        expectRowsKept(*picture, {8, 69}, {2, 4});
        g.node->releasePicture(picture);
    }
}

}  // namespace
