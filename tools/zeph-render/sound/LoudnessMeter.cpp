#include "tools/zeph-render/sound/LoudnessMeter.h"

#include <algorithm>
#include <cmath>

namespace zephrender {
namespace {

constexpr double kAbsoluteGate = -70.0;  // LUFS
constexpr double kRelativeGate = -10.0;  // LU below the loudness of the blocks above -70
constexpr size_t kStepsInBlock = 4;      // 400 ms blocks, 75 % overlap

double loudnessOf(double meanSquare) {
    return -0.691 + 10.0 * std::log10(meanSquare);
}

// The mean square of the blocks louder than `gate`, and how many there were.
double meanAbove(const std::vector<double>& blocks, double gate, size_t& count) {
    double sum = 0;
    count = 0;
    for (const double block : blocks) {
        if (block > 0 && loudnessOf(block) > gate) {
            sum += block;
            ++count;
        }
    }
    return count > 0 ? sum / static_cast<double>(count) : 0.0;
}

}  // namespace

double LoudnessMeter::Biquad::run(double x) {
    const double y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = x;
    y2 = y1;
    y1 = y;
    return y;
}

LoudnessMeter::LoudnessMeter(int rate) : step_(rate / 10) {
    // The two stages of the K-weighting at 48 kHz: the head's high shelf (+4 dB above about
    // 1.5 kHz) and the high pass of the RLB curve (about 38 Hz).
    const Biquad shelf{1.53512485958697, -2.69169618940638, 1.19839281085285, -1.69065929318241,
                       0.73248077421585};
    const Biquad highPass{1.0, -2.0, 1.0, -1.99004745483398, 0.99007225036621};
    for (int c = 0; c < 2; ++c) {
        shelf_[c] = shelf;
        highPass_[c] = highPass;
    }
}

void LoudnessMeter::add(const float* left, const float* right, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const double l = highPass_[0].run(shelf_[0].run(left[i]));
        const double r = highPass_[1].run(shelf_[1].run(right[i]));
        // Both channels weigh 1.
        sum_ += l * l + r * r;
        if (++inStep_ == step_) {
            steps_.push_back(sum_ / step_);
            sum_ = 0;
            inStep_ = 0;
        }
    }
}

std::optional<double> LoudnessMeter::integrated() const {
    std::vector<double> blocks;
    for (size_t i = 0; i + kStepsInBlock <= steps_.size(); ++i) {
        double sum = 0;
        for (size_t k = 0; k < kStepsInBlock; ++k) {
            sum += steps_[i + k];
        }
        blocks.push_back(sum / kStepsInBlock);
    }
    size_t count = 0;
    const double absolute = meanAbove(blocks, kAbsoluteGate, count);
    if (count == 0) {
        return std::nullopt;
    }
    const double gated =
        meanAbove(blocks, std::max(kAbsoluteGate, loudnessOf(absolute) + kRelativeGate), count);
    return loudnessOf(gated);
}

}  // namespace zephrender
