// VOImageFile through zeph-render: each kind of picture file decoded to the pixels it holds
// (exactly for the lossless formats, within a stated tolerance for JPEG), EXIF orientation, the
// 32-bit bit-field BMP files ImageMagick writes, and the memory budget.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstring>

#include "MediaTestSupport.h"

namespace media_test {
namespace {

using ::testing::HasSubstr;

// Colours and alphas that differ in every channel from pixel to pixel.
Rgba colourPattern() {
    Rgba picture{8, 6, {}};
    for (uint32_t y = 0; y < picture.height; ++y) {
        for (uint32_t x = 0; x < picture.width; ++x) {
            picture.pixels.insert(picture.pixels.end(),
                                  {uint8_t(x * 31), uint8_t(y * 47 + 3),
                                   uint8_t(255 - x * 13 - y * 7), uint8_t(255 - x * 17 - y * 29)});
        }
    }
    return picture;
}

// Colours that differ from row to row over more rows than a strip of the conversion.
Rgba tallPattern(uint32_t width = 5, uint32_t height = 150) {
    Rgba picture{width, height, {}};
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            picture.pixels.insert(picture.pixels.end(),
                                  {uint8_t(x * 50 + y), uint8_t(255 - y), uint8_t(y * 7 + x), 255});
        }
    }
    return picture;
}

Rgba greyPattern() {
    Rgba picture = colourPattern();
    for (size_t i = 0; i < picture.pixels.size(); i += 4) {
        picture.pixels[i + 1] = picture.pixels[i + 2] = picture.pixels[i];
    }
    return picture;
}

// Four flat quadrants (red, green / blue, white): a JPEG keeps them within a few levels, and a
// turned picture shows where each corner went.
Rgba quadrants(uint32_t width = 32, uint32_t height = 16) {
    Rgba picture{width, height, {}};
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const bool right = x >= width / 2;
            const bool bottom = y >= height / 2;
            const uint8_t r = !bottom ? (right ? 0 : 230) : (right ? 240 : 20);
            const uint8_t g = !bottom ? (right ? 200 : 30) : (right ? 240 : 40);
            const uint8_t b = !bottom ? (right ? 40 : 30) : (right ? 240 : 210);
            picture.pixels.insert(picture.pixels.end(), {r, g, b, 255});
        }
    }
    return picture;
}

// The largest difference of one channel over the pixels whose neighbours up to `margin` away
// have the reference's colour too; 256 when the sizes differ.
int largestDifferenceInFlatAreas(const Rgba& shown, const Rgba& reference, int margin) {
    if (shown.width != reference.width || shown.height != reference.height) {
        return 256;
    }
    int largest = 0;
    const int w = static_cast<int>(reference.width);
    const int h = static_cast<int>(reference.height);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            bool flatAround = true;
            for (int dy = -margin; dy <= margin && flatAround; ++dy) {
                for (int dx = -margin; dx <= margin && flatAround; ++dx) {
                    const int nx = std::clamp(x + dx, 0, w - 1);
                    const int ny = std::clamp(y + dy, 0, h - 1);
                    flatAround = std::memcmp(reference.at(nx, ny), reference.at(x, y), 4) == 0;
                }
            }
            for (int c = 0; flatAround && c < 4; ++c) {
                largest = std::max(largest, std::abs(shown.at(x, y)[c] - reference.at(x, y)[c]));
            }
        }
    }
    return largest;
}

TEST_F(MediaTest, EveryKindOfPictureFileDecodesToItsPixels) {
    // JPEG's tolerance, over flat areas: quality 2 and 4:2:0 chroma leave saturated colours up
    // to 11 levels off (measured: 11, for the red quadrant).
    constexpr int kJpegTolerance = 12;
    const struct {
        const char* file;
        StillLayout layout;
        Rgba picture;
        int tolerance;
    } cases[] = {
        {"rgba.png", StillLayout::pngRgba, colourPattern(), 0},
        {"rgb.png", StillLayout::pngRgb, colourPattern(), 0},
        {"rgba64.png", StillLayout::pngRgba64, colourPattern(), 0},
        // Taller than the strips of rows a 16-bit picture is converted in.
        {"tall-rgba64.png", StillLayout::pngRgba64, tallPattern(), 0},
        {"grey.png", StillLayout::pngGrey, greyPattern(), 0},
        {"grey16.png", StillLayout::pngGrey16, greyPattern(), 0},
        {"grey-alpha.png", StillLayout::pngGreyAlpha, greyPattern(), 0},
        {"palette.png", StillLayout::pngPalette, colourPattern(), 0},
        // Quadrants of 16 × 16, one colour block of 4:2:0 each.
        {"photo.jpg", StillLayout::jpeg, quadrants(32, 32), kJpegTolerance},
        {"lossless.webp", StillLayout::webpLossless, colourPattern(), 0},
        {"rgba.tiff", StillLayout::tiffRgba, colourPattern(), 0},
        {"first-frame.gif", StillLayout::gif, colourPattern(), 0},
        {"rgb.bmp", StillLayout::bmp24, colourPattern(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Rgba expected;
        ASSERT_TRUE(writeStill(dir_ / c.file, c.layout, c.picture, expected));
        const std::string g = fileGraph("VOImageFile", c.file);
        const std::vector<Rgba> shown = frames(g, {"--at", "0"});
        ASSERT_EQ(shown.size(), 1u);
        // JPEG blurs colour edges (4:2:0): its pixels count from 2 away from an edge.
        EXPECT_LE(largestDifferenceInFlatAreas(shown[0], expected, c.tolerance > 0 ? 2 : 0),
                  c.tolerance);
    }
}

TEST_F(MediaTest, JpegPhotosAreTurnedAsTheirExifOrientationSays) {
    // The colour of each displayed corner (top left, top right, bottom left, bottom right) of
    // the quadrants picture, stored red, green / blue, white.
    enum Colour { R, G, B, W };
    const struct {
        int orientation;
        Colour corners[4];
    } cases[] = {
        {1, {R, G, B, W}}, {2, {G, R, W, B}}, {3, {W, B, G, R}}, {4, {B, W, R, G}},
        {5, {R, B, G, W}}, {6, {B, R, W, G}}, {7, {W, G, B, R}}, {8, {G, W, R, B}},
    };
    const Rgba stored = quadrants();
    const uint8_t* of[] = {stored.at(0, 0), stored.at(31, 0), stored.at(0, 15), stored.at(31, 15)};
    for (const auto& c : cases) {
        SCOPED_TRACE("orientation " + std::to_string(c.orientation));
        const std::string file = "turned-" + std::to_string(c.orientation) + ".jpg";
        ASSERT_TRUE(writeJpegWithOrientation(dir_ / file, stored, c.orientation));
        const std::vector<Rgba> shown = frames(fileGraph("VOImageFile", file), {"--at", "0"});
        ASSERT_EQ(shown.size(), 1u);
        const Rgba& picture = shown[0];
        const bool sideways = c.orientation >= 5;
        EXPECT_EQ(picture.width, sideways ? 16u : 32u);
        EXPECT_EQ(picture.height, sideways ? 32u : 16u);
        const uint32_t right = picture.width - 3;
        const uint32_t bottom = picture.height - 3;
        const uint8_t* corners[] = {picture.at(2, 2), picture.at(right, 2), picture.at(2, bottom),
                                    picture.at(right, bottom)};
        for (int k = 0; k < 4; ++k) {
            for (int channel = 0; channel < 3; ++channel) {
                EXPECT_NEAR(corners[k][channel], of[c.corners[k]][channel], 8)
                    << "corner " << k << ", channel " << channel;
            }
        }
    }
}

TEST_F(MediaTest, BitFieldBmpFilesKeepTheirAlpha) {
    const Rgba picture = colourPattern();
    writeBitFieldBmp(dir_ / "magick.bmp", picture);
    const std::vector<Rgba> shown = frames(fileGraph("VOImageFile", "magick.bmp"), {"--at", "0"});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(largestDifference(shown[0], picture), 0);
}

// A TIFF file's Orientation tag turns its picture as EXIF's does (FFmpeg's TIFF decoder leaves
// the tag out): each orientation, 8 and 16 bits a channel, over more rows than a strip of the
// conversion, pixel for pixel.
TEST_F(MediaTest, TiffPicturesAreTurnedAsTheirOrientationTagSays) {
    const Rgba stored = tallPattern(5, 70);
    // Where the displayed (x, y) comes from in the stored picture, as EXIF numbers the turns.
    const auto source = [&stored](int orientation, uint32_t x, uint32_t y) {
        const uint32_t w = stored.width - 1;
        const uint32_t h = stored.height - 1;
        switch (orientation) {
            case 2:
                return stored.at(w - x, y);
            case 3:
                return stored.at(w - x, h - y);
            case 4:
                return stored.at(x, h - y);
            case 5:
                return stored.at(y, x);
            case 6:
                return stored.at(y, h - x);
            case 7:
                return stored.at(w - y, h - x);
            case 8:
                return stored.at(w - y, x);
            default:
                return stored.at(x, y);
        }
    };
    for (const int bits : {8, 16}) {
        for (int orientation = 0; orientation <= 8; ++orientation) {
            SCOPED_TRACE(std::to_string(bits) + " bits, orientation " +
                         std::to_string(orientation));
            const std::string file = "turned-" + std::to_string(orientation) + ".tiff";
            render_test::writeFile(dir_ / file, tiffOf(stored, bits, orientation));
            const std::vector<Rgba> shown = frames(fileGraph("VOImageFile", file), {"--at", "0"});
            ASSERT_EQ(shown.size(), 1u);
            const Rgba& picture = shown[0];
            const bool sideways = orientation >= 5;
            ASSERT_EQ(picture.width, sideways ? stored.height : stored.width);
            ASSERT_EQ(picture.height, sideways ? stored.width : stored.height);
            int wrong = 0;
            for (uint32_t y = 0; y < picture.height; ++y) {
                for (uint32_t x = 0; x < picture.width; ++x) {
                    wrong += std::memcmp(picture.at(x, y), source(orientation, x, y), 4) != 0;
                }
            }
            EXPECT_EQ(wrong, 0);
        }
    }
}

// Decoded pictures count against --memory-limit, read from the files' headers: a still at 4
// bytes a pixel and, while it decodes, the decoder's frame (3 bytes a pixel here) and a strip of
// rows; a clip at 33 frames of its size (the decoder's 28 and those decoded ahead). The message
// names the node, the file and its size.
TEST_F(MediaTest, DecodedPicturesCountAgainstTheMemoryLimit) {
    Rgba expected;
    ASSERT_TRUE(
        writeStill(dir_ / "wide.png", StillLayout::pngRgb, flat(200, 100, 9, 9, 9), expected));
    ClipOptions options;
    options.ptsMilliseconds = {0, 40};
    std::string problem;
    ASSERT_TRUE(writeClip(dir_ / "clip.mp4", options, problem)) << problem;
    const struct {
        const char* type;
        const char* file;
        const char* share;  // as the message gives it
        const char* refusingLimit;
        const char* passingLimit;
    } cases[] = {
        {"VOImageFile", "wide.png", "200 x 100 pixels in", "64K", "200K"},
        // 64 × 48 × 4 bytes × 33 frames = 396 KiB.
        {"VOVideoFile", "clip.mp4", "64 x 48 pixels in", "380K", "400K"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string g = fileGraph(c.type, c.file);
        const Result refused = run({g, "--info", "--memory-limit", c.refusingLimit});
        EXPECT_EQ(refused.status, 1) << refused.err;
        EXPECT_THAT(refused.err, HasSubstr("node \"file\" (" + std::string(c.type) + ", " +
                                           c.share + " \"" + shownExpanded(c.file) + "\")"));
        const Result passed = run({g, "--info", "--memory-limit", c.passingLimit});
        EXPECT_EQ(passed.status, 0) << passed.err;
    }
}

// What decoding a still takes counts besides the picture, at its real size, learnt from the
// decoder without decoding: small files claiming large pictures (a 16-bit PNG, whose decoder's
// frame takes 6 bytes a pixel, a GIF, 4) are refused under a small budget before anything is
// decoded, and every file a keyframed "path" names counts, the largest of them.
TEST_F(MediaTest, DecodingAndEveryKeyframedFileCountAgainstTheMemoryLimit) {
    render_test::writeFile(dir_ / "deep.png", pngClaiming(16000, 16000, 16, 2));
    render_test::writeFile(dir_ / "screen.gif", gifClaiming(16000, 16000));
    Rgba expected;
    ASSERT_TRUE(
        writeStill(dir_ / "small.png", StillLayout::pngRgb, flat(10, 10, 9, 9, 9), expected));
    ASSERT_TRUE(
        writeStill(dir_ / "large.png", StillLayout::pngRgb, flat(1000, 1000, 9, 9, 9), expected));
    const std::string keyframed = graph(R"({"nodes": {"file": {"type": "VOImageFile",
        "path": {"keyframes": [[0, "small.png"], [1, "large.png"], [2, "small.png"]],
                 "interpolation": "hold"}}}, "output": "file"})",
                                        "keyframed.json");
    const struct {
        const char* name;
        std::string graph;
        const char* limit;
        int status;
        std::vector<std::string> says;
    } cases[] = {
        {"16-bit PNG",
         fileGraph("VOImageFile", "deep.png", "deep.json"),
         "64M",
         1,
         {"would take 2.4 GiB (1.4 GiB of it for a moment while node \"file\" makes its "
          "picture), more than the memory budget of 64.0 MiB",
          "node \"file\" (VOImageFile, 16000 x 16000 pixels in \"" + shownExpanded("deep.png") +
              "\"): 976.6 MiB"}},
        {"GIF",
         fileGraph("VOImageFile", "screen.gif", "gif.json"),
         "64M",
         1,
         {"would take 1.9 GiB (980.5 MiB of it for a moment while"}},
        {"keyframed path",
         keyframed,
         "4M",
         1,
         {"node \"file\" (VOImageFile, 1000 x 1000 pixels in \"" + shownExpanded("large.png") +
          "\"): 3.8 MiB"}},
        {"keyframed path within the budget", keyframed, "16M", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = run({c.graph, "--info", "--memory-limit", c.limit});
        EXPECT_EQ(r.status, c.status) << r.err;
        for (const std::string& text : c.says) {
            EXPECT_THAT(r.err, HasSubstr(text));
        }
    }
}

}  // namespace
}  // namespace media_test
