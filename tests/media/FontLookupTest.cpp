// Font families found by the name tables of font files (findFontAmong), as Windows builds find
// them among the system's fonts, against a folder of fonts made by the test; and on Windows the
// system's own fonts: the fonts folder and the registry's font list.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "media/FontLookup.h"
#include "platform/FontFiles.h"
#include "platform/FontsFolder.h"
#include "platform/Utf8.h"
#include "tests/support/TempDir.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

namespace fs = std::filesystem;
using movfx::media::findFontAmong;
using movfx::media::FontMatch;

const fs::path kDejaVu = "/usr/share/fonts/truetype/dejavu";

// Copies of Debian's DejaVu faces under names that say nothing of their family or style, in an
// order that puts other faces of a family before its regular one: only the name tables can tell.
class FontFolder : public ::testing::Test {
protected:
    void SetUp() override {
        const std::pair<const char*, const char*> copies[] = {
            {"f1.ttf", "DejaVuSans-Bold.ttf"},
            {"f2.TTF", "DejaVuSansMono.ttf"},
            {"f3.ttf", "DejaVuSansCondensed.ttf"},
            {"f4.ttf", "DejaVuSans-ExtraLight.ttf"},
            {"f5.ttf", "DejaVuSans.ttf"},
            {"f6.ttf", "DejaVuSans-Oblique.ttf"},
            {"f7.ttf", "DejaVuSerif-Italic.ttf"},
            {"f8.ttf", "DejaVuSerif.ttf"},
            {"notes.txt", "DejaVuSansMono-Bold.ttf"},  // not a font file's name: left out
        };
        ASSERT_FALSE(folder_.path().empty());
        for (const auto& [name, source] : copies) {
            fs::copy_file(kDejaVu / source, folder_.path() / name);
            files_.push_back((folder_.path() / name).u16string());
        }
        // A file named as a font that holds none is passed over.
        std::ofstream(folder_.path() / "broken.ttf") << "not a font";
        files_.insert(files_.begin(), (folder_.path() / "broken.ttf").u16string());
    }

    // The copy's name ("f5.ttf") of the face found, or "" when none was.
    std::string found(const std::string& name) {
        const FontMatch match = findFontAmong(files_, name);
        EXPECT_EQ(match.familyFound, !match.path.empty()) << name;
        EXPECT_EQ(match.index, 0) << name;
        const fs::path path(platform::toUtf16(match.path));
        return platform::toUtf8(path.filename().u16string());
    }

    movfx::test::TempDir folder_{"movfx-fonts"};
    std::vector<std::u16string> files_;
};

TEST_F(FontFolder, FindsFamiliesAndStylesByTheirNameTables) {
    const struct {
        const char* name;
        const char* file;  // "": no family found
    } cases[] = {
        {"DejaVu Sans", "f5.ttf"},  // regular, normal width, upright before bold and condensed
        {"dejavu sans", "f5.ttf"},
        {"DejaVu Sans Bold", "f1.ttf"},
        {"DejaVu Sans Heavy", "f1.ttf"},        // the nearest weight
        {"DejaVu Sans Thin", "f4.ttf"},         // ExtraLight is nearer than Book
        {"DejaVu Sans Oblique", "f6.ttf"},      // the style name as the face gives it
        {"DejaVu Sans Bold Italic", "f6.ttf"},  // the slant before the weight
        {"DejaVu Sans Condensed", "f3.ttf"},    // the face's plain family name
        {"DejaVu Sans SemiCondensed", "f3.ttf"},
        {"DejaVu Sans Mono", "f2.TTF"},
        {"DejaVu Sans Mono Bold", "f2.TTF"},  // its bold is in notes.txt, which is no font file
        {"DejaVu Serif", "f8.ttf"},
        {"DejaVu Serif Italic", "f7.ttf"},
        {"DejaVu Sans:weight=bold", "f1.ttf"},
        {"DejaVu Sans:weight=200", "f1.ttf"},  // fontconfig's number for bold
        {"DejaVu Sans:style=ExtraLight", "f4.ttf"},
        {"DejaVu Sans:slant=italic", "f6.ttf"},
        {"DejaVu Sans:size=12", "f5.ttf"},  // other properties are left out
        {"DejaVu", ""},                     // the start of a family is none
        {"No Such Family 7", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(found(c.name), c.file) << c.name;
    }
    EXPECT_FALSE(findFontAmong({}, "DejaVu Sans").familyFound);
}

#if defined(_WIN32)
// A copy of a DejaVu font whose name table says "Qwerty" for "DejaVu": a family that no other
// font has (Wine lists the host's fonts, DejaVu's among them, in the machine's registry list).
void copyRenamed(const fs::path& from, const fs::path& to) {
    std::ifstream in(from, std::ios::binary);
    std::string font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto u16 = [&](size_t at) { return (uint8_t(font[at]) << 8) | uint8_t(font[at + 1]); };
    const auto u32 = [&](size_t at) { return (uint32_t(u16(at)) << 16) | u16(at + 2); };
    for (size_t table = 0; table < size_t(u16(4)); ++table) {
        const size_t record = 12 + 16 * table;
        if (font.compare(record, 4, "name") != 0) {
            continue;
        }
        const size_t start = u32(record + 8);
        const size_t end = start + u32(record + 12);
        // The Macintosh names in ASCII, the Windows ones in UTF-16 big-endian.
        const std::pair<std::string, std::string> renames[] = {
            {"DejaVu", "Qwerty"},
            {std::string("\0D\0e\0j\0a\0V\0u", 12), std::string("\0Q\0w\0e\0r\0t\0y", 12)}};
        for (const auto& [name, renamed] : renames) {
            for (size_t at = font.find(name, start); at != std::string::npos && at < end;
                 at = font.find(name, at + 1)) {
                font.replace(at, name.size(), renamed);
            }
        }
    }
    std::ofstream(to, std::ios::binary) << font;
}

// The system's fonts: the fonts folder, where scripts/ci-windows puts DejaVu Sans as ARIAL.TTF,
// and a font installed for this user alone, by its full path in the user's registry font list
// (as Windows installs one without administrator rights).
TEST(SystemFonts, AreTheFontsFolderAndTheRegistrysFontLists) {
    const std::u16string arial = platform::fontsFolder() + u"\\ARIAL.TTF";
    ASSERT_TRUE(platform::canUseFontFile(arial, 0))
        << "scripts/ci-windows copies DejaVu Sans there";
    // The fonts folder's files come before the registry's.
    FontMatch match = movfx::media::findFont("DejaVu Sans");
    EXPECT_TRUE(match.familyFound);
    EXPECT_EQ(match.path, platform::toUtf8(arial));

    movfx::test::TempDir folder("movfx-user-fonts");
    const fs::path mono = folder.path() / "mono-copy.ttf";
    copyRenamed(kDejaVu / "DejaVuSansMono-Bold.ttf", mono);
    // Not installed yet: the fallback font draws, and says so.
    match = movfx::media::findFont("Qwerty Sans Mono");
    EXPECT_FALSE(match.familyFound);
    EXPECT_EQ(match.path, platform::toUtf8(arial));

    const wchar_t* const kKey = L"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
    const wchar_t* const kValue = L"movfx test mono (TrueType)";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    const std::wstring data = mono.wstring();
    ASSERT_EQ(RegSetValueExW(key, kValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                             static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    const std::vector<std::u16string> files = platform::systemFontFiles();
    match = movfx::media::findFont("Qwerty Sans Mono Bold");
    RegDeleteValueW(key, kValue);
    RegCloseKey(key);
    EXPECT_NE(std::find(files.begin(), files.end(), mono.u16string()), files.end());
    EXPECT_TRUE(match.familyFound);
    EXPECT_EQ(match.path, platform::toUtf8(mono.u16string()));
}
#endif

}  // namespace
