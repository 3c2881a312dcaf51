// The recipes of examples/, rendered as a user renders them: each loads without a warning, lasts
// as long as it should, stays opaque, and shows its layers where the recipe puts them. The photos
// are small BMP files of four flat quadrants written by the test under the recipes' file names, so
// every colour below follows by hand from the resize, crop, fade, slide and stacking arithmetic.
#include <gmock/gmock.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tests/bmp/BmpWriter.h"
#include "tests/render/RenderSupport.h"

namespace render_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

// A photo of four quadrants, 0xRRGGBB each: top-left, top-right, bottom-left, bottom-right.
struct Photo {
    const char* path;
    int32_t width;
    int32_t height;
    uint32_t quadrants[4];
};

// The 16:9 photos fill a 320 x 180 frame exactly (scale 0.1: columns 0..159 show the left half);
// the 4:3 one is centred at 240 x 180, columns 40..279.
const Photo kPhotos[] = {
    {"photo-1.bmp", 32, 18, {0xF0A050, 0xC82828, 0x1E5A1E, 0x5A5A5A}},
    {"photo-2.bmp", 32, 18, {0x2850C8, 0xFFD700, 0x8040A0, 0x10E0E0}},
    {"photo-3.bmp", 32, 18, {0xE01060, 0x60E010, 0x101010, 0xF0F0F0}},
    {"demo/photo.bmp", 40, 30, {0x6496C8, 0x6496C8, 0xC87828, 0xC87828}},
};

void writePhotos(const fs::path& folder) {
    for (const Photo& photo : kPhotos) {
        movfx::test::BmpFile file;
        file.width = photo.width;
        file.height = photo.height;
        file.raw = [&photo](uint32_t x, uint32_t y) {
            const bool right = x >= static_cast<uint32_t>(photo.width / 2);
            const bool bottom = y >= static_cast<uint32_t>(photo.height / 2);
            return photo.quadrants[(bottom ? 2 : 0) + (right ? 1 : 0)];
        };
        const movfx::test::Bytes bytes = movfx::test::writeBmp(file);
        writeFile(folder / photo.path, std::string(bytes.begin(), bytes.end()));
    }
}

struct PixelProbe {
    const char* at;
    const char* position;  // X,Y
    const char* rgba;
};

// A rectangle of a frame (both ends included) in which every pixel, or at least 10 pixels (text
// ink at full coverage), are exactly one colour.
struct RegionProbe {
    const char* at;
    uint32_t x0, y0, x1, y1;
    uint8_t rgba[4];
    bool every;
};

struct Recipe {
    const char* name;  // examples/NAME.json
    const char* info;  // --info: width, height, duration
    std::vector<PixelProbe> pixels;
    std::vector<RegionProbe> regions;
};
void PrintTo(const Recipe& r, std::ostream* out) {
    *out << r.name;
}

const Recipe kRecipes[] = {
    {"title-card",
     "320 180 4",
     {{"0", "5,5", "20 24 48 255"}, {"4", "319,179", "20 24 48 255"}},
     // The title's 56-row buffer is centred (rows 62..117, baseline at 90); the subtitle's 32 rows
     // start at 104 (baseline 120).
     {{"1", 0, 0, 319, 61, {20, 24, 48, 255}, true},
      {"1", 0, 62, 319, 90, {255, 255, 255, 255}, false},
      {"1", 0, 104, 319, 135, {255, 205, 120, 255}, false},
      {"1", 0, 136, 319, 179, {20, 24, 48, 255}, true},
      {"1", 0, 0, 9, 179, {20, 24, 48, 255}, true}}},
    {"slideshow",
     "320 180 11",
     {{"0", "0,0", "240 160 80 255"},
      {"1.5", "319,179", "90 90 90 255"},
      // The fade at progress 0.5 over black. Each side's alpha 255 becomes 127; weight
      // d = (255 - 127) × 127 = 16256, alpha e = (16256 + 255 × 127) div 255 = 190;
      // red q = (16256 × 240 + 32385 × 40) div 65025 = 79, 79 × 255 div 190 = 106; green 106;
      // blue q = (16256 × 80 + 32385 × 200) div 65025 = 119, 119 × 255 div 190 = 159. Over
      // black: c × 190 × 255 div 65025 gives 78, 78, 118 and alpha 255.
      {"3.5", "10,10", "78 78 118 255"},
      // Top-right: the fade gives 236 157 12 190 (q = 176, 117, 9), over black 175 116 8.
      {"3.5", "300,10", "175 116 8 255"},
      {"6.9", "10,10", "40 80 200 255"},
      // The slide west at progress 0.25 (t = 7.25): photo 2 has moved 80 columns left, so its
      // column 160 (the right half) is at x = 80, and photo 3's column 0 enters at x = 240.
      {"7.25", "79,10", "40 80 200 255"},
      {"7.25", "80,10", "255 215 0 255"},
      {"7.25", "239,170", "16 224 224 255"},
      {"7.25", "240,10", "224 16 96 255"},
      {"7.25", "240,170", "16 16 16 255"},
      {"11", "319,0", "96 224 16 255"}},
     {{"3.5", 0, 0, 159, 89, {78, 78, 118, 255}, true}}},
    {"lower-third",
     "320 180 4",
     {{"0", "10,10", "0 0 0 255"},         // the bar left of the centred photo
      {"0", "160,60", "100 150 200 255"},  // the photo's top half
      {"0", "160,110", "200 120 40 255"},  // its bottom half, above the strip
      // The strip (16, 24, 64) at alpha 192 over the photo: w = 255 × 63 = 16065,
      // red (200 × 16065 + 16 × 192 × 255) div 65025 = 61, green 47, blue 58.
      {"0", "250,165", "61 47 58 255"},
      {"0", "310,165", "12 18 48 255"},     // the strip over black
      {"4", "250,170", "200 120 40 255"}},  // below the strip (rows 124..167)
     // The name's baseline is at row 142, the role's at 156, both from x = 12.
     {{"2", 12, 124, 120, 142, {255, 255, 255, 255}, false},
      {"2", 12, 146, 120, 160, {255, 205, 120, 255}, false},
      {"2", 200, 124, 279, 167, {61, 47, 58, 255}, true}}},
    {"picture-in-picture",
     "320 180 4",
     {{"0", "0,0", "240 160 80 255"},      // the main photo, stretched to the frame
      {"0", "319,179", "90 90 90 255"},    //
      {"0", "205,9", "200 40 40 255"},     // just outside the border
      {"0", "206,10", "255 255 255 255"},  // the border, 2 pixels round the inset
      {"0", "305,67", "255 255 255 255"},  //
      {"0", "306,68", "200 40 40 255"},    //
      {"0", "208,12", "40 80 200 255"},    // the inset's corners, 96 x 54 from (208, 12)
      {"0", "303,12", "255 215 0 255"},    //
      {"0", "208,65", "128 64 160 255"},   //
      {"0", "303,65", "16 224 224 255"}},  //
     {{"2", 210, 14, 254, 37, {40, 80, 200, 255}, true}}},
    {"moving-title",
     "320 180 3",
     {{"2", "5,5", "20 30 60 255"}},
     // At 0 the title waits beyond the right edge; from 1.5 it is placed 40 from the left, its
     // 64-row buffer centred in rows 40..139.
     {{"0", 0, 0, 319, 179, {20, 30, 60, 255}, true},
      {"2", 40, 58, 279, 121, {255, 255, 255, 255}, false},
      {"2", 0, 0, 319, 57, {20, 30, 60, 255}, true}}},
};

class RecipeTest : public ScratchTest, public ::testing::WithParamInterface<Recipe> {
protected:
    // The recipe copied beside the test's photos, as a user's copy would sit beside theirs.
    std::string recipe() {
        const Recipe& r = GetParam();
        writePhotos(dir_);
        return graph(
            readFile(fs::path(MOVFX_SOURCE_DIR) / "examples" / (std::string(r.name) + ".json")),
            std::string(r.name) + ".json");
    }
};

TEST_P(RecipeTest, RendersWithoutWarningAndShowsItsLayers) {
    const Recipe& c = GetParam();
    const std::string g = recipe();
    const Result info = run({g, "--info"});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.out, std::string(c.info) + "\n");
    EXPECT_THAT(info.err, Not(HasSubstr("warning"))) << info.err;

    for (const PixelProbe& p : c.pixels) {
        const Result r = run({g, "--pixel", p.position, "--at", p.at});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, std::string(p.rgba) + "\n") << "(" << p.position << ") at t = " << p.at;
    }

    for (const RegionProbe& p : c.regions) {
        const Result r = run({g, "--at", p.at, "-o", "-", "--format", "rgba"});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_THAT(r.err, Not(HasSubstr("warning"))) << r.err;
        ASSERT_EQ(r.out.size(), 320u * 180 * 4) << "at t = " << p.at;
        size_t see_through = 0;
        for (size_t i = 3; i < r.out.size(); i += 4) {
            see_through += static_cast<uint8_t>(r.out[i]) != 255 ? 1 : 0;
        }
        EXPECT_EQ(see_through, 0u) << "pixels not opaque at t = " << p.at;
        size_t matching = 0;
        size_t total = 0;
        for (uint32_t y = p.y0; y <= p.y1; ++y) {
            for (uint32_t x = p.x0; x <= p.x1; ++x) {
                const size_t at = (size_t{y} * 320 + x) * 4;
                bool same = true;
                for (size_t k = 0; k < 4; ++k) {
                    same = same && static_cast<uint8_t>(r.out[at + k]) == p.rgba[k];
                }
                matching += same ? 1 : 0;
                ++total;
            }
        }
        const std::string where = "(" + std::to_string(p.x0) + "," + std::to_string(p.y0) + ")-(" +
                                  std::to_string(p.x1) + "," + std::to_string(p.y1) +
                                  ") at t = " + p.at;
        if (p.every) {
            EXPECT_EQ(matching, total) << where;
        } else {
            EXPECT_GE(matching, 10u) << where;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Recipes, RecipeTest, ::testing::ValuesIn(kRecipes), [](const auto& test) {
    std::string name = test.param.name;
    name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
    return name;
});

// The slideshow's fade by itself is see-through at its middle: the black layer under it is what
// makes the frame opaque.
TEST_F(ScratchTest, TheSlideshowFadeAloneIsSeeThroughAtItsMiddle) {
    writePhotos(dir_);
    const std::string g =
        graph(readFile(fs::path(MOVFX_SOURCE_DIR) / "examples" / "slideshow.json"));
    const Result r = run({g, "--node", "fade", "--pixel", "10,10", "--at", "0.5"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "106 106 159 190\n");
}

}  // namespace
}  // namespace render_test
