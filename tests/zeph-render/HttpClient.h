// The preview tests' HTTP/1.1 client, on the tool's own sockets (Sockets.h), so that the same
// tests run on Linux and under Wine: a GET or POST on a connection of its own, sent with
// "Connection: close", and its answer read by Content-Length (the preview always sends it).
#pragma once

#include <algorithm>
#include <cctype>
#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/zeph-render/preview/Sockets.h"

namespace render_test {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;
// A query's names and values, a type of its own so that Get tells it from the headers.
struct HttpParams : std::vector<std::pair<std::string, std::string>> {
    using vector::vector;
};

// One parsed answer. Headers stay in the order received with duplicates kept, and the body holds
// exactly the number of bytes Content-Length announced.
struct HttpReply {
    int status = 0;
    HttpHeaders headers;
    std::string body;

    // The first header of that name (names compare without case), or empty.
    std::string get_header_value(const std::string& name) const {
        for (const auto& [key, value] : headers) {
            // The sizes are compared first because std::equal takes its length from key alone and
            // would read past the end of a shorter name.
            if (key.size() == name.size() &&
                std::equal(key.begin(), key.end(), name.begin(), [](char a, char b) {
                    // std::tolower is undefined for negative values, which a plain char above 0x7F
                    // can have, hence the casts.
                    return std::tolower(static_cast<unsigned char>(a)) ==
                           std::tolower(static_cast<unsigned char>(b));
                })) {
                return value;
            }
        }
        return {};
    }
};
// Empty when the connection failed, or the answer did not come whole in time.
using HttpResult = std::optional<HttpReply>;

// Holds only settings, no connection: every call opens a socket, sends one request, reads one
// answer and closes, so calls do not affect one another. The host only fills the Host header; the
// connection itself goes to the loopback address at the port.
class HttpClient {
public:
    HttpClient(std::string host, int port) : host_(std::move(host)), port_(port) {}
    // Bounds the wait for the whole answer, not for each read.
    void set_read_timeout(int seconds) { timeout_ = std::chrono::seconds(seconds); }

    HttpResult Get(const std::string& path, const HttpHeaders& headers = {}) const {
        return exchange("GET", path, headers, {}, {});
    }
    // The query's values percent-encoded, as a browser sends them.
    HttpResult Get(const std::string& path, const HttpParams& query,
                   const HttpHeaders& headers = {}) const {
        // The path is sent as given and must not hold a "?" already. For example "/frame" with t =
        // 1.5 and node = "a b" becomes "/frame?t=1.5&node=a%20b".
        std::string target = path;
        for (size_t i = 0; i < query.size(); ++i) {
            target +=
                (i == 0 ? "?" : "&") + encoded(query[i].first) + "=" + encoded(query[i].second);
        }
        return Get(target, headers);
    }
    HttpResult Post(const std::string& path, const std::string& body,
                    const std::string& type) const {
        return exchange("POST", path, {}, body, type);
    }

private:
    static std::string encoded(const std::string& text) {
        static const char kHex[] = "0123456789ABCDEF";
        std::string out;
        for (const char c : text) {
            // Unsigned, so that a byte above 0x7F gives an index from 0 to 15 after the shift:
            // 0xC3 becomes "%C3".
            const auto u = static_cast<unsigned char>(c);
            if (std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~') {
                out += c;
            } else {
                out += {'%', kHex[u >> 4], kHex[u & 15]};
            }
        }
        return out;
    }

    HttpResult exchange(const std::string& method, const std::string& target,
                        const HttpHeaders& headers, const std::string& body,
                        const std::string& type) const {
        std::string error;
        if (!zephrender::net::start(error)) {
            return std::nullopt;
        }
        const zephrender::net::Socket socket = zephrender::net::connectLoopback(port_, error);
        if (socket == zephrender::net::kNoSocket) {
            return std::nullopt;
        }
        std::string request = method + " " + target + " HTTP/1.1\r\n";
        // A caller can replace the Host header by passing its own, spelled exactly "Host";
        // otherwise one is made from host_ and port_.
        const bool ownHost = std::any_of(headers.begin(), headers.end(),
                                         [](const auto& h) { return h.first == "Host"; });
        if (!ownHost) {
            request += "Host: " + host_ + ":" + std::to_string(port_) + "\r\n";
        }
        for (const auto& [name, value] : headers) {
            request += name + ": " + value + "\r\n";
        }
        if (!type.empty()) {
            request += "Content-Type: " + type + "\r\n";
        }
        // Sent for an empty body too, as 0, so that the server knows where the request ends.
        if (method == "POST") {
            request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
        }
        request += "Connection: close\r\n\r\n" + body;
        // A refusal may come before the whole body is sent: the answer is read either way.
        for (size_t sent = 0; sent < request.size();) {
            // One call may take only part of the request, so the loop goes on from the bytes
            // accepted so far.
            const long n =
                zephrender::net::sendSome(socket, request.data() + sent, request.size() - sent);
            if (n <= 0) {
                break;
            }
            sent += static_cast<size_t>(n);
        }
        HttpResult reply = readReply(socket);
        // readReply leaves the socket open whether it succeeds or gives up, so it is closed here
        // for both.
        zephrender::net::close(socket);
        return reply;
    }

    HttpResult readReply(zephrender::net::Socket socket) const {
        // Fixed once before the loop: an answer that trickles in does not extend the wait.
        const auto deadline = std::chrono::steady_clock::now() + timeout_;
        std::string in;
        size_t headEnd = std::string::npos;
        size_t length = 0;
        for (;;) {
            // The whole buffer is searched after each read until the blank line is found, so one
            // split across two reads is not missed.
            if (headEnd == std::string::npos && (headEnd = in.find("\r\n\r\n")) != in.npos) {
                const std::optional<HttpReply> head = parseHead(in.substr(0, headEnd));
                if (!head) {
                    return std::nullopt;
                }
                // The leading "0" makes a missing header read as 0 instead of making std::stoul
                // throw; "12" becomes "012", still 12 in base 10.
                length = std::stoul("0" + head->get_header_value("Content-Length"));
            }
            // The 4 is the blank line's "\r\n\r\n": with headEnd 40 and length 5, the body starts
            // at 44 and 49 bytes are needed.
            if (headEnd != std::string::npos && in.size() >= headEnd + 4 + length) {
                // The same bytes parsed successfully when the head was first found, so the result
                // can be dereferenced.
                HttpResult reply = parseHead(in.substr(0, headEnd));
                reply->body = in.substr(headEnd + 4, length);
                return reply;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            std::vector<zephrender::net::Polled> polled = {{socket, true, false, false}};
            if (left.count() <= 0 || !zephrender::net::poll(polled, int(left.count())) ||
                !polled[0].ready) {
                return std::nullopt;
            }
            char bytes[65536];
            const long got = zephrender::net::receive(socket, bytes, sizeof bytes);
            // The connection ended or failed before the announced length arrived; the partial
            // answer is dropped.
            if (got <= 0) {
                return std::nullopt;
            }
            in.append(bytes, static_cast<size_t>(got));
        }
    }

    static std::optional<HttpReply> parseHead(const std::string& head) {
        HttpReply reply;
        // 12 is the 9 characters of "HTTP/1.1 " plus a three-digit status, so the substr below
        // gets all three.
        if (head.rfind("HTTP/1.1 ", 0) != 0 || head.size() < 12) {
            return std::nullopt;
        }
        reply.status = std::stoi(head.substr(9, 3));
        // Here at is the line break before each header. The head comes without its final blank
        // line, so for the last header next is npos: substr then takes the rest and the loop ends.
        for (size_t at = head.find("\r\n"); at != std::string::npos;) {
            const size_t next = head.find("\r\n", at + 2);
            const std::string line = head.substr(at + 2, next - at - 2);
            const size_t colon = line.find(':');
            if (colon != std::string::npos) {
                const size_t value = line.find_first_not_of(' ', colon + 1);
                reply.headers.emplace_back(line.substr(0, colon),
                                           value == std::string::npos ? "" : line.substr(value));
            }
            at = next;
        }
        return reply;
    }

    std::string host_;
    int port_;
    std::chrono::milliseconds timeout_{std::chrono::seconds(60)};
};

}  // namespace render_test
