// VOTitle through the built zeph-render: a lower third of two lines on its bar, read back as
// raw frames.
#include <gtest/gtest.h>

#include "MediaTestSupport.h"

namespace media_test {
namespace {

class TitleRender : public MediaTest {};

TEST_F(TitleRender, DrawsALowerThirdOnItsBar) {
    const std::string file = graph(R"({"nodes": {"third": {"type": "VOTitle",
        "text": "Ada Lovelace\nMathematician", "font": "DejaVu Sans Bold", "font-size": 24,
        "align": "left", "color": "#FFFFFF", "box-color": "#203040", "box-padding": 8,
        "width": 320, "height": 90}}, "output": "third"})");
    const std::vector<Rgba> shown = frames(file, {"--at", "0"});
    ASSERT_EQ(shown.size(), 1u);
    const Rgba& frame = shown[0];
    ASSERT_EQ(frame.width, 320u);
    ASSERT_EQ(frame.height, 90u);
    // The bar's colour at its left edge, white text inside it, nothing far right of the text.
    const uint8_t* bar = frame.at(1, 45);
    EXPECT_EQ((std::vector<int>{bar[0], bar[1], bar[2], bar[3]}),
              (std::vector<int>{0x20, 0x30, 0x40, 255}));
    int white = 0;
    for (uint32_t y = 0; y < frame.height; ++y) {
        for (uint32_t x = 0; x < frame.width; ++x) {
            const uint8_t* p = frame.at(x, y);
            white += p[0] == 255 && p[1] == 255 && p[2] == 255 && p[3] == 255;
        }
    }
    EXPECT_GT(white, 200);
    EXPECT_EQ(frame.at(318, 45)[3], 0);
}

}  // namespace
}  // namespace media_test
