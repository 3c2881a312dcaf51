// The integrated loudness of a stereo sound at the mix's rate, as EBU R128 measures it (ITU-R
// BS.1770): K-weighted (a high shelf, then a high pass), the mean square of both channels over
// blocks of 400 ms that start every 100 ms, then the blocks below -70 LUFS left out and, of the
// rest, those more than 10 LU below their own loudness. It keeps one number for each 100 ms.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace zephrender {

class LoudnessMeter {
public:
    // Samples of a 48 kHz sound (the coefficients of the K-weighting are those for 48 kHz).
    explicit LoudnessMeter(int rate = 48000);

    void add(const float* left, const float* right, size_t count);
    // The integrated loudness in LUFS of what was added; none when no block was loud enough
    // (silence, or less than 400 ms of sound).
    std::optional<double> integrated() const;

private:
    struct Biquad {
        double b0, b1, b2, a1, a2;
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        double run(double x);
    };
    int step_;                       // samples in 100 ms
    Biquad shelf_[2], highPass_[2];  // each channel's
    double sum_ = 0;                 // the squares of the 100 ms stretch being added
    int inStep_ = 0;                 // its samples so far
    std::vector<double> steps_;      // the mean square of each whole 100 ms stretch
};

}  // namespace zephrender
