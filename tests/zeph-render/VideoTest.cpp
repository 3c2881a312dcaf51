// Video files written by zeph-render, decoded again with FFmpeg's libraries.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

#include "RenderSupport.h"
#include "VideoDecoder.h"

namespace render_test {
namespace {

using ::testing::HasSubstr;

// A flat colour whose red falls from 200 to 40 over the first second; green and blue stay.
const char* const kFading = R"({"nodes": {"out": {"type": "VOColor", "width": 64, "height": 48,
    "red": {"keyframes": [[0, 200], [1, 40]]}, "green": 100, "blue": 30}}, "output": "out"})";

// yuv420p keeps a flat area within a few steps of the colour: the conversion rounds twice and
// the encoders at their default quality add a little.
constexpr int kTolerance = 6;

void expectColour(const std::vector<uint8_t>& rgba, int r, int g, int b, const std::string& what) {
    ASSERT_GE(rgba.size(), 4u);
    // The middle pixel, away from the edges where the chroma blocks meet the border.
    const size_t middle = rgba.size() / 8 * 4;
    EXPECT_NEAR(rgba[middle], r, kTolerance) << what;
    EXPECT_NEAR(rgba[middle + 1], g, kTolerance) << what;
    EXPECT_NEAR(rgba[middle + 2], b, kTolerance) << what;
}

struct ContainerCase {
    const char* name;
    const char* file;
    std::vector<std::string> options;
    const char* codec;
    const char* pixFmt;
    int tolerance;  // of the colours
};

void PrintTo(const ContainerCase& c, std::ostream* out) {
    *out << c.name;
}

const ContainerCase kContainers[] = {
    {"Mp4IsH264", "film.mp4", {}, "h264", "yuv420p", kTolerance},
    {"MkvIsH264", "film.mkv", {}, "h264", "yuv420p", kTolerance},
    {"MovIsH264", "film.mov", {}, "h264", "yuv420p", kTolerance},
    {"WebmIsVp9", "film.webm", {}, "vp9", "yuv420p", kTolerance},
    {"Mpeg4OnRequest", "film.mkv", {"--codec", "mpeg4"}, "mpeg4", "yuv420p", kTolerance},
    {"H264AtCrf18Fast",
     "film.mp4",
     {"--crf", "18", "--preset", "fast"},
     "h264",
     "yuv420p",
     kTolerance},
    {"H264In444", "film.mp4", {"--pix-fmt", "yuv444p"}, "h264", "yuv444p", kTolerance},
    // A palette made for each frame holds a flat colour as it is.
    {"GifWithAPaletteOfItsFrame", "film.gif", {}, "gif", "bgra", 0},
    {"GifInPal8", "film.gif", {"--pix-fmt", "pal8"}, "gif", "bgra", 0},
};

class ContainerTest : public ScratchTest, public ::testing::WithParamInterface<ContainerCase> {};

// 26 frames at 25 frames a second: the size, the number of frames, the duration, and the colour
// of the first, a middle and the last frame.
TEST_P(ContainerTest, WritesEveryFrameAtTheFrameRate) {
    const ContainerCase& c = GetParam();
    std::vector<std::string> args{graph(kFading), "--to", "1", "-o", (dir_ / c.file).string()};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const Result r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::optional<Video> video = decodeVideo(dir_ / c.file);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->codec, c.codec);
    if (std::string(c.codec) != "gif") {
        EXPECT_EQ(video->pixFmt, c.pixFmt);
    }
    EXPECT_EQ(video->width, 64);
    EXPECT_EQ(video->height, 48);
    ASSERT_EQ(video->frames.size(), 26u);
    EXPECT_NEAR(video->duration, 26 / 25.0, 0.011);
    const std::pair<size_t, int> checks[] = {{0, 200}, {10, 136}, {25, 40}};
    for (const auto& [frame, red] : checks) {
        const std::vector<uint8_t>& rgba = video->frames[frame];
        const size_t middle = rgba.size() / 8 * 4;
        EXPECT_NEAR(rgba[middle], red, c.tolerance) << "frame " << frame;
        EXPECT_NEAR(rgba[middle + 1], 100, c.tolerance) << "frame " << frame;
        EXPECT_NEAR(rgba[middle + 2], 30, c.tolerance) << "frame " << frame;
    }
    // The video and nothing else: no .partial file is left.
    EXPECT_EQ(filesIn(dir_).size(), 2u);
    EXPECT_TRUE(fs::exists(dir_ / c.file));
}

INSTANTIATE_TEST_SUITE_P(Video, ContainerTest, ::testing::ValuesIn(kContainers),
                         [](const auto& test) { return std::string(test.param.name); });

// A fractional rate is kept as given: 29.97 is 2997/100 (the frames are rendered at k / 29.97
// seconds), not NTSC's 30000/1001.
TEST_F(OutputsRoomTest, AVideoKeepsAFractionalFrameRate) {
    const Result r =
        run({graph(kFading), "--to", "1", "--fps", "29.97", "-o", (dir_ / "f.mp4").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::optional<Video> video = decodeVideo(dir_ / "f.mp4");
    ASSERT_TRUE(video);
    EXPECT_NEAR(video->fps, 29.97, 1e-9);
    EXPECT_EQ(video->frames.size(), 30u);  // 0 to 1 s at 29.97: frames 0 ... 29
}

// yuv420p halves the colour planes: odd sides are padded to even by repeating the last column
// and row, and a warning says so.
TEST_F(OutputsRoomTest, AnOddSizeIsPaddedToEven) {
    const std::string g = graph(R"({"nodes": {"out": {"type": "VOColor", "width": 33,
        "height": 17, "red": 10, "green": 200, "blue": 90}}, "output": "out"})");
    const Result r = run({g, "-o", (dir_ / "odd.mp4").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("warning: the frames are 33 x 17 and yuv420p needs even sides"));
    EXPECT_THAT(r.err, HasSubstr("is 34 x 18, the last column and row repeated"));
    const std::optional<Video> video = decodeVideo(dir_ / "odd.mp4");
    ASSERT_TRUE(video);
    EXPECT_EQ(video->width, 34);
    EXPECT_EQ(video->height, 18);
    ASSERT_EQ(video->frames.size(), 1u);
    // The bottom-right pixel is padding: the colour of the last real one.
    const std::vector<uint8_t>& rgba = video->frames[0];
    const size_t last = rgba.size() - 4;
    EXPECT_NEAR(rgba[last], 10, kTolerance);
    EXPECT_NEAR(rgba[last + 1], 200, kTolerance);
    EXPECT_NEAR(rgba[last + 2], 90, kTolerance);
    expectColour(rgba, 10, 200, 90, "middle");
}

struct RefusalCase {
    const char* name;
    std::vector<std::string> args;  // after the graph; {dir} becomes the scratch folder
    int status;
    const char* message;
};

void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

const RefusalCase kRefusals[] = {
    {"FormatWithAVideo",
     {"-o", "{dir}/f.mp4", "--format", "png"},
     2,
     "--format chooses the format of frame files"},
    {"CrfWithFrames",
     {"-o", "{dir}/f-%03d.png", "--crf", "20"},
     2,
     "--crf sets how a video file is encoded; write one with -o NAME.mp4"},
    {"CodecWithStandardOutput",
     {"-o", "-", "--codec", "libx264"},
     2,
     "--codec sets how a video file is encoded; write one with -o NAME.mp4"},
    {"CodecUnknown",
     {"-o", "{dir}/f.mp4", "--codec", "libx265x"},
     2,
     "--codec \"libx265x\" names no video encoder of this build of FFmpeg"},
    {"CodecNotInTheContainer",
     {"-o", "{dir}/f.webm", "--codec", "gif"},
     2,
     "a .webm file cannot hold gif video"},
    {"PresetUnknown",
     {"-o", "{dir}/f.mp4", "--preset", "sluggish"},
     2,
     "--preset \"sluggish\": libx264's presets are ultrafast, superfast"},
    {"PresetWithoutSuchSetting",
     {"-o", "{dir}/f.mkv", "--codec", "mpeg4", "--preset", "fast"},
     2,
     "--preset \"fast\": mpeg4 has no preset setting"},
    {"CrfWithoutSuchSetting",
     {"-o", "{dir}/f.mkv", "--codec", "mpeg4", "--crf", "20"},
     2,
     "--crf 20: mpeg4 has no crf setting"},
    {"PixFmtNotEncoded",
     {"-o", "{dir}/f.mp4", "--pix-fmt", "pal8"},
     2,
     "--pix-fmt \"pal8\" is not a pixel format that libx264 encodes"},
    // The encoder's own frames count in the memory budget: libx264 takes about 56 bytes a pixel
    // at the least, 2240 for these 40 pixels.
    {"EncoderFramesPastTheBudget",
     {"-o", "{dir}/f.mp4", "--memory-limit", "2K"},
     1,
     "out of memory: the libx264 encoder's frames of 10 x 4 yuv420p would take 2.2 KiB at the "
     "least, more than the 1.8 KiB the memory budget leaves them (--memory-limit)"},
    {"UnknownOutputKind",
     {"-o", "{dir}/t.avi"},
     2,
     // The kinds listed are this build's (WindowsHabitsTest.cpp).
     "t.avi\": .avi is no kind of output zeph-render writes; it writes PNG frames (.png)"},
    {"CrfPastX264sRange",
     {"-o", "{dir}/f.mp4", "--crf", "52"},
     2,
     "--crf 52: libx264's crf goes from 0 to 51"},
    {"FpsPastWhatAVideoKeeps",
     {"-o", "{dir}/f.mp4", "--fps", "2000000"},
     2,
     "--fps 2000000 cannot be kept in a video file"},
    {"FpsPastWhatAGifKeeps",
     {"-o", "{dir}/f.gif", "--fps", "200"},
     2,
     "--fps 200: a GIF file times its frames in hundredths of a second"},
    // Encoders of FFmpeg that are not tested: snow loses frames, libtheora's files are
    // questioned, SVT-AV1 prints its own lines.
    {"CodecNotTestedSnow",
     {"-o", "{dir}/f.mkv", "--codec", "snow"},
     2,
     "--codec \"snow\" is not an encoder zeph-render is tested with; it writes libx264, "
     "libvpx-vp9, mpeg4 and gif"},
    {"CodecNotTestedTheora",
     {"-o", "{dir}/f.mkv", "--codec", "libtheora"},
     2,
     "is not an encoder zeph-render is tested with"},
    {"CodecNotTestedSvtAv1",
     {"-o", "{dir}/f.mkv", "--codec", "libsvtav1"},
     2,
     "libvpx-vp9, mpeg4 and gif"},
    // FFmpeg's reason comes in the tool's own message.
    {"Mpeg4TimeBase",
     {"-o", "{dir}/f.mkv", "--codec", "mpeg4", "--fps", "100000"},
     2,
     "cannot open the mpeg4 encoder for 10 x 4 yuv420p: timebase 1/100000 not supported by MPEG 4 "
     "standard"},
    {"SizeThatChanges",
     {"-o", "{dir}/f.mp4", "--to", "1", "--node", "moving"},
     2,
     "gives pictures of more than one size: 10 x 4 first, 11 x 4 for frame 4 (t = 0.16 s); a "
     "video file keeps one size"},
};

class VideoRefusalTest : public ScratchTest, public ::testing::WithParamInterface<RefusalCase> {};

// Each refusal comes before anything is written, and standard error holds only the tool's own
// lines (none of FFmpeg's or an encoder library's).
TEST_P(VideoRefusalTest, RefusesBeforeWriting) {
    const RefusalCase& c = GetParam();
    std::vector<std::string> args{graph(R"({"nodes": {
        "out": {"type": "VOColor", "width": 10, "height": 4, "red": 255},
        "moving": {"type": "VOCropFilter", "input": "out",
                   "left": {"keyframes": [[0, 0], [1, -4]]}}}, "output": "out"})")};
    for (std::string arg : c.args) {
        if (const size_t at = arg.find("{dir}"); at != std::string::npos) {
            arg.replace(at, 5, dir_.string());
        }
        args.push_back(arg);
    }
    const Result r = run(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    // An untested encoder that this build of FFmpeg lacks altogether (the Windows build has only
    // what is used) is refused as no encoder at all: the same exit status, another reason.
    const auto codec = std::find(args.begin(), args.end(), "--codec");
    if (std::string(c.name).rfind("CodecNotTested", 0) == 0 && codec + 1 < args.end() &&
        avcodec_find_encoder_by_name(codec[1].c_str()) == nullptr) {
        EXPECT_THAT(r.err, HasSubstr("names no video encoder of this build of FFmpeg"));
    } else {
        EXPECT_THAT(r.err, HasSubstr(c.message));
    }
    std::istringstream lines(r.err);
    for (std::string line; std::getline(lines, line);) {
        EXPECT_TRUE(line.rfind("zeph-render", 0) == 0 || line.rfind(args[0] + ": ", 0) == 0)
            << line;
    }
    EXPECT_EQ(filesIn(dir_), std::vector<std::string>({"g.json"}));
}

INSTANTIATE_TEST_SUITE_P(Video, VideoRefusalTest, ::testing::ValuesIn(kRefusals),
                         [](const auto& test) { return std::string(test.param.name); });

// An existing video is kept without -y and replaced with it.
TEST_F(OutputsRoomTest, AnExistingVideoIsReplacedOnlyWithY) {
    writeFile(dir_ / "f.mp4", "old");
    const std::string g = graph(kFading);
    Result r = run({g, "-o", (dir_ / "f.mp4").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("f.mp4\" exists already; nothing was written: add -y"));
    EXPECT_EQ(readFile(dir_ / "f.mp4"), "old");
    r = run({g, "-y", "-o", (dir_ / "f.mp4").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::optional<Video> video = decodeVideo(dir_ / "f.mp4");
    ASSERT_TRUE(video);
    EXPECT_EQ(video->frames.size(), 1u);
}

}  // namespace
}  // namespace render_test
