// zeph-render rendering frames: the frame times of a range, skipped frames and exit status 3,
// PNG files whose pixels equal the raw RGBA output, the same bytes whatever -j is, the plug-in's
// standard-output lines kept out of raw frames, and the order of cleanup. The test plug-in's
// nodes abort when an operation other than getPixel runs on a row thread, or when a node is
// cleaned up while a consumer still holds one of its pictures.
#include <gmock/gmock.h>

#include "tests/bmp/BmpWriter.h"
#include "tests/zeph-render/RenderSupport.h"

namespace render_test {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;
using ::testing::Not;

std::string clock(const std::string& params) {
    return R"({"nodes": {"c": {"type": "TClock")" + params + R"(}}, "output": "c"})";
}

// The timestamps of raw TClock frames, in hundredths of a second (one RGBA pixel per frame).
std::vector<int> clockFrames(const std::string& raw) {
    std::vector<int> times;
    for (size_t i = 0; i + 4 <= raw.size(); i += 4) {
        times.push_back(static_cast<uint8_t>(raw[i]) | (static_cast<uint8_t>(raw[i + 1]) << 8));
    }
    return times;
}

struct RangeCase {
    const char* name;
    std::string params;
    std::vector<std::string> args;
    std::vector<int> hundredths;
};
void PrintTo(const RangeCase& c, std::ostream* out) {
    *out << c.name;
}

const RangeCase kRanges[] = {
    {"WholeDurationBothEndsIncluded", R"(, "length": 1.0)", {"--fps", "4"}, {0, 25, 50, 75, 100}},
    {"DefaultRateIs25", R"(, "length": 0.2)", {}, {0, 4, 8, 12, 16, 20}},
    {"FromTo",
     R"(, "length": 5.0)",
     {"--from", "0.5", "--to", "1", "--fps", "10"},
     {50, 60, 70, 80, 90, 100}},
    {"EndOffTheGrid", R"(, "length": 0.3)", {"--fps", "4"}, {0, 25}},
    {"EndThatRoundingWouldLose", R"(, "length": 0.3)", {"--fps", "10"}, {0, 10, 20, 30}},
    {"At", R"(, "length": 5.0)", {"--at", "0.3"}, {30}},
    {"StillGivesOneFrame", "", {"--fps", "10"}, {0}},
    {"NegativeDurationGivesOneFrame", R"(, "length": -2.0)", {}, {0}},
    {"ExplicitRangeOfAStill", "", {"--to", "0.5", "--fps", "4"}, {0, 25, 50}},
};

class RangeTest : public ScratchTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(RangeTest, RendersTheFramesOfTheRange) {
    const RangeCase& c = GetParam();
    std::vector<std::string> args{graph(clock(c.params)), "-o", "-"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = runTest(args);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(clockFrames(r.out), ElementsAreArray(c.hundredths));
}

INSTANTIATE_TEST_SUITE_P(Frames, RangeTest, ::testing::ValuesIn(kRanges),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(RenderRoomTest, FramesWithoutPictureAreReportedAndSkipped) {
    const Result r =
        runTest({graph(clock(R"(, "length": 1.0, "blank-after": 0.5)")), "-o", "-", "--fps", "4"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(clockFrames(r.out), ElementsAreArray({0, 25, 50}));
    EXPECT_THAT(
        r.err,
        HasSubstr(
            R"(g.json: warning: node "c" gives no picture for frame 3 (t = 0.75 s); skipped)"));
    EXPECT_THAT(r.err, HasSubstr("frame 4 (t = 1 s); skipped"));
}

// A long range without pictures names the first five frames and counts the others in one line,
// instead of a line for each.
TEST_F(RenderRoomTest, ManyFramesWithoutPictureAreCountedInOneLine) {
    const std::string g = graph(clock(R"(, "length": 10.0, "blank-after": 0.5)"));
    const Result r = runTest({g, "-o", "-", "--fps", "4"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(clockFrames(r.out), ElementsAreArray({0, 25, 50}));
    std::string expected;
    for (const char* frame :
         {"3 (t = 0.75 s)", "4 (t = 1 s)", "5 (t = 1.25 s)", "6 (t = 1.5 s)", "7 (t = 1.75 s)"}) {
        expected += g + ": warning: node \"c\" gives no picture for frame " + frame + "; skipped\n";
    }
    expected += g +
                ": warning: node \"c\" gives no picture for 33 more frames, between frame 8 and "
                "frame 40; skipped\n";
    EXPECT_EQ(r.err, expected);
}

TEST_F(RenderRoomTest, NoPictureAtAllExitsWithThree) {
    const std::string g = graph(clock(R"(, "length": 1.0, "blank-after": -1.0)"));
    const std::string out = (dir_ / "out" / "f-%d.png").string();
    for (const std::vector<std::string>& args : {std::vector<std::string>{g, "-o", out},
                                                 {g, "-o", "-"},
                                                 {g, "--pixel", "0,0"},
                                                 {g, "--info"},
                                                 {g, "-o", out, "--at", "0.5"}}) {
        const Result r = runTest(args);
        EXPECT_EQ(r.status, 3) << args.back();
        EXPECT_EQ(r.out, "");
        EXPECT_THAT(r.err, HasSubstr(R"(g.json: error: node "c" gives no picture)"));
    }
    EXPECT_FALSE(fs::exists(dir_ / "out"));
}

TEST_F(RenderRoomTest, EmptyPicturesAreSkipped) {
    const Result r = runTest(
        {graph(R"({"nodes": {"a": {"type": "TPattern", "width": 0}}, "output": "a"})"), "-o", "-"});
    EXPECT_EQ(r.status, 3);
    EXPECT_THAT(r.err, HasSubstr(R"(node "a" gives an empty picture (0 x 3) for frame 0)"));
}

// Files are numbered by the frame's place in the range, through the pattern's conversion; the
// folders of the pattern are made.
TEST_F(RenderRoomTest, WritesOneNumberedFilePerFrame) {
    const Result r = runTest({graph(clock(R"(, "length": 0.5)")), "--fps", "4", "-o",
                              (dir_ / "out" / "deep" / "c-%02d.png").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(filesIn(dir_ / "out" / "deep"),
                ElementsAreArray({"c-00.png", "c-01.png", "c-02.png"}));
    const std::optional<Image> last = decodePng(dir_ / "out" / "deep" / "c-02.png");
    ASSERT_TRUE(last.has_value());
    EXPECT_EQ(last->width, 1u);
    EXPECT_EQ(last->rgba, std::string("\x32\x00\x32\xff", 4));
}

// Names beyond ASCII, one of them outside the ANSI code page of Windows, for the graph file, the
// output folder (made by the tool) and the output files: the tool reads and writes UTF-8 names.
TEST_F(RenderRoomTest, NamesBeyondAsciiAreReadAndWritten) {
    const auto utf8 = [](const fs::path& path) {
        const std::u8string text = path.u8string();
        return std::string(text.begin(), text.end());
    };
    const fs::path folder = dir_ / u8"b\u00FCld-\u65E5\u672C";
    writeFile(folder / u8"g-\u00E9.json", clock(R"(, "length": 0.25)"));
    const Result r = runTest({utf8(folder / u8"g-\u00E9.json"), "--fps", "4", "-o",
                              utf8(folder / u8"\u51FA\u529B" / u8"f-\u00E9-%d.png")});
    EXPECT_EQ(r.status, 0) << r.err;
    for (const char8_t* name : {u8"f-\u00E9-0.png", u8"f-\u00E9-1.png"}) {
        EXPECT_TRUE(decodePng(folder / u8"\u51FA\u529B" / name).has_value()) << utf8(name);
    }
}

// Device names: on Windows "CON" and "NUL.png" name a device in every folder and are refused
// with the reason, before anything is written; on Linux they are file names like any other.
TEST_F(RenderRoomTest, DeviceNamesOfWindowsAsOutputNames) {
    for (const char* name : {"CON", "NUL.png", "nul .png", "com1.tar.png", "Lpt9.png", "aux"}) {
        SCOPED_TRACE(name);
        const fs::path output = dir_ / name;
        const Result r = runTest(
            {graph(clock("")), "--at", "0", "-y", "--format", "png", "-o", output.string()});
#if defined(_WIN32)
        EXPECT_EQ(r.status, 2);
        EXPECT_THAT(r.err, HasSubstr("is no file name on Windows: "));
        EXPECT_THAT(r.err, HasSubstr(" names a device in every folder, whatever the extension"));
#else
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(decodePng(output).has_value());
#endif
    }
    // Near misses are files on both systems.
    for (const char* name : {"CONSOLE.png", "com0.png", "nul_.png"}) {
        SCOPED_TRACE(name);
        const Result r = runTest({graph(clock("")), "--at", "0", "-o", (dir_ / name).string()});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(decodePng(dir_ / name).has_value());
    }
}

// A path far past the 260 characters of Windows' old limit, for the graph file, the BMP file the
// module reads and the output files.
TEST_F(RenderRoomTest, PathsPastTwoHundredSixtyCharacters) {
    fs::path folder = dir_;
    for (char c = 'a'; c < 'g'; ++c) {
        folder /= std::string(60, c);
    }
    movfx::test::BmpFile bmp;
    bmp.raw = [](uint32_t, uint32_t) { return 0x102030u; };
    const movfx::test::Bytes bytes = movfx::test::writeBmp(bmp);
    writeFile(folder / "a.bmp", std::string(bytes.begin(), bytes.end()));
    const fs::path g = folder / "g.json";
    writeFile(g, R"({"nodes": {"f": {"type": "VOBmpFile", "path": "a.bmp"}}, "output": "f"})");
    ASSERT_GT(g.string().size(), 380u);
    const Result pixel = run({g.string(), "--pixel", "0,0"});
    EXPECT_EQ(pixel.status, 0) << pixel.err;
    EXPECT_EQ(pixel.out, "16 32 48 255\n");
    const Result png = run({g.string(), "-o", (folder / "out" / "f-%d.png").string()});
    EXPECT_EQ(png.status, 0) << png.err;
    const std::optional<Image> image = decodePng(folder / "out" / "f-0.png");
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->rgba, std::string("\x10\x20\x30\xff", 4));
}

TEST_F(RenderRoomTest, RawFramesToFiles) {
    const Result r = runTest({graph(clock(R"(, "length": 0.25)")), "--fps", "4", "--format", "rgba",
                              "-o", (dir_ / "c-%d.rgba").string()});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readFile(dir_ / "c-1.rgba"), std::string("\x19\x00\x32\xff", 4));
}

const char kPattern[] =
    R"({"nodes": {"a": {"type": "TPattern", "width": 301, "height": 203, "base": 7, "gain": 1.3,
        "label": "xy"}}, "output": "a"})";

// red = 7 + x, green = 13 + y, blue = 128 + 10 + 2.
std::string expectedPattern(uint32_t width, uint32_t height) {
    std::string rgba;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            rgba += static_cast<char>(static_cast<uint8_t>(7 + x));
            rgba += static_cast<char>(static_cast<uint8_t>(13 + y));
            rgba += static_cast<char>(140);
            rgba += static_cast<char>(255);
        }
    }
    return rgba;
}

TEST_F(RenderRoomTest, PngPixelsEqualRawRgba) {
    const std::string g = graph(kPattern);
    const Result raw = runTest({g, "-o", "-"});
    ASSERT_EQ(raw.status, 0) << raw.err;
    EXPECT_EQ(raw.out, expectedPattern(301, 203));
    const Result png = runTest({g, "-o", (dir_ / "p-%d.png").string()});
    ASSERT_EQ(png.status, 0) << png.err;
    const std::optional<Image> image = decodePng(dir_ / "p-0.png");
    ASSERT_TRUE(image.has_value());
    EXPECT_EQ(image->width, 301u);
    EXPECT_EQ(image->height, 203u);
    EXPECT_TRUE(image->rgba == raw.out);
    // A PNG stream to standard output, when asked for.
    const Result stream = runTest({g, "-o", "-", "--format", "png"});
    ASSERT_EQ(stream.status, 0) << stream.err;
    EXPECT_TRUE(stream.out == readFile(dir_ / "p-0.png"));
}

// The largest side renders.
TEST_F(RenderRoomTest, RendersTheLargestSide) {
    const Result r = runTest(
        {graph(
             R"({"nodes": {"a": {"type": "TPattern", "width": 16384, "height": 1}}, "output": "a"})"),
         "-o", "-"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.size(), 16384u * 4);
}

// The rows of a frame are spread over the threads, but every byte is the same as with one
// thread; the nodes' own operations stay on the main thread (the test nodes abort otherwise).
TEST_F(RenderRoomTest, SameBytesWhateverTheNumberOfThreads) {
    const std::string g = graph(
        R"({"nodes": {"a": {"type": "TPattern", "width": 301, "height": 203, "base": 7, "gain": 1.3,
             "label": "xy"}, "f": {"type": "TFilter", "input": "a"}}, "output": "f"})");
    const Result one = runTest({g, "-o", "-", "-j", "1"});
    ASSERT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(one.out, expectedPattern(301, 203));
    for (const char* threads : {"2", "8", "64"}) {
        const Result many = runTest({g, "-o", "-", "-j", threads});
        ASSERT_EQ(many.status, 0) << many.err;
        EXPECT_TRUE(many.out == one.out) << "-j " << threads;
    }
    const Result png1 = runTest({g, "-o", (dir_ / "one-%d.png").string(), "-j", "1"});
    const Result png8 = runTest({g, "-o", (dir_ / "eight-%d.png").string(), "-j", "8"});
    ASSERT_EQ(png1.status, 0);
    ASSERT_EQ(png8.status, 0);
    EXPECT_TRUE(readFile(dir_ / "one-0.png") == readFile(dir_ / "eight-0.png"));
}

// The plug-in's own standard-output lines (TFile prints one, as the BMP reader prints its
// warnings) go to standard error when standard output carries results, and stay on standard
// output when the frames go to files.
TEST_F(RenderRoomTest, PluginLinesNeverMixWithResults) {
    writeFile(dir_ / "ok.bin", "OK");
    const std::string g =
        graph(R"({"nodes": {"f": {"type": "TFile", "path": "ok.bin"}}, "output": "f"})");
    // The graph's folder joined with "/" and the relative path (on Windows too).
    const std::string line = "TestPlugin Warning: reading " + dir_.string() + "/ok.bin";

    const Result raw = runTest({g, "-o", "-"});
    EXPECT_EQ(raw.status, 0) << raw.err;
    EXPECT_EQ(raw.out, std::string("\x06\xff\x07\xff", 4));
    EXPECT_THAT(raw.err, HasSubstr(line));

    const Result pixel = runTest({g, "--pixel", "0,0"});
    EXPECT_EQ(pixel.out, "6 255 7 255\n");
    EXPECT_THAT(pixel.err, HasSubstr(line));

    const Result info = runTest({g, "--info"});
    EXPECT_EQ(info.out, "1 1 0\n");

    const Result files = runTest({g, "-o", (dir_ / "f-%d.png").string()});
    EXPECT_EQ(files.status, 0) << files.err;
    EXPECT_THAT(files.out, HasSubstr(line));
    EXPECT_THAT(files.err, Not(HasSubstr("TestPlugin")));
}

// Filters that keep the pictures they are given back until cleanup: cleaning up an input
// before its consumer would find its pictures still on loan, and the test node aborts. The
// inputs are listed first in the file, so a cleanup in file order would fail. 51 frames pass
// the periodic cleanup and end with the final one; --pixel and --info clean up too.
TEST_F(RenderRoomTest, CleansUpConsumersBeforeTheirInputs) {
    const std::string g = graph(R"({"nodes": {
        "src": {"type": "TClock", "length": 2.0},
        "f1": {"type": "TFilter", "input": "src", "hold": true},
        "f2": {"type": "TFilter", "input": "f1", "hold": true},
        "side": {"type": "TFilter", "input": "src", "hold": true}}, "output": "f2"})");
    const Result frames = runTest({g, "-o", "-", "-j", "4"});
    EXPECT_EQ(frames.status, 0) << frames.err;
    EXPECT_EQ(clockFrames(frames.out).size(), 51u);
    EXPECT_THAT(frames.err, Not(HasSubstr("test plug-in")));
    for (const char* mode : {"--info", "--pixel"}) {
        std::vector<std::string> args{g, mode};
        if (std::string(mode) == "--pixel") {
            args.push_back("0,0");
        }
        const Result r = runTest(args);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_THAT(r.err, Not(HasSubstr("test plug-in")));
    }
}

TEST_F(RenderRoomTest, ListAndDescribeTheTestModule) {
    const Result list = runTest({"--list"});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_THAT(list.out, HasSubstr("7 node types in " + kTestPlugin));
    EXPECT_THAT(list.out, HasSubstr("  TPattern     Test Pattern (source): Pixels that show"));
    EXPECT_THAT(list.out, HasSubstr("  TBadDefault  Test Bad Default (source)"));
    EXPECT_THAT(list.out, HasSubstr("(the implementation {7E570099-0000-4000-8000-000000000099} is "
                                    "listed but cannot be used)"));

    const Result pattern = runTest({"--describe", "TPattern"});
    EXPECT_EQ(pattern.status, 0) << pattern.err;
    for (const char* line : {"  height  integer                 default 0x3 (= 3)",
                             "  gain    decimal                 default 2",
                             "  invert  boolean                 default true",
                             "  shade   enum: dark, mid, light  default mid",
                             "  label   string                  no default",
                             "      Shade: Adds ten times its index to blue."}) {
        EXPECT_THAT(pattern.out, HasSubstr(std::string(line) + "\n"));
    }
    EXPECT_THAT(
        pattern.out,
        HasSubstr(
            R"("my-node": { "type": "TPattern", "width": 4, "height": 3, "base": 16, )"
            R"("gain": 2.0, "invert": true, "shade": "mid", "label": "<text>", "length": 1.0 })"));

    const Result stack = runTest({"--describe", "TStack"});
    EXPECT_THAT(stack.out, HasSubstr("  input  list of reference  no default\n"));
    EXPECT_THAT(stack.out, HasSubstr(R"("input": ["<node>", "<node>"])"));

    const Result unknown = runTest({"--describe", "TPatern"});
    EXPECT_EQ(unknown.status, 2);
    EXPECT_THAT(unknown.err,
                HasSubstr(R"(unknown node type "TPatern" (did you mean "TPattern"?))"));
}

TEST_F(RenderRoomTest, ModuleThatCannotBeLoaded) {
    writeFile(dir_ / "not-a-module.so", "text");
    const Result r = run({"--plugin", (dir_ / "not-a-module.so").string(), "--list"});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("cannot load the plug-in module"));
}

}  // namespace
}  // namespace render_test
