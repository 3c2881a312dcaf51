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

}  // namespace
}  // namespace media_test
