#include "tools/zeph-render/sound/AudioMixer.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/sound/AudioFile.h"
#include "tools/zeph-render/sound/LoudnessMeter.h"
#include "tools/zeph-render/sound/PeakLimiter.h"

namespace zephrender {

#if !defined(ZEPH_RENDER_VIDEO)

struct AudioMixer::Voice {};

AudioMixer::AudioMixer() = default;
AudioMixer::~AudioMixer() = default;

std::unique_ptr<AudioMixer> AudioMixer::open(const std::vector<AudioTrack>&, double, double,
                                             std::vector<std::string>&, std::string& error,
                                             std::optional<double>) {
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

// A track that another ducks under is heard where a sample of it reaches this (-50 dBFS), and
// for kDuckHold seconds after, so that the music does not rise between words (or at each zero
// crossing of a tone).
constexpr float kDuckHeard = 0.00316f;
constexpr double kDuckHold = 0.25;
// A cross-fade's gains are sines of a quarter turn: pi / 2.
constexpr double kQuarterTurn = 1.5707963267948966;
// The span is measured for its loudness this many samples at a time.
constexpr size_t kMeasuredAtOnce = 4800;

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
    int64_t offset = 0;              // the video's sample on which the track's sample at "in" plays
    int64_t first = 0;               // the first sample of the video it plays on
    int64_t end = kNoEnd;            // the sample after its last, by the track's stated end
    double fadeOutEnd = 0;           // where the fade-out reaches silence, in the graph's time
    double crossfadeEnd = 0;         // where a cross-fade into the next track ends: the track's end
    int64_t ranOut = -1;             // the sample where its file ran out of sound
    std::vector<float> left, right;  // its samples of the stretch being mixed, with their gain
    // Ducking: the voices of the tracks it ducks under, how far it is lowered now (dB, 0 or
    // below) and for how many samples more one of them counts as heard.
    std::vector<const Voice*> keys;
    double duckedBy = 0;
    int64_t held = 0;
};

AudioMixer::AudioMixer() = default;
AudioMixer::~AudioMixer() = default;

std::unique_ptr<AudioMixer> AudioMixer::open(const std::vector<AudioTrack>& tracks, double from,
                                             double length, std::vector<std::string>& notes,
                                             std::string& error, std::optional<double> loudness) {
    std::unique_ptr<AudioMixer> mixer(new AudioMixer());
    mixer->loudness_ = loudness;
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
        voice->crossfadeEnd = trackEnd.value_or(finish);
        std::string reason;
        if (!voice->file.open(track.file, reason)) {
            error = atTrack(track.number, "path") + ": " + quote(track.file) + " " + reason;
            return nullptr;
        }
        voice->file.seek(track.in + static_cast<double>(voice->first - voice->offset) / kMixRate);
        mixer->voices_.push_back(std::move(voice));
    }
    // The voices each ducks under; a track that is not heard in the span lowers nothing.
    for (const std::unique_ptr<Voice>& voice : mixer->voices_) {
        if (!voice->track.duck) {
            continue;
        }
        for (const size_t number : voice->track.duck->keys) {
            for (const std::unique_ptr<Voice>& key : mixer->voices_) {
                if (key->track.number == number) {
                    voice->keys.push_back(key.get());
                }
            }
        }
    }
    if (loudness && !mixer->voices_.empty() &&
        !mixer->scaleTo(*loudness, tracks, from, length, notes, error)) {
        return nullptr;
    }
    return mixer;
}

bool AudioMixer::scaleTo(double loudness, const std::vector<AudioTrack>& tracks, double from,
                         double length, std::vector<std::string>& notes, std::string& error) {
    // The whole span mixed once more, from the start, to measure it: the gain must be known
    // before the first sample is encoded.
    std::vector<std::string> unused;
    const std::unique_ptr<AudioMixer> measured =
        open(tracks, from, length, unused, error, std::nullopt);
    if (!measured) {
        return false;
    }
    LoudnessMeter meter(kMixRate);
    float peak = 0.0f;
    std::vector<float> left(kMeasuredAtOnce), right(kMeasuredAtOnce);
    for (int64_t rest = sampleAt(length); rest > 0;) {
        const auto count = static_cast<size_t>(std::min<int64_t>(rest, int64_t{kMeasuredAtOnce}));
        measured->sum(left.data(), right.data(), count);
        meter.add(left.data(), right.data(), count);
        for (size_t i = 0; i < count; ++i) {
            peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
        }
        rest -= static_cast<int64_t>(count);
    }
    if (const std::optional<double> found = meter.integrated()) {
        gain_ = std::pow(10.0, (loudness - *found) / 20.0);
        // A gain that takes the mix's peaks past the ceiling lowers them there, with a limiter,
        // instead of clipping them. Without one the mix is scaled alone, sample for sample.
        if (gain_ * peak > kLimiterCeiling) {
            limiter_ = makeLimiter();
        }
    } else {
        notes.push_back(
            "the mix is too quiet to measure (no 400 ms of it reaches -70 LUFS), so "
            "it is not brought to \"normalize\"'s " +
            formatDecimal(loudness) + " LUFS");
    }
    return true;
}

void AudioMixer::sum(float* left, float* right, size_t count) {
    std::fill_n(left, count, 0.0f);
    std::fill_n(right, count, 0.0f);
    const int64_t stop = position_ + static_cast<int64_t>(count);
    for (const std::unique_ptr<Voice>& voice : voices_) {
        voice->left.assign(count, 0.0f);
        voice->right.assign(count, 0.0f);
        const int64_t a = std::max(position_, voice->first);
        const int64_t b = std::min(stop, voice->end);
        if (a >= b || voice->ranOut >= 0) {
            continue;
        }
        const size_t at = static_cast<size_t>(a - position_);
        float* l = voice->left.data() + at;
        float* r = voice->right.data() + at;
        const auto wanted = static_cast<size_t>(b - a);
        const size_t got = voice->file.read(l, r, wanted);
        if (got < wanted) {
            voice->ranOut = a + static_cast<int64_t>(got);
        }
        const AudioTrack& track = voice->track;
        for (size_t i = 0; i < got; ++i) {
            // The gain at the sample's time of the graph: the volume, then the fades, straight
            // lines of the amplitude, and the cross-fades, quarter sines (equal power).
            const double t = from_ + static_cast<double>(a + static_cast<int64_t>(i)) / kMixRate;
            double gain = track.volumeAt(t);
            if (track.fadeIn > 0) {
                gain *= std::clamp((t - track.start) / track.fadeIn, 0.0, 1.0);
            }
            if (track.fadeOut > 0) {
                gain *= std::clamp((voice->fadeOutEnd - t) / track.fadeOut, 0.0, 1.0);
            }
            if (track.crossfadeIn > 0) {
                gain *= std::sin(kQuarterTurn *
                                 std::clamp((t - track.start) / track.crossfadeIn, 0.0, 1.0));
            }
            if (track.crossfadeOut > 0) {
                gain *=
                    std::sin(kQuarterTurn *
                             std::clamp((voice->crossfadeEnd - t) / track.crossfadeOut, 0.0, 1.0));
            }
            l[i] = static_cast<float>(gain * l[i]);
            r[i] = static_cast<float>(gain * r[i]);
        }
    }
    // The ducks, after every voice has its samples: a track's sound before its own duck is
    // what the tracks that duck under it hear, so the order of the tracks does not matter.
    for (const std::unique_ptr<Voice>& voice : voices_) {
        if (voice->track.duck) {
            duck(*voice, count);
        }
    }
    for (const std::unique_ptr<Voice>& voice : voices_) {
        for (size_t i = 0; i < count; ++i) {
            left[i] += voice->left[i];
            right[i] += voice->right[i];
        }
    }
    position_ = stop;
}

// The duck's level falls in a straight line of decibels over the attack while a key is heard,
// and rises back over the release once none has been heard for kDuckHold.
void AudioMixer::duck(Voice& voice, size_t count) {
    const AudioDuck& duck = *voice.track.duck;
    const double fall = duck.attack > 0 ? -duck.level / (duck.attack * kMixRate) : -duck.level;
    const double rise = duck.release > 0 ? -duck.level / (duck.release * kMixRate) : -duck.level;
    const auto hold = static_cast<int64_t>(kDuckHold * kMixRate);
    for (size_t i = 0; i < count; ++i) {
        for (const Voice* key : voice.keys) {
            if (std::max(std::fabs(key->left[i]), std::fabs(key->right[i])) >= kDuckHeard) {
                voice.held = hold;
            }
        }
        if (voice.held > 0) {
            --voice.held;
            voice.duckedBy = std::max(duck.level, voice.duckedBy - fall);
        } else {
            voice.duckedBy = std::min(0.0, voice.duckedBy + rise);
        }
        if (voice.duckedBy < 0) {
            const auto gain = static_cast<float>(std::pow(10.0, voice.duckedBy / 20.0));
            voice.left[i] *= gain;
            voice.right[i] *= gain;
        }
    }
}

std::unique_ptr<PeakLimiter> AudioMixer::makeLimiter() {
    return std::make_unique<PeakLimiter>(kLimiterCeiling, kLimiterLookahead,
                                         1.0 - std::exp(-1.0 / (kLimiterRelease * kMixRate)));
}

void AudioMixer::useGain(double gain, bool limit) {
    gain_ = gain;
    if (limit && !limiter_) {
        limiter_ = makeLimiter();
    }
}

void AudioMixer::mix(float* left, float* right, size_t count) {
    if (limiter_) {
        limited(left, right, count);
        return;
    }
    sum(left, right, count);
    for (size_t i = 0; i < count; ++i) {
        const float l = static_cast<float>(gain_ * left[i]);
        const float r = static_cast<float>(gain_ * right[i]);
        left[i] = std::clamp(l, -1.0f, 1.0f);
        right[i] = std::clamp(r, -1.0f, 1.0f);
    }
}

// The limiter's output lags its input by its look-ahead, so the sum runs that far ahead of it.
void AudioMixer::limited(float* left, float* right, size_t count) {
    while (limiter_->ready() < count) {
        const size_t more = count - limiter_->ready() + limiter_->delay();
        aheadLeft_.resize(more);
        aheadRight_.resize(more);
        sum(aheadLeft_.data(), aheadRight_.data(), more);
        for (size_t i = 0; i < more; ++i) {
            aheadLeft_[i] = static_cast<float>(gain_ * aheadLeft_[i]);
            aheadRight_[i] = static_cast<float>(gain_ * aheadRight_[i]);
        }
        limiter_->push(aheadLeft_.data(), aheadRight_.data(), more);
    }
    limiter_->pull(left, right, count);
    for (size_t i = 0; i < count; ++i) {
        left[i] = std::clamp(left[i], -1.0f, 1.0f);
        right[i] = std::clamp(right[i], -1.0f, 1.0f);
    }
}

std::vector<std::string> AudioMixer::notes() const {
    std::vector<std::string> notes;
    if (limiter_ && limiter_->limited() > 0) {
        notes.push_back("brought to " + formatDecimal(*loudness_) + " LUFS (\"normalize\"), " +
                        std::to_string(limiter_->limited()) + " sample" +
                        (limiter_->limited() == 1 ? "" : "s") +
                        " of the mix went past -1 dBFS and were limited, not clipped");
    }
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
