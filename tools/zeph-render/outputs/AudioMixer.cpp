#include "tools/zeph-render/outputs/AudioMixer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tools/zeph-render/graph/Text.h"
#include "tools/zeph-render/outputs/AudioFile.h"

namespace zephrender {

#if !defined(ZEPH_RENDER_VIDEO)

struct AudioMixer::Voice {};

AudioMixer::AudioMixer() = default;
AudioMixer::~AudioMixer() = default;

std::unique_ptr<AudioMixer> AudioMixer::open(const std::vector<AudioTrack>&, double, double,
                                             std::vector<std::string>&, std::string& error) {
    error =
        "sound is not available in this build of zeph-render (it was built without FFmpeg's "
        "libraries)";
    return nullptr;
}

void AudioMixer::mix(float*, float*, size_t) {}

std::vector<std::string> AudioMixer::notes() const {
    return {};
}

#else

namespace {

constexpr int64_t kNoEnd = std::numeric_limits<int64_t>::max();
// A file that ends this much before the length its container states is named in a note; less is
// the container's rounding (an MP3's length is an estimate from its bit rate).
constexpr double kShortfallNoted = 0.25;

// Seconds of the video as a sample number, bounded so that far-off times stay in range.
int64_t sampleAt(double seconds) {
    return std::llround(std::clamp(seconds, -1e12, 1e12) * kMixRate);
}

// Seconds to the hundredth, for notes about a file's length (an estimate of its container).
std::string hundredths(double seconds) {
    return formatDecimal(std::round(seconds * 100) / 100);
}

}  // namespace

struct AudioMixer::Voice {
    AudioTrack track;
    AudioFile file;
    int64_t offset = 0;     // the video's sample on which the track's sample at "in" plays
    int64_t first = 0;      // the first sample of the video it plays on
    int64_t end = kNoEnd;   // the sample after its last, by the track's stated end
    double fadeOutEnd = 0;  // where the fade-out reaches silence, in the graph's time
    int64_t ranOut = -1;    // the sample where its file ran out of sound
};

AudioMixer::AudioMixer() = default;
AudioMixer::~AudioMixer() = default;

std::unique_ptr<AudioMixer> AudioMixer::open(const std::vector<AudioTrack>& tracks, double from,
                                             double length, std::vector<std::string>& notes,
                                             std::string& error) {
    std::unique_ptr<AudioMixer> mixer(new AudioMixer());
    mixer->from_ = from;
    const double videoEnd = from + length;
    for (const AudioTrack& track : tracks) {
        const std::optional<double> trackEnd = track.end();
        const double begin = std::max(track.start, from);
        const double finish = std::min(trackEnd.value_or(videoEnd), videoEnd);
        if (!(finish > begin)) {
            notes.push_back(
                atTrack(track.number) + ": " +
                (track.start >= videoEnd
                     ? "it starts at " + formatDecimal(track.start) +
                           " s, not before the video's end (" + formatDecimal(videoEnd) + " s)"
                     : "it ends at " + formatDecimal(*trackEnd) +
                           " s, not after the video's start (" + formatDecimal(from) + " s)") +
                ", so it is not heard");
            continue;
        }
        auto voice = std::make_unique<Voice>();
        voice->track = track;
        voice->offset = sampleAt(track.start - from);
        voice->first = std::max<int64_t>(0, voice->offset);
        voice->end = trackEnd ? sampleAt(*trackEnd - from) : kNoEnd;
        voice->fadeOutEnd = finish;
        std::string reason;
        if (!voice->file.open(track.file, reason)) {
            error = atTrack(track.number, "path") + ": " + quote(track.file) + " " + reason;
            return nullptr;
        }
        voice->file.seek(track.in + static_cast<double>(voice->first - voice->offset) / kMixRate);
        mixer->voices_.push_back(std::move(voice));
    }
    return mixer;
}

void AudioMixer::mix(float* left, float* right, size_t count) {
    std::fill_n(left, count, 0.0f);
    std::fill_n(right, count, 0.0f);
    if (left_.size() < count) {
        left_.resize(count);
        right_.resize(count);
    }
    const int64_t stop = position_ + static_cast<int64_t>(count);
    for (const std::unique_ptr<Voice>& voice : voices_) {
        const int64_t a = std::max(position_, voice->first);
        const int64_t b = std::min(stop, voice->end);
        if (a >= b || voice->ranOut >= 0) {
            continue;
        }
        const auto wanted = static_cast<size_t>(b - a);
        const size_t got = voice->file.read(left_.data(), right_.data(), wanted);
        if (got < wanted) {
            voice->ranOut = a + static_cast<int64_t>(got);
        }
        const AudioTrack& track = voice->track;
        const size_t at = static_cast<size_t>(a - position_);
        for (size_t i = 0; i < got; ++i) {
            // The gain at the sample's time of the graph: the volume, then the fades, both
            // straight lines of the amplitude.
            const double t = from_ + static_cast<double>(a + static_cast<int64_t>(i)) / kMixRate;
            double gain = track.volumeAt(t);
            if (track.fadeIn > 0) {
                gain *= std::clamp((t - track.start) / track.fadeIn, 0.0, 1.0);
            }
            if (track.fadeOut > 0) {
                gain *= std::clamp((voice->fadeOutEnd - t) / track.fadeOut, 0.0, 1.0);
            }
            left[at + i] += static_cast<float>(gain * left_[i]);
            right[at + i] += static_cast<float>(gain * right_[i]);
        }
    }
    for (size_t i = 0; i < count; ++i) {
        left[i] = std::clamp(left[i], -1.0f, 1.0f);
        right[i] = std::clamp(right[i], -1.0f, 1.0f);
    }
    position_ = stop;
}

std::vector<std::string> AudioMixer::notes() const {
    std::vector<std::string> notes;
    for (const std::unique_ptr<Voice>& voice : voices_) {
        const AudioTrack& track = voice->track;
        const std::string where = atTrack(track.number, "path") + ": " + quote(track.file);
        if (voice->file.damaged() > 0) {
            notes.push_back(where + " has " + std::to_string(voice->file.damaged()) +
                            " damaged packet" + (voice->file.damaged() == 1 ? "" : "s") +
                            ", skipped");
        }
        if (const size_t bad = voice->file.nonFinite(); bad > 0) {
            notes.push_back(where + " has " + std::to_string(bad) +
                            (bad == 1 ? " sample that is not a number (NaN) or is infinite"
                                      : " samples that are not numbers (NaN) or are infinite") +
                            ", played as silence");
        }
        if (voice->ranOut >= 0 && voice->end != kNoEnd &&
            std::min(voice->end, position_) - voice->ranOut > kShortfallNoted * kMixRate) {
            const double endedAt =
                track.in + static_cast<double>(voice->ranOut - voice->offset) / kMixRate;
            const double until = *track.end() - track.start + track.in;
            notes.push_back(where + " ends at " + hundredths(endedAt) + " s, before the " +
                            hundredths(until) + " s the track was to play to; the rest is silent");
        }
    }
    return notes;
}

#endif

}  // namespace zephrender
