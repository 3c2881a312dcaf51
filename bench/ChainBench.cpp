// The time a straight chain as deep as the request bound takes to answer its top's duration and
// a picture, for the chains whose every level asks the duration below it (mark in/out, series)
// and, for comparison, one that does not (crop). Each iteration is one request by the host.
#include <benchmark/benchmark.h>

#include <string>

#include "host/RequestDepth.h"
#include "tests/torture/ChainShapes.h"

namespace {

using movfx::chains::Chain;
using movfx::chains::Shape;

const Shape& shapeNamed(const std::string& name) {
    for (const Shape& shape : movfx::chains::shapes()) {
        if (name == shape.name) {
            return shape;
        }
    }
    return movfx::chains::shapes().front();
}

void BM_ChainDuration(benchmark::State& state, const std::string& name) {
    Chain chain(shapeNamed(name), movfx::kMaxRequestDepth);
    for (auto _ : state) {
        benchmark::DoNotOptimize(chain.top->getDuration());
    }
}

void BM_ChainPicture(benchmark::State& state, const std::string& name) {
    Chain chain(shapeNamed(name), movfx::kMaxRequestDepth);
    for (auto _ : state) {
        Picture* picture = chain.top->getPicture(1.0, nullptr);
        benchmark::DoNotOptimize(picture);
        chain.top->releasePicture(picture);
    }
}

BENCHMARK_CAPTURE(BM_ChainDuration, markInOut, std::string("mark in/out"));
BENCHMARK_CAPTURE(BM_ChainPicture, markInOut, std::string("mark in/out"));
BENCHMARK_CAPTURE(BM_ChainDuration, series, std::string("series"));
BENCHMARK_CAPTURE(BM_ChainPicture, series, std::string("series"));
BENCHMARK_CAPTURE(BM_ChainPicture, crop, std::string("crop"));

}  // namespace
