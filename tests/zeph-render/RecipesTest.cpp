// The recipes of examples/ made of movfx's own nodes, which every build renders (those of the media
// module's nodes are rendered in tests/media), as a user renders them: each loads without a
// warning, lasts as long as it should, stays opaque, and shows its layers where the recipe puts
// them.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/zeph-render/RenderSupport.h"

namespace render_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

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
    // The recipe copied into the test's folder, as a user copies it.
    std::string recipe() {
        const Recipe& r = GetParam();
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

}  // namespace
}  // namespace render_test
