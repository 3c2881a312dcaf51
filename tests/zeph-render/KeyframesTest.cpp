// zeph-render's moving parameters: values given as keyframes reach the nodes at every frame
// time (linear, eased and held shapes, integer rounding, steps for the other types), a picture
// that does not move is not made again, and every malformed keyframe form is refused with exit
// status 2 and a message that names the node, the parameter and the keyframe.
#include <gmock/gmock.h>

#include "tests/zeph-render/RenderSupport.h"

namespace render_test {
namespace {

using ::testing::HasSubstr;

struct PixelCase {
    const char* name;
    std::string nodes;  // the "nodes" object's members; "out" is rendered
    bool realModule;
    std::vector<std::pair<std::string, std::string>> pixels;  // --at T, expected --pixel 0,0
};
void PrintTo(const PixelCase& c, std::ostream* out) {
    *out << c.name;
}

// Hand-computed: linear v = a + (b - a) u; ease v = a + (b - a) (3u² - 2u³); hold keeps a until
// the keyframe's time; integers round halves away from zero.
const PixelCase kPixels[] = {
    {"ColourChannelsLinearEasedAndHeld",
     R"("out": {"type": "VOColor", "width": 2, "height": 2,
        "red": {"keyframes": [[0, 0], [2, 200]]},
        "green": {"keyframes": [[0, 0], [2, 100, "ease"]]},
        "blue": {"keyframes": [[1, 10], [2, 250]], "interpolation": "hold"},
        "alpha": {"keyframes": [[0, 255], [4, 0]]}})",
     true,
     {{"-1", "0 0 10 255"},         // before the first keyframe: the first values
      {"0", "0 0 10 255"},          //
      {"0.5", "50 16 10 223"},      // ease: 100 × 0.15625 = 15.6; alpha 255 - 31.875
      {"1", "100 50 10 191"},       // alpha 191.25
      {"1.5", "150 84 10 159"},     // ease: 84.375; blue still held at 10
      {"1.999", "200 100 10 128"},  // red 199.9; alpha 127.56
      {"2", "200 100 250 128"},     // hold jumps at the keyframe's time; alpha 127.5 rounds up
      {"9", "200 100 250 0"}}},     // after the last keyframe: the last values
    {"IntegerHalvesRoundAwayFromZero",
     R"("up": {"type": "TPattern", "base": {"keyframes": [[0, 0], [4, 2]]}},
        "down": {"type": "TPattern", "base": {"keyframes": [[0, 0], [4, -2]]}},
        "out": {"type": "TStack", "input": ["up", "down"]})",
     false,
     // TStack shows "down": red = base as a byte (the description's defaults give green 20 and
     // blue 138); -0.5 → -1 (255), -1.5 → -2 (254).
     {{"0.9", "0 20 138 255"}, {"1", "255 20 138 255"}, {"3", "254 20 138 255"}}},
    {"DecimalsAreNotRounded",
     R"("out": {"type": "TPattern", "gain": {"keyframes": [[0, 0], [1, 10]]}})",
     false,
     // green = round(10 × gain): 10 × 2.5 = 25, 10 × 0.125 = 1.25.
     {{"0.25", "16 25 138 255"}, {"0.0125", "16 1 138 255"}}},
    {"OtherTypesStepAtTheirKeyframes",
     R"("out": {"type": "TPattern",
        "shade": {"keyframes": [[0, "dark"], [1, "light"]]},
        "invert": {"keyframes": [[0.5, false], [1.5, true]]},
        "label": {"keyframes": [[0, "a"], [2, "abcd"]]}})",
     false,
     // blue = 128 if invert + 10 × shade + the label's length.
     {{"0.99", "16 20 1 255"},
      {"1", "16 20 21 255"},
      {"1.5", "16 20 149 255"},
      {"2", "16 20 152 255"}}},
};

class MovingPixelTest : public ScratchTest, public ::testing::WithParamInterface<PixelCase> {};

TEST_P(MovingPixelTest, ShowsTheValueAtEachInstant) {
    const PixelCase& c = GetParam();
    const std::string g = graph(R"({"nodes": {)" + c.nodes + R"(}, "output": "out"})");
    for (const auto& [at, expected] : c.pixels) {
        std::vector<std::string> args{g, "--pixel", "0,0", "--at", at};
        const Result r = c.realModule ? run(args) : runTest(args);
        EXPECT_EQ(r.status, 0) << at << ": " << r.err;
        EXPECT_EQ(r.out, expected + "\n") << "at t = " << at;
    }
}

INSTANTIATE_TEST_SUITE_P(Keyframes, MovingPixelTest, ::testing::ValuesIn(kPixels),
                         [](const auto& test) { return std::string(test.param.name); });

// A crop whose "left" moves from 0 to -4 widens the picture by a transparent column at a time;
// halves round away from zero (-0.5 → -1).
TEST_F(GraphRoomTest, MovingCropPlacesTheLayer) {
    const std::string g = graph(R"({"nodes": {
        "square": {"type": "VOColor", "width": 10, "height": 4, "red": 255},
        "placed": {"type": "VOCropFilter", "input": "square",
                   "left": {"keyframes": [[0, 0], [1, -4]]}}}, "output": "placed"})");
    const std::pair<const char*, const char*> widths[] = {
        {"0", "10"}, {"0.125", "11"}, {"0.375", "12"}, {"0.5", "12"}, {"1", "14"}, {"5", "14"}};
    for (const auto& [at, width] : widths) {
        const Result r = run({g, "--info", "--at", at});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, std::string(width) + " 4 0\n") << "at t = " << at;
    }
    EXPECT_EQ(run({g, "--pixel", "3,0", "--at", "1"}).out, "0 0 0 0\n");
    EXPECT_EQ(run({g, "--pixel", "4,0", "--at", "1"}).out, "255 0 0 255\n");
}

// Keyframes farther apart than the largest double: between them the distances are infinite and
// their quotient not a number, which must not become the width (it counts as the segment's
// start), and the far ends still hold their own values.
TEST_F(GraphRoomTest, KeyframesFartherApartThanTheLargestDouble) {
    const std::string g = graph(R"({"nodes": {"c": {"type": "VOColor", "height": 4,
        "width": {"keyframes": [[-1.7e308, 10], [1.7e308, 20]]}}}, "output": "c"})");
    for (const auto& [at, width] :
         {std::pair{"8.5e307", "10"}, std::pair{"1.7e308", "20"}, std::pair{"-1.7e308", "10"}}) {
        const Result r = run({g, "--info", "--at", at});
        EXPECT_EQ(r.status, 0) << at << ": " << r.err;
        EXPECT_EQ(r.out, std::string(width) + " 4 0\n") << "at t = " << at;
    }
}

// Over ten frames a moving pattern changes at every frame while the file beside it is read
// once: only the moved node and its consumers are cleaned up. The filter keeps the pattern's
// pictures until its own cleanup, so cleaning the pattern before it would abort the test node.
TEST_F(GraphRoomTest, AStillInputUnderAMovingLayerIsNotMadeAgain) {
    writeFile(dir_ / "ok.bin", "OK");
    const std::string g = graph(R"({"nodes": {
        "file": {"type": "TFile", "path": "ok.bin"},
        "pattern": {"type": "TPattern", "base": {"keyframes": [[0, 0], [0.36, 9]]}},
        "kept": {"type": "TFilter", "input": "pattern", "hold": true},
        "out": {"type": "TStack", "input": ["file", "kept"]}}, "output": "out"})");
    const Result r = runTest({g, "--to", "0.36", "-o", (dir_ / "f-%d.png").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    size_t reads = 0;
    for (size_t at = r.out.find("TestPlugin Warning: reading"); at != std::string::npos;
         at = r.out.find("TestPlugin Warning: reading", at + 1)) {
        ++reads;
    }
    EXPECT_EQ(reads, 1u) << r.out;
    for (int k = 0; k < 10; ++k) {
        const std::optional<Image> frame = decodePng(dir_ / ("f-" + std::to_string(k) + ".png"));
        ASSERT_TRUE(frame) << k;
        // base = 9 × (k / 25) / 0.36 = k exactly, so every frame has a new red.
        EXPECT_EQ(static_cast<uint8_t>(frame->rgba[0]), k) << "frame " << k;
    }
}

// examples/moving-title.json: the title slides in from the right over an opaque background, the
// frame keeping its size (its "left" and "right" move together) and staying opaque.
TEST_F(GraphRoomTest, TheMovingTitleExampleSlidesIn) {
    const std::string example = std::string(MOVFX_SOURCE_DIR) + "/examples/moving-title.json";
    auto inkAt = [&](const char* at) {
        const Result r = run({example, "--at", at, "-o", "-", "--format", "rgba"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.size(), 320u * 180 * 4) << "at t = " << at;
        size_t bright = 0;
        for (size_t i = 0; i + 3 < r.out.size(); i += 4) {
            EXPECT_EQ(static_cast<uint8_t>(r.out[i + 3]), 255) << "see-through at t = " << at;
            bright += static_cast<uint8_t>(r.out[i]) > 128 ? 1 : 0;
            if (HasFailure()) {
                break;
            }
        }
        return bright;
    };
    EXPECT_EQ(inkAt("0"), 0u);  // the title waits beyond the right edge
    EXPECT_GT(inkAt("2"), 500u);
    EXPECT_EQ(run({example, "--pixel", "5,5", "--at", "2"}).out, "20 30 60 255\n");
}

struct BadKeyframes {
    const char* name;
    std::string node;  // the node "n"
    std::string message;
    bool realModule = false;
};
void PrintTo(const BadKeyframes& c, std::ostream* out) {
    *out << c.name;
}

const BadKeyframes kBad[] = {
    {"NoKeyframes", R"("type": "TPattern", "base": {"interpolation": "ease"})",
     R"(node "n", parameter "base": a moving value needs "keyframes": [[TIME, VALUE], ...])"},
    {"EmptyList", R"("type": "TPattern", "base": {"keyframes": []})",
     R"(parameter "base": "keyframes" must be an array of at least one [TIME, VALUE], not an empty array)"},
    {"NotAList", R"("type": "TPattern", "base": {"keyframes": 5})",
     R"(parameter "base": "keyframes" must be an array of at least one [TIME, VALUE], not 5)"},
    {"UnknownKey", R"("type": "TPattern", "base": {"keyframe": [[0, 1]]})",
     R"(parameter "base": a typed value is an object with one key, "integer", "decimal", "boolean" or "string", such as {"integer": 5}; a moving value is {"keyframes": [[TIME, VALUE], ...]} (did you mean "keyframes"?))"},
    {"UnknownKeyBesideKeyframes",
     R"("type": "TPattern", "base": {"keyframes": [[0, 1]], "interpolaton": "hold"})",
     R"(parameter "base": unknown key "interpolaton" in a moving value (did you mean "interpolation"?); it has "keyframes" and may have "interpolation")"},
    {"KeyframeNotAPair", R"("type": "TPattern", "base": {"keyframes": [[0, 1], [2]]})",
     R"(parameter "base", keyframe 2: a keyframe is [TIME, VALUE] or [TIME, VALUE, "ease"], not an array of 1 elements)"},
    {"KeyframeNotAnArray", R"("type": "TPattern", "base": {"keyframes": [3]})",
     R"(parameter "base", keyframe 1: a keyframe is [TIME, VALUE] or [TIME, VALUE, "ease"], not 3)"},
    {"TimeNotANumber", R"("type": "TPattern", "base": {"keyframes": [["1s", 1]]})",
     R"(parameter "base", keyframe 1: the time must be a number of seconds, got the string "1s")"},
    {"TimesRepeat", R"("type": "TPattern", "base": {"keyframes": [[0, 1], [0, 2]]})",
     R"(parameter "base", keyframe 2: the time 0 does not come after the time of keyframe 1 (0); the times must increase)"},
    {"TimesGoBack", R"("type": "TPattern", "base": {"keyframes": [[1, 1], [2, 2], [1.5, 3]]})",
     R"(parameter "base", keyframe 3: the time 1.5 does not come after the time of keyframe 2 (2))"},
    {"ValueOfAnotherType", R"("type": "TPattern", "base": {"keyframes": [[0, 1], [1, 2.5]]})",
     R"(parameter "base", keyframe 2: expected an integer (a whole number), got 2.5)"},
    {"UnknownEnumValue", R"("type": "TPattern", "shade": {"keyframes": [[0, "dakr"]]})",
     R"(parameter "shade", keyframe 1: unknown value "dakr" (did you mean "dark"?))"},
    {"TypedValue", R"("type": "TPattern", "gain": {"keyframes": [[0, {"integer": 5}]]})",
     R"(parameter "gain", keyframe 1: a keyframe's value is of the parameter's type (decimal), not a typed value)"},
    {"UnknownShape", R"("type": "TPattern", "base": {"keyframes": [[0, 1], [1, 2, "bounce"]]})",
     R"(parameter "base", keyframe 2: expected "linear", "ease" or "hold", got the string "bounce")"},
    {"MisspeltInterpolation",
     R"("type": "TPattern", "base": {"keyframes": [[0, 1]], "interpolation": "eaze"})",
     R"(parameter "base", "interpolation": expected "linear", "ease" or "hold", got the string "eaze" (did you mean "ease"?))"},
    {"EasedEnum",
     R"("type": "TPattern", "shade": {"keyframes": [[0, "dark"], [1, "light", "ease"]]})",
     R"(parameter "shade", keyframe 2: a enum: dark, mid, light value moves in steps only)"},
    {"ListsCannotMove", R"("type": "TStack", "input": {"keyframes": [[0, ["n"]]]})",
     R"(parameter "input": a parameter of type list of reference cannot move)"},
    {"ReferenceToNoNode", R"("type": "TFilter", "input": {"keyframes": [[0, "n"], [1, "nn"]]})",
     R"(parameter "input", keyframe 2)"},
    {"ColourByteAboveRange", R"("type": "VOColor", "red": {"keyframes": [[0, 0], [1, 256]]})",
     R"(parameter "red", keyframe 2: a colour byte is from 0 to 255, got 256)", true},
    {"ColourByteBelowRange", R"("type": "VOText", "text": "x", "blue": {"keyframes": [[0, -1]]})",
     R"(parameter "blue", keyframe 1: a colour byte is from 0 to 255, got -1)", true},
    {"FaceIndexPastAByte",
     R"("type": "VOText", "text": "x", "font-index": {"keyframes": [[0, 0], [1, -1]]})",
     R"(parameter "font-index", keyframe 2: the text node opens faces 0 to 255 of a font file, got -1 (it reads only the low byte, so it would open face 255))",
     true},
    {"CheckedAtEveryKeyframe",
     R"("type": "VOBmpFile", "path": {"keyframes": [[0, "missing.bmp"]]})",
     R"(parameter "path", keyframe 1)", true},
};

class BadKeyframesTest : public ScratchTest, public ::testing::WithParamInterface<BadKeyframes> {};

TEST_P(BadKeyframesTest, IsRefusedNamingTheKeyframe) {
    const BadKeyframes& c = GetParam();
    const std::string g = graph(R"({"nodes": {"n": {)" + c.node + R"(}}, "output": "n"})");
    const std::vector<std::string> args{g, "-o", (dir_ / "f-%d.png").string()};
    const Result r = c.realModule ? run(args) : runTest(args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_THAT(r.err, HasSubstr(g + ": error: " +
                                 (c.message.rfind("node", 0) == 0 ? c.message
                                                                  : R"(node "n", )" + c.message)));
    EXPECT_TRUE(filesIn(dir_).size() == 1) << "something was written";
}

INSTANTIATE_TEST_SUITE_P(Keyframes, BadKeyframesTest, ::testing::ValuesIn(kBad),
                         [](const auto& test) { return std::string(test.param.name); });

// --describe tells which parameters can move: numbers smoothly, the other kinds in steps, a list
// never (a type whose only parameter is a list has no such section).
TEST_F(GraphRoomTest, DescribeListsTheParametersThatCanMove) {
    const std::pair<const char*, const char*> types[] = {
        {"VOColor",
         "Parameters that can move, given as {\"keyframes\": [[TIME, VALUE], ...]}:\n"
         "  smoothly (\"linear\", \"ease\" or \"hold\"): width, height, red, green, blue, alpha\n"
         "  for example  \"width\": {\"keyframes\": [[0, 1], [2, 100, \"ease\"]]}\n"},
        {"VOText",
         "  smoothly (\"linear\", \"ease\" or \"hold\"): font-size, font-index, red, green, blue, "
         "width, height\n"
         "  in steps (the last keyframe passed): text, font-path, align, truncate\n"},
        {"VOBmpFile",
         "Parameters that can move, given as {\"keyframes\": [[TIME, VALUE], ...]}:\n"
         "  in steps (the last keyframe passed): path\n\n"},
        {"VOSeriesCombination", nullptr},
    };
    for (const auto& [type, section] : types) {
        const Result r = run({"--describe", type});
        EXPECT_EQ(r.status, 0) << r.err;
        if (section == nullptr) {
            EXPECT_THAT(r.out, ::testing::Not(HasSubstr("can move"))) << type;
        } else {
            EXPECT_THAT(r.out, HasSubstr(section)) << type;
        }
    }
    // The example it prints works as it stands.
    const std::string g = graph(R"({"nodes": {"n": {"type": "VOColor", "height": 2,
        "width": {"keyframes": [[0, 1], [2, 100, "ease"]]}}}, "output": "n"})");
    EXPECT_EQ(run({g, "--info", "--at", "2"}).out, "100 2 0\n");
    EXPECT_EQ(run({g, "--info", "--at", "1"}).out, "51 2 0\n");  // 1 + 99 × 0.5 = 50.5 → 51
}

}  // namespace
}  // namespace render_test
