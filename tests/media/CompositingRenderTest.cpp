// The media module's compositing nodes rendered through the built zeph-render, as a user
// renders a graph.
#include <gmock/gmock.h>

#include "MediaTestSupport.h"

namespace media_test {
namespace {

// Red to blue over 2 seconds, with an optional dip colour.
std::string dissolveGraph(const std::string& via) {
    return R"({"nodes": {
        "red": {"type": "VOColor", "width": 8, "height": 4, "red": 255},
        "blue": {"type": "VOColor", "width": 8, "height": 4, "blue": 255},
        "mix": {"type": "VODissolve", "initial": "red", "final": "blue", "duration": 2)" +
           (via.empty() ? std::string() : R"(, "via": ")" + via + "\"") + R"(}},
      "output": "mix"})";
}

TEST_F(MediaTest, ADissolveRendersItsMixAndItsDip) {
    const struct {
        const char* via;
        const char* at;
        uint8_t expected[4];
    } cases[] = {
        {"", "0", {255, 0, 0, 255}},          {"", "1", {128, 0, 128, 255}},
        {"", "2", {0, 0, 255, 255}},          {"#000000", "1", {0, 0, 0, 255}},
        {"#000000", "0.5", {128, 0, 0, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "via '" << c.via << "' at " << c.at);
        const std::string g = graph(dissolveGraph(c.via), "dissolve.json");
        const std::vector<Rgba> shown = frames(g, {"--at", c.at});
        ASSERT_EQ(shown.size(), 1u);
        ASSERT_EQ(shown[0].pixels.size(), 8u * 4 * 4);
        for (size_t i = 0; i < shown[0].pixels.size(); i += 4) {
            ASSERT_EQ(
                std::vector<uint8_t>(shown[0].pixels.begin() + i, shown[0].pixels.begin() + i + 4),
                std::vector<uint8_t>(c.expected, c.expected + 4))
                << "pixel " << i / 4;
        }
    }
}

// A 4 × 2 red picture contained in an 8 × 8 canvas (doubled, rows 2 to 5), fading in by keyframes
// over 2 seconds.
TEST_F(MediaTest, ALayerRendersPlacedAndFadingByKeyframes) {
    const std::string g = graph(R"({"nodes": {
        "red": {"type": "VOColor", "width": 4, "height": 2, "red": 255},
        "layer": {"type": "VOLayer", "input": "red", "width": 8, "height": 8, "fit": "contain",
                  "filter": "bicubic", "opacity": {"keyframes": [[0, 0], [2, 1]]}}},
      "output": "layer"})",
                                "layer.json");
    const std::vector<Rgba> shown = frames(g, {"--at", "1"}, Info{8, 8, 0});
    ASSERT_EQ(shown.size(), 1u);
    for (uint32_t y = 0; y < 8; ++y) {
        for (uint32_t x = 0; x < 8; ++x) {
            const uint8_t* p = shown[0].pixels.data() + (size_t{y} * 8 + x) * 4;
            const bool inside = y >= 2 && y < 6;
            const std::vector<uint8_t> expected =
                inside ? std::vector<uint8_t>{255, 0, 0, 128} : std::vector<uint8_t>{0, 0, 0, 0};
            EXPECT_EQ(std::vector<uint8_t>(p, p + 4), expected) << "at " << x << ", " << y;
        }
    }
}

// The layer's copy of its input counts in the memory budget at the input's size where the input
// tells it (a 300 x 200 colour: 480000 bytes, 8 a pixel), else at the layer's canvas size.
TEST_F(MediaTest, TheMemoryBudgetCountsALayersCopyOfItsInput) {
    const struct {
        const char* input;
        const char* message;
    } cases[] = {
        {R"({"type": "VOColor", "width": 300, "height": 200})",
         "node \"layer\" (VOLayer, its copy of its 300 x 200 input): 468.8 KiB"},
        {R"({"type": "VOMarkInOutFilter", "input": "colour"})",
         "node \"layer\" (VOLayer, its copy of its input, counted at its canvas size): 312.5 KiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        const std::string g = graph(R"({"nodes": {
            "colour": {"type": "VOColor", "width": 300, "height": 200},
            "input": )" + std::string(c.input) +
                                        R"(,
            "layer": {"type": "VOLayer", "input": "input", "width": 200, "height": 200}},
          "output": "layer"})",
                                    "layer.json");
        const Result r = run({g, "--at", "0", "-o", path("f.png"), "--memory-limit", "100K"});
        EXPECT_EQ(r.status, 1);
        EXPECT_THAT(r.err, testing::HasSubstr(c.message));
        EXPECT_FALSE(fs::exists(path("f.png")));
    }
}

}  // namespace
}  // namespace media_test
