#include "platform/Files.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/TempDir.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

using movfx::test::TempDir;

TEST(PlatformFiles, OpensRegularFilesForReadingAndWriting) {
    const TempDir folder("movfx-files");
    const std::filesystem::path file = folder.path() / "a.txt";
    std::FILE* out = platform::openFile(file.u16string(), "wb");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::fputs("abc", out), 1);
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

}  // namespace
