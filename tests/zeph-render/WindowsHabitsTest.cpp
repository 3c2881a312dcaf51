// What a Windows user does and the tool meets on every build: paths with single backslashes in a
// graph, a graph saved by Notepad as UTF-16, wildcards that cmd.exe leaves to the program, and the
// help and messages offering only what this build has.
#include <gmock/gmock.h>

#include <string>
#include <vector>

#include "tests/zeph-render/RenderSupport.h"
#include "tools/zeph-render/cli/Wildcards.h"

namespace render_test {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const std::string kColor =
    R"({"nodes": {"c": {"type": "VOColor", "width": 4, "height": 2, "red": 9}}, "output": "c"})";

TEST_F(CliRoomTest, SingleBackslashesInAPathGetAHint) {
    const std::string hint =
        "in a JSON string a backslash starts an escape: write a Windows path with doubled "
        R"(backslashes (C:\\photos\\a.jpg) or with slashes (C:/photos/a.jpg))";
    for (const char* path : {R"(C:\photos\a.bmp)", R"(C:\Users\me\a.bmp)"}) {
        const Result r = run({graph(R"({"nodes": {"p": {"type": "VOBmpFile", "path": ")" +
                                    std::string(path) + R"("}}, "output": "p"})"),
                              "--info"});
        EXPECT_EQ(r.status, 2) << path;
        EXPECT_THAT(r.err, HasSubstr(hint)) << path;
    }
    // Another syntax error gets none.
    const Result r =
        run({graph(R"({"nodes": {"p": {"type": "VOBmpFile" "path": "a.bmp"}}})"), "--info"});
    EXPECT_EQ(r.status, 2);
    EXPECT_THAT(r.err, Not(HasSubstr("backslash")));
}

// "C:\nice\trip.bmp" is valid JSON: a line feed and a tab. A file name holding them is warned
// about before the file is refused, with the path written with slashes.
TEST_F(CliRoomTest, AFileNameWithControlCharactersIsWarnedAbout) {
    const struct {
        const char* node;
        const char* shown;
    } cases[] = {
        {R"({"type": "VOBmpFile", "path": "C:\nice\trip.bmp"})", R"("C:/nice/trip.bmp")"},
        {R"({"type": "VOText", "text": "Hi", "width": 9, "height": 9, "font-path": "C:\fonts\new.ttf"})",
         R"("C:/fonts/new.ttf")"},
    };
    for (const auto& c : cases) {
        const Result r =
            run({graph(R"({"nodes": {"n": )" + std::string(c.node) + R"(}, "output": "n"})"),
                 "--info"});
        EXPECT_THAT(r.err, HasSubstr("holds a control character, which no file name has"))
            << c.node;
        EXPECT_THAT(r.err, HasSubstr("write a Windows path with slashes (" + std::string(c.shown)))
            << c.node;
    }
    // A text may hold a line break; a file name without controls is not warned about.
    const Result r = run({graph(R"({"nodes": {"n": {"type": "VOText", "text": "a\nb", "width": 9,
        "height": 9, "font-path": "missing.ttf"}}, "output": "n"})"),
                          "--info"});
    EXPECT_THAT(r.err, Not(HasSubstr("control character")));
}

// Notepad saves "Unicode" as UTF-16 little-endian with a byte-order mark; the big-endian form and
// UTF-8 with a mark read too. UTF-16 that is cut or holds a lone surrogate is refused.
TEST_F(CliRoomTest, GraphFilesInUtf16AreRead) {
    const auto utf16 = [](const std::string& ascii, bool little) {
        std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
        for (const char c : ascii) {
            out += little ? std::string{c, '\0'} : std::string{'\0', c};
        }
        return out;
    };
    for (const std::string& text :
         {utf16(kColor, true), utf16(kColor, false), "\xEF\xBB\xBF" + kColor}) {
        const Result r = run({graph(text), "--pixel", "0,0"});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_THAT(r.out, HasSubstr("9 0 0 255"));
    }
    for (const std::string& text :
         {utf16(kColor, true) + "x", utf16(kColor, true) + std::string("\x00\xD8", 2)}) {
        const Result r = run({graph(text), "--info"});
        EXPECT_EQ(r.status, 2);
        EXPECT_THAT(r.err, HasSubstr("begins as UTF-16 but is not well-formed UTF-16"));
    }
}

// The help lists --preview, which every build has, and a name of no output kind is told of the
// kinds this build writes.
TEST_F(CliRoomTest, TheHelpAndTheOutputKindsAreThoseOfThisBuild) {
    const Result help = run({"--help"});
    EXPECT_THAT(help.out, HasSubstr("--preview"));  // every build has the page
    EXPECT_THAT(help.out, HasSubstr("--listen"));

    const Result jpeg = run({graph(kColor), "--at", "0", "-o", (dir_ / "f.jpg").string()});
    const Result video = run({graph(kColor), "-o", (dir_ / "f.mp4").string()});
    const Result avi = run({graph(kColor), "-o", (dir_ / "f.avi").string()});
    EXPECT_EQ(avi.status, 2);
    EXPECT_THAT(avi.err, HasSubstr("it writes PNG frames (.png)"));
    EXPECT_EQ(avi.err.find(".jpg") != std::string::npos, jpeg.status == 0) << jpeg.err;
    EXPECT_EQ(avi.err.find(".mp4") != std::string::npos, video.status == 0) << video.err;
}

TEST(Wildcards, MatchAsWindowsFileNamesDo) {
    const struct {
        const char* pattern;
        const char* name;
        bool matches;
    } cases[] = {
        {"part-*.mp4", "part-1.mp4", true},
        {"part-*.mp4", "PART-12.MP4", true},
        {"part-*.mp4", "part-.mp4", true},
        {"part-*.mp4", "part-1.mkv", false},
        {"part-?.mp4", "part-1.mp4", true},
        {"part-?.mp4", "part-12.mp4", false},
        {"part-?.mp4", "part-é.mp4", true},
        {"*-*.mp4", "a-b-c.mp4", true},
        {"*", "", true},
        {"a*b", "ab", true},
        {"a*b", "axxbxxb", true},
        {"a*b", "axxbx", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(zephrender::wildcardMatch(c.pattern, c.name), c.matches)
            << c.pattern << " " << c.name;
    }
}

TEST_F(CliRoomTest, WildcardsExpandToTheMatchingFilesInOrder) {
    for (const char* name : {"part-2.mp4", "part-1.mp4", "part-10.mp4", "other.mp4"}) {
        writeFile(dir_ / "parts" / name, "x");
    }
    fs::create_directories(dir_ / "parts" / "part-3.mp4");  // a folder is no part
    const std::string folder = (dir_ / "parts").string();
    // A wildcard in a folder's part stays, as cmd.exe's programs leave it.
    const std::string inFolder = dir_.string() + "/pa*s/part-1.mp4";
    std::vector<std::string> names = {folder + "/part-*.mp4", "kept.mp4", inFolder};
    std::string error;
    ASSERT_TRUE(zephrender::expandWildcards(names, error)) << error;
    EXPECT_EQ(names, (std::vector<std::string>{folder + "/part-1.mp4", folder + "/part-10.mp4",
                                               folder + "/part-2.mp4", "kept.mp4", inFolder}));
    names = {folder + "/none-*.mp4"};
    EXPECT_FALSE(zephrender::expandWildcards(names, error));
    EXPECT_EQ(error, "no file matches \"" + folder + "/none-*.mp4\"");
}

#if defined(_WIN32) && defined(ZEPH_RENDER_VIDEO)
// As typed in cmd.exe, which hands the pattern over unexpanded.
TEST_F(CliRoomTest, JoinExpandsTheWildcardsOfItsParts) {
    const std::string g = graph(R"({"nodes": {"c": {"type": "VOColor", "width": 16, "height": 16},
        "r": {"type": "VORepeaterFilter", "input": "c", "duration": 0.4}}, "output": "r"})");
    for (const char* part : {"1/2", "2/2"}) {
        const std::string name = std::string("parts\\part-") + part[0] + ".mp4";
        const Result r = run({g, "--part", part, "-o", (dir_ / name).string()});
        ASSERT_EQ(r.status, 0) << r.err;
    }
    const Result joined = run(
        {"--join", (dir_ / "parts").string() + "\\part-*.mp4", "-o", (dir_ / "film.mp4").string()});
    EXPECT_EQ(joined.status, 0) << joined.err;
    EXPECT_TRUE(fs::is_regular_file(dir_ / "film.mp4"));
    const Result none = run(
        {"--join", (dir_ / "parts").string() + "\\none-*.mp4", "-o", (dir_ / "none.mp4").string()});
    EXPECT_EQ(none.status, 2);
    EXPECT_THAT(none.err, HasSubstr("--join: no file matches"));
}
#endif

}  // namespace
}  // namespace render_test
