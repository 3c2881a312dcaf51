// The preview page's server: one page and the answers it asks for (the state, frames, pixels),
// over HTTP on a local port through cpp-httplib. Every request must name the address served as
// its Host and carry the token (PreviewAccess.h); it serves no file, only what it renders. The
// graph is used on one thread (GraphThread.h), the newest request of each kind first.
#include <httplib.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>

#include "tools/zeph-render/System.h"
#include "tools/zeph-render/cli/Console.h"
#include "tools/zeph-render/cli/ExitStatus.h"
#include "tools/zeph-render/graph/Text.h"
#include "tools/zeph-render/outputs/GraphThread.h"
#include "tools/zeph-render/outputs/Preview.h"
#include "tools/zeph-render/outputs/PreviewAccess.h"
#include "tools/zeph-render/outputs/PreviewSession.h"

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
// Bounds of a request: its body (the page sends none), its parameters, the time to read it.
constexpr size_t kMaxBody = 4096;
constexpr size_t kMaxNodeName = 4096;
constexpr uint32_t kMaxStep = 64;
constexpr time_t kIoSeconds = 5;
// Connections served at once: the page keeps two or three open.
constexpr size_t kServingThreads = 8;

// The headers of every answer. The page is the tool's own, with its script and style inline;
// it reaches nothing but this server, and no other page may frame it or read its pictures.
httplib::Headers answerHeaders() {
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

void answerError(httplib::Response& response, int status, const std::string& message) {
    response.status = status;
    response.set_content(nlohmann::json{{"error", message}}.dump(), "application/json");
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

// The request's parameters, each checked; false with the answer made.
bool readNode(const httplib::Request& request, httplib::Response& response, std::string& node) {
    node = request.get_param_value("node");
    if (node.empty() || node.size() > kMaxNodeName) {
        answerError(response, 400, "give the node to show as node=NAME");
        return false;
    }
    return true;
}

bool readTime(const httplib::Request& request, httplib::Response& response, double& t) {
    const std::optional<double> value = parseDecimal(request.get_param_value("t"));
    if (!value) {
        answerError(response, 400, "give the time in seconds as t=T, such as t=1.5");
        return false;
    }
    t = *value;
    return true;
}

bool readWhole(const httplib::Request& request, httplib::Response& response, const char* name,
               uint32_t low, uint32_t high, uint32_t fallback, uint32_t& out) {
    if (!request.has_param(name)) {
        out = fallback;
        return true;
    }
    const std::optional<int64_t> value = parseInteger(request.get_param_value(name));
    if (!value || *value < low || *value > high) {
        answerError(response, 400,
                    std::string(name) + " needs a whole number from " + std::to_string(low) +
                        " to " + std::to_string(high));
        return false;
    }
    out = static_cast<uint32_t>(*value);
    return true;
}

// What the graph thread's answer came to, when it did not come.
bool answered(GraphThread::Outcome outcome, httplib::Response& response) {
    switch (outcome) {
        case GraphThread::Outcome::kDone:
            return true;
        case GraphThread::Outcome::kReplaced:
            answerError(response, 409, "a newer request took the place of this one");
            return false;
        case GraphThread::Outcome::kTimedOut:
            answerError(response, 503, "the graph is busy with an earlier request");
            return false;
        case GraphThread::Outcome::kStopped:
            answerError(response, 503, "the preview is stopping");
            return false;
    }
    return false;
}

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

    // What the graph thread's jobs use is made before it, so that it is joined before they go.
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

    httplib::Server server;
    server.new_task_queue = [] { return new httplib::ThreadPool(kServingThreads); };
    // SO_REUSEADDR alone: httplib's default adds SO_REUSEPORT, with which a second preview on
    // the same port would share it unnoticed instead of being refused.
    server.set_socket_options([](socket_t socket) {
        int yes = 1;
        setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // Without it, Nagle's algorithm and the browser's delayed acknowledgements hold about one
    // answer in two for 40 ms: playing would reach half the frame rate.
    server.set_tcp_nodelay(true);
    server.set_payload_max_length(kMaxBody);
    server.set_read_timeout(kIoSeconds);
    server.set_write_timeout(kIoSeconds);
    server.set_keep_alive_timeout(kIoSeconds);
    server.set_default_headers(answerHeaders());

    int port = options.port.value_or(0);
    if (port == 0) {
        port = server.bind_to_any_port(listen->address);
    } else if (!server.bind_to_port(listen->address, port)) {
        port = -1;
    }
    if (port <= 0) {
        printError("cannot listen on " +
                   (options.port ? hostOf(*listen, *options.port) : listen->address) +
                   ": the port is taken, or the address is not one of this machine's");
        return kExitFailure;
    }
    const std::string host = hostOf(*listen, port);
    const std::string token = makeToken();

    server.set_pre_routing_handler(
        [&](const httplib::Request& request, httplib::Response& response) {
            if (request.get_header_value_count("Host") != 1 ||
                !hostAllowed(request.get_header_value("Host"), *listen, port)) {
                response.status = 403;
                response.set_content("this preview is served as " + host + " only\n", "text/plain");
                return httplib::Server::HandlerResponse::Handled;
            }
            if (!tokenMatches(request.get_param_value("token"), token)) {
                response.status = 403;
                response.set_content(
                    "open the address zeph-render printed: it carries the preview's token\n",
                    "text/plain");
                return httplib::Server::HandlerResponse::Handled;
            }
            return httplib::Server::HandlerResponse::Unhandled;
        });

    const std::string page(reinterpret_cast<const char*>(zeph_render_preview_page),
                           zeph_render_preview_page_size);
    server.Get("/", [&](const httplib::Request&, httplib::Response& response) {
        response.set_content(page, "text/html; charset=utf-8");
    });
    server.Get("/state", [&](const httplib::Request&, httplib::Response& response) {
        std::lock_guard lock(stateMutex);
        response.set_content(state, "application/json");
    });
    server.Get("/frame", [&](const httplib::Request& request, httplib::Response& response) {
        std::string node;
        double t = 0;
        uint32_t step = 1;
        if (!readNode(request, response, node) || !readTime(request, response, t) ||
            !readWhole(request, response, "step", 1, kMaxStep, 1, step)) {
            return;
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
        if (!answered(outcome, response)) {
            return;
        }
        const PreviewFrame& frame = answer->frame;
        if (frame.refusal != PreviewRefusal::kNone) {
            answerError(response, statusOf(frame.refusal), frame.message);
            return;
        }
        response.set_header("X-Picture-Width", std::to_string(frame.width));
        response.set_header("X-Picture-Height", std::to_string(frame.height));
        response.set_header("X-Load", std::to_string(answer->load));
        response.set_content(std::string(frame.png.begin(), frame.png.end()), "image/png");
    });
    server.Get("/pixel", [&](const httplib::Request& request, httplib::Response& response) {
        std::string node;
        double t = 0;
        uint32_t x = 0, y = 0;
        if (!readNode(request, response, node) || !readTime(request, response, t) ||
            !readWhole(request, response, "x", 0, UINT32_MAX, 0, x) ||
            !readWhole(request, response, "y", 0, UINT32_MAX, 0, y)) {
            return;
        }
        auto answer = std::make_shared<PreviewPixel>();
        const auto outcome = graph.run(
            GraphThread::Lane::kPixel,
            [&session, answer, node, t, x, y] { *answer = session.pixel(node, t, x, y); },
            kAnswerWait);
        if (!answered(outcome, response)) {
            return;
        }
        if (answer->refusal != PreviewRefusal::kNone) {
            answerError(response, statusOf(answer->refusal), answer->message);
            return;
        }
        const nlohmann::json json{{"x", x},
                                  {"y", y},
                                  {"rgba", answer->rgba},
                                  {"width", answer->width},
                                  {"height", answer->height}};
        response.set_content(json.dump(), "application/json");
    });
    server.set_exception_handler(
        [](const httplib::Request&, httplib::Response& response, std::exception_ptr) {
            answerError(response, 500, "the preview could not answer (out of memory?)");
        });

    if (!listen->loopback) {
        std::fprintf(stderr,
                     "zeph-render: warning: the preview listens on %s, where other machines can "
                     "reach it; whoever has its address with the token sees the graph's "
                     "pictures and messages\n",
                     host.c_str());
    }
    // On every address, the page is opened here through the loopback one.
    const std::string opened =
        listen->anyAddress ? hostOf(*parseListenAddress(listen->ipv6 ? "::1" : "127.0.0.1"), port)
                           : host;
    std::fprintf(results, "zeph-render: the preview of %s is at\n  http://%s/?token=%s\n",
                 session.state().fileName.c_str(), opened.c_str(), token.c_str());
    std::fprintf(results, "Open it in a browser; Ctrl+C stops it.\n");
    std::fflush(results);

    // Ctrl+C and SIGTERM stop the server; meanwhile the followed files are looked at.
    sys::catchInterrupts();
    std::atomic<bool> serving{true};
    std::thread watcher([&] {
        Clock::time_point nextLook = Clock::now();
        bool stopping = false;
        while (serving) {
            if (sys::interrupted()) {
                // Once it runs: stop() before that would be lost, and twice is one too many.
                if (!stopping && server.is_running()) {
                    server.stop();
                    stopping = true;
                }
            } else if (Clock::now() >= nextLook) {
                graph.post(GraphThread::Lane::kFiles, [&] {
                    if (session.reloadIfChanged()) {
                        publish();
                    }
                });
                nextLook = Clock::now() + kFileLook;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    const bool listened = server.listen_after_bind();
    serving = false;
    watcher.join();
    if (!listened && !sys::interrupted()) {
        printError("the preview's server stopped unexpectedly");
        return kExitFailure;
    }
    std::fprintf(stderr, "zeph-render: preview stopped\n");
    return kExitOk;
}

}  // namespace zephrender
