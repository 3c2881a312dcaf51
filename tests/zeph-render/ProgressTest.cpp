// The progress line and the closing line: on a terminal only (a pseudo-terminal here), never
// down a pipe, and not with -q.
#include <gmock/gmock.h>

#include "RenderSupport.h"

#if !defined(_WIN32)
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace render_test {
namespace {

using ::testing::ContainsRegex;
using ::testing::HasSubstr;
using ::testing::Not;

struct TerminalRun {
    int status = -1;
    std::string screen;  // standard output and error, as the terminal received them
};

// Runs zeph-render with standard output and error on a pseudo-terminal.
TerminalRun runOnTerminal(const std::vector<std::string>& args) {
    TerminalRun result;
    int terminal = -1;
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child == 0) {
        movfx::test::execProgram(kTool, args);
    }
    if (child < 0) {
        return result;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(terminal, buffer, sizeof buffer);
        if (n <= 0) {
            break;  // EIO once the child has gone
        }
        result.screen.append(buffer, static_cast<size_t>(n));
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ::close(terminal);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

// 51 frames of 640 x 360.
const char* const kMoving = R"({"nodes": {"out": {"type": "VOColor", "width": 640,
    "height": 360, "red": {"keyframes": [[0, 0], [2, 255]]}}}, "output": "out"})";

TEST_F(RenderRoomTest, ProgressIsShownOnATerminal) {
    const std::string g = graph(kMoving);
    const std::string pattern = (dir_ / "f-%03d.png").string();
    const TerminalRun t = runOnTerminal({g, "--to", "2", "-o", pattern});
    ASSERT_EQ(t.status, 0) << t.screen;
    // The redrawn line: frame n of N, the rate, elapsed and left; the last drawing is of frame 51.
    EXPECT_THAT(t.screen, ContainsRegex("\rframe [0-9]+ of 51  [0-9]+\\.[0-9] frames/s  elapsed "
                                        "0:[0-9][0-9]\\.[0-9]  left 0:[0-9][0-9]\\.[0-9]"));
    EXPECT_THAT(t.screen, HasSubstr("\rframe 51 of 51  "));
    // The terminal turns "\n" into "\r\n".
    EXPECT_THAT(
        t.screen,
        ContainsRegex("\r\nzeph-render: wrote 51 frames in [0-9]+\\.[0-9] s \\([0-9]+\\.[0-9] "
                      "frames/s\\): .*f-000\\.png \\.\\.\\. .*f-050\\.png\r\n$"));

    // One frame: no progress line, the closing line all the same.
    const TerminalRun one =
        runOnTerminal({g, "--at", "1", "-y", "-o", (dir_ / "one.png").string()});
    EXPECT_EQ(one.status, 0) << one.screen;
    EXPECT_THAT(one.screen, Not(HasSubstr("frame 1 of")));
    EXPECT_THAT(one.screen,
                ContainsRegex("^zeph-render: wrote 1 frame in [0-9.]+ s .*one\\.png\r\n$"));
}

TEST_F(RenderRoomTest, QuietAndPipesShowNoProgress) {
    const std::string g = graph(kMoving);
    const TerminalRun quiet =
        runOnTerminal({g, "-q", "--to", "2", "-o", (dir_ / "q-%03d.png").string()});
    EXPECT_EQ(quiet.status, 0) << quiet.screen;
    EXPECT_EQ(quiet.screen, "");
    // Standard error is a file here: not a terminal.
    const Result piped = run({g, "--to", "2", "-o", (dir_ / "p-%03d.png").string()});
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.err, "");
}

}  // namespace
}  // namespace render_test
#endif
