#include "tools/zeph-render/outputs/EncoderMemory.h"

#include <algorithm>
#include <utility>

namespace zephrender {
namespace {

// libx264's lookahead of each preset (its rc-lookahead), medium's when none is named.
int presetLookahead(const std::string& preset) {
    static const std::pair<const char*, int> kLookahead[] = {
        {"ultrafast", 0}, {"superfast", 0}, {"veryfast", 10}, {"faster", 20},   {"fast", 30},
        {"medium", 40},   {"slow", 50},     {"slower", 60},   {"veryslow", 60}, {"placebo", 60}};
    for (const auto& [name, frames] : kLookahead) {
        if (preset == name) {
            return frames;
        }
    }
    return 40;
}

// Bytes a pixel of yuv420p (1.5 bytes of samples) costs libx264, measured as the peak resident
// size of 31 frames of 4096 x 4096 to MP4 (x86-64, libx264 164, preset medium), less the tool's
// own frames: 1.2 GB with one thread and no lookahead, 2.5 GB with a lookahead of 40, 3.8 GB
// with 16 threads; the figures are rounded up so that the estimate stays above all the ones
// measured (8 threads and a lookahead of 20: 3.4 GB measured, 3.5 GB estimated).
constexpr double kX264Base = 56;           // one thread, no lookahead: references, the frame coded
constexpr double kX264PerLookahead = 2.4;  // each frame of lookahead (the low-resolution planes)
constexpr double kX264PerThread = 12;      // each frame thread past the first (its own frames)
// The other encoders are counted, not tuned: libvpx-vp9 took 640 MB for 2048 x 2048 frames
// (its lag of 25 frames and the row threads), mpeg4 and GIF a few frames.
constexpr double kVp9 = 128;
constexpr double kOther = 16;

double x264BytesPerPixel(unsigned threads, int lookahead) {
    return kX264Base + kX264PerLookahead * lookahead + kX264PerThread * (threads - 1);
}

}  // namespace

std::optional<EncoderPlan> planEncoder(const std::string& codec, const std::string& preset,
                                       uint32_t width, uint32_t height, double bytesPerPixel,
                                       unsigned cores, uint64_t budget, uint64_t& leanest) {
    const double pixels = double(width) * double(height) * (bytesPerPixel / 1.5);
    auto bytes = [pixels](double perPixel) { return static_cast<uint64_t>(pixels * perPixel); };
    const auto fits = [budget](uint64_t need) { return budget == 0 || need <= budget; };
    if (codec != "libx264") {
        const uint64_t need = bytes(codec == "libvpx-vp9" ? kVp9 : kOther);
        leanest = need;
        return fits(need) ? std::optional<EncoderPlan>(EncoderPlan{0, -1, need}) : std::nullopt;
    }
    // libx264's own choice: one and a half frame threads a core.
    const unsigned autoThreads = std::max(1u, cores * 3 / 2);
    const int presetFrames = presetLookahead(preset);
    EncoderPlan plan{0, -1, bytes(x264BytesPerPixel(autoThreads, presetFrames))};
    if (fits(plan.bytes)) {
        return plan;
    }
    // Fewer threads first (slower, the same picture), then a shorter lookahead (a little less
    // quality for the bits).
    for (unsigned threads = autoThreads / 2; threads >= 1; threads /= 2) {
        plan = {threads, -1, bytes(x264BytesPerPixel(threads, presetFrames))};
        if (fits(plan.bytes)) {
            return plan;
        }
    }
    for (int frames = presetFrames / 2;; frames /= 2) {
        plan = {1, frames, bytes(x264BytesPerPixel(1, frames))};
        if (fits(plan.bytes)) {
            return plan;
        }
        if (frames == 0) {
            break;
        }
    }
    leanest = plan.bytes;
    return std::nullopt;
}

}  // namespace zephrender
