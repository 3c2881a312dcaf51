// Every way of rendering a range gives the frames that rendering each frame alone gives: the
// frame pipeline on and off, one and several row threads, raw frames, PNG files and a video
// file. The graphs cover each node family over sources that keep their picture for the whole
// run (a still BMP, text or colour, lent to several consumers and to one consumer twice) and
// sources that make a new picture every frame (moving parameters, the test plug-in's clock), so
// that a picture released while it is still read, or released twice, shows as a wrong frame or,
// under AddressSanitizer, as a report. Its name holds "Thread", so the ThreadSanitizer leg of
// scripts/ci-sanitizers runs it too.
#include <gmock/gmock.h>

#include "tests/zeph-render/RenderSupport.h"
#if defined(ZEPH_RENDER_VIDEO)
#include "tests/zeph-render/VideoDecoder.h"
#endif

namespace render_test {
namespace {

const std::string kPhoto = std::string(MOVFX_SOURCE_DIR) + "/examples/demo/photo.bmp";
const std::string kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Five frames: t = 0, 0.2, 0.4, 0.6 and 0.8 s, across the transitions' one second.
const std::vector<std::string> kRange = {"--fps", "5", "--to", "0.8"};
constexpr size_t kFrames = 5;

struct GraphCase {
    const char* name;
    std::string nodes;  // the "nodes" object's members; the output is "out"
    bool moves;         // the frames differ over the range
    bool testPlugin = false;
};

void PrintTo(const GraphCase& c, std::ostream* out) {
    *out << c.name;
}

std::string graphText(const GraphCase& c) {
    return R"({"nodes": {)" + c.nodes + R"(}, "output": "out"})";
}

const std::string kPhotoNode = R"("photo": {"type": "VOBmpFile", "path": ")" + kPhoto + R"("})";
const std::string kTextNode = R"("title": {"type": "VOText", "text": "Ag", "font-path": ")" +
                              kFont +
                              R"(", "font-size": 20, "width": 64, "height": 48, "red": 250,
                                 "green": 240, "blue": 10})";
const std::string kBlueNode =
    R"("blue": {"type": "VOColor", "width": 64, "height": 48, "blue": 200, "alpha": 255})";

const GraphCase kGraphs[] = {
    // The first example of the guide: a parallel combination of two still sources.
    {"StillParallelOfColourAndText", kBlueNode + ", " + kTextNode + R"(,
        "out": {"type": "VOParallelCombination", "input": ["blue", "title"]})",
     false},
    // One still picture lent twice to one combination, and to two filters beside it.
    {"StillPictureLentTwice", kPhotoNode + R"(,
        "left": {"type": "VOCropFilter", "input": "photo", "right": 136, "bottom": 102},
        "small": {"type": "VOResizeFilter", "input": "photo", "width": 64, "height": 48},
        "out": {"type": "VOParallelCombination",
                "input": ["photo", "left", "photo", "small"]})",
     false},
    // Owning filters in a chain over a still BMP.
    {"StillFilterChain", kPhotoNode + R"(,
        "cut": {"type": "VOCropFilter", "input": "photo", "left": 20, "top": 10, "right": 20,
                "bottom": 12},
        "fit": {"type": "VOResizeFilter", "input": "cut", "width": 64, "height": 48,
                "aspect-ratio-choice": "center"},
        "out": {"type": "VOSubtitle", "input": "fit"})",
     false},
    // The time filters (pass-through) over a still and over a series of stills, each shown
    // for 0.4 s by a repeater, its first second cut off.
    {"FrameCaptureOfStills", kBlueNode + ", " + kTextNode + R"(,
        "both": {"type": "VOParallelCombination", "input": ["blue", "title"]},
        "held": {"type": "VOFrameCapture", "input": "both", "timestamp": 0},
        "out": {"type": "VORepeaterFilter", "input": "held", "duration": 2})",
     false},
    {"SeriesOfStills", kBlueNode + ", " + kPhotoNode + R"(,
        "small": {"type": "VOResizeFilter", "input": "photo", "width": 64, "height": 48},
        "one": {"type": "VORepeaterFilter", "input": "blue", "duration": 0.4},
        "two": {"type": "VORepeaterFilter", "input": "small", "duration": 0.4},
        "series": {"type": "VOSeriesCombination", "input": ["one", "two", "one", "two", "one"]},
        "out": {"type": "VOMarkInOutFilter", "input": "series", "markIn": 1, "markOut": 0})",
     true},
    // Transitions between still sources, and a slide whose two sides are the same picture.
    {"AlphaBlendOfStills", kPhotoNode + ", " + kTextNode + R"(,
        "out": {"type": "VOAlphaBlendTransition", "initial": "photo", "final": "title",
                "duration": 1})",
     true},
    {"SlideOfOnePictureOverItself", kPhotoNode + R"(,
        "out": {"type": "VOSlideTransition", "initial": "photo", "final": "photo",
                "direction": "west", "duration": 1})",
     true},
    // Moving parameters: a source that makes a new picture every frame under a still title.
    {"MovingColourUnderStillText",
     R"("blue": {"type": "VOColor", "width": 64, "height": 48, "alpha": 255,
                 "blue": {"keyframes": [[0, 40], [0.8, 240]]}}, )" +
         kTextNode + R"(,
        "placed": {"type": "VOCropFilter", "input": "title",
                   "left": {"keyframes": [[0, -30], [0.8, 0, "ease"]]},
                   "right": {"keyframes": [[0, 30], [0.8, 0, "ease"]]}},
        "out": {"type": "VOParallelCombination", "input": ["blue", "placed"]})",
     true},
    // The test plug-in's sources: a pattern kept by a still stack beside a clock that gives a new
    // picture for every frame.
    {"TestPluginClockBesideAPattern",
     R"("a": {"type": "TPattern", "width": 64, "height": 48, "base": 3, "gain": 1.5},
        "c": {"type": "TClock", "length": 0.8},
        "f": {"type": "TFilter", "input": "a"},
        "out": {"type": "TStack", "input": ["f", "c"]})",
     true, true},
};

struct Path {
    const char* name;
    std::vector<std::string> threads;
    bool pipeline;
};

const Path kPaths[] = {
    {"one row thread", {"-j", "1"}, true},
    {"four row threads", {"-j", "4"}, true},
    {"one row thread without the pipeline", {"-j", "1"}, false},
    {"four row threads without the pipeline", {"-j", "4"}, false},
};

class SameFramesTest : public ScratchTest, public ::testing::WithParamInterface<GraphCase> {
protected:
    Result render(std::vector<std::string> args, bool pipeline = true) {
        args.insert(args.begin(), graph(graphText(GetParam())));
        if (GetParam().testPlugin) {
            args.insert(args.begin(), {"--plugin", kTestPlugin});
        }
        return run(args, {{"ZEPH_RENDER_PIPELINE", pipeline ? "1" : "0"}});
    }
    // The plain render: each frame alone, with --at, as raw RGBA. Every frame of a graph has one
    // size, frameBytes_.
    std::string plainFrames() {
        std::string frames;
        for (size_t k = 0; k < kFrames; ++k) {
            const Result r = render({"--at", std::to_string(0.2 * double(k)), "-o", "-"});
            EXPECT_EQ(r.status, 0) << "frame " << k << ": " << r.err;
            if (k == 0) {
                frameBytes_ = r.out.size();
            }
            EXPECT_EQ(r.out.size(), frameBytes_) << "frame " << k;
            frames += r.out;
        }
        return frames;
    }

    size_t frameBytes_ = 0;
};

TEST_P(SameFramesTest, EveryPipelineAndRowThreadCountGivesThePlainFrames) {
    const std::string plain = plainFrames();
    const size_t frameBytes = frameBytes_;
    ASSERT_GT(frameBytes, 0u);
    ASSERT_EQ(plain.size(), kFrames * frameBytes);
    // The moving cases must not give one frame five times over, or the comparison would say
    // little about them.
    if (GetParam().moves) {
        bool differs = false;
        for (size_t k = 1; k < kFrames; ++k) {
            differs =
                differs || plain.compare(k * frameBytes, frameBytes, plain, 0, frameBytes) != 0;
        }
        EXPECT_TRUE(differs) << "every frame is the first";
    }
    for (const Path& path : kPaths) {
        SCOPED_TRACE(path.name);
        std::vector<std::string> args = kRange;
        args.insert(args.end(), path.threads.begin(), path.threads.end());

        std::vector<std::string> raw = args;
        raw.insert(raw.end(), {"-o", "-"});
        const Result r = render(raw, path.pipeline);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.out == plain) << "raw frames differ";

        const fs::path folder = dir_ / (std::string(path.name) + " png");
        std::vector<std::string> png = args;
        png.insert(png.end(), {"-o", (folder / "f-%d.png").string()});
        const Result p = render(png, path.pipeline);
        ASSERT_EQ(p.status, 0) << p.err;
        for (size_t k = 0; k < kFrames; ++k) {
            const std::optional<Image> image =
                decodePng(folder / ("f-" + std::to_string(k) + ".png"));
            ASSERT_TRUE(image.has_value()) << "frame " << k;
            EXPECT_TRUE(image->rgba == plain.substr(k * frameBytes, frameBytes))
                << "PNG frame " << k << " differs";
        }

#if defined(ZEPH_RENDER_VIDEO)
        // H.264 in yuv444p at crf 0 keeps every colour within the two roundings of the RGB to
        // YUV conversion; alpha is dropped. A wrong frame (another time, another picture, freed
        // memory) is off by far more.
        const fs::path film = dir_ / (std::string(path.name) + ".mkv");
        std::vector<std::string> video = args;
        video.insert(video.end(), {"--pix-fmt", "yuv444p", "--crf", "0", "-o", film.string()});
        const Result v = render(video, path.pipeline);
        ASSERT_EQ(v.status, 0) << v.err;
        const std::optional<Video> decoded = decodeVideo(film);
        ASSERT_TRUE(decoded.has_value());
        ASSERT_EQ(decoded->frames.size(), kFrames);
        for (size_t k = 0; k < kFrames; ++k) {
            const std::vector<uint8_t>& frame = decoded->frames[k];
            ASSERT_EQ(frame.size(), frameBytes);
            int worst = 0;
            for (size_t i = 0; i < frameBytes; ++i) {
                if (i % 4 != 3) {
                    const int expected = static_cast<uint8_t>(plain[k * frameBytes + i]);
                    worst = std::max(worst, std::abs(int(frame[i]) - expected));
                }
            }
            EXPECT_LE(worst, 3) << "video frame " << k << " differs";
        }
#endif
    }
}

INSTANTIATE_TEST_SUITE_P(Graphs, SameFramesTest, ::testing::ValuesIn(kGraphs),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace render_test
