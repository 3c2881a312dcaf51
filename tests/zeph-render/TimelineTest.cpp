// Timelines of scenes as a video maker writes them: each renders the bytes of the node graph it
// stands for, its --expand output renders them too, transitions overlap the scenes beside them,
// layers sit where their anchors and margins put them, keyframes count in the scene's own time,
// and mistakes are named with their place in the timeline, nothing written.
#include <gmock/gmock.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/bmp/BmpWriter.h"
#include "tests/zeph-render/RenderSupport.h"
#if defined(ZEPH_RENDER_VIDEO)
#include "tests/zeph-render/SoundFiles.h"
#endif

namespace render_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

class TimelineTest : public ScratchTest {
protected:
    // photo-1.bmp to photo-3.bmp, 256 x 144, as examples/make-photos.py names them: gradients
    // that differ in every pixel, so that a picture shown a pixel off or mixed wrongly shows.
    void writePhotos() {
        for (uint32_t n = 1; n <= 3; ++n) {
            movfx::test::BmpFile bmp;
            bmp.width = 256;
            bmp.height = 144;
            bmp.raw = [n](uint32_t x, uint32_t y) {
                return ((x * n) & 0xFF) << 16 | ((y * 3 + n * 40) & 0xFF) << 8 | ((x + y) & 0xFF);
            };
            const movfx::test::Bytes bytes = movfx::test::writeBmp(bmp);
            writeFile(dir_ / ("photo-" + std::to_string(n) + ".bmp"),
                      std::string(bytes.begin(), bytes.end()));
        }
        fs::create_directories(dir_ / "demo");
        fs::copy_file(fs::path(MOVFX_SOURCE_DIR) / "examples" / "demo" / "photo.bmp",
                      dir_ / "demo" / "photo.bmp");
    }

    // Every frame at 4 frames a second as raw RGBA, after a load without warnings.
    std::string frames(const std::string& graphFile) {
        const Result r = run({graphFile, "--fps", "4", "-o", "-"});
        EXPECT_EQ(r.status, 0) << graphFile << ": " << r.err;
        EXPECT_THAT(r.err, Not(HasSubstr("warning"))) << graphFile;
        EXPECT_FALSE(r.out.empty()) << graphFile;
        return r.out;
    }

    std::string pixel(const std::string& graphFile, const std::string& at, const std::string& xy) {
        const Result r = run({graphFile, "--pixel", xy, "--at", at});
        EXPECT_EQ(r.status, 0) << r.err;
        return r.out.empty() ? r.out : r.out.substr(0, r.out.size() - 1);
    }
};

#if MOVFX_HAS_MEDIA_MODULE

struct SameFrames {
    const char* name;
    // The timeline: examples/NAME.json when it starts with "examples/", else its text.
    const char* timeline;
    // The graph written by hand: examples/NAME.json when it starts with "examples/", else the
    // graph's text.
    const char* graph;
};
void PrintTo(const SameFrames& c, std::ostream* out) {
    *out << c.name;
}

const SameFrames kSameFrames[] = {
    // Scenes of 4, 5 and 4 s with 1-second transitions overlapping them: 3 + 1 + 3 + 1 + 3 s.
    {"slideshow", "examples/timeline-slideshow", "examples/slideshow"},
    {"title card", "examples/timeline-title-card", "examples/title-card"},
    // A sized node's "width" and "height" are its own; "x" and "y" place it.
    {"lower third", "examples/timeline-lower-third", "examples/lower-third"},
    // Layers of a size of their own placed at "x" and "y"; a photo fitted into its box.
    {"picture in picture", "examples/timeline-picture-in-picture", "examples/picture-in-picture"},
    // A dip through white, then a cut: the scenes meet without overlapping.
    {"dip and cut", R"({
  "canvas": {"width": 64, "height": 36},
  "timeline": [
    {"duration": 2, "layers": [{"type": "VOColor", "color": "#C00000"}]},
    {"transition": "dip", "duration": 1, "color": "#FFFFFF"},
    {"duration": 2.5, "layers": [{"type": "VOColor", "color": "#0000C0"}]},
    {"transition": "cut"},
    {"duration": 1, "layers": [{"type": "VOColor", "color": "#00C000"}]}
  ]})",
     R"({"canvas": {"width": 64, "height": 36}, "nodes": {
    "red": {"type": "VOColor", "color": "#C00000"},
    "blue": {"type": "VOColor", "color": "#0000C0"},
    "green": {"type": "VOColor", "color": "#00C000"},
    "a": {"type": "VORepeaterFilter", "input": "red", "duration": 1},
    "b": {"type": "VORepeaterFilter", "input": "blue", "duration": 1.5},
    "c": {"type": "VORepeaterFilter", "input": "green", "duration": 1},
    "dip": {"type": "VODissolve", "initial": "a", "final": "b", "duration": 1, "via": "#FFFFFF"},
    "film": {"type": "VOSeriesCombination", "input": ["a", "dip", "b", "c"]}},
  "output": "film"})"},
    // The second scene starts at 1, where the dissolve into it starts: its keyframes, its
    // layers' and its nodes' own, move by 1 s. A layer smaller than the canvas is centred unless
    // placed.
    {"keyframes in scene time", R"({
  "canvas": {"width": 64, "height": 36},
  "nodes": {"logo": {"type": "VOColor", "width": 8, "height": 8, "color": "#FFFF00"}},
  "timeline": [
    {"duration": 2, "layers": [{"type": "VOColor", "color": "#101010"}, {"node": "logo"}]},
    {"transition": "dissolve", "duration": 1},
    {"duration": 3, "layers": [
      {"type": "VOColor", "green": 32, "blue": 32, "red": {"keyframes": [[0, 0], [2, 200]]}},
      {"type": "VOColor", "color": "#FFFFFF", "width": 10, "height": 10,
       "x": {"keyframes": [[0.5, 0], [2.5, 40, "ease"]]}, "y": "50%", "opacity": 0.5}
    ]}
  ]})",
     R"({"canvas": {"width": 64, "height": 36}, "nodes": {
    "logo": {"type": "VOColor", "width": 8, "height": 8, "color": "#FFFF00"},
    "dark": {"type": "VOColor", "color": "#101010"},
    "logo-placed": {"type": "VOLayer", "input": "logo", "x": 28, "y": 14},
    "first": {"type": "VOParallelCombination", "input": ["dark", "logo-placed"]},
    "grey": {"type": "VOColor", "green": 32, "blue": 32, "red": {"keyframes": [[1, 0], [3, 200]]}},
    "box": {"type": "VOColor", "color": "#FFFFFF", "width": 10, "height": 10},
    "box-placed": {"type": "VOLayer", "input": "box", "y": 18, "opacity": 0.5,
                   "x": {"keyframes": [[1.5, 0], [3.5, 40, "ease"]]}},
    "second": {"type": "VOParallelCombination", "input": ["grey", "box-placed"]},
    "a": {"type": "VORepeaterFilter", "input": "first", "duration": 1},
    "b": {"type": "VORepeaterFilter", "input": "second", "duration": 2},
    "mix": {"type": "VODissolve", "initial": "a", "final": "b", "duration": 1},
    "film": {"type": "VOSeriesCombination", "input": ["a", "mix", "b"]}},
  "output": "film"})"},
    // A wipe, a push and an iris, with the transition's easing, softness and centre given to the
    // node.
    {"wipe, push and iris", R"({
  "canvas": {"width": 64, "height": 36},
  "timeline": [
    {"duration": 2, "layers": [{"type": "VOColor", "color": "#C00000"}]},
    {"transition": "wipe-right", "duration": 1, "easing": "ease-in", "softness": 6},
    {"duration": 3, "layers": [{"type": "VOBmpFile", "path": "photo-1.bmp"}]},
    {"transition": "push-up", "duration": 1},
    {"duration": 3, "layers": [{"type": "VOBmpFile", "path": "photo-2.bmp"}]},
    {"transition": "iris-close", "duration": 1, "easing": "ease-in-out", "center": [0.25, 0.75]},
    {"duration": 2, "layers": [{"type": "VOColor", "color": "#0000C0"}]}
  ]})",
     R"({"canvas": {"width": 64, "height": 36}, "nodes": {
    "red": {"type": "VOColor", "color": "#C00000"},
    "p1": {"type": "VOBmpFile", "path": "photo-1.bmp"},
    "p1 placed": {"type": "VOLayer", "input": "p1", "fit": "contain"},
    "p2": {"type": "VOBmpFile", "path": "photo-2.bmp"},
    "p2 placed": {"type": "VOLayer", "input": "p2", "fit": "contain"},
    "blue": {"type": "VOColor", "color": "#0000C0"},
    "a": {"type": "VORepeaterFilter", "input": "red", "duration": 1},
    "b": {"type": "VORepeaterFilter", "input": "p1 placed", "duration": 1},
    "c": {"type": "VORepeaterFilter", "input": "p2 placed", "duration": 1},
    "d": {"type": "VORepeaterFilter", "input": "blue", "duration": 1},
    "wipe": {"type": "VOWipe", "initial": "a", "final": "b", "duration": 1, "direction": "right",
             "easing": "ease-in", "softness": 6},
    "push": {"type": "VOPush", "initial": "b", "final": "c", "duration": 1, "direction": "up"},
    "iris": {"type": "VOIris", "initial": "c", "final": "d", "duration": 1, "mode": "close",
             "easing": "ease-in-out", "center-x": 0.25, "center-y": 0.75},
    "film": {"type": "VOSeriesCombination", "input": ["a", "wipe", "b", "push", "c", "iris", "d"]}},
  "output": "film"})"},
    // "zoom" and "pan" are two eased keyframes at the layer's first and last shown moments, in
    // the film's time (the second scene starts at 1), on the VOLayer that fits the photo: the
    // canvas's for a layer without a box, else its box's.
    {"zoom and pan", R"({
  "canvas": {"width": 64, "height": 36},
  "timeline": [
    {"duration": 2, "layers": [{"type": "VOColor", "color": "#000000"}]},
    {"transition": "dissolve", "duration": 1},
    {"duration": 3, "layers": [
      {"type": "VOBmpFile", "path": "photo-1.bmp", "filter": "bicubic", "zoom": [1, 1.5],
       "pan": [[0, 0.25], [1, 0.75]]},
      {"type": "VOBmpFile", "path": "photo-2.bmp", "width": 32, "height": 18,
       "position": "top-left", "fit": "cover", "zoom": [1.5, 1], "start": 1}
    ]}
  ]})",
     R"({"canvas": {"width": 64, "height": 36}, "nodes": {
    "dark": {"type": "VOColor", "color": "#000000"},
    "p1": {"type": "VOBmpFile", "path": "photo-1.bmp"},
    "p1 placed": {"type": "VOLayer", "input": "p1", "fit": "contain", "filter": "bicubic",
                  "zoom": {"keyframes": [[1, 1], [4, 1.5, "ease"]]},
                  "pan-x": {"keyframes": [[1, 0], [4, 1, "ease"]]},
                  "pan-y": {"keyframes": [[1, 0.25], [4, 0.75, "ease"]]}},
    "p2": {"type": "VOBmpFile", "path": "photo-2.bmp"},
    "p2 fitted": {"type": "VOLayer", "input": "p2", "width": 32, "height": 18, "fit": "cover",
                  "zoom": {"keyframes": [[2, 1.5], [4, 1, "ease"]]}},
    "p2 placed": {"type": "VOLayer", "input": "p2 fitted",
                  "opacity": {"keyframes": [[0, 0], [2, 1, "hold"], [4, 0, "hold"]]}},
    "second": {"type": "VOParallelCombination", "input": ["p1 placed", "p2 placed"]},
    "a": {"type": "VORepeaterFilter", "input": "dark", "duration": 1},
    "b": {"type": "VORepeaterFilter", "input": "second", "duration": 2},
    "mix": {"type": "VODissolve", "initial": "a", "final": "b", "duration": 1},
    "film": {"type": "VOSeriesCombination", "input": ["a", "mix", "b"]}},
  "output": "film"})"},
    // A landscape photo contained in a portrait frame, over a blurred cover copy of itself. A
    // title's exit without a "duration" plays at the end of its scene's piece: 3 s less the
    // 1-second dissolve into it.
    {"blurred fill and a title's exit", R"({
  "canvas": {"width": 36, "height": 64},
  "timeline": [
    {"duration": 2, "layers": [{"type": "VOBmpFile", "path": "photo-3.bmp", "fill": "blur",
                                "fill-radius": 6}]},
    {"transition": "dissolve", "duration": 1},
    {"duration": 3, "layers": [
      {"type": "VOColor", "color": "#000000"},
      {"type": "VOTitle", "text": "Hi", "font": "DejaVu Sans", "font-size": 12,
       "box-color": "#FFFFFF", "width": 36, "height": 20, "enter": "fade", "exit": "fade",
       "exit-duration": 0.5}
    ]}
  ]})",
     R"({"canvas": {"width": 36, "height": 64}, "nodes": {
    "p3": {"type": "VOBmpFile", "path": "photo-3.bmp"},
    "p3 placed": {"type": "VOLayer", "input": "p3", "fit": "contain", "fill": "blur",
                  "fill-radius": 6},
    "dark": {"type": "VOColor", "color": "#000000"},
    "title": {"type": "VOTitle", "text": "Hi", "font": "DejaVu Sans", "font-size": 12,
              "box-color": "#FFFFFF", "width": 36, "height": 20, "enter": "fade",
              "exit": "fade", "exit-duration": 0.5, "duration": 2},
    "title placed": {"type": "VOLayer", "input": "title", "y": 22},
    "second": {"type": "VOParallelCombination", "input": ["dark", "title placed"]},
    "a": {"type": "VORepeaterFilter", "input": "p3 placed", "duration": 1},
    "b": {"type": "VORepeaterFilter", "input": "second", "duration": 2},
    "mix": {"type": "VODissolve", "initial": "a", "final": "b", "duration": 1},
    "film": {"type": "VOSeriesCombination", "input": ["a", "mix", "b"]}},
  "output": "film"})"},
};

class TimelineSameFramesTest : public TimelineTest,
                               public ::testing::WithParamInterface<SameFrames> {};

TEST_P(TimelineSameFramesTest, TimelineAndItsExpansionRenderTheGraphItStandsFor) {
    const SameFrames& c = GetParam();
    writePhotos();
    const auto text = [](const std::string& given) {
        return given.rfind("examples/", 0) == 0
                   ? readFile(fs::path(MOVFX_SOURCE_DIR) / (given + ".json"))
                   : given;
    };
    const std::string handFile = graph(text(c.graph), "hand.json");
    const std::string timeline = graph(text(c.timeline), "timeline.json");
    const std::string expected = frames(handFile);
    EXPECT_TRUE(frames(timeline) == expected) << "the timeline's frames differ";

    const Result expanded = run({timeline, "--expand"});
    ASSERT_EQ(expanded.status, 0) << expanded.err;
    EXPECT_THAT(expanded.out, Not(HasSubstr("\"timeline\": [")));
    EXPECT_TRUE(frames(graph(expanded.out, "expanded.json")) == expected)
        << "the expanded graph's frames differ:\n"
        << expanded.out;
}

INSTANTIATE_TEST_SUITE_P(Timelines, TimelineSameFramesTest, ::testing::ValuesIn(kSameFrames));

// Red to blue scenes of 2 s each with a 1-second transition: 3 s in all, the transition from 1 to
// 2 s, its middle at 1.5.
struct Middle {
    const char* transition;
    const char* xy;
    const char* rgba;
};

TEST_F(TimelineTest, TimelineTransitionsOverlapTheScenesAndMeetAtTheirMiddle) {
    const Middle cases[] = {
        {R"({"transition": "dissolve", "duration": 1})", "5,5", "128 0 128 255"},
        {R"({"transition": "dip", "duration": 1})", "5,5", "0 0 0 255"},
        {R"({"transition": "dip", "duration": 1, "color": "#FFFFFF"})", "5,5", "255 255 255 255"},
        // Both pictures move left by half the frame: red left, blue right.
        {R"({"transition": "slide-left", "duration": 1})", "5,5", "255 0 0 255"},
        {R"({"transition": "slide-left", "duration": 1})", "60,5", "0 0 255 255"},
        {R"({"transition": "slide-right", "duration": 1})", "5,5", "0 0 255 255"},
        {R"({"transition": "slide-up", "duration": 1})", "5,5", "255 0 0 255"},
        {R"({"transition": "slide-up", "duration": 1})", "5,30", "0 0 255 255"},
        {R"({"transition": "slide-down", "duration": 1})", "5,30", "255 0 0 255"},
        // A wipe's edge and a push's pictures move the way the slide of that name moves them.
        {R"({"transition": "wipe-left", "duration": 1})", "5,5", "255 0 0 255"},
        {R"({"transition": "wipe-left", "duration": 1})", "60,30", "0 0 255 255"},
        {R"({"transition": "wipe-right", "duration": 1})", "5,5", "0 0 255 255"},
        {R"({"transition": "wipe-up", "duration": 1})", "60,30", "0 0 255 255"},
        {R"({"transition": "wipe-down", "duration": 1})", "5,5", "0 0 255 255"},
        {R"({"transition": "push-left", "duration": 1})", "60,30", "0 0 255 255"},
        {R"({"transition": "push-right", "duration": 1})", "60,30", "255 0 0 255"},
        {R"({"transition": "push-up", "duration": 1})", "5,5", "255 0 0 255"},
        {R"({"transition": "push-down", "duration": 1})", "5,5", "0 0 255 255"},
        // An opening circle shows the new scene at the centre, a closing one the old.
        {R"({"transition": "iris-open", "duration": 1})", "32,18", "0 0 255 255"},
        {R"({"transition": "iris-open", "duration": 1})", "5,5", "255 0 0 255"},
        {R"({"transition": "iris-close", "duration": 1})", "32,18", "255 0 0 255"},
        {R"({"transition": "iris-close", "duration": 1})", "5,5", "0 0 255 255"},
    };
    for (const Middle& c : cases) {
        const std::string g = graph(std::string(R"({"canvas": {"width": 64, "height": 36},
          "timeline": [{"duration": 2, "layers": [{"type": "VOColor", "color": "#FF0000"}]}, )") +
                                    c.transition + R"(,
            {"duration": 2, "layers": [{"type": "VOColor", "color": "#0000FF"}]}]})");
        const Result info = run({g, "--info"});
        EXPECT_EQ(info.out, "64 36 3\n") << c.transition << info.err;
        EXPECT_EQ(pixel(g, "1.5", c.xy), c.rgba) << c.transition << " at " << c.xy;
        EXPECT_EQ(pixel(g, "0.5", c.xy), "255 0 0 255") << c.transition;
        EXPECT_EQ(pixel(g, "2.5", c.xy), "0 0 255 255") << c.transition;
    }
}

// A 20 x 10 red box on a 100 x 60 black canvas, where its position and margin put it.
struct Anchored {
    const char* keys;
    uint32_t left, top;  // the box's top-left pixel
};

TEST_F(TimelineTest, TimelineLayersSitWhereTheirAnchorsAndMarginsPutThem) {
    const Anchored cases[] = {
        {R"("position": "center")", 40, 25},
        {R"("position": "top-left", "margin": 5)", 5, 5},
        {R"("position": "top", "margin": 5)", 40, 5},
        {R"("position": "top-right", "margin": 5)", 75, 5},
        {R"("position": "left", "margin": 5)", 5, 25},
        {R"("position": "right", "margin": 5)", 75, 25},
        {R"("position": "bottom-left", "margin": 5)", 5, 45},
        {R"("position": "bottom", "margin": 5)", 40, 45},
        {R"("position": "bottom-right", "margin": "10%")", 70, 44},
        // "x" and "y" give the box's corner themselves, in pixels or shares of the canvas.
        {R"("position": "bottom-right", "x": "25%", "y": 3)", 25, 3},
    };
    for (const Anchored& c : cases) {
        const std::string g = graph(std::string(R"({"canvas": {"width": 100, "height": 60},
          "timeline": [{"duration": 1, "layers": [{"type": "VOColor", "color": "#000000"},
            {"type": "VOColor", "color": "#FF0000", "width": "20%", "height": 10, )") +
                                    c.keys + "}]}]}");
        const std::string red = "255 0 0 255", black = "0 0 0 255";
        const auto at = [&](uint32_t x, uint32_t y) {
            return std::to_string(x) + "," + std::to_string(y);
        };
        EXPECT_EQ(pixel(g, "0", at(c.left, c.top)), red) << c.keys;
        EXPECT_EQ(pixel(g, "0", at(c.left + 19, c.top + 9)), red) << c.keys;
        EXPECT_EQ(pixel(g, "0", at(c.left + 20, c.top + 9)), black) << c.keys;
        EXPECT_EQ(pixel(g, "0", at(c.left + 19, c.top + 10)), black) << c.keys;
        if (c.left > 0) {
            EXPECT_EQ(pixel(g, "0", at(c.left - 1, c.top)), black) << c.keys;
        }
    }
}

// A photo, which has no size of its own, is fitted into its layer's box ("contain" unless the
// layer says) and the box placed: a 20 x 10 red photo on a 100 x 60 black canvas.
TEST_F(TimelineTest, TimelinePhotoIsFittedIntoItsBox) {
    movfx::test::BmpFile bmp;
    bmp.width = 20;
    bmp.height = 10;
    bmp.raw = [](uint32_t, uint32_t) { return 0xFF0000u; };
    const movfx::test::Bytes bytes = movfx::test::writeBmp(bmp);
    writeFile(dir_ / "red.bmp", std::string(bytes.begin(), bytes.end()));
    const struct {
        const char* keys;
        uint32_t left, top, right, bottom;  // the red area, both ends included
    } cases[] = {
        // Twice its size, filling the box at the bottom right.
        {R"("width": 40, "height": 20, "position": "bottom-right", "margin": 5)", 55, 35, 94, 54},
        // Contained in a square box: as wide as it, centred down it.
        {R"("width": 20, "height": 20, "position": "top-left")", 0, 5, 19, 14},
        // Covering the square box: twice as high, cropped at its sides.
        {R"("width": 20, "height": 20, "position": "top-left", "fit": "cover")", 0, 0, 19, 19},
        // Without a box: the canvas's, contained (100 x 50, centred down).
        {R"("filter": "bicubic")", 0, 5, 99, 54},
    };
    for (const auto& c : cases) {
        const std::string g = graph(std::string(R"({"canvas": {"width": 100, "height": 60},
          "timeline": [{"duration": 1, "layers": [{"type": "VOColor", "color": "#000000"},
            {"type": "VOBmpFile", "path": "red.bmp", )") +
                                    c.keys + "}]}]}");
        const std::string red = "255 0 0 255", black = "0 0 0 255";
        const auto at = [](uint32_t x, uint32_t y) {
            return std::to_string(x) + "," + std::to_string(y);
        };
        EXPECT_EQ(pixel(g, "0", at(c.left, c.top)), red) << c.keys;
        EXPECT_EQ(pixel(g, "0", at(c.right, c.bottom)), red) << c.keys;
        if (c.right < 99) {
            EXPECT_EQ(pixel(g, "0", at(c.right + 1, c.bottom)), black) << c.keys;
        }
        if (c.bottom < 59) {
            EXPECT_EQ(pixel(g, "0", at(c.left, c.bottom + 1)), black) << c.keys;
        }
        if (c.top > 0) {
            EXPECT_EQ(pixel(g, "0", at(c.left, c.top - 1)), black) << c.keys;
        }
    }
}

// After a cut at 2 s the second scene's clock starts at 2: its layer moves from x = 0 at its 0 s
// to 60 at its 2 s. The third scene's centred layer shows from its 1 s to its 2 s only.
TEST_F(TimelineTest, TimelineKeyframesAndShowingCountInTheScenesOwnTime) {
    const std::string g = graph(R"({"canvas": {"width": 100, "height": 20},
      "timeline": [
        {"duration": 2, "layers": [{"type": "VOColor", "color": "#000000"}]},
        {"transition": "cut"},
        {"duration": 3, "layers": [{"type": "VOColor", "color": "#000000"},
          {"type": "VOColor", "color": "#FF0000", "width": 10, "height": 20,
           "x": {"keyframes": [[0, 0], [2, 60]]}}]},
        {"duration": 3, "layers": [{"type": "VOColor", "color": "#000000"},
          {"type": "VOColor", "color": "#00FF00", "width": 10, "height": 20, "start": 1, "end": 2}]}
      ]})");
    const struct {
        const char* at;
        const char* xy;
        const char* rgba;
    } cases[] = {
        {"3", "30,5", "255 0 0 255"},   {"3", "29,5", "0 0 0 255"},   {"3", "40,5", "0 0 0 255"},
        {"4", "60,5", "255 0 0 255"},   {"4", "59,5", "0 0 0 255"},   {"5.5", "45,5", "0 0 0 255"},
        {"6.5", "45,5", "0 255 0 255"}, {"7.5", "45,5", "0 0 0 255"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(pixel(g, c.at, c.xy), c.rgba) << "(" << c.xy << ") at " << c.at;
    }
}

// --slideshow from the photos of a folder: written out as a timeline in another folder, whose
// paths lead back to the photos, it shows what the slideshow rendered at once shows.
TEST_F(TimelineTest, TimelineSlideshowFromPhotosAndItsWrittenTimeline) {
    writePhotos();
    const std::vector<std::string> photos = {"--slideshow", "photo-1.bmp", "photo-2.bmp",
                                             "photo-3.bmp", "--title",     "Our Summer"};
    fs::create_directories(dir_ / "edit");
    std::vector<std::string> write = photos;
    write.insert(write.end(), {"--write-timeline", "edit/film.json"});
    const Result written = run(write, {}, dir_);
    ASSERT_EQ(written.status, 0) << written.err;
    const std::string timeline = readFile(dir_ / "edit" / "film.json");
    EXPECT_THAT(timeline, HasSubstr("\"path\": \"../photo-2.bmp\""));
    EXPECT_THAT(timeline, HasSubstr("\"text\": \"Our Summer\""));

    // Three 4-second photos with two 1-second dissolves: 10 s.
    const Result info = run({(dir_ / "edit" / "film.json").string(), "--info"});
    EXPECT_EQ(info.out, "1280 720 10\n") << info.err;
    std::vector<std::string> direct = photos;
    direct.insert(direct.end(), {"--info"});
    EXPECT_EQ(run(direct, {}, dir_).out, "1280 720 10\n");
    for (const char* at : {"1", "3.5", "5", "9"}) {
        std::vector<std::string> probe = photos;
        probe.insert(probe.end(), {"--pixel", "100,600", "--at", at});
        const Result once = run(probe, {}, dir_);
        EXPECT_EQ(once.status, 0) << once.err;
        EXPECT_EQ(pixel((dir_ / "edit" / "film.json").string(), at, "100,600"),
                  once.out.substr(0, once.out.size() - 1))
            << at;
    }
    // The photos differ, and the dissolve between the first two lies between them.
    EXPECT_NE(pixel((dir_ / "edit" / "film.json").string(), "1", "100,600"),
              pixel((dir_ / "edit" / "film.json").string(), "5", "100,600"));

    // A folder stands for its photos and clips by name, its other files and folders left out.
    fs::create_directories(dir_ / "album" / "older");
    for (const char* n : {"3", "1", "2"}) {
        fs::copy_file(dir_ / ("photo-" + std::string(n) + ".bmp"),
                      dir_ / "album" / ("photo-" + std::string(n) + ".bmp"));
    }
    writeFile(dir_ / "album" / "notes.txt", "not a photo");
    fs::copy_file(dir_ / "photo-1.bmp", dir_ / "album" / "older" / "photo-0.bmp");
    const Result album = run({"--slideshow", "album", "--write-timeline", "album.json"}, {}, dir_);
    ASSERT_EQ(album.status, 0) << album.err;
    const std::string albumTimeline = readFile(dir_ / "album.json");
    const size_t first = albumTimeline.find("album/photo-1.bmp"),
                 second = albumTimeline.find("album/photo-2.bmp"),
                 third = albumTimeline.find("album/photo-3.bmp");
    EXPECT_TRUE(first < second && second < third && third != std::string::npos) << albumTimeline;
    EXPECT_THAT(albumTimeline, Not(HasSubstr("notes.txt")));
    EXPECT_THAT(albumTimeline, Not(HasSubstr("photo-0")));
    EXPECT_EQ(run({(dir_ / "album.json").string(), "--info"}).out, "1280 720 10\n");
    fs::create_directories(dir_ / "empty");
    const Result empty = run({"--slideshow", "empty", "--info"}, {}, dir_);
    EXPECT_EQ(empty.status, 2);
    EXPECT_THAT(empty.err, HasSubstr("the folder \"empty\" holds no photos or clips"));

    // A timeline file is not replaced without -y.
    const Result again = run(write, {}, dir_);
    EXPECT_EQ(again.status, 2);
    EXPECT_THAT(again.err, HasSubstr("exists already; -y replaces it"));
    EXPECT_EQ(readFile(dir_ / "edit" / "film.json"), timeline);
}

#if defined(ZEPH_RENDER_VIDEO)
// A clip of 3 s whose red rises by 85 a second, written by the tool itself. A scene without a
// duration lasts as long as its clip's piece, (out - in) / speed; after the dissolve into its
// scene the clip keeps the scene's clock: at the scene's 1.5 s it shows its own 1.5 s.
TEST_F(TimelineTest, TimelineClipsLastTheirPieceAndKeepTheScenesClock) {
    const std::string maker = graph(R"({"nodes": {
        "c": {"type": "VOColor", "width": 64, "height": 36, "red": {"keyframes": [[0, 0], [3, 255]]}},
        "r": {"type": "VORepeaterFilter", "input": "c", "duration": 3}}, "output": "r"})",
                                    "maker.json");
    const Result made = run({maker, "-o", (dir_ / "clip.mp4").string(), "-q"});
    ASSERT_EQ(made.status, 0) << made.err;
    const std::string g = graph(R"({"canvas": {"width": 64, "height": 36}, "timeline": [
        {"duration": 2, "layers": [{"type": "VOColor", "color": "#000000"}]},
        {"transition": "dissolve", "duration": 1},
        {"layers": [{"type": "VOVideoFile", "path": "clip.mp4", "out": 3}]},
        {"transition": "cut"},
        {"layers": [{"type": "VOVideoFile", "path": "clip.mp4", "in": 0.5, "out": 2.5, "speed": 2}]}
      ]})");
    // 2 + 3 + 1 s, less the dissolve's overlap.
    const Result info = run({g, "--info"});
    EXPECT_EQ(info.out, "64 36 5\n") << info.err;
    // Film 2.5 s: the second scene's 1.5 s (it starts at 1). Encoded frames lose a little.
    const std::string shown = pixel(g, "2.5", "5,5");
    const int red = std::atoi(shown.c_str());
    EXPECT_NEAR(red, 127, 8) << shown;

    // A clip shown to its end lasts as long as the module says its file does, less its "in".
    const auto alone = [&](const std::string& keys) {
        return run({graph(R"({"canvas": {"width": 64, "height": 36}, "timeline": [
        {"layers": [{"type": "VOVideoFile", )" +
                          keys + "}]}]}"),
                    "--info"});
    };
    EXPECT_EQ(alone(R"("path": "clip.mp4")").out, "64 36 3\n");
    EXPECT_EQ(alone(R"("path": "clip.mp4", "in": 1, "out": 0.5)").out, "64 36 2\n");
    const Result missing = alone(R"("path": "gone.mp4")");
    EXPECT_EQ(missing.status, 2);
    EXPECT_THAT(missing.err, HasSubstr("timeline, scene 1: has no \"duration\" (seconds), and no "
                                       "clip whose length is known"));

    // --slideshow gives a clip a scene as long as it: 4 + 3 s less the 1-second dissolve.
    writePhotos();
    const Result slideshow = run({"--slideshow", "photo-1.bmp", "clip.mp4", "--info"}, {}, dir_);
    EXPECT_EQ(slideshow.out, "1280 720 6\n") << slideshow.err;
}
// Clips play on through a transition between them, where the node can play its sides: a wipe
// at its middle shows the first clip 2.5 s in (the 3-second clip's end less the wipe's half)
// and the second 0.5 s in, not the frames where the scenes' shown pieces meet (2 s and 1 s),
// which a slide, whose node holds its sides, shows.
TEST_F(TimelineTest, TimelineClipsPlayOnThroughATransition) {
    const std::string maker = graph(R"({"nodes": {
        "c": {"type": "VOColor", "width": 64, "height": 36, "red": {"keyframes": [[0, 0], [3, 255]]}},
        "r": {"type": "VORepeaterFilter", "input": "c", "duration": 3}}, "output": "r"})",
                                    "maker.json");
    const Result made = run({maker, "-o", (dir_ / "clip.mp4").string(), "-q"});
    ASSERT_EQ(made.status, 0) << made.err;
    const auto film = [&](const std::string& transition) {
        return graph(R"({"canvas": {"width": 64, "height": 36}, "timeline": [
            {"layers": [{"type": "VOVideoFile", "path": "clip.mp4"}]},
            {"transition": ")" +
                     transition + R"(", "duration": 1},
            {"layers": [{"type": "VOVideoFile", "path": "clip.mp4"}]}]})");
    };
    const struct {
        const char* transition;
        int left, right;  // the red at either side at the film's 2.5 s
    } cases[] = {
        {"wipe-right", 42, 212},  // the second clip comes in from the left
        {"push-left", 212, 42},   // the first pushed out to the left
        {"slide-left", 170, 85},  // held
    };
    for (const auto& c : cases) {
        const std::string g = film(c.transition);
        EXPECT_EQ(run({g, "--info"}).out, "64 36 5\n") << c.transition;
        // Encoded frames lose a little.
        EXPECT_NEAR(std::atoi(pixel(g, "2.5", "2,5").c_str()), c.left, 8) << c.transition;
        EXPECT_NEAR(std::atoi(pixel(g, "2.5", "61,5").c_str()), c.right, 8) << c.transition;
    }
}

// A clip's sound plays in its scene's clock: a click 1 s into the clip lands 1 s into the scene,
// which starts at 1 s, where the dissolve into it starts; a muted clip brings none, and a layer
// that is not a clip has no sound to set.
TEST_F(TimelineTest, TimelineClipBringsItsSoundInTheScenesClock) {
    SoundSpec spec;
    spec.amplitude = 0.1;
    spec.seconds = 3;
    spec.clicks = {1.0};
    spec.withPictures = true;
    ASSERT_TRUE(writeSound(dir_ / "clip.mp4", spec));
    const auto film = [&](const std::string& keys) {
        return graph(R"({"canvas": {"width": 64, "height": 48}, "timeline": [
            {"duration": 2, "layers": [{"type": "VOColor", "color": "#000000"}]},
            {"transition": "dissolve", "duration": 1},
            {"layers": [{"type": "VOVideoFile", "path": "clip.mp4", "out": 3)" +
                     keys + "}]}]}");
    };
    const Result r = run({film(""), "-o", (dir_ / "film.mp4").string(), "-q"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, Not(HasSubstr("warning")));
    const std::optional<Sound> sound = decodeSound(dir_ / "film.mp4");
    ASSERT_TRUE(sound);
    EXPECT_NEAR(static_cast<double>(sound->peak(1.5, 2.5)), 2.0 * sound->rate, 2.0);

    const Result muted = run({film(R"(, "mute": true)"), "--expand"});
    EXPECT_EQ(muted.status, 0) << muted.err;
    EXPECT_THAT(muted.out, Not(HasSubstr("\"audio\"")));
    const Result loud = run({film(R"(, "volume": {"keyframes": [[0, 1], [1, 0.5]]})"), "--expand"});
    EXPECT_THAT(loud.out,
                HasSubstr(R"("audio": [{"path": "clip.mp4", "start": 1, "in": 0, "out": 3, )"
                          R"("fade-in": 1, "volume": {"keyframes": [[1, 1], [2, 0.5]]}}])"))
        << loud.out;
}
#endif  // ZEPH_RENDER_VIDEO

#endif  // MOVFX_HAS_MEDIA_MODULE

// Command lines of --slideshow that cannot make a film, and of --expand that would render, say
// why and write nothing.
TEST_F(TimelineTest, TimelineCommandLinesThatCannotWorkSayWhy) {
    const struct {
        std::vector<std::string> args;
        const char* message;
    } cases[] = {
        {{"--slideshow", "a.jpg"}, "--slideshow needs -o FILM.mp4"},
        {{"--slideshow", "-o", "f.mp4"}, "--slideshow needs the photos and clips to show"},
        {{"g.json", "--music", "m.mp3"}, "--music is the slideshow's"},
        {{"--write-timeline", "t.json"}, "--write-timeline writes the slideshow's timeline"},
        {{"--slideshow", "a.jpg", "--list"}, "leave out --list"},
        {{"g.json", "--expand", "-o", "f.png"},
         "--expand prints the graph and renders nothing; leave out -o"},
    };
    for (const auto& c : cases) {
        const Result r = run(c.args, {}, dir_);
        EXPECT_EQ(r.status, 2) << c.message;
        EXPECT_THAT(r.err, HasSubstr(c.message));
        EXPECT_TRUE(filesIn(dir_).empty()) << c.message;
    }
}

// With movfx's own nodes alone (the Windows and 32-bit builds have no media module), scenes of
// canvas-sized layers slide and cut; what needs the media module's nodes says which it needs.
TEST_F(TimelineTest, TimelineOfMovfxNodesAloneAndWhatItCannotExpandInto) {
    const std::string scenes = R"({"canvas": {"width": 64, "height": 36}, "timeline": [
        {"duration": 2, "layers": [{"type": "VOColor", "color": "#FF0000"}]},
        {"transition": "slide-left", "duration": 1},
        {"duration": 2, "layers": [{"type": "VOColor", "color": "#0000FF"},
                                   {"type": "VOText", "text": "x"}]}]})";
    const std::string g = graph(scenes);
    const Result info = run({"--plugin", kModule, g, "--info"});
    EXPECT_EQ(info.status, 0) << info.err;
    EXPECT_EQ(info.out, "64 36 3\n");
    const Result slide = run({"--plugin", kModule, g, "--pixel", "60,5", "--at", "1.5"});
    EXPECT_EQ(slide.out, "0 0 255 255\n") << slide.err;

    const Result placed =
        run({"--plugin", kModule, graph(R"({"canvas": {"width": 64, "height": 36}, "timeline": [
        {"duration": 2, "layers": [{"type": "VOColor", "width": 8, "height": 8, "position": "top"}]}]})"),
             "-o", (dir_ / "f-%d.png").string()});
    EXPECT_EQ(placed.status, 2);
    EXPECT_THAT(placed.err, HasSubstr("timeline, scene 1, layer 1: placing a layer takes the node "
                                      "type VOLayer, which no loaded module has"));
    EXPECT_FALSE(fs::exists(dir_ / "f-0.png"));
}

struct BadTimeline {
    const char* name;
    const char* text;
    const char* message;  // what follows "timeline.json: error: "
};
void PrintTo(const BadTimeline& c, std::ostream* out) {
    *out << c.name;
}

#define SCENE R"({"duration": 2, "layers": [{"type": "VOColor"}]})"
const BadTimeline kBadTimelines[] = {
    {"unknown layer key",
     R"({"canvas": {"width": 64, "height": 36}, "timeline": [
       {"duration": 2, "layers": [{"type": "VOColor", "positon": "top"}]}]})",
     "timeline, scene 1, layer 1: unknown key \"positon\" (did you mean \"position\"?)"},
    {"unknown scene key",
     R"({"canvas": {"width": 64, "height": 36}, "timeline": [{"duration": 2, "layer": []}]})",
     "timeline, scene 1: unknown key \"layer\" (did you mean \"layers\"?)"},
    {"unknown transition",
     R"({"canvas": {"width": 64, "height": 36}, "timeline": [)" SCENE
     R"(, {"transition": "disolve", "duration": 1}, )" SCENE "]}",
     "timeline, the transition after scene 1, \"transition\": unknown transition the string "
     "\"disolve\" (did you mean \"dissolve\"?)"},
    {"transition longer than a scene",
     R"({"canvas": {"width": 64, "height": 36}, "timeline": [)" SCENE
     R"(, {"transition": "dissolve", "duration": 2.5}, )" SCENE "]}",
     "timeline, scene 1: the scene lasts 2 s, less than the transitions into and out of it "
     "(0 s and 2.5 s)"},
    {"negative duration",
     R"({"canvas": {"width": 64, "height": 36}, "timeline": [{"duration": -1, "layers": [{"type": "VOColor"}]}]})",
     "timeline, scene 1, \"duration\": expected seconds, a number not below 0, got -1"},
    {"missing duration",
     R"({"canvas": {"width": 64, "height": 36}, "timeline": [)" SCENE
     R"(, {"transition": "dissolve"}, )" SCENE "]}",
     "timeline, the transition after scene 1: has no \"duration\" (seconds)"},
    {"unknown node",
     R"({"canvas": {"width": 64, "height": 36}, "nodes": {"logo": {"type": "VOColor"}},
         "timeline": [{"duration": 2, "layers": [{"node": "lgo"}]}]})",
     "timeline, scene 1, layer 1, \"node\": names \"lgo\", which is not a node of \"nodes\" (did "
     "you mean \"logo\"?)"},
    {"transition at the end",
     R"({"canvas": {"width": 64, "height": 36}, "timeline": [)" SCENE
     R"(, {"transition": "dissolve", "duration": 1}]})",
     "a transition stands between two scenes; no scene follows it"},
    {"no canvas size", R"({"timeline": [)" SCENE "]}", "a timeline needs the film's size"},
    {"output beside it",
     R"({"canvas": {"width": 64, "height": 36}, "output": "x", "timeline": [)" SCENE "]}",
     "unknown key \"output\" at the top level"},
    {"dip colour",
     R"({"canvas": {"width": 64, "height": 36}, "timeline": [)" SCENE
     R"(, {"transition": "dip", "duration": 1, "color": "#FFCD7"}, )" SCENE "]}",
     "timeline, the transition after scene 1, \"color\": \"#FFCD7\" has 5 hexadecimal digits"},
    {"dip colour with alpha",
     R"({"canvas": {"width": 64, "height": 36}, "timeline": [)" SCENE
     R"(, {"transition": "dip", "duration": 1, "color": "transparent"}, )" SCENE "]}",
     "timeline, the transition after scene 1, \"color\": a dip goes through an opaque colour, "
     "got the string \"transparent\""},
    {"bad position",
     R"({"canvas": {"width": 64, "height": 36}, "timeline": [
       {"duration": 2, "layers": [{"type": "VOColor", "position": "botom"}]}]})",
     "(did you mean \"bottom\"?)"},
    // The node's own values are the graph's checks, about the node the layer became.
    {"node's parameter",
     R"({"canvas": {"width": 64, "height": 36}, "timeline": [
       {"duration": 2, "layers": [{"type": "VOColor", "red": "high"}]}]})",
     "node \"scene 1 layer 1\", parameter \"red\": expected an integer"},
    {"easing of a dissolve",
     R"({"canvas": {"width": 64, "height": 36}, "timeline": [)" SCENE
     R"(, {"transition": "dissolve", "duration": 1, "easing": "ease-in"}, )" SCENE "]}",
     "timeline, the transition after scene 1, \"easing\": a dissolve takes no easing"},
    // A wipe's easing is the node's, and its values the node's checks.
    {"easing of a wipe",
     R"({"canvas": {"width": 64, "height": 36}, "timeline": [)" SCENE
     R"(, {"transition": "wipe-up", "duration": 1, "easing": "fast"}, )" SCENE "]}",
     "node \"transition 1\", parameter \"easing\": unknown value \"fast\""},
    {"softness of a dissolve",
     R"({"canvas": {"width": 64, "height": 36}, "timeline": [)" SCENE
     R"(, {"transition": "dissolve", "duration": 1, "softness": 4}, )" SCENE "]}",
     "timeline, the transition after scene 1, \"softness\": a dissolve takes no softness"},
    {"centre not a pair",
     R"({"canvas": {"width": 64, "height": 36}, "timeline": [)" SCENE
     R"(, {"transition": "iris-open", "duration": 1, "center": 0.5}, )" SCENE "]}",
     "timeline, the transition after scene 1, \"center\": expected [X, Y], fractions of the "
     "frame's width and height, got 0.5"},
    // The node's own range, checked by the node's load.
    {"softness out of range",
     R"({"canvas": {"width": 64, "height": 36}, "timeline": [)" SCENE
     R"(, {"transition": "wipe-up", "duration": 1, "softness": -2}, )" SCENE "]}",
     "node \"transition 1\", parameter \"softness\""},
    {"zoom not a pair",
     R"({"canvas": {"width": 64, "height": 36}, "timeline": [
       {"duration": 2, "layers": [{"type": "VOBmpFile", "path": "p.bmp", "zoom": 1.5}]}]})",
     "timeline, scene 1, layer 1, \"zoom\": expected [FROM, TO], two zooms, each from 0.01 to "
     "100, got 1.5"},
    {"zoom out of range",
     R"({"canvas": {"width": 64, "height": 36}, "timeline": [
       {"duration": 2, "layers": [{"type": "VOBmpFile", "path": "p.bmp", "zoom": [0, 2]}]}]})",
     "timeline, scene 1, layer 1, \"zoom\": expected [FROM, TO], two zooms, each from 0.01 to "
     "100, got [0, 2]"},
    {"pan not two points",
     R"({"canvas": {"width": 64, "height": 36}, "timeline": [
       {"duration": 2, "layers": [{"type": "VOBmpFile", "path": "p.bmp", "pan": [0, 1]}]}]})",
     "timeline, scene 1, layer 1, \"pan\", #0: expected [X, Y], fractions of the travel, each "
     "from 0 to 1, got 0"},
    {"pan out of range",
     R"({"canvas": {"width": 64, "height": 36}, "timeline": [
       {"duration": 2, "layers": [{"type": "VOBmpFile", "path": "p.bmp",
                                   "pan": [[0, 0], [1, 1.5]]}]}]})",
     "timeline, scene 1, layer 1, \"pan\", #1: expected [X, Y], fractions of the travel, each "
     "from 0 to 1, got [1, 1.5]"},
    {"zoom of a sized node",
     R"({"canvas": {"width": 64, "height": 36}, "timeline": [
       {"duration": 2, "layers": [{"type": "VOColor", "width": 8, "height": 8,
                                   "zoom": [1, 2]}]}]})",
     "timeline, scene 1, layer 1, \"zoom\": moves or fills a photo or clip fitted into its box"},
    {"blurred fill of a covering fit",
     R"({"canvas": {"width": 64, "height": 36}, "timeline": [
       {"duration": 2, "layers": [{"type": "VOBmpFile", "path": "p.bmp", "fit": "cover",
                                   "fill": "blur"}]}]})",
     "timeline, scene 1, layer 1, \"fill\": a blurred fill covers the bars a contained picture "
     "leaves; this layer's \"fit\" is the string \"cover\""},
};
#undef SCENE

class TimelineBadInputTest : public TimelineTest,
                             public ::testing::WithParamInterface<BadTimeline> {};

TEST_P(TimelineBadInputTest, IsNamedWithItsPlaceAndNothingIsWritten) {
    const BadTimeline& c = GetParam();
    const std::string g = graph(c.text, "timeline.json");
    const Result r = run({g, "-o", (dir_ / "frame-%d.png").string()});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_THAT(r.err, HasSubstr("timeline.json: error: ")) << r.err;
    EXPECT_THAT(r.err, HasSubstr(c.message)) << r.err;
    EXPECT_FALSE(fs::exists(dir_ / "frame-0.png"));
    const Result expanded = run({g, "--expand"});
    EXPECT_EQ(expanded.status, 2);
    EXPECT_EQ(expanded.out, "");
}

INSTANTIATE_TEST_SUITE_P(Timelines, TimelineBadInputTest, ::testing::ValuesIn(kBadTimelines));

}  // namespace
}  // namespace render_test
