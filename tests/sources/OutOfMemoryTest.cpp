// Short of memory the BMP file source answers no picture, never the blank one: memory running
// out says nothing of the file, and a later request with memory back shows the real image.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "bmp/BMP.h"
#include "framework/PixelPromise.h"
#include "sources/DecodedImageTable.h"
#include "sources/VOBmpFile.h"
#include "tests/bmp/BmpWriter.h"
#include "tests/sources/FailingAllocator.h"
#include "tests/support/TestNodes.h"

namespace {

using namespace movfx::test;

constexpr char kNoMemory[] = "EasyBMP Error: not enough memory to read the file.\n";

// 1024 × 1024 at one bit a pixel: 128 KiB of file, 4 MiB decoded.
Bytes oneBitFile() {
    BmpFile f;
    f.width = 1024;
    f.height = 1024;
    f.bits = 1;
    f.palette = {0x000000, 0x4080C0};
    f.raw = [](uint32_t x, uint32_t y) { return (x + y) % 2; };
    return writeBmp(f);
}

_ZEPHParameter pathRecord(const std::u16string& path) {
    return _ZEPHParameter{u"path", ZEPH_TYPE_STRING, {.text = path.c_str()}, 0, 0};
}

// Failing from 1 MiB up refuses the decoded image alone (the reader's other allocations are a
// row and a message); failing every request refuses the table's own records and the picture too.
struct Shortage {
    const char* what;
    size_t failFrom;
    const char* printed;
};
const Shortage kShortages[] = {
    {"the image's allocation fails", size_t{1} << 20, kNoMemory},
    // Not even a message can be made then.
    {"every allocation fails", 0, ""},
};

TEST(BmpOutOfMemory, TheNodeAnswersNoneThenTheImageWhenMemoryIsBack) {
    TempFolder folder;
    const std::u16string path = folder.write("big.bmp", oneBitFile());
    for (const Shortage& s : kShortages) {
        SCOPED_TRACE(s.what);
        VOBmpFile node(u"bmp");
        setString(node, u"path", path);
        const _ZEPHParameter record = pathRecord(path);
        Picture* picture = nullptr;
        bool checked = true;
        std::string out = capturedStdout([&] {
            FailingAllocations shortage(s.failFrom);
            picture = node.getPicture(0, nullptr);
        });
        EXPECT_EQ(picture, nullptr);
        EXPECT_EQ(out, s.printed);
        EXPECT_FALSE(node.needsCleanup()) << "nothing is held";
        EXPECT_EQ(movfx::DecodedImageTable::imagesHeld(), 0u) << "a failure is not remembered";
        out = capturedStdout([&] {
            FailingAllocations shortage(s.failFrom);
            checked = bmpPathCheck(record);
        });
        EXPECT_FALSE(checked);
        EXPECT_EQ(out, s.printed);

        out = capturedStdout([&] { picture = node.getPicture(0, nullptr); });
        EXPECT_EQ(out, "");
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->getWidth(), 1024u);
        EXPECT_EQ(picture->getHeight(), 1024u);
        EXPECT_EQ(pixelOf(*picture, 0, 0), (Rgba{0, 0, 0, 255}));
        EXPECT_EQ(pixelOf(*picture, 1023, 0), (Rgba{0x40, 0x80, 0xC0, 255}));
        EXPECT_TRUE(bmpPathCheck(record));
    }
}

// An image already decoded is shared without a large allocation, so a second node showing it
// still gets its picture while memory is short.
TEST(BmpOutOfMemory, ASharedImageNeedsNoNewDecoding) {
    TempFolder folder;
    const std::u16string path = folder.write("big.bmp", oneBitFile());
    VOBmpFile first(u"first");
    VOBmpFile second(u"second");
    setString(first, u"path", path);
    setString(second, u"path", path);
    const Picture* held = first.getPicture(0, nullptr);
    ASSERT_NE(held, nullptr);
    const Picture* picture = nullptr;
    {
        FailingAllocations shortage(size_t{1} << 20);
        picture = second.getPicture(0, nullptr);
    }
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(static_cast<const VOBmpFilePicture*>(picture)->pixels(),
              static_cast<const VOBmpFilePicture*>(held)->pixels());
    EXPECT_EQ(pixelOf(*picture, 1023, 0), (Rgba{0x40, 0x80, 0xC0, 255}));
}

// The reader tells a shortage apart from a bad file, and forgets it at the next read.
TEST(BmpOutOfMemory, TheReaderTellsAShortageFromABadFile) {
    const Bytes good = oneBitFile();
    const Bytes notBmp{'P', 'K', 3, 4};
    movfx::BMP image;
    std::string out = capturedStdout([&] {
        FailingAllocations shortage(size_t{1} << 20);
        EXPECT_FALSE(image.ReadFromMemory(good.data(), good.size()));
    });
    EXPECT_EQ(out, kNoMemory);
    EXPECT_TRUE(image.RanOutOfMemory());
    EXPECT_EQ(image.TellLines(), kNoMemory);
    EXPECT_EQ(image.TellWidth(), 1);
    EXPECT_EQ(image.TellHeight(), 1);

    out = capturedStdout([&] { EXPECT_FALSE(image.ReadFromMemory(notBmp.data(), notBmp.size())); });
    EXPECT_FALSE(image.RanOutOfMemory()) << "a bad file is the file's fault";
    EXPECT_EQ(image.TellLines(), out);

    EXPECT_TRUE(image.ReadFromMemory(good.data(), good.size()));
    EXPECT_FALSE(image.RanOutOfMemory());
    EXPECT_EQ(image.TellLines(), "");
    EXPECT_EQ(image.TellWidth(), 1024);
}

}  // namespace
