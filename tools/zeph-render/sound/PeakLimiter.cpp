/*
 * Turns each sample pair into the gain it needs, takes the sliding minimum of those gains, and
 * averages the minima into a smooth curve. push() queues samples and gains; pull() takes one of
 * each, so both queues stay in step.
 */
#include "tools/zeph-render/sound/PeakLimiter.h"

#include <algorithm>
#include <cmath>

namespace zephrender {

PeakLimiter::PeakLimiter(float ceiling, size_t lookahead, double release)
    : ceiling_(ceiling), lookahead_(std::max<size_t>(lookahead, 1)), release_(release) {}

void PeakLimiter::push(const float* left, const float* right, size_t count) {
    for (size_t i = 0; i < count; ++i, ++in_) {
        waiting_.push_back({left[i], right[i]});
        const float peak = std::max(std::fabs(left[i]), std::fabs(right[i]));
        const float needed = peak > ceiling_ ? ceiling_ / peak : 1.0f;
        limited_ +=
            (std::fabs(left[i]) > ceiling_ ? 1 : 0) + (std::fabs(right[i]) > ceiling_ ? 1 : 0);
        // An older gain that is no smaller can't be the minimum again. With 0.9 and 0.6 queued, a
        // new 0.7 leaves 0.6 in front.
        while (!least_.empty() && least_.back().second >= needed) {
            least_.pop_back();
        }
        least_.emplace_back(in_, needed);
        while (least_.front().first + lookahead_ <= in_) {
            least_.pop_front();
        }
        minima_.push_back(least_.front().second);
        minimaSum_ += least_.front().second;
        if (minima_.size() > lookahead_) {
            minimaSum_ -= minima_.front();
            minima_.pop_front();
        }
        // Once the look-ahead is in, the sample that many back has its gain.
        if (in_ + 1 >= lookahead_) {
            ready_.push_back(static_cast<float>(minimaSum_ / static_cast<double>(minima_.size())));
        }
    }
}

void PeakLimiter::pull(float* left, float* right, size_t count) {
    for (size_t i = 0; i < count && !ready_.empty(); ++i) {
        const double box = ready_.front();
        ready_.pop_front();
        // The gain drops at once with the box but rises by at most the release: from 0.5 at 0.01,
        // to 0.505.
        gain_ = std::min(box, gain_ + (1.0 - gain_) * release_);
        const Sample s = waiting_.front();
        waiting_.pop_front();
        left[i] = static_cast<float>(s.left * gain_);
        right[i] = static_cast<float>(s.right * gain_);
    }
}

}  // namespace zephrender
