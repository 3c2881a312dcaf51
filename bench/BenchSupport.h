// What every benchmark shares: frames read the way zeph-render reads them, counted in pixels,
// and the input pictures made once per run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "host/zeph.h"

namespace movfx::bench {

constexpr uint32_t kFrameWidth = 1920;
constexpr uint32_t kFrameHeight = 1080;

// zeph-render's row loop: every pixel cleared, then read with four outputs. Defined in
// its own file, so that no picture's getPixel can be inlined into it, and never inlined itself,
// so that an instruction count can be taken from it alone (bench/count-instructions).
[[gnu::noinline]] void renderFrame(const Picture& picture, uint32_t width, uint32_t height,
                                   uint8_t* rgba);

// The benchmark loop: one frame of the picture's size (at most 1920 x 1080 is read) per
// iteration. Reports pixels per second ("items_per_second") and the time per pixel ("time/px").
void measureFrames(benchmark::State& state, const Picture* picture);

// As measureFrames, with each row read whole the way zeph-render's row threads read it: through
// the picture's rows (framework/PictureRows.h), or its getPixel at every position without them.
void measureRows(benchmark::State& state, const Picture* picture);

// Where the benchmarks' BMP files are (written once per run, removed at exit): "photo-1080.bmp"
// (1920 x 1080), "photo-1536.bmp" (2048 x 1536), "cards-1080.bmp" and "cards-1080-alpha.bmp"
// (32 bits, the alpha falling from top to bottom).
std::u16string inputPath(const std::string& name);

// The font the text benchmarks use; empty when it is not installed.
std::u16string fontPath();

}  // namespace movfx::bench
