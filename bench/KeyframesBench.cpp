// zeph-render's moving parameters: the value of one track at a frame's time, for tracks of a
// thousand to a million keyframes. Each frame asks every track once, so the time per value must
// grow with the logarithm of the keyframes, not with their number.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "host/zeph.h"
#include "tools/zeph-render/graph/Keyframes.h"

namespace {

zephrender::Track integerTrack(int64_t keyframes) {
    zephrender::Track track;
    track.keys.resize(static_cast<size_t>(keyframes));
    for (int64_t k = 0; k < keyframes; ++k) {
        zephrender::Keyframe& key = track.keys[static_cast<size_t>(k)];
        key.time = static_cast<double>(k) / 25.0;
        key.value.type = ZEPH_TYPE_INTEGER;
        key.value.integer = static_cast<int32_t>(k % 1000);
    }
    return track;
}

// The times walk through the whole track, as the frames of a render do.
void BM_TrackValueAt(benchmark::State& state) {
    const zephrender::Track track = integerTrack(state.range(0));
    const double end = track.keys.back().time;
    double t = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(track.valueAt(t).integer);
        t = t + 7.31 > end ? t + 7.31 - end : t + 7.31;
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_TrackValueAt)
    ->RangeMultiplier(32)
    ->Range(1 << 10, 1 << 20)
    ->Complexity(benchmark::oLogN);

}  // namespace
