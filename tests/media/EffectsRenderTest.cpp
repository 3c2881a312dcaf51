// The effects through zeph-render: a graph of every one renders, a value out of range is refused
// at load with its place (standing or at a keyframe), a .cube file that is not a cube of its
// stated size with its line, and a key colour or stops the node would not read with theirs.
#include <gmock/gmock.h>

#include "MediaTestSupport.h"

namespace media_test {
namespace {

using ::testing::HasSubstr;

class EffectsRenderTest : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        std::string identity = "LUT_3D_SIZE 2\n";
        for (int b = 0; b < 2; ++b) {
            for (int g = 0; g < 2; ++g) {
                for (int r = 0; r < 2; ++r) {
                    identity += std::to_string(r) + " " + std::to_string(g) + " " +
                                std::to_string(b) + "\n";
                }
            }
        }
        render_test::writeFile(dir_ / "identity.cube", identity);
    }

    // A gradient and a colour under `nodes`, shown by `output`.
    std::string effectGraph(const std::string& nodes, const std::string& output) {
        return graph(R"({"nodes": {
            "sky": {"type": "VOGradient", "width": 64, "height": 36, "angle": 30,
                    "stops": "#102040 0, #F0A030 0.7, #FFFFFF 1"},
            "green": {"type": "VOGradient", "width": 64, "height": 36, "stops": "#00FF00, #00FF00"})" +
                     nodes + R"(}, "output": ")" + output + R"("})");
    }
};

TEST_F(EffectsRenderTest, EveryEffectRendersInAGraph) {
    const std::string nodes = R"(,
        "wipe": {"type": "VOWipe", "initial": "sky", "final": "green", "duration": 1,
                 "softness": 8, "easing": "ease-in-out"},
        "push": {"type": "VOPush", "initial": "wipe", "final": "sky", "duration": 1,
                 "direction": "up"},
        "iris": {"type": "VOIris", "initial": "push", "final": "green", "duration": 1,
                 "mode": "close", "center-x": 0.3},
        "blur": {"type": "VOBlur", "input": "iris",
                 "radius": {"keyframes": [[0, 0], [1, 6, "ease"]]}},
        "graded": {"type": "VOColorAdjust", "input": "blur", "contrast": 1.2, "saturation": 0.8},
        "looked": {"type": "VOLut", "input": "graded", "path": "identity.cube"},
        "keyed": {"type": "VOChromaKey", "input": "looked", "key-color": "#00FF00",
                  "spill": 0.5})";
    const std::string file = effectGraph(nodes, "keyed");
    const std::vector<Rgba> frames = this->frames(file, {"--from", "0", "--to", "1", "--fps", "4"});
    ASSERT_EQ(frames.size(), 5u);
    for (const Rgba& frame : frames) {
        EXPECT_EQ(frame.width, 64u);
        EXPECT_EQ(frame.height, 36u);
    }
    // The green gradient keys out wherever it shows: at the end the iris has closed on it.
    const Rgba& last = frames.back();
    EXPECT_EQ(last.pixels[3], 0);
    EXPECT_EQ(last.pixels[(36 * 64 - 1) * 4 + 3], 0);
}

// The LUT's file is found beside the graph, as a picture's is, and changes the colours.
TEST_F(EffectsRenderTest, ALutBesideTheGraphInvertsItsColours) {
    std::string inverse = "LUT_3D_SIZE 2\n";
    for (int b = 1; b >= 0; --b) {
        for (int g = 1; g >= 0; --g) {
            for (int r = 1; r >= 0; --r) {
                inverse +=
                    std::to_string(r) + " " + std::to_string(g) + " " + std::to_string(b) + "\n";
            }
        }
    }
    render_test::writeFile(dir_ / "inverse.cube", inverse);
    const std::string file = effectGraph(R"(,
        "plain": {"type": "VOGradient", "width": 4, "height": 2, "stops": "#102030, #102030"},
        "inverted": {"type": "VOLut", "input": "plain", "path": "inverse.cube"})",
                                         "inverted");
    const std::vector<Rgba> frames = this->frames(file, {"--at", "0"});
    ASSERT_EQ(frames.size(), 1u);
    ASSERT_EQ(frames[0].pixels.size(), 4u * 2 * 4);
    EXPECT_EQ(frames[0].pixels[0], 0xEF);
    EXPECT_EQ(frames[0].pixels[1], 0xDF);
    EXPECT_EQ(frames[0].pixels[2], 0xCF);
    EXPECT_EQ(frames[0].pixels[3], 0xFF);
}

// examples/effects.json over three flat photos: the first, warmed, wiped off to the left by the
// second, which a circle opening in the middle gives way to the third.
TEST_F(EffectsRenderTest, TheEffectsRecipeWipesAndOpensAnIris) {
    const uint8_t colours[3][3] = {{200, 60, 50}, {40, 180, 70}, {50, 70, 200}};
    for (int i = 0; i < 3; ++i) {
        Rgba written;
        ASSERT_TRUE(
            writeStill(dir_ / ("photo-" + std::to_string(i + 1) + ".bmp"), StillLayout::bmp24,
                       flat(256, 144, colours[i][0], colours[i][1], colours[i][2]), written));
    }
    const std::string file =
        graph(render_test::readFile(fs::path(MOVFX_SOURCE_DIR) / "examples" / "effects.json"),
              "effects.json");
    const Result info = run({file, "--info"});
    ASSERT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.out, "320 180 11\n");
    EXPECT_EQ(info.err, "");  // no warning
    const auto pixel = [](const Rgba& frame, uint32_t x, uint32_t y) {
        const uint8_t* p = frame.at(x, y);
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    // The wipe's middle (3.5 s): the warmed first photo on the left, the second on the right.
    const std::vector<Rgba> wipe = frames(file, {"--at", "3.5"});
    ASSERT_EQ(wipe.size(), 1u);
    const std::vector<int> left = pixel(wipe[0], 20, 90);
    EXPECT_GT(left[0], 200);  // stronger than the photo's 200 after the contrast
    EXPECT_LT(left[1], 60);
    EXPECT_EQ(pixel(wipe[0], 300, 90), (std::vector<int>{40, 180, 70, 255}));
    // The iris's middle (7.5 s): the third photo, blurred and flat, inside; the second outside.
    const std::vector<Rgba> iris = frames(file, {"--at", "7.5"});
    ASSERT_EQ(iris.size(), 1u);
    EXPECT_EQ(pixel(iris[0], 160, 90), (std::vector<int>{50, 70, 200, 255}));
    EXPECT_EQ(pixel(iris[0], 2, 2), (std::vector<int>{40, 180, 70, 255}));
}

// The moving value --describe gives as an example is one the type takes (a tolerance of 2.5
// would be refused).
TEST_F(EffectsRenderTest, DescribesExamplesOfMovingValuesLoad) {
    // The transitions' example moves their duration.
    const std::string transition = R"("initial": "sky", "final": "green", )";
    const std::string filter = R"("input": "sky", )";
    const std::pair<const char*, std::string> types[] = {
        {"VOWipe", transition},  {"VOPush", transition}, {"VOIris", transition},
        {"VOBlur", filter},      {"VOGradient", ""},     {"VOColorAdjust", filter},
        {"VOChromaKey", filter},
    };
    for (const auto& [type, inputs] : types) {
        SCOPED_TRACE(type);
        const Result described = run({"--describe", type});
        ASSERT_EQ(described.status, 0) << described.err;
        const std::string marker = "for example  ";
        const size_t at = described.out.find(marker);
        ASSERT_NE(at, std::string::npos);
        const std::string example = described.out.substr(
            at + marker.size(), described.out.find('\n', at) - at - marker.size());
        const std::string node = std::string(R"(,
            "n": {"type": ")") + type +
                                 R"(", )" + inputs + example + "}";
        const Result r = run({effectGraph(node, "n"), "--info"});
        EXPECT_EQ(r.status, 0) << example << "\n" << r.err;
    }
}

// A Ken Burns move as keyframes: "ease" takes the layer's zoom and pan along 3u² − 2u³ of the
// way, so each frame is the frame of the standing values there (1 + that share for the zoom).
TEST_F(EffectsRenderTest, AKeyframedZoomAndPanShowTheEasedPlacement) {
    const auto layer = [](const std::string& zoom, const std::string& pan) {
        return R"(, "kb": {"type": "VOLayer", "input": "sky", "width": 64, "height": 36,
                           "fit": "contain", "fill": "blur", "fill-radius": 6, "zoom": )" +
               zoom + R"(, "pan-x": )" + pan + "}";
    };
    const std::string moving = layer(R"({"keyframes": [[0, 1], [2, 2, "ease"]]})",
                                     R"({"keyframes": [[0, 0], [2, 1, "ease"]]})");
    const struct {
        const char* time;
        const char* zoom;
        const char* pan;
    } cases[] = {{"0", "1", "0"}, {"0.5", "1.15625", "0.15625"}, {"1", "1.5", "0.5"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        // Each graph in turn in the one file effectGraph writes.
        const std::vector<Rgba> shown = frames(effectGraph(moving, "kb"), {"--at", c.time});
        const std::vector<Rgba> standing =
            frames(effectGraph(layer(c.zoom, c.pan), "kb"), {"--at", "0"}, Info{64, 36, 0});
        ASSERT_EQ(shown.size(), 1u);
        ASSERT_EQ(standing.size(), 1u);
        EXPECT_EQ(shown[0].pixels, standing[0].pixels);
    }
}

TEST_F(EffectsRenderTest, BadValuesAreRefusedAtLoadWithTheirPlace) {
    render_test::writeFile(dir_ / "short.cube", "TITLE \"cut\"\nLUT_3D_SIZE 3\n0 0 0\n1 1 1\n");
    const struct {
        const char* node;
        const char* says;
    } cases[] = {
        {R"("b": {"type": "VOBlur", "input": "sky", "radius": 300})",
         R"(node "b", parameter "radius": 300 is out of range: the node takes 0 to 256)"},
        {R"("b": {"type": "VOBlur", "input": "sky", "radius": -1})",
         R"(node "b", parameter "radius": -1 is out of range: the node takes 0 to 256)"},
        {R"("k": {"type": "VOChromaKey", "input": "sky",
                  "tolerance": {"keyframes": [[0, 0.1], [1, 1.5]]}})",
         R"(node "k", parameter "tolerance", keyframe 2: 1.5 is out of range: the node takes 0 to 1)"},
        {R"("c": {"type": "VOColorAdjust", "input": "sky", "gamma": 0})",
         R"(node "c", parameter "gamma": 0 is out of range: the node takes 0.1 to 10)"},
        {R"("c": {"type": "VOColorAdjust", "input": "sky", "brightness": 2})",
         R"(node "c", parameter "brightness": 2 is out of range: the node takes -1 to 1)"},
        {R"("l": {"type": "VOLut", "input": "sky", "path": "short.cube"})",
         "short.cube\": line 2: LUT_3D_SIZE 3 needs 27 rows, the file holds 2"},
        {R"("k": {"type": "VOChromaKey", "input": "sky", "key-color": "gren"})",
         R"(node "k", parameter "key-color": "gren" is no colour; a colour is "#RGB", )"
         R"("#RRGGBB" or "#RRGGBBAA" (hexadecimal digits) or a CSS colour name such as )"
         R"("orange" (did you mean "green"?))"},
        {R"("k": {"type": "VOChromaKey", "input": "sky", "key-color": "#00FF0080"})",
         R"(node "k", parameter "key-color": the node takes an opaque colour, got "#00FF0080" (alpha 128))"},
        {R"("d": {"type": "VODissolve", "initial": "sky", "final": "green", "duration": 1,
                  "via": "blak"})",
         R"(node "d", parameter "via": "blak" is no colour)"},
        {R"("s": {"type": "VOGradient", "stops": "#000000 0, #FFFFFF 2"})",
         R"(node "s", parameter "stops": a stop's position is a number from 0 to 1, got "2")"},
        {R"("w": {"type": "VOWipe", "initial": "sky", "final": "green", "duration": 1,
                  "softness": -4})",
         R"(node "w", parameter "softness": -4 is out of range: the node takes 0 to 16384)"},
        {R"("z": {"type": "VOLayer", "input": "sky", "width": 64, "height": 36, "zoom": 0})",
         R"(node "z", parameter "zoom": 0 is out of range: the node takes 0.01 to 100)"},
        {R"("z": {"type": "VOLayer", "input": "sky", "width": 64, "height": 36,
                  "pan-x": {"keyframes": [[0, 0], [1, 1.5, "ease"]]}})",
         R"(node "z", parameter "pan-x", keyframe 2: 1.5 is out of range: the node takes 0 to 1)"},
        {R"("z": {"type": "VOLayer", "input": "sky", "width": 64, "height": 36, "fill": "blur",
                  "fill-radius": 300})",
         R"(node "z", parameter "fill-radius": 300 is out of range: the node takes 0 to 256)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.node);
        const Result r = run({effectGraph(std::string(",\n") + c.node, "sky"), "--info"});
        EXPECT_EQ(r.status, 2);
        EXPECT_THAT(r.err, HasSubstr(c.says));
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
}

}  // namespace
}  // namespace media_test
