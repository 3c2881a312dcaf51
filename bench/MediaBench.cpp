// The media module's clip reader: 100 frames of a 1080p clip read in order, decoded and
// converted to RGBA (the conversion dominates: bilinear chroma for video frames, see
// media/RgbaFrame.h), and a still's conversion with the precise filter for comparison. The clip
// is encoded once, by the tests' own fixture code, into the system's temporary folder.
//   build/bench/media_bench
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "media/ImageDecoder.h"
#include "media/VideoDecoder.h"
#include "tests/media/MediaFixtures.h"

namespace {

namespace fs = std::filesystem;

constexpr int kFrames = 100;

std::u16string wide(const fs::path& path) {
    const std::string text = path.string();
    return std::u16string(text.begin(), text.end());
}

// A 1920 x 1080 clip of 100 frames at 25 a second, its numbered frames speckled so that the
// encoder has something to code.
const fs::path& clip() {
    static const fs::path path = [] {
        const fs::path file = fs::temp_directory_path() / "movfx-media-bench-1080p.mp4";
        media_test::ClipOptions options;
        options.width = 1920;
        options.height = 1080;
        options.gop = 50;
        for (int64_t k = 0; k < kFrames; ++k) {
            options.ptsMilliseconds.push_back(40 * k);
        }
        options.frame = [](size_t k) {
            media_test::Rgba frame = media_test::numberedFrame(1920, 1080, unsigned(k));
            for (size_t i = 0; i < frame.pixels.size(); i += 4 * 97) {
                frame.pixels[i] = uint8_t(i * 7 + k);
            }
            return frame;
        };
        std::string problem;
        media_test::writeClip(file, options, problem);
        return file;
    }();
    return path;
}

void BM_ClipReadInOrder(benchmark::State& state) {
    const fs::path& file = clip();  // encoded before the clock starts
    for (auto _ : state) {
        std::string problem;
        const auto video = movfx::media::VideoDecoder::open(wide(file), problem);
        if (!video) {
            state.SkipWithError(problem.c_str());
            return;
        }
        for (int k = 0; k < kFrames; ++k) {
            benchmark::DoNotOptimize(video->frameAt(k * 0.04));
        }
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_ClipReadInOrder)->Unit(benchmark::kMillisecond);

void BM_StillOf1080p(benchmark::State& state) {
    const fs::path file = fs::temp_directory_path() / "movfx-media-bench-1080p.jpg";
    media_test::Rgba expected;
    media_test::writeStill(file, media_test::StillLayout::jpeg,
                           media_test::numberedFrame(1920, 1080, 5), expected);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            movfx::media::decodeImage(std::fopen(file.c_str(), "rb"), wide(file)));
    }
}
BENCHMARK(BM_StillOf1080p)->Unit(benchmark::kMillisecond);

}  // namespace
