// What an output name can be: always a local file, never a URL for FFmpeg's protocols; a FIFO or
// a device written as a stream and never replaced; a link written through. Files are made under
// a temporary name of the render's own, so that a planted NAME.partial, a render beside another
// into one name and a name of 255 bytes all end soundly.
#include <gmock/gmock.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>

#include "RenderSupport.h"

#if defined(ZEPH_RENDER_VIDEO)
#include "VideoDecoder.h"
#endif

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace render_test {
namespace {

using ::testing::HasSubstr;

// 1 s of a flat colour whose red moves, 26 frames at 25 frames a second.
const char* const kMoving = R"({"nodes": {"out": {"type": "VOColor", "width": 32, "height": 16,
    "red": {"keyframes": [[0, 200], [1, 40]]}, "green": 100}}, "output": "out"})";

bool isVideo(const std::string& name) {
    const std::string extension = fs::path(name).extension().string();
    return extension == ".mkv" || extension == ".mp4" || extension == ".gif";
}

bool skipVideo(const std::string& name) {
#if defined(ZEPH_RENDER_VIDEO)
    (void)name;
    return false;
#else
    return isVideo(name);
#endif
}

// Whether `bytes` are a whole file of the kind its name says, with `frames` frames (a PNG: 1).
bool holdsFrames(const fs::path& file, size_t frames) {
#if defined(ZEPH_RENDER_VIDEO)
    if (isVideo(file.string())) {
        const std::optional<Video> video = decodeVideo(file);
        return video && video->frames.size() == frames;
    }
#endif
    return frames == 1 && decodePng(file).has_value();
}

struct NameCase {
    const char* name;
    const char* output;  // relative to the scratch folder, the working folder of the render
    int status;
    const char* message;  // for a refusal
    const char* written;  // the file made, relative to the scratch folder; null: none
};

void PrintTo(const NameCase& c, std::ostream* out) {
    *out << c.name;
}

class OutputNameTest : public ScratchTest, public ::testing::WithParamInterface<NameCase> {};

// A name that reads as a URL is refused with nothing made (no folder "tcp:"); names of FFmpeg's
// other protocols are files of that name; "./" before a URL makes it a path.
TEST_P(OutputNameTest, IsALocalFile) {
    const NameCase& c = GetParam();
    if (skipVideo(c.output)) {
        GTEST_SKIP() << "zeph-render is built without FFmpeg's libraries: no video files";
    }
    const std::string g = graph(kMoving);
    const Result r = run({g, "--to", "1", "-o", c.output}, {}, dir_);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(r.out, "");
    if (c.written == nullptr) {
        EXPECT_THAT(r.err, HasSubstr(c.message));
        EXPECT_EQ(filesIn(dir_), std::vector<std::string>({"g.json"}));
    } else {
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(holdsFrames(dir_ / c.written, isVideo(c.written) ? 26 : 1)) << c.written;
    }
}

const NameCase kNames[] = {
    {"TcpUrl", "tcp://127.0.0.1:9/f-%02d.png", 2,
     "-o \"tcp://127.0.0.1:9/f-%02d.png\" reads as a URL, but zeph-render writes local files "
     "only; for a file of that name, begin it with ./",
     nullptr},
    {"TcpVideoUrl", "tcp://127.0.0.1:9/x.mkv", 2, "reads as a URL", nullptr},
    {"HttpVideoUrl", "http://127.0.0.1:9/x.mp4", 2, "reads as a URL", nullptr},
    {"PipeProtocolIsAFile", "pipe:1.mkv", 0, nullptr, "pipe:1.mkv"},
    {"FileProtocolIsAFile", "file:f.mkv", 0, nullptr, "file:f.mkv"},
    {"UrlAfterDotSlashIsAPath", "./tcp://h/f.mkv", 0, nullptr, "tcp:/h/f.mkv"},
};

INSTANTIATE_TEST_SUITE_P(Outputs, OutputNameTest, ::testing::ValuesIn(kNames),
                         [](const auto& test) { return std::string(test.param.name); });

#if !defined(_WIN32)
// The range to render into `name`: 1 s for a video, one frame for a PNG file.
std::vector<std::string> withRange(std::vector<std::string> args, const std::string& name) {
    if (isVideo(name)) {
        args.insert(args.end(), {"--to", "1"});
    }
    return args;
}

// Waits for `child` to end, `milliseconds` at most; false when it has not.
bool endsWithin(pid_t child, int milliseconds, int& status) {
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Waits for `child` to end, `seconds` at most; false when it had not (it is then killed).
bool waitBounded(pid_t child, int seconds, int& status) {
    if (endsWithin(child, seconds * 1000, status)) {
        return true;
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, &status, 0);
    return false;
}

// Starts zeph-render with all three standard streams on /dev/null.
pid_t startQuiet(const std::vector<std::string>& args) {
    const pid_t child = ::fork();
    if (child == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        movfx::test::execProgram(kTool, args);
    }
    return child;
}

// Runs zeph-render in `folder` with standard output and error in files there; its exit status,
// or -2 when it had not ended after `seconds` (it is then killed).
int runBounded(const fs::path& folder, const std::vector<std::string>& args, int seconds = 30) {
    const pid_t child = ::fork();
    if (child == 0) {
        const int out = ::open((folder / ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open((folder / ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int null = ::open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || null < 0 || ::dup2(null, 0) < 0 || ::dup2(out, 1) < 0 ||
            ::dup2(err, 2) < 0 || ::chdir(folder.c_str()) != 0) {
            ::_exit(126);
        }
        movfx::test::execProgram(kTool, args);
    }
    int status = 0;
    if (!waitBounded(child, seconds, status)) {
        return -2;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Reads a FIFO on a thread of its own until the render has ended and the FIFO is drained. Opened
// without waiting for a writer, so that a render that never opens the FIFO ends the test with
// nothing read rather than a wait without end.
class FifoReader {
public:
    explicit FifoReader(const fs::path& fifo)
        : fd_(::open(fifo.c_str(), O_RDONLY | O_NONBLOCK)), thread_([this] { read(); }) {}
    ~FifoReader() { stop(); }
    // Once the render has ended: what it wrote into the FIFO.
    const std::string& stop() {
        ended_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
        return bytes_;
    }

private:
    void read() {
        char buffer[1 << 16];
        while (fd_ >= 0) {
            // Read first, then look at the flag: what the render wrote before it ended is read.
            const bool ended = ended_;
            const ssize_t count = ::read(fd_, buffer, sizeof buffer);
            if (count > 0) {
                bytes_.append(buffer, static_cast<size_t>(count));
            } else if (ended && (count == 0 || errno != EINTR)) {
                return;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
    }
    int fd_;
    std::atomic<bool> ended_{false};
    std::string bytes_;
    std::thread thread_;
};

struct StreamCase {
    const char* name;
    const char* output;  // made a FIFO in the scratch folder
    std::vector<std::string> args;
    int status;
    size_t frames;        // in what the FIFO carries
    const char* message;  // for a refusal
};

void PrintTo(const StreamCase& c, std::ostream* out) {
    *out << c.name;
}

class FifoTest : public ScratchTest, public ::testing::WithParamInterface<StreamCase> {};

// A FIFO takes the frames as a stream, in a container that streams, and stays a FIFO; an MP4,
// which goes back to its start when finished, is refused.
TEST_P(FifoTest, TakesTheFramesAsAStream) {
    const StreamCase& c = GetParam();
    if (skipVideo(c.output)) {
        GTEST_SKIP() << "zeph-render is built without FFmpeg's libraries: no video files";
    }
    const fs::path fifo = dir_ / c.output;
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    std::vector<std::string> args{graph(kMoving), "-y", "-o", c.output};
    args.insert(args.end(), c.args.begin(), c.args.end());
    FifoReader reader(fifo);
    const int status = runBounded(dir_, args);
    const std::string bytes = reader.stop();
    const std::string err = readFile(dir_ / ".err");
    EXPECT_EQ(status, c.status) << err;
    EXPECT_TRUE(fs::is_fifo(fifo));
    fs::remove(dir_ / ".out");
    fs::remove(dir_ / ".err");
    std::vector<std::string> expected{"g.json", c.output};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(filesIn(dir_), expected);
    if (c.message != nullptr) {
        EXPECT_THAT(err, HasSubstr(c.message));
        EXPECT_EQ(bytes, "");
        return;
    }
    EXPECT_EQ(err, "");
    if (fs::path(c.output).extension() == ".rgba") {
        EXPECT_EQ(bytes.size(), c.frames * 32 * 16 * 4);
        return;
    }
    writeFile(dir_ / ("copy" + fs::path(c.output).extension().string()), bytes);
    EXPECT_TRUE(holdsFrames(dir_ / ("copy" + fs::path(c.output).extension().string()), c.frames));
}

const StreamCase kFifos[] = {
    {"OnePng", "fifo.png", {"--at", "0.5"}, 0, 1, nullptr},
    {"RawFramesOneAfterAnother", "fifo.rgba", {"--format", "rgba", "--to", "0.16"}, 0, 5, nullptr},
    {"Matroska", "fifo.mkv", {"--to", "1"}, 0, 26, nullptr},
    {"Gif", "fifo.gif", {"--to", "1"}, 0, 26, nullptr},
    {"Mp4IsRefused",
     "fifo.mp4",
     {"--to", "1"},
     2,
     0,
     "a .mp4 file cannot be streamed into \"fifo.mp4\", a FIFO or a device"},
};

INSTANTIATE_TEST_SUITE_P(Outputs, FifoTest, ::testing::ValuesIn(kFifos),
                         [](const auto& test) { return std::string(test.param.name); });

struct DeviceCase {
    const char* name;
    const char* link;    // in the scratch folder, to the device
    const char* device;  // /dev/null or /dev/full
    int status;
    const char* message;
};

void PrintTo(const DeviceCase& c, std::ostream* out) {
    *out << c.name;
}

class DeviceTest : public ScratchTest, public ::testing::WithParamInterface<DeviceCase> {};

// A device is written into, never replaced: through a link to it here, so that a render that
// replaces what it names replaces the link and not the device. /dev/null takes every frame of
// the range (a name without a frame number takes them as one stream); /dev/full fails as a full
// disk does.
TEST_P(DeviceTest, IsWrittenIntoAndKept) {
    const DeviceCase& c = GetParam();
    if (skipVideo(c.link)) {
        GTEST_SKIP() << "zeph-render is built without FFmpeg's libraries: no video files";
    }
    fs::create_symlink(c.device, dir_ / c.link);
    const int status = runBounded(dir_, {graph(kMoving), "--to", "1", "-y", "-o", c.link});
    const std::string err = readFile(dir_ / ".err");
    EXPECT_EQ(status, c.status) << err;
    if (c.message == nullptr) {
        EXPECT_EQ(err, "");
    } else {
        EXPECT_THAT(err, HasSubstr(c.message));
    }
    EXPECT_TRUE(fs::is_symlink(dir_ / c.link));
    EXPECT_EQ(fs::read_symlink(dir_ / c.link), c.device);
    EXPECT_TRUE(fs::is_character_file(c.device));
    fs::remove(dir_ / ".out");
    fs::remove(dir_ / ".err");
    std::vector<std::string> expected{c.link, "g.json"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(filesIn(dir_), expected);
}

const DeviceCase kDevices[] = {
    {"PngFramesIntoDevNull", "null.png", "/dev/null", 0, nullptr},
    {"MatroskaIntoDevNull", "null.mkv", "/dev/null", 0, nullptr},
    {"PngIntoDevFull", "full.png", "/dev/full", 1,
     "zeph-render: error: cannot write \"full.png\": No space left on device\n"},
    {"MatroskaIntoDevFull", "full.mkv", "/dev/full", 1, "No space left on device"},
};

INSTANTIATE_TEST_SUITE_P(Outputs, DeviceTest, ::testing::ValuesIn(kDevices),
                         [](const auto& test) { return std::string(test.param.name); });

// A link to a file is written through: the file it leads to is replaced, the link stays.
TEST_F(OutputsRoomTest, ALinkIsWrittenThrough) {
    writeFile(dir_ / "real" / "t.png", "old");
    fs::create_symlink("real/t.png", dir_ / "link.png");
    const std::string g = graph(kMoving);
    EXPECT_EQ(runBounded(dir_, {g, "-o", "link.png"}), 1);  // it exists: not without -y
    EXPECT_EQ(readFile(dir_ / "real" / "t.png"), "old");
    ASSERT_EQ(runBounded(dir_, {g, "-o", "link.png", "-y"}), 0) << readFile(dir_ / ".err");
    EXPECT_TRUE(fs::is_symlink(dir_ / "link.png"));
    EXPECT_TRUE(decodePng(dir_ / "real" / "t.png"));
    EXPECT_EQ(filesIn(dir_ / "real"), std::vector<std::string>({"t.png"}));
}

// A FIFO with no reader is waited for, and Ctrl+C or SIGTERM ends the wait.
TEST_F(OutputsRoomTest, WaitingForAFifosReaderEndsOnInterrupt) {
    ASSERT_EQ(::mkfifo((dir_ / "fifo.png").c_str(), 0644), 0);
    const std::string g = graph(kMoving);
    for (const int signal : {SIGINT, SIGTERM}) {
        const pid_t child = startQuiet({g, "-y", "-o", (dir_ / "fifo.png").string()});
        ASSERT_GT(child, 0);
        // Once its handlers are in place (before, the signal's own action would end it): the
        // flag they set ends the wait, whether it has begun or not.
        ASSERT_TRUE(waitUntil([&] { return catchesInterrupts(child); })) << "no handlers";
        ASSERT_EQ(::kill(child, signal), 0);
        int status = 0;
        ASSERT_TRUE(waitBounded(child, 10, status)) << "signal " << signal << " left it waiting";
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 130) << "signal " << signal;
        EXPECT_TRUE(fs::is_fifo(dir_ / "fifo.png"));
    }
}

// A FIFO whose reader takes nothing holds the render in its write, where the first Ctrl+C only
// sets the flag; the second ends the render by the signal.
TEST_F(OutputsRoomTest, ASecondInterruptEndsAWriteNoOneReads) {
    const fs::path fifo = dir_ / "fifo.rgba";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    struct Reader {
        int fd;
        ~Reader() { ::close(fd); }
    } reader{::open(fifo.c_str(), O_RDONLY | O_NONBLOCK)};
    ASSERT_GE(reader.fd, 0);
    const pid_t child =
        startQuiet({graph(kMoving), "-y", "--format", "rgba", "--to", "40", "-o", fifo.string()});
    ASSERT_GT(child, 0);
    // Until the FIFO is full (64 KiB; a frame is 2 KiB): the render waits in a write.
    int pending = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((::ioctl(reader.fd, FIONREAD, &pending) != 0 || pending < 60000) &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_GE(pending, 60000);
    int status = 0;
    ASSERT_EQ(::kill(child, SIGINT), 0);
    if (!endsWithin(child, 500, status)) {
        ASSERT_EQ(::kill(child, SIGINT), 0);
        ASSERT_TRUE(waitBounded(child, 10, status)) << "a second interrupt left it writing";
    }
    EXPECT_TRUE(WIFSIGNALED(status) ? WTERMSIG(status) == SIGINT : WEXITSTATUS(status) == 130);
    EXPECT_TRUE(fs::is_fifo(fifo));
}

// A reader that stops reading (`-o - | head -c 10`) is a write that failed: exit status 1 with
// the message, not death by SIGPIPE (which the child is started with, as a shell starts it).
TEST_F(OutputsRoomTest, AClosedPipeIsExitOne) {
    const std::string g = graph(kMoving);
    int pipeEnds[2];
    ASSERT_EQ(::pipe(pipeEnds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        std::signal(SIGPIPE, SIG_DFL);
        const int err = ::open((dir_ / "err.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(pipeEnds[1], 1);
        ::dup2(err, 2);
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        movfx::test::execProgram(kTool, {g, "--to", "4", "-o", "-"});
    }
    ASSERT_GT(child, 0);
    ::close(pipeEnds[1]);
    char head[10];
    EXPECT_EQ(::read(pipeEnds[0], head, sizeof head), 10);
    ::close(pipeEnds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(readFile(dir_ / "err.txt"),
              "zeph-render: error: cannot write to standard output: Broken pipe\n");
}

struct PlantedCase {
    const char* name;
    const char* output;
    bool fifo;  // NAME.partial is a FIFO; else a link to a file of the test's
};

void PrintTo(const PlantedCase& c, std::ostream* out) {
    *out << c.name;
}

class PlantedPartialTest : public ScratchTest, public ::testing::WithParamInterface<PlantedCase> {};

// What lies under the name NAME.partial is none of the render's business: a link there is not
// followed (the file it leads to is kept), a FIFO there is not waited on.
TEST_P(PlantedPartialTest, IsLeftAlone) {
    const PlantedCase& c = GetParam();
    if (skipVideo(c.output)) {
        GTEST_SKIP() << "zeph-render is built without FFmpeg's libraries: no video files";
    }
    const std::string partial = std::string(c.output) + ".partial";
    writeFile(dir_ / "victim", "keep me");
    if (c.fifo) {
        ASSERT_EQ(::mkfifo((dir_ / partial).c_str(), 0644), 0);
    } else {
        fs::create_symlink("victim", dir_ / partial);
    }
    const int status = runBounded(dir_, withRange({graph(kMoving), "-o", c.output}, c.output));
    ASSERT_EQ(status, 0) << readFile(dir_ / ".err");
    EXPECT_EQ(readFile(dir_ / "victim"), "keep me");
    EXPECT_TRUE(c.fifo ? fs::is_fifo(dir_ / partial) : fs::is_symlink(dir_ / partial));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir_ / c.output)));
    EXPECT_TRUE(holdsFrames(dir_ / c.output, isVideo(c.output) ? 26 : 1));
}

const PlantedCase kPlanted[] = {
    {"LinkBesidePng", "out.png", false},
    {"FifoBesidePng", "out.png", true},
    {"LinkBesideMp4", "out.mp4", false},
    {"FifoBesideMkv", "out.mkv", true},
};

INSTANTIATE_TEST_SUITE_P(Outputs, PlantedPartialTest, ::testing::ValuesIn(kPlanted),
                         [](const auto& test) { return std::string(test.param.name); });

struct LongNameCase {
    const char* name;
    size_t length;  // of the whole name, extension included
    const char* extension;
};

void PrintTo(const LongNameCase& c, std::ostream* out) {
    *out << c.name;
}

class LongNameTest : public ScratchTest, public ::testing::WithParamInterface<LongNameCase> {};

// A name up to the file system's 255 bytes is written, though the temporary name beside it would
// be longer: that one is shortened. (Linux only: on Windows the whole path passes 260
// characters.)
TEST_P(LongNameTest, IsWritten) {
    const LongNameCase& c = GetParam();
    const std::string name = std::string(c.length - std::strlen(c.extension), 'n') + c.extension;
    if (skipVideo(name)) {  // a whole name: ".mkv" alone names no video file
        GTEST_SKIP() << "zeph-render is built without FFmpeg's libraries: no video files";
    }
    const int status = runBounded(dir_, withRange({graph(kMoving), "-o", name}, name));
    ASSERT_EQ(status, 0) << readFile(dir_ / ".err");
    EXPECT_TRUE(holdsFrames(dir_ / name, isVideo(name) ? 26 : 1));
    fs::remove(dir_ / ".out");
    fs::remove(dir_ / ".err");
    EXPECT_EQ(filesIn(dir_), std::vector<std::string>({"g.json", name}));
}

const LongNameCase kLongNames[] = {
    {"Png248", 248, ".png"},
    {"Png255", 255, ".png"},
    {"Mkv255", 255, ".mkv"},
};

INSTANTIATE_TEST_SUITE_P(Outputs, LongNameTest, ::testing::ValuesIn(kLongNames),
                         [](const auto& test) { return std::string(test.param.name); });

// Whether every pixel has the colour of the first.
bool isUniform(const std::string& rgba) {
    for (size_t i = 4; i < rgba.size(); i += 4) {
        if (rgba.compare(i, 4, rgba, 0, 4) != 0) {
            return false;
        }
    }
    return rgba.size() >= 4;
}

// Two renders at once into one name, one red and one blue: with -y both succeed and the file is
// all of one of them; without -y one succeeds and the other keeps its file, saying so.
TEST_F(OutputsRoomTest, TwoRendersIntoOneNameEndSoundly) {
    const std::string red = graph(R"({"nodes": {"out": {"type": "VOColor", "width": 512,
        "height": 512, "red": 255}}, "output": "out"})",
                                  "red.json");
    const std::string blue = graph(R"({"nodes": {"out": {"type": "VOColor", "width": 512,
        "height": 512, "blue": 255}}, "output": "out"})",
                                   "blue.json");
    for (const char* output : {"both.png", "both.mkv"}) {
        if (skipVideo(output)) {
            continue;
        }
        const size_t frames = isVideo(output) ? 26 : 1;
        for (const bool overwrite : {true, false}) {
            for (int round = 0; round < 4; ++round) {
                fs::remove(dir_ / output);
                fs::create_directory(dir_ / "a");
                fs::create_directory(dir_ / "b");
                auto argsFor = [&](const std::string& g) {
                    std::vector<std::string> args{g, "-o", "../" + std::string(output)};
                    if (frames > 1) {
                        args.insert(args.end(), {"--to", "1"});
                    }
                    if (overwrite) {
                        args.push_back("-y");
                    }
                    return args;
                };
                int statuses[2] = {-1, -1};
                std::thread second([&] { statuses[1] = runBounded(dir_ / "b", argsFor(blue)); });
                statuses[0] = runBounded(dir_ / "a", argsFor(red));
                second.join();
                const std::string errs =
                    readFile(dir_ / "a" / ".err") + readFile(dir_ / "b" / ".err");
                if (overwrite) {
                    EXPECT_EQ(statuses[0], 0) << output << ": " << errs;
                    EXPECT_EQ(statuses[1], 0) << output << ": " << errs;
                } else {
                    EXPECT_EQ(std::min(statuses[0], statuses[1]), 0) << output << ": " << errs;
                    EXPECT_EQ(std::max(statuses[0], statuses[1]), 1) << output << ": " << errs;
                    EXPECT_THAT(errs, ::testing::AnyOf(HasSubstr("exists already"),
                                                       HasSubstr("was made by another program "
                                                                 "during the render and is kept")));
                }
                EXPECT_TRUE(holdsFrames(dir_ / output, frames)) << output;
                EXPECT_EQ(filesIn(dir_),
                          std::vector<std::string>({"a", "b", "blue.json", output, "red.json"}));
                if (!isVideo(output)) {
                    const std::optional<Image> image = decodePng(dir_ / output);
                    ASSERT_TRUE(image);
                    EXPECT_TRUE(isUniform(image->rgba));
                }
            }
        }
        fs::remove(dir_ / output);
    }
}
#endif

}  // namespace
}  // namespace render_test
