// VOTitle through the built zeph-render: a lower third of two lines on its bar, read back as
// raw frames; titles in the memory budget, and a title past the largest picture refused.
#include <gmock/gmock.h>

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

// Six titles of `side` x `side` pixels, keyframed in `size` where given, side by side.
std::string titles(size_t count, const std::string& size) {
    std::string nodes;
    std::string inputs;
    for (size_t k = 0; k < count; ++k) {
        const std::string name = "\"t" + std::to_string(k) + "\"";
        nodes +=
            name + R"(: {"type": "VOTitle", "text": "Hello", "font-size": 24, )" + size + "}, ";
        inputs += (k > 0 ? ", " : "") + name;
    }
    return R"({"nodes": {)" + nodes + R"("out": {"type": "VOParallelCombination", "input": [)" +
           inputs + R"(]}}, "output": "out"})";
}

// A title holds its picture, 4 bytes a pixel, and draws it through a plane of ink a byte a
// pixel (two with an outline): the budget counts them at every keyframe's size, and refuses a
// picture past the 1 GiB any picture may take, which the node would not draw.
TEST_F(TitleRender, TitlesCountInTheBudgetAndPastTheLargestPictureAreRefused) {
    using ::testing::HasSubstr;
    const struct {
        const char* name;
        size_t count;
        std::string size;
        const char* limit;
        int status;
        std::vector<std::string> says;
    } cases[] = {
        {"six of 4 MiB",
         6,
         R"("width": 1024, "height": 1024)",
         "16M",
         1,
         {"would take 25.0 MiB (1.0 MiB of it for a moment while node \"t0\" makes its picture), "
          "more than the memory budget of 16.0 MiB",
          "node \"t0\" (VOTitle, its picture of 1024 x 1024 pixels): 4.0 MiB"}},
        {"six of 4 MiB with outlines",
         6,
         R"("width": 1024, "height": 1024, "outline-width": 2)",
         "25M",
         1,
         {"would take 26.0 MiB (2.0 MiB of it for a moment"}},
        {"six within the budget", 6, R"("width": 1024, "height": 1024)", "26M", 0, {}},
        // Typing holds the typed part and the one before beside the whole picture.
        {"typing",
         1,
         R"("width": 1024, "height": 1024, "enter": "type-letters")",
         "8M",
         1,
         {"(VOTitle, its picture of 1024 x 1024 pixels and the last two of its typed parts): "
          "12.0 MiB"}},
        // Largest at its second keyframe.
        {"keyframed width",
         1,
         R"("width": {"keyframes": [[0, 16], [1, 4096]]}, "height": 1024)",
         "8M",
         1,
         {"its picture of 4096 x 1024 pixels): 16.0 MiB"}},
        {"past the largest picture",
         1,
         R"("width": 20000, "height": 20000)",
         "64G",
         1,
         {"g.json: error: node \"t0\": out of memory: its picture of 20000 x 20000 pixels would "
          "take 1.5 GiB, more than the 1.0 GiB it may take; the node would show nothing"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r = run({graph(titles(c.count, c.size)), "--info", "--memory-limit", c.limit});
        EXPECT_EQ(r.status, c.status) << r.err;
        for (const std::string& text : c.says) {
            EXPECT_THAT(r.err, HasSubstr(text));
        }
    }
}

// A title that fades in and out, rendered at 4 frames a second: as long as its duration, the
// bar at half alpha in the middle of either fade and whole between them. Seconds out of range
// are refused at load with their place.
TEST_F(TitleRender, FadesInAndOutOverItsDurationAndRefusesSecondsOutOfRange) {
    const std::string file = graph(R"({"nodes": {"t": {"type": "VOTitle", "text": "Fade",
        "font": "DejaVu Sans", "font-size": 20, "box-color": "#203040", "box-padding": 8,
        "width": 160, "height": 60, "enter": "fade", "exit": "fade", "easing": "linear",
        "duration": 3}}, "output": "t"})");
    const std::vector<Rgba> shown = frames(file, {"--fps", "4"});
    ASSERT_EQ(shown.size(), 13u);  // frame files end at the duration itself
    const std::pair<size_t, int> alphas[] = {{0, 0},   {2, 128},  {4, 255},
                                             {6, 255}, {10, 128}, {12, 0}};
    // The bar's pixel left of the text, at mid-height.
    uint32_t left = 0;
    while (left < 160 && shown[6].at(left, 30)[3] == 0) {
        ++left;
    }
    ASSERT_LT(left, 160u);
    for (const auto& [frame, alpha] : alphas) {
        SCOPED_TRACE(frame);
        EXPECT_EQ(shown[frame].at(left, 30)[3], alpha);
    }
    const struct {
        const char* value;
        const char* says;
    } bad[] = {
        {R"("enter-duration": -1)",
         R"(node "t", parameter "enter-duration": -1 is out of range: the node takes 0 to 3600)"},
        {R"("exit-duration": {"keyframes": [[0, 1], [2, 4000]]})",
         R"(node "t", parameter "exit-duration", keyframe 2: 4000 is out of range: the node takes 0 to 3600)"},
        {R"("duration": -2)",
         R"(node "t", parameter "duration": -2 is out of range: the node takes 0 to 86400)"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.value);
        const Result r =
            run({graph(std::string(R"({"nodes": {"t": {"type": "VOTitle", "text": "x", )") +
                       c.value + R"(}}, "output": "t"})"),
                 "--info"});
        EXPECT_EQ(r.status, 2);
        EXPECT_THAT(r.err, ::testing::HasSubstr(c.says));
    }
}

// Colour names draw their colour; a colour the node would draw as its default, or drop, is refused
// at load with its place, at every keyframe too.
TEST_F(TitleRender, DrawsNamedColoursAndRefusesTextThatIsNoColour) {
    const std::string file = graph(R"({"nodes": {"t": {"type": "VOTitle", "text": "Orange",
        "font": "DejaVu Sans Bold", "font-size": 24, "color": "orange", "box-color": "Navy",
        "box-padding": 8, "width": 160, "height": 60}}, "output": "t"})");
    const std::vector<Rgba> shown = frames(file, {"--at", "0"});
    ASSERT_EQ(shown.size(), 1u);
    uint32_t left = 0;
    while (left < 160 && shown[0].at(left, 30)[3] == 0) {
        ++left;
    }
    ASSERT_LT(left, 160u);
    const uint8_t* bar = shown[0].at(left, 30);
    EXPECT_EQ((std::vector<int>{bar[0], bar[1], bar[2], bar[3]}),
              (std::vector<int>{0, 0, 128, 255}));
    int orange = 0;
    for (uint32_t y = 0; y < 60; ++y) {
        for (uint32_t x = 0; x < 160; ++x) {
            const uint8_t* p = shown[0].at(x, y);
            orange += p[0] == 255 && p[1] == 165 && p[2] == 0 && p[3] == 255;
        }
    }
    EXPECT_GT(orange, 50);

    const struct {
        const char* node;
        const char* says;
    } bad[] = {
        {R"("color": "#FFCD7")",
         R"(node "t", parameter "color": "#FFCD7" has 5 hexadecimal digits)"},
        {R"("color": "FFCD78")",
         R"(node "t", parameter "color": "FFCD78" is no colour; a colour is "#RGB", "#RRGGBB" or )"
         R"("#RRGGBBAA" (hexadecimal digits) or a CSS colour name such as "orange" (did you mean )"
         R"("#FFCD78"?))"},
        {R"("box-color": "#102040E")",
         R"(node "t", parameter "box-color": "#102040E" has 7 hexadecimal digits)"},
        {R"("outline-color": "blak")", R"((did you mean "black"?))"},
        {R"("shadow-color": {"keyframes": [[0, "#000000"], [1, "bleu"]]})",
         R"(node "t", parameter "shadow-color", keyframe 2: "bleu" is no colour)"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.node);
        const Result r =
            run({graph(std::string(R"({"nodes": {"t": {"type": "VOTitle", "text": "x", )") +
                       c.node + R"(}}, "output": "t"})"),
                 "--info"});
        EXPECT_EQ(r.status, 2);
        EXPECT_THAT(r.err, ::testing::HasSubstr(c.says));
    }
}

}  // namespace
}  // namespace media_test
