// A palette of at most 256 colours made for one frame (median cut over a histogram of 5 bits a
// channel), and the frame mapped to it: what a GIF takes instead of a fixed palette, which
// speckles smooth colours. Each frame gets its own palette (GIF keeps one per frame), so the
// frames stream and nothing is held back for a second pass. No dithering: a flat colour stays
// flat. Alpha is dropped, as for every other video format.
#pragma once

#include <cstdint>
#include <vector>

namespace zephrender {

class GifPalette {
public:
    GifPalette();

    // Maps the RGBA frame (`stride` bytes a row) to `indices` (`indexStride` bytes a row) and
    // fills `palette` with 256 entries 0xAARRGGBB (opaque), as FFmpeg's pal8 holds them.
    void quantize(const uint8_t* rgba, int stride, uint32_t width, uint32_t height,
                  uint8_t* indices, int indexStride, uint32_t* palette);

private:
    struct Box {
        uint32_t first, end;  // into bins_
        uint64_t pixels;
        int axis;          // the channel of its longest side
        uint32_t longest;  // that side, in bins (0: one bin wide)
    };
    Box makeBox(uint32_t first, uint32_t end, uint64_t pixels) const;
    void split(Box& box, Box& upper);

    // Per bin of 5 bits a channel: pixels and their channel sums, for a box's exact mean.
    std::vector<uint32_t> count_;
    std::vector<uint64_t> sums_;   // 3 per bin
    std::vector<uint16_t> bins_;   // the bins in use, regrouped box by box
    std::vector<uint8_t> lookup_;  // bin -> palette index
    std::vector<Box> boxes_;
};

}  // namespace zephrender
