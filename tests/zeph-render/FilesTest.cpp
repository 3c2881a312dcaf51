// Whole files: every output file is renamed into place when complete, an existing one is kept
// without -y, Ctrl+C stops after the frame in hand, and files an earlier render left are named.
#include <gmock/gmock.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "RenderSupport.h"

#if !defined(_WIN32)
#include <sys/wait.h>
#endif

namespace render_test {
namespace {

using ::testing::HasSubstr;
using ::testing::MatchesRegex;

const char* const kStill = R"({"nodes": {"out": {"type": "VOColor", "width": 8, "height": 6,
    "red": 255}}, "output": "out"})";

// Without -y the first existing file stops the render before any file is written; -n says the
// same; -y overwrites.
TEST_F(OutputsRoomTest, ExistingFilesAreOverwrittenOnlyWithY) {
    const std::string g = graph(kStill);
    const std::string pattern = (dir_ / "out" / "f-%02d.png").string();
    writeFile(dir_ / "out" / "f-02.png", "old");
    writeFile(dir_ / "out" / "f-03.png", "old");
    const struct {
        const char* option;
        const char* message;
    } refusals[] = {
        {nullptr,
         "f-02.png\" exists already (and 1 more of the 5 files to write); nothing was "
         "written: add -y to overwrite"},
        {"-n",
         "f-02.png\" exists already (and 1 more of the 5 files to write); -n never "
         "overwrites, so nothing was written"},
    };
    for (const auto& c : refusals) {
        std::vector<std::string> args{g, "--to", "0.16", "-o", pattern};
        if (c.option != nullptr) {
            args.push_back(c.option);
        }
        const Result r = run(args);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_THAT(r.err, HasSubstr(c.message));
        EXPECT_EQ(filesIn(dir_ / "out"), std::vector<std::string>({"f-02.png", "f-03.png"}));
        EXPECT_EQ(readFile(dir_ / "out" / "f-02.png"), "old");
    }
    const Result r = run({g, "--to", "0.16", "-o", pattern, "-y"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(filesIn(dir_ / "out"), std::vector<std::string>({"f-00.png", "f-01.png", "f-02.png",
                                                               "f-03.png", "f-04.png"}));
    EXPECT_TRUE(decodePng(dir_ / "out" / "f-02.png"));
    EXPECT_THAT(run({g, "-y", "-n"}).err, HasSubstr("error: -y and -n cannot be combined\n"));
}

// Files of the pattern this render did not write are counted and named after it; other names
// in the folder are not of the pattern.
TEST_F(OutputsRoomTest, OlderFilesOfThePatternAreNamed) {
    const std::string g = graph(kStill);
    const std::string pattern = (dir_ / "out" / "f-%03d.png").string();
    for (const char* name : {"f-005.png", "f-006.png", "f-012.png", "f-5.png", "f-007.jpg",
                             "g-008.png", "f-0009.png"}) {
        writeFile(dir_ / "out" / name, "old");
    }
    Result r = run({g, "--to", "0.16", "-o", pattern});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "zeph-render: 3 older files of this pattern remain: f-005.png ... f-012.png\n");
    std::filesystem::remove(dir_ / "out" / "f-006.png");
    std::filesystem::remove(dir_ / "out" / "f-012.png");
    r = run({g, "--to", "0.16", "-o", pattern, "-y"});
    EXPECT_EQ(r.err, "zeph-render: 1 older file of this pattern remains: f-005.png\n");
    r = run({g, "--to", "0.16", "-o", pattern, "-y", "-q"});
    EXPECT_EQ(r.err, "");
}

#if !defined(_WIN32)

size_t countFiles(const fs::path& folder, const std::string& extension) {
    size_t count = 0;
    for (const std::string& name : filesIn(folder)) {
        count += fs::path(name).extension() == extension;
    }
    return count;
}

struct InterruptCase {
    const char* name;
    const char* output;  // in the scratch folder's "out"
    int signal;
};

void PrintTo(const InterruptCase& c, std::ostream* out) {
    *out << c.name;
}

class InterruptTest : public ScratchTest, public ::testing::WithParamInterface<InterruptCase> {};

// A long render stopped once a few frames are out: exit status 130, the message with the number
// of frames, and every file left whole (no .partial file, each PNG decodes).
TEST_P(InterruptTest, StopsAfterTheFrameInHand) {
    const InterruptCase& c = GetParam();
#if !defined(ZEPH_RENDER_VIDEO)
    if (fs::path(c.output).extension() != ".png") {
        GTEST_SKIP() << "zeph-render is built without FFmpeg's libraries: no video files";
    }
#endif
    const std::string g = graph(R"({"nodes": {"out": {"type": "VOColor", "width": 640,
        "height": 360, "red": {"keyframes": [[0, 0], [400, 255]]}}}, "output": "out"})");
    const fs::path out = dir_ / "out";
    const pid_t child =
        startTool({g, "--to", "400", "-j", "2", "-o", (out / c.output).string()}, dir_ / "err.txt");
    ASSERT_GT(child, 0);
    // Until frames are out: three PNG files, or the video's partial file past its first 4 KiB
    // (its header and the first packets: written in blocks of 4 KiB).
    ASSERT_TRUE(waitUntil([&] {
        return countFiles(out, ".png") >= 3 || bytesOf(out, ".partial") > 4096;
    })) << readFile(dir_ / "err.txt");
    ASSERT_EQ(::kill(child, c.signal), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 130);
    const std::string err = readFile(dir_ / "err.txt");
    EXPECT_THAT(err, MatchesRegex("zeph-render: interrupted after [0-9]+ frames\n"));
    const size_t frames = std::stoul(err.substr(err.find("after ") + 6));
    EXPECT_GT(frames, 0u);
    EXPECT_LT(frames, 10001u);
    EXPECT_EQ(countFiles(out, ".partial"), 0u);
    if (fs::path(c.output).extension() == ".png") {
        EXPECT_EQ(countFiles(out, ".png"), frames);
        for (const std::string& name : filesIn(out)) {
            EXPECT_TRUE(decodePng(out / name)) << name;
        }
    } else {
        // The video is finished with the frames written so far.
        EXPECT_EQ(filesIn(out), std::vector<std::string>({c.output}));
    }
}

const InterruptCase kInterrupts[] = {
    {"PngFramesOnSigint", "f-%05d.png", SIGINT},
    {"PngFramesOnSigterm", "f-%05d.png", SIGTERM},
    {"VideoOnSigint", "film.mkv", SIGINT},
};

INSTANTIATE_TEST_SUITE_P(Files, InterruptTest, ::testing::ValuesIn(kInterrupts),
                         [](const auto& test) { return std::string(test.param.name); });
#endif

}  // namespace
}  // namespace render_test
