// The preview's request reader: what a request comes to, what it is refused for, and that it
// holds no more than its bounds however many bytes a client sends.
#include "tools/zeph-render/preview/HttpRequestReader.h"

#include <gmock/gmock.h>

namespace zephrender {
namespace {

using Step = HttpRequestReader::Step;

// Feeds `bytes` as a server does, in pieces of `piece` bytes; the steps up to the first request
// read or the refusal.
std::vector<Step> feed(HttpRequestReader& reader, const std::string& bytes, size_t piece = 7) {
    std::vector<Step> steps;
    size_t at = 0;
    for (;;) {
        const size_t n = std::min({piece, bytes.size() - at, reader.room()});
        reader.take(bytes.data() + at, n);
        at += n;
        Step step = reader.next();
        while (step == Step::kLine) {
            steps.push_back(step);
            step = reader.next();
        }
        if (step != Step::kMore || at == bytes.size()) {
            steps.push_back(step);
            return steps;
        }
    }
}

TEST(HttpRequestReaderTest, ReadsTheRequestLineFirstThenTheRequest) {
    HttpRequestReader reader({});
    // The request line alone is handed over: the token is looked at before any header comes.
    EXPECT_THAT(feed(reader, "GET /frame?node=a%20b+c&t=1.5&token=ab&flag HTTP/1.1\r\n"),
                ::testing::ElementsAre(Step::kLine, Step::kMore));
    EXPECT_EQ(reader.request().path, "/frame");
    EXPECT_EQ(reader.request().param("node"), "a b c");
    EXPECT_EQ(reader.request().param("token"), "ab");
    EXPECT_TRUE(reader.request().hasParam("flag"));
    EXPECT_FALSE(reader.request().hasParam("x"));
    EXPECT_THAT(feed(reader, "Host: 127.0.0.1:80 \r\nX-Two: a\r\nx-two: b\r\n\r\n"),
                ::testing::ElementsAre(Step::kRequest));
    EXPECT_EQ(reader.request().header("host"), "127.0.0.1:80");
    EXPECT_EQ(reader.request().headerCount("x-two"), 2u);
    EXPECT_TRUE(reader.request().keepAlive);

    // A body is dropped; the request behind it on the connection is read next, from the bytes
    // already held.
    HttpRequestReader next({});
    EXPECT_THAT(
        feed(next, "POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\nhelloGET /state HTTP/1.0\n\n",
             1000),
        ::testing::ElementsAre(Step::kLine, Step::kRequest));
    EXPECT_EQ(next.request().method, "POST");
    EXPECT_THAT(feed(next, ""), ::testing::ElementsAre(Step::kLine, Step::kRequest));
    EXPECT_EQ(next.request().path, "/state");
    EXPECT_FALSE(next.request().keepAlive);  // HTTP/1.0

    HttpRequestReader closing({});
    feed(closing, "GET / HTTP/1.1\r\nConnection: Close\r\n\r\n");
    EXPECT_FALSE(closing.request().keepAlive);
}

TEST(HttpRequestReaderTest, RefusesWhatItCannotReadOrHold) {
    struct Case {
        std::string what;
        std::string bytes;
        int status;
    };
    const std::string line = "GET /?token=t HTTP/1.1\r\n";
    std::string manyHeaders = line;
    for (int i = 0; i < 65; ++i) {
        manyHeaders += "X-" + std::to_string(i) + ": 1\r\n";
    }
    std::string bigHead = line;
    for (int i = 0; i < 40; ++i) {
        bigHead += "X-" + std::to_string(i) + ": " + std::string(1000, 'a') + "\r\n";
    }
    const std::vector<Case> cases = {
        {"a long request line, before its end", "GET /" + std::string(9000, 'a'), 414},
        {"a long header line, before its end", line + "X: " + std::string(9000, 'a'), 431},
        {"65 header lines", manyHeaders + "\r\n", 431},
        {"more than 32 KiB of headers", bigHead, 431},
        {"empty lines without end", std::string(40000, '\n'), 431},
        {"a big body", line + "Content-Length: 4097\r\n\r\n", 413},
        {"two lengths", line + "Content-Length: 1\r\nContent-Length: 1\r\n\r\n", 400},
        {"a negative length", line + "Content-Length: -1\r\n\r\n", 400},
        {"a body in chunks", line + "Transfer-Encoding: chunked\r\n\r\n", 501},
        {"another version", "GET / HTTP/2.0\r\n\r\n", 505},
        {"no version", "GET /\r\n\r\n", 400},
        {"not HTTP", "hello there you\r\n", 400},
        {"a full URL", "GET http://127.0.0.1/ HTTP/1.1\r\n\r\n", 400},
        {"a control character", "GET /\x1b[2J HTTP/1.1\r\n\r\n", 400},
        {"a folded header", line + "A: b\r\n c\r\n\r\n", 400},
        {"a header without colon", line + "A b\r\n\r\n", 400},
        {"a NUL in a header", line + std::string("A: b\0c\r\n\r\n", 10), 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HttpRequestReader reader({});
        const std::vector<Step> steps = feed(reader, c.bytes, 4096);
        ASSERT_EQ(steps.back(), Step::kRefused);
        EXPECT_EQ(reader.refusedStatus(), c.status) << reader.refusedReason();
        EXPECT_FALSE(reader.refusedReason().empty());
        EXPECT_EQ(reader.room(), 0u);
    }
}

TEST(HttpRequestReaderTest, HoldsNoMoreThanItsBoundsWhateverComes) {
    // A client that sends header lines for ever: refused once the head's bound is reached,
    // having been let to hand over no more than that.
    HttpRequestReader reader({});
    const std::string line = "X-A: " + std::string(8000, 'a') + "\r\n";
    ASSERT_THAT(feed(reader, "GET / HTTP/1.1\r\n"),
                ::testing::ElementsAre(Step::kLine, Step::kMore));
    size_t given = 0;
    Step step = Step::kMore;
    for (int i = 0; i < 10000 && step == Step::kMore; ++i) {
        ASSERT_LE(reader.room(), HttpRequestReader::Limits{}.head);
        const size_t n = std::min(line.size(), reader.room());
        reader.take(line.data(), n);
        given += n;
        step = reader.next();
    }
    EXPECT_EQ(step, Step::kRefused);
    EXPECT_EQ(reader.refusedStatus(), 431);
    EXPECT_LE(given, HttpRequestReader::Limits{}.head);
}

}  // namespace
}  // namespace zephrender
