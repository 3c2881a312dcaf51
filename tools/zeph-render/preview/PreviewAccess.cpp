/*
 * Decides which listen addresses and Host headers are accepted, and makes and compares the token.
 * The parsed address carries the flags that later steer the Host check: a single address is
 * compared as text with what hostOf builds, while an "any" address accepts literals that parse.
 * Nothing here keeps state between calls.
 */
#include "tools/zeph-render/preview/PreviewAccess.h"

#include <cstdint>
#include <random>

#include "tools/zeph-render/preview/Sockets.h"

namespace zephrender {

std::optional<ListenAddress> parseListenAddress(const std::string& text) {
    ListenAddress listen;
    listen.address = text;
    unsigned char bytes[16] = {};
    if (net::parseAddress(text, false, bytes)) {
        listen.loopback = bytes[0] == 127;
        listen.anyAddress = bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0 && bytes[3] == 0;
        return listen;
    }
    if (net::parseAddress(text, true, bytes)) {
        listen.ipv6 = true;
        bool zeros = true;
        // The first 15 bytes must be zero for both special addresses; the last one then tells ::1
        // (1) from :: (0).
        for (int i = 0; i < 15; ++i) {
            zeros = zeros && bytes[i] == 0;
        }
        listen.loopback = zeros && bytes[15] == 1;
        listen.anyAddress = zeros && bytes[15] == 0;
        return listen;
    }
    return std::nullopt;
}

std::string hostOf(const ListenAddress& listen, int port) {
    const std::string address = listen.ipv6 ? "[" + listen.address + "]" : listen.address;
    return address + ":" + std::to_string(port);
}

bool hostAllowed(std::string_view host, const ListenAddress& listen, int port) {
    if (!listen.anyAddress) {
        return host == hostOf(listen, port);
    }
    const std::string suffix = ":" + std::to_string(port);
    // A Host that is only the suffix is refused too, so the address cut out below is never empty.
    if (host.size() <= suffix.size() || host.substr(host.size() - suffix.size()) != suffix) {
        return false;
    }
    std::string address(host.substr(0, host.size() - suffix.size()));
    unsigned char bytes[16] = {};
    // With port 8080, "[::1]:8080" leaves "[::1]", which is parsed as IPv6 without its brackets;
    // "localhost" fails both parses.
    if (address.size() > 2 && address.front() == '[' && address.back() == ']') {
        return net::parseAddress(address.substr(1, address.size() - 2), true, bytes);
    }
    return net::parseAddress(address, false, bytes);
}

std::string makeToken() {
    std::random_device random;  // libstdc++: /dev/urandom, or rand_s on Windows
    static const char kDigits[] = "0123456789abcdef";
    std::string token;
    for (int i = 0; i < 4; ++i) {
        uint32_t word = random();
        for (int k = 0; k < 8; ++k) {
            // The lowest four bits come first, so a word ending in 0x1A starts with "a1"; four
            // words of eight digits make the 32.
            token += kDigits[word & 0xF];
            word >>= 4;
        }
    }
    return token;
}

bool tokenMatches(std::string_view given, std::string_view token) {
    if (given.size() != token.size()) {
        return false;
    }
    unsigned char difference = 0;
    for (size_t i = 0; i < token.size(); ++i) {
        // Differences pile up without an early exit; only a wrong length returns sooner.
        difference |= static_cast<unsigned char>(given[i] ^ token[i]);
    }
    return difference == 0;
}

}  // namespace zephrender
