// The few socket calls of the preview's server (HttpServer.cpp), on POSIX sockets or on Winsock
// (Sockets.cpp holds both): non-blocking TCP on IPv4 or IPv6, a datagram socket that wakes a
// poll, and poll itself (WSAPoll on Windows, where select would stop at 64 sockets). No system
// header leaks from here. Errors are the system's texts, in UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zephrender::net {

#if defined(_WIN32)
using Socket = uintptr_t;  // Winsock's SOCKET
constexpr Socket kNoSocket = ~Socket(0);
#else
using Socket = int;
constexpr Socket kNoSocket = -1;
#endif

// Starts the system's sockets once for the process (WSAStartup on Windows; nothing on POSIX).
// False with the reason.
bool start(std::string& error);

// A non-blocking socket listening on an IPv4 or IPv6 literal; port 0 takes a free one, which
// `boundPort` then holds. One that another program listens on already is refused, on Windows too.
Socket listenOn(const std::string& address, bool ipv6, int port, int& boundPort,
                std::string& error);
// A non-blocking datagram socket on 127.0.0.1 connected to itself: a byte sent on it wakes a
// poll that waits on it.
Socket selfConnected(std::string& error);
// A waiting connection, non-blocking and without Nagle's delay, with its peer's address as text;
// kNoSocket when none waits.
Socket acceptOne(Socket listener, std::string& address);
// A blocking connection to 127.0.0.1:port (the tests' clients); kNoSocket on failure.
Socket connectLoopback(int port, std::string& error);

// Whether `text` is an IPv4 (or, with `ipv6`, an IPv6) literal; its bytes in network order.
bool parseAddress(const std::string& text, bool ipv6, unsigned char (&bytes)[16]);

// Bytes read (0: the peer closed), or -1: an error, or nothing there yet when wouldBlock().
long receive(Socket socket, char* bytes, size_t size);
// Bytes written, or -1 as for receive. A peer that has gone gives an error, never SIGPIPE.
long sendSome(Socket socket, const char* bytes, size_t size);
// Whether the last failed call only had to wait (or was interrupted).
bool wouldBlock();
// Nothing more is sent; what the peer sends can still be read.
void shutdownWrite(Socket socket);
void close(Socket socket);
// The system's text for the last failed call.
std::string lastError();

struct Polled {
    Socket socket;
    bool read;   // wait to read (or accept)
    bool write;  // wait to write
    bool ready;  // set by poll: readable, writable, closed or failed
};
// Waits at most `milliseconds` for any of `sockets`; false when the system failed the wait (not
// when a signal cut it short).
bool poll(std::vector<Polled>& sockets, int milliseconds);

}  // namespace zephrender::net
