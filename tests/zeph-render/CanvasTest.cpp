// The graph file's "canvas" section and colour strings, read through the loader: the canvas size
// on nodes that give none, its frame rate beside --fps, its background under the output as the
// nodes it stands for give it, and "#RRGGBB[AA]" written out into the colour parameters.
#include <gmock/gmock.h>

#include "tests/zeph-render/RenderSupport.h"

namespace render_test {
namespace {

using ::testing::HasSubstr;

struct CanvasCase {
    const char* name;
    std::string canvas;  // the "canvas" section, or empty
    std::string node;    // the node "out"
    std::vector<std::string> args;
    std::string info;   // --info's "width height duration", or empty
    std::string pixel;  // --pixel 1,1's "r g b a", or empty
};
void PrintTo(const CanvasCase& c, std::ostream* out) {
    *out << c.name;
}

const CanvasCase kCases[] = {
    {"SizeOnANodeWithout",
     R"({"width": 48, "height": 27})",
     R"({"type": "VOColor"})",
     {},
     "48 27 0\n",
     ""},
    {"ANodesOwnSizeWins",
     R"({"width": 48, "height": 27})",
     R"({"type": "VOColor", "width": 5, "height": 4})",
     {},
     "5 4 0\n",
     ""},
    // A node that gives one side keeps the other at its own default.
    {"OneSideGivenKeepsBoth",
     R"({"width": 48, "height": 27})",
     R"({"type": "VOColor", "width": 5})",
     {},
     "5 1 0\n",
     ""},
    {"ResizeTakesTheCanvas",
     R"({"width": 12, "height": 10})",
     R"({"type": "VOResizeFilter", "input": "c"})",
     {},
     "12 10 0\n",
     ""},
    {"RgbString",
     "",
     R"({"type": "VOColor", "width": 2, "height": 2, "color": "#10a0Fe"})",
     {},
     "",
     "16 160 254 255\n"},
    {"RgbaString",
     "",
     R"({"type": "VOColor", "width": 2, "height": 2, "color": "#01020380"})",
     {},
     "",
     "1 2 3 128\n"},
    // A name, as "#RRGGBB", leaves alpha to the file; "transparent" gives it.
    {"NamedColourString",
     "",
     R"({"type": "VOColor", "width": 2, "height": 2, "color": "Orange", "alpha": 9})",
     {},
     "",
     "255 165 0 9\n"},
    {"TransparentString",
     "",
     R"({"type": "VOColor", "width": 2, "height": 2, "color": "transparent"})",
     {},
     "",
     "0 0 0 0\n"},
    // "#RRGGBB" leaves alpha to the file.
    {"RgbStringBesideAlpha",
     "",
     R"({"type": "VOColor", "width": 2, "height": 2, "color": "#FF0000", "alpha": 7})",
     {},
     "",
     "255 0 0 7\n"},
    // The background lies under the output: half-transparent red over #102030.
    {"BackgroundUnderTheOutput",
     R"({"width": 4, "height": 4, "background": "#102030"})",
     R"({"type": "VOColor", "color": "#FF000080"})",
     {},
     "4 4 0\n",
     ""},
};

class CanvasTest : public ScratchTest, public ::testing::WithParamInterface<CanvasCase> {};

TEST_P(CanvasTest, GivesTheNodesPlainParameters) {
    const CanvasCase& c = GetParam();
    const std::string canvas = c.canvas.empty() ? "" : R"("canvas": )" + c.canvas + ",";
    const std::string g = graph("{" + canvas + R"( "nodes": {"c": {"type": "VOColor",
        "width": 3, "height": 3}, "out": )" +
                                c.node + R"(}, "output": "out"})");
    if (!c.info.empty()) {
        const Result r = run({g, "--info"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.info);
    }
    if (!c.pixel.empty()) {
        const Result r = run({g, "--pixel", "1,1"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, c.pixel);
    }
}

INSTANTIATE_TEST_SUITE_P(Canvas, CanvasTest, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

// The background gives the very bytes of a VOColor of the canvas under the output in a
// VOParallelCombination, over the whole of a render with a moving, partly transparent output
// smaller than the canvas.
TEST_F(GraphRoomTest, TheBackgroundIsAColourUnderTheOutput) {
    const std::string output = R"("out": {"type": "VOColor", "width": 6, "height": 3,
        "red": 250, "green": 40, "alpha": {"keyframes": [[0, 0], [1, 255]]}})";
    const std::string withCanvas =
        graph(R"({"canvas": {"width": 8, "height": 5, "background": "#204060C0"},
        "nodes": {)" +
                  output + R"(}, "output": "out"})",
              "canvas.json");
    const std::string byHand = graph(R"({"nodes": {)" + output + R"(,
        "bg": {"type": "VOColor", "width": 8, "height": 5, "red": 32, "green": 64, "blue": 96,
               "alpha": 192},
        "both": {"type": "VOParallelCombination", "input": ["bg", "out"]}}, "output": "both"})",
                                     "hand.json");
    for (const auto& [file, pattern] :
         {std::pair{withCanvas, "canvas-%02d.png"}, std::pair{byHand, "hand-%02d.png"}}) {
        const Result r =
            run({file, "--to", "1", "--fps", "4", "-q", "-o", (dir_ / pattern).string()});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    for (int k = 0; k < 5; ++k) {
        char canvasName[32], handName[32];
        std::snprintf(canvasName, sizeof canvasName, "canvas-%02d.png", k);
        std::snprintf(handName, sizeof handName, "hand-%02d.png", k);
        const std::optional<Image> a = decodePng(dir_ / canvasName);
        const std::optional<Image> b = decodePng(dir_ / handName);
        ASSERT_TRUE(a && b) << k;
        EXPECT_EQ(a->width, 8u);
        EXPECT_EQ(a->height, 5u);
        EXPECT_EQ(a->rgba, b->rgba) << "frame " << k;
    }
    // --node renders a node alone, without the background.
    const Result alone = run({withCanvas, "--node", "out", "--info"});
    EXPECT_EQ(alone.out, "6 3 0\n") << alone.err;
}

// The canvas's rate is the render's unless --fps is given.
TEST_F(GraphRoomTest, TheCanvasRateCountsTheFramesUnlessFpsIsGiven) {
    const std::string g = graph(R"({"canvas": {"width": 2, "height": 2, "fps": 4},
        "nodes": {"out": {"type": "VOColor"}}, "output": "out"})");
    const Result atCanvasRate = run({g, "--to", "1", "-q", "-o", (dir_ / "a-%02d.png").string()});
    ASSERT_EQ(atCanvasRate.status, 0) << atCanvasRate.err;
    const Result atFps =
        run({g, "--to", "1", "--fps", "2", "-q", "-o", (dir_ / "b-%02d.png").string()});
    ASSERT_EQ(atFps.status, 0) << atFps.err;
    EXPECT_EQ(filesIn(dir_),
              (std::vector<std::string>{"a-00.png", "a-01.png", "a-02.png", "a-03.png", "a-04.png",
                                        "b-00.png", "b-01.png", "b-02.png", "g.json"}));
}

struct RefusalCase {
    const char* name;
    std::string graph;
    std::string message;
};
void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

const RefusalCase kRefusals[] = {
    {"UnknownCanvasKey", R"({"canvas": {"widht": 4}, "nodes": {"out": {"type": "VOColor"}}})",
     R"(error: unknown key "widht" in "canvas" (did you mean "width"?); a canvas has "width", "height", "fps" and "background")"},
    {"SideNotAWholeNumber", R"({"canvas": {"width": 4.5}, "nodes": {"out": {"type": "VOColor"}}})",
     R"(error: the canvas's "width" must be a whole number of pixels from 1 up, not 4.5)"},
    {"FpsZero", R"({"canvas": {"fps": 0}, "nodes": {"out": {"type": "VOColor"}}})",
     R"(error: the canvas's "fps" must be a number of frames per second above 0)"},
    {"BackgroundWithoutSize",
     R"({"canvas": {"background": "#000000"}, "nodes": {"out": {"type": "VOColor"}}})",
     R"(error: the canvas's "background" needs the canvas's "width" and "height")"},
    {"BadColourString", R"({"nodes": {"out": {"type": "VOColor", "color": "#12345"}}})",
     R"(error: node "out", parameter "color": "#12345" has 5 hexadecimal digits)"},
    {"BadBackground",
     R"({"canvas": {"width": 4, "height": 4, "background": "FFCD78"},
        "nodes": {"out": {"type": "VOColor"}}})",
     R"(error: the canvas's "background": "FFCD78" is no colour)"},
    {"ColourBesideAChannel",
     R"({"nodes": {"out": {"type": "VOColor", "color": "#123456", "red": 4}}})",
     R"(error: node "out", parameter "color": "red" is given beside the colour string)"},
    {"AlphaOnATypeWithout",
     R"({"nodes": {"out": {"type": "VOText", "text": "a", "color": "#12345678"}}})",
     R"(error: node "out", parameter "color": VOText has no "alpha" parameter; give "#RRGGBB")"},
    {"ColourOnATypeWithout",
     R"({"nodes": {"c": {"type": "VOColor"}, "out": {"type": "VORepeaterFilter", "input": "c",
        "color": "#123456"}}})",
     R"(error: node "out", parameter "color": VORepeaterFilter has no "red", "green" and "blue" parameters)"},
};

class CanvasRefusalTest : public ScratchTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(CanvasRefusalTest, ExitsWithTwoNamingTheProblem) {
    const Result r = run({graph(GetParam().graph), "--info"});
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr(GetParam().message));
}

INSTANTIATE_TEST_SUITE_P(Canvas, CanvasRefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace render_test
