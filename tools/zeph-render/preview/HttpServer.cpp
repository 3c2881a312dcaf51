/*
 * Serves all connections from one thread that polls their sockets, and leaves the making of
 * answers to worker threads. Bytes go through readFrom() into the connection's reader; advance()
 * checks what was read and queues a job; a worker runs the handler, puts the result in done_ and
 * wakes the serving thread, which writes it. Connections are touched by the serving thread alone,
 * while jobs_ and done_ are shared under mutex_. bind() must succeed before serve(), which returns
 * after stop() or a failed poll, with its workers joined.
 */
#include "tools/zeph-render/preview/HttpServer.h"

#include <algorithm>
#include <system_error>

#include "tools/zeph-render/preview/Sockets.h"

namespace zephrender {
namespace {

using net::kNoSocket;

// What a refused client is still read for after its answer, so that closing with its bytes
// unread does not reset the connection before the answer is read: at most this long and this
// much, and dropped.
constexpr std::chrono::milliseconds kDrainTime{1000};
constexpr size_t kDrainBytes = 65536;

const char* reasonOf(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 409:
            return "Conflict";
        case 413:
            return "Content Too Large";
        case 414:
            return "URI Too Long";
        case 422:
            return "Unprocessable Content";
        case 431:
            return "Request Header Fields Too Large";
        case 501:
            return "Not Implemented";
        case 503:
            return "Service Unavailable";
        case 505:
            return "HTTP Version Not Supported";
        default:
            // A status without a case still gets a phrase by its range: 418 gives "Refused" and
            // 504 "Internal Server Error". A new success status needs a case of its own, or it is
            // labelled "Refused".
            return status < 500 ? "Refused" : "Internal Server Error";
    }
}

}  // namespace

struct HttpServer::Connection {
    Connection(net::Socket accepted, uint64_t number, std::string from,
               const HttpRequestReader::Limits& limits)
        : socket(accepted), id(number), address(std::move(from)), reader(limits) {}

    // A request goes from reading to answering to writing, and a refused one straight from reading
    // to writing. After that the connection reads again or, with closing set, drains. In
    // kAnswering it is neither polled nor timed out.
    enum class Phase { kReading, kAnswering, kWriting, kDraining };
    net::Socket socket;
    // Jobs and answers carry this number instead of a pointer, and find() turns it back into a
    // connection that is still open.
    uint64_t id;
    std::string address;
    HttpRequestReader reader;
    Phase phase = Phase::kReading;
    // Stays set for the later requests of the connection, though each new request line is checked
    // again.
    bool trusted = false;  // a request line of it passed the line check
    bool closing = false;  // closed once its answer is written
    std::string out;       // the answer being written
    size_t written = 0;
    size_t drained = 0;
    // Bytes that merely arrive do not move it, so a trickle cannot keep a connection open; a whole
    // request line or a change of phase does.
    Clock::time_point deadline;

    // A token holder's connection, which is never closed to make room.
    bool held() const { return trusted && !closing; }
};

HttpServer::HttpServer(const Limits& limits, Headers common)
    : limits_(limits), common_(std::move(common)) {}

HttpServer::~HttpServer() {
    // serve() leaves its connections open when it returns, and they are closed here.
    for (const auto& connection : connections_) {
        if (connection->socket != kNoSocket) {
            net::close(connection->socket);
        }
    }
    if (listener_ != kNoSocket) {
        net::close(listener_);
    }
    if (wakeSocket_ != kNoSocket) {
        net::close(wakeSocket_);
    }
}

bool HttpServer::bind(const std::string& address, bool ipv6, int port, std::string& error) {
    if (!net::start(error)) {
        return false;
    }
    listener_ = net::listenOn(address, ipv6, port, port_, error);
    if (listener_ == kNoSocket) {
        return false;
    }
    // The workers wake the serving thread through a datagram socket sent to itself: a socket
    // that poll waits on, on every system.
    wakeSocket_ = net::selfConnected(error);
    if (wakeSocket_ == kNoSocket) {
        error = "cannot make the server's wake-up socket: " + error;
        return false;
    }
    return true;
}

void HttpServer::stop() {
    // Set before the wake-up, so that serve() sees it once poll returns. The workers are not
    // notified here: serve() does that on its way out.
    stopping_ = true;
    wake();
}

void HttpServer::wake() {
    const char byte = 0;
    net::sendSome(wakeSocket_, &byte, 1);  // a full buffer already wakes it
}

void HttpServer::work(const Handler& handler) {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            jobReady_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // Stopping goes before waiting jobs: whatever is still queued gets no answer.
            if (stopping_) {
                return;
            }
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        Done done{job.connection, {}, job.request.keepAlive};
        // An exception that left the thread's function would end the whole process; caught here,
        // it costs one request a 500.
        try {
            done.answer = handler(job.request);
        } catch (...) {
            done.answer = {500,
                           "text/plain; charset=utf-8",
                           "the preview could not answer (out of memory?)\n",
                           {}};
        }
        {
            std::lock_guard lock(mutex_);
            done_.push_back(std::move(done));
        }
        wake();
    }
}

bool HttpServer::serve(const Check& lineCheck, const Check& headCheck, const Handler& handler) {
    // The checks are kept as pointers and the workers hold the handler by reference, so the
    // caller's objects must last until serve() returns.
    lineCheck_ = &lineCheck;
    headCheck_ = &headCheck;
    // As many workers as the system allows, one at least.
    try {
        for (unsigned i = 0; i < limits_.workers; ++i) {
            workers_.emplace_back([this, &handler] { work(handler); });
        }
    } catch (const std::system_error&) {
    }
    // Fewer workers than asked for will do, but with none no job would ever be taken.
    bool failed = workers_.empty();
    std::vector<net::Polled> polled;
    std::vector<uint64_t> ids;
    while (!stopping_ && !failed) {
        polled.assign({{listener_, true, false, false}, {wakeSocket_, true, false, false}});
        // ids runs parallel to polled: ids[i] is the connection behind polled[i]. The two zeros
        // stand for the listener and the wake-up socket and are not looked up.
        ids.assign(2, 0);
        const Clock::time_point now = Clock::now();
        Clock::time_point soonest = now + std::chrono::seconds(1);
        for (const auto& connection : connections_) {
            const Connection& c = *connection;
            const bool reads =
                c.phase == Connection::Phase::kReading || c.phase == Connection::Phase::kDraining;
            if (!reads && c.phase != Connection::Phase::kWriting) {
                continue;  // answered on a worker: looked at again with its answer
            }
            polled.push_back({c.socket, reads, !reads, false});
            ids.push_back(c.id);
            soonest = std::min(soonest, c.deadline);
        }
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(soonest - now);
        // The cast rounds down, so 1 ms is added: with 2.4 ms left it waits 3, where 2 would wake
        // it just before the deadline and send it round again for nothing. A deadline already past
        // gives 0.
        if (!net::poll(polled, std::max<int>(0, int(wait.count()) + 1))) {
            failed = true;
            break;
        }
        // Emptied before takeAnswers(). A worker stores its answer first and wakes afterwards, so
        // an answer that comes in between leaves a byte for the next poll. In the other order its
        // byte could be swallowed here, and the answer would lie until something else ended the
        // wait.
        if (polled[1].ready) {
            char bytes[64];
            while (net::receive(wakeSocket_, bytes, sizeof bytes) > 0) {
            }
        }
        takeAnswers();
        for (size_t i = 2; i < polled.size(); ++i) {
            Connection* c = polled[i].ready ? find(ids[i]) : nullptr;
            if (c != nullptr && c->phase == Connection::Phase::kWriting) {
                writeTo(*c);
            } else if (c != nullptr) {
                readFrom(*c);
            }
        }
        // Comes after the reads, so that a connection whose request line has just passed counts as
        // held before makeRoom() looks for one to close.
        if (polled[0].ready) {
            acceptAll();
        }
        const Clock::time_point later = Clock::now();
        for (const auto& c : connections_) {
            // A connection being answered still has the deadline of its request, which may pass
            // while the handler works; it is not closed for that.
            if (c->socket != kNoSocket && c->phase != Connection::Phase::kAnswering &&
                later >= c->deadline) {
                close(*c);  // too slow: nothing is answered to a request that did not come
            }
        }
        // Entries leave the list only here. A close during the turn just clears the socket, which
        // keeps the loops and references above valid.
        connections_.erase(std::remove_if(connections_.begin(), connections_.end(),
                                          [](const auto& c) { return c->socket == kNoSocket; }),
                           connections_.end());
    }
    {
        // stop() sets the flag without the lock. Set under it, the flag cannot slip in between a
        // worker's test and its sleep, where the notification below would be missed.
        std::lock_guard lock(mutex_);
        stopping_ = true;
        jobs_.clear();
    }
    jobReady_.notify_all();
    for (std::thread& worker : workers_) {
        worker.join();
    }
    workers_.clear();
    return !failed;
}

HttpServer::Connection* HttpServer::find(uint64_t id) {
    for (const auto& c : connections_) {
        if (c->id == id && c->socket != kNoSocket) {
            return c.get();
        }
    }
    return nullptr;
}

void HttpServer::takeAnswers() {
    // Swapped out in one go, so that workers are not kept waiting for the lock while answers are
    // written to sockets.
    std::vector<Done> done;
    {
        std::lock_guard lock(mutex_);
        done.swap(done_);
    }
    for (const Done& d : done) {
        if (Connection* c = find(d.connection)) {
            answer(*c, d.answer, d.keepAlive);
        }
    }
}

void HttpServer::acceptAll() {
    // A few hundred at a turn, so that the open connections are read in between.
    for (int i = 0; i < 256; ++i) {
        std::string address;
        const net::Socket socket = net::acceptOne(listener_, address);
        if (socket == kNoSocket) {
            return;
        }
        admit(socket, std::move(address));
    }
}

void HttpServer::admit(net::Socket socket, std::string address) {
    if (!makeRoom(address)) {
        net::close(socket);  // every connection is a token holder's
        return;
    }
    connections_.push_back(
        std::make_unique<Connection>(socket, nextId_++, std::move(address), limits_.sizes));
    Connection& c = *connections_.back();
    // Runs until the whole request line is read; advance() then gives limits_.request for the
    // rest.
    c.deadline = Clock::now() + limits_.firstLine;
    readFrom(c);  // a browser's request is usually there already
}

// Closes the oldest connection that has not shown the token, when the address or the server is
// at its bound: first one already refused, then one still reading, read once more before it
// goes in case its token has just come. False when nothing can be closed.
bool HttpServer::makeRoom(const std::string& address) {
    // The first round counts only the address's connections that are not held, the second all open
    // ones. With a bound of 4 per address and 4 such connections, one is closed, and the new one
    // makes 4 again.
    for (const bool ofAddress : {true, false}) {
        for (;;) {
            size_t count = 0;
            for (const auto& c : connections_) {
                if (c->socket != kNoSocket &&
                    (ofAddress ? c->address == address && !c->held() : true)) {
                    ++count;
                }
            }
            if (count < (ofAddress ? limits_.perAddress : limits_.connections)) {
                break;
            }
            Connection* victim = nullptr;
            // connections_ is in order of arrival, so the first match is the oldest, and the
            // second pass changes nothing once a victim is found.
            for (const bool refused : {true, false}) {
                for (const auto& c : connections_) {
                    if (victim == nullptr && c->socket != kNoSocket && !c->held() &&
                        c->closing == refused && (!ofAddress || c->address == address)) {
                        victim = c.get();
                    }
                }
            }
            if (victim == nullptr) {
                return false;
            }
            if (!victim->closing && victim->phase == Connection::Phase::kReading) {
                readFrom(*victim);
            }
            // The read may have closed the victim or made it held. In either case, or once closed
            // here, it is no candidate any more, so the loop comes to an end.
            if (victim->socket != kNoSocket && !victim->held()) {
                close(*victim);
            }
        }
    }
    return true;
}

void HttpServer::readFrom(Connection& c) {
    char bytes[16384];
    while (c.socket != kNoSocket &&
           (c.phase == Connection::Phase::kReading || c.phase == Connection::Phase::kDraining)) {
        const bool draining = c.phase == Connection::Phase::kDraining;
        // Only what the reader can hold is taken; the rest waits in the socket until there is
        // room.
        const size_t room = draining ? sizeof bytes : std::min(sizeof bytes, c.reader.room());
        // A result of 0 means below that the client is gone, so a read of no bytes must not be
        // tried.
        if (room == 0) {
            return;
        }
        const long got = net::receive(c.socket, bytes, room);
        if (got < 0 && net::wouldBlock()) {
            return;
        }
        if (got <= 0) {
            close(c);  // gone, or an error
            return;
        }
        if (draining) {
            // In full pieces of 16384 bytes, four make 65536 and still pass; the fifth closes the
            // connection.
            c.drained += static_cast<size_t>(got);
            if (c.drained > kDrainBytes) {
                close(c);
            }
            continue;
        }
        c.reader.take(bytes, static_cast<size_t>(got));
        advance(c);
    }
}

void HttpServer::advance(Connection& c) {
    while (c.socket != kNoSocket && c.phase == Connection::Phase::kReading) {
        switch (c.reader.next()) {
            case HttpRequestReader::Step::kMore:
                return;
            case HttpRequestReader::Step::kLine:
                if (const std::optional<HttpAnswer> refusal = (*lineCheck_)(c.reader.request())) {
                    answer(c, *refusal, false);
                    return;
                }
                // From here on makeRoom() spares the connection, until it gets an answer that sets
                // closing.
                c.trusted = true;
                c.deadline = Clock::now() + limits_.request;
                break;
            case HttpRequestReader::Step::kRequest:
                if (const std::optional<HttpAnswer> refusal = (*headCheck_)(c.reader.request())) {
                    answer(c, *refusal, false);
                    return;
                }
                // Ends the reading of this connection until its answer is written, so one request
                // at a time is under way and the answers keep the order of the requests.
                c.phase = Connection::Phase::kAnswering;
                {
                    std::lock_guard lock(mutex_);
                    jobs_.push_back({c.id, c.reader.request()});
                }
                jobReady_.notify_one();
                return;
            case HttpRequestReader::Step::kRefused:
                answer(c,
                       {c.reader.refusedStatus(),
                        "text/plain; charset=utf-8",
                        c.reader.refusedReason() + "\n",
                        {}},
                       false);
                return;
        }
    }
}

void HttpServer::answer(Connection& c, const HttpAnswer& answer, bool keepAlive) {
    std::string& out = c.out;
    out = "HTTP/1.1 " + std::to_string(answer.status) + " " + reasonOf(answer.status) + "\r\n";
    // The common headers come first, then the answer's own, each written as it stands: a name in
    // both is sent twice. The three headers added below belong in neither.
    for (const Headers* headers : {static_cast<const Headers*>(&common_), &answer.headers}) {
        for (const auto& [name, value] : *headers) {
            out += name + ": " + value + "\r\n";
        }
    }
    out += "Content-Type: " + answer.type +
           "\r\nContent-Length: " + std::to_string(answer.body.size()) +
           "\r\nConnection: " + (keepAlive ? "keep-alive" : "close") + "\r\n\r\n";
    out += answer.body;
    c.written = 0;
    // Set before writeTo(), which chooses by it what follows the answer, and through held()
    // whether the deadline moves.
    c.closing = !keepAlive;
    c.phase = Connection::Phase::kWriting;
    c.deadline = Clock::now() + limits_.write;
    writeTo(c);
}

void HttpServer::writeTo(Connection& c) {
    while (c.written < c.out.size()) {
        const long sent =
            net::sendSome(c.socket, c.out.data() + c.written, c.out.size() - c.written);
        if (sent < 0 && net::wouldBlock()) {
            return;
        }
        if (sent <= 0) {
            close(c);
            return;
        }
        c.written += static_cast<size_t>(sent);
        // Any other connection has a single limits_.write for the whole answer, however slowly it
        // reads.
        if (c.held()) {
            c.deadline = Clock::now() + limits_.write;  // a big frame on a slow network
        }
    }
    // The swap gives the memory back, where clear() would normally keep a big answer's buffer
    // while the connection idles.
    std::string().swap(c.out);
    if (c.closing) {
        // Ends only the sending side, so the client sees where the answer stops. The socket itself
        // is closed when the client ends its side, or at the time or byte limit.
        net::shutdownWrite(c.socket);
        c.phase = Connection::Phase::kDraining;
        c.deadline = Clock::now() + kDrainTime;
        readFrom(c);
        return;
    }
    c.phase = Connection::Phase::kReading;
    c.deadline = Clock::now() + limits_.idle;
    // Poll would not report bytes that have already left the socket. The call may lead back here,
    // but not endlessly: a refusal sets closing and takes the branch above, and an accepted
    // request goes to a worker.
    advance(c);  // a request sent behind this one is already held
}

// The entry stays in connections_, marked by kNoSocket, so callers can still look at it and must
// test the socket after a call that may close it.
void HttpServer::close(Connection& c) {
    net::close(c.socket);
    c.socket = kNoSocket;
}

}  // namespace zephrender
