// zeph-render refusing, at load and before anything is decoded, graphs that would overflow the
// stack, run for hours or exhaust memory: chains past the depth bound, fan-out past the path
// bound, decoded pictures and text buffers past the memory budget.
#include <gmock/gmock.h>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <bit>
#include <cstdint>
#include <regex>
#include <string>
#include <vector>

#include "tests/support/Machine.h"
#include "tests/zeph-render/RenderSupport.h"
#include "tools/zeph-render/graph/GraphChecks.h"
#include "tools/zeph-render/graph/MemoryBudget.h"

namespace render_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

constexpr const char* kFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A chain of `length` nodes: "n0" a pattern, each "nK" a filter of "n(K-1)"; the output is the
// top. With `viaList`, every other link is a one-element stack list instead.
std::string chain(size_t length, bool viaList = false) {
    std::string nodes = R"("n0": {"type": "TPattern"})";
    for (size_t k = 1; k < length; ++k) {
        const std::string below = "\"n" + std::to_string(k - 1) + "\"";
        nodes += ", \"n" + std::to_string(k) + "\": " +
                 (viaList && k % 2 == 0 ? R"({"type": "TStack", "input": [)" + below + "]}"
                                        : R"({"type": "TFilter", "input": )" + below + "}");
    }
    return R"({"nodes": {)" + nodes + R"(}, "output": "n)" + std::to_string(length - 1) + "\"}";
}

// `levels` levels above a pattern "l0", each a stack of the level below named twice: the
// bottom is reached through 2^levels chains.
std::string fanOut(size_t levels) {
    std::string nodes = R"("l0": {"type": "TPattern"})";
    for (size_t k = 1; k <= levels; ++k) {
        const std::string below = "\"l" + std::to_string(k - 1) + "\"";
        nodes += ", \"l" + std::to_string(k) + R"(": {"type": "TStack", "input": [)" + below +
                 ", " + below + "]}";
    }
    return R"({"nodes": {)" + nodes + R"(}, "output": "l)" + std::to_string(levels) + "\"}";
}

// The levels of fan-out that reach kMaxPathsToANode at the bottom.
const size_t kFanOutLevels = static_cast<size_t>(std::countr_zero(zephrender::kMaxPathsToANode));

// A chain of `length` filters "c(length-1)" ... "c0" over a pattern, below `levels` levels of
// fan-out whose top is "top".
std::string fanOutOverChain(size_t levels, size_t length) {
    std::string nodes = R"("p": {"type": "TPattern"})";
    std::string below = "p";
    for (size_t k = 0; k < length; ++k) {
        std::string name("c");  // appended: GCC 12 at -O3 misreads "c" + ... (-Wrestrict)
        name += std::to_string(length - 1 - k);
        nodes += ", \"" + name + R"(": {"type": "TFilter", "input": ")" + below + "\"}";
        below = name;
    }
    for (size_t k = 1; k <= levels; ++k) {
        std::string name(k == levels ? "top" : "f");
        if (k != levels) {
            name += std::to_string(k);
        }
        nodes += ", \"" + name + R"(": {"type": "TStack", "input": [")" + below + "\", \"" + below +
                 "\"]}";
        below = name;
    }
    return R"({"nodes": {)" + nodes + R"(}, "output": "top"})";
}

// Its requests a pixel: 2^k for each fan-out level k from the top, 2^levels for each filter and
// for the pattern.
uint64_t requestsOfFanOutOverChain(size_t levels, size_t length) {
    return ((uint64_t{1} << levels) - 1) + (uint64_t{1} << levels) * (length + 1);
}

struct ShapeCase {
    const char* name;
    std::string graph;
    std::vector<std::string> args;  // after the graph
    int status;
    std::vector<std::string> messages;  // in standard error; none for a success
};
void PrintTo(const ShapeCase& c, std::ostream* out) {
    *out << c.name;
}

const std::string kDepth = std::to_string(zephrender::kMaxGraphDepth);
const std::string kPaths = std::to_string(zephrender::kMaxPathsToANode);
const size_t kLongest = zephrender::kMaxGraphDepth;

const ShapeCase kShapeCases[] = {
    {"ChainAtTheBound", chain(kLongest), {"--info"}, 0, {}},
    {"ChainPastTheBound",
     chain(kLongest + 1),
     {"--info"},
     2,
     {"g.json: error: the chain of references from \"n" + kDepth + "\" is " +
          std::to_string(kLongest + 1) + " nodes long: \"n" + kDepth + "\" (input) -> \"n" +
          std::to_string(kLongest - 1) + "\" (input) -> ",
      " -> ... (" + std::to_string(kLongest + 1 - 10) + " more nodes) ... -> ",
      "(input) -> \"n1\" (input) -> \"n0\"; at most " + kDepth + " nodes can stand in one chain"}},
    // The chain is counted from the node rendered.
    {"ChainPastTheBoundRenderedBelowIt",
     chain(kLongest + 1),
     {"--info", "--node", "n" + std::to_string(kLongest - 1)},
     0,
     {}},
    {"ChainThroughListsPastTheBound",
     chain(kLongest + 1, true),
     {"--info"},
     2,
     {"is " + std::to_string(kLongest + 1) + " nodes long", "\"n2\" (input) -> \"n1\" (input)"}},
    {"FanOutAtTheBound", fanOut(kFanOutLevels), {"--info"}, 0, {}},
    // The first node on the way down past the bound is named, with its count.
    {"FanOutPastTheBound",
     fanOut(20),
     {"--info"},
     2,
     {"g.json: error: node \"l" + std::to_string(20 - kFanOutLevels - 1) +
      "\": reached from \"l20\" through " + std::to_string(2 * zephrender::kMaxPathsToANode) +
      " different chains of references, it would be asked " +
      std::to_string(2 * zephrender::kMaxPathsToANode) +
      " times for every pixel of every frame; at most " + kPaths + " are allowed"}},
    {"FanOutRenderedFromBelow",
     fanOut(20),
     {"--info", "--node", "l" + std::to_string(kFanOutLevels)},
     0,
     {}},
    // Far more than 2^64 chains at the bottom: refused at the first node past the bound.
    {"FanOutOfSeventyLevels",
     fanOut(70),
     {"--info"},
     2,
     {"node \"l" + std::to_string(70 - kFanOutLevels - 1) + "\": reached from \"l70\" through " +
      std::to_string(2 * zephrender::kMaxPathsToANode) + " different chains"}},
    // Below the bound at every node, but a long chain under a fan-out is asked too often.
    {"ChainBelowAFanOut",
     fanOutOverChain(kFanOutLevels - 1, 10),
     {"--info"},
     2,
     {"g.json: error: rendering \"top\" would ask its nodes " +
      std::to_string(requestsOfFanOutOverChain(kFanOutLevels - 1, 10)) +
      " times for every pixel of every frame, once for each chain of references to each node; "
      "at most " +
      std::to_string(zephrender::kMaxRequestsPerPixel) +
      " are allowed (node \"c0\" alone would "
      "be asked " +
      std::to_string(zephrender::kMaxPathsToANode / 2) + " times)"}},
    {"ShortChainBelowAFanOut", fanOutOverChain(kFanOutLevels - 1, 2), {"--info"}, 0, {}},
};

class ShapeTest : public ScratchTest, public ::testing::WithParamInterface<ShapeCase> {};

TEST_P(ShapeTest, RefusesGraphsTooDeepOrTooBranchedFromTheRenderedNode) {
    const ShapeCase& c = GetParam();
    std::vector<std::string> args{graph(c.graph)};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result r = runTest(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    for (const std::string& message : c.messages) {
        EXPECT_THAT(r.err, HasSubstr(message));
    }
    if (c.status != 0) {
        EXPECT_EQ(r.out, "");
    } else {
        EXPECT_THAT(r.err, Not(HasSubstr("error")));
    }
}

// A chain long enough to pass the bound of requests a pixel too is refused for its length only.
TEST_F(GraphRoomTest, ALongChainIsRefusedOnceForItsLength) {
    const size_t length = zephrender::kMaxRequestsPerPixel + 1;
    const Result r = runTest({graph(chain(length)), "--info"});
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("is " + std::to_string(length) + " nodes long"));
    EXPECT_THAT(r.err, Not(HasSubstr("would ask its nodes")));
}

INSTANTIATE_TEST_SUITE_P(Graphs, ShapeTest, ::testing::ValuesIn(kShapeCases),
                         [](const auto& test) { return std::string(test.param.name); });

// A 1-bit BMP file of width x height whose pixel data is left as a hole: a few hundred bytes on
// disk for any size. `height` past 2^28 / width passes the reader's 1 GiB bound.
void writeSparseBmp(const fs::path& path, uint32_t width, uint32_t height) {
    const uint32_t rowBytes = (width + 31) / 32 * 4;
    const uint32_t offset = 14 + 40 + 8;
    const uint64_t size = offset + uint64_t{rowBytes} * height;
    std::string bytes = "BM";
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        }
    };
    auto put16 = [&](uint16_t v) {
        bytes.push_back(static_cast<char>(v & 0xFF));
        bytes.push_back(static_cast<char>(v >> 8));
    };
    put32(static_cast<uint32_t>(size));
    put32(0);
    put32(offset);
    put32(40);
    put32(width);
    put32(height);
    put16(1);
    put16(1);
    put32(0);
    put32(rowBytes * height);
    put32(0);
    put32(0);
    put32(2);
    put32(0);
    bytes += std::string("\0\0\0\0\xFF\xFF\xFF\0", 8);
    writeFile(path, bytes);
    fs::resize_file(path, size);
}

std::string bmpNodes(size_t count, const std::string& file) {
    std::string nodes;
    std::string inputs;
    for (size_t k = 0; k < count; ++k) {
        const std::string name = "\"b" + std::to_string(k) + "\"";
        nodes += name + R"(: {"type": "VOBmpFile", "path": ")" + file + "\"}, ";
        inputs += (k > 0 ? ", " : "") + name;
    }
    return R"({"nodes": {)" + nodes + R"("out": {"type": "VOParallelCombination", "input": [)" +
           inputs + R"(]}}, "output": "out"})";
}

std::string textNodes(size_t count, int32_t size, const std::string& extra = "") {
    std::string nodes;
    std::string inputs;
    for (size_t k = 0; k < count; ++k) {
        const std::string name = "\"t" + std::to_string(k) + "\"";
        nodes += name + R"(: {"type": "VOText", "text": "Hello", "font-path": ")" + kFont +
                 R"(", "font-size": )" + std::to_string(size) + R"(, "width": 16, "height": 16)" +
                 extra + "}, ";
        inputs += (k > 0 ? ", " : "") + name;
    }
    return R"({"nodes": {)" + nodes + R"("out": {"type": "VOParallelCombination", "input": [)" +
           inputs + R"(]}}, "output": "out"})";
}

struct MemoryCase {
    const char* name;
    std::string graph;
    std::vector<std::string> args;  // after the graph and -o
    int status;
    std::vector<std::string> messages;  // "@DIR@": the folder, always within quotes
};
void PrintTo(const MemoryCase& c, std::ostream* out) {
    *out << c.name;
}

const MemoryCase kMemoryCases[] = {
    // Four nodes naming one file of 2^28 pixels: 1 GiB decoded each, whatever its size on disk.
    // (A budget within what a 32-bit process can map: past it the budget would be that.)
    {"FourNodesOfOneLargeFile",
     bmpNodes(4, "large.bmp"),
     {"--memory-limit", "1G"},
     1,
     {"g.json: error: out of memory: the decoded pictures and text buffers of the graph would "
      "take 4.0 GiB, more than the memory budget of 1.0 GiB (--memory-limit); the largest: node "
      "\"b0\" (VOBmpFile, 16384 x 16384 pixels in \"@DIR@/large.bmp\"): 1.0 GiB; node \"b1\" "}},
    // Four decoded pictures of 4 MiB and the frame of 4 MiB rendered from them.
    {"SmallFilesWithinTheBudget", bmpNodes(4, "small.bmp"), {"--memory-limit", "20M"}, 0, {}},
    {"TheFrameCountsInTheBudget",
     bmpNodes(4, "small.bmp"),
     {"--memory-limit", "16M"},
     1,
     {"zeph-render: error: out of memory: the decoded pictures and text buffers of the graph "
      "(16.0 MiB) and the frames being rendered and written (4.0 MiB) would take more than the "
      "memory budget of 16.0 MiB (--memory-limit); nothing was written"}},
    {"SmallFilesPastTheBudget",
     bmpNodes(5, "small.bmp"),
     {"--memory-limit", "16M"},
     1,
     {"would take 20.0 MiB, more than the memory budget of 16.0 MiB"}},
    // Only the nodes the rendered node reaches count.
    {"OnlyTheRenderedNodeCounts",
     bmpNodes(5, "small.bmp"),
     {"--memory-limit", "16M", "--node", "b2"},
     0,
     {}},
    // Eight texts at 4096 pixels: 2 x 4096 rows, 4096 columns a letter.
    {"LargeTexts",
     textNodes(8, 4096),
     {"--memory-limit", "1G"},
     1,
     {"would take 1.2 GiB, more than the memory budget of 1.0 GiB",
      "node \"t0\" (VOText, its text buffer): 160.0 MiB"}},
    {"TruncatedTextsAreAtMostTheNodeWide",
     textNodes(8, 4096, R"(, "truncate": true)"),
     {"--memory-limit", "1G"},
     0,
     {}},
    {"SmallTexts", textNodes(8, 64), {"--memory-limit", "1G"}, 0, {}},
    // One image past the reader's bound: the check refuses it, and the reason is its size.
    {"OneImagePastTheReadersBound",
     bmpNodes(1, "huge.bmp"),
     {},
     1,
     {"g.json: error: node \"b0\", parameter \"path\": out of memory: \"@DIR@/huge.bmp\" holds an "
      "image of 16384 x 16385 pixels, too large to decode: it would take 1073807360 bytes, and the "
      "plug-in decodes at most 1073741824 (1.0 GiB)"}},
};

class MemoryTest : public ScratchTest, public ::testing::WithParamInterface<MemoryCase> {};

TEST_P(MemoryTest, RefusesWhatPassesTheBudgetBeforeDecodingAndWritesNothing) {
    const MemoryCase& c = GetParam();
    writeSparseBmp(dir_ / "large.bmp", 16384, 16384);
    writeSparseBmp(dir_ / "huge.bmp", 16384, 16385);
    writeSparseBmp(dir_ / "small.bmp", 1024, 1024);
    std::vector<std::string> args{graph(c.graph), "-o", (dir_ / "out" / "f-%d.png").string()};
    args.insert(args.end(), c.args.begin(), c.args.end());
    if (c.status == 0) {
        args.insert(args.end(), {"--at", "0"});
    }
    const Result r = run(args);
    EXPECT_EQ(r.status, c.status) << r.err;
    for (const std::string& message : c.messages) {
        const std::string expected =
            std::regex_replace(message, std::regex("@DIR@"), shownQuoted(dir_));
        EXPECT_THAT(r.err, HasSubstr(expected));
    }
    EXPECT_EQ(fs::exists(dir_ / "out"), c.status == 0) << r.err;
}

INSTANTIATE_TEST_SUITE_P(Graphs, MemoryTest, ::testing::ValuesIn(kMemoryCases),
                         [](const auto& test) { return std::string(test.param.name); });

#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__)
// Runs the tool with at most `bytes` of address space (ulimit -v). AddressSanitizer maps far more
// than any such limit for its shadow memory, so a sanitizer build leaves this out.
Result runWithAddressLimit(const fs::path& scratch, const std::vector<std::string>& args,
                           rlim_t bytes) {
    const fs::path outFile = scratch / ".stdout";
    const fs::path errFile = scratch / ".stderr";
    const pid_t child = ::fork();
    if (child == 0) {
        const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const rlimit limit{bytes, bytes};
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
            ::setrlimit(RLIMIT_AS, &limit) != 0) {
            ::_exit(125);
        }
        movfx::test::execProgram(kTool, args);
    }
    Result result;
    int status = 0;
    if (child > 0 && ::waitpid(child, &status, 0) == child) {
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    result.out = readFile(outFile);
    result.err = readFile(errFile);
    return result;
}

// Under an address-space limit the budget is what the process can still map, whatever
// --memory-limit says: two pictures of 1 GiB under a limit of 1.5 GiB are refused before
// anything is decoded, instead of the second failing to decode and the frame showing the first
// in its place, with exit status 0.
TEST_F(GraphRoomTest, BudgetIsNeverMoreThanTheAddressSpaceLeft) {
    writeSparseBmp(dir_ / "large.bmp", 16384, 16384);
    writeSparseBmp(dir_ / "other.bmp", 16384, 16384);
    const std::string g = graph(R"({"nodes": {
        "a": {"type": "VOBmpFile", "path": "large.bmp"},
        "b": {"type": "VOBmpFile", "path": "other.bmp"},
        "out": {"type": "VOParallelCombination", "input": ["a", "b"]}}, "output": "out"})");
    const Result r =
        runWithAddressLimit(dir_, {g, "--pixel", "5,5", "--memory-limit", "8G"}, rlim_t{3} << 29);
    ASSERT_NE(r.status, 125) << "cannot set the limit";
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, HasSubstr("zeph-render: warning: --memory-limit 8.0 GiB is more than this "
                                 "process can still map under its address-space limit"));
    EXPECT_THAT(r.err, HasSubstr("error: out of memory: the decoded pictures and text buffers of "
                                 "the graph would take 2.0 GiB, more than the memory budget of"));
}

#if MOVFX_HAS_MEDIA_MODULE
// PNG's chunk checksum: CRC-32, reflected, polynomial 0xEDB88320.
uint32_t pngCrc(const std::string& bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (const char c : bytes) {
        crc ^= static_cast<uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return crc ^ 0xFFFFFFFFu;
}

// A PNG file whose header claims 10000 x 10000 pixels of 16-bit RGBA, with almost no data.
std::string claimingPng() {
    const auto chunk = [](const char* type, const std::string& data) {
        std::string body = std::string(type, 4) + data;
        std::string bytes;
        const auto put32 = [&bytes](uint32_t v) {
            for (int shift = 24; shift >= 0; shift -= 8) {
                bytes.push_back(static_cast<char>((v >> shift) & 0xFF));
            }
        };
        put32(static_cast<uint32_t>(data.size()));
        bytes += body;
        put32(pngCrc(body));
        return bytes;
    };
    const std::string header("\0\0\x27\x10\0\0\x27\x10\x10\x06\0\0\0", 13);
    const std::string data("\x78\x9c\x63\x60\x60\x00\x00\x00\x04\x00\x01", 11);
    return "\x89PNG\r\n\x1a\n" + chunk("IHDR", header) + chunk("IDAT", data) + chunk("IEND", "");
}

// Under an address-space limit, media nodes that could not have their memory are refused before
// anything is decoded, as out of memory: a 16-bit PNG whose picture of 381 MiB fits the budget but
// whose decoding takes 770 MiB more (its size probe decodes nothing), six titles of 256 MiB
// each; not a picture refused by the plug-in's check when memory runs out decoding it, or titles
// missing from a frame written with exit status 0.
TEST_F(GraphRoomTest, MediaNodesPastTheAddressSpaceLeftAreRefusedBeforeDecoding) {
    writeFile(dir_ / "deep.png", claimingPng());
    std::string titles;
    std::string inputs;
    for (int k = 0; k < 6; ++k) {
        const std::string name = "\"t" + std::to_string(k) + "\"";
        titles += name + R"(: {"type": "VOTitle", "width": 8192, "height": 8192}, )";
        inputs += (k > 0 ? ", " : "") + name;
    }
    const struct {
        const char* name;
        std::string graph;
        const char* says;
    } cases[] = {
        {"deep PNG",
         R"({"nodes": {"p": {"type": "VOImageFile", "path": "deep.png"}}, "output": "p"})",
         "(770.3 MiB of it for a moment while node \"p\" makes its picture)"},
        {"six titles",
         R"({"nodes": {)" + titles + R"("out": {"type": "VOParallelCombination", "input": [)" +
             inputs + R"(]}}, "output": "out"})",
         "node \"t0\" (VOTitle, its picture of 8192 x 8192 pixels): 256.0 MiB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Result r =
            runWithAddressLimit(dir_, {graph(c.graph), "--pixel", "5,5"}, rlim_t{3} << 29);
        ASSERT_NE(r.status, 125) << "cannot set the limit";
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_THAT(r.err,
                    HasSubstr("error: out of memory: the decoded pictures and text buffers"));
        EXPECT_THAT(r.err, HasSubstr(c.says));
    }
}
#endif
#endif

TEST_F(GraphRoomTest, MemoryLimitTakesASizeWithOrWithoutAUnit) {
    const std::string g = graph(R"({"nodes": {"a": {"type": "TPattern"}}, "output": "a"})");
    for (const char* good : {"1", "4096", "512K", "512k", "64M", "2G", "8g"}) {
        const Result r = runTest({g, "--info", "--memory-limit", good});
        EXPECT_EQ(r.status, 0) << good << ": " << r.err;
    }
    for (const char* bad : {"", "0", "0K", "-5", "1.5G", "12X", "G", "K12", "1 G", "1T",
                            "99999999999999999999", "17179869184G"}) {
        const Result r = runTest({g, "--info", "--memory-limit", bad});
        EXPECT_EQ(r.status, 2) << bad;
        EXPECT_THAT(r.err, HasSubstr("--memory-limit needs a size in bytes from 1 up")) << bad;
    }
}

TEST(MemoryBudget, SizesReadAndShown) {
    using zephrender::formatBytes;
    using zephrender::parseByteSize;
    EXPECT_EQ(parseByteSize("3"), 3u);
    EXPECT_EQ(parseByteSize("3K"), 3u << 10);
    EXPECT_EQ(parseByteSize("3m"), 3u << 20);
    EXPECT_EQ(parseByteSize("3G"), uint64_t{3} << 30);
    EXPECT_EQ(parseByteSize("17179869183G"), uint64_t{17179869183} << 30);
    EXPECT_EQ(parseByteSize("17179869184G"), std::nullopt);  // 2^64 bytes
    EXPECT_EQ(formatBytes(1), "1 byte");
    EXPECT_EQ(formatBytes(1023), "1023 bytes");
    EXPECT_EQ(formatBytes(1024), "1.0 KiB");
    EXPECT_EQ(formatBytes(uint64_t{3} << 29), "1.5 GiB");
    EXPECT_EQ(formatBytes(UINT64_MAX), "16777216.0 TiB");
    // Half of the machine at most.
    const uint64_t budget = zephrender::defaultMemoryBudget();
    EXPECT_GT(budget, 0u);
    const uint64_t physical = movfx::test::physicalMemoryBytes();
    ASSERT_GT(physical, 0u);
    EXPECT_LE(budget, physical / 2);
}

}  // namespace
}  // namespace render_test
