// The preview's recent frames, as PNG, for any of the server's threads: a frame asked again (the
// cursor going back and forth, a page asking again) is answered without rendering it, and a
// frame being made ahead for a page that plays is waited for instead of being made twice. Frames
// are kept by the load they come from, so that a load makes the older ones unreachable.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zephrender {

struct PreviewFrameKey {
    uint64_t load = 0;  // PreviewState::loads when it was made
    std::string node;
    std::string when;  // "frame K" or "t T", as asked
    uint32_t step = 1;
    bool operator==(const PreviewFrameKey& other) const {
        return load == other.load && step == other.step && node == other.node && when == other.when;
    }
};

// A frame as the page receives it.
struct KeptFrame {
    std::vector<uint8_t> png;
    uint32_t width = 0, height = 0;
    uint64_t goodLoad = 0;
    double t = 0;
};

class PreviewFrames {
public:
    static constexpr size_t kFrames = 32;
    static constexpr size_t kBytes = size_t{64} << 20;  // of PNG

    // The frame of `key` when it is kept; when it is being made, waits at most `wait` for it.
    std::optional<KeptFrame> find(const PreviewFrameKey& key, std::chrono::milliseconds wait);
    // Marks the frame of `key` as being made; false when it is kept or already being made.
    bool claim(const PreviewFrameKey& key);
    // Ends a claim of `claimed` (if any) and keeps `frame` as the frame of `key`.
    void keep(const PreviewFrameKey& key, const KeptFrame& frame);
    // Ends a claim without a frame.
    void unclaim(const PreviewFrameKey& key);

private:
    struct Kept {
        PreviewFrameKey key;
        KeptFrame frame;
    };
    std::mutex mutex_;
    std::condition_variable made_;
    std::deque<Kept> kept_;  // newest last
    size_t bytes_ = 0;
    std::vector<PreviewFrameKey> making_;
};

}  // namespace zephrender
