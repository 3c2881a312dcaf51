// Which frame of a clip shows when, against FFmpeg's own decode of the same file, over a table
// of clips made here: every container the source reads, with its own way of storing times
// (milliseconds in Matroska and WebM, 90 kHz from an offset in MPEG program and transport
// streams, frame counts and no presentation times in AVI, edit lists in MP4 and MOV, none at all
// in a raw H.264 stream), at common rates, with a start offset, a variable rate and a duration
// that lies. Each clip is rendered at its own rate, where every frame must show once and in
// order, and at another, where the frame shown at t is the one on screen then; one frame alone
// (--at) and the parts of a render must give the bytes of the whole render.
#include <gmock/gmock.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "MediaTestSupport.h"
#include "tests/zeph-render/VideoDecoder.h"

namespace media_test {
namespace {

constexpr uint32_t kWidth = 64;
constexpr uint32_t kHeight = 48;

struct ClipCase {
    const char* name;
    const char* file;  // its ending chooses nothing: the muxer is named
    const char* muxer;
    const char* codec;
    int rateNum;  // 0: the variable times below
    int rateDen;
    const char* fps;       // the clip's own rate as the tool takes it
    const char* otherFps;  // another rate
    int frames;
    int64_t firstFrame = 0;  // a start offset, in frames of the grid
    std::vector<int64_t> variableMs = {};
    bool lyingDuration = false;  // the container claims 1e300 seconds
};

void PrintTo(const ClipCase& c, std::ostream* out) {
    *out << c.name;
}

// Frame k: its number in blocks along the top (numberedFrame) on a grey that changes from frame
// to frame, so that the nearest frame by pixels is the right one over the whole picture.
Rgba clipFrame(size_t k) {
    Rgba picture = numberedFrame(kWidth, kHeight, static_cast<unsigned>(k));
    const uint8_t grey = static_cast<uint8_t>(40 + (k * 37) % 170);
    for (uint32_t y = 8; y < kHeight; ++y) {
        for (uint32_t x = 0; x < kWidth; ++x) {
            uint8_t* p = picture.pixels.data() + (size_t{y} * kWidth + x) * 4;
            p[0] = p[1] = p[2] = grey;
        }
    }
    return picture;
}

// Variable times in milliseconds, none within 2 ms of a frame time at 50 or 24 fps but 0.
const std::vector<int64_t> kVariableMs = {0,   50,  90,  130, 230, 250, 310, 330,
                                          370, 450, 530, 570, 610, 690, 730, 770};

const ClipCase kClips[] = {
    {"WebmVp9At24", "clip.webm", "webm", "libvpx-vp9", 24, 1, "24", "60", 24},
    {"MkvAt30From04Seconds", "clip.mkv", "matroska", "libx264", 30, 1, "30", "25", 30, 12},
    {"MkvAt23976", "clip.mkv", "matroska", "libx264", 24000, 1001, "23.976", "24", 24},
    {"Mp4At2997", "clip.mp4", "mp4", "libx264", 30000, 1001, "29.97", "50", 30},
    {"MovAt25From1Second", "clip.mov", "mov", "libx264", 25, 1, "25", "30", 25, 25},
    {"Mp4At60", "clip.mp4", "mp4", "libx264", 60, 1, "60", "23.976", 40},
    {"MpegProgramStreamAt25", "clip.mpg", "mpeg", "mpeg2video", 25, 1, "25", "30", 25},
    {"MpegTransportStreamAt5994", "clip.ts", "mpegts", "mpeg2video", 60000, 1001, "59.94", "25",
     40},
    {"AviWithBFramesAt24", "clip.avi", "avi", "libx264", 24, 1, "24", "25", 24},
    {"RawH264At25", "clip.h264", "h264", "libx264", 25, 1, "25", "24", 20},
    {"MkvOfVariableRate", "clip.mkv", "matroska", "libx264", 0, 1, "50", "24", 16, 0, kVariableMs},
    {"MkvWhoseDurationLies", "clip.mkv", "matroska", "libx264", 25, 1, "25", "30", 20, 0, {}, true},
};

// Sets Matroska's Duration element (ID 44 89, an 8-byte float) to 1e300.
bool claimEndlessDuration(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    const size_t at = bytes.find("\x44\x89\x88");
    if (at == std::string::npos) {
        return false;
    }
    const double endless = 1e300;
    uint64_t bits = 0;
    std::memcpy(&bits, &endless, 8);
    for (int i = 0; i < 8; ++i) {
        bytes[at + 3 + i] = static_cast<char>(bits >> (56 - 8 * i));
    }
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    return true;
}

class ClipFramesTest : public MediaTest, public ::testing::WithParamInterface<ClipCase> {
protected:
    void SetUp() override {
        MediaTest::SetUp();
        const ClipCase& c = GetParam();
        ClipOptions options;
        options.container = c.muxer;
        options.codec = c.codec;
        options.width = kWidth;
        options.height = kHeight;
        options.frame = clipFrame;
        options.gop = 5;
        if (c.rateNum > 0) {
            options.rateNum = c.rateNum;
            options.rateDen = c.rateDen;
            options.frameCount = c.frames;
            options.firstFrame = c.firstFrame;
        } else {
            options.ptsMilliseconds = c.variableMs;
        }
        std::string problem;
        // Every build's FFmpeg writes and reads each of these kinds (the Windows build's own
        // libraries too): a missing one is a fault of the build, not a case to skip.
        ASSERT_TRUE(writeClip(dir_ / c.file, options, problem)) << problem;
        if (c.lyingDuration) {
            ASSERT_TRUE(claimEndlessDuration(dir_ / c.file));
        }
        // FFmpeg's own decode: every frame once, in order.
        const std::optional<render_test::Video> decoded = render_test::decodeVideo(dir_ / c.file);
        ASSERT_TRUE(decoded);
        for (const std::vector<uint8_t>& pixels : decoded->frames) {
            reference_.push_back({kWidth, kHeight, pixels});
        }
        ASSERT_EQ(reference_.size(), static_cast<size_t>(c.frames));
        for (size_t k = 0; k < reference_.size(); ++k) {
            ASSERT_EQ(readNumber(reference_[k]), k) << "FFmpeg's frame " << k;
        }
        graph_ = fileGraph("VOVideoFile", c.file);
    }

    // Frame k's time as made, from the first frame.
    double madeTime(size_t k) const {
        const ClipCase& c = GetParam();
        return c.rateNum > 0 ? static_cast<double>(k) * c.rateDen / c.rateNum
                             : (c.variableMs[k] - c.variableMs[0]) / 1000.0;
    }

    double madeDuration() const {
        const ClipCase& c = GetParam();
        return c.rateNum > 0 ? madeTime(c.frames) : madeTime(c.frames - 1) + 0.04;
    }

    // The frame on screen at t: the last whose time as made is at or before it.
    size_t onScreenAt(double t) const {
        size_t shown = 0;
        for (size_t k = 0; k < reference_.size(); ++k) {
            if (madeTime(k) <= t + 1e-9) {
                shown = k;
            }
        }
        return shown;
    }

    // The index of FFmpeg's frame nearest by pixels.
    size_t nearest(const Rgba& shown) const {
        size_t best = 0;
        uint64_t bestDistance = UINT64_MAX;
        for (size_t k = 0; k < reference_.size(); ++k) {
            uint64_t distance = 0;
            for (size_t i = 0; i < shown.pixels.size(); ++i) {
                distance += static_cast<uint64_t>(
                    std::abs(int(shown.pixels[i]) - int(reference_[k].pixels[i])));
            }
            if (distance < bestDistance) {
                bestDistance = distance;
                best = k;
            }
        }
        return best;
    }

    std::vector<size_t> nearestFrames(const std::vector<Rgba>& shown) const {
        std::vector<size_t> frames;
        for (const Rgba& picture : shown) {
            frames.push_back(nearest(picture));
        }
        return frames;
    }

    std::vector<Rgba> rendered(std::vector<std::string> args) {
        return frames(graph_, std::move(args), Info{kWidth, kHeight, 0});
    }

    std::vector<Rgba> reference_;
    std::string graph_;
};

TEST_P(ClipFramesTest, TheDurationEndsWithTheLastFrame) {
    const std::optional<Info> i = info(graph_);
    ASSERT_TRUE(i);
    EXPECT_EQ(i->width, kWidth);
    EXPECT_NEAR(i->duration, madeDuration(), 0.0015);
}

// At the clip's own rate every frame shows once, in order (the last again at the end, which is
// rendered too); at another rate each time shows the frame on screen then.
TEST_P(ClipFramesTest, EachTimeShowsTheFrameOnScreenThen) {
    const ClipCase& c = GetParam();
    for (const bool ownRate : {true, false}) {
        const char* fps = ownRate ? c.fps : c.otherFps;
        SCOPED_TRACE(std::string("at ") + fps);
        const std::vector<Rgba> shown = rendered({"--fps", fps});
        ASSERT_GE(shown.size(), reference_.size() * std::stod(fps) / std::stod(c.fps) - 1);
        std::vector<size_t> expected;
        for (size_t k = 0; k < shown.size(); ++k) {
            expected.push_back(onScreenAt(static_cast<double>(k) / std::stod(fps)));
        }
        EXPECT_EQ(nearestFrames(shown), expected);
        if (ownRate && c.rateNum > 0) {
            for (size_t k = 0; k < reference_.size(); ++k) {
                EXPECT_EQ(expected[k], k);
            }
        }
    }
}

// One frame alone, and the parts of the render at the other rate, give the whole render's
// bytes: a seek lands where reading on from the start does.
TEST_P(ClipFramesTest, SeeksAndPartsShowTheFramesOfTheWholeRender) {
    const ClipCase& c = GetParam();
    const std::vector<Rgba> whole = rendered({"--fps", c.otherFps});
    ASSERT_FALSE(whole.empty());
    const double fps = std::stod(c.otherFps);
    const size_t last = whole.size() - 1;
    // The start, around the key frames of five-frame groups, the middle and the end.
    for (const size_t k :
         {size_t{0}, size_t{1}, size_t{4}, size_t{5}, size_t{11}, last / 2, last - 1, last}) {
        SCOPED_TRACE(k);
        std::ostringstream at;
        at.precision(17);
        at << static_cast<double>(k) / fps;
        const std::vector<Rgba> one = rendered({"--at", at.str()});
        ASSERT_EQ(one.size(), 1u);
        EXPECT_EQ(one[0].pixels, whole[std::min(k, last)].pixels);
    }
    std::vector<Rgba> parts;
    for (const char* part : {"1/3", "2/3", "3/3"}) {
        const std::vector<Rgba> piece = rendered({"--fps", c.otherFps, "--part", part});
        parts.insert(parts.end(), piece.begin(), piece.end());
    }
    ASSERT_EQ(parts.size(), whole.size());
    for (size_t k = 0; k < whole.size(); ++k) {
        EXPECT_EQ(parts[k].pixels, whole[k].pixels) << "frame " << k;
    }
}

INSTANTIATE_TEST_SUITE_P(Clips, ClipFramesTest, ::testing::ValuesIn(kClips),
                         [](const ::testing::TestParamInfo<ClipCase>& param) {
                             return std::string(param.param.name);
                         });

}  // namespace
}  // namespace media_test
