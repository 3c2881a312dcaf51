// The media module's effects per frame: each one over 1920 x 1080 photos, a new picture made and
// read whole by rows for every iteration, as zeph-render renders a frame on one thread (the
// blur's pass across the rows is made with its picture, so a held picture would leave it out).
//   build/bench/effects_bench
//   build/bench/effects_bench --benchmark_filter=VOBlur
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "framework/PictureRows.h"
#include "media/VOBlur.h"
#include "media/VOChromaKey.h"
#include "media/VOColorAdjust.h"
#include "media/VOGradient.h"
#include "media/VOImageFile.h"
#include "media/VOIris.h"
#include "media/VOLut.h"
#include "media/VOPush.h"
#include "media/VOWipe.h"
#include "tests/support/TestNodes.h"

namespace {

using namespace movfx::bench;
using namespace movfx::test;

// Makes the node's picture at `timestamp` and reads every row of it, each iteration.
void measureMade(benchmark::State& state, VideoObject& node, double timestamp = 0.0) {
    // Kept outside the loop so that its storage is reused: for a picture of constant width only
    // the first iteration's resize allocates.
    std::vector<uint8_t> row;
    uint64_t pixels = 0;
    for (auto _ : state) {
        Picture* picture = node.getPicture(timestamp, nullptr);
        // SkipWithError only marks the run as failed and does not leave the function, so the
        // return must follow it.
        if (picture == nullptr || picture->getWidth() == 0) {
            state.SkipWithError("the node gave no picture");
            return;
        }
        const uint32_t width = picture->getWidth();
        const uint32_t height = picture->getHeight();
        row.resize(size_t{width} * 4);
        // Bound to this iteration's picture, so it is made again each time, and its reads must be
        // done before releasePicture gives the picture back.
        const movfx::RowReader rows(picture);
        for (uint32_t y = 0; y < height; ++y) {
            rows.read(0, y, width, row.data());
        }
        benchmark::DoNotOptimize(row.data());
        node.releasePicture(picture);
        // Taken from the picture rather than a constant, so the rates below follow whatever size
        // the node gives; the last iteration's size stands for them all.
        pixels = uint64_t{width} * height;
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pixels));
    // The rate flag multiplies the pixels by the iterations and divides by the elapsed time; the
    // inversion turns that into seconds per pixel. At 1920 x 1080 (2,073,600 pixels), 10 ms a
    // frame shows as about 4.8 ns.
    state.counters["time/px"] = benchmark::Counter(
        static_cast<double>(pixels),
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The node names are what addTransition and addFilter give to setReference, so a name changed here
// must change there too.
void addPhotos(TestGraph& graph) {
    setString(graph.add<VOImageFile>(u"photo"), u"path", inputPath("photo-1080.bmp"));
    setString(graph.add<VOImageFile>(u"cards"), u"path", inputPath("cards-1080.bmp"));
}

// Sets up a change from photo to cards with a duration of 1.0, which is why the callers measure at
// timestamp 0.5 to be half-way. The node type must have the "initial", "final" and "duration"
// properties.
template <class Transition>
Transition& addTransition(TestGraph& graph) {
    addPhotos(graph);
    auto& node = graph.add<Transition>(u"transition");
    setReference(node, u"initial", u"photo");
    setReference(node, u"final", u"cards");
    setDecimal(node, u"duration", 1.0);
    return node;
}

// Half-way, along the rows ("direction" 0, left) and down them (2, up); "soft": 0 or 64 pixels.
void BM_VOWipe(benchmark::State& state) {
    TestGraph graph;
    auto& wipe = addTransition<VOWipe>(graph);
    setEnum(wipe, u"direction", static_cast<int32_t>(state.range(0)));
    setDecimal(wipe, u"softness", static_cast<double>(state.range(1)));
    measureMade(state, wipe, 0.5);
}
// The product gives four runs: 0/0, 0/64, 2/0 and 2/64.
BENCHMARK(BM_VOWipe)
    ->ArgNames({"direction", "soft"})
    ->ArgsProduct({{0, 2}, {0, 64}})
    ->Unit(benchmark::kMillisecond);

void BM_VOPush(benchmark::State& state) {
    TestGraph graph;
    auto& push = addTransition<VOPush>(graph);
    setEnum(push, u"direction", static_cast<int32_t>(state.range(0)));
    measureMade(state, push, 0.5);
}
BENCHMARK(BM_VOPush)->ArgNames({"direction"})->Arg(0)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_VOIris(benchmark::State& state) {
    TestGraph graph;
    auto& iris = addTransition<VOIris>(graph);
    // Benchmark arguments are integers, hence the cast to the decimal the property takes.
    setDecimal(iris, u"softness", static_cast<double>(state.range(0)));
    measureMade(state, iris, 0.5);
}
BENCHMARK(BM_VOIris)->ArgNames({"soft"})->Arg(0)->Arg(32)->Unit(benchmark::kMillisecond);

// Only the photo is wired in; the cards node that addPhotos also adds is referenced by nothing
// here.
template <class Filter>
Filter& addFilter(TestGraph& graph) {
    addPhotos(graph);
    auto& node = graph.add<Filter>(u"filter");
    setReference(node, u"input", u"photo");
    return node;
}

void BM_VOBlur(benchmark::State& state) {
    TestGraph graph;
    auto& blur = addFilter<VOBlur>(graph);
    setDecimal(blur, u"radius", static_cast<double>(state.range(0)));
    measureMade(state, blur);
}
// Three radii, so that the growth of the cost with the radius can be read from one run.
BENCHMARK(BM_VOBlur)->ArgNames({"radius"})->Arg(2)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond);

// "saturation": 0 leaves it (a table per level alone), 1 sets 1.3 (the mix about the luma too).
void BM_VOColorAdjust(benchmark::State& state) {
    TestGraph graph;
    auto& adjust = addFilter<VOColorAdjust>(graph);
    setDecimal(adjust, u"brightness", 0.05);
    setDecimal(adjust, u"contrast", 1.2);
    setDecimal(adjust, u"gamma", 1.1);
    // At 0 the property is not set at all, so the node's own default stands.
    if (state.range(0) != 0) {
        setDecimal(adjust, u"saturation", 1.3);
    }
    measureMade(state, adjust);
}
BENCHMARK(BM_VOColorAdjust)
    ->ArgNames({"saturation"})
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond);

// A 33-point cube that bends every channel, written once.
std::u16string lutFile() {
    // A function-local static runs the lambda on the first call only; later calls, such as
    // repeated runs of the benchmark, just return the path.
    static const std::filesystem::path path = [] {
        const std::filesystem::path file =
            std::filesystem::temp_directory_path() / "movfx-effects-bench.cube";
        std::ofstream out(file);
        out << "LUT_3D_SIZE 33\n";
        // Red varies fastest and blue slowest, the order of entries in a .cube file; swapping the
        // loops would exchange channels. Dividing by 32 spans 0 to 1 over 33 points: red 16 gives
        // 0.25, and blue runs from 0.1 to 0.9.
        for (int b = 0; b < 33; ++b) {
            for (int g = 0; g < 33; ++g) {
                for (int r = 0; r < 33; ++r) {
                    out << (r / 32.0) * (r / 32.0) << ' ' << g / 32.0 << ' '
                        << 0.8 * (b / 32.0) + 0.1 << '\n';
                }
            }
        }
        // The stream's destructor flushes and closes the file as the lambda ends, so the table is
        // written out before a node is given its path.
        return file;
    }();
    return path.u16string();
}

void BM_VOLut(benchmark::State& state) {
    TestGraph graph;
    auto& lut = addFilter<VOLut>(graph);
    setString(lut, u"path", lutFile());
    measureMade(state, lut);
}
BENCHMARK(BM_VOLut)->Unit(benchmark::kMillisecond);

void BM_VOChromaKey(benchmark::State& state) {
    TestGraph graph;
    auto& key = addFilter<VOChromaKey>(graph);
    setString(key, u"key-color", u"#30C050");
    setDecimal(key, u"tolerance", 0.2);
    setDecimal(key, u"softness", 0.1);
    // Halved because the argument is an integer: 1 sets a spill of 0.5, 0 sets none.
    setDecimal(key, u"spill", static_cast<double>(state.range(0)) / 2.0);
    measureMade(state, key);
}
BENCHMARK(BM_VOChromaKey)->ArgNames({"spill"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Linear at 30 degrees and radial, three stops; the picture is made again each time.
void BM_VOGradient(benchmark::State& state) {
    TestGraph graph;
    auto& gradient = graph.add<VOGradient>(u"gradient");
    // With no input to take a size from, the node is given that of the photos, so its time per
    // frame compares with the other effects'.
    setInteger(gradient, u"width", 1920);
    setInteger(gradient, u"height", 1080);
    // The argument shown as "radial" is the "kind" value itself: 0 linear, 1 radial.
    setEnum(gradient, u"kind", static_cast<int32_t>(state.range(0)));
    setDecimal(gradient, u"angle", 30.0);
    setString(gradient, u"stops", u"#102040 0, #F0A030 0.7, #FFFFFF 1");
    measureMade(state, gradient);
}
BENCHMARK(BM_VOGradient)->ArgNames({"radial"})->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
