/*
 * Times how fast pictures give their pixels and supplies the files the benchmarks read.
 * measureFrames and measureRows share one course: readable turns down a missing or empty picture
 * and clips the frame, the buffer is allocated before the timed loop, and countPixels turns the
 * frame size into rates afterwards. They differ inside the loop, where one goes pixel by pixel
 * through renderFrame and the other row by row through RowReader.
 */
#include "bench/BenchSupport.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "bench/BmpPictures.h"
#include "framework/PictureRows.h"

namespace movfx::bench {

void renderFrame(const Picture& picture, uint32_t width, uint32_t height, uint8_t* rgba) {
    const size_t rowBytes = size_t{width} * 4;
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = rgba + rowBytes * y;
        for (uint32_t x = 0; x < width; ++x) {
            uint8_t* pixel = row + size_t{x} * 4;
            // A channel that getPixel leaves unwritten then reads as 0 instead of keeping its
            // value from the previous iteration.
            std::memset(pixel, 0, 4);
            picture.getPixel(x, y, pixel, pixel + 1, pixel + 2, pixel + 3);
        }
    }
}

namespace {

// The frame read of a picture: at most 1920 x 1080 of it.
struct FrameSize {
    uint32_t width = 0;
    uint32_t height = 0;
};

// Sets `size` only when it returns true; on false the error is already in `state` and the caller
// has to leave before its loop.
bool readable(benchmark::State& state, const Picture* picture, FrameSize& size) {
    if (picture == nullptr || picture->getWidth() == 0 || picture->getHeight() == 0) {
        state.SkipWithError("the node gave no picture");
        return false;
    }
    // Each side is clipped on its own: 2048 x 1536 is read as 1920 x 1080, and 800 x 1536 as 800 x
    // 1080.
    size = {std::min(picture->getWidth(), kFrameWidth),
            std::min(picture->getHeight(), kFrameHeight)};
    return true;
}

void countPixels(benchmark::State& state, FrameSize size) {
    const double pixels = static_cast<double>(size.width) * size.height;
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(pixels));
    // The rate flag multiplies the pixels by the iterations and divides by the time, and kInvert
    // turns that into seconds per pixel: 2,073,600 pixels in 2.0736 ms give 1 ns.
    state.counters["time/px"] = benchmark::Counter(
        pixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

void measureFrames(benchmark::State& state, const Picture* picture) {
    FrameSize size;
    if (!readable(state, picture, size)) {
        return;
    }
    std::vector<uint8_t> rgba(size_t{size.width} * size.height * 4);
    for (auto _ : state) {
        renderFrame(*picture, size.width, size.height, rgba.data());
        // Together with ClobberMemory this makes the buffer count as read, so the compiler cannot
        // drop the writes being timed.
        benchmark::DoNotOptimize(rgba.data());
        benchmark::ClobberMemory();
    }
    countPixels(state, size);
}

void measureRows(benchmark::State& state, const Picture* picture) {
    FrameSize size;
    if (!readable(state, picture, size)) {
        return;
    }
    // Made outside the loop, so that its setup is not timed.
    const RowReader rows(picture);
    const size_t rowBytes = size_t{size.width} * 4;
    std::vector<uint8_t> rgba(rowBytes * size.height);
    for (auto _ : state) {
        for (uint32_t y = 0; y < size.height; ++y) {
            uint8_t* row = rgba.data() + rowBytes * y;
            // Clearing is part of the timed work, so it is left out when the reader reports that
            // it fills the row.
            if (!rows.fills()) {
                std::memset(row, 0, rowBytes);
            }
            rows.read(0, y, size.width, row);
        }
        benchmark::DoNotOptimize(rgba.data());
        benchmark::ClobberMemory();
    }
    countPixels(state, size);
}

namespace {

// The input files, written on first use into a folder of this process's own.
class Inputs {
public:
    Inputs() {
        // The process id keeps benchmark runs going on at the same time out of each other's
        // folder.
        folder_ =
            std::filesystem::temp_directory_path() / ("movfx-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        write("photo-1080.bmp", makeBmp(1920, 1080, BmpKind::kPhoto, 24));
        write("photo-1536.bmp", makeBmp(2048, 1536, BmpKind::kPhoto, 24));
        write("cards-1080.bmp", makeBmp(1920, 1080, BmpKind::kCards, 24));
        write("cards-1080-alpha.bmp", makeBmp(1920, 1080, BmpKind::kCards, 32));
    }
    ~Inputs() {
        // With an error code, a failed removal is reported there and ignored, rather than thrown
        // out of a destructor.
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    Inputs(const Inputs&) = delete;
    Inputs& operator=(const Inputs&) = delete;

    std::filesystem::path path(const std::string& name) const { return folder_ / name; }

private:
    void write(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::FILE* file = std::fopen(path(name).c_str(), "wb");
        if (file != nullptr) {
            std::fwrite(bytes.data(), 1, bytes.size(), file);
            std::fclose(file);
        }
    }

    std::filesystem::path folder_;
};

std::u16string widen(const std::string& text) {
    // The paths are ASCII: the temporary folder and the names above.
    return std::u16string(text.begin(), text.end());
}

}  // namespace

std::u16string inputPath(const std::string& name) {
    // Built on the first call, so a run that asks for no input writes no files; its destructor
    // removes the folder at normal exit.
    static const Inputs inputs;
    return widen(inputs.path(name).string());
}

std::u16string fontPath() {
    const std::string font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    return std::filesystem::exists(font) ? widen(font) : std::u16string();
}

}  // namespace movfx::bench
