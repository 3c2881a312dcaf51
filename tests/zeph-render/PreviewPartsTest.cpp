// The parts of the preview that need no server: the graph thread, where a newer request takes
// the place of the one waiting; the Host and address rules; the places of the load's messages.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <regex>
#include <thread>
#include <vector>

#include <gmock/gmock.h>

#include "tools/zeph-render/graph/MessagePlaces.h"
#include "tools/zeph-render/preview/GraphThread.h"
#include "tools/zeph-render/preview/PreviewAccess.h"

namespace zephrender {
namespace {

using namespace std::chrono_literals;
using Lane = GraphThread::Lane;
using Outcome = GraphThread::Outcome;

// Holds the graph thread in a job until released, so that what comes meanwhile waits.
class Gate {
public:
    // Meant to run as a job on the graph thread. The wait gives up mutex_ while it sleeps, so
    // waitUntilHeld() and open() can take it; a gate already opened lets the job straight through,
    // since open_ is never set back.
    void hold() {
        std::unique_lock lock(mutex_);
        entered_ = true;
        changed_.notify_all();
        changed_.wait(lock, [this] { return open_; });
    }
    // Has no time limit: it returns only once some thread has entered hold(), so the job must have
    // been handed over first.
    void waitUntilHeld() {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return entered_; });
    }
    void open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    // Both are guarded by mutex_ and go only from false to true. The waits test them as
    // predicates, so a notification sent before the other side begins to wait is not lost.
    bool entered_ = false, open_ = false;
};

// The jobs that ran, in order, from the graph thread.
class Ran {
public:
    // The job keeps a pointer to this object, so the object must outlive any job that may still
    // run. The number is recorded when the job runs, not when it is made.
    std::function<void()> job(int number) {
        return [this, number] {
            std::lock_guard lock(mutex_);
            numbers_.push_back(number);
        };
    }
    // Once `count` jobs ran, or after ten seconds.
    std::vector<int> after(size_t count) {
        for (int i = 0; i < 10'000; ++i) {
            {
                // The inner block lets go of the mutex before the sleep; a job could not record
                // its number otherwise.
                std::lock_guard lock(mutex_);
                // More than `count` numbers may come back: a job that should not have run shows up
                // in the caller's comparison if it was recorded by then.
                if (numbers_.size() >= count) {
                    return numbers_;
                }
            }
            std::this_thread::sleep_for(1ms);
        }
        std::lock_guard lock(mutex_);
        return numbers_;
    }

private:
    std::mutex mutex_;
    std::vector<int> numbers_;
};

TEST(GraphThreadTest, ANewerJobTakesThePlaceOfTheOneWaitingInItsLane) {
    GraphThread graph;
    ASSERT_TRUE(graph.started());
    Gate gate;
    Ran ran;
    // The call sits on a thread of its own because the held job does not end until gate.open(),
    // which this test calls further down.
    auto busy = std::async(std::launch::async, [&] {
        return graph.run(
            Lane::kFrame, [&] { gate.hold(); }, 60s);
    });
    // The gate's job is in the frame lane too. Until it has begun it is itself a waiting frame,
    // and the frames below could take its place.
    gate.waitUntilHeld();
    // A waiting frame's caller is told as soon as a newer frame comes, while the thread is busy.
    auto first =
        std::async(std::launch::async, [&] { return graph.run(Lane::kFrame, ran.job(1), 60s); });
    // Nothing tells when job 1 has reached the lane, and a job 2 posted before it would be the one
    // replaced. So job 2 is posted again and again, about a millisecond apart, until the first
    // caller has its answer or the turns run out.
    for (int i = 0; i < 10'000 && first.wait_for(1ms) != std::future_status::ready; ++i) {
        graph.post(Lane::kFrame, ran.job(2));
    }
    ASSERT_EQ(first.wait_for(0ms), std::future_status::ready);
    EXPECT_EQ(first.get(), Outcome::kReplaced);
    // The newest frame runs, after the pixel waiting in its own lane; no older frame runs.
    graph.post(Lane::kFrame, ran.job(3));
    // Posted after frame 3 but expected before it: the order between lanes is not the order of
    // posting.
    graph.post(Lane::kPixel, ran.job(10));
    gate.open();
    EXPECT_EQ(busy.get(), Outcome::kDone);
    // Of the frames, job 1 was replaced by a job 2, each job 2 by the next one, and the last by
    // job 3. That leaves pixel 10 and frame 3, hence a count of two.
    EXPECT_EQ(ran.after(2), (std::vector<int>{10, 3}));
}

TEST(GraphThreadTest, AJobNotBegunInTimeNeverRuns) {
    GraphThread graph;
    Gate gate;
    auto busy = std::async(std::launch::async, [&] {
        return graph.run(
            Lane::kFrame, [&] { gate.hold(); }, 60s);
    });
    gate.waitUntilHeld();
    // Atomic because the job would write it on the graph thread while the test's thread reads it.
    std::atomic<bool> ran{false};
    // The gate holds the only thread that could take this job, so the 50 ms pass without it
    // beginning, although its own lane is empty.
    EXPECT_EQ(graph.run(
                  Lane::kPixel, [&] { ran = true; }, 50ms),
              Outcome::kTimedOut);
    gate.open();
    EXPECT_EQ(busy.get(), Outcome::kDone);
    // A job after it runs, and the timed-out one has not.
    EXPECT_EQ(graph.run(
                  Lane::kPixel, [] {}, 60s),
              Outcome::kDone);
    EXPECT_FALSE(ran);
}

TEST(GraphThreadTest, AJobThatThrowsLeavesTheThreadServing) {
    GraphThread graph;
    // A job that throws still counts as kDone: the outcome tells that the job ran, not that it
    // succeeded.
    EXPECT_EQ(graph.run(
                  Lane::kFiles, [] { throw std::bad_alloc(); }, 60s),
              Outcome::kDone);
    // A plain int is enough here, as it is read only after run() has returned kDone for the job
    // that sets it.
    int answer = 0;
    EXPECT_EQ(graph.run(
                  Lane::kFiles, [&] { answer = 42; }, 60s),
              Outcome::kDone);
    EXPECT_EQ(answer, 42);
}

TEST(PreviewAccessTest, HostMustNameTheAddressServed) {
    struct Case {
        const char* listen;
        const char* host;
        bool allowed;
    };
    // The served port is 8080 in each row. An IPv6 address needs its brackets in a Host, since in
    // "::1:8080" the port could not be told from the last group of the address; "1.2.3" is refused
    // as it lacks a fourth number.
    const Case cases[] = {
        {"127.0.0.1", "127.0.0.1:8080", true},
        {"127.0.0.1", "127.0.0.1:8081", false},
        {"127.0.0.1", "127.0.0.1", false},
        {"127.0.0.1", "localhost:8080", false},
        {"127.0.0.1", "attacker.example:8080", false},
        {"127.0.0.1", "127.0.0.1:8080.attacker.example", false},
        {"127.0.0.1", "", false},
        {"::1", "[::1]:8080", true},
        {"::1", "::1:8080", false},
        {"192.168.1.5", "192.168.1.5:8080", true},
        {"192.168.1.5", "127.0.0.1:8080", false},
        // Every address of the machine: any IP literal with the port, never a name.
        {"0.0.0.0", "192.168.1.5:8080", true},
        {"0.0.0.0", "127.0.0.1:8080", true},
        {"0.0.0.0", "127.0.0.1:9090", false},
        {"0.0.0.0", "attacker.example:8080", false},
        {"0.0.0.0", "1.2.3:8080", false},
        {"::", "[fe80::1]:8080", true},
        {"::", "[attacker.example]:8080", false},
    };
    for (const Case& c : cases) {
        const std::optional<ListenAddress> listen = parseListenAddress(c.listen);
        // Must stop the test here, because the next line dereferences the optional.
        ASSERT_TRUE(listen) << c.listen;
        EXPECT_EQ(hostAllowed(c.host, *listen, 8080), c.allowed) << c.listen << " " << c.host;
    }
}

TEST(PreviewAccessTest, ListenAddressesAreIpLiterals) {
    struct Case {
        const char* text;
        bool valid, loopback, any;
    };
    const Case cases[] = {
        {"127.0.0.1", true, true, false},
        {"127.1.2.3", true, true, false},
        {"::1", true, true, false},
        {"0.0.0.0", true, false, true},
        {"::", true, false, true},
        {"10.0.0.7", true, false, false},
        {"localhost", false, false, false},
        {"example.org", false, false, false},
        {"127.0.0.1:80", false, false, false},
        {"", false, false, false},
    };
    for (const Case& c : cases) {
        const std::optional<ListenAddress> listen = parseListenAddress(c.text);
        ASSERT_EQ(listen.has_value(), c.valid) << c.text;
        if (listen) {
            EXPECT_EQ(listen->loopback, c.loopback) << c.text;
            EXPECT_EQ(listen->anyAddress, c.any) << c.text;
        }
    }
}

TEST(PreviewAccessTest, TokensAreFreshAndComparedWhole) {
    const std::string token = makeToken();
    // gtest's own regular expressions on Windows have no classes: <regex> alike everywhere.
    EXPECT_TRUE(std::regex_match(token, std::regex("[0-9a-f]{32}"))) << token;
    EXPECT_NE(makeToken(), token);
    EXPECT_TRUE(tokenMatches(token, token));
    // One character short and one too many: neither a matching start nor a matching token with
    // something after it is enough.
    EXPECT_FALSE(tokenMatches(token.substr(0, 31), token));
    EXPECT_FALSE(tokenMatches(token + "0", token));
    EXPECT_FALSE(tokenMatches("", token));
    // A wrong character is refused wherever it is, the first and the last included.
    for (size_t at = 0; at < token.size(); ++at) {
        std::string wrong = token;
        // Always differs from the character it replaces, and is still a hex digit: '0' becomes
        // '1', anything else becomes '0'. The length stays 32, so only the content can cause the
        // refusal.
        wrong[at] = token[at] == '0' ? '1' : '0';
        EXPECT_FALSE(tokenMatches(wrong, token)) << "wrong at " << at;
    }
}

TEST(MessagePlacesTest, EachMessageGetsThePlaceOfWhatItIsAbout) {
    const std::string text =
        "{\"nodes\": {\n"
        "  \"a\": {\"type\": \"T\", \"size\": 3},\n"
        "  \"say \\\"hi\\\"\": {\"type\": \"T\",\n"
        "     \"size\": 4}},\n"
        "  \"output\": \"b\"}\n";
    // Rows and columns count from 1; 0 and 0 mean that no place was found. In row 2, two spaces
    // put "a" at column 3, and "size" begins at column 22.
    struct Case {
        std::string line;
        size_t row, column;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"g.json:7:3: error: not valid JSON: x", 7, 3, "not valid JSON: x"},
        {"g.json: error: node \"a\", parameter \"size\": too big", 2, 22,
         "node \"a\", parameter \"size\": too big"},
        {"g.json: error: node \"a\": no type", 2, 3, "node \"a\": no type"},
        // A name with quotes, as quote() shows it; its parameter on the next line.
        {"g.json: error: node \"say \\\"hi\\\"\", parameter \"size\": too big", 4, 6,
         "node \"say \\\"hi\\\"\", parameter \"size\": too big"},
        {"g.json: error: node \"a\", parameter \"colour\": unknown", 2, 3,
         "node \"a\", parameter \"colour\": unknown"},
        {"g.json: error: \"output\" names \"b\"", 5, 3, "\"output\" names \"b\""},
        {"g.json: error: the graph has no \"nodes\"", 0, 0, "the graph has no \"nodes\""},
        {"g.json: error: node \"ab\": no such", 0, 0, "node \"ab\": no such"},
        {"zeph-render: error: cannot read", 0, 0, "zeph-render: error: cannot read"},
    };
    for (const Case& c : cases) {
        const std::vector<PlacedMessage> placed = placeMessages({c.line}, {}, text, "g.json");
        ASSERT_EQ(placed.size(), 1u);
        EXPECT_EQ(placed[0].line, c.row) << c.line;
        EXPECT_EQ(placed[0].column, c.column) << c.line;
        EXPECT_EQ(placed[0].message, c.message) << c.line;
        EXPECT_TRUE(placed[0].error);
    }
    // Warnings go in as the second list and come out with `error` false, but their places are
    // found in the same way.
    const std::vector<PlacedMessage> warning =
        placeMessages({}, {"g.json: warning: node \"a\": odd"}, text, "g.json");
    ASSERT_EQ(warning.size(), 1u);
    EXPECT_FALSE(warning[0].error);
    EXPECT_EQ(warning[0].line, 2u);
}

// A timeline's messages, its own and those about the nodes it became, point into the timeline.
TEST(TimelinePlacesTest, EachMessageGetsThePlaceOfItsSceneLayerOrKey) {
    const std::string text =
        "{\"canvas\": {\"width\": 64, \"height\": 36},\n"
        " \"timeline\": [\n"
        "  {\"duration\": 2, \"layers\": [{\"type\": \"VOColor\"}]},\n"
        "  {\"transition\": \"disolve\", \"duration\": 1},\n"
        "  {\"duration\": 2, \"layers\": [{\"type\": \"VOColor\"},\n"
        "     {\"type\": \"VOColor\", \"positon\": \"top\", \"red\": \"x\"}]}]}\n";
    const struct {
        std::string line;
        size_t row, column;
    } cases[] = {
        {"g.json: error: timeline, scene 1: the scene lasts 2 s", 3, 4},
        {"g.json: error: timeline, scene 2, \"duration\": expected seconds", 5, 4},
        {"g.json: error: timeline, the transition after scene 1, \"transition\": unknown", 4, 4},
        {"g.json: error: timeline, scene 2, layer 2: unknown key \"positon\" (did you", 6, 26},
        {"g.json: error: timeline, scene 2, layer 1: the layer shows", 5, 31},
        {"g.json: error: node \"scene 2 layer 2\", parameter \"red\": expected an integer", 6, 44},
        {"g.json: error: node \"scene 2 layer 2 placed\": odd", 6, 7},
        {"g.json: error: timeline, scene 3: no such", 0, 0},
    };
    for (const auto& c : cases) {
        const std::vector<PlacedMessage> placed = placeMessages({c.line}, {}, text, "g.json");
        ASSERT_EQ(placed.size(), 1u);
        EXPECT_EQ(placed[0].line, c.row) << c.line;
        EXPECT_EQ(placed[0].column, c.column) << c.line;
    }
}

}  // namespace
}  // namespace zephrender
