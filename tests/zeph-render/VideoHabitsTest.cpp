// Video habits of other tools: a video's default range of duration × fps frames and a file of
// that duration, a GIF palette made for its frames, JPEG frames for .jpg names.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstdlib>

#include "RenderSupport.h"
#include "VideoDecoder.h"

namespace render_test {
namespace {

// A dissolve of 2 s from red to blue.
const char* const kTwoSeconds = R"({"canvas": {"width": 16, "height": 8, "fps": 10},
    "nodes": {"a": {"type": "VOColor", "color": "#FF0000"}, "b": {"type": "VOColor",
    "color": "#0000FF"}, "f": {"type": "VOAlphaBlendTransition", "initial": "a", "final": "b",
    "duration": 2}}, "output": "f"})";

struct LengthCase {
    const char* name;
    const char* file;
    std::vector<std::string> args;
    size_t frames;
    double duration;
};
void PrintTo(const LengthCase& c, std::ostream* out) {
    *out << c.name;
}

const LengthCase kLengths[] = {
    {"Mp4ToTheEnd", "f.mp4", {}, 20, 2.0},
    {"MkvToTheEnd", "f.mkv", {}, 20, 2.0},
    {"MovToTheEnd", "f.mov", {}, 20, 2.0},
    {"WebmToTheEnd", "f.webm", {}, 20, 2.0},
    {"GifToTheEnd", "f.gif", {}, 20, 2.0},
    {"FpsOverTheCanvas", "f.mp4", {"--fps", "30"}, 60, 2.0},
    {"FromOnToTheEnd", "f.mp4", {"--from", "0.5"}, 15, 1.5},
    // --to counts as for frame files: both ends, 2 s at 10 frames a second is 21 frames.
    {"ToIncludesItsEnd", "f.mp4", {"--to", "2"}, 21, 2.1},
};

class VideoLengthTest : public ScratchTest, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(VideoLengthTest, HasTheFramesAndTheDuration) {
    const LengthCase& c = GetParam();
    std::vector<std::string> args{graph(kTwoSeconds), "-q", "-o", (dir_ / c.file).string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    const std::optional<Video> video = decodeVideo(dir_ / c.file);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->frames.size(), c.frames);
    EXPECT_NEAR(video->duration, c.duration, 0.011);
}

INSTANTIATE_TEST_SUITE_P(Video, VideoLengthTest, ::testing::ValuesIn(kLengths),
                         [](const auto& test) { return std::string(test.param.name); });

// Frame files keep counting both ends: the same graph gives 21 PNG files.
TEST_F(OutputsRoomTest, FrameFilesOfTheDefaultRangeIncludeTheEnd) {
    const Result r = run({graph(kTwoSeconds), "-q", "-o", (dir_ / "f-%02d.png").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(filesIn(dir_).size(), 22u);  // and g.json
    EXPECT_TRUE(fs::exists(dir_ / "f-20.png"));
}

size_t largestError(const std::vector<uint8_t>& gif, const std::string& png) {
    size_t worst = 0;
    for (size_t i = 0; i < gif.size() && i < png.size(); ++i) {
        if (i % 4 != 3) {
            worst = std::max<size_t>(worst, std::abs(int{gif[i]} - static_cast<uint8_t>(png[i])));
        }
    }
    return worst;
}

// White text on a dark blue background: several hundred colours between the two. The GIF's
// palette keeps every pixel within the step of its histogram (8 levels), the background exact.
TEST_F(OutputsRoomTest, AGifPaletteIsMadeForItsFrame) {
    const std::string g = graph(R"({"canvas": {"width": 200, "height": 80,
        "background": "#101820"}, "nodes": {"t": {"type": "VOText", "text": "Palette 123",
        "font-path": "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "font-size": 32,
        "color": "#FFFFFF"}}, "output": "t"})");
    for (const std::vector<std::string>& extra :
         {std::vector<std::string>{}, std::vector<std::string>{"--pix-fmt", "pal8"}}) {
        std::vector<std::string> args{g, "--at", "0", "-y", "-o", (dir_ / "t.gif").string()};
        args.insert(args.end(), extra.begin(), extra.end());
        const Result gifRun = run(args);
        ASSERT_EQ(gifRun.status, 0) << gifRun.err;
        const Result pngRun = run({g, "--at", "0", "-y", "-o", (dir_ / "t.png").string()});
        ASSERT_EQ(pngRun.status, 0) << pngRun.err;
        const std::optional<Video> gif = decodeVideo(dir_ / "t.gif");
        const std::optional<Image> png = decodePng(dir_ / "t.png");
        ASSERT_TRUE(gif && png);
        ASSERT_EQ(gif->frames.size(), 1u);
        ASSERT_EQ(gif->frames[0].size(), png->rgba.size());
        EXPECT_LE(largestError(gif->frames[0], png->rgba), 7u);
        const std::vector<uint8_t>& corner = gif->frames[0];
        EXPECT_EQ(std::vector<uint8_t>(corner.begin(), corner.begin() + 3),
                  (std::vector<uint8_t>{0x10, 0x18, 0x20}));
    }
}

// .jpg and .jpeg make JPEG files, numbered or not, that decode to the picture. A build without
// libjpeg (MOVFX_EXPECT_JPEG 0: a Windows or 32-bit build without it) says so and writes nothing.
TEST_F(OutputsRoomTest, AJpegNameWritesJpeg) {
    const std::string g = graph(R"({"nodes": {"out": {"type": "VOColor", "width": 32,
        "height": 16, "color": "#3080C0"}}, "output": "out"})");
    for (const char* name : {"still.jpg", "still.JPEG", "f-%02d.jpg"}) {
        const Result r = run({g, "--at", "0", "-o", (dir_ / name).string()});
        const fs::path file = dir_ / (std::string(name) == "f-%02d.jpg" ? "f-00.jpg" : name);
        if (!MOVFX_EXPECT_JPEG) {
            EXPECT_EQ(r.status, 2) << name;
            EXPECT_THAT(r.err, ::testing::HasSubstr("this build of zeph-render writes no JPEG "
                                                    "files (it was built without libjpeg)"))
                << name;
            EXPECT_FALSE(fs::exists(file)) << name;
            continue;
        }
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(readFile(file).substr(0, 3), "\xFF\xD8\xFF") << name;
        const std::optional<Video> jpeg = decodeVideo(file);
        ASSERT_TRUE(jpeg) << name;
        EXPECT_EQ(jpeg->codec, "mjpeg");
        ASSERT_EQ(jpeg->frames.size(), 1u);
        EXPECT_EQ(jpeg->width, 32);
        const std::vector<uint8_t>& rgba = jpeg->frames[0];
        const size_t middle = rgba.size() / 2 + 16 * 4 / 2;
        EXPECT_NEAR(rgba[middle], 0x30, 3) << name;
        EXPECT_NEAR(rgba[middle + 1], 0x80, 3) << name;
        EXPECT_NEAR(rgba[middle + 2], 0xC0, 3) << name;
    }
}

}  // namespace
}  // namespace render_test
