// zeph-render's messages as a terminal shows them: outside text never brings escape sequences
// or broken lines, a result that cannot be written is a failure, and each refusal says what
// actually happened.
#include <gmock/gmock.h>
#include <limits.h>

#include <string>
#include <vector>

#include "tests/zeph-render/RenderSupport.h"
#include "tools/zeph-render/base/Text.h"

namespace render_test {
namespace {

using ::testing::HasSubstr;

// The place of the first byte a terminal could take for a control: C0 but the line feed, DEL,
// C1 in UTF-8, or a byte that is not UTF-8; npos when there is none.
size_t firstUnsafeByte(const std::string& text) {
    for (size_t i = 0; i < text.size();) {
        const auto byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x80) {
            if ((byte < 0x20 && byte != '\n') || byte == 0x7F) {
                return i;
            }
            ++i;
            continue;
        }
        const size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 0;
        if (length == 0 || byte > 0xF4 || i + length > text.size()) {
            return i;
        }
        for (size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                return i;
            }
        }
        if (byte == 0xC2 && static_cast<unsigned char>(text[i + 1]) < 0xA0) {
            return i;
        }
        i += length;
    }
    return std::string::npos;
}

TEST(TerminalSafe, EscapesControlsAndBytesThatAreNotUtf8) {
    using zephrender::jsonQuote;
    using zephrender::quote;
    using zephrender::terminalSafe;
    const struct Case {
        std::string in;
        std::string out;
    } cases[] = {
        {"plain text/1.json", "plain text/1.json"},
        {"\x1b[31mred", "\\u001b[31mred"},
        {"a\nb\rc\td\a", "a\\u000ab\\u000dc\\u0009d\\u0007"},
        {"del\x7f", "del\\u007f"},
        {"\xc2\x9b"
         "31m \xc2\x80\xc2\x85\xc2\x9f",
         "\\u009b31m \\u0080\\u0085\\u009f"},
        {"\xc2\xa0\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80",
         "\xc2\xa0\xc3\xa9\xe6\x97\xa5\xf0\x9f\x98\x80"},
        {"\xff\xfe", "\\xff\\xfe"},
        {"cut \xe6\x97", "cut \\xe6\\x97"},
        {"\xc0\xaf overlong", "\\xc0\\xaf overlong"},
        {"\xe0\x80\xaf", "\\xe0\\x80\\xaf"},
        {"\xed\xa0\x80 surrogate", "\\xed\\xa0\\x80 surrogate"},
        {"\xf4\x90\x80\x80 past U+10FFFF", "\\xf4\\x90\\x80\\x80 past U+10FFFF"},
        {"\x80 lone", "\\x80 lone"},
        {std::string("zero\0byte", 9), "zero\\u0000byte"},
    };
    for (const Case& c : cases) {
        const std::string safe = terminalSafe(c.in);
        EXPECT_EQ(safe, c.out);
        EXPECT_EQ(terminalSafe(safe), safe) << "passing it through again changes nothing";
        EXPECT_EQ(firstUnsafeByte(safe), std::string::npos) << safe;
        EXPECT_EQ(quote(c.in), "\"" + c.out + "\"");
    }
    // A message keeps a Windows path's backslashes single; a JSON sample doubles them.
    EXPECT_EQ(quote("a\"b\\c"), R"("a\"b\c")");
    EXPECT_EQ(quote(R"(C:\photos\a.jpg)"), R"("C:\photos\a.jpg")");
    EXPECT_EQ(jsonQuote("a\"b\\c\n"), R"("a\"b\\c\u000a")");
    EXPECT_EQ(terminalSafe("a\"b\\c"), "a\"b\\c");
}

// Every control a terminal acts on (a fonts folder must have a UTF-8 name to count).
const std::string kHostileUtf8 =
    "\x1b]0;owned\x07\x1b[2J\xc2\x9b"
    "31m\x7f";
const std::string kHostileUtf8Shown = "\\u001b]0;owned\\u0007\\u001b[2J\\u009b31m\\u007f";
// And a byte that is not UTF-8. Windows hands a program its command line and file names in
// UTF-16, which cannot carry such a byte: there the controls go alone.
#if defined(_WIN32)
const std::string kHostile = kHostileUtf8;
const std::string kHostileShown = kHostileUtf8Shown;
#else
const std::string kHostile = kHostileUtf8 + "\xff";
const std::string kHostileShown = kHostileUtf8Shown + "\\xff";
#endif
// The same as JSON text (which must be UTF-8): the escapes the JSON reader turns into controls.
const std::string kHostileJson = "\\u001b]0;owned\\u0007\\u001b[2J\\u009b31m\\u007f";
const std::string kHostileJsonShown = "\\u001b]0;owned\\u0007\\u001b[2J\\u009b31m\\u007f";

struct HostileCase {
    const char* name;
    std::string graphName;  // the graph file's name in the scratch folder; empty: none written
    std::string graph;
    std::vector<std::string> args;  // "@GRAPH@" is the graph file, "@DIR@" the scratch folder
    Environment environment;        // "@DIR@" in values too
    int status;
    std::string shown;  // expected in standard error, "@DIR@" replaced ("@QDIR@" within quotes)
    bool realModule = false;
};
void PrintTo(const HostileCase& c, std::ostream* out) {
    *out << c.name;
}

const char kRootNotObject[] = "[]";
const char kText[] = R"({"nodes": {"t": {"type": "VOText"}}, "output": "t"})";
const char kPattern[] = R"({"nodes": {"a": {"type": "TPattern"}}, "output": "a"})";

// The system's reason when a module cannot be loaded.
#if defined(_WIN32)
const std::string kNoModule = "";
#else
const std::string kNoModule = "@DIR@/" + kHostileShown + ".so: cannot open shared object file";
#endif

const HostileCase kHostileCases[] = {
// Windows refuses controls in file names, and its fonts folder is the system's own.
#if !defined(_WIN32)
    {"GraphFileName",
     "g" + kHostile + ".json",
     kRootNotObject,
     {"@GRAPH@", "--info"},
     {},
     2,
     "@DIR@/g" + kHostileShown + ".json: error: the graph must be a JSON object"},
#endif
    {"MissingGraphFile",
     "",
     "",
     {"@DIR@/" + kHostile + ".json", "--info"},
     {},
     2,
     "cannot read the graph file \"@QDIR@/" + kHostileShown + ".json\": No such file or directory"},
    {"NodeName",
     "g.json",
     R"({"nodes": {")" + kHostileJson + R"(": {"type": "TNope"}}})",
     {"@GRAPH@", "--info"},
     {},
     2,
     "node \"" + kHostileJsonShown + "\", parameter \"type\": unknown node type \"TNope\""},
    {"StringValue",
     "g.json",
     R"({"nodes": {"a": {"type": "TPattern", "gain": ")" + kHostileJson + R"("}}, "output": "a"})",
     {"@GRAPH@", "--info"},
     {},
     2,
     "expected a number, got the string \"" + kHostileJsonShown + "\""},
    {"JsonLastRead",
     "g.json",
     "{\"nodes\": \"\xc2\x9b"
     "31m\xff\xfe",
     {"@GRAPH@", "--info"},
     {},
     2,
     "g.json:1:17: error: not valid JSON: "},
#if !defined(_WIN32)
    {"FontsFolder",
     "g.json",
     kText,
     {"@GRAPH@", "--info"},
     {{"XDG_DATA_HOME", "@DIR@/" + kHostileUtf8}},
     0,
     "in the fonts folder @DIR@/" + kHostileUtf8Shown + "/fonts, so the text will show no ink",
     true},
#endif
    {"OutputPattern",
     "g.json",
     kPattern,
     {"@GRAPH@", "-o", "@DIR@/" + kHostile + "%q"},
     {},
     2,
     "the output pattern @DIR@/" + kHostileShown + "%q may hold one frame number"},
    {"PluginPath",
     "",
     "",
     {"--plugin", "@DIR@/" + kHostile + ".so", "--list"},
     {},
     1,
     "cannot load the plug-in module \"@QDIR@/" + kHostileShown + ".so\": " + kNoModule},
    {"NodeOption",
     "g.json",
     kPattern,
     {"@GRAPH@", "--info", "--node", kHostile},
     {},
     2,
     "--node \"" + kHostileShown + "\" names no node of the graph"},
    {"DescribeOption",
     "",
     "",
     {"--describe", kHostile},
     {},
     2,
     "unknown node type \"" + kHostileShown + "\""},
    {"UnknownOption",
     "",
     "",
     {"--" + kHostile},
     {},
     2,
     "unknown option \"--" + kHostileShown + "\""},
    // The BMP reader names the file in its own line, with '?' for each control.
    {"BmpPath",
     "g.json",
     R"({"nodes": {"f": {"type": "VOBmpFile", "path": "a\u009b31m\u001b.bmp"}}, "output": "f"})",
     {"@GRAPH@", "--info"},
     {},
     2,
     "EasyBMP Error: cannot open file @DIR@/a?31m?.bmp for reading.",
     true},
};

class HostileTextTest : public ScratchTest, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileTextTest, ReachesTheTerminalEscaped) {
    const HostileCase& c = GetParam();
    auto expand = [&](std::string text) {
        for (const auto& [marker, folder] :
             {std::pair{"@QDIR@", shownQuoted(dir_)}, std::pair{"@DIR@", dir_.string()}}) {
            const std::string from = marker;
            for (size_t at = text.find(from); at != std::string::npos;
                 at = text.find(from, at + folder.size())) {
                text.replace(at, from.size(), folder);
            }
        }
        return text;
    };
    const std::string graphPath = c.graphName.empty() ? "" : graph(c.graph, c.graphName);
    std::vector<std::string> args;
    for (const std::string& arg : c.args) {
        args.push_back(arg == "@GRAPH@" ? graphPath : expand(arg));
    }
    Environment environment;
    for (const auto& [name, value] : c.environment) {
        environment.push_back({name, expand(*value)});
    }
    const Result r = c.realModule ? run(args, environment) : runTest(args, environment);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_THAT(r.err, HasSubstr(expand(c.shown)));
    const size_t unsafe = firstUnsafeByte(r.err);
    EXPECT_EQ(unsafe, std::string::npos) << r.err.substr(unsafe == std::string::npos ? 0 : unsafe);
    EXPECT_EQ(firstUnsafeByte(r.out), std::string::npos) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Paths, HostileTextTest, ::testing::ValuesIn(kHostileCases),
                         [](const auto& test) { return std::string(test.param.name); });

// Results that cannot be written (a full disk, here /dev/full) end in failure, not silence.
TEST_F(BaseRoomTest, AResultThatCannotBeWrittenIsExitOne) {
    const std::string g = graph(kPattern);
    const std::vector<std::vector<std::string>> commands = {
        {"--help"},
        {"--version"},
        {"--plugin", kTestPlugin, "--list"},
        {"--plugin", kTestPlugin, "--describe", "TPattern"},
        {"--plugin", kTestPlugin, g, "--info"},
        {"--plugin", kTestPlugin, g, "--pixel", "0,0"},
        {"--plugin", kTestPlugin, g, "-o", "-"},
        {"--plugin", kTestPlugin, g, "-o", "-", "--format", "png"},
    };
    for (const std::vector<std::string>& args : commands) {
        const Result r = runTool(dir_, args, {}, {}, "/dev/full");
        EXPECT_EQ(r.status, 1) << args.back() << ": " << r.err;
        EXPECT_THAT(r.err, HasSubstr("zeph-render: error: cannot write to standard output: "))
            << args.back();
    }
}

// What went wrong is said as it is, not as "no such file" or as a mistake of the graph.
TEST_F(BaseRoomTest, RefusalsSayWhatHappened) {
    // Windows gives symbolic links to administrators only, and a name
    // past the longest one reads as a missing file under Wine: the paths are tried on Linux.
#if !defined(_WIN32)
    fs::create_symlink("loop.bmp", dir_ / "loop.bmp");
    const std::string longName(NAME_MAX + 1, 'n');
    const std::string bmpGraph =
        R"({"nodes": {"a": {"type": "VOBmpFile", "path": "loop.bmp"}, "b": {"type": "VOBmpFile",
            "path": ")" +
        longName + R"(.bmp"}, "out": {"type": "VOParallelCombination", "input": ["a", "b"]}},
            "output": "out"})";
    const Result paths = run({graph(bmpGraph), "--info"});
    EXPECT_EQ(paths.status, 2);
    EXPECT_THAT(paths.err,
                HasSubstr("node \"a\", parameter \"path\": the plug-in cannot read \"" +
                          (dir_ / "loop.bmp").string() + "\": too many levels of symbolic links"));
    EXPECT_THAT(paths.err,
                HasSubstr("node \"b\", parameter \"path\": the plug-in cannot read \"" +
                          (dir_ / (longName + ".bmp")).string() + "\": file name too long"));
#endif

    const std::string g = graph(kPattern);
    const Result emptyNode = runTest({g, "--info", "--node", ""});
    EXPECT_EQ(emptyNode.status, 2);
    EXPECT_THAT(
        emptyNode.err,
        HasSubstr("zeph-render: error: --node needs the name of a node; its value is empty"));

    for (const char* pattern : {"f-%033d.png", "f-%0100d.png", "f-%99999999999999999999d.png"}) {
        const Result wide = runTest({g, "-o", (dir_ / pattern).string()});
        EXPECT_EQ(wide.status, 2) << pattern;
        EXPECT_THAT(wide.err, HasSubstr("gives the frame number a width of more than 32 digits; at "
                                        "most 32 are allowed"))
            << pattern;
    }
}

}  // namespace
}  // namespace render_test
