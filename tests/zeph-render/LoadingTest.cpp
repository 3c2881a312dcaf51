// zeph-render reading graph files: every class of bad input gives exit status 2, a message that
// names the file, the node and the parameter, and nothing written; good values reach the nodes
// as the description and the graph say (seen through --pixel of the test plug-in's nodes).
#include <gmock/gmock.h>

#if !defined(_WIN32)
#include <sys/stat.h>  // mkfifo: Windows has no named pipes in the file system
#endif

#include "tests/bmp/BmpWriter.h"
#include "tests/zeph-render/RenderSupport.h"

namespace render_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

const char kValidGraph[] = R"({"nodes": {"a": {"type": "TPattern"}}, "output": "a"})";
const char kClockGraph[] = R"({"nodes": {"c": {"type": "TClock", "length": 1.0}}, "output": "c"})";

struct BadInput {
    const char* name;
    std::string graph;              // written to g.json; "@DIR@" is the scratch folder
    std::vector<std::string> args;  // "@GRAPH@" is g.json, "@OUT@" an output pattern
    std::vector<std::string> messages;
    bool realModule = false;
};
void PrintTo(const BadInput& c, std::ostream* out) {
    *out << c.name;
}

std::string node(const std::string& body) {
    return R"({"nodes": {"a": )" + body + R"(}, "output": "a"})";
}

std::string filterOf(const std::string& input) {
    return R"({"nodes": {"source": {"type": "TPattern"}, "f": {"type": "TFilter", "input": )" +
           input + R"(}}, "output": "f"})";
}

std::string stackOf(const std::string& input) {
    return R"({"nodes": {"a": {"type": "TPattern"}, "s": {"type": "TStack", "input": )" + input +
           R"(}}, "output": "s"})";
}

std::string fileAt(const std::string& path) {
    return R"({"nodes": {"f": {"type": "TFile", "path": ")" + path + R"("}}, "output": "f"})";
}

const std::vector<std::string> kRender = {"@GRAPH@", "-o", "@OUT@"};

const BadInput kBadInputs[] = {
    {"NotJson",
     "{\n  \"nodes\": {\n    \"a\": { \"type\": \"TPattern\", }\n  }\n}\n",
     kRender,
     {"g.json:3:32: error: not valid JSON: "}},
    {"NotJsonCutShort", "{\"nodes\": {\n", kRender, {"g.json:2:1: error: not valid JSON: "}},
    // The JSON library throws a range error, not a parse error, for a number beyond a double;
    // the number is found where it stands, not in the string that spells it first.
    {"NumberBeyondDouble",
     node(R"({"type": "TPattern", "label": "-1e999", "gain": -1e999})"),
     kRender,
     {"g.json:1:65: error: not valid JSON: number overflow parsing '-1e999'"}},
    // Nesting is bounded (each level costs memory); the place is found past brackets in strings.
    {"NestedTooDeep",
     node(R"({"type": "TPattern", "label": "[{", "gain": )" + std::string(70, '[') +
          std::string(70, ']') + "}"),
     kRender,
     {"g.json:1:122: error: arrays and objects are nested more than 64 deep"}},
    {"RootNotObject", "[]", kRender, {"g.json: error: the graph must be a JSON object"}},
    {"UnknownTopLevelKey",
     R"({"nodes": {"a": {"type": "TPattern"}}, "output": "a", "outputs": "a"})",
     kRender,
     {R"(g.json: error: unknown key "outputs" at the top level (did you mean "output"?))"}},
    {"NoNodes", R"({"output": "a"})", kRender, {R"(g.json: error: the graph has no "nodes")"}},
    {"NodesNotObject",
     R"({"nodes": [], "output": "a"})",
     kRender,
     {R"(g.json: error: "nodes" must be an object)"}},
    {"NodeNotObject",
     node("5"),
     kRender,
     {R"(g.json: error: node "a": a node must be an object with a "type")"}},
    {"NodeWithoutType",
     node(R"({"width": 4})"),
     kRender,
     {R"(g.json: error: node "a": the node has no "type")"}},
    {"TypeNotString",
     node(R"({"type": 5})"),
     kRender,
     {R"(node "a", parameter "type": expected a node type name (a string), got 5)"}},
    {"UnknownType",
     node(R"({"type": "TPatern"})"),
     kRender,
     {R"(g.json: error: node "a", parameter "type": unknown node type "TPatern" (did you mean "TPattern"?))"}},
    {"UnknownParameter",
     node(R"({"type": "TPattern", "colour": 4})"),
     kRender,
     {R"(g.json: error: node "a", parameter "colour": TPattern has no parameter "colour")",
      R"(its parameters are "width", "height", "base", "gain", "invert", "shade", "label" and "length")"}},
    {"IntegerGivenString",
     node(R"({"type": "TPattern", "width": "4"})"),
     kRender,
     {R"(node "a", parameter "width": expected an integer, got the string "4")"}},
    {"IntegerGivenFraction",
     node(R"({"type": "TPattern", "width": 2.5})"),
     kRender,
     {R"(node "a", parameter "width": expected an integer (a whole number), got 2.5)"}},
    {"IntegerAboveRange",
     node(R"({"type": "TPattern", "base": 2147483648})"),
     kRender,
     {R"(node "a", parameter "base": expected an integer from -2147483648 to 2147483647, got 2147483648)"}},
    {"IntegerBelowRange",
     node(R"({"type": "TPattern", "base": -2147483649})"),
     kRender,
     {R"(node "a", parameter "base": expected an integer from -2147483648 to 2147483647, got -2147483649)"}},
    {"DecimalGivenString",
     node(R"({"type": "TPattern", "gain": "2"})"),
     kRender,
     {R"(node "a", parameter "gain": expected a number, got the string "2")"}},
    {"BooleanGivenNumber",
     node(R"({"type": "TPattern", "invert": 1})"),
     kRender,
     {R"(node "a", parameter "invert": expected true or false, got 1)"}},
    {"StringGivenNumber",
     node(R"({"type": "TPattern", "label": 5})"),
     kRender,
     {R"(node "a", parameter "label": expected a string, got 5)"}},
    {"StringWithZero",
     node(R"({"type": "TPattern", "label": "a\u0000b"})"),
     kRender,
     {R"(node "a", parameter "label": the string holds a zero character)"}},
    {"EnumByIndex",
     node(R"({"type": "TPattern", "shade": 1})"),
     kRender,
     {R"(node "a", parameter "shade": expected one of "dark", "mid" or "light" (by name), got 1)"}},
    {"UnknownEnumValue",
     node(R"({"type": "TPattern", "shade": "ligth"})"),
     kRender,
     {R"(node "a", parameter "shade": unknown value "ligth" (did you mean "light"?); expected one of "dark", "mid" or "light")"}},
    {"ReferenceGivenNumber",
     filterOf("5"),
     kRender,
     {R"(node "f", parameter "input": expected the name of a node (a string), got 5)"}},
    {"UndefinedReference",
     filterOf(R"("sourse")"),
     kRender,
     {R"(node "f", parameter "input": no node named "sourse" is defined (did you mean "source"?))"}},
    {"ListGivenString",
     stackOf(R"("a")"),
     kRender,
     {R"(node "s", parameter "input": expected an array of node names, got the string "a")"}},
    {"ListElementNotName",
     stackOf(R"(["a", 5])"),
     kRender,
     {R"(node "s", parameter "input", element 2: expected the name of a node (a string), got 5)"}},
    {"ListElementUndefined",
     stackOf(R"(["a", "nope"])"),
     kRender,
     {R"(node "s", parameter "input", element 2: no node named "nope" is defined)"}},
    {"ReferenceCycle",
     R"({"nodes": {"a": {"type": "TFilter", "input": "b"}, "b": {"type": "TFilter", "input": "c"},
         "c": {"type": "TFilter", "input": "a"}}, "output": "a"})",
     kRender,
     {R"(g.json: error: reference cycle: "a" (input) -> "b" (input) -> "c" (input) -> "a")"}},
    {"SelfReferenceInList",
     stackOf(R"(["a", "s"])"),
     kRender,
     {R"(g.json: error: reference cycle: "s" (input) -> "s")"}},
    {"MalformedTypedValue",
     node(R"({"type": "TPattern", "width": {"integr": 4}})"),
     kRender,
     {R"(node "a", parameter "width": a typed value is an object with one key)"}},
    {"TypedValueOfWrongKind",
     node(R"({"type": "TPattern", "width": {"integer": 1.5}})"),
     kRender,
     {R"(node "a", parameter "width": in {"integer": ...} expected an integer (a whole number), got 1.5)"}},
    {"CheckRefusesFile",
     fileAt("bad.txt"),
     kRender,
     {R"(g.json: error: node "f", parameter "path": the plug-in's check refuses "@DIR@/bad.txt" (the file is not of a kind the plug-in reads))"}},
    {"CheckRefusesMissingFile",
     fileAt("missing.bin"),
     kRender,
     {R"(node "f", parameter "path": the plug-in's check refuses "@DIR@/missing.bin" (there is no such file))"}},
    {"PathIsFolder",
     fileAt("folder"),
     kRender,
     {R"(node "f", parameter "path": "@DIR@/folder" is not a regular file)"}},
#if !defined(_WIN32)
    // Opening a named pipe waits for a writer: the check must never be handed one.
    {"PathIsNamedPipe",
     fileAt("pipe"),
     kRender,
     {R"(node "f", parameter "path": "@DIR@/pipe" is not a regular file)"}},
#endif
    {"OutputUndefined",
     R"({"nodes": {"a": {"type": "TPattern"}}, "output": "b"})",
     kRender,
     {R"(g.json: error: "output" names "b", which is not a node of the graph)"}},
    {"OutputNotString",
     R"({"nodes": {"a": {"type": "TPattern"}}, "output": 1})",
     kRender,
     {R"(g.json: error: "output" must name the node to render (a string), not 1)"}},
    {"NoOutput",
     R"({"nodes": {"a": {"type": "TPattern"}}})",
     kRender,
     {R"(g.json: error: the graph names no "output")"}},
    {"NodeOptionUndefined",
     kValidGraph,
     {"@GRAPH@", "-o", "@OUT@", "--node", "b"},
     {R"(g.json: error: --node "b" names no node of the graph)"}},
    {"DuplicateNode",
     R"({"nodes": {"a": {"type": "TPattern"}, "a": {"type": "TClock"}}, "output": "a"})",
     kRender,
     {R"(g.json: error: the node "a" is defined twice)"}},
    {"DuplicateParameter",
     node(R"({"type": "TPattern", "width": 4, "width": 5})"),
     kRender,
     {R"(g.json: error: node "a", parameter "width": given twice)"}},
    {"DuplicateKeyInsideAValue",
     node(R"({"type": "TPattern", "width": {"integer": 4, "integer": 5}})"),
     kRender,
     {R"(g.json: error: the key "integer" stands twice in one object)"}},
    {"UnknownTypesEachNamedOnceWithTheirNodes",
     R"({"nodes": {"a": {"type": "TPatern"}, "b": {"type": "TNone"}, "c": {"type": "TPatern"},
                   "d": {"type": "TPatern"}, "e": {"type": "TNone"}}, "output": "a"})",
     kRender,
     {R"(node "a", parameter "type": unknown node type "TPatern" (did you mean "TPattern"?))",
      R"(; "c" and "d" use it too)",
      R"(node "b", parameter "type": unknown node type "TNone"; the plug-in has no such type)",
      R"(; "e" uses it too)"}},
    {"UnusableDescriptionDefault",
     node(R"({"type": "TBadDefault"})"),
     kRender,
     {R"(node "a", parameter "count": the plug-in's description gives the default "many", which is not a value of type integer)"}},
    {"PictureTooWide",
     node(R"({"type": "TPattern", "width": 16385})"),
     kRender,
     {R"(g.json: error: node "a" gives a picture of 16385 x 3 at t = 0 s, too large to render)"}},
    {"PictureTooHigh",
     node(R"({"type": "TPattern", "height": 20000})"),
     kRender,
     {R"(node "a" gives a picture of 4 x 20000 at t = 0 s, too large to render)"}},
    {"PictureTooLargeAsRaw",
     node(R"({"type": "TPattern", "width": -1})"),
     {"@GRAPH@", "-o", "-"},
     {R"(node "a" gives a picture of 4294967295 x 3 at t = 0 s, too large to render)"}},
    {"MissingGraphFile",
     "",
     {"@DIR@/nope.json", "-o", "@OUT@"},
     {R"(error: cannot read the graph file "@DIR@/nope.json")"}},
    {"GraphIsFolder", "", {"@DIR@/folder", "-o", "@OUT@"}, {"it is a folder"}},
    {"FpsZero",
     kValidGraph,
     {"@GRAPH@", "-o", "@OUT@", "--fps", "0"},
     {"--fps needs a number of frames per second above 0"}},
    {"ThreadsZero",
     kValidGraph,
     {"@GRAPH@", "-o", "@OUT@", "-j", "0"},
     {"-j needs a number of threads from 1 to 1024"}},
    {"UnknownFormat",
     kValidGraph,
     {"@GRAPH@", "-o", "@OUT@", "--format", "gif"},
     {R"(--format is png or rgba, not "gif")"}},
    {"PixelWithoutY", kValidGraph, {"@GRAPH@", "--pixel", "3"}, {"--pixel needs X,Y"}},
    {"UnknownOption", kValidGraph, {"@GRAPH@", "--frames", "3"}, {R"(unknown option "--frames")"}},
    {"AtWithRange",
     kClockGraph,
     {"@GRAPH@", "-o", "@OUT@", "--at", "1", "--to", "2"},
     {"--at renders one frame and cannot be combined with --from or --to"}},
    {"ToBeforeFrom",
     kClockGraph,
     {"@GRAPH@", "-o", "@OUT@", "--from", "2", "--to", "1"},
     {"--to 1 lies before --from 2"}},
    {"ToBeforeTheStart",
     kClockGraph,
     {"@GRAPH@", "-o", "@OUT@", "--to", "-1"},
     {"--to -1 lies before --from 0", "zeph-render --help shows the options"}},
    {"PatternWithoutNumber",
     kClockGraph,
     {"@GRAPH@", "-o", "@DIR@/out/one.png"},
     {"has no frame number, but 26 frames would be rendered"}},
    {"PatternWithOtherConversion",
     kClockGraph,
     {"@GRAPH@", "-o", "@DIR@/out/%s.png"},
     {"may hold one frame number"}},
    {"TooManyFrames",
     kClockGraph,
     {"@GRAPH@", "-o", "@OUT@", "--to", "1e6", "--fps", "1000"},
     {"would make more than 10000000 frames"}},
    {"TwoGraphs", kValidGraph, {"@GRAPH@", "@GRAPH@"}, {"more than one graph file"}},
    // The real module: its description document gives the types and parameters.
    {"TypeDescribedButNotRegistered",
     node(R"({"type": "VOJpegFile", "path": "x.jpg"})"),
     kRender,
     {R"(g.json: error: node "a", parameter "type": unknown node type "VOJpegFile")"},
     true},
    // The BMP reader prints why it refuses the file on standard output: with -o - that line
    // goes to standard error, so standard output stays empty.
    {"BmpCheckRefusesNonBmp",
     R"({"nodes": {"f": {"type": "VOBmpFile", "path": "bad.txt"}}, "output": "f"})",
     {"@GRAPH@", "-o", "-"},
     {R"(g.json: error: node "f", parameter "path": the plug-in's check refuses "@DIR@/bad.txt": it is not a BMP file at all (it does not begin with "BM"), which the BMP reader does not read; ImageMagick writes a BMP file it reads: convert photo.png -define bmp:format=bmp3 photo.bmp (add -define bmp3:alpha=true to keep transparency))"},
     true},
    // The text node reads the low byte of "font-index": 256 would open face 0.
    {"FaceIndexPastAByte",
     node(R"({"type": "VOText", "text": "x", "font-index": 256})"),
     kRender,
     {R"(g.json: error: node "a", parameter "font-index": the text node opens faces 0 to 255 of a font file, got 256 (it reads only the low byte, so it would open face 0))"},
     true},
    {"TypedFaceIndexPastAByte",
     node(R"({"type": "VOText", "text": "x", "font-index": {"integer": 65537}})"),
     kRender,
     {R"(parameter "font-index": the text node opens faces 0 to 255 of a font file, got 65537 (it reads only the low byte, so it would open face 1))"},
     true},
    {"RealTypeUnknownParameter",
     node(R"({"type": "VOColor", "colour": 4})"),
     kRender,
     {R"(node "a", parameter "colour": VOColor has no parameter "colour")",
      R"(its parameters are "width", "height", "red", "green", "blue" and "alpha")"},
     true},
    // The mark by which zeph-render tells the nodes that it only measures pictures: a graph
    // that could set it would make a clip show no frames.
    {"SizingMarkIsNoParameter",
     node(R"({"type": "VOColor", "zeph-render:sizing-pass": true})"),
     kRender,
     {R"(node "a", parameter "zeph-render:sizing-pass": VOColor has no parameter)"},
     true},
};

class BadInputTest : public ScratchTest, public ::testing::WithParamInterface<BadInput> {};

TEST_P(BadInputTest, ExitsWithTwoNamingTheProblemAndWritesNothing) {
    const BadInput& c = GetParam();
    writeFile(dir_ / "bad.txt", "NO");
    writeFile(dir_ / "ok.bin", "OK");
    fs::create_directories(dir_ / "folder");
#if !defined(_WIN32)
    ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
#endif
    const std::string graphPath = c.graph.empty() ? "" : graph(c.graph);
    std::vector<std::string> args;
    for (const std::string& arg : c.args) {
        args.push_back(replaceAll(replaceAll(replaceAll(arg, "@GRAPH@", graphPath), "@OUT@",
                                             (dir_ / "out" / "f-%03d.png").string()),
                                  "@DIR@", dir_.string()));
    }
    const Result r = c.realModule ? run(args) : runTest(args);
    EXPECT_EQ(r.status, 2) << r.err;
    // The messages quote paths as they stand: a Windows folder's backslashes stay single.
    for (const std::string& message : c.messages) {
        EXPECT_THAT(r.err, HasSubstr(replaceAll(message, "@DIR@", dir_.string())));
    }
    EXPECT_EQ(r.out, "");
    EXPECT_FALSE(fs::exists(dir_ / "out"));
}

INSTANTIATE_TEST_SUITE_P(Graphs, BadInputTest, ::testing::ValuesIn(kBadInputs),
                         [](const auto& test) { return std::string(test.param.name); });

// Several mistakes in one file are all reported, each on its own line.
TEST_F(GraphRoomTest, ReportsEveryMistakeOfAFile) {
    const Result r =
        runTest({graph(R"({"nodes": {"a": {"type": "TPattern", "width": "4", "shade": "lite"},
                              "b": {"type": "TFilter", "input": "c"}}, "output": "a"})"),
                 "-o", (dir_ / "out" / "f-%d.png").string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr(R"(node "a", parameter "width")"));
    EXPECT_THAT(r.err, HasSubstr(R"(node "a", parameter "shade")"));
    EXPECT_THAT(r.err, HasSubstr(R"(node "b", parameter "input")"));
}

// "Did you mean" searches share a budget of about 16 million comparison steps per file, so that
// a file of many long or misspelt names is not checked in time quadratic in its size: comparing a
// 3000-letter name with a 3000-letter node name costs 9 million, so the first misspelling gets
// its suggestion and the second, which the budget no longer covers, gets none.
TEST_F(GraphRoomTest, SuggestionsStopWhenTheirBudgetIsSpent) {
    const std::string name(3000, 'a');
    const std::string first = name.substr(1) + "b";
    const std::string second = name.substr(1) + "c";
    const Result r =
        runTest({graph(R"({"nodes": {")" + name + R"(": {"type": "TFilter", "input": ")" + first +
                       R"("}}, "output": ")" + second + R"("})"),
                 "-o", (dir_ / "out" / "f-%d.png").string()});
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("no node named \"" + first + "\" is defined (did you mean \"" +
                                 name + "\"?)"));
    EXPECT_THAT(r.err, HasSubstr("\"output\" names \"" + second +
                                 "\", which is not a node of the graph\n"));
}

// Values reach the node as the graph gives them, omitted ones as the description's defaults
// ("0x3" hexadecimal, the integer-written "2" of a decimal, "true", "mid" by name), and typed
// values of another type as that type, so the node shows its own fallback. TPattern shows
// red = base + x, green = 10 × gain + y, blue = 128 × invert + 10 × shade + label length;
// outside its size (1, 2, 3, 4). Its fallbacks: 1 × 1, base 99, gain 7.7, invert false,
// shade 0.
struct PixelCase {
    const char* name;
    std::string params;  // the node's keys after "type"
    std::string at;
    std::string expected;
};
void PrintTo(const PixelCase& c, std::ostream* out) {
    *out << c.name;
}

const PixelCase kPixelCases[] = {
    {"Defaults", "", "0,0", "16 20 138 255\n"},
    {"DefaultsAtLastPixel", "", "3,2", "19 22 138 255\n"},
    {"DefaultWidthIsFour", "", "4,0", "1 2 3 4\n"},
    {"HexDefaultHeightIsThree", "", "0,3", "1 2 3 4\n"},
    {"Given",
     R"(, "width": 10, "base": 200, "gain": 0.5, "invert": false, "shade": "light", "label": "abc")",
     "9,0", "209 5 23 255\n"},
    {"NegativeInteger", R"(, "base": -1)", "0,0", "255 20 138 255\n"},
    {"IntegerLiteralForDecimal", R"(, "gain": 3)", "0,0", "16 30 138 255\n"},
    {"EnumFirstValue", R"(, "shade": "dark")", "0,0", "16 20 128 255\n"},
    {"EmptyString", R"(, "label": "")", "0,0", "16 20 138 255\n"},
    {"LongString", R"(, "label": "0123456789abc")", "0,0", "16 20 147 255\n"},
    {"TypedDecimalForInteger", R"(, "base": {"decimal": 5.0})", "0,0", "99 20 138 255\n"},
    {"TypedIntegerForDecimal", R"(, "gain": {"integer": 3})", "0,0", "16 77 138 255\n"},
    {"TypedIntegerForBoolean", R"(, "invert": {"integer": 1})", "0,0", "16 20 10 255\n"},
    {"TypedStringForEnum", R"(, "shade": {"string": "light"})", "0,0", "16 20 128 255\n"},
    {"TypedBooleanForString", R"(, "label": {"boolean": true})", "0,0", "16 20 138 255\n"},
    {"TypedStringForInteger", R"(, "width": {"string": "9"})", "1,0", "1 2 3 4\n"},
    {"TypedValueOfDeclaredType", R"(, "base": {"integer": 40})", "0,0", "40 20 138 255\n"},
};

class PixelTest : public ScratchTest, public ::testing::WithParamInterface<PixelCase> {};

TEST_P(PixelTest, ShowsTheValueTheNodeReceived) {
    const PixelCase& c = GetParam();
    const Result r = runTest(
        {graph(R"({"nodes": {"a": {"type": "TPattern")" + c.params + R"(}}, "output": "a"})"),
         "--pixel", c.at});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.expected);
}

INSTANTIATE_TEST_SUITE_P(Values, PixelTest, ::testing::ValuesIn(kPixelCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST_F(GraphRoomTest, InfoGivesSizeAndDuration) {
    const Result r = runTest(
        {graph(
             R"({"nodes": {"a": {"type": "TPattern", "width": 7, "length": 2.5}}, "output": "a"})"),
         "--info"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "7 3 2.5\n");
}

TEST_F(GraphRoomTest, NodeOptionChoosesAnotherNode) {
    const Result r = runTest({graph(R"({"nodes": {"a": {"type": "TPattern"},
                                         "b": {"type": "TPattern", "base": 1}}, "output": "a"})"),
                              "--node", "b", "--pixel", "0,0"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "1 20 138 255\n");
}

// A relative "path" reaches the node as written (red: its length) and is resolved against the
// graph file's folder, for the node (green) and for the registered check, wherever the tool runs.
TEST_F(GraphRoomTest, RelativePathIsExpandedAgainstTheGraphFolder) {
    writeFile(dir_ / "sub" / "ok.bin", "OK");
    const Result r = runTest(
        {graph(R"({"nodes": {"f": {"type": "TFile", "path": "sub/ok.bin"}}, "output": "f"})"),
         "--pixel", "0,0"},
        {}, "/");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "10 255 7 255\n");
}

// Absolute paths as Windows writes them, in a graph: a drive letter with either separator, the
// long-path prefix, a path from the root of the current drive. The module reads the file they
// name, not one under the graph's folder. On Linux the same texts are relative names: a file of
// that name in the graph's folder.
TEST_F(GraphRoomTest, AbsoluteWindowsPathsInAGraph) {
    movfx::test::BmpFile bmp;
    bmp.raw = [](uint32_t, uint32_t) { return 0x0A0B0Cu; };
    const movfx::test::Bytes bytes = movfx::test::writeBmp(bmp);
    const std::string picture(bytes.begin(), bytes.end());
    std::vector<std::string> paths;
#if defined(_WIN32)
    writeFile(dir_ / "photos" / "a.bmp", picture);
    const std::string native = (dir_ / "photos" / "a.bmp").string();  // C:\...\photos\a.bmp
    ASSERT_EQ(native.substr(1, 2), ":\\");
    paths = {native, (dir_ / "photos" / "a.bmp").generic_string(), "\\\\?\\" + native,
             native.substr(2)};
#else
    paths = {"C:\\photos\\a.bmp", "\\photos\\a.bmp", "\\\\?\\C:\\a.bmp", "C:/photos/a.bmp"};
    for (const std::string& path : paths) {
        writeFile(dir_ / "graphs" / path, picture);
    }
#endif
    for (const std::string& path : paths) {
        SCOPED_TRACE(path);
        std::string escaped;
        for (const char c : path) {
            escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
        }
        writeFile(dir_ / "graphs" / "g.json", R"({"nodes": {"f": {"type": "VOBmpFile", "path": ")" +
                                                  escaped + R"("}}, "output": "f"})");
        const Result r = run({(dir_ / "graphs" / "g.json").string(), "--pixel", "0,0"}, {}, dir_);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "10 11 12 255\n");
    }
}

// A typed value of another type than the declared one is not handed to the check: it is there
// to show the node's fallback (no usable path: green 0).
TEST_F(GraphRoomTest, TypedValueOfAnotherTypeSkipsTheCheck) {
    const Result r = runTest(
        {graph(R"({"nodes": {"f": {"type": "TFile", "path": {"integer": 3}}}, "output": "f"})"),
         "--pixel", "0,0"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0 0 7 255\n");
}

// A relative font file, as the node's module tells one, is made absolute against the graph
// file's folder when the graph is loaded: the text node, run from another folder, opens it and
// gives no warning of its font.
TEST_F(GraphRoomTest, RelativeFontPathIsResolvedAtLoad) {
    fs::create_directories(dir_ / "fonts");
    fs::copy_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", dir_ / "fonts" / "f.ttf");
    for (const char* value : {R"("fonts/f.ttf")", R"({"string": "fonts/f.ttf"})"}) {
        const Result r = run({graph(std::string(R"({"nodes": {"t": {"type": "VOText", "text": "hi",
                                    "width": 64, "height": 64, "font-path": )") +
                                    value + R"(}}, "output": "t"})"),
                              "--pixel", "0,0"},
                             {}, "/");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_THAT(r.err, Not(HasSubstr("font-path"))) << value;
    }
}

// A type whose module says nothing of its values gets its strings as written, whatever their
// names (the test plug-in's node sees a relative path: red 0; green: its length).
TEST_F(GraphRoomTest, FontPathOfATypeNoModuleAdvisesOnIsHandedOverAsWritten) {
    writeFile(dir_ / "fonts" / "f.ttf", "font");
    const Result r = runTest({graph(R"({"nodes": {"t": {"type": "TText", "font-path": )"
                                    R"("fonts/f.ttf"}}, "output": "t"})"),
                              "--pixel", "0,0"},
                             {}, "/");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0 11 0 255\n");
}

// Each type is advised by the module that registers it, as that module answers when loaded: in
// one graph, movfx's text node gets its module's warning while the test plug-in's type, whose
// module gives no advisor, gets none, its string as written, and renders; in either load order.
TEST_F(ScratchTest, OnlyTheModulesThatAnswerGiveAdvice) {
    writeFile(dir_ / "fonts" / "f.ttf", "font");
    const std::string g = graph(R"({"nodes": {"t": {"type": "TText", "font-path": "fonts/f.ttf"},
        "v": {"type": "VOText", "text": "one\ntwo", "width": 300, "height": 100, "font-size": 40,
              "font-path": "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}}, "output": "t"})");
    for (const auto& [first, second] : {std::pair{kModule, kTestPlugin}, {kTestPlugin, kModule}}) {
        SCOPED_TRACE(first);
        const Result r = run({"--plugin", first, "--plugin", second, g, "--pixel", "0,0"}, {}, "/");
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.out, "0 11 0 255\n");
        EXPECT_THAT(
            r.err,
            HasSubstr(R"(warning: node "v", parameter "text": the text holds a line break)"));
        EXPECT_THAT(r.err, Not(HasSubstr(R"(node "t")")));
    }
}

#if !defined(_WIN32)
// The fonts folder is chosen through XDG_DATA_HOME and HOME; on Windows it is the system's
// fixed Fonts folder.

// Text nodes without a usable font: a warning that names the fonts folder, not an error.
struct FontCase {
    const char* name;
    std::string fontPath;                // "" leaves "font-path" out
    std::vector<std::string> fontFiles;  // files in the fonts folder: a real font, or "junk:NAME"
    bool warned;
    std::string message;
};

// A real font: the font check opens each file with the font library.
const fs::path kRealFont = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// Random bytes, and a real font cut short, open but hold no font the library reads.
void writeJunkFonts(const fs::path& folder) {
    writeFile(folder / "junk.ttf", "\x13\x37 not a font at all, just bytes \xFF\xFE");
    writeFile(folder / "cut.ttf", readFile(kRealFont).substr(0, 64));
}
void PrintTo(const FontCase& c, std::ostream* out) {
    *out << c.name;
}

const FontCase kFontCases[] = {
    {"NoFontPathNoFallback",
     "",
     {},
     true,
     R"(g.json: warning: node "t": no "font-path" is given and neither ARIAL.TTF nor MSGOTHIC.TTC is in the fonts folder @FONTS@, so the text will show no ink)"},
    {"NoFontPathOtherFontsOnly", "", {"DejaVuSans.ttf"}, true, "so the text will show no ink"},
    {"NoFontPathArialInOtherCase", "", {"Arial.TTF"}, false, ""},
    {"NoFontPathGothicInLowerCase", "", {"msgothic.ttc"}, false, ""},
    {"MissingFontPathNoFallback",
     R"("missing.ttf")",
     {},
     true,
     R"(g.json: warning: node "t", parameter "font-path": cannot open "@DIR@/missing.ttf"; the text falls back to the fonts folder, but neither ARIAL.TTF nor MSGOTHIC.TTC is in the fonts folder @FONTS@)"},
    {"MissingFontPathWithFallback",
     R"("missing.ttf")",
     {"ARIAL.TTF"},
     true,
     R"(cannot open "@DIR@/missing.ttf"; the text falls back to "@FONTS@/ARIAL.TTF")"},
    {"FontPathThatOpens", R"("mine.ttf")", {}, false, ""},
    {"FontPathOfRandomBytes",
     R"("junk.ttf")",
     {},
     true,
     R"(g.json: warning: node "t", parameter "font-path": "@DIR@/junk.ttf" is no font the font library can read; the text falls back to the fonts folder, but neither ARIAL.TTF nor MSGOTHIC.TTC is in the fonts folder @FONTS@, so it will show no ink)"},
    {"FontPathOfATruncatedFont",
     R"("cut.ttf")",
     {"ARIAL.TTF"},
     true,
     R"(g.json: warning: node "t", parameter "font-path": "@DIR@/cut.ttf" is no font the font library can read; the text falls back to "@FONTS@/ARIAL.TTF")"},
    {"JunkArialInTheFontsFolder",
     "",
     {"junk:ARIAL.TTF"},
     true,
     R"(g.json: warning: node "t": no "font-path" is given and "@FONTS@/ARIAL.TTF" is no font the font library can read, so the text will show no ink)"},
    {"JunkArialAndGothic",
     R"("missing.ttf")",
     {"junk:ARIAL.TTF", "junk:MSGOTHIC.TTC"},
     true,
     R"(cannot open "@DIR@/missing.ttf"; the text falls back to "@FONTS@/ARIAL.TTF", but "@FONTS@/ARIAL.TTF" and "@FONTS@/MSGOTHIC.TTC" are no fonts the font library can read, so it will show no ink)"},
    {"JunkArialRealGothic", "", {"junk:ARIAL.TTF", "MSGOTHIC.TTC"}, false, ""},
    // DejaVu Sans holds one face.
    {"FaceIndexPastTheFacesOfTheFile",
     R"("mine.ttf", "font-index": 1)",
     {"ARIAL.TTF"},
     true,
     R"(g.json: warning: node "t", parameter "font-index": "@DIR@/mine.ttf" holds 1 face (index 0), so there is no face 1; the text falls back to "@FONTS@/ARIAL.TTF")"},
    {"TypedFontPathCountsAsNone",
     R"({"integer": 1})",
     {},
     true,
     R"(node "t": no "font-path" is given)"},
};

class FontWarningTest : public ScratchTest, public ::testing::WithParamInterface<FontCase> {};

TEST_P(FontWarningTest, WarnsWhenTheTextWouldShowNoInk) {
    const FontCase& c = GetParam();
    const fs::path fonts = dir_ / "data" / "fonts";
    fs::create_directories(fonts);
    for (const std::string& file : c.fontFiles) {
        if (file.rfind("junk:", 0) == 0) {
            writeFile(fonts / file.substr(5), "font");
        } else {
            fs::copy_file(kRealFont, fonts / file);
        }
    }
    fs::copy_file(kRealFont, dir_ / "mine.ttf");
    writeJunkFonts(dir_);
    const std::string fontPath = c.fontPath.empty() ? "" : R"(, "font-path": )" + c.fontPath;
    // A picture of its own size, so that the text gets no warning of its size.
    const Result r = run({graph(R"({"nodes": {"t": {"type": "VOText", "text": "hi", "width": 64,
                                    "height": 64)" +
                                fontPath + R"(}}, "output": "t"})"),
                          "-o", (dir_ / "out" / "f-%d.png").string()},
                         {{"XDG_DATA_HOME", (dir_ / "data").string()}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(fs::exists(dir_ / "out" / "f-0.png"));
    if (c.warned) {
        EXPECT_THAT(r.err, HasSubstr(replaceAll(replaceAll(c.message, "@FONTS@", fonts.string()),
                                                "@DIR@", dir_.string())));
    } else {
        EXPECT_THAT(r.err, Not(HasSubstr("warning")));
    }
}

INSTANTIATE_TEST_SUITE_P(Fonts, FontWarningTest, ::testing::ValuesIn(kFontCases),
                         [](const auto& test) { return std::string(test.param.name); });

// Without XDG_DATA_HOME (or with a relative one, which the fonts folder rule ignores) the folder
// is the one under HOME.
TEST_F(GraphRoomTest, FontsFolderFallsBackToHome) {
    const std::string g = graph(R"({"nodes": {"t": {"type": "VOText"}}, "output": "t"})");
    const std::string expected = (dir_ / "home" / ".local" / "share" / "fonts").string();
    for (const std::optional<std::string>& xdg :
         {std::optional<std::string>(), std::optional<std::string>("relative/data")}) {
        const Result r = run({g, "--pixel", "0,0"},
                             {{"XDG_DATA_HOME", xdg}, {"HOME", (dir_ / "home").string()}});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_THAT(r.err, HasSubstr("is in the fonts folder " + expected + ","));
    }
}
#endif

}  // namespace
}  // namespace render_test

namespace render_test {
namespace {

// Every option, the short ones included, is offered for a misspelt one.
TEST_F(GraphRoomTest, UnknownOptionSuggestsEveryOption) {
    struct Case {
        const char* given;
        const char* suggested;
    };
    for (const Case& c :
         {Case{"-O", "-o"}, Case{"-J", "-j"}, Case{"--hepl", "--help"}, Case{"--nod", "--node"}}) {
        const Result r = runTest({c.given, "1"});
        EXPECT_EQ(r.status, 2);
        EXPECT_THAT(r.err, HasSubstr("unknown option \"" + std::string(c.given) +
                                     "\" (did you mean \"" + c.suggested + "\"?)"))
            << c.given;
    }
}

#if defined(_WIN32)
// Windows: a device is refused, as a named pipe is on Linux.
TEST_F(GraphRoomTest, GraphFileThatIsADeviceIsRefused) {
    const Result r = runTest({"NUL", "--info"});
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("cannot read the graph file \"NUL\": it is not a regular file"));
    EXPECT_EQ(r.out, "");
}
#endif

#if !defined(_WIN32)
// A graph file that is a named pipe is refused at once: reading it would wait for a writer.
TEST_F(GraphRoomTest, GraphFileThatIsANamedPipeIsRefused) {
    ASSERT_EQ(::mkfifo((dir_ / "pipe.json").c_str(), 0600), 0);
    const Result r = runTest({(dir_ / "pipe.json").string(), "--info"});
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, HasSubstr("cannot read the graph file \"" + (dir_ / "pipe.json").string() +
                                 "\": it is not a regular file"));
    EXPECT_EQ(r.out, "");
}
#endif

#if !defined(_WIN32)
// The fallback the warning names is the file the text node opens: among spellings of ARIAL.TTF
// in other letter cases the exact one, whatever order the folder lists them in.
TEST_F(GraphRoomTest, FontWarningNamesTheFallbackTheNodeOpens) {
    const fs::path fonts = dir_ / "data" / "fonts";
    for (const char* name : {"arial.ttf", "Arial.TTF", "ARIAL.TTF", "aRIAL.ttf"}) {
        writeFile(fonts / name, "font");
    }
    const Result r = run(
        {graph(R"({"nodes": {"t": {"type": "VOText", "font-path": "none.ttf"}}, "output": "t"})"),
         "--info"},
        {{"XDG_DATA_HOME", (dir_ / "data").string()}});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_THAT(r.err,
                HasSubstr("cannot open \"" + (dir_ / "none.ttf").string() +
                          "\"; the text falls back to \"" + (fonts / "ARIAL.TTF").string() + "\""));
}
#endif

}  // namespace
}  // namespace render_test
