// VOVideoFile through zeph-render: the frame shown at each time of a clip whose frames carry
// their number, read forward, at random and backward (trimmed, looped and joined by movfx's own
// nodes); the clip's rotation, colour matrix, range and alpha.
#include <gmock/gmock.h>

#include <cmath>

#include "MediaTestSupport.h"

namespace media_test {
namespace {

using ::testing::HasSubstr;

// Twenty frames of 40 ms, with a gap of 200 ms after the tenth: key frames every fifth frame,
// B-frames between, so that frames are reordered, seeks land on key frames and the frame rate
// is not constant.
std::vector<int64_t> clipTimes() {
    std::vector<int64_t> times;
    for (int64_t k = 0; k < 20; ++k) {
        times.push_back(40 * k + (k >= 10 ? 200 : 0));
    }
    return times;
}

// The number of the frame shown at `ms`: the last whose time is at or before it.
unsigned frameShownAt(int64_t ms) {
    const std::vector<int64_t> times = clipTimes();
    unsigned shown = 0;
    for (size_t k = 0; k < times.size(); ++k) {
        if (times[k] <= ms) {
            shown = static_cast<unsigned>(k);
        }
    }
    return shown;
}

std::vector<unsigned> numbersOf(const std::vector<Rgba>& shown) {
    std::vector<unsigned> numbers;
    for (const Rgba& frame : shown) {
        numbers.push_back(readNumber(frame));
    }
    return numbers;
}

class ClipTest : public MediaTest {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        ClipOptions options;
        options.ptsMilliseconds = clipTimes();
        std::string problem;
        ASSERT_TRUE(writeClip(dir_ / "clip.mp4", options, problem)) << problem;
    }
};

TEST_F(ClipTest, TheDurationEndsWithTheLastFrame) {
    const std::optional<Info> i = info(fileGraph("VOVideoFile", "clip.mp4"));
    ASSERT_TRUE(i);
    EXPECT_EQ(i->width, 64u);
    EXPECT_EQ(i->height, 48u);
    EXPECT_NEAR(i->duration, 1.0, 0.001);  // the last frame at 0.96 s lasts 40 ms
}

// Forward at twice the clip's rate: every frame shown at its own time, held over the gap.
TEST_F(ClipTest, ReadingForwardShowsTheLastFrameAtOrBeforeEachTime) {
    const std::vector<Rgba> shown =
        frames(fileGraph("VOVideoFile", "clip.mp4"), {"--fps", "50", "--to", "0.98"});
    ASSERT_EQ(shown.size(), 50u);
    std::vector<unsigned> expected;
    for (int64_t k = 0; k < 50; ++k) {
        expected.push_back(frameShownAt(20 * k));
    }
    EXPECT_EQ(numbersOf(shown), expected);
}

// The tool's row threads read a frame while the graph thread decodes the next one: each frame
// still shows its own number (the sanitizer build's thread run takes this test by its name).
TEST_F(ClipTest, RowThreadsReadEachFrameWhileTheNextIsDecoded) {
    const std::vector<Rgba> shown =
        frames(fileGraph("VOVideoFile", "clip.mp4"), {"--fps", "25", "--to", "0.96", "-j", "4"});
    ASSERT_EQ(shown.size(), 25u);
    std::vector<unsigned> expected;
    for (int64_t k = 0; k < 25; ++k) {
        expected.push_back(frameShownAt(40 * k));
    }
    EXPECT_EQ(numbersOf(shown), expected);
}

TEST_F(ClipTest, RandomTimesShowTheirFrames) {
    const std::string g = fileGraph("VOVideoFile", "clip.mp4");
    for (const int64_t ms : {730, 5, 999, 370, 599, 600, 0, 481, 1500}) {
        SCOPED_TRACE(ms);
        const std::vector<Rgba> shown = frames(g, {"--at", std::to_string(ms / 1000.0)});
        ASSERT_EQ(shown.size(), 1u);
        // Past the end the last frame stays.
        EXPECT_EQ(readNumber(shown[0]), frameShownAt(std::min<int64_t>(ms, 999)));
    }
}

// One run that jumps back and forth through a clip of four seconds: pieces trimmed with
// VOMarkInOutFilter (whose marks count in whole seconds), joined with VOSeriesCombination, the
// second looped with VORepeaterFilter.
TEST_F(MediaTest, TrimmedLoopedAndJoinedPiecesShowTheirFrames) {
    ClipOptions options;
    for (int64_t k = 0; k < 40; ++k) {
        options.ptsMilliseconds.push_back(100 * k);
    }
    options.frameMilliseconds = 100;
    std::string problem;
    ASSERT_TRUE(writeClip(dir_ / "long.mp4", options, problem)) << problem;
    const std::string g = graph(R"({"nodes": {
        "clip": {"type": "VOVideoFile", "path": "long.mp4"},
        "end": {"type": "VOMarkInOutFilter", "input": "clip", "markIn": 3},
        "early": {"type": "VOMarkInOutFilter", "input": "clip", "markIn": 1, "markOut": 2},
        "looped": {"type": "VORepeaterFilter", "input": "early", "duration": 2.5},
        "middle": {"type": "VOMarkInOutFilter", "input": "clip", "markIn": 2, "markOut": 1},
        "joined": {"type": "VOSeriesCombination", "input": ["end", "looped", "middle"]}},
        "output": "joined"})");
    const std::optional<Info> i = info(g);
    ASSERT_TRUE(i);
    EXPECT_NEAR(i->duration, 1 + 2.5 + 1, 1e-6);
    // Halfway between frames, clear of the pieces' ends.
    const std::vector<Rgba> shown = frames(g, {"--fps", "10", "--from", "0.05", "--to", "4.45"}, i);
    ASSERT_EQ(shown.size(), 45u);
    std::vector<unsigned> expected;
    for (int64_t k = 0; k < 45; ++k) {
        const int64_t t = 50 + 100 * k;
        const int64_t clipTime = t < 1000   ? 3000 + t
                                 : t < 3500 ? 1000 + (t - 1000) % 1000
                                            : 2000 + (t - 3500);
        expected.push_back(static_cast<unsigned>(clipTime / 100));
    }
    EXPECT_EQ(numbersOf(shown), expected);
}

// The clip's own trim, speed and loop, in seconds with fractions: forty frames of 100 ms, each
// case rendered at 10 fps from 0 to `to` and read frame by frame.
TEST_F(MediaTest, TheClipsOwnTrimSpeedAndLoopPlayTheirPiece) {
    ClipOptions options;
    for (int64_t k = 0; k < 40; ++k) {
        options.ptsMilliseconds.push_back(100 * k);
    }
    options.frameMilliseconds = 100;
    std::string problem;
    ASSERT_TRUE(writeClip(dir_ / "long.mp4", options, problem)) << problem;
    const struct {
        const char* name;
        const char* params;
        double duration;
        const char* to;
        std::vector<unsigned> frames;
    } cases[] = {
        {"a piece from 1.25 s to 2.5 s",
         R"("in": 1.25, "out": 2.5)",
         1.25,
         "1.25",
         {12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}},
        {"twice as fast, to the frame at its out",
         R"("in": 0.5, "out": 2.5, "speed": 2)",
         1.0,
         "1",
         {5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25}},
        {"half as fast", R"("out": 0.4, "speed": 0.5)", 0.8, "0.8", {0, 0, 1, 1, 2, 2, 3, 3, 4}},
        {"a loop asked past its end",
         R"("in": 1, "out": 1.5, "loop": true)",
         0.5,
         "1.2",
         {10, 11, 12, 13, 14, 10, 11, 12, 13, 14, 10, 11, 12}},
        {"out before in: to the end; speed past 4 clamped",
         R"("in": 3.2, "out": 1, "speed": 9)",
         0.2,
         "0.2",
         {32, 36, 39}},
        {"in before the start", R"("in": -2, "out": 0.3)", 0.3, "0.3", {0, 1, 2, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string g = graph(R"({"nodes": {"clip": {"type": "VOVideoFile",
            "path": "long.mp4", )" + std::string(c.params) +
                                    R"(}}, "output": "clip"})");
        const std::optional<Info> i = info(g);
        ASSERT_TRUE(i);
        EXPECT_NEAR(i->duration, c.duration, 1e-9);
        EXPECT_EQ(numbersOf(frames(g, {"--fps", "10", "--to", c.to}, i)), c.frames);
    }
}

// Corners of 16 × 16 in four colours on grey, to see where each went.
Rgba cornersPicture(uint32_t width, uint32_t height) {
    Rgba picture = flat(width, height, 128, 128, 128);
    const uint8_t colours[4][3] = {{230, 30, 30}, {30, 200, 40}, {20, 40, 210}, {240, 240, 240}};
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const bool left = x < 16;
            const bool right = x >= width - 16;
            const bool top = y < 16;
            const bool bottom = y >= height - 16;
            int corner = -1;
            corner = top && left       ? 0
                     : top && right    ? 1
                     : bottom && left  ? 2
                     : bottom && right ? 3
                                       : -1;
            if (corner >= 0) {
                uint8_t* p = picture.pixels.data() + (size_t{y} * width + x) * 4;
                p[0] = colours[corner][0];
                p[1] = colours[corner][1];
                p[2] = colours[corner][2];
            }
        }
    }
    return picture;
}

TEST_F(MediaTest, ClipsAreTurnedAsTheirDisplayMatrixSays) {
    const Rgba stored = cornersPicture(64, 48);
    const uint8_t* storedCorner[] = {stored.at(4, 4), stored.at(59, 4), stored.at(4, 43),
                                     stored.at(59, 43)};
    const struct {
        int clockwise;
        int cornerAt[4];  // the stored corner shown top left, top right, bottom left, bottom right
    } cases[] = {
        {90, {2, 0, 3, 1}},
        {-90, {1, 3, 0, 2}},
        {180, {3, 2, 1, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.clockwise);
        ClipOptions options;
        options.ptsMilliseconds = {0, 40};
        options.displayRotation = c.clockwise;
        options.frame = [&](size_t) { return stored; };
        const std::string file = "turned" + std::to_string(c.clockwise) + ".mp4";
        std::string problem;
        ASSERT_TRUE(writeClip(dir_ / file, options, problem)) << problem;
        const std::vector<Rgba> shown = frames(fileGraph("VOVideoFile", file), {"--at", "0"});
        ASSERT_EQ(shown.size(), 1u);
        const Rgba& picture = shown[0];
        const bool sideways = c.clockwise != 180;
        ASSERT_EQ(picture.width, sideways ? 48u : 64u);
        ASSERT_EQ(picture.height, sideways ? 64u : 48u);
        const uint32_t r = picture.width - 5;
        const uint32_t b = picture.height - 5;
        const uint8_t* corners[] = {picture.at(4, 4), picture.at(r, 4), picture.at(4, b),
                                    picture.at(r, b)};
        for (int k = 0; k < 4; ++k) {
            for (int channel = 0; channel < 3; ++channel) {
                // 4:2:0 chroma near the corner block's edges.
                EXPECT_NEAR(corners[k][channel], storedCorner[c.cornerAt[k]][channel], 16)
                    << "corner " << k;
            }
        }
    }
}

// A flat colour encoded through each matrix and range shows as itself; encoded through BT.709
// but tagged BT.601 it does not, so the tag is what the conversion follows.
TEST_F(MediaTest, TheColourMatrixAndRangeOfTheClipAreHonoured) {
    constexpr int kTolerance = 3;  // 4:2:0 rounding of a flat picture, and the conversion's
    const uint8_t colour[3] = {200, 60, 40};
    const struct {
        const char* colorspace;
        bool fullRange;
        const char* tag;  // the matrix the clip says it has
        bool shownAsItself;
    } cases[] = {
        {"bt709", false, "bt709", true},  {"bt601", false, "bt601", true},
        {"bt709", true, "bt709", true},   {"bt601", true, "bt601", true},
        {"bt709", false, "bt601", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.colorspace) + (c.fullRange ? " full" : " limited") + " as " +
                     c.tag);
        ClipOptions options;
        options.ptsMilliseconds = {0};
        options.colorspace = c.colorspace;
        options.tagColorspace = c.tag;
        options.fullRange = c.fullRange;
        options.frame = [&](size_t) { return flat(64, 48, colour[0], colour[1], colour[2]); };
        const std::string file = std::string("flat-") + c.colorspace +
                                 (c.fullRange ? "-full-" : "-limited-") + c.tag + ".mp4";
        std::string problem;
        ASSERT_TRUE(writeClip(dir_ / file, options, problem)) << problem;
        const std::vector<Rgba> shown = frames(fileGraph("VOVideoFile", file), {"--at", "0"});
        ASSERT_EQ(shown.size(), 1u);
        int largest = 0;
        for (int channel = 0; channel < 3; ++channel) {
            largest = std::max(largest, std::abs(shown[0].at(32, 24)[channel] - colour[channel]));
        }
        if (c.shownAsItself) {
            EXPECT_LE(largest, kTolerance);
        } else {
            EXPECT_GT(largest, 4 * kTolerance);
        }
    }
}

TEST_F(MediaTest, ClipsWithAlphaKeepIt) {
    ClipOptions options;
    options.container = "mov";
    options.codec = "png";
    options.ptsMilliseconds = {0, 40};
    options.frame = [](size_t k) { return flat(16, 8, 10, 20, 30, k == 0 ? 128 : 0); };
    std::string problem;
    ASSERT_TRUE(writeClip(dir_ / "alpha.mov", options, problem)) << problem;
    const std::string g = fileGraph("VOVideoFile", "alpha.mov");
    const Info size{16, 8, 0};
    const std::vector<Rgba> first = frames(g, {"--at", "0"}, size);
    const std::vector<Rgba> second = frames(g, {"--at", "0.05"}, size);
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(largestDifference(first[0], flat(16, 8, 10, 20, 30, 128)), 0);
    EXPECT_EQ(largestDifference(second[0], flat(16, 8, 10, 20, 30, 0)), 0);

    // Laid over a colour, a translucent frame lets it through: a frame hides what lies below
    // only where it is opaque. "Over" an opaque colour: (C × (255 − a) + c × a) ÷ 255.
    const std::string over = graph(R"({"nodes": {
        "clip": {"type": "VOVideoFile", "path": "alpha.mov"},
        "under": {"type": "VOColor", "width": 16, "height": 8, "red": 255, "green": 0, "blue": 0},
        "out": {"type": "VOParallelCombination", "input": ["under", "clip"]}}, "output": "out"})");
    const std::vector<Rgba> laid = frames(over, {"--at", "0"}, size);
    ASSERT_EQ(laid.size(), 1u);
    EXPECT_EQ(largestDifference(laid[0], flat(16, 8, (255 * 127 + 10 * 128) / 255, 20 * 128 / 255,
                                              30 * 128 / 255, 255)),
              0);
}

// A clip whose frames change size midway (two transport streams one after the other) is
// planned at its first frame's size; the render finds the other size and answers as a plan that
// saw it would: a video file refuses it and is not made, a raw stream is warned about.
TEST_F(MediaTest, AClipThatChangesSizeMidwayIsRefusedByAVideoFile) {
    std::string joined;
    for (const uint32_t width : {64u, 80u}) {
        ClipOptions options;
        options.container = "mpegts";
        options.width = width;
        options.ptsMilliseconds = width == 64 ? std::vector<int64_t>{0, 40, 80, 120}
                                              : std::vector<int64_t>{160, 200, 240, 280};
        std::string problem;
        const fs::path part = dir_ / ("part-" + std::to_string(width) + ".ts");
        ASSERT_TRUE(writeClip(part, options, problem)) << problem;
        joined += render_test::readFile(part);
    }
    render_test::writeFile(dir_ / "sizes.ts", joined);
    const std::string g = fileGraph("VOVideoFile", "sizes.ts");

    const Result video = run({g, "--fps", "25", "-o", path("film.mp4"), "-q"});
    EXPECT_EQ(video.status, 2);
    EXPECT_THAT(video.err, HasSubstr("gives pictures of more than one size: 64 x 48 first, 80 x "
                                     "48 for frame 4 (t = 0.16 s)"));
    EXPECT_FALSE(fs::exists(dir_ / "film.mp4"));

    const Result raw = run({g, "--fps", "25", "-o", "-", "--format", "rgba", "-q"});
    EXPECT_EQ(raw.status, 0) << raw.err;
    EXPECT_THAT(raw.err, HasSubstr("the frames differ in size"));
    // Four frames of the first size, then five of the second up to the end (t = 0.32 s).
    EXPECT_EQ(raw.out.size(), (size_t{4} * 64 * 48 + size_t{5} * 80 * 48) * 4);
}

// A node of each module in one graph: movfx's parallel combination lays a band of movfx's
// VOColor over the clip of the media module.
TEST_F(ClipTest, AGraphMixesTheTypesOfBothModules) {
    const std::string g = graph(R"({"nodes": {
        "clip": {"type": "VOVideoFile", "path": "clip.mp4"},
        "band": {"type": "VOColor", "width": 64, "height": 8, "red": 255, "green": 0, "blue": 0},
        "low": {"type": "VOCropFilter", "input": "band", "top": -40},
        "out": {"type": "VOParallelCombination", "input": ["clip", "low"]}}, "output": "out"})");
    const std::vector<Rgba> shown = frames(g, {"--at", "0.2"});
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(readNumber(shown[0]), 5u);
    const uint8_t* band = shown[0].at(10, 44);
    EXPECT_EQ(band[0], 255);
    EXPECT_EQ(band[1], 0);
}

}  // namespace
}  // namespace media_test
