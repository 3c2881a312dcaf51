#include "Renderer.h"

#include <algorithm>
#include <atomic>
#include <thread>

namespace zephrender {
namespace {

void readRow(const Picture& picture, uint32_t y, uint32_t width, uint8_t* row) {
    for (uint32_t x = 0; x < width; ++x) {
        uint8_t* pixel = row + size_t{x} * 4;
        picture.getPixel(x, y, pixel, pixel + 1, pixel + 2, pixel + 3);
    }
}

}  // namespace

void readPixels(const Picture& picture, uint32_t width, uint32_t height, unsigned threads,
                std::vector<uint8_t>& rgba) {
    const size_t rowBytes = size_t{width} * 4;
    rgba.assign(rowBytes * height, 0);
    if (width == 0 || height == 0) {
        return;
    }
    threads = std::clamp<unsigned>(threads, 1, height);
    if (threads == 1) {
        for (uint32_t y = 0; y < height; ++y) {
            readRow(picture, y, width, rgba.data() + rowBytes * y);
        }
        return;
    }
    // Rows are handed out one at a time, so a slow region does not hold up one thread alone.
    std::atomic<uint32_t> nextRow{0};
    auto work = [&] {
        for (uint32_t y = nextRow++; y < height; y = nextRow++) {
            readRow(picture, y, width, rgba.data() + rowBytes * y);
        }
    };
    std::vector<std::jthread> workers;
    workers.reserve(threads - 1);
    for (unsigned i = 1; i < threads; ++i) {
        workers.emplace_back(work);
    }
    work();
}

}  // namespace zephrender
