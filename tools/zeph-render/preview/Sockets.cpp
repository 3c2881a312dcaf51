#include "tools/zeph-render/preview/Sockets.h"

#if defined(_WIN32)
// winsock2.h before windows.h, which would bring the old winsock.h.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "platform/win32/SystemMessage.h"
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

#include <algorithm>
#include <climits>

namespace zephrender::net {
namespace {

#if defined(_WIN32)
using Length = int;
using PollEntry = WSAPOLLFD;

int lastCode() {
    return WSAGetLastError();
}

bool makeNonBlocking(Socket socket) {
    u_long yes = 1;
    return ::ioctlsocket(socket, FIONBIO, &yes) == 0;
}

// SO_REUSEADDR on Windows would let a second program take the port that a preview listens on;
// exclusive use refuses it, as Linux refuses a second listener without SO_REUSEPORT. (A port
// whose last connections are still closing can be listened on again without an option.)
bool reserveExclusively(Socket socket) {
    BOOL yes = TRUE;
    return ::setsockopt(socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<char*>(&yes),
                        sizeof yes) == 0;
}

int pollSystem(PollEntry* entries, size_t count, int milliseconds) {
    return ::WSAPoll(entries, static_cast<ULONG>(count), milliseconds);
}
#else
using Length = socklen_t;
using PollEntry = pollfd;

int lastCode() {
    return errno;
}

bool makeNonBlocking(Socket socket) {
    const int flags = ::fcntl(socket, F_GETFL, 0);
    return flags >= 0 && ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) == 0;
}

// SO_REUSEADDR alone, so that a port whose connections are still closing can be listened on
// again: with SO_REUSEPORT a second preview on the same port would share it unnoticed instead of
// being refused.
bool reserveExclusively(Socket socket) {
    int yes = 1;
    return ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes) == 0;
}

int pollSystem(PollEntry* entries, size_t count, int milliseconds) {
    return ::poll(entries, count, milliseconds);
}
#endif

// Sizes of one call: Winsock takes an int.
int clamped(size_t size) {
    return static_cast<int>(std::min<size_t>(size, INT_MAX));
}

// Closes `socket` keeping the error that made it go, and gives kNoSocket.
Socket failed(Socket socket, std::string& error, const std::string& what) {
    error = what + lastError();
    if (socket != kNoSocket) {
        close(socket);
    }
    return kNoSocket;
}

}  // namespace

bool start(std::string& error) {
#if defined(_WIN32)
    // Once for the process; never cleaned up, the process's end does that.
    static const int started = [] {
        WSADATA data;
        return ::WSAStartup(MAKEWORD(2, 2), &data);
    }();
    if (started != 0) {
        error = "cannot start Windows sockets: " + platform::systemMessage(started);
        return false;
    }
#else
    (void)error;
#endif
    return true;
}

Socket listenOn(const std::string& address, bool ipv6, int port, int& boundPort,
                std::string& error) {
    sockaddr_storage where{};
    Length size = 0;
    if (ipv6) {
        auto& in6 = reinterpret_cast<sockaddr_in6&>(where);
        in6.sin6_family = AF_INET6;
        in6.sin6_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET6, address.c_str(), &in6.sin6_addr);
        size = sizeof in6;
    } else {
        auto& in4 = reinterpret_cast<sockaddr_in&>(where);
        in4.sin_family = AF_INET;
        in4.sin_port = htons(static_cast<uint16_t>(port));
        ::inet_pton(AF_INET, address.c_str(), &in4.sin_addr);
        size = sizeof in4;
    }
    const Socket listener = ::socket(where.ss_family, SOCK_STREAM, 0);
    if (listener == kNoSocket || !reserveExclusively(listener) ||
        ::bind(listener, reinterpret_cast<sockaddr*>(&where), size) != 0 ||
        ::listen(listener, SOMAXCONN) != 0 || !makeNonBlocking(listener) ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&where), &size) != 0) {
        return failed(listener, error, "");
    }
    boundPort = ntohs(ipv6 ? reinterpret_cast<sockaddr_in6&>(where).sin6_port
                           : reinterpret_cast<sockaddr_in&>(where).sin_port);
    return listener;
}

Socket selfConnected(std::string& error) {
    sockaddr_in self{};
    self.sin_family = AF_INET;
    self.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    Length size = sizeof self;
    const Socket socket = ::socket(AF_INET, SOCK_DGRAM, 0);
    if (socket == kNoSocket || ::bind(socket, reinterpret_cast<sockaddr*>(&self), size) != 0 ||
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&self), &size) != 0 ||
        ::connect(socket, reinterpret_cast<sockaddr*>(&self), size) != 0 ||
        !makeNonBlocking(socket)) {
        return failed(socket, error, "");
    }
    return socket;
}

Socket acceptOne(Socket listener, std::string& address) {
    sockaddr_storage from{};
    Length size = sizeof from;
    const Socket socket = ::accept(listener, reinterpret_cast<sockaddr*>(&from), &size);
    if (socket == kNoSocket) {
        return kNoSocket;
    }
    // Without it, Nagle's algorithm and the browser's delayed acknowledgements hold about one
    // answer in two for 40 ms: playing would reach half the frame rate.
    int yes = 1;
    ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&yes), sizeof yes);
    if (!makeNonBlocking(socket)) {
        close(socket);
        return kNoSocket;
    }
    char text[INET6_ADDRSTRLEN] = {};
    if (from.ss_family == AF_INET6) {
        ::inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(from).sin6_addr, text,
                    sizeof text);
    } else {
        ::inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(from).sin_addr, text,
                    sizeof text);
    }
    address = text;
    return socket;
}

Socket connectLoopback(int port, std::string& error) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(port));
    const Socket socket = ::socket(AF_INET, SOCK_STREAM, 0);
    if (socket == kNoSocket ||
        ::connect(socket, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        return failed(socket, error, "cannot connect: ");
    }
    return socket;
}

bool parseAddress(const std::string& text, bool ipv6, unsigned char (&bytes)[16]) {
    return ::inet_pton(ipv6 ? AF_INET6 : AF_INET, text.c_str(), bytes) == 1;
}

long receive(Socket socket, char* bytes, size_t size) {
    return ::recv(socket, bytes, clamped(size), 0);
}

long sendSome(Socket socket, const char* bytes, size_t size) {
#if defined(_WIN32)
    return ::send(socket, bytes, clamped(size), 0);  // Windows has no SIGPIPE
#else
    return ::send(socket, bytes, size, MSG_NOSIGNAL);
#endif
}

bool wouldBlock() {
#if defined(_WIN32)
    const int code = WSAGetLastError();
    return code == WSAEWOULDBLOCK || code == WSAEINTR;
#else
    return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
#endif
}

void shutdownWrite(Socket socket) {
#if defined(_WIN32)
    ::shutdown(socket, SD_SEND);
#else
    ::shutdown(socket, SHUT_WR);
#endif
}

void close(Socket socket) {
#if defined(_WIN32)
    ::closesocket(socket);
#else
    ::close(socket);
#endif
}

std::string lastError() {
#if defined(_WIN32)
    return platform::systemMessage(static_cast<DWORD>(lastCode()));
#else
    return std::strerror(lastCode());
#endif
}

bool poll(std::vector<Polled>& sockets, int milliseconds) {
    // One list per thread, kept: the serving loop polls several times a second.
    thread_local std::vector<PollEntry> entries;
    entries.clear();
    for (const Polled& p : sockets) {
        PollEntry entry{};
        entry.fd = p.socket;
        entry.events = static_cast<short>((p.read ? POLLIN : 0) | (p.write ? POLLOUT : 0));
        entries.push_back(entry);
    }
    const int result = pollSystem(entries.data(), entries.size(), milliseconds);
    if (result < 0) {
        for (Polled& p : sockets) {
            p.ready = false;
        }
#if defined(_WIN32)
        return lastCode() == WSAEINTR;
#else
        return lastCode() == EINTR;
#endif
    }
    for (size_t i = 0; i < sockets.size(); ++i) {
        sockets[i].ready = entries[i].revents != 0;
    }
    return true;
}

}  // namespace zephrender::net
