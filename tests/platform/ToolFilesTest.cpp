/*
 * Exercises the file functions of platform::ToolFiles on real files in a temporary folder made for
 * each test. The reading test runs a table of paths through readWholeFile and compares the kind of
 * result, the text and the error reason. The other test follows an output file through its life:
 * it is created under a partial name, written and closed, then moved to its final name. At each
 * step the contents on disk are checked as well as the return value, so a call that fails but
 * still changes a file is noticed.
 */
#include "platform/ToolFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/TempDir.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

using movfx::test::TempDir;

// A whole file is read up to the bound and not a byte past it; what is not a regular file is
// refused without waiting (a named pipe without a writer), a missing one with the reason the
// Linux build gives.
TEST(PlatformFiles, ReadsWholeRegularFilesWithinTheBound) {
    const TempDir folder("movfx-files");
    constexpr size_t kLimit = 10;
    // The stream is a temporary and is closed before the path is returned, so the bytes are on
    // disk when the table is complete. The files are made while the table is being built.
    auto write = [&](const char* name, const std::string& bytes) {
        std::ofstream(folder.path() / name, std::ios::binary) << bytes;
        return platform::fromPath(folder.path() / name);
    };
    using platform::WholeFileRead;
    const struct Case {
        const char* what;
        std::string name;
        WholeFileRead result;
        std::string text;
    } cases[] = {
        {"a file of the bound", write("ten", "0123456789"), WholeFileRead::kRead, "0123456789"},
        {"an empty file", write("empty", ""), WholeFileRead::kRead, ""},
        {"a byte past the bound", write("eleven", "0123456789A"), WholeFileRead::kTooLarge, ""},
        {"a folder", platform::fromPath(folder.path()), WholeFileRead::kFolder, ""},
        {"a missing file", platform::fromPath(folder.path() / "absent"), WholeFileRead::kNotOpened,
         ""},
    };
    for (const Case& c : cases) {
        // Starting with text in the string shows that a read replaces it: the empty file must
        // leave "", not "left over".
        std::string text = "left over";
        std::string reason;
        EXPECT_EQ(platform::readWholeFile(c.name, kLimit, text, reason), c.result) << c.what;
        if (c.result == WholeFileRead::kRead) {
            EXPECT_EQ(text, c.text) << c.what;
        }
        if (c.result == WholeFileRead::kNotOpened) {
            EXPECT_EQ(reason, "No such file or directory") << c.what;
        }
    }
#ifndef _WIN32
    const std::filesystem::path fifo = folder.path() / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string text;
    std::string reason;
    EXPECT_EQ(platform::readWholeFile(fifo.string(), kLimit, text, reason),
              WholeFileRead::kNotRegular);
#endif
}

// An output is created new, never over a file that is there (nor, on Linux, through a symbolic
// link), and renamed into place over an existing file only when asked.
TEST(PlatformFiles, NewFilesAndRenamesNeverReplaceUnlessAsked) {
    const TempDir folder("movfx-files");
    auto contents = [](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::filesystem::path kept = folder.path() / "kept.txt";
    std::ofstream(kept, std::ios::binary) << "kept";
    // Cleared first, so that the EEXIST found below can only come from the call under test.
    errno = 0;
    EXPECT_EQ(platform::createNewFile(platform::fromPath(kept)), nullptr);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(contents(kept), "kept");

    const std::filesystem::path made = folder.path() / "made.partial";
    std::FILE* file = platform::createNewFile(platform::fromPath(made));
    ASSERT_NE(file, nullptr);
    EXPECT_GE(std::fputs("new", file), 0);
    // The text may sit in the stream's buffer until the file is closed. It has to be closed
    // without an error before the move, and before its contents are read back.
    EXPECT_EQ(std::fclose(file), 0);

    bool exists = false;
    std::string reason;
    // Without leave to replace, the call fails, reports through exists that the name was taken,
    // and changes neither file.
    EXPECT_FALSE(platform::replaceFile(platform::fromPath(made), platform::fromPath(kept), false,
                                       exists, reason));
    EXPECT_TRUE(exists);
    EXPECT_EQ(contents(kept), "kept");
    EXPECT_EQ(contents(made), "new");
    EXPECT_TRUE(platform::replaceFile(platform::fromPath(made), platform::fromPath(kept), true,
                                      exists, reason))
        << reason;
    EXPECT_EQ(contents(kept), "new");
    // The file is moved, not copied, so the partial name is gone afterwards.
    EXPECT_FALSE(std::filesystem::exists(made));
#ifndef _WIN32
    const std::filesystem::path link = folder.path() / "link.png";
    const std::filesystem::path target = folder.path() / "elsewhere.png";
    // The link's target does not exist. A creation that followed the link would succeed and make
    // elsewhere.png, so the link itself must count as the existing file.
    std::filesystem::create_symlink(target, link);
    EXPECT_EQ(platform::createNewFile(platform::fromPath(link)), nullptr);
    EXPECT_FALSE(std::filesystem::exists(target));
#endif
}

}  // namespace
