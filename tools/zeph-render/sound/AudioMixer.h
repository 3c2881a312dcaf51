// The sound of a video file: the graph's audio tracks decoded, placed on the video's time, given
// their volume and fades, lowered under the tracks they duck under, added together and brought
// to a loudness, 48 kHz stereo (kMixRate), as the encoder asks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/zeph-render/graph/Graph.h"
#include "tools/zeph-render/sound/PeakLimiter.h"

namespace zephrender {

class AudioFile;

// The limiter of a mix raised to a loudness: its ceiling (-1 dBFS), look-ahead (5 ms at 48 kHz)
// and release time constant (seconds).
constexpr float kLimiterCeiling = 0.891251f;
constexpr size_t kLimiterLookahead = 240;
constexpr double kLimiterRelease = 0.1;

class AudioMixer {
public:
    ~AudioMixer();

    // The mix of `tracks` for a video whose first frame shows the graph at `from` seconds and
    // that lasts `length` seconds: the tracks are cut to that span, and a fade-out ends at the
    // video's end where the track goes on past it. Each track's file is opened now; null with
    // `error` (a whole message) when one cannot be. `notes` gets a line ("audio track 2: ...")
    // for each track that is not heard in the span. With a `loudness` (LUFS), the span is mixed
    // once first to measure its integrated loudness (LoudnessMeter), and the mix is then scaled
    // to reach it.
    static std::unique_ptr<AudioMixer> open(const std::vector<AudioTrack>& tracks, double from,
                                            double length, std::vector<std::string>& notes,
                                            std::string& error,
                                            std::optional<double> loudness = std::nullopt);

    // The next `count` samples of each channel, from the video's start on; silence where no
    // track plays. The sum is scaled to the loudness asked for; where that takes its peaks past
    // -1 dBFS (kLimiterCeiling), a look-ahead limiter lowers them, and what is past full scale
    // is clipped to -1 ... 1.
    void mix(float* left, float* right, size_t count);

    // The gain that brings the mix to the loudness asked for (1 without one). A piece of the mix
    // opened on its own (the preview's) takes the whole span's with useGain, so that it sounds
    // as that stretch of the whole.
    // With `limit` (the whole was brought to a loudness) its peaks past the ceiling are limited
    // as the whole's are; a limiter passes the samples under the ceiling as they are.
    double gain() const { return gain_; }
    void useGain(double gain, bool limit);

    // What the mix met while it ran, a line each ("audio track 1, key "path": ..."): a file
    // that ended well before the length its container states, damaged packets skipped.
    std::vector<std::string> notes() const;

private:
    struct Voice;
    AudioMixer();
    // Measures the mix of the span and sets the gain that brings it to `loudness`; false with
    // `error` when a file cannot be opened again.
    bool scaleTo(double loudness, const std::vector<AudioTrack>& tracks, double from, double length,
                 std::vector<std::string>& notes, std::string& error);
    // The next `count` samples of the sum, unscaled and unclipped.
    void sum(float* left, float* right, size_t count);
    void duck(Voice& voice, size_t count);
    static std::unique_ptr<PeakLimiter> makeLimiter();
    // mix() through the limiter.
    void limited(float* left, float* right, size_t count);
    std::vector<std::unique_ptr<Voice>> voices_;
    double gain_ = 1.0;                     // to the loudness asked for
    std::optional<double> loudness_;        // asked for
    std::unique_ptr<PeakLimiter> limiter_;  // where the gain takes peaks past the ceiling
    std::vector<float> aheadLeft_, aheadRight_;
    double from_ = 0.0;
    int64_t position_ = 0;  // the next sample of the video
};

}  // namespace zephrender
