// The preview page's server: one page and the answers it asks for (the state, frames, pixels),
// over HTTP on a local port through the tool's own bounded server (HttpServer.h). Every request
// must carry the token, looked at in its request line before any header is read, and name the
// address served as its Host (PreviewAccess.h); it serves no file, only what it renders. The
// graph is used on one thread (GraphThread.h), the newest request of each kind first.
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>

#include "tools/zeph-render/base/Base.h"
#include "tools/zeph-render/preview/GraphThread.h"
#include "tools/zeph-render/preview/HttpServer.h"
#include "tools/zeph-render/preview/Preview.h"
#include "tools/zeph-render/preview/PreviewAccess.h"
#include "tools/zeph-render/preview/PreviewSession.h"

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
        nodes.push_back({{"name", node.name},
                         {"type", node.type},
                         {"duration", secondsOrNull(node.duration)},
                         {"forever", std::isinf(node.duration) && node.duration > 0}});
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
        {"followed", state.followedFiles},
        {"fps", options.fps},
        {"from", options.from ? nlohmann::json(*options.from) : nlohmann::json(nullptr)},
        {"to", options.to ? nlohmann::json(*options.to) : nlohmann::json(nullptr)},
        {"at", options.at ? nlohmann::json(*options.at) : nlohmann::json(nullptr)},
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

std::optional<HttpAnswer> readTime(const HttpRequest& request, double& t) {
    const std::optional<double> value = parseDecimal(request.param("t"));
    if (!value) {
        return answerError(400, "give the time in seconds as t=T, such as t=1.5");
    }
    t = *value;
    return std::nullopt;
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

HttpAnswer answerFrame(const HttpRequest& request, GraphThread& graph, PreviewSession& session) {
    std::string node;
    double t = 0;
    uint32_t step = 1;
    if (auto refusal = readNode(request, node)) {
        return *refusal;
    }
    if (auto refusal = readTime(request, t)) {
        return *refusal;
    }
    if (auto refusal = readWhole(request, "step", 1, kMaxStep, 1, step)) {
        return *refusal;
    }
    struct Answer {
        PreviewFrame frame;
        uint64_t load = 0;
    };
    auto answer = std::make_shared<Answer>();
    const auto outcome = graph.run(
        GraphThread::Lane::kFrame,
        [&session, answer, node, t, step] {
            answer->frame = session.frame(node, t, step);
            answer->load = session.state().goodLoad;
        },
        kAnswerWait);
    if (auto refusal = unanswered(outcome)) {
        return *refusal;
    }
    const PreviewFrame& frame = answer->frame;
    if (frame.refusal != PreviewRefusal::kNone) {
        return answerError(statusOf(frame.refusal), frame.message);
    }
    return {200,
            "image/png",
            std::string(frame.png.begin(), frame.png.end()),
            {{"X-Picture-Width", std::to_string(frame.width)},
             {"X-Picture-Height", std::to_string(frame.height)},
             {"X-Load", std::to_string(answer->load)}}};
}

HttpAnswer answerPixel(const HttpRequest& request, GraphThread& graph, PreviewSession& session) {
    std::string node;
    double t = 0;
    uint32_t x = 0, y = 0;
    if (auto refusal = readNode(request, node)) {
        return *refusal;
    }
    if (auto refusal = readTime(request, t)) {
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
        [&session, answer, node, t, x, y] { *answer = session.pixel(node, t, x, y); }, kAnswerWait);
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
                if (sys::interrupted() && !stopped) {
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
    std::mutex stateMutex;
    std::string state;  // the state's JSON, made after every load
    auto publish = [&] {
        std::string text = stateText(session.state(), options);
        std::lock_guard lock(stateMutex);
        state = std::move(text);
    };
    GraphThread graph;
    if (!graph.started()) {
        printError("cannot start the preview's graph thread");
        return kExitFailure;
    }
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

    const std::string page(reinterpret_cast<const char*>(zeph_render_preview_page),
                           zeph_render_preview_page_size);
    const HttpServer::Handler handler = [&](const HttpRequest& request) -> HttpAnswer {
        const bool known = request.path == "/" || request.path == "/state" ||
                           request.path == "/frame" || request.path == "/pixel";
        if (!known) {
            return answerText(404, "this preview serves its page and its answers only\n");
        }
        if (request.method != "GET") {
            HttpAnswer refusal = answerText(405, "only GET is answered\n");
            refusal.headers.emplace_back("Allow", "GET");
            return refusal;
        }
        if (request.path == "/") {
            return {200, "text/html; charset=utf-8", page, {}};
        }
        if (request.path == "/state") {
            std::lock_guard lock(stateMutex);
            return {200, "application/json", state, {}};
        }
        return request.path == "/frame" ? answerFrame(request, graph, session)
                                        : answerPixel(request, graph, session);
    };

    announce(*listen, port, token, session.state().fileName, results);

    sys::catchInterrupts();
    watcher.start(server, graph, session, publish);
    const bool served = server.serve(tokenCheck(token), hostCheck(*listen, port), handler);
    if (!served && !sys::interrupted()) {
        printError("the preview's server stopped unexpectedly");
        return kExitFailure;
    }
    std::fprintf(stderr, "zeph-render: preview stopped\n");
    return kExitOk;
}

}  // namespace zephrender
