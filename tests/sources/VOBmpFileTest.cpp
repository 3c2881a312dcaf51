/*
 * Checks how a node turns its path parameter into a picture of a BMP file, and how bmpPathCheck
 * judges such a path without a node. A test typically writes a small file into its own folder,
 * sets the path on a VOBmpFile, calls getPicture and reads single pixels back. The node reads the
 * parameter and the file when it builds the picture and keeps that picture until cleanup, so a
 * change to either shows only after a cleanup. A path that cannot be shown gives a white 1 x 1
 * picture instead of null, and the reader's reason goes to standard output, which the tests
 * capture around the call.
 */
#include "sources/VOBmpFile.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/PixelPromise.h"
#include "tests/bmp/BmpWriter.h"
#include "tests/support/PromiseCheck.h"
#ifndef _WIN32
#include <sys/stat.h>
#endif
#include "tests/support/TestNodes.h"

namespace {

using namespace movfx::test;

constexpr Rgba kWhite{255, 255, 255, 255};
// What a picture answers for coordinates outside it: alpha is 0 too, so it differs from an opaque
// black pixel.
constexpr Rgba kNothing{0, 0, 0, 0};

// A file of one flat colour, 0xRRGGBB, so that a test can tell by a single pixel which file, or
// which version of it, a picture came from.
Bytes file24(int32_t width, int32_t height, uint32_t rgb) {
    BmpFile f;
    f.width = width;
    f.height = height;
    f.raw = [rgb](uint32_t, uint32_t) { return rgb; };
    return writeBmp(f);
}

class VOBmpFileTest : public testing::Test {
protected:
    TempFolder folder_;

    // Writes a file into the test's own folder; its path as a wide string.
    std::u16string write(const std::string& name, const Bytes& bytes) {
        return folder_.write(name, bytes);
    }
};

TEST_F(VOBmpFileTest, ShowsTheFileTopRowFirst) {
    BmpFile f;
    f.width = 3;
    f.height = 2;
    // The top row is red 0x10, 0x20, 0x30 and the bottom row blue 0x10, 0x20, 0x30. A picture
    // upside down, mirrored or with red and blue exchanged would therefore fail at one of the
    // corners read below.
    f.raw = [](uint32_t x, uint32_t y) { return y == 0 ? 0x100000u * (x + 1) : 0x10u * (x + 1); };
    VOBmpFile node(u"bmp");
    setString(node, u"path", write("a.bmp", writeBmp(f)));
    EXPECT_STREQ(node.getImplGuid(), "{3BA4F637-0071-4ba9-BFB0-85892B23C45A}");
    Picture* picture = node.getPicture(0, nullptr);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->getWidth(), 3u);
    EXPECT_EQ(picture->getHeight(), 2u);
    EXPECT_EQ(pixelOf(*picture, 0, 0), (Rgba{0x10, 0, 0, 255}));
    EXPECT_EQ(pixelOf(*picture, 2, 0), (Rgba{0x30, 0, 0, 255}));
    EXPECT_EQ(pixelOf(*picture, 0, 1), (Rgba{0, 0, 0x10, 255}));
    EXPECT_EQ(pixelOf(*picture, 2, 1), (Rgba{0, 0, 0x30, 255}));
    // A still image has no length of its own, which the node reports as 0.
    EXPECT_EQ(node.getDuration(), 0.0);
}

// Alpha is the file's at 32 bits and 255 at every other depth.
TEST_F(VOBmpFileTest, AlphaComesFromTheFileOnlyAt32Bits) {
    // Up to 8 bits, raw is an index into the palette, and 1 picks 0xAABBCC. At 16 bits it holds
    // three five-bit fields: 0x7C00 fills the red one with 31, which widens to 255. At 32 bits the
    // top byte is the alpha, so 0x80123456 gives alpha 0x80.
    struct Case {
        uint16_t bits;
        uint32_t raw;  // of both pixels
        Rgba expected;
    } cases[] = {
        {1, 1, {0xAA, 0xBB, 0xCC, 255}},
        {4, 1, {0xAA, 0xBB, 0xCC, 255}},
        {8, 1, {0xAA, 0xBB, 0xCC, 255}},
        {16, 0x7C00, {255, 0, 0, 255}},
        {24, 0x123456, {0x12, 0x34, 0x56, 255}},
        {32, 0x00123456, {0x12, 0x34, 0x56, 0}},
        {32, 0x80123456, {0x12, 0x34, 0x56, 0x80}},
        {32, 0xFF123456, {0x12, 0x34, 0x56, 255}},
    };
    // Numbers the files d0.bmp, d1.bmp and so on, so each case reads a path of its own.
    int n = 0;
    for (const Case& c : cases) {
        BmpFile f;
        f.width = 2;
        f.height = 1;
        f.bits = c.bits;
        if (c.bits <= 8) {
            f.palette = {0x000000, 0xAABBCC};
        }
        f.raw = [&](uint32_t, uint32_t) { return c.raw; };
        VOBmpFile node(u"bmp");
        // A named string: GCC 12 at -O3 warns falsely (-Wrestrict) on a literal + a temporary.
        const std::string number = std::to_string(n++);
        setString(node, u"path", write("d" + number + ".bmp", writeBmp(f)));
        const Picture& picture = *node.getPicture(0, nullptr);
        EXPECT_EQ(pixelOf(picture, 0, 0), c.expected) << c.bits << " bits";
        EXPECT_EQ(pixelOf(picture, 1, 0), c.expected) << c.bits << " bits";
        // Below 32 bits the image is known to be opaque; outside it, transparent.
        const movfx::PixelPromise promise = movfx::promiseOf(&picture);
        // The promise goes by the depth and not by the pixels: even the 32-bit case whose alpha is
        // 255 throughout promises no opaque area.
        EXPECT_EQ(promise.opaque.empty(), c.bits == 32) << c.bits << " bits";
        // The right edge is exclusive: columns 0 and 1 hold content, so it is 2, the width.
        EXPECT_EQ(promise.content.right, 2);
        expectPromiseKept(picture, edgesOf(2, 1));
        expectRowsKept(picture);
    }
}

TEST_F(VOBmpFileTest, EightBitColoursComeFromTheTable) {
    BmpFile f;
    f.width = 3;
    f.height = 1;
    f.bits = 8;
    f.palette = {0x010203, 0x405060, 0xF0E0D0};
    // The indices run 2, 1, 0 against the columns, so colours taken by position instead of through
    // the stored index would come out in reverse.
    f.raw = [](uint32_t x, uint32_t) { return 2 - x; };
    VOBmpFile node(u"bmp");
    setString(node, u"path", write("p.bmp", writeBmp(f)));
    const Picture& picture = *node.getPicture(0, nullptr);
    EXPECT_EQ(pixelOf(picture, 0, 0), (Rgba{0xF0, 0xE0, 0xD0, 255}));
    EXPECT_EQ(pixelOf(picture, 1, 0), (Rgba{0x40, 0x50, 0x60, 255}));
    EXPECT_EQ(pixelOf(picture, 2, 0), (Rgba{0x01, 0x02, 0x03, 255}));
}

TEST_F(VOBmpFileTest, OutsideThePictureAllFourAreZero) {
    VOBmpFile node(u"bmp");
    setString(node, u"path", write("w.bmp", file24(3, 2, 0xFFFFFF)));
    const Picture& picture = *node.getPicture(0, nullptr);
    // One step past the right edge, past the bottom and past both, then the largest coordinates.
    // UINT32_MAX would be -1 as a signed number and so pass a signed comparison with the width or
    // height.
    const uint32_t outside[][2] = {{3, 0}, {0, 2}, {3, 2}, {UINT32_MAX, 0}, {0, UINT32_MAX}};
    for (const auto& xy : outside) {
        EXPECT_EQ(pixelOf(picture, xy[0], xy[1]), kNothing) << xy[0] << ", " << xy[1];
    }
    // The last pixel inside, so the bounds are shown to be exact and not one too tight.
    EXPECT_EQ(pixelOf(picture, 2, 1), kWhite);
}

// Every subset of the four pointers, inside and outside: only the given ones are written.
TEST_F(VOBmpFileTest, WritesOnlyThroughThePointersGiven) {
    VOBmpFile node(u"bmp");
    setString(node, u"path", write("c.bmp", file24(1, 1, 0x112233)));
    const Picture& picture = *node.getPicture(0, nullptr);
    // The picture is 1 x 1, so column 0 is inside and column 1 outside.
    for (uint32_t x : {0u, 1u}) {
        const Rgba expected = x == 0 ? Rgba{0x11, 0x22, 0x33, 255} : kNothing;
        // Bits 1, 2, 4 and 8 of the mask stand for red, green, blue and alpha. Mask 5 passes red
        // and blue alone, so inside the picture the result must be 0x11, 7, 0x33, 7.
        for (int mask = 0; mask < 16; ++mask) {
            // 7 is none of the values expected inside or outside, so a channel still holding it
            // was not written.
            Rgba p{7, 7, 7, 7};
            picture.getPixel(x, 0, mask & 1 ? &p.r : nullptr, mask & 2 ? &p.g : nullptr,
                             mask & 4 ? &p.b : nullptr, mask & 8 ? &p.a : nullptr);
            EXPECT_EQ(p.r, mask & 1 ? expected.r : 7) << x << " " << mask;
            EXPECT_EQ(p.g, mask & 2 ? expected.g : 7) << x << " " << mask;
            EXPECT_EQ(p.b, mask & 4 ? expected.b : 7) << x << " " << mask;
            EXPECT_EQ(p.a, mask & 8 ? expected.a : 7) << x << " " << mask;
        }
    }
}

// Whatever goes wrong, the picture is one white, opaque pixel, and the reader says why.
TEST_F(VOBmpFileTest, AFileThatCannotBeShownGivesOneWhitePixel) {
    // Compression 1 is the run-length form for 8-bit pixels, which the reader refuses.
    BmpFile rle;
    rle.bits = 8;
    rle.compression = 1;
    rle.palette = {0};
    struct Case {
        const char* what;
        // Puts the node in the state under test, writing the file first where the case needs one.
        // It is a std::function because several cases capture the fixture or the file above.
        std::function<void(VOBmpFile&)> setPath;
    } cases[] = {
        {"a missing file",
         [&](VOBmpFile& n) { setString(n, u"path", folder_.path().u16string() + u"/none.bmp"); }},
        {"a run-length file",
         [&](VOBmpFile& n) { setString(n, u"path", write("r.bmp", writeBmp(rle))); }},
        {"a file that is not a BMP file",
         [&](VOBmpFile& n) { setString(n, u"path", write("t.txt", Bytes(100, 'x'))); }},
        {"a 32-bit file cut short",
         [&](VOBmpFile& n) {
             BmpFile f;
             f.bits = 32;
             Bytes b = writeBmp(f);
             // One byte short at the end: the headers are whole and the pixel data is not.
             b.pop_back();
             setString(n, u"path", write("s.bmp", b));
         }},
        {"no path", [](VOBmpFile&) {}},
        {"a path that is not a string", [](VOBmpFile& n) { setInteger(n, u"path", 1); }},
    };
    for (const Case& c : cases) {
        VOBmpFile node(u"bmp");
        c.setPath(node);
        Picture* picture = nullptr;
        const std::string out = capturedStdout([&] { picture = node.getPicture(0, nullptr); });
        ASSERT_NE(picture, nullptr) << c.what;
        EXPECT_EQ(picture->getWidth(), 1u) << c.what;
        EXPECT_EQ(picture->getHeight(), 1u) << c.what;
        EXPECT_EQ(pixelOf(*picture, 0, 0), kWhite) << c.what;
        // Column 1 is already outside, so the white does not spread beyond the single pixel.
        EXPECT_EQ(pixelOf(*picture, 1, 0), kNothing) << c.what;
        EXPECT_TRUE(onlyReaderLinesWithAnError(out)) << c.what << ": " << out;
    }
}

TEST_F(VOBmpFileTest, KeepsItsPictureUntilCleanup) {
    const std::u16string first = write("first.bmp", file24(2, 2, 0x0000FF));
    const std::u16string second = write("second.bmp", file24(1, 1, 0x00FF00));
    VOBmpFile node(u"bmp");
    node.cleanup();
    EXPECT_FALSE(node.needsCleanup()) << "cleanup with nothing held clears the flag";
    setString(node, u"path", first);
    Picture* picture = node.getPicture(0, nullptr);
    EXPECT_TRUE(node.needsCleanup());
    // Cleared by hand so that the next call would be seen setting it again; handing out the held
    // picture must not.
    node.setNeedsCleanup(false);
    // The time differs from the first call's, but while a picture is held the same one is
    // returned.
    EXPECT_EQ(node.getPicture(12.5, nullptr), picture);
    EXPECT_FALSE(node.needsCleanup()) << "the held picture again sets nothing";

    node.releasePicture(picture);  // does nothing: the node keeps it
    // Both the parameter and the file behind the old path change here, and neither may reach the
    // held picture: it stays 2 x 2 and blue.
    setString(node, u"path", second);
    write("first.bmp", file24(2, 2, 0xFF0000));
    EXPECT_EQ(node.getPicture(0, nullptr), picture);
    EXPECT_EQ(pixelOf(*picture, 1, 1), (Rgba{0, 0, 255, 255})) << "decoded once, when built";

    node.cleanup();
    EXPECT_FALSE(node.needsCleanup());
    // With nothing held, the path is read afresh, and the node now shows the 1 x 1 green file set
    // before the cleanup.
    Picture* next = node.getPicture(0, nullptr);
    EXPECT_TRUE(node.needsCleanup());
    EXPECT_EQ(next->getWidth(), 1u);
    EXPECT_EQ(pixelOf(*next, 0, 0), (Rgba{0, 255, 0, 255}));
}

TEST_F(VOBmpFileTest, TheFileIsReadAgainAfterCleanup) {
    const std::u16string path = write("a.bmp", file24(1, 1, 0x0000FF));
    VOBmpFile node(u"bmp");
    setString(node, u"path", path);
    EXPECT_EQ(pixelOf(*node.getPicture(0, nullptr), 0, 0), (Rgba{0, 0, 255, 255}));
    // The file is overwritten while the node still holds the old picture. Both versions are 58
    // bytes long, 54 of headers and one row of 3 padded to 4, so the size does not give the change
    // away.
    write("a.bmp", file24(1, 1, 0xFF0000));
    node.cleanup();
    EXPECT_EQ(pixelOf(*node.getPicture(0, nullptr), 0, 0), (Rgba{255, 0, 0, 255}));
}

TEST_F(VOBmpFileTest, ARelativePathIsExpandedByTheGraph) {
    write("rel.bmp", file24(2, 3, 0x808080));
    // The graph is given the test's folder, against which the bare name rel.bmp is expanded. The 2
    // x 3 size shows the file was found, since a path that failed would give 1 x 1.
    TestGraph graph(folder_.path().u16string());
    VOBmpFile& node = graph.add<VOBmpFile>(u"bmp");
    setString(node, u"path", u"rel.bmp");
    const Picture& picture = *node.getPicture(0, nullptr);
    EXPECT_EQ(picture.getWidth(), 2u);
    EXPECT_EQ(picture.getHeight(), 3u);
}

// Runs a block with the working folder changed, and changes it back.
class WorkingFolder {
public:
    // The current folder is saved in the initializer list, before the body moves away from it. The
    // working folder belongs to the whole process, so other threads see the change as well.
    explicit WorkingFolder(const std::filesystem::path& path)
        : old_(std::filesystem::current_path()) {
        std::filesystem::current_path(path);
    }
    ~WorkingFolder() { std::filesystem::current_path(old_); }
    // A copy would change the folder back a second time, at a moment of its own.
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

private:
    std::filesystem::path old_;
};

TEST_F(VOBmpFileTest, PathCheck) {
    // The paths are kept in named strings because the cases below hold bare pointers into them,
    // which must stay valid until the loop ends.
    const std::u16string good = write("good.bmp", file24(2, 2, 0));
    BmpFile rleFile;
    rleFile.compression = 1;
    rleFile.bits = 8;
    rleFile.palette = {0};
    const std::u16string rle = write("rle.bmp", writeBmp(rleFile));
    const std::u16string text = write("text.bmp", Bytes(64, 'a'));
    const std::u16string missing = folder_.path().u16string() + u"/missing.bmp";
    // A false answer comes in two kinds: a file that was tried and refused prints the reader's
    // lines, while a record with another name, type or no text is turned down silently. Names must
    // match exactly, case included; name Path points at a missing file and still prints nothing,
    // so the name is judged before the file is tried.
    struct Case {
        const char* what;
        const char16_t* name;
        int32_t type;
        const char16_t* value;
        bool expected;
        bool prints;  // the file was read and refused
    } cases[] = {
        {"a good file", u"path", ZEPH_TYPE_STRING, good.c_str(), true, false},
        {"a missing file", u"path", ZEPH_TYPE_STRING, missing.c_str(), false, true},
        {"a run-length file", u"path", ZEPH_TYPE_STRING, rle.c_str(), false, true},
        {"not a BMP file", u"path", ZEPH_TYPE_STRING, text.c_str(), false, true},
        {"an empty path", u"path", ZEPH_TYPE_STRING, u"", false, true},
        {"name Path", u"Path", ZEPH_TYPE_STRING, missing.c_str(), false, false},
        {"name PATH", u"PATH", ZEPH_TYPE_STRING, good.c_str(), false, false},
        {"name pat", u"pat", ZEPH_TYPE_STRING, good.c_str(), false, false},
        {"name paths", u"paths", ZEPH_TYPE_STRING, good.c_str(), false, false},
        {"empty name", u"", ZEPH_TYPE_STRING, good.c_str(), false, false},
        {"no name", nullptr, ZEPH_TYPE_STRING, good.c_str(), false, false},
        {"a reference", u"path", ZEPH_TYPE_REFERENCE, good.c_str(), false, false},
        {"no value", u"path", ZEPH_TYPE_NONE, good.c_str(), false, false},
        {"a string without text", u"path", ZEPH_TYPE_STRING, nullptr, false, false},
    };
    for (const Case& c : cases) {
        const _ZEPHParameter p{c.name, c.type, {.text = c.value}, 0, 0};
        // Starts at the wrong answer, so the comparison passes only if the check's own result
        // arrives.
        bool result = !c.expected;
        const std::string out = capturedStdout([&] { result = bmpPathCheck(p); });
        EXPECT_EQ(result, c.expected) << c.what;
        if (c.prints) {
            EXPECT_TRUE(onlyReaderLinesWithAnError(out)) << c.what << ": " << out;
        } else {
            EXPECT_EQ(out, "") << c.what;
        }
    }
    // Kept out of the table because its cases fill only the text member of the value, and this one
    // needs the integer.
    const _ZEPHParameter integer{u"path", ZEPH_TYPE_INTEGER, {.integer = 1}, 0, 0};
    EXPECT_FALSE(bmpPathCheck(integer));
}

// The check reads the value as it stands: a relative name is taken from the working folder, not
// from any graph's folder.
TEST_F(VOBmpFileTest, PathCheckDoesNotExpandThePath) {
    write("here.bmp", file24(1, 1, 0));
    const _ZEPHParameter p{u"path", ZEPH_TYPE_STRING, {.text = u"here.bmp"}, 0, 0};
    {
        // The block limits the change of folder: the same record that passes here must fail below,
        // with only the working folder different.
        WorkingFolder inside(folder_.path());
        EXPECT_TRUE(bmpPathCheck(p));
    }
    TempFolder elsewhere;
    // Declared after elsewhere and so destroyed before it: the process has left the temporary
    // folder by the time that object goes.
    WorkingFolder outside(elsewhere.path());
    // The capture keeps the reader's error lines out of the test's own output.
    capturedStdout([&] { EXPECT_FALSE(bmpPathCheck(p)); });
}

#ifndef _WIN32
// Only regular files are opened: a named pipe would keep the open waiting for a writer for
// ever, and a device or a folder is no picture. Each gives the one white pixel at once, and the
// check refuses it.
TEST_F(VOBmpFileTest, OnlyRegularFilesAreOpened) {
    const std::string fifo = (folder_.path() / "pipe.bmp").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A pipe nobody writes to, a folder, a device that never runs out of bytes and one that gives
    // none. Opening the first or reading the third to its end would never finish, so a failure
    // there shows as a hanging test.
    const std::u16string paths[] = {std::filesystem::path(fifo).u16string(),
                                    folder_.path().u16string(), u"/dev/zero", u"/dev/null"};
    for (const std::u16string& path : paths) {
        VOBmpFile node(u"bmp");
        setString(node, u"path", path);
        Picture* picture = nullptr;
        const std::string out = capturedStdout([&] { picture = node.getPicture(0, nullptr); });
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->getWidth(), 1u);
        EXPECT_EQ(pixelOf(*picture, 0, 0), kWhite);
        EXPECT_TRUE(onlyReaderLinesWithAnError(out)) << out;
        const _ZEPHParameter p{u"path", ZEPH_TYPE_STRING, {.text = path.c_str()}, 0, 0};
        capturedStdout([&] { EXPECT_FALSE(bmpPathCheck(p)); });
    }
}

// A file swapped for a named pipe between two builds of the picture does not hang the node.
TEST_F(VOBmpFileTest, AFileSwappedForAPipeAfterCleanupGivesOneWhitePixel) {
    const std::u16string path = write("swap.bmp", file24(2, 1, 0x0000FF));
    VOBmpFile node(u"bmp");
    setString(node, u"path", path);
    // A width of 2 shows that the real file was read, as the white picture expected after the swap
    // is 1 wide.
    EXPECT_EQ(node.getPicture(0, nullptr)->getWidth(), 2u);
    const std::filesystem::path file(path);
    // Removed first because mkfifo fails if the name already exists.
    std::filesystem::remove(file);
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    // Only after the cleanup does getPicture go back to the path, which by now names the pipe. The
    // kind of file must be judged at each build, not remembered from the first.
    node.cleanup();
    Picture* picture = nullptr;
    const std::string out = capturedStdout([&] { picture = node.getPicture(0, nullptr); });
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->getWidth(), 1u);
    EXPECT_TRUE(onlyReaderLinesWithAnError(out)) << out;
}
#endif

}  // namespace
