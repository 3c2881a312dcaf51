// The preview page's server: one page and the answers it asks for (the state, frames, pixels),
// over HTTP on a local port through the tool's own bounded server (HttpServer.h). Every request
// must carry the token, looked at in its request line before any header is read, and name the
// address served as its Host (PreviewAccess.h); it serves no file, only what it renders. The
// graph is used on one thread (GraphThread.h), the newest request of each kind first.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/outputs/Outputs.h"
#include "tools/zeph-render/preview/GraphThread.h"
#include "tools/zeph-render/preview/HttpServer.h"
#include "tools/zeph-render/preview/Preview.h"
#include "tools/zeph-render/preview/PreviewAccess.h"
#include "tools/zeph-render/preview/PreviewFrames.h"
#include "tools/zeph-render/preview/PreviewSession.h"
#include "tools/zeph-render/preview/PreviewSound.h"

extern "C" {
extern const unsigned char zeph_render_preview_page[];
extern const size_t zeph_render_preview_page_size;
}

namespace zephrender {
namespace {

using Clock = std::chrono::steady_clock;

// The longest a request waits for its frame or pixel; a frame that takes longer is answered as
// busy (the graph thread still ends it).
constexpr std::chrono::milliseconds kAnswerWait{30'000};
// How often the followed files are looked at: a change shows within a second.
constexpr std::chrono::milliseconds kFileLook{200};
// Bounds of a request's parameters (those of the server are HttpServer::Limits' own).
constexpr size_t kMaxNodeName = 4096;
constexpr uint32_t kMaxStep = 64;
// After Ctrl+C, how long the frame in hand may take to end once left (a plug-in's node may make
// its picture at length before any row is read): the preview writes no file, so past this the
// process ends without it.
constexpr std::chrono::milliseconds kStopGrace{3000};

// The headers of every answer. The page is the tool's own, with its script and style inline;
// it reaches nothing but this server, and no other page may frame it or read its pictures.
HttpServer::Headers answerHeaders() {
    return {
        {"Cache-Control", "no-store"},
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "no-referrer"},
        {"X-Frame-Options", "DENY"},
        {"Cross-Origin-Resource-Policy", "same-origin"},
        {"Content-Security-Policy",
         "default-src 'none'; script-src 'unsafe-inline'; style-src 'unsafe-inline'; "
         "img-src 'self' blob:; connect-src 'self'; base-uri 'none'; form-action 'none'; "
         "frame-ancestors 'none'"},
    };
}

HttpAnswer answerError(int status, const std::string& message) {
    return {status, "application/json", nlohmann::json{{"error", message}}.dump(), {}};
}

HttpAnswer answerText(int status, std::string text) {
    return {status, "text/plain; charset=utf-8", std::move(text), {}};
}

int statusOf(PreviewRefusal refusal) {
    switch (refusal) {
        case PreviewRefusal::kNone:
            return 200;
        case PreviewRefusal::kUnknownNode:
        case PreviewRefusal::kNoFrame:
            return 404;
        case PreviewRefusal::kBadGraph:
        case PreviewRefusal::kNoPicture:
            return 422;
        case PreviewRefusal::kNoGraph:
        case PreviewRefusal::kOutOfMemory:
        case PreviewRefusal::kStopping:
            return 503;
    }
    return 500;
}

// JSON has no infinity: a node that lasts forever says so with null.
nlohmann::json secondsOrNull(double t) {
    return std::isfinite(t) ? nlohmann::json(t) : nlohmann::json(nullptr);
}

std::string stateText(const PreviewState& state, const Options& options) {
    nlohmann::json nodes = nlohmann::json::array();
    for (const PreviewState::Node& node : state.nodes) {
        // The page numbers frames by this grid and asks for them by number: it computes no time.
        nodes.push_back({{"name", node.name},
                         {"type", node.type},
                         {"duration", secondsOrNull(node.duration)},
                         {"forever", node.forever},
                         {"frames", node.grid.count},
                         {"from", node.grid.from},
                         {"to", node.grid.to},
                         {"gridError", node.gridError}});
    }
    nlohmann::json scenes = nlohmann::json::array();
    for (const PreviewState::Scene& scene : state.scenes) {
        scenes.push_back({{"start", scene.start},
                          {"end", scene.end},
                          {"frames", scene.shown ? nlohmann::json{scene.first, scene.last}
                                                 : nlohmann::json(nullptr)}});
    }
    nlohmann::json messages = nlohmann::json::array();
    for (const PlacedMessage& message : state.messages) {
        messages.push_back({{"severity", message.error ? "error" : "warning"},
                            {"file", message.file},
                            {"line", message.line},
                            {"column", message.column},
                            {"message", message.message},
                            {"text", message.text}});
    }
    const nlohmann::json json{
        {"loads", state.loads},
        {"goodLoad", state.goodLoad},
        {"lastLoadGood", state.lastLoadGood},
        {"file", state.fileName},
        {"output", state.output},
        {"nodes", nodes},
        {"messages", messages},
        {"scenes", scenes},
        // The page asks for the mixed sound in pieces of this many seconds while it plays.
        {"sound", !state.audio.empty()},
        {"soundPiece", PreviewSound::kPieceSeconds},
        {"scenesNode", state.scenesNode},
        {"followed", state.followedFiles},
        {"fps", state.fps},
        {"from", options.from ? nlohmann::json(*options.from) : nlohmann::json(nullptr)},
        {"to", options.to ? nlohmann::json(*options.to) : nlohmann::json(nullptr)},
        {"at", options.at ? nlohmann::json(*options.at) : nlohmann::json(nullptr)},
        // The frame shown first: the one nearest --at (the page keeps it within the node's).
        {"atFrame",
         options.at ? nlohmann::json(std::max<double>(
                          0, std::round((*options.at - options.from.value_or(0.0)) * state.fps)))
                    : nlohmann::json(0)},
    };
    // Names and messages come from the graph file: invalid UTF-8 is shown replaced.
    return json.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The request's parameters, each checked; the refusal otherwise.
std::optional<HttpAnswer> readNode(const HttpRequest& request, std::string& node) {
    node = request.param("node");
    if (node.empty() || node.size() > kMaxNodeName) {
        return answerError(400, "give the node to show as node=NAME");
    }
    return std::nullopt;
}

// A frame is asked for by its number on the node's grid (frame=K, as the page asks), or at a
// time of its own (t=T, as --at takes it).
struct When {
    std::optional<uint64_t> frame;
    double t = 0;
};

std::optional<HttpAnswer> readWhen(const HttpRequest& request, When& when) {
    if (request.hasParam("frame")) {
        const std::optional<int64_t> value = parseInteger(request.param("frame"));
        if (!value || *value < 0 || request.hasParam("t")) {
            return answerError(400, "give the frame's number as frame=K from 0, or a time as t=T");
        }
        when.frame = static_cast<uint64_t>(*value);
        return std::nullopt;
    }
    const std::optional<double> value = parseDecimal(request.param("t"));
    if (!value) {
        return answerError(400, "give the time in seconds as t=T, such as t=1.5");
    }
    when.t = *value;
    return std::nullopt;
}

// The time asked for, on the graph thread (where the grid is); false with the refusal set.
template <typename Answer>
bool timeOf(const PreviewSession& session, const std::string& node, const When& when, double& t,
            Answer& answer) {
    t = when.t;
    if (when.frame && !session.frameTime(node, *when.frame, t, answer.message)) {
        answer.refusal = PreviewRefusal::kNoFrame;
        return false;
    }
    return true;
}

// A time as exactly as a double holds it, for the answer's headers.
std::string exactSeconds(double t) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", t);
    return text;
}

std::optional<HttpAnswer> readWhole(const HttpRequest& request, const char* name, uint32_t low,
                                    uint32_t high, uint32_t fallback, uint32_t& out) {
    if (!request.hasParam(name)) {
        out = fallback;
        return std::nullopt;
    }
    const std::optional<int64_t> value = parseInteger(request.param(name));
    if (!value || *value < low || *value > high) {
        return answerError(400, std::string(name) + " needs a whole number from " +
                                    std::to_string(low) + " to " + std::to_string(high));
    }
    out = static_cast<uint32_t>(*value);
    return std::nullopt;
}

// What the graph thread's answer came to, when it did not come.
std::optional<HttpAnswer> unanswered(GraphThread::Outcome outcome) {
    switch (outcome) {
        case GraphThread::Outcome::kDone:
            return std::nullopt;
        case GraphThread::Outcome::kReplaced:
            return answerError(409, "a newer request took the place of this one");
        case GraphThread::Outcome::kTimedOut:
            return answerError(503, "the graph is busy with an earlier request");
        case GraphThread::Outcome::kStopped:
            break;
    }
    return answerError(503, "the preview is stopping");
}

// Where a frame was asked for, as the recent frames keep it.
std::string whenText(const When& when) {
    return when.frame ? "frame " + std::to_string(*when.frame) : "t " + exactSeconds(when.t);
}

// Renders a frame on the graph thread (in `lane`) and encodes it on the caller's thread, so that
// the graph thread may render the next one meanwhile; the frame is kept under the load it came
// from (`made`). The refusal's answer, or nullopt with `frame` set.
std::optional<HttpAnswer> makeFrame(GraphThread& graph, PreviewSession& session,
                                    GraphThread::Lane lane, const std::string& node,
                                    const When& when, uint32_t step, KeptFrame& frame,
                                    uint64_t& made) {
    struct Answer {
        PreviewFrame frame;
        uint64_t goodLoad = 0, loads = 0;
        double t = 0;
    };
    auto answer = std::make_shared<Answer>();
    const auto outcome = graph.run(
        lane,
        [&session, answer, node, when, step] {
            answer->goodLoad = session.state().goodLoad;
            answer->loads = session.state().loads;
            if (timeOf(session, node, when, answer->t, answer->frame)) {
                answer->frame = session.frame(node, answer->t, step);
            }
        },
        kAnswerWait);
    if (auto refusal = unanswered(outcome)) {
        return refusal;
    }
    PreviewFrame& rendered = answer->frame;
    if (rendered.refusal != PreviewRefusal::kNone) {
        return answerError(statusOf(rendered.refusal), rendered.message);
    }
    std::string error;
    if (!encodePng(rendered.shownWidth, rendered.shownHeight, rendered.rgba, frame.png, error)) {
        return answerError(503, error);
    }
    frame.width = rendered.width;
    frame.height = rendered.height;
    frame.goodLoad = answer->goodLoad;
    frame.t = answer->t;
    made = answer->loads;
    return std::nullopt;
}

// The frames a playing page will want next, made ahead on threads of their own: each is asked of
// the graph thread in the lowest lane, encoded on its thread while the graph thread renders the
// next one, and kept in the recent frames, where the page's request finds it (or waits for it).
// Only the newest hint waits; two threads, so that one frame is encoded while the next renders.
class FramesAhead {
public:
    FramesAhead(GraphThread& graph, PreviewSession& session, PreviewFrames& frames)
        : graph_(graph), session_(session), frames_(frames) {}
    ~FramesAhead() {
        {
            std::lock_guard lock(mutex_);
            ended_ = true;
            if (hint_) {
                frames_.unclaim(hint_->key);
            }
        }
        wake_.notify_all();
        for (std::thread& thread : threads_) {
            if (thread.joinable()) {
                thread.join();
            }
        }
    }
    FramesAhead(const FramesAhead&) = delete;
    FramesAhead& operator=(const FramesAhead&) = delete;

    void start() {
        for (std::thread& thread : threads_) {
            thread = std::thread([this] { run(); });
        }
    }
    // Claimed at once, so that a request for it that comes before it is made waits for it.
    void hint(const std::string& node, uint64_t frame, uint32_t step) {
        When when;
        when.frame = frame;
        Hint next{{session_.loads(), node, whenText(when), step}, when};
        if (!frames_.claim(next.key)) {
            return;  // kept, or on its way
        }
        {
            std::lock_guard lock(mutex_);
            if (hint_) {
                frames_.unclaim(hint_->key);
            }
            hint_ = std::move(next);
        }
        wake_.notify_all();
    }

private:
    struct Hint {
        PreviewFrameKey key;
        When when;
    };
    void run() {
        for (;;) {
            Hint next;
            {
                std::unique_lock lock(mutex_);
                wake_.wait(lock, [this] { return ended_ || hint_; });
                if (ended_) {
                    return;
                }
                next = std::move(*hint_);
                hint_.reset();
            }
            KeptFrame frame;
            uint64_t made = 0;
            if (!makeFrame(graph_, session_, GraphThread::Lane::kAhead, next.key.node, next.when,
                           next.key.step, frame, made)) {
                PreviewFrameKey madeKey = next.key;
                madeKey.load = made;
                frames_.keep(madeKey, frame);
            }
            frames_.unclaim(next.key);
        }
    }

    GraphThread& graph_;
    PreviewSession& session_;
    PreviewFrames& frames_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<Hint> hint_;
    bool ended_ = false;
    std::array<std::thread, 2> threads_;
};

// X-Kept says whether the frame came from the recent frames (made earlier, or ahead).
HttpAnswer frameAnswer(const KeptFrame& frame, bool kept) {
    return {200,
            "image/png",
            std::string(frame.png.begin(), frame.png.end()),
            {{"X-Picture-Width", std::to_string(frame.width)},
             {"X-Picture-Height", std::to_string(frame.height)},
             {"X-Load", std::to_string(frame.goodLoad)},
             {"X-Time", exactSeconds(frame.t)},
             {"X-Kept", kept ? "1" : "0"}}};
}

// A frame: from the recent frames (waiting for it when it is being made ahead), else made. A page
// that plays names the frame it will want next (next=K), which is made meanwhile.
HttpAnswer answerFrame(const HttpRequest& request, GraphThread& graph, PreviewSession& session,
                       PreviewFrames& frames, FramesAhead& ahead) {
    std::string node;
    When when;
    uint32_t step = 1;
    if (auto refusal = readNode(request, node)) {
        return *refusal;
    }
    if (auto refusal = readWhen(request, when)) {
        return *refusal;
    }
    if (auto refusal = readWhole(request, "step", 1, kMaxStep, 1, step)) {
        return *refusal;
    }
    std::optional<uint64_t> next;
    if (request.hasParam("next")) {
        const std::optional<int64_t> value = parseInteger(request.param("next"));
        if (!value || *value < 0) {
            return answerError(400, "give the frame wanted next as next=K from 0");
        }
        next = static_cast<uint64_t>(*value);
    }
    // The hint first: it may be made while this one is waited for.
    if (next) {
        ahead.hint(node, *next, step);
    }
    const PreviewFrameKey key{session.loads(), node, whenText(when), step};
    if (std::optional<KeptFrame> kept = frames.find(key, kAnswerWait)) {
        return frameAnswer(*kept, true);
    }
    KeptFrame frame;
    uint64_t made = 0;
    if (auto refusal =
            makeFrame(graph, session, GraphThread::Lane::kFrame, node, when, step, frame, made)) {
        return *refusal;
    }
    PreviewFrameKey madeKey = key;
    madeKey.load = made;
    frames.keep(madeKey, frame);
    return frameAnswer(frame, false);
}

HttpAnswer answerPixel(const HttpRequest& request, GraphThread& graph, PreviewSession& session) {
    std::string node;
    When when;
    uint32_t x = 0, y = 0;
    if (auto refusal = readNode(request, node)) {
        return *refusal;
    }
    if (auto refusal = readWhen(request, when)) {
        return *refusal;
    }
    if (auto refusal = readWhole(request, "x", 0, UINT32_MAX, 0, x)) {
        return *refusal;
    }
    if (auto refusal = readWhole(request, "y", 0, UINT32_MAX, 0, y)) {
        return *refusal;
    }
    auto answer = std::make_shared<PreviewPixel>();
    const auto outcome = graph.run(
        GraphThread::Lane::kPixel,
        [&session, answer, node, when, x, y] {
            double t = 0;
            if (timeOf(session, node, when, t, *answer)) {
                *answer = session.pixel(node, t, x, y);
            }
        },
        kAnswerWait);
    if (auto refusal = unanswered(outcome)) {
        return *refusal;
    }
    if (answer->refusal != PreviewRefusal::kNone) {
        return answerError(statusOf(answer->refusal), answer->message);
    }
    const nlohmann::json json{{"x", x},
                              {"y", y},
                              {"rgba", answer->rgba},
                              {"width", answer->width},
                              {"height", answer->height}};
    return {200, "application/json", json.dump(), {}};
}

HttpAnswer answerSound(const HttpRequest& request, PreviewSound& sound) {
    std::string node;
    uint32_t piece = 0;
    if (auto refusal = readNode(request, node)) {
        return *refusal;
    }
    const std::optional<int64_t> frame = parseInteger(request.param("frame"));
    if (!frame || *frame < 0) {
        return answerError(400, "give the frame the sound starts at as frame=K from 0");
    }
    if (auto refusal = readWhole(request, "piece", 0, UINT32_MAX, 0, piece)) {
        return *refusal;
    }
    std::string wav, error;
    switch (sound.piece(node, static_cast<uint64_t>(*frame), piece, wav, error)) {
        case PreviewSound::Refusal::kNone:
            return {200, "audio/wav", std::move(wav), {}};
        case PreviewSound::Refusal::kNotThere:
            return answerError(404, error);
        case PreviewSound::Refusal::kBusy:
            return answerError(503, error);
        case PreviewSound::Refusal::kCannotMix:
            break;
    }
    return answerError(422, error);
}

// What the server's threads read of what the graph thread made: the state's JSON and the good
// load's sound (mixed on the server's workers, as it uses no node), made after every load; a
// piece of sound being mixed keeps the sound it began with.
class Published {
public:
    explicit Published(const Options& options) : options_(options) {}

    // On the graph thread, after a load.
    void publish(const PreviewState& now) {
        std::string text = stateText(now, options_);
        std::shared_ptr<PreviewSound> made;
        if (now.goodLoad != soundLoad_) {
            std::map<std::string, FrameGrid> grids;
            for (const PreviewState::Node& node : now.nodes) {
                grids.emplace(node.name, node.grid);
            }
            made = std::make_shared<PreviewSound>(now.audio, now.loudness, std::move(grids));
        }
        std::lock_guard lock(mutex_);
        text_ = std::move(text);
        if (made) {
            sound_ = std::move(made);
            soundLoad_ = now.goodLoad;
        }
    }
    std::string text() const {
        std::lock_guard lock(mutex_);
        return text_;
    }
    std::shared_ptr<PreviewSound> sound() const {
        std::lock_guard lock(mutex_);
        return sound_;
    }

private:
    const Options& options_;
    mutable std::mutex mutex_;
    std::string text_;
    std::shared_ptr<PreviewSound> sound_;
    uint64_t soundLoad_ = 0;  // only the graph thread reads and writes it
};

// The page and its answers, each on a worker of the server.
struct Routes {
    Published& published;
    GraphThread& graph;
    PreviewSession& session;
    PreviewFrames& frames;
    FramesAhead& ahead;

    HttpAnswer answer(const HttpRequest& request) const {
        const bool known = request.path == "/" || request.path == "/state" ||
                           request.path == "/frame" || request.path == "/pixel" ||
                           request.path == "/sound";
        if (!known) {
            return answerText(404, "this preview serves its page and its answers only\n");
        }
        if (request.method != "GET") {
            HttpAnswer refusal = answerText(405, "only GET is answered\n");
            refusal.headers.emplace_back("Allow", "GET");
            return refusal;
        }
        if (request.path == "/") {
            return {200,
                    "text/html; charset=utf-8",
                    std::string(reinterpret_cast<const char*>(zeph_render_preview_page),
                                zeph_render_preview_page_size),
                    {}};
        }
        if (request.path == "/state") {
            return {200, "application/json", published.text(), {}};
        }
        if (request.path == "/sound") {
            const std::shared_ptr<PreviewSound> sound = published.sound();
            return sound ? answerSound(request, *sound)
                         : answerError(503, "the graph has not loaded yet; its errors are shown");
        }
        return request.path == "/frame" ? answerFrame(request, graph, session, frames, ahead)
                                        : answerPixel(request, graph, session);
    }
};

// The token first, from the request line alone: a client without it is refused before it can
// send a header.
HttpServer::Check tokenCheck(const std::string& token) {
    return [token](const HttpRequest& request) {
        return tokenMatches(request.param("token"), token)
                   ? std::nullopt
                   : std::optional<HttpAnswer>(answerText(
                         403,
                         "open the address zeph-render printed: it carries the preview's "
                         "token\n"));
    };
}

// Then the Host, which the browser sends as the name it was given.
HttpServer::Check hostCheck(const ListenAddress& listen, int port) {
    return [listen, port](const HttpRequest& request) {
        return request.headerCount("host") == 1 && hostAllowed(request.header("host"), listen, port)
                   ? std::nullopt
                   : std::optional<HttpAnswer>(answerText(
                         403, "this preview is served as " + hostOf(listen, port) + " only\n"));
    };
}

// The address to open, and a warning when other machines can reach it.
void announce(const ListenAddress& listen, int port, const std::string& token,
              const std::string& fileName, std::FILE* results) {
    if (!listen.loopback) {
        std::fprintf(stderr,
                     "zeph-render: warning: the preview listens on %s, where other machines can "
                     "reach it; whoever has its address with the token sees the graph's "
                     "pictures and messages\n",
                     hostOf(listen, port).c_str());
    }
    // On every address, the page is opened here through the loopback one.
    const std::string opened =
        listen.anyAddress ? hostOf(*parseListenAddress(listen.ipv6 ? "::1" : "127.0.0.1"), port)
                          : hostOf(listen, port);
    std::fprintf(results, "zeph-render: the preview of %s is at\n  http://%s/?token=%s\n",
                 fileName.c_str(), opened.c_str(), token.c_str());
    std::fprintf(results, "Open it in a browser; Ctrl+C stops it.\n");
    std::fflush(results);
}

// Ctrl+C and SIGTERM stop the server and leave the frame in hand; meanwhile the followed files
// are looked at. It runs until the preview has ended (the destructor), so that a frame a node
// does not give back within kStopGrace is not waited for.
class Watcher {
public:
    Watcher() = default;
    ~Watcher() {
        ended_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;

    void start(HttpServer& server, GraphThread& graph, PreviewSession& session,
               std::function<void()> publish) {
        thread_ = std::thread([this, &server, &graph, &session, publish] {
            Clock::time_point nextLook = Clock::now();
            std::optional<Clock::time_point> stopped;
            while (!ended_) {
                if (platform::interrupted() && !stopped) {
                    session.stop();
                    server.stop();
                    stopped = Clock::now();
                } else if (stopped && Clock::now() - *stopped > kStopGrace) {
                    std::fprintf(stderr,
                                 "zeph-render: preview stopped without waiting for a node "
                                 "still at work\n");
                    std::fflush(nullptr);
                    std::_Exit(kExitOk);
                } else if (!stopped && Clock::now() >= nextLook) {
                    graph.post(GraphThread::Lane::kFiles, [&session, publish] {
                        if (session.reloadIfChanged()) {
                            publish();
                        }
                    });
                    nextLook = Clock::now() + kFileLook;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
    }

private:
    std::atomic<bool> ended_{false};
    std::thread thread_;
};

}  // namespace

int runPreview(const Options& options, const ModuleSet& module, std::FILE* results) {
    const std::optional<ListenAddress> listen =
        parseListenAddress(options.listen.value_or("127.0.0.1"));
    if (!listen) {
        printError("--listen needs an IP address such as 127.0.0.1 or ::1, not " +
                   quote(*options.listen) +
                   " (a name is refused: requests must name the very address served)");
        return kExitBadInput;
    }

    // What the graph thread's jobs use is made before it, so that it is joined before they go;
    // the server and the watcher before the closer, which may wait for the frame in hand.
    PreviewSession session(options, module);
    Published published(options);
    auto publish = [&] { published.publish(session.state()); };
    GraphThread graph;
    if (!graph.started()) {
        printError("cannot start the preview's graph thread");
        return kExitFailure;
    }
    PreviewFrames frames;
    HttpServer server(HttpServer::Limits{}, answerHeaders());
    Watcher watcher;
    // The nodes are made on the graph thread, and destroyed there too, whatever way this ends.
    struct CloseOnGraphThread {
        GraphThread& graph;
        PreviewSession& session;
        ~CloseOnGraphThread() {
            graph.run(
                GraphThread::Lane::kFiles, [this] { session.close(); }, std::chrono::hours(24));
        }
    } closer{graph, session};
    // After the closer, so that it ends first: no frame is made ahead once the nodes are gone.
    FramesAhead ahead(graph, session, frames);
    graph.run(
        GraphThread::Lane::kFiles,
        [&] {
            session.load();
            publish();
        },
        std::chrono::hours(24));
    // A graph file that cannot be read at the start is a mistake of the command line, and the
    // built-in demo cannot be edited into shape; a graph with errors is shown with them.
    if (session.state().fileUnread || (!options.graph && !session.state().lastLoadGood)) {
        return kExitBadInput;
    }

    std::string why;
    if (!server.bind(listen->address, listen->ipv6, options.port.value_or(0), why)) {
        printError("cannot listen on " +
                   (options.port ? hostOf(*listen, *options.port) : listen->address) +
                   ": the port is taken, or the address is not one of this machine's (" + why +
                   ")");
        return kExitFailure;
    }
    const int port = server.port();
    const std::string token = makeToken();

    const Routes routes{published, graph, session, frames, ahead};
    const HttpServer::Handler handler = [&routes](const HttpRequest& request) {
        return routes.answer(request);
    };

    announce(*listen, port, token, session.state().fileName, results);

    platform::catchInterrupts();
    watcher.start(server, graph, session, publish);
    ahead.start();
    const bool served = server.serve(tokenCheck(token), hostCheck(*listen, port), handler);
    if (!served && !platform::interrupted()) {
        printError("the preview's server stopped unexpectedly");
        return kExitFailure;
    }
    std::fprintf(stderr, "zeph-render: preview stopped\n");
    return kExitOk;
}

}  // namespace zephrender
