// Who may use a preview page: the address it is served on, the Host a request must name and
// the token every request must carry.
//
// A page on a local port can be reached by any other page the browser shows: a site can have a
// name of its own resolve to 127.0.0.1 (DNS rebinding) and then read the preview as if it were
// that site. The browser then sends the site's name as Host, so a request whose Host is not the
// address served is refused; and a random token, printed with the address and required on every
// request, keeps out whoever did not see it.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zephrender {

struct ListenAddress {
    std::string address;  // an IPv4 or IPv6 literal, as given ("127.0.0.1", "::1")
    bool ipv6 = false;
    bool loopback = false;    // 127.0.0.0/8 or ::1: this machine only
    bool anyAddress = false;  // 0.0.0.0 or ::, every address of the machine
};

// The address of --listen (default 127.0.0.1); nullopt for a text that is not an IP address
// (a host name is refused: the Host check needs the literal address the page is served on).
std::optional<ListenAddress> parseListenAddress(const std::string& text);

// "127.0.0.1:8080", "[::1]:8080": the Host of a request to the address.
std::string hostOf(const ListenAddress& listen, int port);

// Whether a request's Host names the page's address and port. On an "any" address the page is
// reached through whichever address of the machine the client uses, so there any IP literal with
// the port is taken, and still no name.
bool hostAllowed(std::string_view host, const ListenAddress& listen, int port);

// 32 hexadecimal digits from the system's random source.
std::string makeToken();

// Compares in a time that does not depend on where the texts differ.
bool tokenMatches(std::string_view given, std::string_view token);

}  // namespace zephrender
