// The preview under clients that misbehave, on 127.0.0.1 and bounded in count and time: header
// lines sent without end, requests dripped a byte at a time, connections opened and left idle,
// all at once, while whoever has the token is still answered within a second; and Ctrl+C while
// a long frame is being made.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <thread>

#include <gmock/gmock.h>

#include "tests/zeph-render/HttpClient.h"
#include "tests/zeph-render/RenderSupport.h"

namespace render_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using Clock = std::chrono::steady_clock;

// A preview started with `args`, its process id known, so that its memory can be read and it
// can be sent Ctrl+C.
class Served {
public:
    Served(const fs::path& scratch, std::vector<std::string> args) : scratch_(scratch) {
        args.push_back("--preview");
        pid = startTool(args, scratch / "preview.err", scratch / "preview.out");
        const std::regex address(R"(http://127\.0\.0\.1:(\d+)/\?token=([0-9a-f]{32}))");
        const auto end = Clock::now() + std::chrono::seconds(30);
        while (Clock::now() < end && status < 0) {
            std::smatch match;
            const std::string out = readFile(scratch / "preview.out");
            if (std::regex_search(out, match, address)) {
                port = std::stoi(match[1]);
                token = match[2];
                return;
            }
            waitFor(std::chrono::milliseconds(20));
        }
    }
    ~Served() {
        if (status < 0) {
            ::kill(pid, SIGKILL);
            waitFor(std::chrono::seconds(30));
        }
    }
    // Waits at most `time` for the process to end; whether it has.
    bool waitFor(std::chrono::milliseconds time) {
        const auto end = Clock::now() + time;
        do {
            int raw = 0;
            if (status < 0 && ::waitpid(pid, &raw, WNOHANG) == pid) {
                status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
            }
            if (status >= 0) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        } while (Clock::now() < end);
        return false;
    }
    std::string err() const { return readFile(scratch_ / "preview.err"); }
    // The resident memory of the process, from /proc.
    uint64_t resident() const {
        const std::string text = readFile("/proc/" + std::to_string(pid) + "/status");
        std::smatch match;
        const std::regex rss(R"(VmRSS:\s+(\d+) kB)");
        return std::regex_search(text, match, rss) ? std::stoull(match[1]) * 1024 : 0;
    }
    // A GET of /state as the page makes it, on a connection of its own; its time, or a
    // minute when it failed.
    std::chrono::milliseconds stateTime() const {
        const auto start = Clock::now();
        HttpClient client("127.0.0.1", port);
        client.set_read_timeout(5);
        const HttpResult answer = client.Get("/state?token=" + token);
        if (!answer || answer->status != 200) {
            return std::chrono::minutes(1);
        }
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    }

    pid_t pid = -1;
    int status = -1;
    int port = 0;
    std::string token;

private:
    fs::path scratch_;
};

// A blocking connection to the preview, its sends bounded to `sendTime`; -1 when refused.
int connectTo(int port, std::chrono::seconds sendTime = std::chrono::seconds(5)) {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in where{};
    where.sin_family = AF_INET;
    where.sin_port = htons(static_cast<uint16_t>(port));
    where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval limit{static_cast<time_t>(sendTime.count()), 0};
    ::setsockopt(socket, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    if (::connect(socket, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) {
        ::close(socket);
        return -1;
    }
    return socket;
}

bool sendAll(int socket, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

// Whether the preview closed the connection (what it answered first is read and dropped).
bool closedByPreview(int socket) {
    pollfd polled{socket, POLLIN, 0};
    char bytes[4096];
    while (::poll(&polled, 1, 0) > 0) {
        const ssize_t n = ::recv(socket, bytes, sizeof bytes, MSG_DONTWAIT);
        if (n <= 0) {
            return true;
        }
    }
    return false;
}

class PreviewLimitsTest : public ScratchTest {};

const char kGraph[] = R"({"nodes": {"a": {"type": "TPattern", "width": 64, "height": 48}},
                          "output": "a"})";

TEST_F(PreviewLimitsTest, HeaderLinesWithoutEndAreCutBeforeTheyAreKept) {
    Served preview(dir_, {"--plugin", kTestPlugin, graph(kGraph)});
    ASSERT_GT(preview.port, 0) << preview.err();
    const std::string host = "Host: 127.0.0.1:" + std::to_string(preview.port) + "\r\n";
    struct Case {
        std::string who;
        std::string start;
    };
    // 256 MB of 8 KB header lines offered, after a request line with the token and without.
    const std::vector<Case> cases = {
        {"without the token", "GET /state HTTP/1.1\r\n" + host},
        {"with the token", "GET /state?token=" + preview.token + " HTTP/1.1\r\n" + host},
    };
    const uint64_t before = preview.resident();
    const std::string line = "X-Flood: " + std::string(8192 - 11, 'a') + "\r\n";
    std::string lines;
    for (int i = 0; i < 64; ++i) {
        lines += line;
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.who);
        const int socket = connectTo(preview.port);
        ASSERT_GE(socket, 0);
        size_t taken = 0;
        if (sendAll(socket, c.start)) {
            while (taken < (size_t{256} << 20) && sendAll(socket, lines)) {
                taken += lines.size();
            }
        }
        ::close(socket);
        // Refused at the bounds; what is taken beyond them sits in the sockets' buffers.
        EXPECT_LT(taken, size_t{32} << 20);
    }
    EXPECT_LT(preview.resident(), before + (uint64_t{32} << 20));
    EXPECT_LT(preview.stateTime(), std::chrono::seconds(1));
}

TEST_F(PreviewLimitsTest, TokenHoldersAreAnsweredByTheServingThreadsWhileOthersFloodDripAndIdle) {
    Served preview(dir_, {"--plugin", kTestPlugin, graph(kGraph)});
    ASSERT_GT(preview.port, 0) << preview.err();
    const int port = preview.port;
    std::atomic<bool> flooding{true};

    // 300 connections opened and left idle, more than the server holds in all.
    std::vector<int> idle;
    for (int i = 0; i < 300; ++i) {
        idle.push_back(connectTo(port));
    }
    const auto until = Clock::now() + std::chrono::seconds(4);
    // 16 clients that send a request a byte each 100 ms, connecting again once closed.
    std::atomic<int> dripsCut{0};
    std::thread drip([&] {
        const std::string request = "GET /state HTTP/1.1\r\nX-Slow: 1\r\nX-Slow: 2\r\n";
        std::vector<std::pair<int, size_t>> drips;
        for (int i = 0; i < 16; ++i) {
            drips.emplace_back(connectTo(port), 0);
        }
        while (flooding) {
            for (auto& [socket, at] : drips) {
                if (closedByPreview(socket) ||
                    !sendAll(socket, request.substr(at % request.size(), 1))) {
                    ::close(socket);
                    ++dripsCut;
                    socket = connectTo(port);
                    at = 0;
                } else {
                    ++at;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        for (const auto& [socket, at] : drips) {
            ::close(socket);
        }
    });
    // Two clients that connect, send a request without the token with 64 KB of headers, and
    // close, over and over.
    std::vector<std::thread> floods;
    for (int i = 0; i < 2; ++i) {
        floods.emplace_back([&] {
            const std::string request =
                "GET /frame?node=a&t=0 HTTP/1.1\r\nX-Big: " + std::string(65536, 'b') + "\r\n\r\n";
            while (flooding) {
                const int socket = connectTo(port, std::chrono::seconds(1));
                sendAll(socket, request);
                ::close(socket);
            }
        });
    }

    std::chrono::milliseconds slowest{0};
    int answers = 0;
    while (Clock::now() < until) {
        slowest = std::max(slowest, preview.stateTime());
        ++answers;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    flooding = false;
    drip.join();
    for (std::thread& flood : floods) {
        flood.join();
    }
    EXPECT_LT(slowest, std::chrono::seconds(1)) << "of " << answers << " answers";
    EXPECT_GE(answers, 20);
    // The idle connections beyond the server's bounds were closed, and each drip within the
    // time of a request line: 16 clients over 4 s, each cut after 2 s.
    int closed = 0;
    for (const int socket : idle) {
        closed += closedByPreview(socket) ? 1 : 0;
        ::close(socket);
    }
    EXPECT_GE(closed, 300 - 64);
    EXPECT_GE(dripsCut.load(), 16);
    ::kill(preview.pid, SIGINT);
    ASSERT_TRUE(preview.waitFor(std::chrono::seconds(30)));
    EXPECT_EQ(preview.status, 0) << preview.err();
}

TEST_F(PreviewLimitsTest, ARequestMustEndInTimeHoweverSlowlyItComes) {
    Served preview(dir_, {"--plugin", kTestPlugin, graph(kGraph)});
    ASSERT_GT(preview.port, 0) << preview.err();
    struct Case {
        std::string who;
        std::string sent;  // at once
        std::string drip;  // then a byte every 100 ms, over and over
        int within;        // seconds: 2 to the request line, 5 more for the rest
    };
    const std::vector<Case> cases = {
        {"without the token, its request line", "", "GET /state HTTP/1.1\r\n", 4},
        {"with the token, its header lines", "GET /state?token=" + preview.token + " HTTP/1.1\r\n",
         "X-Slow: 1\r\n", 8},
    };
    std::vector<std::thread> clients;
    std::vector<int> cutAfter(cases.size(), -1);  // tenths of a second
    for (size_t i = 0; i < cases.size(); ++i) {
        clients.emplace_back([&, i] {
            const Case& c = cases[i];
            const int socket = connectTo(preview.port);
            sendAll(socket, c.sent);
            for (int tenth = 0; tenth < 10 * (c.within + 2); ++tenth) {
                if (closedByPreview(socket) ||
                    !sendAll(socket, c.drip.substr(size_t(tenth) % c.drip.size(), 1))) {
                    cutAfter[i] = tenth;
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            ::close(socket);
        });
    }
    for (std::thread& client : clients) {
        client.join();
    }
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].who);
        EXPECT_GE(cutAfter[i], 0);
        EXPECT_LE(cutAfter[i], 10 * cases[i].within);
    }
}

// 250 filters over an 6000 × 3000 pattern, read on one row thread: several seconds a frame.
std::string slowGraph() {
    std::string text = R"({"nodes": {"p": {"type": "TPattern", "width": 6000, "height": 3000})";
    std::string input = "p";
    for (int i = 0; i < 250; ++i) {
        const std::string name = "f" + std::to_string(i);
        text += ", \"" + name + "\": {\"type\": \"TFilter\", \"input\": \"" + input + "\"}";
        input = name;
    }
    return text + "}, \"output\": \"" + input + "\"}";
}

TEST_F(PreviewLimitsTest, CtrlCLeavesTheFrameInHand) {
    Served preview(dir_, {"--plugin", kTestPlugin, graph(slowGraph()), "-j", "1"});
    ASSERT_GT(preview.port, 0) << preview.err();
    std::thread asking([&] {
        HttpClient client("127.0.0.1", preview.port);
        client.set_read_timeout(60);
        client.Get("/frame?node=f249&t=0&token=" + preview.token);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    const auto interrupted = Clock::now();
    ::kill(preview.pid, SIGINT);
    // Well within the time the frame takes, and before the process would give up waiting.
    EXPECT_TRUE(preview.waitFor(std::chrono::milliseconds(2500))) << preview.err();
    const auto took = Clock::now() - interrupted;
    asking.join();
    ASSERT_TRUE(preview.waitFor(std::chrono::seconds(30)));
    EXPECT_EQ(preview.status, 0) << preview.err();
    EXPECT_THAT(preview.err(), HasSubstr("zeph-render: preview stopped\n"));
    EXPECT_THAT(preview.err(), Not(HasSubstr("without waiting")));
    EXPECT_LT(took, std::chrono::milliseconds(2500));
}

TEST_F(PreviewLimitsTest, CtrlCDoesNotWaitForANodeThatNeverGivesBack) {
    // The file a node reads swapped for a FIFO after the graph loaded: the test plug-in's node
    // opens it when it makes its picture, and waits for a writer that never comes.
    writeFile(dir_ / "one.txt", "OK");
    const std::string g =
        graph(R"({"nodes": {"f": {"type": "TFile", "path": "one.txt"}}, "output": "f"})");
    Served preview(dir_, {"--plugin", kTestPlugin, g});
    ASSERT_GT(preview.port, 0) << preview.err();
    fs::remove(dir_ / "one.txt");
    ASSERT_EQ(::mkfifo((dir_ / "one.txt").c_str(), 0600), 0);
    std::thread asking([&] {
        HttpClient client("127.0.0.1", preview.port);
        client.set_read_timeout(60);
        client.Get("/frame?node=f&t=0&token=" + preview.token);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(1000));
    ::kill(preview.pid, SIGINT);
    EXPECT_TRUE(preview.waitFor(std::chrono::seconds(10))) << preview.err();
    asking.join();
    ASSERT_TRUE(preview.waitFor(std::chrono::seconds(30)));
    EXPECT_EQ(preview.status, 0) << preview.err();
    EXPECT_THAT(preview.err(), HasSubstr("preview stopped without waiting"));
}

}  // namespace
}  // namespace render_test
