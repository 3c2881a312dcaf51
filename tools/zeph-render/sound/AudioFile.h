// The sound of one file (a music file, or a clip's sound) through FFmpeg's libraries: its best
// audio stream decoded and resampled to the mix's rate and channels, from a position on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/zeph-render/graph/Graph.h"

namespace zephrender {

// The mix: 48 kHz (what video files carry, and Opus's own rate), two channels. A mono file is
// heard on both sides, a file of more channels is mixed down to two by libswresample's matrix.
constexpr int kMixRate = 48000;

// Whether this build reads sound files (it was built with FFmpeg's libraries).
bool audioAvailable();

// The AudioProbe of the graph loader: opens the file and finds its sound.
bool probeAudioFile(const std::string& file, AudioFileInfo& info, std::string& error);

class AudioFile {
public:
    AudioFile();
    ~AudioFile();
    AudioFile(const AudioFile&) = delete;
    AudioFile& operator=(const AudioFile&) = delete;

    // Opens the file's best audio stream; false with the reason in `error`, written to follow
    // the file's quoted name ("has no audio stream").
    bool open(const std::string& file, std::string& error);
    // The file's length as its container states it, when it does.
    std::optional<double> duration() const;
    // Whether the file holds pictures beside its sound (a clip); a cover image does not count.
    bool hasPictures() const;
    // Goes to `seconds` into the file (from the file's start, the time its first stream
    // begins): the key frame before, then decoding and dropping what comes before it.
    void seek(double seconds);
    // Up to `count` samples of each channel from the position on; fewer only at the end of the
    // sound. A damaged packet is skipped (counted in damaged()), as players do; a read error ends
    // the sound.
    size_t read(float* left, float* right, size_t count);
    size_t damaged() const { return damaged_; }
    // Samples that were not numbers (NaN) or infinite, one count for each channel's: each is
    // played as silence, since one would spread through the resampler and stop the encoder.
    size_t nonFinite() const { return nonFinite_; }

private:
    struct Decoder;
    bool refill();
    void take(Decoder& d);
    void resample(const uint8_t** input, int inputCount);
    std::unique_ptr<Decoder> decoder_;
    // Resampled samples not yet read, and where they start.
    std::vector<float> left_, right_;
    size_t taken_ = 0;
    // Where the sound is to begin after a seek, in seconds from the file's start; -1: where it
    // stands.
    double skipTo_ = -1;
    bool ended_ = false;
    size_t damaged_ = 0;
    size_t nonFinite_ = 0;
};

}  // namespace zephrender
