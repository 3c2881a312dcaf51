// The time a text picture takes to build (font chosen, text measured and rendered), for texts
// that repeat glyphs: a letter under ten thousand combining accents at the largest size drawn,
// and a sentence at video sizes. The label is a checksum of every alpha of the picture, so that
// runs of two revisions show whether the ink changed.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "bench/BenchSupport.h"
#include "sources/VOText.h"
#include "tests/support/TestNodes.h"

namespace {

using namespace movfx::bench;
using namespace movfx::test;

// FNV-1a over the alpha of every pixel, row by row.
std::string alphaChecksum(const Picture& picture) {
    uint64_t hash = 14695981039346656037ull;
    for (uint32_t y = 0; y < picture.getHeight(); ++y) {
        for (uint32_t x = 0; x < picture.getWidth(); ++x) {
            uint8_t alpha = 0;
            picture.getPixel(x, y, nullptr, nullptr, nullptr, &alpha);
            hash = (hash ^ alpha) * 1099511628211ull;
        }
    }
    return std::to_string(hash);
}

void BM_TextBuild(benchmark::State& state, const std::u16string& text, int32_t size, int32_t width,
                  bool truncate) {
    if (fontPath().empty()) {
        state.SkipWithError("no font installed");
        return;
    }
    TestGraph graph;
    auto& node = graph.add<VOText>(u"text");
    setString(node, u"text", text);
    setString(node, u"font-path", fontPath());
    setInteger(node, u"font-size", size);
    setInteger(node, u"width", width);
    setInteger(node, u"height", 2 * size);
    setEnum(node, u"align", 0);
    setBoolean(node, u"truncate", truncate);
    std::string checksum;
    for (auto _ : state) {
        node.cleanup();
        Picture* picture = node.getPicture(0.0, nullptr);
        benchmark::DoNotOptimize(picture);
        state.PauseTiming();
        checksum = picture != nullptr ? alphaChecksum(*picture) : "none";
        state.ResumeTiming();
    }
    state.SetLabel("alpha " + checksum);
}

std::u16string accented(size_t accents) {
    return u"A" + std::u16string(accents, u'\u0301');
}

BENCHMARK_CAPTURE(BM_TextBuild, tenThousandAccentsAt4096, accented(10000), 4096, 4096, false)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK_CAPTURE(BM_TextBuild, hundredAccentsAt512, accented(100), 512, 1024, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextBuild, sentenceAt96,
                  std::u16string(u"movfx renders every pixel on demand"), 96, 1920, false)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_TextBuild, truncatedAt48,
                  std::u16string(u"A long title that does not fit and is shortened with dots"), 48,
                  600, true)
    ->Unit(benchmark::kMillisecond);

}  // namespace
