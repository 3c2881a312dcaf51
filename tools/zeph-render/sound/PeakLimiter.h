// A look-ahead peak limiter for the mix a loudness target raised: where a sample would pass the
// ceiling, the gain comes down smoothly over the look-ahead before it and goes back up over the
// release after, so that peaks are lowered instead of clipped. The output is the input delayed
// by the look-ahead less one sample; the mixer reads ahead by as much.
#pragma once

#include <cstddef>
#include <deque>
#include <vector>

namespace zephrender {

class PeakLimiter {
public:
    // `ceiling`: the largest magnitude let out (-1 dBFS: 0.891); `lookahead`: samples over which
    // the gain comes down before a peak; `release`: the part of the way back to full gain taken
    // at each sample after it.
    PeakLimiter(float ceiling, size_t lookahead, double release);

    // Takes the next samples of both channels in.
    void push(const float* left, const float* right, size_t count);
    // How many samples are ready: those whose look-ahead has been pushed.
    size_t ready() const { return ready_.size(); }
    // The next `count` (at most ready()) samples out, limited.
    void pull(float* left, float* right, size_t count);
    // Samples of either channel that passed the ceiling on the way in.
    size_t limited() const { return limited_; }
    size_t delay() const { return lookahead_ - 1; }

private:
    struct Sample {
        float left, right;
    };
    const float ceiling_;
    const size_t lookahead_;
    const double release_;
    // The samples in, not yet out, with the gain each needs to stay within the ceiling.
    std::deque<Sample> waiting_;
    // The least needed gain of the last `lookahead_` samples in (a window minimum: indices and
    // gains, rising gains from the front).
    std::deque<std::pair<size_t, float>> least_;
    // The window minima of the last `lookahead_` samples, and their sum: their mean is the gain
    // of the sample `lookahead_` - 1 before the newest, a box that lies within every window
    // holding that sample, so that it never exceeds the gain that sample needs.
    std::deque<float> minima_;
    double minimaSum_ = 0.0;
    std::deque<float> ready_;  // the gains of the waiting samples that can go out
    size_t in_ = 0;
    double gain_ = 1.0;  // the last gain let out, after the release
    size_t limited_ = 0;
};

}  // namespace zephrender
