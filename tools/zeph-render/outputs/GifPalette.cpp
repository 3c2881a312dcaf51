#include "tools/zeph-render/outputs/GifPalette.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace zephrender {
namespace {

constexpr uint32_t kBins = 1u << 15;
constexpr size_t kColours = 256;

uint32_t binOf(const uint8_t* pixel) {
    return (uint32_t{pixel[0]} >> 3) << 10 | (uint32_t{pixel[1]} >> 3) << 5 | pixel[2] >> 3;
}

// A bin's coordinate (0..31) along channel `axis` (0 red, 1 green, 2 blue).
uint32_t coordinate(uint32_t bin, int axis) {
    return bin >> (10 - 5 * axis) & 31;
}

}  // namespace

GifPalette::GifPalette() : count_(kBins), sums_(size_t{kBins} * 3), lookup_(kBins) {
    bins_.reserve(kBins);
    boxes_.reserve(kColours);
}

void GifPalette::quantize(const uint8_t* rgba, int stride, uint32_t width, uint32_t height,
                          uint8_t* indices, int indexStride, uint32_t* palette) {
    std::fill(count_.begin(), count_.end(), 0);
    std::fill(sums_.begin(), sums_.end(), 0);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* pixel = rgba + static_cast<std::ptrdiff_t>(y) * stride;
        for (uint32_t x = 0; x < width; ++x, pixel += 4) {
            const uint32_t bin = binOf(pixel);
            ++count_[bin];
            sums_[bin * 3] += pixel[0];
            sums_[bin * 3 + 1] += pixel[1];
            sums_[bin * 3 + 2] += pixel[2];
        }
    }
    bins_.clear();
    uint64_t pixels = 0;
    for (uint32_t bin = 0; bin < kBins; ++bin) {
        if (count_[bin] != 0) {
            bins_.push_back(static_cast<uint16_t>(bin));
            pixels += count_[bin];
        }
    }
    boxes_.clear();
    if (!bins_.empty()) {
        boxes_.push_back(makeBox(0, static_cast<uint32_t>(bins_.size()), pixels));
    }
    // The box of the most pixels times its longest side is split next, a measure of the error
    // it leaves: the colours most of the picture shows get the finest steps, and a wide box of
    // a few pixels is not left whole for ever.
    while (boxes_.size() < kColours) {
        Box* widest = nullptr;
        for (Box& box : boxes_) {
            if (box.end - box.first > 1 &&
                (widest == nullptr ||
                 box.pixels * box.longest > widest->pixels * widest->longest)) {
                widest = &box;
            }
        }
        if (widest == nullptr) {
            break;
        }
        Box upper{};
        split(*widest, upper);
        boxes_.push_back(upper);
    }
    for (size_t i = 0; i < kColours; ++i) {
        palette[i] = 0xFF000000u;
    }
    for (size_t i = 0; i < boxes_.size(); ++i) {
        uint64_t sum[3] = {0, 0, 0};
        uint64_t n = 0;
        for (uint32_t b = boxes_[i].first; b < boxes_[i].end; ++b) {
            const uint32_t bin = bins_[b];
            n += count_[bin];
            for (int c = 0; c < 3; ++c) {
                sum[c] += sums_[bin * 3 + c];
            }
            lookup_[bin] = static_cast<uint8_t>(i);
        }
        uint32_t entry = 0xFF000000u;
        for (int c = 0; c < 3; ++c) {
            entry |= static_cast<uint32_t>((sum[c] + n / 2) / n) << (16 - 8 * c);
        }
        palette[i] = entry;
    }
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* pixel = rgba + static_cast<std::ptrdiff_t>(y) * stride;
        uint8_t* index = indices + static_cast<std::ptrdiff_t>(y) * indexStride;
        for (uint32_t x = 0; x < width; ++x, pixel += 4) {
            index[x] = lookup_[binOf(pixel)];
        }
    }
}

GifPalette::Box GifPalette::makeBox(uint32_t first, uint32_t end, uint64_t pixels) const {
    uint32_t low[3] = {31, 31, 31};
    uint32_t high[3] = {0, 0, 0};
    for (uint32_t b = first; b < end; ++b) {
        for (int c = 0; c < 3; ++c) {
            low[c] = std::min(low[c], coordinate(bins_[b], c));
            high[c] = std::max(high[c], coordinate(bins_[b], c));
        }
    }
    int axis = 0;
    for (int c = 1; c < 3; ++c) {
        if (high[c] - low[c] > high[axis] - low[axis]) {
            axis = c;
        }
    }
    // Several bins always span at least one step on some side.
    return {first, end, pixels, axis, high[axis] - low[axis]};
}

// Splits the box at the median pixel along its longest side; `box` keeps the lower half.
void GifPalette::split(Box& box, Box& upper) {
    const int axis = box.axis;
    const auto begin = bins_.begin() + box.first;
    const auto end = bins_.begin() + box.end;
    std::sort(begin, end, [axis](uint16_t a, uint16_t b) {
        return coordinate(a, axis) < coordinate(b, axis) ||
               (coordinate(a, axis) == coordinate(b, axis) && a < b);
    });
    // The first bin past half the pixels starts the upper box; each half keeps a bin.
    uint64_t below = 0;
    uint32_t cut = box.first + 1;
    for (uint32_t b = box.first; b + 1 < box.end; ++b) {
        below += count_[bins_[b]];
        cut = b + 1;
        if (2 * below >= box.pixels) {
            break;
        }
    }
    uint64_t lowerPixels = 0;
    for (uint32_t b = box.first; b < cut; ++b) {
        lowerPixels += count_[bins_[b]];
    }
    upper = makeBox(cut, box.end, box.pixels - lowerPixels);
    box = makeBox(box.first, cut, lowerPixels);
}

}  // namespace zephrender
