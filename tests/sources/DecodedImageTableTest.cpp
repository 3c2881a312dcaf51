// The BMP file source shares one decoded image among the nodes showing the same version of a
// file, keyed by the file's identity, and frees it with the last picture.
#include "sources/DecodedImageTable.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/PixelPromise.h"
#include "sources/VOBmpFile.h"
#include "tests/bmp/BmpWriter.h"
#include "tests/support/TestNodes.h"

namespace {

using namespace movfx::test;

// Every pixel has the one colour rgb (0xRRGGBB), so the file's length follows from its width and
// height: 2 x 2 is 54 bytes of headers plus two rows of 6 bytes padded to 8, 70 in all.
Bytes file24(int32_t width, int32_t height, uint32_t rgb) {
    BmpFile f;
    f.width = width;
    f.height = height;
    f.raw = [rgb](uint32_t, uint32_t) { return rgb; };
    return writeBmp(f);
}

// The address of the decoded pixels behind a picture; two pictures share one image exactly when
// these addresses are equal. The cast is unchecked, so the picture must be non-null and built by a
// VOBmpFile.
const uint8_t* storedPixelsOf(const Picture* picture) {
    return reinterpret_cast<const uint8_t*>(
        static_cast<const VOBmpFilePicture*>(picture)->pixels());
}

class DecodedImageTableTest : public testing::Test {
protected:
    TempFolder folder_;
    // Pictures left alive by another test would be counted too.
    const size_t heldBefore_ = movfx::DecodedImageTable::imagesHeld();

    // Images decoded since the fixture was built. The count is unsigned, so the difference holds
    // only while the images counted in heldBefore_ stay alive.
    size_t held() const { return movfx::DecodedImageTable::imagesHeld() - heldBefore_; }

    std::u16string write(const std::string& name, const Bytes& bytes) {
        return folder_.write(name, bytes);
    }
};

TEST_F(DecodedImageTableTest, NodesNamingOneFileShareOneImageUntilTheLastDropsIt) {
    const std::u16string path = write("a.bmp", file24(4, 3, 0x123456));
    // Another spelling of the same file: the file's identity counts, not its path.
    const std::u16string other = (folder_.path() / "." / "a.bmp").u16string();
    VOBmpFile a(u"a");
    VOBmpFile b(u"b");
    setString(a, u"path", path);
    setString(b, u"path", other);
    const Picture* pa = a.getPicture(0, nullptr);
    const Picture* pb = b.getPicture(0, nullptr);
    ASSERT_NE(pa, nullptr);
    ASSERT_NE(pb, nullptr);
    EXPECT_NE(pa, pb) << "each node has a picture of its own";
    EXPECT_EQ(storedPixelsOf(pa), storedPixelsOf(pb));
    EXPECT_EQ(pixelOf(*pb, 3, 2), (Rgba{0x12, 0x34, 0x56, 255}));
    EXPECT_EQ(held(), 1u);

    // Dropping a's picture must leave the image alone, since pb still shows it; the pixel read
    // below would otherwise touch freed memory.
    a.cleanup();
    EXPECT_EQ(held(), 1u) << "b still shows it";
    EXPECT_EQ(pixelOf(*pb, 0, 0), (Rgba{0x12, 0x34, 0x56, 255}));
    {
        // A third node joins after the first has left, then goes out of scope without a cleanup,
        // so its destructor has to give up its share.
        VOBmpFile c(u"c");
        setString(c, u"path", path);
        EXPECT_EQ(storedPixelsOf(c.getPicture(0, nullptr)), storedPixelsOf(pb));
    }  // destroyed holding its picture
    EXPECT_EQ(held(), 1u);
    b.cleanup();
    EXPECT_EQ(held(), 0u) << "freed with the last picture";
}

// A node holding the old version keeps its pixels; a node built after the change decodes the
// file afresh, whichever part of the identity moved.
TEST_F(DecodedImageTableTest, AChangedFileIsDecodedAfresh) {
    namespace fs = std::filesystem;
    // Each change keeps the path and alters something that tells one version of the file from
    // another. The changes are plain function pointers, so the lambdas capture nothing and get the
    // file and its folder as arguments.
    struct Case {
        const char* what;
        void (*change)(const fs::path& file, const fs::path& folder);
    } cases[] = {
        {"rewritten larger",
         [](const fs::path& file, const fs::path&) {
             // Truncating keeps the same file under the name while its size grows: 3 x 2 takes 54
             // + 2 × 12 = 78 bytes, against 70 for the 2 x 2 before it.
             std::ofstream out(file, std::ios::binary | std::ios::trunc);
             const Bytes bytes = file24(3, 2, 0xFF0000);
             out.write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
         }},
        {"rewritten in place, same size, a later modification time",
         [](const fs::path& file, const fs::path&) {
             const auto before = fs::last_write_time(file);
             // Opening for both reading and writing does not truncate, so 70 new bytes replace 70
             // old ones in the same file.
             std::ofstream out(file, std::ios::binary | std::ios::in | std::ios::out);
             const Bytes bytes = file24(2, 2, 0xFF0000);
             out.write(reinterpret_cast<const char*>(bytes.data()),
                       static_cast<std::streamsize>(bytes.size()));
             // Closed first, because bytes flushed later would set the modification time again and
             // undo the one given below.
             out.close();
             // The time is moved by hand since two writes this close together may get the same one
             // from a coarse file clock.
             fs::last_write_time(file, before + std::chrono::seconds(5));
         }},
        {"replaced by another file of the same size and modification time",
         [](const fs::path& file, const fs::path& folder) {
             const fs::path fresh = folder / "fresh.bmp";
             {
                 // The stream's own block ends before the time is copied, so no late write can
                 // move it.
                 std::ofstream out(fresh, std::ios::binary);
                 const Bytes bytes = file24(2, 2, 0xFF0000);
                 out.write(reinterpret_cast<const char*>(bytes.data()),
                           static_cast<std::streamsize>(bytes.size()));
             }
             // With the size and the modification time equal, neither can tell the new file from
             // the old.
             fs::last_write_time(fresh, fs::last_write_time(file));
             fs::rename(fresh, file);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each round starts again from a 2 x 2 blue file. Both nodes die at the end of the round,
        // which is why the count after the loop is back to 0.
        const std::u16string path = write("a.bmp", file24(2, 2, 0x0000FF));
        VOBmpFile old(u"old");
        setString(old, u"path", path);
        const Picture* before = old.getPicture(0, nullptr);
        ASSERT_NE(before, nullptr);

        c.change(fs::path(path), folder_.path());
        VOBmpFile fresh(u"fresh");
        setString(fresh, u"path", path);
        const Picture* after = fresh.getPicture(0, nullptr);
        ASSERT_NE(after, nullptr);
        EXPECT_NE(storedPixelsOf(before), storedPixelsOf(after));
        EXPECT_EQ(pixelOf(*after, 1, 1), (Rgba{255, 0, 0, 255}));
        EXPECT_EQ(pixelOf(*before, 1, 1), (Rgba{0, 0, 255, 255})) << "the old picture is kept";
        EXPECT_EQ(held(), 2u);
    }
    EXPECT_EQ(held(), 0u);
}

// Each node taking a shared image prints the lines its own read of the file would have printed,
// byte for byte; so does the check.
TEST_F(DecodedImageTableTest, EveryNodePrintsTheFilesLines) {
    Bytes wrongSize = file24(2, 2, 0x00FF00);
    // Offset 2 is the size field of the BMP file header. It now says 7 where the file has 70
    // bytes, which earns a warning but no refusal.
    put32(wrongSize, 2, 7);
    struct Case {
        const char* name;
        Bytes bytes;
        const char* line;
        // Whether the reader accepts the file: this decides between the file's green and the white
        // pixel of a refused file, and what the check must answer.
        bool read;
    } cases[] = {
        {"warned.bmp", wrongSize,
         "EasyBMP Warning: the file's size field says 7 bytes; the file has 70.\n", true},
        {"text.bmp", Bytes{'h', 'e', 'l', 'l', 'o'},
         "EasyBMP Error: not a BMP file: it does not begin with \"BM\".\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string path = write(c.name, c.bytes);
        VOBmpFile a(u"a");
        VOBmpFile b(u"b");
        setString(a, u"path", path);
        setString(b, u"path", path);
        const Picture* pa = nullptr;
        const Picture* pb = nullptr;
        EXPECT_EQ(capturedStdout([&] { pa = a.getPicture(0, nullptr); }), c.line);
        // The image is already held by a, yet b must print the same line as if it had read the
        // file itself.
        EXPECT_EQ(capturedStdout([&] { pb = b.getPicture(0, nullptr); }), c.line);
        ASSERT_NE(pb, nullptr);
        EXPECT_EQ(storedPixelsOf(pa), storedPixelsOf(pb));
        EXPECT_EQ(pixelOf(*pb, 0, 0), c.read ? (Rgba{0, 255, 0, 255}) : (Rgba{255, 255, 255, 255}));

        _ZEPHParameter p{};
        p.name = u"path";
        p.type = ZEPH_TYPE_STRING;
        p.value.text = path.c_str();
        // Starts at the opposite of the expected answer, so a check that gave no answer would be
        // noticed.
        bool checked = !c.read;
        EXPECT_EQ(capturedStdout([&] { checked = bmpPathCheck(p); }), c.line);
        EXPECT_EQ(checked, c.read);
    }
}

TEST_F(DecodedImageTableTest, TheCheckKeepsNoImage) {
    const std::u16string path = write("a.bmp", file24(2, 2, 0));
    _ZEPHParameter p{};
    p.name = u"path";
    p.type = ZEPH_TYPE_STRING;
    p.value.text = path.c_str();
    EXPECT_TRUE(bmpPathCheck(p));
    EXPECT_EQ(held(), 0u);

    VOBmpFile node(u"bmp");
    setString(node, u"path", path);
    ASSERT_NE(node.getPicture(0, nullptr), nullptr);
    // Checked again while a node holds the image: the count must stay at 1, with no second image
    // added and the node's not dropped.
    EXPECT_TRUE(bmpPathCheck(p));
    EXPECT_EQ(held(), 1u) << "the node's image, and no other";
}

// Nodes building pictures of one file on several threads at once take one image, and each
// prints its line.
TEST_F(DecodedImageTableTest, NodesOnSeveralThreadsTakeOneImage) {
    Bytes wrongSize = file24(64, 64, 0x336699);
    put32(wrongSize, 2, 1);
    const std::u16string path = write("a.bmp", wrongSize);
    constexpr int kThreads = 8;
    std::vector<std::unique_ptr<VOBmpFile>> nodes;
    for (int i = 0; i < kThreads; ++i) {
        nodes.push_back(std::make_unique<VOBmpFile>(u"bmp"));
        setString(*nodes.back(), u"path", path);
    }
    // Sized before the threads start, so each writes an element of its own and the vector is never
    // resized under them.
    std::vector<const Picture*> pictures(kThreads, nullptr);
    const std::string out = capturedStdout([&] {
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i) {
            // The index is taken by value, as the loop goes on changing it while the thread runs.
            threads.emplace_back([&, i] { pictures[i] = nodes[i]->getPicture(0, nullptr); });
        }
        // Joined inside the capture, so that every line is printed before it ends and the pictures
        // are read only once the threads are done.
        for (std::thread& t : threads) {
            t.join();
        }
    });
    std::string expected;
    // The eight lines are identical, so the order of the threads does not matter, but a line
    // broken up by another thread's would fail the comparison.
    for (int i = 0; i < kThreads; ++i) {
        expected += "EasyBMP Warning: the file's size field says 1 bytes; the file has " +
                    std::to_string(wrongSize.size()) + ".\n";
    }
    EXPECT_EQ(out, expected);
    for (const Picture* picture : pictures) {
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(storedPixelsOf(picture), storedPixelsOf(pictures[0]));
        EXPECT_EQ(pixelOf(*picture, 63, 63), (Rgba{0x33, 0x66, 0x99, 255}));
    }
    EXPECT_EQ(held(), 1u);
    nodes.clear();
    EXPECT_EQ(held(), 0u);
}

}  // namespace
