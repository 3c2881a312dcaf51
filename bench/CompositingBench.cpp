// The media module's compositing nodes per pixel: VOLayer at 1280 x 720 with each filter where
// its input grows, moves by a fraction, shrinks and turns; VODissolve of two 1080p photos, mixed
// and dipping; and VOTitle's drawing of a 1280 x 720 title. Each picture is read by getPixel, as a
// host reads it, and by rows, as zeph-render reads it ("rows": 1).
//   build/bench/compositing_bench
//   build/bench/compositing_bench --benchmark_filter=VOLayer
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "media/PackedRgbaPicture.h"
#include "media/VODissolve.h"
#include "media/VOImageFile.h"
#include "media/VOLayer.h"
#include "media/VOTitle.h"
#include "tests/support/TestNodes.h"

namespace {

using namespace movfx::bench;
using namespace movfx::test;

constexpr int32_t kCanvasWidth = 1280;
constexpr int32_t kCanvasHeight = 720;

// Reads frames of the node's picture, by getPixel or by rows, and gives the picture back.
void measureNode(benchmark::State& state, VideoObject& node, bool byRows, double timestamp = 0) {
    Picture* picture = node.getPicture(timestamp, nullptr);
    if (byRows) {
        measureRows(state, picture);
    } else {
        measureFrames(state, picture);
    }
    if (picture != nullptr) {
        node.releasePicture(picture);
    }
}

// An opaque input of every pixel different, computed from its position once, held in memory
// and read by rows, as a decoded clip frame is; its duration makes it a clip's.
class HeldPixels final : public movfx::media::PackedRgbaPicture {
public:
    HeldPixels(uint32_t width, uint32_t height) : pixels_(size_t{width} * height * 4) {
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                uint8_t* p = pixels_.data() + (size_t{y} * width + x) * 4;
                p[0] = static_cast<uint8_t>(x * 3);
                p[1] = static_cast<uint8_t>(y * 5);
                p[2] = static_cast<uint8_t>((x ^ y) * 7);
                p[3] = 255;
            }
        }
        show(pixels_.data(), width, height, true);
    }

private:
    std::vector<uint8_t> pixels_;
};

class HeldInput final : public VideoObject {
public:
    HeldInput(const std::u16string& name, uint32_t width, uint32_t height)
        : VideoObject(name), picture_(width, height) {}
    Picture* getPicture(double, Picture*) override { return &picture_; }
    void releasePicture(Picture*) override {}
    double getDuration() override { return 10.0; }
    void cleanup() override {}

private:
    HeldPixels picture_;
};

HeldInput& addInput(TestGraph& graph, uint32_t width, uint32_t height) {
    return graph.add<HeldInput>(u"input", width, height);
}

// A layer keeps the rows of a picture it lends again: each frame here is a new picture, as a
// clip's next frame makes, so that the sampling is measured.
void measureLayer(benchmark::State& state, VOLayer& layer, bool byRows) {
    const uint32_t width = kCanvasWidth;
    const uint32_t height = kCanvasHeight;
    std::vector<uint8_t> rgba(size_t{width} * height * 4);
    for (auto _ : state) {
        Picture* picture = layer.getPicture(0, nullptr);
        if (picture == nullptr) {
            state.SkipWithError("no picture");
            return;
        }
        if (byRows) {
            const movfx::RowReader rows(picture);
            for (uint32_t y = 0; y < height; ++y) {
                rows.read(0, y, width, rgba.data() + size_t{y} * width * 4);
            }
        } else {
            renderFrame(*picture, width, height, rgba.data());
        }
        benchmark::DoNotOptimize(rgba.data());
        benchmark::ClobberMemory();
        layer.releasePicture(picture);
    }
    state.SetItemsProcessed(state.iterations() * int64_t{width} * height);
    state.counters["time/px"] = benchmark::Counter(
        static_cast<double>(width) * height,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

VOLayer& addLayer(TestGraph& graph, int32_t filter) {
    auto& layer = graph.add<VOLayer>(u"layer");
    setReference(layer, u"input", u"input");
    setInteger(layer, u"width", kCanvasWidth);
    setInteger(layer, u"height", kCanvasHeight);
    setEnum(layer, u"filter", filter);
    return layer;
}

// 640 x 360 grown twice over to fill the canvas: every pixel mixes the filter's taps.
void BM_VOLayerGrows(benchmark::State& state) {
    TestGraph graph;
    addInput(graph, 640, 360);
    VOLayer& layer = addLayer(graph, static_cast<int32_t>(state.range(0)));
    setDecimal(layer, u"scale", 2.0);
    measureLayer(state, layer, state.range(1) != 0);
}
BENCHMARK(BM_VOLayerGrows)
    ->ArgNames({"filter", "rows"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// 1280 x 720 at its own size, moved by half a pixel each way: the filter's taps at a fraction.
void BM_VOLayerMovesByAFraction(benchmark::State& state) {
    TestGraph graph;
    addInput(graph, 1280, 720);
    VOLayer& layer = addLayer(graph, static_cast<int32_t>(state.range(0)));
    setDecimal(layer, u"x", 0.5);
    setDecimal(layer, u"y", 0.5);
    measureLayer(state, layer, state.range(1) != 0);
}
BENCHMARK(BM_VOLayerMovesByAFraction)
    ->ArgNames({"filter", "rows"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// 1920 x 1080 contained in the canvas: each pixel the average of the area it covers, whatever
// the filter.
void BM_VOLayerShrinks(benchmark::State& state) {
    TestGraph graph;
    addInput(graph, 1920, 1080);
    VOLayer& layer = addLayer(graph, 0);
    setEnum(layer, u"fit", movfx::media::LayerPlacement::kContain);
    measureLayer(state, layer, state.range(0) != 0);
}
BENCHMARK(BM_VOLayerShrinks)->ArgNames({"rows"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// 1280 x 720 turned by 10 degrees about its centre: each pixel computed afresh, without tables.
void BM_VOLayerTurns(benchmark::State& state) {
    TestGraph graph;
    addInput(graph, 1280, 720);
    VOLayer& layer = addLayer(graph, static_cast<int32_t>(state.range(0)));
    setDecimal(layer, u"rotation", 10.0);
    measureLayer(state, layer, state.range(1) != 0);
}
BENCHMARK(BM_VOLayerTurns)
    ->ArgNames({"filter", "rows"})
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

VOImageFile& addPhoto(TestGraph& graph, const std::u16string& name, const std::string& file) {
    auto& node = graph.add<VOImageFile>(name);
    setString(node, u"path", inputPath(file));
    return node;
}

// Half-way between two 1080p photos (the seed's VOAlphaBlendTransition has the same benchmark);
// "dip": 1 through black, a quarter of the way, where the photo and the colour mix.
void BM_VODissolve(benchmark::State& state) {
    TestGraph graph;
    addPhoto(graph, u"photo", "photo-1080.bmp");
    addPhoto(graph, u"cards", "cards-1080.bmp");
    auto& dissolve = graph.add<VODissolve>(u"dissolve");
    setReference(dissolve, u"initial", u"photo");
    setReference(dissolve, u"final", u"cards");
    setDecimal(dissolve, u"duration", 1.0);
    const bool dip = state.range(0) != 0;
    if (dip) {
        setString(dissolve, u"via", u"#000000");
    }
    measureNode(state, dissolve, state.range(1) != 0, dip ? 0.25 : 0.5);
}
BENCHMARK(BM_VODissolve)
    ->ArgNames({"dip", "rows"})
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// A 1280 x 720 title drawn again at every iteration (its colour changes, so the held picture no
// longer fits): "styled": 0 is one line of plain text, 1 two lines with an outline, a shadow and
// a box. The time per pixel is the drawing's, over the whole picture.
void BM_VOTitleDraws(benchmark::State& state) {
    if (fontPath().empty()) {
        state.SkipWithError("DejaVuSans.ttf is not installed (fonts-dejavu-core)");
        return;
    }
    TestGraph graph;
    auto& title = graph.add<VOTitle>(u"title");
    setString(title, u"font-path", fontPath());
    setInteger(title, u"font-size", 64);
    setInteger(title, u"width", kCanvasWidth);
    setInteger(title, u"height", kCanvasHeight);
    if (state.range(0) != 0) {
        setString(title, u"text", u"Ada Lovelace\nMathematician and writer");
        setInteger(title, u"outline-width", 3);
        setString(title, u"outline-color", u"#000000");
        setInteger(title, u"shadow-x", 4);
        setInteger(title, u"shadow-y", 4);
        setString(title, u"shadow-color", u"#00000080");
        setString(title, u"box-color", u"#102040C0");
        setInteger(title, u"box-padding", 24);
    } else {
        setString(title, u"text", u"Ada Lovelace");
    }
    bool other = false;
    for (auto _ : state) {
        setString(title, u"color", other ? u"#FFFFFF" : u"#FFFFFE");
        other = !other;
        Picture* picture = title.getPicture(0, nullptr);
        if (picture == nullptr || picture->getWidth() == 0) {
            state.SkipWithError("the title gave no picture");
            return;
        }
        benchmark::DoNotOptimize(picture);
        title.releasePicture(picture);
    }
    const double pixels = double{kCanvasWidth} * kCanvasHeight;
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pixels));
    state.counters["time/px"] = benchmark::Counter(
        pixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_VOTitleDraws)->ArgNames({"styled"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
