// Reads one HTTP/1.1 request from the bytes a connection brings, within fixed bounds, before
// anything is kept: a line (the request line or a header line) of at most `line` bytes, at most
// `headers` header lines and `head` bytes in all, and a body of at most `body` bytes, which is
// read and dropped (the preview's page sends none). The request line is handed over as soon as
// it is read, so that the server can check the token before it reads any header. Nothing here
// touches a socket: the preview's server (HttpServer.h) feeds it, and a fuzz target does.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zephrender {

struct HttpRequest {
    std::string method;  // as sent: "GET"
    std::string path;    // the target up to '?', not decoded: only exact routes are answered
    std::vector<std::pair<std::string, std::string>> query;    // each name and value decoded
    std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
    bool http10 = false;
    bool keepAlive = true;  // HTTP/1.1 without "Connection: close"

    // The first value of the parameter; empty when there is none.
    std::string param(std::string_view name) const;
    bool hasParam(std::string_view name) const;
    // The values of a header (name in lower case): how many, and the first.
    size_t headerCount(std::string_view name) const;
    std::string header(std::string_view name) const;
};

class HttpRequestReader {
public:
    struct Limits {
        size_t line = 8192;
        size_t headers = 64;
        size_t head = 32768;
        size_t body = 4096;
    };
    enum class Step {
        kMore,     // needs more bytes
        kLine,     // the request line was read: method, path and query are set
        kRequest,  // the whole request was read (its body dropped)
        kRefused,  // refusedStatus() says why; the connection is answered and closed
    };

    explicit HttpRequestReader(const Limits& limits) : limits_(limits) {}

    // How many bytes take() accepts now: never more than the bounds let it hold.
    size_t room() const;
    // Takes up to room() bytes; the rest is the caller's to drop.
    void take(const char* bytes, size_t size);
    // Reads on from what it holds. After kLine, call it again for the rest; after kRequest,
    // next() starts on the next request of the connection with the bytes past this one.
    Step next();

    const HttpRequest& request() const { return request_; }
    int refusedStatus() const { return refused_; }
    const std::string& refusedReason() const { return reason_; }
    // Whether bytes of a request (not yet answered) have come.
    bool started() const { return phase_ != Phase::kLine || !held_.empty(); }

private:
    enum class Phase { kLine, kHeaders, kBody, kDone };
    Step refuse(int status, std::string reason);
    Step readLine(std::string_view line);
    Step readHeader(std::string_view line);
    Step endOfHead();

    Limits limits_;
    Phase phase_ = Phase::kLine;
    std::string held_;      // bytes taken and not yet read
    size_t headBytes_ = 0;  // of the request's head read so far
    uint64_t bodyLeft_ = 0;
    HttpRequest request_;
    int refused_ = 0;
    std::string reason_;
};

// "%41+b" → "A b", as a query's names and values are written; a bad escape stays as it is.
std::string decodeQueryPart(std::string_view text);

}  // namespace zephrender
