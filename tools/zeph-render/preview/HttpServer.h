// The preview's HTTP/1.1 server: a few routes for one page, made to stay answering while other
// clients misbehave. One thread reads every connection without blocking (poll); a request is
// read within bounds (HttpRequestReader.h), its request line is checked before any header is
// read, and only a request that passed the checks reaches the worker threads that answer it.
// Bounded: the connections in all and those of one address that have not shown the token, the
// time to send a request line, a whole request and an answer's reading, the bytes held for each
// request. When the connections are all taken, the oldest of those that have shown no token
// makes room, so that whoever has the token is served first and a flood or idle connections
// delay it by no more than a turn of the loop.
//
// The sockets are POSIX's or Winsock's, through the handful of calls of Sockets.h.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tools/zeph-render/preview/HttpRequestReader.h"
#include "tools/zeph-render/preview/Sockets.h"

namespace zephrender {

struct HttpAnswer {
    int status = 200;
    std::string type = "text/plain; charset=utf-8";
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

class HttpServer {
public:
    struct Limits {
        HttpRequestReader::Limits sizes;
        size_t connections = 64;  // open at once, in all
        size_t perAddress = 8;    // of one client address that have not shown the token
        std::chrono::milliseconds firstLine{2000};  // from the connection to its request line
        std::chrono::milliseconds request{5000};    // from the request line to its end
        std::chrono::milliseconds idle{5000};       // between two requests of a connection
        std::chrono::milliseconds write{10000};     // for an answer to be taken (or progress)
        unsigned workers = 8;                       // requests answered at once
    };
    // nullopt lets the request on; an answer refuses it, and the connection is closed.
    using Check = std::function<std::optional<HttpAnswer>(const HttpRequest&)>;
    using Handler = std::function<HttpAnswer(const HttpRequest&)>;
    using Headers = std::vector<std::pair<std::string, std::string>>;

    HttpServer(const Limits& limits, Headers common);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds an IPv4 or IPv6 literal; port 0 takes a free one. False with the reason.
    bool bind(const std::string& address, bool ipv6, int port, std::string& error);
    int port() const { return port_; }

    // Serves until stop(): `lineCheck` sees each request line before its headers are read and
    // `headCheck` each whole request, on the serving thread; `handler` answers on a worker. The
    // workers are joined before it returns. False when the system failed the server.
    bool serve(const Check& lineCheck, const Check& headCheck, const Handler& handler);
    // From any thread.
    void stop();

private:
    struct Connection;
    struct Job {
        uint64_t connection;
        HttpRequest request;
    };
    struct Done {
        uint64_t connection;
        HttpAnswer answer;
        bool keepAlive;
    };
    using Clock = std::chrono::steady_clock;

    void work(const Handler& handler);
    void wake();
    void takeAnswers();
    void acceptAll();
    void admit(net::Socket socket, std::string address);
    bool makeRoom(const std::string& address);
    void readFrom(Connection& connection);
    void advance(Connection& connection);
    void answer(Connection& connection, const HttpAnswer& answer, bool keepAlive);
    void writeTo(Connection& connection);
    void close(Connection& connection);
    Connection* find(uint64_t id);

    Limits limits_;
    Headers common_;
    net::Socket listener_ = net::kNoSocket;
    net::Socket wakeSocket_ = net::kNoSocket;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    const Check* lineCheck_ = nullptr;
    const Check* headCheck_ = nullptr;
    std::vector<std::unique_ptr<Connection>> connections_;  // in the order they came
    uint64_t nextId_ = 1;

    std::mutex mutex_;  // the workers' queues
    std::condition_variable jobReady_;
    std::deque<Job> jobs_;
    std::vector<Done> done_;
    std::vector<std::thread> workers_;
};

}  // namespace zephrender
