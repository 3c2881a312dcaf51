// zeph-render's frame pipeline: the next frame's picture asked for while the rows of a frame are
// read, frames encoded on worker threads and written in order, cleanup that keeps a still
// source's picture but bounds what nodes keep, and row threads that fall back to fewer when the
// system refuses them. The test plug-in's nodes abort on a misuse (see TestPlugin.cpp).
#include <gmock/gmock.h>

#if !defined(_WIN32)
#include <sys/resource.h>  // RLIMIT_NPROC
#endif

#include "tests/zeph-render/RenderSupport.h"

namespace render_test {
namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;

// 301 × 203 pixels of TPattern under a TClock pixel at (0, 0), over 61 frames (TStack is a still:
// the range is given with --to): every frame differs, so a frame written out of order or into
// another's file shows.
const char kMovingPattern[] = R"({"nodes": {
    "a": {"type": "TPattern", "width": 301, "height": 203, "base": 7, "gain": 1.3, "label": "xy"},
    "c": {"type": "TClock", "length": 2.4},
    "f": {"type": "TFilter", "input": "a"},
    "top": {"type": "TStack", "input": ["f", "c"]}}, "output": "top"})";
constexpr size_t kMovingFrames = 61;
constexpr size_t kFrameBytes = 301 * 203 * 4;

// The clock's pixel of each raw frame: round(100 t) in red and green.
int clockOf(const std::string& frame) {
    return static_cast<uint8_t>(frame[0]) | (static_cast<uint8_t>(frame[1]) << 8);
}

struct Setting {
    const char* name;
    std::vector<std::string> args;
    Environment environment;
};
void PrintTo(const Setting& s, std::ostream* out) {
    *out << s.name;
}

const Setting kSettings[] = {
    {"OneThread", {"-j", "1"}, {}},
    {"EightThreads", {"-j", "8"}, {}},
    {"EightThreadsWithoutPipeline", {"-j", "8"}, {{"ZEPH_RENDER_PIPELINE", "0"}}},
    {"OneThreadWithoutPipeline", {"-j", "1"}, {{"ZEPH_RENDER_PIPELINE", "0"}}},
    {"SixteenThreads", {"-j", "16"}, {}},
};

class PipelineTest : public ScratchTest, public ::testing::WithParamInterface<Setting> {
protected:
    Result render(std::vector<std::string> args) {
        args.insert(args.begin(), {graph(kMovingPattern), "--to", "2.4"});
        args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
        return runTest(args, GetParam().environment);
    }
};

// Raw frames in order, whatever the threads and the pipeline: frame k shows t = k / 25, and
// every byte is the one that one thread without the pipeline writes.
TEST_P(PipelineTest, RawFramesInOrderAndTheSameBytes) {
    const Result reference = runTest({graph(kMovingPattern), "--to", "2.4", "-o", "-", "-j", "1"},
                                     {{"ZEPH_RENDER_PIPELINE", "0"}});
    ASSERT_EQ(reference.status, 0) << reference.err;
    ASSERT_EQ(reference.out.size(), kMovingFrames * kFrameBytes);
    for (size_t k = 0; k < kMovingFrames; ++k) {
        EXPECT_EQ(clockOf(reference.out.substr(k * kFrameBytes, 4)), static_cast<int>(k * 4));
    }
    const Result r = render({"-o", "-"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(r.out == reference.out);
}

// PNG files, several encoded at once: each file holds its own frame, its pixels equal to the raw
// frame, and the files are the same bytes whatever the threads and the pipeline.
TEST_P(PipelineTest, PngFilesHoldTheirOwnFrames) {
    const Result raw = runTest({graph(kMovingPattern), "--to", "2.4", "-o", "-"});
    ASSERT_EQ(raw.status, 0) << raw.err;
    ASSERT_EQ(raw.out.size(), kMovingFrames * kFrameBytes);
    const Result reference = runTest({graph(kMovingPattern), "--to", "2.4", "-o",
                                      (dir_ / "ref" / "f-%02d.png").string(), "-j", "1"},
                                     {{"ZEPH_RENDER_PIPELINE", "0"}});
    ASSERT_EQ(reference.status, 0) << reference.err;
    const Result r = render({"-o", (dir_ / "out" / "f-%02d.png").string()});
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_EQ(filesIn(dir_ / "out").size(), kMovingFrames);
    for (size_t k = 0; k < kMovingFrames; ++k) {
        const std::string name = (k < 10 ? "f-0" : "f-") + std::to_string(k) + ".png";
        const std::optional<Image> image = decodePng(dir_ / "out" / name);
        ASSERT_TRUE(image.has_value()) << name;
        EXPECT_EQ(image->width, 301u);
        EXPECT_TRUE(image->rgba == raw.out.substr(k * kFrameBytes, kFrameBytes)) << name;
        EXPECT_TRUE(readFile(dir_ / "out" / name) == readFile(dir_ / "ref" / name)) << name;
    }
}

INSTANTIATE_TEST_SUITE_P(Frames, PipelineTest, ::testing::ValuesIn(kSettings),
                         [](const auto& test) { return std::string(test.param.name); });

size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

// A still source (TFile prints a line whenever it reads its file) is read once for a whole
// render, size check included, while the clock beside it makes a picture for every frame.
TEST_F(RenderRoomTest, StillSourceIsReadOnceForAllFrames) {
    writeFile(dir_ / "ok.bin", "OK");
    const std::string g = graph(R"({"nodes": {
        "file": {"type": "TFile", "path": "ok.bin"},
        "clock": {"type": "TClock", "length": 4},
        "top": {"type": "TStack", "input": ["file", "clock"]}}, "output": "top"})");
    const std::string line = "TestPlugin Warning: reading";
    const Result raw = runTest({g, "--to", "4", "-o", "-", "-j", "4"});
    ASSERT_EQ(raw.status, 0) << raw.err;
    EXPECT_EQ(raw.out.size(), 101u * 4);
    EXPECT_EQ(count(raw.err, line), 1u);
    const Result files = runTest({g, "--to", "4", "-o", (dir_ / "out" / "f-%03d.png").string()});
    ASSERT_EQ(files.status, 0) << files.err;
    EXPECT_EQ(filesIn(dir_ / "out").size(), 101u);
    EXPECT_EQ(count(files.out, line), 1u);
}

// Nodes that keep every picture given back grow until they are cleaned up: over 2001 frames
// they must be cleaned up again and again (the test nodes abort past 100 pictures), consumers
// before their inputs, never while a picture is out, with or without the pipeline.
TEST_F(RenderRoomTest, NodesThatKeepPicturesAreCleanedUpOverALongRender) {
    const std::string g = graph(R"({"nodes": {
        "src": {"type": "TClock", "length": 80},
        "f1": {"type": "TFilter", "input": "src", "hold": true},
        "f2": {"type": "TFilter", "input": "f1", "hold": true}}, "output": "f2"})");
    for (const char* pipeline : {"1", "0"}) {
        const Result r = runTest({g, "-o", "-", "-j", "3"}, {{"ZEPH_RENDER_PIPELINE", pipeline}});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out.size(), 2001u * 4);
        EXPECT_THAT(r.err, Not(HasSubstr("test plug-in")));
    }
}

// Windows has no limit on the threads of a user (a job object limits processes, not threads), so
// the refused threads are tried on Linux only.
#if !defined(_WIN32)
// Runs the tool as the user "nobody" with at most `tasks` processes and threads of that user,
// so that starting threads fails with EAGAIN. Only root can change user.
Result runLimited(const fs::path& scratch, const std::vector<std::string>& args, rlim_t tasks) {
    const fs::path outFile = scratch / ".stdout";
    const fs::path errFile = scratch / ".stderr";
    const pid_t child = ::fork();
    if (child == 0) {
        const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0) {
            ::_exit(126);
        }
        // LeakSanitizer's check at exit starts a task of its own, which the limit refuses: in a
        // sanitizer build the leak check is left to the other tests.
        const char* asan = std::getenv("ASAN_OPTIONS");
        ::setenv("ASAN_OPTIONS",
                 (std::string(asan != nullptr ? asan : "") + ":detect_leaks=0").c_str(), 1);
        // The limit is set after the change of user, so that exec itself is not refused.
        const rlimit limit{tasks, tasks};
        if (::setgid(65534) != 0 || ::setuid(65534) != 0 || ::setrlimit(RLIMIT_NPROC, &limit)) {
            ::_exit(125);
        }
        movfx::test::execProgram(kTool, args);
    }
    Result result;
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child) {
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    result.out = readFile(outFile);
    result.err = readFile(errFile);
    return result;
}

// Threads the system refuses: the rows are read by the threads that started (or by the main
// thread when none did), with a warning that says how many, and the frames are the same.
TEST_F(RenderRoomTest, ThreadsThatCannotStartFallBackToFewer) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "needs root to run the tool as another user under a thread limit";
    }
    fs::permissions(dir_, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    const std::string g = graph(kMovingPattern);
    fs::permissions(g, fs::perms::others_read, fs::perm_options::add);
    const Result reference = runTest({g, "--to", "2.4", "-o", "-", "-j", "1"});
    ASSERT_EQ(reference.status, 0) << reference.err;

    // One task: the tool alone, no thread at all. Four: at most three threads.
    const struct {
        rlim_t tasks;
        const char* rows;
    } kCases[] = {
        {1,
         "zeph-render: warning: no row threads could be started (Resource temporarily "
         "unavailable); rendering on the main thread"},
        {4,
         "zeph-render: warning: (only [1-3] of 8|no) row threads could be started "
         "\\(Resource temporarily unavailable\\)"},
    };
    for (const auto& c : kCases) {
        const Result r = runLimited(
            dir_, {"--plugin", kTestPlugin, g, "--to", "2.4", "-o", "-", "-j", "8"}, c.tasks);
        ASSERT_NE(r.status, 125) << "cannot become nobody under a limit";
        EXPECT_EQ(r.status, 0) << r.err;
        if (c.tasks == 1) {
            EXPECT_THAT(r.err, HasSubstr(c.rows));
            EXPECT_THAT(r.err, HasSubstr("no writing threads could be started"));
        } else {
            EXPECT_THAT(r.err, ContainsRegex(c.rows));
        }
        EXPECT_THAT(r.err, Not(HasSubstr("error")));
        EXPECT_TRUE(r.out == reference.out) << c.tasks << " tasks";
    }
}
#endif

}  // namespace
}  // namespace render_test
