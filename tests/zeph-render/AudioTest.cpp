// The sound of video files: the graph's "audio" tracks, made here as sine and click files with
// FFmpeg's libraries, mixed by zeph-render and read back the way a player plays them.
#include <gmock/gmock.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <thread>

#include "RenderSupport.h"
#include "SoundFiles.h"
#include "VideoDecoder.h"

#if !defined(_WIN32)
#include <sys/resource.h>  // wait4: the peak memory of a render
#include <sys/wait.h>      // the interrupted render: a signal to a child process
#endif

namespace render_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr int kRate = 48000;
// --to 2 at 25 frames a second: 51 frames, 2.04 s of video.
constexpr double kVideo = 51 / 25.0;
const int64_t kVideoSamples = 97920;
// The encoders are lossy: a click's loudest sample may move a little; none moved in the runs
// made, this allows for other builds of FFmpeg.
constexpr int64_t kClickTolerance = 2;
// A full-scale sine's root mean square is its amplitude / sqrt(2); AAC and Opus keep it within
// a few per cent.
constexpr double kLevelTolerance = 0.02;
constexpr double kFull = 0.35355;  // the level of music() and sine.wav: 0.5 / sqrt(2)

std::string graphWithSound(const std::string& audio) {
    return R"({"nodes": {"out": {"type": "VOColor", "width": 64, "height": 48, "red": 90}},
               "output": "out", "audio": )" +
           audio + "}";
}

// 3 s of a sine of amplitude 0.5 (level 0.354) with a click at 1 s.
SoundSpec music() {
    SoundSpec spec;
    spec.seconds = 3;
    spec.clicks = {1.0};
    return spec;
}

class SoundTest : public ScratchTest {
protected:
    // Renders the graph with `audio` (0 to 2 s, `args` added) into `file` and reads its sound.
    std::optional<Sound> render(const std::string& audio, const std::string& file = "f.mp4",
                                std::vector<std::string> args = {}) {
        std::vector<std::string> all{graph(graphWithSound(audio)), "--to", "2", "-o",
                                     (dir_ / file).string()};
        all.insert(all.end(), args.begin(), args.end());
        last_ = run(all);
        EXPECT_EQ(last_.status, 0) << last_.err;
        return decodeSound(dir_ / file);
    }
    Result last_;
};

struct ContainerCase {
    const char* name;
    const char* file;
    const char* codec;
    bool statesLength;  // the container states the sound stream's length
};

void PrintTo(const ContainerCase& c, std::ostream* out) {
    *out << c.name;
}

const ContainerCase kContainers[] = {
    {"Mp4IsAac", "f.mp4", "aac", true},
    {"MovIsAac", "f.mov", "aac", true},
    {"MkvIsAac", "f.mkv", "aac", false},
    {"WebmIsOpus", "f.webm", "opus", false},
};

class SoundContainerTest : public SoundTest, public ::testing::WithParamInterface<ContainerCase> {
protected:
    // The music from 0.25 s, faded in over 0.5 s and out over 0.5 s: it goes on past the
    // video's end, so the fade-out ends there, at 2.04 s.
    std::optional<Sound> renderMusic() {
        EXPECT_TRUE(writeSound(dir_ / "music.wav", music()));
        return render(R"([{"path": "music.wav", "start": 0.25, "fade-in": 0.5, "fade-out": 0.5}])",
                      GetParam().file);
    }
};

// The sound is cut to the video's length: the container says 2.04 s where it states lengths,
// and what decodes lasts that long, up to the rest of the encoder's last frame (1024 samples for
// AAC, which the decoders give whole).
TEST_P(SoundContainerTest, TheSoundLastsAsLongAsTheVideo) {
    const std::optional<Sound> sound = renderMusic();
    ASSERT_TRUE(sound);
    EXPECT_EQ(sound->codec, GetParam().codec);
    EXPECT_EQ(sound->rate, kRate);
    EXPECT_EQ(sound->channels, 2);
    if (GetParam().statesLength) {
        EXPECT_NEAR(sound->streamDuration, kVideo, 1.0 / kRate);
    }
    EXPECT_GE(sound->decoded, kVideoSamples);
    EXPECT_LT(sound->decoded, kVideoSamples + 1024);
    EXPECT_EQ(last_.err, "");
}

TEST_P(SoundContainerTest, TheFadesRiseAndFall) {
    const std::optional<Sound> sound = renderMusic();
    ASSERT_TRUE(sound);
    const double full = kFull;
    EXPECT_LT(sound->rms(0.0, 0.24), 0.005) << "silence before the track's start";
    EXPECT_NEAR(sound->rms(0.49, 0.51), full / 2, kLevelTolerance) << "halfway into the fade-in";
    EXPECT_NEAR(sound->rms(0.8, 1.2), full, kLevelTolerance) << "between the fades";
    EXPECT_NEAR(sound->rms(1.78, 1.80), full / 2, kLevelTolerance)
        << "halfway through the fade-out, which ends at the video's end";
    EXPECT_LT(sound->rms(2.03, kVideo), 0.01) << "the video's last 10 ms";
}

// The file's click at 1 s plays at 1.25 s: sample 60000 of the video.
TEST_P(SoundContainerTest, AClickLandsOnItsSample) {
    const std::optional<Sound> sound = renderMusic();
    ASSERT_TRUE(sound);
    EXPECT_NEAR(static_cast<double>(sound->peak(1.1, 1.4)), 60000.0, kClickTolerance);
}

INSTANTIATE_TEST_SUITE_P(Audio, SoundContainerTest, ::testing::ValuesIn(kContainers),
                         [](const auto& test) { return std::string(test.param.name); });

// Where a click of each kind of source lands: the track's "start" and "in", the range's
// --from, a resampled mono file, an MP3 (whose encoder delay the decoder takes off) and the
// sound of a clip.
struct SyncCase {
    const char* name;
    const char* file;
    SoundSpec spec;
    std::string track;  // the keys after "path"
    std::vector<std::string> args;
    int64_t sample;  // where the click lands in the video
};

void PrintTo(const SyncCase& c, std::ostream* out) {
    *out << c.name;
}

// A quiet sine under the click: a lossy source (MP3, AAC) smears the click, and the sine added
// to the smear must not move its loudest sample.
SoundSpec withClickAt(double seconds, int rate = kRate, int channels = 2,
                      bool withPictures = false) {
    SoundSpec spec;
    spec.amplitude = 0.1;
    spec.rate = rate;
    spec.channels = channels;
    spec.clicks = {seconds};
    spec.withPictures = withPictures;
    return spec;
}

const SyncCase kSyncCases[] = {
    {"StartAndIn", "a.wav", withClickAt(1.0), R"("start": 0.5, "in": 0.25)", {}, 60000},
    {"FromMovesTheVideosStart",
     "a.wav",
     withClickAt(1.0),
     R"("start": 0.25)",
     {"--from", "1"},
     12000},
    {"Mono44100IsResampled",
     "a.wav",
     withClickAt(0.5, 44100, 1),
     R"("start": 1, "in": 0.25)",
     {},
     60000},
    {"Mp3", "a.mp3", withClickAt(1.0), R"("start": 0.25)", {}, 60000},
    {"Mp3SoughtInto", "a.mp3", withClickAt(1.0), R"("start": 0.75, "in": 0.5)", {}, 60000},
    {"SoundOfAClip", "clip.mp4", withClickAt(1.0, kRate, 2, true), R"("start": 0.25)", {}, 60000},
    {"SoundOfAClipSoughtInto",
     "clip.mp4",
     withClickAt(1.0, kRate, 2, true),
     R"("start": 0.75, "in": 0.5)",
     {},
     60000},
};

class SoundSyncTest : public SoundTest, public ::testing::WithParamInterface<SyncCase> {};

TEST_P(SoundSyncTest, TheClickLandsOnItsSample) {
    const SyncCase& c = GetParam();
    ASSERT_TRUE(writeSound(dir_ / c.file, c.spec));
    const std::optional<Sound> sound =
        render(R"([{"path": ")" + std::string(c.file) + R"(", )" + c.track + "}]", "f.mp4", c.args);
    ASSERT_TRUE(sound);
    const double at = static_cast<double>(c.sample) / kRate;
    EXPECT_NEAR(static_cast<double>(sound->peak(at - 0.1, at + 0.1)), double(c.sample),
                kClickTolerance);
    // Both channels: a mono file is heard on both sides.
    EXPECT_GT(sound->right[static_cast<size_t>(c.sample)], 0.5f);
}

INSTANTIATE_TEST_SUITE_P(Audio, SoundSyncTest, ::testing::ValuesIn(kSyncCases),
                         [](const auto& test) { return std::string(test.param.name); });

// The level of the mix over stretches of the video: volumes, keyframes, several tracks, a
// track's own end and the clipping of a mix past full scale.
struct LevelCase {
    const char* name;
    // "sine.wav" is 3 s of a sine of amplitude 0.5; "mono.wav" and "six.wav" the same sine on
    // one and on six channels (5.1).
    std::string audio;
    struct Stretch {
        double from, to, rms;
        double tolerance = kLevelTolerance;
    };
    std::vector<Stretch> levels;
    double loudest = 1.0;  // no sample louder (AAC overshoots full scale by a few per cent)
};

void PrintTo(const LevelCase& c, std::ostream* out) {
    *out << c.name;
}

const LevelCase kLevelCases[] = {
    // The same sine twice, in step: their volumes add. The second one's volume drops to 0 at
    // 1 s ("hold": a step, not a slope).
    {"TracksAddAndTheVolumeMoves",
     R"([{"path": "sine.wav", "volume": 0.6},
         {"path": "sine.wav", "volume": {"keyframes": [[0, 0.4], [1, 0, "hold"]]}}])",
     {{0.1, 0.9, kFull}, {1.1, 1.9, 0.6 * kFull}}},
    // "out" ends the track at 1 s of its file, its fade-out with it; then silence.
    {"AShortTrackFadesAtItsOwnEnd",
     R"([{"path": "sine.wav", "out": 1, "fade-out": 0.5}])",
     {{0.1, 0.45, kFull}, {0.74, 0.76, kFull / 2}, {1.01, 2.0, 0.0}}},
    {"ALateTrackStartsLate",
     R"([{"path": "sine.wav", "start": 1.5}])",
     {{0.0, 1.49, 0.0}, {1.55, 2.0, kFull}}},
    // A mono file plays at its own level on both sides.
    {"MonoPlaysAtItsLevelOnBothSides", R"([{"path": "mono.wav"}])", {{0.1, 1.9, kFull}}},
    // 5.1 mixed down to stereo: front, centre and side channels add up, scaled back to full
    // scale (unscaled, 2.4 times as loud, clipped).
    {"SixChannelsAreMixedDownWithinFullScale", R"([{"path": "six.wav"}])", {{0.1, 1.9, kFull}}},
    // A sine of amplitude 2 clipped to -1 ... 1: its level is 0.884 (AAC keeps 0.82 of it,
    // the highest harmonics of the corners cut), not 1.414, and no sample reaches 2.
    {"AMixPastFullScaleIsClipped",
     R"([{"path": "sine.wav", "volume": 4}])",
     {{0.1, 1.9, 0.85, 0.05}},
     1.1},
};

class SoundLevelTest : public SoundTest, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(SoundLevelTest, TheMixHasItsLevels) {
    SoundSpec sine;
    sine.seconds = 3;
    ASSERT_TRUE(writeSound(dir_ / "sine.wav", sine));
    sine.channels = 1;
    ASSERT_TRUE(writeSound(dir_ / "mono.wav", sine));
    sine.channels = 6;
    ASSERT_TRUE(writeSound(dir_ / "six.wav", sine));
    const std::optional<Sound> sound = render(GetParam().audio);
    ASSERT_TRUE(sound);
    for (const LevelCase::Stretch& stretch : GetParam().levels) {
        EXPECT_NEAR(sound->rms(stretch.from, stretch.to), stretch.rms, stretch.tolerance)
            << stretch.from << " to " << stretch.to << " s";
    }
    EXPECT_LT(sound->loudest(), GetParam().loudest);
}

INSTANTIATE_TEST_SUITE_P(Audio, SoundLevelTest, ::testing::ValuesIn(kLevelCases),
                         [](const auto& test) { return std::string(test.param.name); });

// Bad tracks are refused when the graph is loaded, before anything is rendered: exit status 2,
// a message naming the file, the track and the key, and no video written. "music.wav" is 3 s of
// sound, "pictures.mp4" a clip without sound, "text.mp3" a text file, "cut.wav" the first 30
// bytes of a WAV file and "cut.mp4" the first half of a clip (its index is at the end).
struct BadTrackCase {
    const char* name;
    std::string audio;
    std::string message;  // after "g.json: error: "; {dir} is the scratch folder
};

void PrintTo(const BadTrackCase& c, std::ostream* out) {
    *out << c.name;
}

const BadTrackCase kBadTracks[] = {
    {"MissingFile", R"([{"path": "none.wav"}])",
     R"(audio track 1, key "path": "{dir}/none.wav": there is no such file)"},
    {"Folder", R"([{"path": "."}])",
     R"(audio track 1, key "path": "{dir}/." is not a regular file)"},
    {"NoAudioStream", R"([{"path": "pictures.mp4"}])",
     R"(audio track 1, key "path": "{dir}/pictures.mp4" has no audio stream: the clip has )"
     R"(pictures but no sound)"},
    {"NotSound", R"([{"path": "text.mp3"}])",
     R"(audio track 1, key "path": "{dir}/text.mp3" is not a sound or video file that FFmpeg )"
     R"(reads, or it is cut short)"},
    {"WavCutInItsHeader", R"([{"path": "cut.wav"}])",
     R"(audio track 1, key "path": "{dir}/cut.wav" is not a sound or video file)"},
    {"ClipCutShort", R"([{"path": "cut.mp4"}])",
     R"(audio track 1, key "path": "{dir}/cut.mp4" is not a sound or video file)"},
    // A valid file of more channels than FFmpeg has layouts for: not damaged, not mixed.
    {"ChannelsWithoutALayout", R"([{"path": "wide.wav"}])",
     R"(audio track 1, key "path": "{dir}/wide.wav" holds sound in 255 channels with no layout )"
     R"(saying which is which, and FFmpeg names none for so many (it has layouts of up to 24 )"
     R"(channels): zeph-render cannot mix it down to two channels)"},
    {"TheSecondTrack", R"([{"path": "music.wav"}, {"path": "none.wav"}])",
     R"(audio track 2, key "path": "{dir}/none.wav": there is no such file)"},
    {"AudioNotAnArray", R"({"path": "music.wav"})",
     R"("audio" must be an array of tracks such as [{"path": "music.mp3"}], not an object)"},
    {"TrackNotAnObject", R"(["music.wav"])",
     R"(audio track 1: a track must be an object with a "path", not the string "music.wav")"},
    {"NoPath", R"([{"start": 1}])", R"(audio track 1: the track has no "path")"},
    {"PathNotAString", R"([{"path": 5}])",
     R"(audio track 1, key "path": expected the path of a sound file or clip (a string), got 5)"},
    {"StartAString", R"([{"path": "music.wav", "start": "0"}])",
     R"(audio track 1, key "start": expected a number of seconds from 0 up, got the string "0")"},
    {"NegativeFade", R"([{"path": "music.wav", "fade-out": -1}])",
     R"(audio track 1, key "fade-out": expected a number of seconds from 0 up, got -1)"},
    {"UnknownKey", R"([{"path": "music.wav", "fadein": 1}])",
     R"(audio track 1, key "fadein": unknown key "fadein" in an audio track (did you mean )"
     R"("fade-in"?))"},
    {"OutNotAfterIn", R"([{"path": "music.wav", "in": 2, "out": 1}])",
     R"(audio track 1, key "out": 1 does not come after "in" (2))"},
    {"InPastTheEnd", R"([{"path": "music.wav", "in": 5}])",
     R"(audio track 1, key "in": 5 s lies at or past the end of "{dir}/music.wav" (3 s))"},
    {"VolumeNegative", R"([{"path": "music.wav", "volume": -1}])",
     R"(audio track 1, key "volume": expected a volume from 0 up (1 keeps the file's level) or )"
     R"({"keyframes": [[TIME, VOLUME], ...]}, got -1)"},
    {"VolumeKeyframeNegative",
     R"([{"path": "music.wav", "volume": {"keyframes": [[0, 1], [1, -0.5]]}}])",
     R"(audio track 1, key "volume", keyframe 2: a volume is from 0 up (1 keeps the file's )"
     R"(level), got -0.5)"},
    {"VolumeKeyframesOutOfOrder",
     R"([{"path": "music.wav", "volume": {"keyframes": [[1, 1], [1, 0.5]]}}])",
     R"(audio track 1, key "volume", keyframe 2: the time 1 does not come after the time of )"
     R"(keyframe 1 (1); the times must increase)"},
};

// A 16-bit PCM WAV file of `channels` channels at 8 kHz, its plain header giving no layout,
// 100 samples of silence a channel.
std::string wideWav(uint16_t channels) {
    std::string bytes;
    const auto put = [&bytes](uint32_t value, int count) {
        for (int i = 0; i < count; ++i) {
            bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
        }
    };
    const uint32_t data = uint32_t{channels} * 2 * 100;
    bytes += "RIFF";
    put(36 + data, 4);
    bytes += "WAVEfmt ";
    put(16, 4);
    put(1, 2);  // PCM
    put(channels, 2);
    put(8000, 4);
    put(8000 * uint32_t{channels} * 2, 4);
    put(uint32_t{channels} * 2, 2);
    put(16, 2);
    bytes += "data";
    put(data, 4);
    return bytes + std::string(data, '\0');
}

class BadTrackTest : public ScratchTest, public ::testing::WithParamInterface<BadTrackCase> {};

TEST_P(BadTrackTest, IsRefusedWhenTheGraphIsLoaded) {
    const BadTrackCase& c = GetParam();
    ASSERT_TRUE(writeSound(dir_ / "music.wav", music()));
    ASSERT_TRUE(writeSound(dir_ / "clip.mp4", withClickAt(1.0, kRate, 2, true)));
    const std::string clip = readFile(dir_ / "clip.mp4");
    writeFile(dir_ / "cut.mp4", clip.substr(0, clip.size() / 2));
    writeFile(dir_ / "cut.wav", readFile(dir_ / "music.wav").substr(0, 30));
    writeFile(dir_ / "text.mp3", "not a sound\n");
    writeFile(dir_ / "wide.wav", wideWav(255));
    // A clip without sound: zeph-render's own video.
    ASSERT_EQ(
        run({graph(graphWithSound("[]"), "p.json"), "-o", (dir_ / "pictures.mp4").string()}).status,
        0);
    const std::vector<std::string> before = filesIn(dir_);
    const Result r = run({graph(graphWithSound(c.audio)), "-o", (dir_ / "f.mp4").string()});
    EXPECT_EQ(r.status, 2);
    std::string message = "g.json: error: " + c.message;
    if (const size_t at = message.find("{dir}"); at != std::string::npos) {
        message.replace(at, 5, shownQuoted(dir_));
    }
    EXPECT_THAT(r.err, HasSubstr(message));
    std::vector<std::string> expected = before;
    expected.push_back("g.json");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(filesIn(dir_), expected) << "nothing written";
}

INSTANTIATE_TEST_SUITE_P(Audio, BadTrackTest, ::testing::ValuesIn(kBadTracks),
                         [](const auto& test) { return std::string(test.param.name); });

// Outputs that carry no sound: the frames are written with a warning that the tracks are left
// out (a graph is often rendered to frames or a GIF for a look at its pictures); --no-audio
// says so and silences it.
struct SilentOutputCase {
    const char* name;
    std::vector<std::string> args;  // {dir} is the scratch folder
    const char* warning;
};

void PrintTo(const SilentOutputCase& c, std::ostream* out) {
    *out << c.name;
}

const SilentOutputCase kSilentOutputs[] = {
    {"PngFrames", {"-o", "{dir}/f-%d.png"}, "PNG frames carry no sound"},
    {"RawFrameFiles", {"-o", "{dir}/f-%d.rgba", "--format", "rgba"}, "raw frame files carry"},
    {"RawStream", {"-o", "-"}, "a raw stream of frames carries no sound"},
    {"Gif", {"-o", "{dir}/f.gif"}, "a GIF file carries no sound"},
};

class SilentOutputTest : public ScratchTest,
                         public ::testing::WithParamInterface<SilentOutputCase> {
protected:
    Result renderWith(const std::vector<std::string>& more) {
        std::vector<std::string> args{graph(graphWithSound(R"([{"path": "music.wav"}])"))};
        for (std::string arg : GetParam().args) {
            if (const size_t at = arg.find("{dir}"); at != std::string::npos) {
                arg.replace(at, 5, dir_.string());
            }
            args.push_back(arg);
        }
        args.insert(args.end(), more.begin(), more.end());
        return run(args);
    }
};

TEST_P(SilentOutputTest, WarnsThatTheSoundIsLeftOut) {
    ASSERT_TRUE(writeSound(dir_ / "music.wav", music()));
    const Result r = renderWith({});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("g.json: warning: the 1 audio track is left out: " +
                                 std::string(GetParam().warning)));
    EXPECT_THAT(r.err, HasSubstr("--no-audio says to leave it out"));
    EXPECT_GT(filesIn(dir_).size() + r.out.size(), 2u) << "the frames are written";
}

TEST_P(SilentOutputTest, NoAudioLeavesItOutSilently) {
    ASSERT_TRUE(writeSound(dir_ / "music.wav", music()));
    const Result r = renderWith({"--no-audio"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, Not(HasSubstr("audio")));
}

INSTANTIATE_TEST_SUITE_P(Audio, SilentOutputTest, ::testing::ValuesIn(kSilentOutputs),
                         [](const auto& test) { return std::string(test.param.name); });

// --no-audio writes a video without a sound stream, and does not open the tracks' files: a
// missing one is no error then.
TEST_F(SoundTest, NoAudioWritesAVideoWithoutSound) {
    const Result r = run({graph(graphWithSound(R"([{"path": "none.wav"}])")), "--no-audio", "-o",
                          (dir_ / "f.mp4").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::optional<Video> video = decodeVideo(dir_ / "f.mp4");
    ASSERT_TRUE(video);
    EXPECT_EQ(video->frames.size(), 1u);
    EXPECT_FALSE(decodeSound(dir_ / "f.mp4")) << "no sound stream";
}

// What the tool says of tracks that are not heard, or that ask for more than their file holds;
// the video is written.
struct NoteCase {
    const char* name;
    std::string audio;
    std::string warning;  // after "g.json: warning: "; {dir} is the scratch folder
};

void PrintTo(const NoteCase& c, std::ostream* out) {
    *out << c.name;
}

const NoteCase kNotes[] = {
    {"StartsAfterTheVideo", R"([{"path": "music.wav", "start": 10}])",
     "audio track 1: it starts at 10 s, not before the video's end (2.04 s), so it is not "
     "heard"},
    {"OutPastTheFilesEnd", R"([{"path": "music.wav", "out": 5}])",
     R"(audio track 1, key "out": 5 s lies past the end of "{dir}/music.wav" (3 s); the track )"
     "stops with the file"},
};

class SoundNoteTest : public SoundTest, public ::testing::WithParamInterface<NoteCase> {};

TEST_P(SoundNoteTest, WarnsAndWritesTheVideo) {
    ASSERT_TRUE(writeSound(dir_ / "music.wav", music()));
    const std::optional<Sound> sound = render(GetParam().audio);
    EXPECT_TRUE(sound);
    std::string warning = "g.json: warning: " + GetParam().warning;
    if (const size_t at = warning.find("{dir}"); at != std::string::npos) {
        warning.replace(at, 5, shownQuoted(dir_));
    }
    EXPECT_THAT(last_.err, HasSubstr(warning));
}

INSTANTIATE_TEST_SUITE_P(Audio, SoundNoteTest, ::testing::ValuesIn(kNotes),
                         [](const auto& test) { return std::string(test.param.name); });

// Files damaged after their header: the render goes on with what decodes, and says what it met.
// An MP3 states its length in its first frame (the encoder's Xing header), so one cut in half
// is found short; a stretch of noise in the middle of one is skipped and the sound after it
// plays again.
TEST_F(SoundTest, AnMp3CutInHalfPlaysWhatIsLeftAndSaysSo) {
    SoundSpec sine;
    sine.seconds = 3;
    ASSERT_TRUE(writeSound(dir_ / "whole.mp3", sine));
    const std::string whole = readFile(dir_ / "whole.mp3");
    writeFile(dir_ / "half.mp3", whole.substr(0, whole.size() / 2 + 77));  // inside a frame
    const std::optional<Sound> sound = render(R"([{"path": "half.mp3"}])");
    ASSERT_TRUE(sound);
    EXPECT_THAT(last_.err, HasSubstr("half.mp3\" ends at 1.4"));
    EXPECT_THAT(last_.err, HasSubstr("s the track was to play to; the rest is silent"));
    EXPECT_NEAR(sound->rms(0.2, 1.2), kFull, kLevelTolerance);
    EXPECT_LT(sound->rms(1.6, 2.0), 0.005);
}

TEST_F(SoundTest, NoiseInsideAnMp3IsSkipped) {
    SoundSpec sine;
    sine.seconds = 3;
    ASSERT_TRUE(writeSound(dir_ / "whole.mp3", sine));
    std::string damaged = readFile(dir_ / "whole.mp3");
    for (size_t i = 0; i < 3000; ++i) {
        damaged[damaged.size() / 2 + i] = static_cast<char>(i * 37);
    }
    writeFile(dir_ / "damaged.mp3", damaged);
    const std::optional<Sound> sound = render(R"([{"path": "damaged.mp3"}])");
    ASSERT_TRUE(sound);
    EXPECT_THAT(last_.err, HasSubstr("damaged.mp3\" has "));
    EXPECT_THAT(last_.err, HasSubstr(" damaged packet"));
    EXPECT_NEAR(sound->rms(0.2, 1.2), kFull, kLevelTolerance) << "before the noise";
    EXPECT_NEAR(sound->rms(1.8, 2.0), kFull, kLevelTolerance) << "after it";
}

#if !defined(_WIN32)
// A render stopped with Ctrl+C: the video is finished with the frames so far, and its sound
// ends with them, not at the end that was planned (400 s). (Linux only: SIGINT to a child.)
TEST_F(SoundTest, AStoppedRenderEndsItsSoundWithItsLastFrame) {
    SoundSpec longMusic;
    longMusic.seconds = 60;
    ASSERT_TRUE(writeSound(dir_ / "music.wav", longMusic));
    const std::string g = graph(R"({"nodes": {"out": {"type": "VOColor", "width": 320,
        "height": 180, "red": {"keyframes": [[0, 0], [400, 255]]}}}, "output": "out",
        "audio": [{"path": "music.wav", "fade-out": 2}]})");
    const fs::path film = dir_ / "out" / "film.mp4";
    const pid_t child = startTool({g, "--to", "400", "-j", "2", "-o", film.string()}, dir_ / "err");
    ASSERT_GT(child, 0);
    // Until the film being written holds 64 KiB: its sound is written up to its last frame's
    // time, and a second of sound is some 16 KB, so it holds seconds of frames and sound.
    ASSERT_TRUE(waitUntil([&] { return bytesOf(dir_ / "out", ".partial") >= 65536; }))
        << readFile(dir_ / "err");
    ASSERT_EQ(::kill(child, SIGINT), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130) << readFile(dir_ / "err");
    const std::optional<Video> video = decodeVideo(film);
    const std::optional<Sound> sound = decodeSound(film);
    ASSERT_TRUE(video);
    ASSERT_TRUE(sound);
    ASSERT_GT(video->frames.size(), 0u);
    const auto samples = static_cast<int64_t>(video->frames.size() * kRate / 25);
    EXPECT_NEAR(sound->streamDuration, static_cast<double>(samples) / kRate, 1.0 / kRate);
    EXPECT_GE(static_cast<int64_t>(sound->decoded), samples);
    EXPECT_LT(static_cast<int64_t>(sound->decoded), samples + 1024);
    // The music plays at its level to the last frame: the fade-out planned at 400 s never began.
    const double end = static_cast<double>(samples) / kRate;
    ASSERT_GT(end, 0.5) << "stopped too early to see the level";
    EXPECT_NEAR(sound->rms(end - 0.3, end - 0.02), kFull, kLevelTolerance);
}
#endif

// A WAV file written byte by byte, so that it may hold what FFmpeg's encoders never make: NaN
// and infinite samples, a rate of 2 Hz. `samples` are interleaved; 32-bit float, or 16-bit
// integers when `asFloat` is false.
void writeWav(const fs::path& path, uint32_t rate, uint16_t channels,
              const std::vector<float>& samples, bool asFloat = true) {
    const uint16_t bytes = asFloat ? 4 : 2;
    const auto dataBytes = static_cast<uint32_t>(samples.size() * bytes);
    std::string wav;
    auto put = [&](uint64_t value, int size) {
        for (int i = 0; i < size; ++i) {
            wav.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
        }
    };
    wav += "RIFF";
    put(36 + dataBytes, 4);
    wav += "WAVEfmt ";
    put(16, 4);
    put(asFloat ? 3 : 1, 2);  // IEEE float, or PCM
    put(channels, 2);
    put(rate, 4);
    put(uint64_t{rate} * channels * bytes, 4);
    put(uint64_t{channels} * bytes, 2);
    put(uint64_t{bytes} * 8, 2);
    wav += "data";
    put(dataBytes, 4);
    for (const float sample : samples) {
        if (asFloat) {
            uint32_t bits = 0;
            std::memcpy(&bits, &sample, 4);
            put(bits, 4);
        } else {
            put(static_cast<uint16_t>(static_cast<int16_t>(sample * 32767)), 2);
        }
    }
    writeFile(path, wav);
}

// Samples that are not numbers are silence: one NaN (or an infinite sample) would spread through
// the resampler to its neighbours and stop the AAC encoder, or silence all of an Opus stream.
// Each render is written whole, with the music around them, and says once which track had them.
struct NonFiniteCase {
    const char* name;
    const char* file;
    const char* volume;
};

void PrintTo(const NonFiniteCase& c, std::ostream* out) {
    *out << c.name;
}

const NonFiniteCase kNonFiniteCases[] = {
    {"Mp4", "f.mp4", "1"},   {"Mkv", "f.mkv", "1"},         {"Mov", "f.mov", "1"},
    {"Webm", "f.webm", "1"}, {"SilentTrack", "f.mp4", "0"},
};

class NonFiniteSampleTest : public SoundTest,
                            public ::testing::WithParamInterface<NonFiniteCase> {};

TEST_P(NonFiniteSampleTest, IsSilenceAndSaidOnce) {
    const NonFiniteCase& c = GetParam();
    // 3 s of music()'s sine, a NaN on the left at 0.5 s and +inf on the right at 1.5 s.
    const SoundSpec spec = music();
    std::vector<float> samples;
    for (int64_t n = 0; n < 3 * kRate; ++n) {
        samples.push_back(spec.sampleAt(n));
        samples.push_back(spec.sampleAt(n));
    }
    samples[2 * kRate / 2] = std::nanf("");
    samples[2 * (3 * kRate / 2) + 1] = INFINITY;
    writeWav(dir_ / "nan.wav", kRate, 2, samples);
    const std::optional<Sound> sound =
        render(std::string(R"([{"path": "nan.wav", "volume": )") + c.volume + "}]", c.file);
    ASSERT_TRUE(sound) << last_.err;
    const std::string note = "audio track 1, key \"path\": \"" + shownQuoted(dir_) + "/nan.wav" +
                             "\" has 2 samples that are not numbers (NaN) or are infinite, played "
                             "as silence";
    EXPECT_THAT(last_.err, HasSubstr(note));
    EXPECT_EQ(last_.err.find("not numbers"), last_.err.rfind("not numbers")) << "said once";
    EXPECT_GE(sound->decoded, kVideoSamples);
    EXPECT_LE(sound->loudest(), 1.0f);
    const double level = std::string(c.volume) == "1" ? kFull : 0.0;
    EXPECT_NEAR(sound->rms(0.2, 0.45), level, kLevelTolerance) << "before the NaN";
    EXPECT_NEAR(sound->rms(0.55, 1.45), level, kLevelTolerance) << "between them";
    EXPECT_NEAR(sound->rms(1.55, 2.0), level, kLevelTolerance) << "after the infinite sample";
}

INSTANTIATE_TEST_SUITE_P(Audio, NonFiniteSampleTest, ::testing::ValuesIn(kNonFiniteCases),
                         [](const auto& test) { return std::string(test.param.name); });

#if !defined(_WIN32)
// A file of a low rate is resampled a chunk at a time: at 2 Hz each of its samples makes 24000
// of the mix, and an 8 KB file resampled a packet at once took gigabytes. The render's peak
// memory (its largest resident set, as the system counts it) stays small, well inside a budget
// of 64 MiB beside what the program itself maps.
TEST_F(SoundTest, AFileOfALowRateIsResampledInBoundedMemory) {
    std::vector<float> samples(4096);
    for (size_t n = 0; n < samples.size(); ++n) {
        samples[n] = n % 2 == 0 ? 0.5f : -0.5f;
    }
    writeWav(dir_ / "slow.wav", 2, 1, samples, false);
    // The largest resident set of a render, in KiB. It counts the test's own memory too, which
    // the child had before it ran the tool: the render without sound is the baseline.
    auto peakOf = [&](const std::string& audio, const std::string& film) {
        const std::string g = graph(graphWithSound(audio));
        const pid_t child =
            startTool({g, "--to", "4", "--memory-limit", "64M", "-q", "-o", (dir_ / film).string()},
                      dir_ / ".err");
        EXPECT_GT(child, 0);
        int status = 0;
        struct rusage usage {};
        EXPECT_EQ(::wait4(child, &status, 0, &usage), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << readFile(dir_ / ".err");
        return usage.ru_maxrss;
    };
    const long silent = peakOf("[]", "silent.mp4");
    const long slow = peakOf(R"([{"path": "slow.wav"}])", "f.mp4");
    // Measured: 11 MiB more than without sound; 1.6 GB more before the sound was resampled in
    // chunks.
    EXPECT_LT(slow - silent, 64 * 1024)
        << "peak resident memory: " << slow << " KiB against " << silent << " KiB without sound";
    const std::optional<Sound> sound = decodeSound(dir_ / "f.mp4");
    ASSERT_TRUE(sound);
    EXPECT_GT(sound->rms(0.5, 3.5), 0.1) << "the slow square wave is heard";
}
#endif

}  // namespace
}  // namespace render_test
