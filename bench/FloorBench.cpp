// The floor: a plain virtual getPixel chain of depth 1, 3 and 5 writing four bytes, read like
// every picture benchmark. Each picture figure reads as a ratio to these.
#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"
#include "bench/FloorPictures.h"

namespace {

void BM_Floor(benchmark::State& state) {
    const auto picture = movfx::bench::makeFloorChain(static_cast<int>(state.range(0)));
    movfx::bench::measureFrames(state, picture.get());
}
BENCHMARK(BM_Floor)->ArgName("depth")->Arg(1)->Arg(3)->Arg(5)->Unit(benchmark::kMillisecond);

}  // namespace
