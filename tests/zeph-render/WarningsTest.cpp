// zeph-render's warnings about graphs that load but show little (a text too wide for its
// picture or too low for its font size, a 1 x 1 text, a transition or repeater without "duration"),
// and the reason it gives when the BMP reader refuses a file, with an ImageMagick command whose
// output the reader takes.
#include <gmock/gmock.h>

#include <cstdlib>

#include "tests/support/ExampleFont.h"
#include "tests/zeph-render/RenderSupport.h"

namespace render_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const std::string kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string text(const std::string& params) {
    return R"({"type": "VOText", "font-path": ")" + kFont + R"(", "font-size": 40)" + params + "}";
}

struct WarningCase {
    const char* name;
    std::string node;     // the node "n"
    std::string warning;  // empty: no warning about "n"
};
void PrintTo(const WarningCase& c, std::ostream* out) {
    *out << c.name;
}

const WarningCase kWarnings[] = {
    {"TextTooWide",
     text(R"(, "text": "A long title that will not fit", "width": 200, "height": 100)"),
     R"(node "n", parameter "text": the text is 523 pixels wide, wider than its 200-pixel picture, so it shows nothing; give "truncate": true or a larger width)"},
    {"TextThatFits", text(R"(, "text": "Hi", "width": 200, "height": 100)"), ""},
    {"TooWideButTruncated",
     text(
         R"(, "text": "A long title that will not fit", "width": 200, "height": 100, "truncate": true)"),
     ""},
    {"TextTooLow", text(R"(, "text": "Hi", "width": 200, "height": 60)"),
     R"(node "n", parameter "height": the picture is 60 pixels high, lower than the 80 rows that 40-pixel text takes (twice its "font-size"), so it shows no ink; give a height of at least 80 or a smaller "font-size")"},
    {"TextJustHighEnough", text(R"(, "text": "Hi", "width": 200, "height": 80)"), ""},
    {"TooLowButNoText", text(R"(, "text": "", "width": 200, "height": 60)"), ""},
    {"TooLowWithAMovingHeight",
     text(R"(, "text": "Hi", "width": 200, "height": {"keyframes": [[0, 60], [1, 100]]})"), ""},
    {"TextWithoutSize", text(R"(, "text": "Hi", "width": 200)"),
     R"(node "n": without "width" and "height" the text's picture is 1 x 1; give both)"},
    {"FadeWithoutDuration", R"({"type": "VOAlphaBlendTransition", "initial": "c", "final": "c"})",
     R"(node "n": without "duration" the transition lasts 0 seconds and becomes a still; give the seconds it should take)"},
    {"SlideWithoutDuration", R"({"type": "VOSlideTransition", "initial": "c", "final": "c"})",
     R"(node "n": without "duration" the transition lasts 0 seconds and becomes a still)"},
    {"FadeWithDuration",
     R"({"type": "VOAlphaBlendTransition", "initial": "c", "final": "c", "duration": 1})", ""},
    {"RepeaterWithoutDuration", R"({"type": "VORepeaterFilter", "input": "c"})",
     R"(node "n": without "duration" the repeater lasts 0 seconds and becomes a still; give the seconds it should last)"},
    // Colour channels are read as their low byte.
    {"ChannelPastAByte", R"({"type": "VOColor", "red": 300})",
     R"(node "n", parameter "red": 300 shows as 44: the node reads the low byte; give 0 to 255)"},
    {"NegativeChannel", R"({"type": "VOColor", "alpha": -1})",
     R"(node "n", parameter "alpha": -1 shows as 255)"},
    {"ChannelWithinAByte", text(R"(, "text": "Hi", "width": 200, "height": 100, "red": 255)"), ""},
    {"NegativeDuration",
     R"({"type": "VOAlphaBlendTransition", "initial": "c", "final": "c", "duration": -3})",
     R"(node "n", parameter "duration": a negative duration (-3 s) makes the node a still; give the seconds it should last)"},
    {"NegativeRepeaterDuration", R"({"type": "VORepeaterFilter", "input": "c", "duration": -0.5})",
     R"(node "n", parameter "duration": a negative duration (-0.5 s) makes the node a still)"},
    {"LineBreakInText", text(R"(, "text": "one\ntwo", "width": 300, "height": 100)"),
     R"(node "n", parameter "text": the text holds a line break, which VOText draws as a box: it draws one line; give each line a node of its own)"},
#if MOVFX_HAS_MEDIA_MODULE
    // The media module's title node answers these; the 32-bit Linux build has none.
    {"FontFamilyForAPath",
     R"({"type": "VOText", "text": "Hi", "width": 200, "height": 100, "font-path": "DejaVu Sans"})",
     R"(node "n", parameter "font-path": "DejaVu Sans" names no file but reads like a font family; "font-path" takes a font file such as )" +
         movfx::test::exampleFontFile() + R"(, and VOTitle's "font" takes a family)"},
    {"KnownFontFamily",
     R"({"type": "VOTitle", "text": "Hi", "width": 200, "height": 100, "font": "DejaVu Sans Bold"})",
     ""},
#if defined(_WIN32)
    // Families of the system's fonts: the fallback font draws.
    {"UnknownFontFamily",
     R"({"type": "VOTitle", "text": "Hi", "width": 200, "height": 100, "font": "No Such Family 7"})",
     R"(node "n", parameter "font": "No Such Family 7" is no font family of this system's fonts; the title draws in )" +
         movfx::test::exampleFontFile() + " (the fonts folder lists the families)"},
#else
    {"UnknownFontFamily",
     R"({"type": "VOTitle", "text": "Hi", "width": 200, "height": 100, "font": "No Such Family 7"})",
     R"(node "n", parameter "font": "No Such Family 7" is no font family fontconfig knows; the title draws in /)"},
#endif
#endif
};

class WarningTest : public ScratchTest, public ::testing::WithParamInterface<WarningCase> {};

TEST_P(WarningTest, WarnsOnStandardErrorAndStillRenders) {
    const WarningCase& c = GetParam();
    const std::string g = graph(R"({"nodes": {"c": {"type": "VOColor", "width": 2, "height": 2},
        "n": )" + c.node + R"(}, "output": "n"})");
    const Result r = run({g, "--info"});
    EXPECT_EQ(r.status, 0) << r.err;
    if (c.warning.empty()) {
        EXPECT_THAT(r.err, Not(HasSubstr(R"(warning: node "n")"))) << r.err;
    } else {
        EXPECT_THAT(r.err, HasSubstr(g + ": warning: " + c.warning));
    }
}

INSTANTIATE_TEST_SUITE_P(Warnings, WarningTest, ::testing::ValuesIn(kWarnings),
                         [](const auto& test) { return std::string(test.param.name); });

// Mark in/out keeps whole seconds: a fraction given is named, and the render goes on with the
// whole seconds (4 s less 2 of the 5 s loop: 3 s, 76 frames at 25 fps).
TEST_F(GraphRoomTest, AMarkWithAFractionIsNamedAsTheWholeSecondsItCountsAs) {
    const std::string g = graph(R"({"nodes": {"c": {"type": "VOColor", "width": 2, "height": 2},
        "loop": {"type": "VORepeaterFilter", "input": "c", "duration": 5},
        "n": {"type": "VOMarkInOutFilter", "input": "loop", "markIn": 2.5, "markOut": 0}},
        "output": "n"})");
    const Result r = run({g, "--info"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(
        r.err,
        HasSubstr(
            g +
            R"(: warning: node "n", parameter "markIn": 2.5 s counts as 2 s: the node takes whole seconds and drops the fraction)"));
    EXPECT_THAT(r.err, Not(HasSubstr(R"(parameter "markOut")")));
    EXPECT_THAT(r.out, HasSubstr(" 3"));
}

// A missing font file named as a file (a folder or an extension) gets no family hint, and a
// family that is a file of the graph's folder is a file.
TEST_F(GraphRoomTest, OnlyAFontPathThatNamesNoFileReadsAsAFamily) {
    writeFile(dir_ / "Mine", readFile(kFont));
    for (const char* path : {"missing.ttf", "fonts/Sans", "Mine"}) {
        const Result r = run({graph(R"({"nodes": {"n": {"type": "VOText", "text": "Hi",
            "width": 200, "height": 100, "font-path": ")" +
                                    std::string(path) + R"("}}, "output": "n"})"),
                              "--info"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_THAT(r.err, Not(HasSubstr("reads like a font family"))) << path;
    }
}

// The text the warning calls too wide really shows no ink, and truncated it does.
TEST_F(GraphRoomTest, TheTooWideTextShowsNoInkUnlessTruncated) {
    const std::string params = R"(, "text": "A long title that will not fit", "width": 200,
        "height": 100, "red": 255)";
    for (const bool truncate : {false, true}) {
        const std::string g =
            graph(R"({"nodes": {"n": )" + text(params + (truncate ? R"(, "truncate": true)" : "")) +
                  R"(}, "output": "n"})");
        ASSERT_EQ(run({g, "-y", "-o", (dir_ / "t.png").string()}).status, 0);
        const std::optional<Image> image = decodePng(dir_ / "t.png");
        ASSERT_TRUE(image);
        bool ink = false;
        for (size_t i = 3; i < image->rgba.size(); i += 4) {
            ink = ink || image->rgba[i] != 0;
        }
        EXPECT_EQ(ink, truncate);
    }
}

// The height the warning names is the boundary: one row lower shows no ink, that height does.
TEST_F(GraphRoomTest, TheTooLowTextShowsNoInkBelowTwiceItsFontSize) {
    for (const int height : {79, 80}) {
        const std::string g = graph(R"({"nodes": {"n": )" +
                                    text(R"(, "text": "Hi", "width": 200, "red": 255, "height": )" +
                                         std::to_string(height)) +
                                    R"(}, "output": "n"})");
        const Result r = run({g, "-y", "-o", (dir_ / "t.png").string()});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err.find("warning") != std::string::npos, height == 79) << r.err;
        const std::optional<Image> image = decodePng(dir_ / "t.png");
        ASSERT_TRUE(image);
        bool ink = false;
        for (size_t i = 3; i < image->rgba.size(); i += 4) {
            ink = ink || image->rgba[i] != 0;
        }
        EXPECT_EQ(ink, height == 80) << "height " << height;
    }
}

int shell(const std::string& command) {
    return std::system(command.c_str());
}

// Files ImageMagick writes by default or on request that the reader refuses, each named with
// its reason; the command the message suggests gives files the reader takes, with and without
// alpha, and keeps the alpha.
TEST_F(GraphRoomTest, RefusedBmpFilesAreNamedAndTheSuggestedCommandWorks) {
    if (shell("command -v convert > /dev/null") != 0) {
        GTEST_SKIP() << "ImageMagick is not installed (scripts/install-deps installs it)";
    }
    const std::string d = dir_.string();
    ASSERT_EQ(shell("convert -size 8x6 gradient:red-blue -alpha set -channel A -evaluate set 50% "
                    "+channel '" +
                    d + "/alpha.png' && convert -size 8x6 gradient:red-blue '" + d + "/photo.png'"),
              0);
    const std::pair<std::string, std::string> refused[] = {
        {"convert '@/alpha.png' '@/f.bmp'", "it is a 32-bit BMP file with bit fields"},
        {"convert '@/photo.png' -type palette -compress RLE '@/f.bmp'",
         "it is a run-length compressed 8-bit BMP file"},
        {"convert '@/photo.png' 'bmp2:@/f.bmp'", "it is an OS/2 BMP file"},
        {"convert '@/photo.png' -flip -define bmp:format=bmp3 '@/f.bmp' && printf "
         "'\\377\\377\\377\\377' | "
         "dd of='@/f.bmp' bs=1 seek=22 conv=notrunc status=none",
         "it is a top-down BMP file"},
    };
    const std::string g =
        graph(R"({"nodes": {"p": {"type": "VOBmpFile", "path": "f.bmp"}}, "output": "p"})");
    for (const auto& [command, reason] : refused) {
        std::string line = command;
        for (size_t at = line.find('@'); at != std::string::npos;
             at = line.find('@', at + d.size())) {
            line.replace(at, 1, d);
        }
        ASSERT_EQ(shell(line), 0) << line;
        const Result r = run({g, "--info"});
        EXPECT_EQ(r.status, 2) << command;
        EXPECT_THAT(r.err, HasSubstr(reason)) << command;
        EXPECT_THAT(r.err, HasSubstr("convert photo.png -define bmp:format=bmp3 photo.bmp (add "
                                     "-define bmp3:alpha=true to keep transparency)"));
    }
    // The suggested commands, as printed.
    ASSERT_EQ(shell("cd '" + d + "' && convert photo.png -define bmp:format=bmp3 f.bmp"), 0);
    Result r = run({g, "--pixel", "0,0"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "255 0 0 255\n");
    ASSERT_EQ(shell("cd '" + d +
                    "' && convert alpha.png -define bmp:format=bmp3 -define bmp3:alpha=true f.bmp"),
              0);
    r = run({g, "--pixel", "0,0"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "255 0 0 128\n");
}

}  // namespace
}  // namespace render_test
