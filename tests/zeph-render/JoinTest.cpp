// Video parts (--part K/N) and --join: each part starts with a key frame at the time of its place
// in the whole; the joined film has the whole render's frames and timestamps (the same decoded
// frames with a lossless encoder); and the join refuses parts that do not make one film, naming
// the part at fault.
#include <gmock/gmock.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <thread>

#include "RenderSupport.h"
#include "SoundFiles.h"
#include "VideoDecoder.h"

#if !defined(_WIN32)
#include <sys/stat.h>  // mkfifo
#include <sys/wait.h>  // the stopped part: a signal to a child process
#endif

namespace render_test {
namespace {

using ::testing::HasSubstr;

// Red climbs and blue falls over the 2 s, and a bar slides across, so that every frame differs
// and a frame out of place shows.
std::string film(int green) {
    return R"({"nodes": {
        "back": {"type": "VOColor", "width": 64, "height": 48, "green": )" +
           std::to_string(green) + R"(,
                 "red": {"keyframes": [[0, 10], [2, 240]]}, "blue": {"keyframes": [[0, 200], [2, 20]]}},
        "bar": {"type": "VOColor", "width": 8, "height": 48, "red": 255, "green": 255, "blue": 255},
        "moved": {"type": "VOCropFilter", "input": "bar",
                  "left": {"keyframes": [[0, 0], [2, -56]]}, "right": {"keyframes": [[0, -56], [2, 0]]}},
        "both": {"type": "VOParallelCombination", "input": ["back", "moved"]},
        "out": {"type": "VORepeaterFilter", "input": "both", "duration": 2}},
        "output": "out"})";
}

// 2 s at 29.97 frames a second: frames 0 ... 59, cut into 4 parts of 15.
constexpr const char* kFps = "29.97";
constexpr size_t kFrames = 60;
constexpr size_t kParts = 4;

struct EncoderCase {
    const char* name;
    const char* extension;
    std::vector<std::string> options;
    // How far a frame of the film may be from the whole render's, as PSNR of the colour channels
    // in dB; none: the same decoded bytes (a lossless encoder). H.264 at its default crf 23
    // encodes the frames after a part's start from another key frame and with other rate-control
    // choices: measured, every frame at least 34 dB from the whole's.
    std::optional<double> minPsnr;
};

void PrintTo(const EncoderCase& c, std::ostream* out) {
    *out << c.name;
}

const EncoderCase kEncoders[] = {
    {"LosslessH264", "mp4", {"--crf", "0", "--preset", "ultrafast"}, std::nullopt},
    {"LosslessH264InMatroska", "mkv", {"--crf", "0", "--preset", "ultrafast"}, std::nullopt},
    {"DefaultH264", "mp4", {}, 30.0},
    // The default settings make B-frames, whose packets Matroska stores without decoding times:
    // the join gives them their own. Every container the render writes joins, at every preset.
    {"DefaultH264InMatroska", "mkv", {}, 30.0},
    {"DefaultH264InMov", "mov", {}, 30.0},
    {"DefaultVp9InWebm", "webm", {}, 30.0},
    {"VeryslowH264InMatroska", "mkv", {"--preset", "veryslow"}, 30.0},
    {"VeryslowH264", "mp4", {"--preset", "veryslow"}, 30.0},
};

// The PSNR of the red, green and blue of two RGBA frames, in dB (infinite when they are equal).
double colourPsnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    EXPECT_EQ(a.size(), b.size());
    double squares = 0;
    size_t samples = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        if (i % 4 != 3) {
            const double d = double(a[i]) - double(b[i]);
            squares += d * d;
            ++samples;
        }
    }
    return squares == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 * double(samples) / squares);
}

class JoinedFilmTest : public ScratchTest, public ::testing::WithParamInterface<EncoderCase> {
protected:
    Result render(const std::string& g, const std::vector<std::string>& extra,
                  const fs::path& out) {
        std::vector<std::string> args{g, "--fps", kFps, "-q", "-o", out.string()};
        args.insert(args.end(), GetParam().options.begin(), GetParam().options.end());
        args.insert(args.end(), extra.begin(), extra.end());
        return run(args);
    }
};

TEST_P(JoinedFilmTest, HasTheWholeRendersFramesAndTimes) {
    const EncoderCase& c = GetParam();
    const std::string g = graph(film(90));
    const fs::path whole = dir_ / (std::string("whole.") + c.extension);
    Result r = render(g, {}, whole);
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> joinArgs{"--join"};
    // Rendered, and given to the join, last part first: the join puts them in order.
    for (size_t k = kParts; k >= 1; --k) {
        const fs::path part = dir_ / ("part-" + std::to_string(k) + "." + c.extension);
        r = render(g, {"--part", std::to_string(k) + "/" + std::to_string(kParts)}, part);
        ASSERT_EQ(r.status, 0) << r.err;
        joinArgs.push_back(part.string());
        // The part starts with a key frame, at the time of its first frame in the whole.
        const std::optional<Video> video = decodeVideo(part);
        ASSERT_TRUE(video);
        ASSERT_EQ(video->frames.size(), kFrames / kParts);
        EXPECT_TRUE(video->keyFrames.front()) << "part " << k;
        EXPECT_NEAR(static_cast<double>(video->times.front()) * video->timeBase,
                    static_cast<double>((k - 1) * kFrames / kParts) / 29.97, 1e-3)
            << "part " << k;
    }
    const fs::path joined = dir_ / (std::string("film.") + c.extension);
    joinArgs.insert(joinArgs.end(), {"-o", joined.string()});
    r = run(joinArgs);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("joined 4 parts, 60 frames"));

    const std::optional<Video> a = decodeVideo(whole);
    const std::optional<Video> b = decodeVideo(joined);
    ASSERT_TRUE(a && b);
    ASSERT_EQ(a->frames.size(), kFrames);
    ASSERT_EQ(b->frames.size(), kFrames);
    EXPECT_NEAR(b->fps, 29.97, 1e-6);
    EXPECT_NEAR(b->duration, a->duration, 1e-3);
    EXPECT_THAT(b->comment, HasSubstr("zeph-render-film frames=60 parts=4"));
    // The same timestamps to the tick as the whole render's.
    EXPECT_EQ(b->timeBase, a->timeBase);
    EXPECT_EQ(b->times, a->times);
    for (size_t i = 0; i < kFrames; ++i) {
        EXPECT_NEAR(static_cast<double>(b->times[i]) * b->timeBase, static_cast<double>(i) / 29.97,
                    1e-3)
            << "frame " << i;
        // A key frame where each part begins.
        if (i % (kFrames / kParts) == 0) {
            EXPECT_TRUE(b->keyFrames[i]) << "frame " << i;
        }
        if (!c.minPsnr) {
            EXPECT_EQ(a->frames[i], b->frames[i]) << "frame " << i;
        } else {
            EXPECT_GE(colourPsnr(a->frames[i], b->frames[i]), *c.minPsnr) << "frame " << i;
        }
    }
    // The film and its parts, and no temporary file.
    EXPECT_EQ(filesIn(dir_).size(), 1 + 1 + kParts + 1);
}

INSTANTIATE_TEST_SUITE_P(Join, JoinedFilmTest, ::testing::ValuesIn(kEncoders),
                         [](const auto& test) { return std::string(test.param.name); });

// The parts the refusals below join, each rendered when a test first needs it, into a folder
// the suite shares: part-1.mp4 ... part-4.mp4 of one render, the same render cut into 3
// (third-2.mp4), a part of another graph (other-2.mp4), parts with other settings (crf30-3.mp4,
// mpeg4-3.mp4) and the whole render (whole.mp4).
class JoinRefusalTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        temp_ = new movfx::test::TempDir("zeph-render-join");
        writeFile(temp_->path() / "g.json", film(90));
        writeFile(temp_->path() / "other.json", film(91));
    }
    static void TearDownTestSuite() {
        delete temp_;
        temp_ = nullptr;
    }
    static fs::path made(const std::string& name) {
        struct Recipe {
            const char* name;
            const char* graph;
            std::vector<std::string> options;
        };
        static const Recipe kRecipes[] = {
            {"part-1.mp4", "g.json", {"--part", "1/4"}},
            {"part-2.mp4", "g.json", {"--part", "2/4"}},
            {"part-3.mp4", "g.json", {"--part", "3/4"}},
            {"part-4.mp4", "g.json", {"--part", "4/4"}},
            {"third-2.mp4", "g.json", {"--part", "2/3"}},
            {"other-2.mp4", "other.json", {"--part", "2/4"}},
            {"crf30-3.mp4", "g.json", {"--part", "3/4", "--crf", "30"}},
            {"mpeg4-3.mp4", "g.json", {"--part", "3/4", "--codec", "mpeg4"}},
            {"whole.mp4", "g.json", {}},
        };
        // A part whose tag claims other frames than those of its place: part 2's file with
        // "frames=15-30" made "frames=16-31" in place (the same length keeps the boxes whole).
        static const struct {
            const char* name;
            const char* from;
            std::string tag, claimed;
        } kRetagged[] = {{"shifted-2.mp4", "part-2.mp4", "frames=15-30", "frames=16-31"}};
        const fs::path dir = temp_->path();
        const fs::path path = dir / name;
        for (const auto& retagged : kRetagged) {
            if (name == retagged.name && !fs::exists(path)) {
                std::string bytes = readFile(made(retagged.from));
                const size_t at = bytes.find(retagged.tag);
                EXPECT_NE(at, std::string::npos) << retagged.from;
                if (at != std::string::npos) {
                    writeFile(path, bytes.replace(at, retagged.tag.size(), retagged.claimed));
                }
            }
        }
        for (const Recipe& recipe : kRecipes) {
            if (name == recipe.name && !fs::exists(path)) {
                std::vector<std::string> args{
                    (dir / recipe.graph).string(), "--fps", kFps, "-q", "-o", path.string()};
                args.insert(args.end(), recipe.options.begin(), recipe.options.end());
                const Result r = runTool(dir, args);
                EXPECT_EQ(r.status, 0) << name << ": " << r.err;
            }
        }
        return path;
    }
    static movfx::test::TempDir* temp_;
};

movfx::test::TempDir* JoinRefusalTest::temp_ = nullptr;

struct JoinRefusal {
    const char* name;
    std::vector<std::string> parts;
    int status;
    const char* message;  // {dir} is the parts' folder
};

void PrintTo(const JoinRefusal& c, std::ostream* out) {
    *out << c.name;
}

const JoinRefusal kJoinRefusals[] = {
    {"MissingPart",
     {"part-1.mp4", "part-2.mp4", "part-4.mp4"},
     2,
     "part 3 of 4 (frames 30 to 44) is missing: none of the 3 files given is it"},
    {"TwoMissingParts", {"part-4.mp4", "part-1.mp4"}, 2, "parts 2, 3 of 4 are missing"},
    {"PartOfAnotherGraph",
     {"part-1.mp4", "other-2.mp4", "part-3.mp4", "part-4.mp4"},
     2,
     "\"{dir}/other-2.mp4\" is a part of another render than \"{dir}/part-1.mp4\": its graph "
     "digest differs"},
    // The odd one out is named, even when it comes first.
    {"AnotherGraphFirst",
     {"other-2.mp4", "part-1.mp4", "part-3.mp4", "part-4.mp4"},
     2,
     "\"{dir}/other-2.mp4\" is a part of another render"},
    {"OtherCrf",
     {"part-1.mp4", "part-2.mp4", "crf30-3.mp4", "part-4.mp4"},
     2,
     "\"{dir}/crf30-3.mp4\" was encoded with --crf 30, but \"{dir}/part-1.mp4\" with the "
     "default settings"},
    {"OtherCodec",
     {"part-1.mp4", "part-2.mp4", "mpeg4-3.mp4", "part-4.mp4"},
     2,
     "\"{dir}/mpeg4-3.mp4\" was encoded with --codec mpeg4"},
    {"CutAnotherWay",
     {"part-1.mp4", "third-2.mp4", "part-3.mp4", "part-4.mp4"},
     2,
     "\"{dir}/third-2.mp4\" is part 2 of 3, but \"{dir}/part-1.mp4\" is part 1 of 4"},
    {"PartTwice",
     {"part-1.mp4", "part-2.mp4", "part-2.mp4", "part-3.mp4", "part-4.mp4"},
     2,
     "part 2 of 4 is given twice: \"{dir}/part-2.mp4\" and \"{dir}/part-2.mp4\""},
    {"FramesOtherThanItsPlace",
     {"part-1.mp4", "shifted-2.mp4", "part-3.mp4", "part-4.mp4"},
     2,
     "\"{dir}/shifted-2.mp4\" says it is part 2 of 4 holding frames 16 to 30, but that part of 60 "
     "frames holds frames 15 to 29"},
    {"NotAPart",
     {"part-1.mp4", "whole.mp4"},
     2,
     "\"{dir}/whole.mp4\" is not a part of a render: it carries no part tag"},
    {"NoSuchFile", {"part-1.mp4", "part-9.mp4"}, 2, "cannot read the part \"{dir}/part-9.mp4\""},
};

class JoinRefusalCaseTest : public JoinRefusalTest,
                            public ::testing::WithParamInterface<JoinRefusal> {};

TEST_P(JoinRefusalCaseTest, NamesThePartAtFaultAndWritesNothing) {
    const JoinRefusal& c = GetParam();
    const fs::path dir = temp_->path();
    std::vector<std::string> args{"--join"};
    for (const std::string& part : c.parts) {
        args.push_back(made(part).string());
    }
    args.insert(args.end(), {"-o", (dir / "film.mp4").string()});
    const Result r = runTool(dir, args);
    EXPECT_EQ(r.status, c.status) << r.err;
    std::string message = c.message;
    for (size_t at; (at = message.find("{dir}")) != std::string::npos;) {
        message.replace(at, 5, dir.string());
    }
    EXPECT_THAT(r.err, HasSubstr("cannot join: " + message));
    EXPECT_THAT(r.err, HasSubstr("; nothing was written"));
    for (const std::string& file : filesIn(dir)) {
        EXPECT_NE(file.rfind("film", 0), 0u) << file;
    }
}

INSTANTIATE_TEST_SUITE_P(Join, JoinRefusalCaseTest, ::testing::ValuesIn(kJoinRefusals),
                         [](const auto& test) { return std::string(test.param.name); });

// A joined film is not a part of another join, nor overwritten by a join that reads it, and a
// film that exists is kept without -y.
TEST_F(JoinRefusalTest, AFilmIsNeitherAPartNorOverwrittenWithoutY) {
    const fs::path dir = temp_->path();
    std::vector<std::string> parts;
    for (int k = 1; k <= 4; ++k) {
        parts.push_back(made("part-" + std::to_string(k) + ".mp4").string());
    }
    const fs::path film = dir / "joined.mp4";
    std::vector<std::string> args{"--join"};
    args.insert(args.end(), parts.begin(), parts.end());
    args.insert(args.end(), {"-q", "-o", film.string()});
    Result r = runTool(dir, args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string joined = readFile(film);

    r = runTool(dir, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.err, HasSubstr("joined.mp4\" exists already; nothing was written: add -y"));
    EXPECT_EQ(readFile(film), joined);

    // A join again over the parts' folder, the film among them, with -y.
    std::vector<std::string> again = args;
    again.insert(again.begin() + 1, film.string());
    again.push_back("-y");
    r = runTool(dir, again);
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("joined.mp4\" is among the parts to join; nothing was written"));
    EXPECT_EQ(readFile(film), joined);

    r = runTool(dir, {"--join", film.string(), "-o", (dir / "again.mp4").string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("\"" + film.string() + "\" is a joined film, not a part"));
    EXPECT_FALSE(fs::exists(dir / "again.mp4"));
    fs::remove(film);
}

// With more parts than frames some parts are empty and write no file; the join does not miss
// them. 2 frames in 3 parts: part 1 is empty.
TEST_F(FarmRoomTest, AnEmptyPartIsNotMissing) {
    const std::string g = graph(R"({"nodes": {"out": {"type": "VOColor", "width": 64,
        "height": 48, "red": 90}}, "output": "out"})");
    std::vector<std::string> args{"--join"};
    for (int k = 1; k <= 3; ++k) {
        const fs::path part = dir_ / ("part-" + std::to_string(k) + ".mp4");
        const Result r = run({g, "--fps", "1", "--to", "1", "--part", std::to_string(k) + "/3",
                              "-q", "-o", part.string()});
        ASSERT_EQ(r.status, 0) << r.err;
        ASSERT_EQ(fs::exists(part), k != 1) << part;
        if (k != 1) {
            args.push_back(part.string());
        }
    }
    args.insert(args.end(), {"-o", (dir_ / "film.mp4").string()});
    const Result r = run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("joined 2 parts, 2 frames"));
    const std::optional<Video> video = decodeVideo(dir_ / "film.mp4");
    ASSERT_TRUE(video);
    EXPECT_EQ(video->frames.size(), 2u);
}

// The parts carry no sound; the join, given the graph, mixes its audio tracks over the whole film
// and encodes them once: the sound lasts as long as the film, and a click at 1 s of the file,
// played from 0.25 s, lands on the same sample as in the render on one machine.
TEST_F(FarmRoomTest, TheJoinAddsTheGraphsSound) {
    SoundSpec music;
    music.seconds = 3;
    music.clicks = {1.0};
    ASSERT_TRUE(writeSound(dir_ / "music.wav", music));
    const std::string g =
        graph(R"({"nodes": {"out": {"type": "VOColor", "width": 64, "height": 48, "red": 90}},
                  "output": "out",
                  "audio": [{"path": "music.wav", "start": 0.25, "fade-in": 0.5}]})");
    Result r = run({g, "--to", "2", "-q", "-o", (dir_ / "whole.mp4").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> parts;
    for (int k = 1; k <= 3; ++k) {
        parts.push_back((dir_ / ("part-" + std::to_string(k) + ".mp4")).string());
        r = run({g, "--to", "2", "--part", std::to_string(k) + "/3", "-q", "-o", parts.back()});
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_FALSE(decodeSound(parts.back())) << parts.back() << " has sound";
    }
    auto join = [&](std::vector<std::string> args, const std::string& film) {
        args.push_back("--join");
        args.insert(args.end(), parts.begin(), parts.end());
        args.insert(args.end(), {"-q", "-o", (dir_ / film).string()});
        return run(args);
    };
    r = join({}, "silent.mp4");
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("cannot join: the parts' graph has 1 audio track, which the join "
                                 "adds: give the graph file first"));
    const std::string other = graph(R"({"nodes": {}, "audio": []})", "other.json");
    r = join({other}, "other.mp4");
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("is not the graph file the parts were rendered from"));
    EXPECT_FALSE(fs::exists(dir_ / "silent.mp4") || fs::exists(dir_ / "other.mp4"));

    r = join({g}, "film.mp4");
    ASSERT_EQ(r.status, 0) << r.err;
    const std::optional<Sound> whole = decodeSound(dir_ / "whole.mp4");
    const std::optional<Sound> film = decodeSound(dir_ / "film.mp4");
    ASSERT_TRUE(whole && film);
    EXPECT_EQ(film->codec, whole->codec);
    EXPECT_NEAR(film->streamDuration, whole->streamDuration, 1.0 / 48000);
    EXPECT_EQ(film->decoded, whole->decoded);
    EXPECT_NEAR(static_cast<double>(film->peak(1.1, 1.4)),
                static_cast<double>(whole->peak(1.1, 1.4)), 2);
    EXPECT_NEAR(film->rms(0.8, 1.2), whole->rms(0.8, 1.2), 0.01);
    EXPECT_LT(film->rms(0.0, 0.24), 0.005) << "silence before the track's start";
    const std::optional<Video> video = decodeVideo(dir_ / "film.mp4");
    ASSERT_TRUE(video);
    EXPECT_EQ(video->frames.size(), 51u);

    // --no-audio: a film without sound, and no graph needed.
    r = join({"--no-audio"}, "mute.mp4");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(decodeSound(dir_ / "mute.mp4"));
}

#if !defined(_WIN32)
// What is given as a part is read only when it is a regular file whose tag holds numbers within
// bounds; the film is a local file, as a render's output is. Each case ends within seconds (a
// FIFO once held the join for ever), with exit status 2 and nothing written.
TEST_F(JoinRefusalTest, PartsAreRegularFilesWithTagsInBoundsAndTheFilmIsLocal) {
    const fs::path dir = temp_->path();
    const std::string part = readFile(made("part-2.mp4"));
    // The tag's frame rate changed in place, the file's length kept: 0 and below 0.
    for (const auto& [file, rate] : {std::pair<std::string, std::string>{"rate0.mp4", "0000/100"},
                                     {"rate-.mp4", "-297/100"}}) {
        std::string edited = part;
        const size_t at = edited.find("rate=2997/100");
        ASSERT_NE(at, std::string::npos);
        edited.replace(at + 5, rate.size(), rate);
        writeFile(dir / file, edited);
    }
    const fs::path fifo = dir / "fifo.mp4";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const std::string part1 = made("part-1.mp4").string();
    const Case cases[] = {
        {{"--join", part1, fifo.string(), "-o", (dir / "film.mp4").string()},
         "is not a regular file (a pipe or a device)"},
        {{"--join", part1, dir.string(), "-o", (dir / "film.mp4").string()},
         "is not a regular file (a folder)"},
        {{"--join", part1, (dir / "rate0.mp4").string(), "-o", (dir / "film.mp4").string()},
         "rate0.mp4\"'s part tag is damaged"},
        {{"--join", part1, (dir / "rate-.mp4").string(), "-o", (dir / "film.mp4").string()},
         "rate-.mp4\"'s part tag is damaged"},
        {{"--join", part1, "-o", "tcp://127.0.0.1:9/film.mp4"},
         "reads as a URL, but zeph-render writes local files only"},
    };
    for (const Case& c : cases) {
        const pid_t child = startTool(c.args, dir / ".err");
        ASSERT_GT(child, 0);
        int status = 0;
        pid_t ended = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while ((ended = ::waitpid(child, &status, WNOHANG)) == 0 &&
               std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (ended == 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            ADD_FAILURE() << c.message << ": the join did not end within 20 s";
            continue;
        }
        const std::string err = readFile(dir / ".err");
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status << ": " << err;
        EXPECT_THAT(err, HasSubstr(c.message));
    }
    EXPECT_FALSE(fs::exists(dir / "film.mp4"));
    EXPECT_FALSE(fs::exists("tcp:")) << "a folder named after the URL";
    fs::remove(fifo);
    fs::remove(dir / "rate0.mp4");
    fs::remove(dir / "rate-.mp4");
}

// A part stopped by SIGTERM (a scheduler's preemption) is finished with the frames so far; the
// join finds it short of the frames its tag promises.
TEST_F(FarmRoomTest, APartStoppedEarlyIsRefused) {
    const std::string g = graph(R"({"nodes": {"out": {"type": "VOColor", "width": 160,
        "height": 90, "red": {"keyframes": [[0, 0], [400, 255]]}}}, "output": "out"})");
    const fs::path part = dir_ / "out" / "part-1.mp4";
    fs::create_directories(part.parent_path());
    // Stopped once the part's file holds frames (past its first 4 KiB, written in blocks).
    const pid_t child =
        startTool({g, "--to", "400", "--part", "1/1", "-q", "-o", part.string()}, dir_ / ".err");
    ASSERT_GT(child, 0);
    ASSERT_TRUE(waitUntil([&] { return bytesOf(part.parent_path(), ".partial") > 4096; }))
        << readFile(dir_ / ".err");
    ASSERT_EQ(::kill(child, SIGTERM), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 130) << readFile(dir_ / ".err");
    ASSERT_TRUE(fs::exists(part));
    const Result r = run({"--join", part.string(), "-o", (dir_ / "film.mp4").string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, ::testing::MatchesRegex(
                           ".*cannot join: \".*part-1.mp4\" holds [0-9]+ of its 10001 frames "
                           "\\(was its render stopped early\\?\\); render it again; nothing "
                           "was written\n"));
    EXPECT_FALSE(fs::exists(dir_ / "film.mp4"));
}
#endif

}  // namespace
}  // namespace render_test
