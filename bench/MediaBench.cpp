// The media module's clip reader: 100 frames of a 1080p clip read in order, decoded and
// converted to RGBA, directly or decoded ahead while the caller composes (the conversion dominates:
// bilinear chroma for video frames, see media/RgbaFrame.h), and a still's conversion with the
// precise filter for comparison. The clip is encoded once, by the tests' own fixture code, into the
// system's temporary folder.
//   build/bench/media_bench
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "media/FramesAhead.h"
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

// The caller's work on a frame, as a graph composing it would keep a core busy.
void compose(int64_t milliseconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
    }
}

template <class Reader>
void readInOrder(Reader& reader, int64_t composeMilliseconds) {
    for (int k = 0; k < kFrames; ++k) {
        benchmark::DoNotOptimize(reader.frameAt(k * 0.04));
        compose(composeMilliseconds);
    }
}

// The clip read in order, directly from the decoder or decoded ahead (media/FramesAhead.h),
// with the argument's milliseconds of composing after each frame.
template <bool ahead>
void BM_ClipReadInOrder(benchmark::State& state) {
    const fs::path& file = clip();  // encoded before the clock starts
    for (auto _ : state) {
        std::string problem;
        auto video = movfx::media::VideoDecoder::open(wide(file), problem);
        if (!video) {
            state.SkipWithError(problem.c_str());
            return;
        }
        if constexpr (ahead) {
            movfx::media::FramesAhead reader(std::move(video));
            readInOrder(reader, state.range(0));
        } else {
            readInOrder(*video, state.range(0));
        }
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK_TEMPLATE(BM_ClipReadInOrder, false)->Arg(0)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(BM_ClipReadInOrder, true)->Arg(0)->Arg(4)->Unit(benchmark::kMillisecond);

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
