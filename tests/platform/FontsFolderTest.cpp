// The platform seam the text node relies on: the user's fonts folder, the fallback files found in
// it without regard to letter case, and the UTF-16 to UTF-8 conversion of font paths.
#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <fstream>
#include <string>
#include <vector>

#include "platform/Files.h"
#include "platform/FontFace.h"
#include "platform/FontsFolder.h"
#include "platform/Utf8.h"
#include "tests/support/TextFixture.h"

namespace movfx::test {
namespace {

#if defined(_WIN32)
// Windows: the shell's fonts folder (Wine's prefix has ARIAL.TTF there only when the test
// script put a copy of DejaVu Sans in it), "\" joins, and wide paths all the way down.
std::u16string windowsFontsFolder() {
    return platform::fontsFolder();
}

// Code that joins names to the folder adds the "\" itself, as the next test does, so a folder that
// ended in one would give a doubled separator.
TEST(WindowsFontsFolder, IsTheShellFontsFolderWithoutATrailingSeparator) {
    const std::u16string folder = windowsFontsFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_NE(folder.back(), u'\\');
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(folder)));
}

TEST_F(TextTest, TheTextNodeFindsArialInTheWindowsFontsFolder) {
    const std::u16string folder = windowsFontsFolder();
    ASSERT_TRUE(std::filesystem::is_regular_file(std::filesystem::path(folder + u"\\ARIAL.TTF")))
        << "scripts/ci-windows copies DejaVuSans.ttf there as ARIAL.TTF";
    EXPECT_EQ(platform::findFileInFolder(folder, u"ARIAL.TTF"), folder + u"\\ARIAL.TTF");
    // The file system matches names without regard to case; the name is handed on as asked.
    EXPECT_EQ(platform::findFileInFolder(folder, u"arial.ttf"), folder + u"\\arial.ttf");
    EXPECT_EQ(platform::findFileInFolder(folder, u"MISSING.TTF"), u"");

    // The node gets no font path of its own, so its first attempt has to be the fallback found
    // above, and the picture shows that this file really opens and draws.
    TestGraph graph;
    VOText& node = addTextNode(graph, u"Hi", u"");
    EXPECT_EQ(node.getFontPathForAttempt(0), folder + u"\\ARIAL.TTF");
    EXPECT_TRUE(hasInk(alphas(pictureOf(node), 400, 64)));
}

TEST_F(TextTest, UnknownFolderLeavesTheBareNameOnTheCurrentDrive) {
    // An unknown fonts folder is empty: the candidate is "\ARIAL.TTF", the root of the current
    // drive, here the prefix's C: drive.
    const std::filesystem::path saved = std::filesystem::current_path();
    // A path that starts with a single "\" is resolved on the drive of the current directory.
    // Moving to root() therefore settles which drive the rest of the test looks at; the old
    // directory is put back at the end.
    std::filesystem::current_path(root());
    const std::filesystem::path atRoot = std::filesystem::path(L"\\ARIAL.TTF");
    // The test writes a file of this name and removes it afterwards, so it must stop here if one
    // is already there. The first lookup below also needs the name to be free.
    ASSERT_FALSE(std::filesystem::exists(atRoot)) << "a fallback font lies in the drive's root";
    EXPECT_EQ(platform::findFileInFolder(u"", u"ARIAL.TTF"), u"");
    // The temporary stream is closed at the end of this statement, so the file exists by the time
    // of the next lookup.
    std::ofstream(atRoot) << "x";
    EXPECT_EQ(platform::findFileInFolder(u"", u"ARIAL.TTF"), u"\\ARIAL.TTF");
    std::filesystem::remove(atRoot);
    std::filesystem::current_path(saved);
}

TEST_F(TextTest, NonAsciiPathsOpenAsWidePaths) {
    // Letters outside the ANSI code page (1252 under Wine) as well as inside it.
    const std::u16string font =
        copyFont(kSans, std::filesystem::u8path("caf\xC3\xA9-\xE6\x97\xA5\xE6\x9C\xAC.ttf"));
    FT_Library library = nullptr;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face = nullptr;
    EXPECT_EQ(platform::openFontFace(library, font, 0, &face), 0);
    // The check above does not end the test, so a failed opening is kept from being dereferenced
    // here and the remaining checks still run.
    if (face != nullptr) {
        EXPECT_GT(face->num_glyphs, 0);
        FT_Done_Face(face);
    }
    face = nullptr;
    // A folder and a missing file must both be refused when they are reached through a wide path.
    EXPECT_NE(platform::openFontFace(library, root().u16string(), 0, &face), 0);
    EXPECT_NE(platform::openFontFace(library, font + u".missing", 0, &face), 0);
    FT_Done_FreeType(library);

    TestGraph graph;
    VOText& node = addTextNode(graph, u"Hi", font);
    EXPECT_TRUE(hasInk(alphas(pictureOf(node), 400, 64)));

    // One letter of this name is in code page 1252 (U+00E4) and one is not (U+65E5), so a
    // conversion to the ANSI code page anywhere on the way to openFile would lose the second.
    const std::u16string bmp = root().u16string() + u"\\bild-\u00E4\u65E5.bmp";
    std::ofstream(std::filesystem::path(bmp), std::ios::binary) << "BM";
    std::FILE* file = platform::openFile(bmp, "rb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(std::fgetc(file), 'B');
    std::fclose(file);
}

// Each row is asked twice, once as UTF-16 through fileExists and once as UTF-8 through
// isRegularFile, and both must give the same answer.
struct ExistenceCase {
    const char* label;
    std::u16string path;
    bool exists;
};

TEST_F(TextTest, ExistenceTestOpensOnlyFiles) {
    const std::u16string file = copyFont(kSans, std::filesystem::u8path("\xC3\xA9t\xC3\xA9.ttf"));
    // The zero unit is appended as a string of length 1, since a literal would end at it. Cut at
    // that zero, the path would name the existing font, so false is right only if the whole length
    // is looked at.
    const ExistenceCase cases[] = {
        {"a file", file, true},
        {"a folder", root().u16string(), false},
        {"a missing file", file + u"x", false},
        {"an empty path", u"", false},
        {"a path with a zero unit", file + std::u16string(1, u'\0'), false},
    };
    for (const ExistenceCase& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(platform::fileExists(c.path), c.exists);
        EXPECT_EQ(platform::isRegularFile(platform::toUtf8(c.path)), c.exists);
    }
    EXPECT_FALSE(platform::isRegularFile("\xFF\xFE"));  // not UTF-8
}

#else
// A null pointer and an empty string are different inputs here: null removes the variable from the
// environment, while "" leaves it set to nothing.
struct FolderCase {
    const char* label;
    const char* dataHome;  // null: unset
    const char* home;      // null: unset
    std::u16string expected;
};

TEST(FontsFolder, FollowsXdgDataHomeThenHome) {
    // The data home wins if it is absolute and valid UTF-8, and "fonts" is joined to it after its
    // trailing separators are dropped: "/data/home//" gives "/data/home/fonts" and "/" gives
    // "/fonts". Otherwise HOME is used with ".local/share/fonts" below it. If HOME is relative or
    // unset as well, the result is empty.
    const FolderCase cases[] = {
        {"data home", "/data/home", "/users/me", u"/data/home/fonts"},
        {"data home with trailing separators", "/data/home//", "/users/me", u"/data/home/fonts"},
        {"root as data home", "/", "/users/me", u"/fonts"},
        {"empty data home", "", "/users/me", u"/users/me/.local/share/fonts"},
        {"relative data home is ignored", "data/home", "/users/me",
         u"/users/me/.local/share/fonts"},
        {"no data home", nullptr, "/users/me/", u"/users/me/.local/share/fonts"},
        {"data home not UTF-8", "/data/\xFF", "/users/me", u"/users/me/.local/share/fonts"},
        {"UTF-8 data home", "/d\xC3\xA4ten", nullptr, u"/d\u00E4ten/fonts"},
        {"relative home", nullptr, "users/me", u""},
        {"neither", nullptr, nullptr, u""},
    };
    SavedVariable savedDataHome("XDG_DATA_HOME");
    SavedVariable savedHome("HOME");
    for (const FolderCase& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.dataHome != nullptr) {
            setVariable("XDG_DATA_HOME", c.dataHome);
        } else {
            // The variable has to be removed explicitly, or the value set by an earlier row would
            // still be seen in this one.
            unsetVariable("XDG_DATA_HOME");
        }
        if (c.home != nullptr) {
            setVariable("HOME", c.home);
        } else {
            unsetVariable("HOME");
        }
        // Looked up afresh on every call: each case sees its own environment.
        EXPECT_EQ(platform::fontsFolder(), c.expected);
    }
}

// Adds a way to put small files into the fonts folder. They hold a single "x" and are no fonts,
// which is enough because the lookup goes by name and kind of file, not by content.
class FindFileTest : public TextTest {
protected:
    void touch(const std::string& name) const { std::ofstream(fontsDir() / name) << "x"; }
};

struct FindCase {
    const char* label;
    std::vector<std::string> files;
    std::vector<std::string> folders;
    std::string expected;  // the spelling found, or empty
};

TEST_F(FindFileTest, MatchesNamesWithoutRegardToCase) {
    // The name looked for is ARIAL.TTF in each row. That exact spelling wins if it is a file;
    // otherwise the lowest other spelling in byte order does. "Arial.ttf" beats "arial.ttf"
    // because "A" is 0x41 and "a" is 0x61, although the row creates the lower-case file first, so
    // neither creation nor listing order may decide.
    const FindCase cases[] = {
        {"exact name", {"ARIAL.TTF"}, {}, "ARIAL.TTF"},
        {"lower case", {"arial.ttf"}, {}, "arial.ttf"},
        {"mixed case", {"Arial.Ttf"}, {}, "Arial.Ttf"},
        {"exact spelling preferred", {"arial.ttf", "ARIAL.TTF", "Arial.TTF"}, {}, "ARIAL.TTF"},
        {"first other spelling in byte order", {"arial.ttf", "Arial.ttf"}, {}, "Arial.ttf"},
        {"a folder does not count", {"arial.ttf"}, {"ARIAL.TTF"}, "arial.ttf"},
        {"only a folder", {}, {"Arial.ttf"}, ""},
        {"longer name", {"ARIAL.TTF.bak", "XARIAL.TTF"}, {}, ""},
        {"missing", {"MSGOTHIC.TTC"}, {}, ""},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.label);
        // The folder is rebuilt for each row. A file left from the first row, ARIAL.TTF, would
        // otherwise be the exact match in those that follow.
        std::filesystem::remove_all(fontsDir());
        std::filesystem::create_directory(fontsDir());
        for (const std::string& file : c.files) {
            touch(file);
        }
        // A folder with the exact spelling must not end the search: with a folder ARIAL.TTF and a
        // file arial.ttf the file is found.
        for (const std::string& folder : c.folders) {
            std::filesystem::create_directory(fontsDir() / folder);
        }
        // Joined with "/": on Linux a "\" would be part of the file name.
        const std::u16string expected =
            c.expected.empty() ? u"" : fontsFolder() + u"/" + widen(c.expected);
        EXPECT_EQ(platform::findFileInFolder(fontsFolder(), u"ARIAL.TTF"), expected);
    }
}

TEST_F(FindFileTest, MissingFolderFindsNothing) {
    EXPECT_EQ(platform::findFileInFolder(fontsFolder() + u"/absent", u"ARIAL.TTF"), u"");
}

TEST_F(FindFileTest, NamedPipeIsNotAFontAndIsNotWaitedOn) {
    // The pipe is looked up by its exact spelling and then by another one, so both ways of
    // matching a name have to check the kind of file, and neither may open the pipe and block.
    ASSERT_EQ(mkfifo((fontsDir() / "ARIAL.TTF").c_str(), 0600), 0);
    EXPECT_EQ(platform::findFileInFolder(fontsFolder(), u"ARIAL.TTF"), u"");
    EXPECT_EQ(platform::findFileInFolder(fontsFolder(), u"arial.ttf"), u"");
    EXPECT_FALSE(platform::isRegularFile((fontsDir() / "ARIAL.TTF").string()));
}

TEST_F(FindFileTest, IsRegularFile) {
    touch("file");
    // Links are followed: a link to a regular file counts as one.
    std::filesystem::create_symlink(fontsDir() / "file", fontsDir() / "link");
    EXPECT_TRUE(platform::isRegularFile((fontsDir() / "file").string()));
    EXPECT_TRUE(platform::isRegularFile((fontsDir() / "link").string()));
    EXPECT_FALSE(platform::isRegularFile(fontsDir().string()));
    EXPECT_FALSE(platform::isRegularFile((fontsDir() / "absent").string()));
    EXPECT_FALSE(platform::isRegularFile(""));
    // The name without its zero byte is an existing file, so the answer depends on the zero being
    // noticed rather than taken as the end of the string.
    EXPECT_FALSE(platform::isRegularFile((fontsDir() / "file").string() + std::string(1, '\0')));
}

#endif

struct Utf8Case {
    const char* label;
    std::u16string units;
    std::string bytes;
};

TEST(FontPathUtf8, ConvertsByTheSurrogateRules) {
    const Utf8Case cases[] = {
        {"ASCII", u"/fonts/a.ttf", "/fonts/a.ttf"},
        {"two bytes", u"\u00E9\u07FF", "\xC3\xA9\xDF\xBF"},
        {"three bytes", u"\u0800\u20AC\uFFFF", "\xE0\xA0\x80\xE2\x82\xAC\xEF\xBF\xBF"},
        {"surrogate pair", u"a\xD83D\xDE00", "a\xF0\x9F\x98\x80"},
        {"highest code point", u"\xDBFF\xDFFF", "\xF4\x8F\xBF\xBF"},
        {"lone low surrogate", u"a\xDC00z", "a\xED\xB0\x80z"},
        {"high surrogate last", u"ab\xD800", "ab"},
        {"high surrogate before a letter", u"ab\xD800z.ttf", "ab"},
        {"two high surrogates", u"a\xD83D\xD83D\xDE00", "a"},
        {"empty", u"", ""},
    };
    for (const Utf8Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(platform::toUtf8(c.units), c.bytes);
    }
}

}  // namespace
}  // namespace movfx::test
