// The cost per pixel of each picture type's getPixel over a 1920 x 1080 frame, read the way
// zeph-render reads it. Each benchmark builds a small graph of real nodes, takes the picture of
// its last node and reads whole frames of it. BMP inputs are generated (bench/BmpPictures.h).
#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"
#include "combinations/VOAlphaBlendTransition.h"
#include "combinations/VOParallelCombination.h"
#include "combinations/VOSlideTransition.h"
#include "filters/VOCropFilter.h"
#include "filters/VOResizeFilter.h"
#include "filters/VOSubtitle.h"
#include "sources/VOBmpFile.h"
#include "sources/VOColor.h"
#include "sources/VOText.h"
#include "tests/support/TestNodes.h"

namespace {

using namespace movfx::bench;
using namespace movfx::test;

// Reads frames of the node's picture at a timestamp, and gives the picture back afterwards.
void measureNode(benchmark::State& state, VideoObject& node, double timestamp = 0.0) {
    Picture* picture = node.getPicture(timestamp, nullptr);
    measureFrames(state, picture);
    if (picture != nullptr) {
        node.releasePicture(picture);
    }
}

void BM_VOColor(benchmark::State& state) {
    TestGraph graph;
    auto& color = graph.add<VOColor>(u"color");
    setInteger(color, u"width", kFrameWidth);
    setInteger(color, u"height", kFrameHeight);
    setInteger(color, u"red", 40);
    setInteger(color, u"green", 90);
    setInteger(color, u"blue", 160);
    measureNode(state, color);
}
BENCHMARK(BM_VOColor)->Unit(benchmark::kMillisecond);

// A text node with the parameters zeph-render gives it (every declared default set), so that the
// parameter store holds as many entries as in a real graph.
VOText& addText(TestGraph& graph, const std::u16string& name, const std::u16string& text,
                int32_t size, int32_t width, int32_t height) {
    auto& node = graph.add<VOText>(name);
    setString(node, u"text", text);
    setString(node, u"font-path", fontPath());
    setInteger(node, u"font-size", size);
    setInteger(node, u"font-index", 0);
    setInteger(node, u"width", width);
    setInteger(node, u"height", height);
    setInteger(node, u"red", 255);
    setInteger(node, u"green", 240);
    setInteger(node, u"blue", 200);
    setEnum(node, u"align", 1);
    setBoolean(node, u"truncate", false);
    return node;
}

void BM_VOText(benchmark::State& state) {
    if (fontPath().empty()) {
        state.SkipWithError("DejaVuSans.ttf is not installed (fonts-dejavu-core)");
        return;
    }
    TestGraph graph;
    auto& text = addText(graph, u"text", u"movfx renders every pixel on demand", 96, kFrameWidth,
                         kFrameHeight);
    measureNode(state, text);
}
BENCHMARK(BM_VOText)->Unit(benchmark::kMillisecond);

VOBmpFile& addBmp(TestGraph& graph, const std::u16string& name, const std::string& file) {
    auto& node = graph.add<VOBmpFile>(name);
    setString(node, u"path", inputPath(file));
    return node;
}

void BM_VOBmpFile(benchmark::State& state) {
    TestGraph graph;
    measureNode(state, addBmp(graph, u"photo", "photo-1080.bmp"));
}
BENCHMARK(BM_VOBmpFile)->Unit(benchmark::kMillisecond);

// 2048 x 1536 cropped to 1920 x 1080 around its middle.
void BM_VOCropFilter(benchmark::State& state) {
    TestGraph graph;
    addBmp(graph, u"photo", "photo-1536.bmp");
    auto& crop = graph.add<VOCropFilter>(u"crop");
    setReference(crop, u"input", u"photo");
    setInteger(crop, u"left", 64);
    setInteger(crop, u"right", 64);
    setInteger(crop, u"top", 228);
    setInteger(crop, u"bottom", 228);
    measureNode(state, crop);
}
BENCHMARK(BM_VOCropFilter)->Unit(benchmark::kMillisecond);

// 2048 x 1536 fitted into 1920 x 1080 with "center": 1441 columns of picture between two bands.
void BM_VOResizeFilter(benchmark::State& state) {
    TestGraph graph;
    addBmp(graph, u"photo", "photo-1536.bmp");
    auto& resize = graph.add<VOResizeFilter>(u"resize");
    setReference(resize, u"input", u"photo");
    setInteger(resize, u"width", kFrameWidth);
    setInteger(resize, u"height", kFrameHeight);
    setEnum(resize, u"aspect-ratio-choice", VOResizeFilterPicture::kCenter);
    measureNode(state, resize);
}
BENCHMARK(BM_VOResizeFilter)->Unit(benchmark::kMillisecond);

void BM_VOSubtitle(benchmark::State& state) {
    TestGraph graph;
    addBmp(graph, u"photo", "photo-1080.bmp");
    auto& subtitle = graph.add<VOSubtitle>(u"subtitle");
    setReference(subtitle, u"input", u"photo");
    measureNode(state, subtitle);
}
BENCHMARK(BM_VOSubtitle)->Unit(benchmark::kMillisecond);

// Two layers: an opaque photo under cards whose alpha falls from 255 to 0 (argument 1), so that
// nearly every pixel takes the general "over"; or under opaque cards (argument 0), where the top
// layer hides the bottom one.
void BM_VOParallelCombination(benchmark::State& state) {
    TestGraph graph;
    addBmp(graph, u"photo", "photo-1080.bmp");
    addBmp(graph, u"cards", state.range(0) != 0 ? "cards-1080-alpha.bmp" : "cards-1080.bmp");
    auto& parallel = graph.add<VOParallelCombination>(u"parallel");
    setReferenceList(parallel, u"input", {u"photo", u"cards"});
    measureNode(state, parallel);
}
BENCHMARK(BM_VOParallelCombination)
    ->ArgName("translucent")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

// Half-way through a cross-fade of two photos.
void BM_VOAlphaBlendTransition(benchmark::State& state) {
    TestGraph graph;
    addBmp(graph, u"photo", "photo-1080.bmp");
    addBmp(graph, u"cards", "cards-1080.bmp");
    auto& blend = graph.add<VOAlphaBlendTransition>(u"blend");
    setReference(blend, u"initial", u"photo");
    setReference(blend, u"final", u"cards");
    setDecimal(blend, u"duration", 1.0);
    measureNode(state, blend, 0.5);
}
BENCHMARK(BM_VOAlphaBlendTransition)->Unit(benchmark::kMillisecond);

// Half-way through a slide to the west, both pictures moving.
void BM_VOSlideTransition(benchmark::State& state) {
    TestGraph graph;
    addBmp(graph, u"photo", "photo-1080.bmp");
    addBmp(graph, u"cards", "cards-1080.bmp");
    auto& slide = graph.add<VOSlideTransition>(u"slide");
    setReference(slide, u"initial", u"photo");
    setReference(slide, u"final", u"cards");
    setDecimal(slide, u"duration", 1.0);
    setEnum(slide, u"direction", VOSlidePicture::kWest);
    setBoolean(slide, u"move-initial", true);
    setBoolean(slide, u"move-final", true);
    measureNode(state, slide, 0.5);
}
BENCHMARK(BM_VOSlideTransition)->Unit(benchmark::kMillisecond);

// A subtitle line at the bottom of the frame: text, converted to four colours, moved down by a
// crop with a negative top, over a photo.
void BM_SubtitleLineOverPhoto(benchmark::State& state) {
    if (fontPath().empty()) {
        state.SkipWithError("DejaVuSans.ttf is not installed (fonts-dejavu-core)");
        return;
    }
    TestGraph graph;
    addBmp(graph, u"photo", "photo-1080.bmp");
    addText(graph, u"line", u"a subtitle line at the bottom of the frame", 48, kFrameWidth, 120);
    auto& subtitle = graph.add<VOSubtitle>(u"subtitle");
    setReference(subtitle, u"input", u"line");
    auto& placed = graph.add<VOCropFilter>(u"placed");
    setReference(placed, u"input", u"subtitle");
    setInteger(placed, u"top", -900);
    setInteger(placed, u"bottom", -60);
    auto& parallel = graph.add<VOParallelCombination>(u"parallel");
    setReferenceList(parallel, u"input", {u"photo", u"placed"});
    measureNode(state, parallel);
}
BENCHMARK(BM_SubtitleLineOverPhoto)->Unit(benchmark::kMillisecond);

}  // namespace
