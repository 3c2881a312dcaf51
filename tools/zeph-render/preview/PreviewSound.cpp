/*
 * Turns a request for a node, a frame and a piece number into a short WAV file in memory. The
 * node's frame grid gives the start time and the sample count, and a request outside it is refused
 * before it waits for anything. The request then takes the single mixing turn, gets the gain of
 * the whole span, mixes its own stretch and packs the samples. The gain cache has no lock of its
 * own: it may be touched only while that turn is held.
 */
#include "tools/zeph-render/preview/PreviewSound.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/sound/Sound.h"

namespace zephrender {
namespace {

// Writes the lowest byte first whatever the machine's own order: 16 in 2 bytes gives 10 00 in hex.
void putLittle(std::string& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// A WAV file of 16-bit stereo samples at the mix's rate, left and right interleaved.
std::string wavOf(const std::vector<float>& left, const std::vector<float>& right) {
    const auto data = static_cast<uint32_t>(left.size() * 4);
    std::string wav;
    wav.reserve(44 + data);
    wav += "RIFF";
    // The size of what follows this field: 4 bytes of "WAVE", 24 of the format chunk and 8 of the
    // data chunk's header, then the samples.
    putLittle(wav, 36 + data, 4);
    wav += "WAVEfmt ";
    putLittle(wav, 16, 4);
    putLittle(wav, 1, 2);  // PCM
    putLittle(wav, 2, 2);  // channels
    putLittle(wav, kMixRate, 4);
    putLittle(wav, kMixRate * 4, 4);  // bytes a second
    putLittle(wav, 4, 2);             // bytes a frame
    putLittle(wav, 16, 2);
    wav += "data";
    putLittle(wav, data, 4);
    for (size_t i = 0; i < left.size(); ++i) {
        for (const float sample : {left[i], right[i]}) {
            // Clamped before scaling, since a louder sample would not fit 16 bits; 1.0 gives 32767
            // and -1.0 gives -32767.
            const auto value =
                static_cast<int16_t>(std::lrint(std::clamp(sample, -1.0f, 1.0f) * 32767.0f));
            putLittle(wav, static_cast<uint16_t>(value), 2);
        }
    }
    return wav;
}

}  // namespace

PreviewSound::PreviewSound(std::vector<AudioTrack> tracks, std::optional<double> loudness,
                           std::map<std::string, FrameGrid> grids)
    : tracks_(std::move(tracks)), loudness_(loudness), grids_(std::move(grids)) {}

bool PreviewSound::wholeGain(double from, double end, double& gain, std::string& error) {
    gain = 1.0;
    if (!loudness_) {
        return true;
    }
    // Exact doubles serve as the key because every piece of a node computes its span from the same
    // grid. A failed measurement is not stored, so the next piece tries again.
    if (const auto known = gains_.find({from, end}); known != gains_.end()) {
        gain = known->second;
        return true;
    }
    std::vector<std::string> notes;
    const std::unique_ptr<AudioMixer> whole =
        AudioMixer::open(tracks_, from, end - from, notes, error, loudness_);
    if (!whole) {
        return false;
    }
    gain = whole->gain();
    gains_[{from, end}] = gain;
    return true;
}

PreviewSound::Refusal PreviewSound::piece(const std::string& node, uint64_t frame, uint64_t piece,
                                          std::string& wav, std::string& error) {
    const auto grid = grids_.find(node);
    if (tracks_.empty()) {
        error = "the graph has no sound";
        return Refusal::kNotThere;
    }
    if (grid == grids_.end()) {
        error = "the graph has no node " + quote(node);
        return Refusal::kNotThere;
    }
    const FrameGrid& frames = grid->second;
    if (frame >= frames.count) {
        error = "node " + quote(node) + " has no frame " + std::to_string(frame);
        return Refusal::kNotThere;
    }
    // The span of a video file of the node: its frames, each 1/F long.
    const double from = frames.from;
    const double end = frames.from + static_cast<double>(frames.count) / frames.fps;
    // At 25 frames a second from 0, frame 50 and piece 3 give 2 + 12 = 14 s.
    const double t = frames.time(static_cast<size_t>(frame)) +
                     static_cast<double>(std::min<uint64_t>(piece, 1u << 30)) * kPieceSeconds;
    // With 1.5 s left this is 72000 samples instead of 192000. Past the end the count is
    // meaningless, and the check below returns before it is used.
    const auto samples = static_cast<size_t>(
        std::min(std::llround((end - t) * kMixRate), std::llround(kPieceSeconds * kMixRate)));
    if (!(t < end) || samples == 0) {
        error = "the sound ends at " + formatSeconds(end);
        return Refusal::kNotThere;
    }
    {
        std::unique_lock lock(mutex_);
        if (!free_.wait_for(lock, kBusyWait, [this] { return !mixing_; })) {
            error = "the sound is busy with an earlier piece";
            return Refusal::kBusy;
        }
        mixing_ = true;
    }
    // Gives the turn back on every way out from here, early returns and exceptions included;
    // otherwise later pieces would wait in vain.
    struct Done {
        PreviewSound& sound;
        ~Done() {
            {
                std::lock_guard lock(sound.mutex_);
                sound.mixing_ = false;
            }
            sound.free_.notify_one();
        }
    } done{*this};
    double gain = 1.0;
    if (!wholeGain(from, end, gain, error)) {
        return Refusal::kCannotMix;
    }
    // Opened from t to the span's end, so that the fades at its end are the whole's.
    std::vector<std::string> notes;
    // No loudness target here: the gain comes from the whole span, so that consecutive pieces join
    // at one level.
    const std::unique_ptr<AudioMixer> mixer =
        AudioMixer::open(tracks_, t, end - t, notes, error, std::nullopt);
    if (!mixer) {
        return Refusal::kCannotMix;
    }
    mixer->useGain(gain, loudness_.has_value());
    std::vector<float> left(samples), right(samples);
    mixer->mix(left.data(), right.data(), samples);
    wav = wavOf(left, right);
    return Refusal::kNone;
}

}  // namespace zephrender
