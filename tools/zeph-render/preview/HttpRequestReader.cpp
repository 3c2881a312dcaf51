/*
 * Cuts a connection's bytes into lines and builds one request at a time from them. take() adds
 * bytes to held_, and next() reads lines off its front while phase_ goes from the request line
 * through the headers and the body to done. The line readers fill request_, and the end of the
 * head decides whether a body follows. The caller asks room() before it reads its socket and calls
 * next() after each take(). A finished request stays readable until next() is called again; a
 * refusal is final, and next() repeats it.
 */
#include "tools/zeph-render/preview/HttpRequestReader.h"

#include <algorithm>

namespace zephrender {
namespace {

// The characters of a method or a header's name (RFC 9110's tchar).
bool isToken(std::string_view text) {
    // The loop below would let an empty text through. This catches a header line such as ": x" and
    // a request line that begins with a space.
    if (text.empty()) {
        return false;
    }
    for (const char c : text) {
        const bool alnum =
            (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alnum && std::string_view("!#$%&'*+-.^_`|~").find(c) == std::string_view::npos) {
            return false;
        }
    }
    return true;
}

// No control character but the tab: a line holds no CR of its own, no NUL, no escape.
bool isPrintable(std::string_view text) {
    return std::none_of(text.begin(), text.end(), [](char c) {
        // char may be signed: without the cast, bytes from 0x80 up could be negative and count as
        // control characters. As it is, they pass.
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && u != '\t') || u == 0x7F;
    });
}

// Takes off only spaces and tabs, the optional blanks around a header's value; a value of nothing
// but blanks becomes empty.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

// Changes ASCII letters only, whatever the locale, so that header names can be compared byte for
// byte.
std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return out;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace

std::string decodeQueryPart(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
                   hexValue(text[i + 2]) >= 0) {
            // "%41" gives 4 * 16 + 1 = 65, which is 'A'. Both digits are then skipped, and the
            // result is not decoded again: "%2541" becomes "%41".
            out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
            i += 2;
        } else {
            // An escape cut short by the end lands here too: in "5%4" the '%' is at 1, and 1 + 2
            // is not below the size 3.
            out += text[i];
        }
    }
    return out;
}

std::string HttpRequest::param(std::string_view name) const {
    for (const auto& [key, value] : query) {
        if (key == name) {
            return value;
        }
    }
    return {};
}

// Tells "?a" or "?a=" from a query without "a"; param() gives an empty string for all three.
bool HttpRequest::hasParam(std::string_view name) const {
    return std::any_of(query.begin(), query.end(), [&](const auto& p) { return p.first == name; });
}

size_t HttpRequest::headerCount(std::string_view name) const {
    return static_cast<size_t>(std::count_if(headers.begin(), headers.end(),
                                             [&](const auto& h) { return h.first == name; }));
}

std::string HttpRequest::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (key == name) {
            return value;
        }
    }
    return {};
}

size_t HttpRequestReader::room() const {
    switch (phase_) {
        case Phase::kLine:
        case Phase::kHeaders: {
            // Lines already read count along with the bytes still held: with a bound of 32768,
            // 30000 read and 2000 held leave room for 768.
            const size_t held = headBytes_ + held_.size();
            return held < limits_.head ? limits_.head - held : 0;
        }
        case Phase::kBody:
            return static_cast<size_t>(bodyLeft_);
        case Phase::kDone:
            break;
    }
    return 0;  // the request waits for its answer: the next one stays in the socket
}

void HttpRequestReader::take(const char* bytes, size_t size) {
    // Keeps bodyLeft_ from wrapping below zero and held_ within the head's bound, whatever size is
    // passed.
    size = std::min(size, room());
    if (phase_ == Phase::kBody) {
        bodyLeft_ -= size;  // dropped as it comes
        return;
    }
    held_.append(bytes, size);
}

HttpRequestReader::Step HttpRequestReader::refuse(int status, std::string reason) {
    refused_ = status;
    reason_ = std::move(reason);
    // The line given to readLine() or readHeader() points into held_, so neither may use it after
    // a refusal.
    held_.clear();
    held_.shrink_to_fit();
    phase_ = Phase::kDone;
    return Step::kRefused;
}

HttpRequestReader::Step HttpRequestReader::next() {
    // Has to come before the test for kDone: refuse() ends in that phase too, and the reader would
    // start afresh on a refused connection.
    if (refused_ != 0) {
        return Step::kRefused;
    }
    if (phase_ == Phase::kDone) {
        // held_ is left alone, as it may already hold the start of the next request, whose head is
        // counted from 0 again.
        request_ = {};
        headBytes_ = 0;
        phase_ = Phase::kLine;
    }
    if (phase_ == Phase::kBody) {
        if (bodyLeft_ > 0) {
            return Step::kMore;
        }
        phase_ = Phase::kDone;
        return Step::kRequest;
    }
    for (;;) {
        const size_t end = held_.find('\n');
        if (end == std::string::npos) {
            // A line's end may still come, unless the line or the head is already too long.
            const bool lineTooLong = held_.size() > limits_.line + 1;
            if (phase_ == Phase::kLine && lineTooLong) {
                return refuse(414, "the request line is longer than " +
                                       std::to_string(limits_.line) + " bytes");
            }
            // A head that fills its bound without ending is refused just when room() falls to 0.
            // With kMore instead, the caller would wait for bytes it has no room to take.
            if (lineTooLong || headBytes_ + held_.size() >= limits_.head) {
                return refuse(431, "the request's headers are longer than " +
                                       std::to_string(limits_.head) + " bytes");
            }
            return Step::kMore;
        }
        std::string_view line(held_.data(), end);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        // The line's end counts for the head but not for the line: "A: b" with CR and LF adds 6
        // bytes here, and 4 are held against the line's bound.
        headBytes_ += end + 1;
        if (line.size() > limits_.line) {
            return refuse(
                phase_ == Phase::kLine ? 414 : 431,
                "a line of the request is longer than " + std::to_string(limits_.line) + " bytes");
        }
        const Step step = phase_ == Phase::kLine ? readLine(line) : readHeader(line);
        // Erased only after the line was read, since the line is a view into held_. After a
        // refusal held_ is already empty and nothing happens.
        held_.erase(0, end + 1);
        if (step == Step::kMore && phase_ == Phase::kBody) {
            // The body's first bytes may already be held: dropped as the rest will be.
            const size_t dropped = static_cast<size_t>(std::min<uint64_t>(bodyLeft_, held_.size()));
            held_.erase(0, dropped);
            bodyLeft_ -= dropped;
            // Goes one call deep at most: in kBody, next() returns at once, with kRequest if the
            // whole body was held and kMore if not.
            return next();
        }
        if (step != Step::kMore || phase_ == Phase::kDone) {
            return step;
        }
    }
}

HttpRequestReader::Step HttpRequestReader::readLine(std::string_view line) {
    if (line.empty()) {
        return Step::kMore;  // empty lines before a request are ignored, within the head's bound
    }
    if (!isPrintable(line)) {
        return refuse(400, "the request line holds control characters");
    }
    // With the first and the last space as borders, "GET /a b HTTP/1.1" gives the target "/a b",
    // which the search for blanks below refuses.
    const size_t space = line.find(' ');
    const size_t last = line.rfind(' ');
    if (space == std::string_view::npos || last == space) {
        return refuse(400, "the request line is not METHOD TARGET HTTP/1.1");
    }
    const std::string_view method = line.substr(0, space);
    const std::string_view target = line.substr(space + 1, last - space - 1);
    const std::string_view version = line.substr(last + 1);
    if (!isToken(method) || target.empty() || target.front() != '/' ||
        target.find_first_of(" \t") != std::string_view::npos) {
        return refuse(400, "the request line is not METHOD /PATH HTTP/1.1");
    }
    // "FTP/1.1" fails here with 400, while "HTTP/2.0" passes and gets 505 below.
    if (version.substr(0, 5) != "HTTP/") {
        return refuse(400, "the request line does not end in HTTP/1.1");
    }
    if (version != "HTTP/1.1" && version != "HTTP/1.0") {
        return refuse(505, "only HTTP/1.1 is spoken here");
    }
    request_.method = std::string(method);
    request_.http10 = version == "HTTP/1.0";
    request_.keepAlive = !request_.http10;
    const size_t question = target.find('?');
    // Without a '?', question is npos and substr takes the whole target; hash, amp and equals rely
    // on the same rule below.
    request_.path = std::string(target.substr(0, question));
    std::string_view query =
        question == std::string_view::npos ? std::string_view() : target.substr(question + 1);
    const size_t hash = query.find('#');
    query = query.substr(0, hash);
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view part = query.substr(0, amp);
        if (!part.empty()) {
            // Split before decoding, so that an escaped '&' or '=' stays in its value: "a=1%262"
            // gives "a" the value "1&2".
            const size_t equals = part.find('=');
            request_.query.emplace_back(decodeQueryPart(part.substr(0, equals)),
                                        equals == std::string_view::npos
                                            ? std::string()
                                            : decodeQueryPart(part.substr(equals + 1)));
        }
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    }
    phase_ = Phase::kHeaders;
    return Step::kLine;
}

HttpRequestReader::Step HttpRequestReader::readHeader(std::string_view line) {
    if (line.empty()) {
        return endOfHead();
    }
    // Comes after the test for the empty line, so a head with exactly the permitted number of
    // header lines can still end.
    if (request_.headers.size() == limits_.headers) {
        return refuse(
            431, "the request has more than " + std::to_string(limits_.headers) + " header lines");
    }
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos || !isToken(line.substr(0, colon)) || !isPrintable(line)) {
        // A line that starts with a space would continue the one before (obsolete folding).
        return refuse(400, "a header line is not NAME: VALUE");
    }
    request_.headers.emplace_back(lowered(line.substr(0, colon)),
                                  std::string(trimmed(line.substr(colon + 1))));
    return Step::kMore;
}

HttpRequestReader::Step HttpRequestReader::endOfHead() {
    // If it were ignored, the body's parts would be read as the next request on the connection.
    if (request_.headerCount("transfer-encoding") > 0) {
        return refuse(501, "a request body in parts (Transfer-Encoding) is not taken");
    }
    for (const auto& [name, value] : request_.headers) {
        // The value may be a list, such as "TE, Close", so the word is searched for in it.
        // keepAlive is only turned off here: an HTTP/1.0 request stays at false.
        if (name == "connection" && lowered(value).find("close") != std::string::npos) {
            request_.keepAlive = false;
        }
    }
    uint64_t length = 0;
    // Two lengths would leave it open where the body ends and the next request begins.
    if (request_.headerCount("content-length") > 1) {
        return refuse(400, "the request has more than one Content-Length");
    }
    if (request_.headerCount("content-length") == 1) {
        const std::string value = request_.header("content-length");
        // A number of 18 digits fits in 64 bits, so stoull cannot throw for its range; the digit
        // test keeps out the signs and blanks it would accept.
        if (value.empty() || value.size() > 18 ||
            value.find_first_not_of("0123456789") != std::string::npos) {
            return refuse(400, "the request's Content-Length is not a number");
        }
        length = std::stoull(value);
        if (length > limits_.body) {
            return refuse(413, "the request's body is longer than " + std::to_string(limits_.body) +
                                   " bytes");
        }
    }
    bodyLeft_ = length;
    phase_ = length > 0 ? Phase::kBody : Phase::kDone;
    return length > 0 ? Step::kMore : Step::kRequest;
}

}  // namespace zephrender
