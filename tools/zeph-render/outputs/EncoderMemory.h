// The memory a video encoder's own frames take, so that they count in the memory budget, and
// the leanest settings of libx264 that fit what the budget leaves them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace zephrender {

struct EncoderPlan {
    unsigned threads = 0;  // libx264's frame threads; 0 leaves its own choice (1.5 a core)
    int lookahead = -1;    // libx264's rc-lookahead; -1 leaves the preset's
    uint64_t bytes = 0;    // what the encoder's frames take with these settings
};

// The settings for `codec` ("libx264", "libvpx-vp9", ...) at width × height, where each pixel
// of the encoded picture holds `bytesPerPixel` bytes (1.5 for yuv420p, 3 for yuv444p), on a
// machine of `cores`. libx264's defaults are kept when they fit `budget` (0: no budget); else
// fewer frame threads, then a shorter lookahead. nullopt when even one thread without lookahead
// passes the budget; `leanest` is then what that would take.
std::optional<EncoderPlan> planEncoder(const std::string& codec, const std::string& preset,
                                       uint32_t width, uint32_t height, double bytesPerPixel,
                                       unsigned cores, uint64_t budget, uint64_t& leanest);

}  // namespace zephrender
