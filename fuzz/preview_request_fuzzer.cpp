// Fuzzes the reading of the preview's requests (HttpRequestReader) as its server feeds it: the
// bytes come in pieces (the first input byte sets their size), requests follow each other on one
// connection, and each request read is checked as the server checks it (token, Host).
//
// The promises: the reader never holds more than the bounds let it (small ones here, so that
// the fuzzer reaches them); what it reads does not depend on how the bytes were cut; a request
// read has a method, a path from '/', at most the bounded number of headers with names in lower
// case; a refusal is one of the statuses the server answers with.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "tools/zeph-render/preview/HttpRequestReader.h"
#include "tools/zeph-render/preview/PreviewAccess.h"

namespace {

using zephrender::HttpRequest;
using zephrender::HttpRequestReader;

void check(bool promise) {
    if (!promise) {
        std::abort();
    }
}

const HttpRequestReader::Limits kLimits{64, 4, 256, 32};

// What a reading came to: each request read, then the refusal (0: none), as text.
std::string readAll(const uint8_t* data, size_t size, size_t piece) {
    static const zephrender::ListenAddress listen = *zephrender::parseListenAddress("127.0.0.1");
    HttpRequestReader reader(kLimits);
    std::string seen;
    size_t at = 0;
    for (;;) {
        check(reader.room() <= kLimits.head);
        const size_t n = std::min({piece, size - at, reader.room()});
        reader.take(reinterpret_cast<const char*>(data) + at, n);
        at += n;
        HttpRequestReader::Step step = reader.next();
        while (step == HttpRequestReader::Step::kLine ||
               step == HttpRequestReader::Step::kRequest) {
            const HttpRequest& request = reader.request();
            check(!request.method.empty() && !request.path.empty() && request.path[0] == '/');
            if (step == HttpRequestReader::Step::kRequest) {
                check(request.headers.size() <= kLimits.headers);
                for (const auto& [name, value] : request.headers) {
                    check(!name.empty() &&
                          name.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ:") == std::string::npos);
                }
                const bool token =
                    zephrender::tokenMatches(request.param("token"), "0123456789abcdef");
                const bool host = zephrender::hostAllowed(request.header("host"), listen, 8080);
                seen += request.method + " " + request.path + " " + std::to_string(token) +
                        std::to_string(host) + std::to_string(request.keepAlive) + "\n";
            }
            step = reader.next();
        }
        if (step == HttpRequestReader::Step::kRefused) {
            const int status = reader.refusedStatus();
            check(status == 400 || status == 413 || status == 414 || status == 431 ||
                  status == 501 || status == 505);
            check(!reader.refusedReason().empty());
            return seen + "refused " + std::to_string(status);
        }
        if (at == size || (n == 0 && reader.room() == 0)) {
            return seen;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    const size_t piece = 1 + data[0] % 17;
    check(readAll(data + 1, size - 1, piece) == readAll(data + 1, size - 1, size));
    return 0;
}
