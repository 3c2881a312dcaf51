// What is done to the mix as a whole and to tracks against each other: ducking under other
// tracks, cross-fades between tracks and bringing the film to a loudness, measured in the sound
// decoded from the video file; and the loudness meter on its own, against the EBU's test tones.
#include <gmock/gmock.h>

#include <cmath>

#include "RenderSupport.h"
#include "SoundFiles.h"
#include "tools/zeph-render/sound/LoudnessMeter.h"
#include "tools/zeph-render/sound/PeakLimiter.h"

namespace render_test {
namespace {

using ::testing::HasSubstr;
using zephrender::LoudnessMeter;
using zephrender::PeakLimiter;

constexpr int kRate = 48000;

double decibels(double ratio) {
    return 20 * std::log10(ratio);
}

// The amplitude of the sine of `frequency` in the sound from `from` to `to` seconds, both
// channels: its component found by correlation, so that the other tracks' tones (of other
// frequencies, whole numbers of cycles in the stretch) do not count.
double toneAmplitude(const Sound& sound, double frequency, double from, double to) {
    const auto a = static_cast<size_t>(from * sound.rate);
    const auto b = std::min(sound.left.size(), static_cast<size_t>(to * sound.rate));
    double total = 0;
    for (const std::vector<float>* channel : {&sound.left, &sound.right}) {
        double c = 0, s = 0;
        for (size_t i = a; i < b; ++i) {
            const double phase = 2 * M_PI * frequency * static_cast<double>(i) / sound.rate;
            c += (*channel)[i] * std::cos(phase);
            s += (*channel)[i] * std::sin(phase);
        }
        total += 2 * std::hypot(c, s) / static_cast<double>(b - a);
    }
    return total / 2;
}

std::optional<double> loudnessOf(const Sound& sound) {
    LoudnessMeter meter(sound.rate);
    meter.add(sound.left.data(), sound.right.data(), sound.left.size());
    return meter.integrated();
}

SoundSpec tone(double frequency, double amplitude, double seconds) {
    SoundSpec spec;
    spec.frequency = frequency;
    spec.amplitude = amplitude;
    spec.seconds = seconds;
    return spec;
}

class SoundEffectsTest : public ScratchTest {
protected:
    void SetUp() override {
        ScratchTest::SetUp();
        // The music at 440 Hz, a voice at 1000 Hz and a second piece of music at 700 Hz:
        // 0.1 s holds whole cycles of each.
        ASSERT_TRUE(writeSound(dir_ / "music.wav", tone(440, 0.5, 4)));
        ASSERT_TRUE(writeSound(dir_ / "voice.wav", tone(1000, 0.3, 1)));
        ASSERT_TRUE(writeSound(dir_ / "other.wav", tone(700, 0.5, 4)));
        ASSERT_TRUE(writeSound(dir_ / "quiet.wav", tone(440, 0.01, 4)));
        SoundSpec clip = tone(1000, 0.3, 1);
        clip.withPictures = true;
        ASSERT_TRUE(writeSound(dir_ / "clip.mp4", clip));
    }
    // The graph with `audio`, from 0 to `to` seconds, into an MP4 file, and its sound.
    std::optional<Sound> render(const std::string& audio, double to = 3) {
        const std::string text =
            R"({"nodes": {"out": {"type": "VOColor", "width": 32, "height": 32}},
               "output": "out", "audio": )" +
            audio + "}";
        const Result r =
            run({graph(text), "--to", std::to_string(to), "-o", (dir_ / "f.mp4").string()});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        return decodeSound(dir_ / "f.mp4");
    }
};

// The music's level, in dB against its own, over stretches of 0.1 s around a time.
struct Level {
    double at;
    double decibels;
};

struct DuckCase {
    const char* name;
    std::string audio;
    std::vector<Level> music;
};

void PrintTo(const DuckCase& c, std::ostream* out) {
    *out << c.name;
}

// The voice plays from 1 s to 2 s; after it the duck holds 0.25 s, then rises over the release.
const DuckCase kDucks[] = {
    {"TwelveDecibels",
     R"([{"path": "music.wav", "duck": {"under": ["voice"], "level": -12, "attack": 0.1,
                                          "release": 0.4}},
         {"path": "voice.wav", "name": "voice", "start": 1}])",
     {{0.5, 0}, {1.5, -12}, {1.9, -12}, {2.2, -12}, {2.45, -6}, {2.8, 0}}},
    // The voice listed first, its name given alone; halfway through the attack, half the fall.
    {"SixDecibelsUnderATrackListedBefore",
     R"([{"path": "voice.wav", "name": "v", "start": 1},
         {"path": "music.wav", "duck": {"under": "v", "level": -6, "attack": 0.4}}])",
     {{0.5, 0}, {1.2, -3}, {1.6, -6}, {2.2, -6}, {2.9, 0}}},
    // "clips": the tracks that are the sound of a clip; the plain sound file of the voice is
    // not among them.
    {"UnderTheSoundOfAClip",
     R"([{"path": "music.wav", "duck": {"under": "clips", "level": -12, "attack": 0.1,
                                          "release": 0.4}},
         {"path": "clip.mp4", "start": 1}])",
     {{0.5, 0}, {1.5, -12}, {2.2, -12}, {2.45, -6}, {2.8, 0}}},
    // Without attack or release the level steps.
    {"AtOnce",
     R"([{"path": "music.wav", "duck": {"under": ["voice"], "level": -20, "attack": 0,
                                          "release": 0}},
         {"path": "voice.wav", "name": "voice", "start": 1}])",
     {{0.9, 0}, {1.1, -20}, {2.2, -20}, {2.4, 0}}},
};

class DuckTest : public SoundEffectsTest, public ::testing::WithParamInterface<DuckCase> {};

TEST_P(DuckTest, TheMusicFallsByTheLevelAndRisesAfter) {
    const std::optional<Sound> sound = render(GetParam().audio);
    ASSERT_TRUE(sound);
    for (const Level& level : GetParam().music) {
        const double found =
            decibels(toneAmplitude(*sound, 440, level.at - 0.05, level.at + 0.05) / 0.5);
        EXPECT_NEAR(found, level.decibels, 1.0) << "the music at " << level.at << " s";
    }
    // The voice keeps its own level.
    EXPECT_NEAR(toneAmplitude(*sound, 1000, 1.4, 1.5), 0.3, 0.01);
}

INSTANTIATE_TEST_SUITE_P(Audio, DuckTest, ::testing::ValuesIn(kDucks),
                         [](const auto& test) { return std::string(test.param.name); });

// "clips" with no track of a clip's sound: the music plays as it is, and a warning says why.
TEST_F(SoundEffectsTest, ADuckUnderClipsWithoutOneWarns) {
    const std::string text =
        R"({"nodes": {"out": {"type": "VOColor", "width": 32, "height": 32}}, "output": "out",
           "audio": [{"path": "music.wav", "duck": {"under": "clips"}},
                     {"path": "voice.wav", "start": 1}]})";
    const Result r = run({graph(text), "--to", "2", "-o", (dir_ / "f.mp4").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("g.json: warning: audio track 1, key \"duck\", \"under\": no "
                                 "other track is the sound of a clip"));
    const std::optional<Sound> sound = decodeSound(dir_ / "f.mp4");
    ASSERT_TRUE(sound);
    EXPECT_NEAR(toneAmplitude(*sound, 440, 1.4, 1.5), 0.5, 0.01);
}

// Two pieces of music, the second cross-faded over 1 s into the end of the first (at 2 s): at
// the quarter and the middle of the cross-fade, the gains of quarter sines, the sum of their
// powers 1.
TEST_F(SoundEffectsTest, ACrossfadeHasBothTracksAtTheirGains) {
    const std::optional<Sound> sound =
        render(R"([{"path": "music.wav", "out": 2}, {"path": "other.wav", "crossfade": 1}])");
    ASSERT_TRUE(sound);
    struct Gains {
        double at, first, second;
    };
    const Gains kGains[] = {
        {0.5, 1, 0},
        {1.25, std::cos(M_PI / 8), std::sin(M_PI / 8)},  // 0.924 and 0.383
        {1.5, std::sqrt(0.5), std::sqrt(0.5)},
        {2.5, 0, 1},
    };
    for (const Gains& gains : kGains) {
        EXPECT_NEAR(toneAmplitude(*sound, 440, gains.at - 0.05, gains.at + 0.05), 0.5 * gains.first,
                    0.01)
            << "the first track at " << gains.at << " s";
        EXPECT_NEAR(toneAmplitude(*sound, 700, gains.at - 0.05, gains.at + 0.05),
                    0.5 * gains.second, 0.01)
            << "the second track at " << gains.at << " s";
    }
}

struct NormalizeCase {
    const char* name;
    std::string audio;
    double target;
};

void PrintTo(const NormalizeCase& c, std::ostream* out) {
    *out << c.name;
}

const NormalizeCase kNormalized[] = {
    // A sine at -6 dBFS (about -6 LUFS) brought down.
    {"LoudMusicDown", R"({"normalize": -16, "tracks": [{"path": "music.wav"}]})", -16},
    // A sine at -40 dBFS brought up.
    {"QuietMusicUp", R"({"normalize": -23, "tracks": [{"path": "quiet.wav"}]})", -23},
    // A mix that changes: music ducked under a voice, measured as the whole mix.
    {"ADuckedMix",
     R"({"normalize": -14, "tracks": [
         {"path": "music.wav", "duck": {"under": "voice", "level": -10}},
         {"path": "voice.wav", "name": "voice", "start": 1}]})",
     -14},
};

class NormalizeTest : public SoundEffectsTest,
                      public ::testing::WithParamInterface<NormalizeCase> {};

TEST_P(NormalizeTest, TheFilmHasTheLoudnessAskedFor) {
    const std::optional<Sound> sound = render(GetParam().audio);
    ASSERT_TRUE(sound);
    const std::optional<double> loudness = loudnessOf(*sound);
    ASSERT_TRUE(loudness);
    EXPECT_NEAR(*loudness, GetParam().target, 1.0);
}

INSTANTIATE_TEST_SUITE_P(Audio, NormalizeTest, ::testing::ValuesIn(kNormalized),
                         [](const auto& test) { return std::string(test.param.name); });

// What "normalize" cannot do is said in a warning, with the video written: a mix too quiet to
// measure is left as it is, and samples that the gain takes past -1 dBFS are counted as the
// limiter lowers them. The clicks are at full scale: raised by 1 dB, each is limited on both
// channels, and the film's loudest sample stays under full scale.
struct NormalizeWarningCase {
    const char* name;
    SoundSpec sound;
    double target;
    const char* warning;  // after "g.json: warning: "
};

void PrintTo(const NormalizeWarningCase& c, std::ostream* out) {
    *out << c.name;
}

SoundSpec clicks() {
    SoundSpec spec = tone(440, 0.5, 3);
    spec.clicks = {0.5, 1.5};
    return spec;
}

const NormalizeWarningCase kNormalizeWarnings[] = {
    {"Silence", tone(440, 0, 3), -16,
     R"(the mix is too quiet to measure (no 400 ms of it reaches -70 LUFS), so it is not brought )"
     R"(to "normalize"'s -16 LUFS)"},
    {"ClicksLimited", clicks(), -5,
     R"(brought to -5 LUFS ("normalize"), 4 samples of the mix went past -1 dBFS and were )"
     R"(limited, not clipped)"},
};

class NormalizeWarningTest : public SoundEffectsTest,
                             public ::testing::WithParamInterface<NormalizeWarningCase> {};

TEST_P(NormalizeWarningTest, WarnsAndWritesTheVideo) {
    ASSERT_TRUE(writeSound(dir_ / "s.wav", GetParam().sound));
    const std::string text =
        R"({"nodes": {"out": {"type": "VOColor", "width": 32, "height": 32}}, "output": "out",
           "audio": {"normalize": )" +
        std::to_string(GetParam().target) + R"(, "tracks": [{"path": "s.wav"}]}})";
    const Result r = run({graph(text), "--to", "2", "-o", (dir_ / "f.mp4").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("g.json: warning: " + std::string(GetParam().warning)));
    const std::optional<Sound> sound = decodeSound(dir_ / "f.mp4");
    ASSERT_TRUE(sound);
    EXPECT_LT(sound->loudest(), 0.99f);  // the encoder may overshoot the ceiling a little
}

INSTANTIATE_TEST_SUITE_P(Audio, NormalizeWarningTest, ::testing::ValuesIn(kNormalizeWarnings),
                         [](const auto& test) { return std::string(test.param.name); });

// Bad ducks, cross-fades and loudness targets are refused when the graph is loaded, with their
// place: exit status 2 and nothing written.
struct BadCase {
    const char* name;
    std::string audio;
    std::string message;  // after "g.json: error: "
};

void PrintTo(const BadCase& c, std::ostream* out) {
    *out << c.name;
}

const BadCase kBadCases[] = {
    {"DuckLevelAboveZero",
     R"([{"path": "music.wav", "duck": {"under": "v", "level": 6}}, {"path": "voice.wav", "name": "v"}])",
     R"(audio track 1, key "duck", "level": expected a level in dB from -60 to 0, got 6)"},
    {"DuckLevelZero",
     R"([{"path": "music.wav", "duck": {"under": "v", "level": 0}}, {"path": "voice.wav", "name": "v"}])",
     R"(audio track 1, key "duck", "level": a level of 0 dB does not lower the track)"},
    {"DuckLevelTooDeep",
     R"([{"path": "music.wav", "duck": {"under": "v", "level": -100}}, {"path": "voice.wav", "name": "v"}])",
     R"(audio track 1, key "duck", "level": expected a level in dB from -60 to 0, got -100)"},
    {"DuckAttackNegative",
     R"([{"path": "music.wav", "duck": {"under": "v", "attack": -1}}, {"path": "voice.wav", "name": "v"}])",
     R"(audio track 1, key "duck", "attack": expected a number of seconds from 0 to 10, got -1)"},
    {"DuckWithoutUnder", R"([{"path": "music.wav", "duck": {"level": -12}}])",
     R"(audio track 1, key "duck": expected {"under": [TRACK NAME, ...])"},
    {"DuckUnknownKey",
     R"([{"path": "music.wav", "duck": {"under": "v", "levle": -3}}, {"path": "voice.wav", "name": "v"}])",
     R"(audio track 1, key "duck", "levle": unknown key "levle" in a duck (did you mean "level"?))"},
    {"DuckUnderAnUnknownName",
     R"([{"path": "music.wav", "duck": {"under": "vioce"}}, {"path": "voice.wav", "name": "voice"}])",
     R"(audio track 1, key "duck", "under": no track has the "name" "vioce" (did you mean )"
     R"("voice"?))"},
    {"DuckUnderItself", R"([{"path": "music.wav", "name": "m", "duck": {"under": "m"}}])",
     R"(audio track 1, key "duck", "under": "m" is this track's own name)"},
    {"NamedClips", R"([{"path": "voice.wav", "name": "clips"}])",
     R"(audio track 1, key "name": a track is not named "clips")"},
    {"NameTwice", R"([{"path": "music.wav", "name": "a"}, {"path": "voice.wav", "name": "a"}])",
     R"(audio track 2, key "name": "a" is the name of audio track 1 too)"},
    {"CrossfadeOnTheFirstTrack", R"([{"path": "music.wav", "crossfade": 1}])",
     R"(audio track 1, key "crossfade": the first track has no track before it)"},
    {"CrossfadeWithAStart",
     R"([{"path": "music.wav"}, {"path": "other.wav", "start": 1, "crossfade": 1}])",
     R"(audio track 2, key "crossfade": a cross-faded track has no "start")"},
    {"CrossfadeAfterAFadeOut",
     R"([{"path": "music.wav", "fade-out": 1}, {"path": "other.wav", "crossfade": 1}])",
     R"(audio track 2, key "crossfade": audio track 1 has a "fade-out")"},
    {"CrossfadeLongerThanTheTrackBefore",
     R"([{"path": "voice.wav"}, {"path": "other.wav", "crossfade": 2}])",
     R"(audio track 2, key "crossfade": 2 s is longer than audio track 1 (1 s))"},
    {"CrossfadeLongerThanItsTrack",
     R"([{"path": "music.wav"}, {"path": "other.wav", "out": 1.5, "crossfade": 2}])",
     R"(audio track 2, key "crossfade": 2 s is longer than this track (1.5 s))"},
    {"CrossfadeNotPositive", R"([{"path": "music.wav"}, {"path": "other.wav", "crossfade": 0}])",
     R"(audio track 2, key "crossfade": expected a number of seconds above 0, got 0)"},
    {"NormalizeTooLoud", R"({"normalize": 0, "tracks": [{"path": "music.wav"}]})",
     R"("audio", key "normalize": expected a loudness in LUFS (-16 for the web, -23 for )"
     R"(broadcast) from -60 to -5, got 0)"},
    {"NormalizeNotANumber", R"({"normalize": "-16", "tracks": [{"path": "music.wav"}]})",
     R"("audio", key "normalize": expected a loudness in LUFS)"},
    {"TracksNotAnArray", R"({"normalize": -16, "tracks": {"path": "music.wav"}})",
     R"("audio", key "tracks": expected an array of tracks such as [{"path": "music.mp3"}], )"
     R"(got an object)"},
    {"UnknownAudioKey", R"({"normalise": -16, "tracks": []})",
     R"("audio", key "normalise": unknown key "normalise" in "audio" (did you mean )"
     R"("normalize"?))"},
};

class BadSoundEffectTest : public SoundEffectsTest,
                           public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadSoundEffectTest, IsRefusedWhenTheGraphIsLoaded) {
    const std::string text =
        R"({"nodes": {"out": {"type": "VOColor", "width": 32, "height": 32}}, "output": "out",
           "audio": )" +
        GetParam().audio + "}";
    const Result r = run({graph(text), "--to", "1", "-o", (dir_ / "f.mp4").string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("g.json: error: " + GetParam().message));
    EXPECT_FALSE(fs::exists(dir_ / "f.mp4"));
}

INSTANTIATE_TEST_SUITE_P(Audio, BadSoundEffectTest, ::testing::ValuesIn(kBadCases),
                         [](const auto& test) { return std::string(test.param.name); });

// The meter against the EBU's test tones for loudness meters (1 kHz sines on both channels,
// stretches of the levels given in dBFS): integrated loudness within 0.1 LU.
struct MeterCase {
    const char* name;
    std::vector<std::pair<double, double>> stretches;  // seconds, dBFS
    double loudness;
};

void PrintTo(const MeterCase& c, std::ostream* out) {
    *out << c.name;
}

const MeterCase kMeterCases[] = {
    {"Minus23", {{20, -23}}, -23},
    {"Minus33", {{20, -33}}, -33},
    // The relative gate leaves out the quieter stretches, the absolute gate the -72 dBFS ones.
    {"RelativeGate", {{10, -36}, {60, -23}, {10, -36}}, -23},
    {"AbsoluteGate", {{10, -72}, {10, -36}, {60, -23}, {10, -36}, {10, -72}}, -23},
    {"Steps", {{20, -26}, {20.1, -20}, {20, -26}}, -23},
};

class LoudnessMeterTest : public ::testing::TestWithParam<MeterCase> {};

TEST_P(LoudnessMeterTest, MeasuresTheTestTones) {
    std::vector<float> samples;
    for (const auto& [seconds, dbfs] : GetParam().stretches) {
        const double amplitude = std::pow(10.0, dbfs / 20);
        const auto count = static_cast<size_t>(std::llround(seconds * kRate));
        for (size_t i = 0; i < count; ++i) {
            samples.push_back(static_cast<float>(
                amplitude *
                std::sin(2 * M_PI * 1000 * static_cast<double>(samples.size()) / kRate)));
        }
    }
    LoudnessMeter meter(kRate);
    // In pieces of odd lengths, as the mixer gives them.
    for (size_t at = 0; at < samples.size(); at += 4999) {
        const size_t count = std::min<size_t>(4999, samples.size() - at);
        meter.add(samples.data() + at, samples.data() + at, count);
    }
    const std::optional<double> loudness = meter.integrated();
    ASSERT_TRUE(loudness);
    EXPECT_NEAR(*loudness, GetParam().loudness, 0.1);
}

INSTANTIATE_TEST_SUITE_P(Audio, LoudnessMeterTest, ::testing::ValuesIn(kMeterCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(LoudnessMeter, SilenceAndLessThanABlockHaveNoLoudness) {
    const std::vector<float> silence(kRate, 0.0f);
    const std::vector<float> loud(kRate * 3 / 10, 0.5f);  // 300 ms
    for (const std::vector<float>* samples : {&silence, &loud}) {
        LoudnessMeter meter(kRate);
        meter.add(samples->data(), samples->data(), samples->size());
        EXPECT_FALSE(meter.integrated());
    }
}

// The limiter lets a signal within the ceiling through unchanged, only delayed; a peak past it
// comes out at the ceiling, the gain coming down over the look-ahead before it without a step
// and going back up over the release after. Pushed and pulled in pieces, as the mixer does.
TEST(PeakLimiter, LowersPeaksSmoothlyAndLeavesTheRest) {
    constexpr float kCeiling = 0.9f;
    constexpr size_t kAhead = 240, kSpike = 5000;
    std::vector<float> in(48000);
    for (size_t i = 0; i < in.size(); ++i) {
        in[i] = static_cast<float>(0.3 * std::sin(2 * M_PI * 440 * double(i) / kRate));
    }
    in[kSpike] = 3.0f;
    PeakLimiter limiter(kCeiling, kAhead, 1.0 - std::exp(-1.0 / (0.05 * kRate)));
    std::vector<float> out(in.size() - limiter.delay()), right(out.size());
    size_t pulled = 0;
    for (size_t at = 0; at < in.size(); at += 997) {
        const size_t count = std::min<size_t>(997, in.size() - at);
        limiter.push(in.data() + at, in.data() + at, count);
        const size_t ready = limiter.ready();
        limiter.pull(out.data() + pulled, right.data() + pulled, ready);
        pulled += ready;
    }
    ASSERT_EQ(pulled, out.size());
    EXPECT_EQ(limiter.limited(), 2u);  // the spike, on both channels
    // The steepest the gain may fall: from 1 to the spike's 0.3 over the look-ahead.
    const double steepest = (1.0 - kCeiling / 3.0) / kAhead + 1e-6;
    double previousGain = 1.0;
    size_t previous = 0;
    for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_LE(std::fabs(out[i]), kCeiling + 1e-6f) << i;
        if (i + kAhead <= kSpike) {
            ASSERT_EQ(out[i], in[i]) << "untouched before the look-ahead, at " << i;
        }
        if (std::fabs(in[i]) > 0.05f) {
            const double gain = out[i] / in[i];
            EXPECT_NEAR(gain, previousGain, steepest * double(i - previous) + 1e-5)
                << "a step in the gain at " << i;
            previousGain = gain;
            previous = i;
        }
    }
    EXPECT_NEAR(out[kSpike], kCeiling, 1e-5);
    EXPECT_NEAR(out[kSpike + 20000] / in[kSpike + 20000], 1.0, 1e-3) << "released";
}

}  // namespace
}  // namespace render_test
