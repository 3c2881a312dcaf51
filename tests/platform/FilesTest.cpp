#include "platform/Files.h"
#include "platform/FontFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/TempDir.h"

#ifndef _WIN32
#include <sys/stat.h>
#else
#include "platform/win32/WidePath.h"
#endif

namespace {

using movfx::test::TempDir;

TEST(PlatformFiles, OpensRegularFilesForReadingAndWriting) {
    const TempDir folder("movfx-files");
    const std::filesystem::path file = folder.path() / "a.txt";
    std::FILE* out = platform::openFile(file.u16string(), "wb");
    ASSERT_NE(out, nullptr);
    EXPECT_GE(std::fputs("abc", out), 0);
    EXPECT_EQ(std::fclose(out), 0);

    std::FILE* in = platform::openFile(file.u16string(), "rb");
    ASSERT_NE(in, nullptr);
    char text[8] = {};
    EXPECT_EQ(std::fread(text, 1, sizeof text, in), 3u);
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(std::fclose(in), 0);
    EXPECT_TRUE(platform::fileExists(file.u16string()));
}

#ifndef _WIN32
// What is not a regular file is never opened: a named pipe without a writer would keep open (and
// fopen) waiting for ever. errno says why.
TEST(PlatformFiles, RefusesWhatIsNotARegularFileWithoutWaiting) {
    const TempDir folder("movfx-files");
    const std::filesystem::path fifo = folder.path() / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct Case {
        std::u16string path;
        int error;
    } cases[] = {
        {fifo.u16string(), ENODEV},
        {folder.path().u16string(), EISDIR},
        {u"/dev/null", ENODEV},
        {(folder.path() / "absent").u16string(), ENOENT},
        {u"", ENOENT},
    };
    for (const Case& c : cases) {
        errno = 0;
        EXPECT_EQ(platform::openFile(c.path, "rb"), nullptr) << std::filesystem::path(c.path);
        EXPECT_EQ(errno, c.error) << std::filesystem::path(c.path);
        EXPECT_FALSE(platform::fileExists(c.path)) << std::filesystem::path(c.path);
    }
}
#endif

#ifdef _WIN32
// Windows' file functions take a path of 248 characters and more only with the "\\?\" prefix,
// which also turns off their making the path normal (Wine has no such limit, so the render tests
// of long paths pass there either way): a long path is made absolute and normal, then prefixed.
TEST(PlatformFiles, LongPathsTakeTheLongPathForm) {
    const std::wstring a(120, L'a');
    const std::wstring b(120, L'b');
    EXPECT_EQ(platform::longPathForm(L"C:\\" + a + L"\\" + b + L"\\..\\c/d.txt"),
              L"\\\\?\\C:\\" + a + L"\\c\\d.txt");
    const std::wstring x(250, L'x');
    EXPECT_EQ(platform::longPathForm(L"\\\\server\\share\\" + x),
              L"\\\\?\\UNC\\server\\share\\" + x);
    for (const std::wstring& unchanged :
         {L"\\\\?\\C:\\" + x, L"\\\\.\\pipe\\" + x, std::wstring(L"C:\\short\\..\\a.txt")}) {
        EXPECT_EQ(platform::longPathForm(unchanged), unchanged);
    }
    std::wstring wide;
    ASSERT_TRUE(platform::toWidePath(u"C:\\" + std::u16string(300, u'p'), wide));
    EXPECT_EQ(wide, L"\\\\?\\C:\\" + std::wstring(300, L'p'));
}
#endif

// A font that opens is usable only when the font library reads it, at the face asked for.
TEST(PlatformFontFiles, AFontIsUsableOnlyWhenTheFontLibraryReadsIt) {
    const TempDir folder("movfx-fonts");
    const std::filesystem::path real = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::ifstream in(real, std::ios::binary);
    const std::string font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(font.size(), 1000u) << real;
    auto write = [&](const char* name, const std::string& bytes) {
        std::ofstream(folder.path() / name, std::ios::binary) << bytes;
        return (folder.path() / name).u16string();
    };
    const struct Case {
        const char* what;
        std::u16string path;
        long face;
        bool usable;
    } cases[] = {
        {"a real font", real.u16string(), 0, true},
        {"a face the file does not have", real.u16string(), 3, false},
        {"random bytes", write("junk.ttf", "\x01\x02 not a font"), 0, false},
        {"a font cut short", write("cut.ttf", font.substr(0, 64)), 0, false},
        {"an empty file", write("empty.ttf", ""), 0, false},
        {"a missing file", (folder.path() / "absent.ttf").u16string(), 0, false},
        {"a folder", folder.path().u16string(), 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::canUseFontFile(c.path, c.face), c.usable) << c.what;
    }
#ifndef _WIN32
    const std::filesystem::path fifo = folder.path() / "pipe.ttf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_FALSE(platform::canUseFontFile(fifo.u16string(), 0));
#endif
}

}  // namespace
