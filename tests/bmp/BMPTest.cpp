/*
 * Drives the BMP reader with files built in memory, through ReadFromMemory and ReadFromFile, and
 * checks the size, depth, pixels and printed lines that come back. A good file is usually
 * described by a BmpFile whose raw function gives the value stored at each pixel; writeBmp turns
 * it into bytes, and the test converts the same values to the colours it expects. Malformed files
 * are such bytes patched or cut, or a few literal ones, and one list of them serves both the
 * memory and the disk test. Tests share no reader or file, so their order does not matter.
 */
#include "bmp/BMP.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tests/bmp/BmpWriter.h"

namespace {

using movfx::BMP;
using namespace movfx::test;

// Equality covers alpha too, so a pixel with the right colour but a wrong alpha fails a check.
struct Rgba {
    uint8_t r, g, b, a;
    bool operator==(const Rgba&) const = default;
};

// The casts to int matter: a stream prints a uint8_t as a character, which would make a failure
// message unreadable.
std::ostream& operator<<(std::ostream& os, const Rgba& p) {
    return os << "(" << int(p.r) << ", " << int(p.g) << ", " << int(p.b) << ", " << int(p.a) << ")";
}

// PixelAt gives null outside the image. The odd colour {1, 2, 3, 4} stands for that case, so a
// missing pixel shows up as a failed comparison with a recognisable value instead of a crash on a
// null pointer.
Rgba at(const BMP& image, uint32_t x, uint32_t y) {
    const BMP::Pixel* p = image.PixelAt(x, y);
    return p != nullptr ? Rgba{p->red, p->green, p->blue, p->alpha} : Rgba{1, 2, 3, 4};
}

// Each cast keeps the low 8 bits, so anything above bit 23 is dropped: 0x102030 and 0xFF102030
// both give {16, 32, 48}. Callers with a 32-bit value can therefore pass it whole and give its top
// byte separately as alpha.
Rgba fromRgb(uint32_t rgb, uint8_t alpha = 255) {
    return {static_cast<uint8_t>(rgb >> 16), static_cast<uint8_t>(rgb >> 8),
            static_cast<uint8_t>(rgb), alpha};
}

// The reader as it is before any file, and after any failure.
void expectBlank(const BMP& image, const std::string& what) {
    EXPECT_EQ(image.TellWidth(), 1) << what;
    EXPECT_EQ(image.TellHeight(), 1) << what;
    EXPECT_EQ(image.TellBitDepth(), 24) << what;
    EXPECT_EQ(at(image, 0, 0), (Rgba{255, 255, 255, 255})) << what;
    // With (0, 0) present, the null neighbours to the right and below show that pixel access is
    // bounded to 1 x 1 too, not just the reported size.
    EXPECT_EQ(image.PixelAt(1, 0), nullptr) << what;
    EXPECT_EQ(image.PixelAt(0, 1), nullptr) << what;
}

bool read(BMP& image, const Bytes& bytes) {
    return image.ReadFromMemory(bytes.data(), bytes.size());
}

// A 2 × 2 24-bit file of four colours, the base of most malformed cases.
Bytes small24() {
    BmpFile f;
    f.width = 2;
    f.height = 2;
    // The factor runs from 1 to 4, giving 0x102030, 0x204060 in the top row and 0x306090, 0x4080C0
    // below. No channel carries into the next, as the largest is 0x30 * 4 = 0xC0, and four
    // different colours make a swapped row or column visible.
    f.raw = [](uint32_t x, uint32_t y) { return 0x102030u * (1 + x + 2 * y); };
    return writeBmp(f);
}

// Makes a 3 x 2 file with a grey table, entry i being i in each channel, and raw giving the index
// stored at each pixel. Rows are 3 bytes padded to 4, so the pixel data takes 8 bytes. Nothing
// here limits colors to 256 or checks the indices against the table, which the malformed cases
// rely on.
Bytes palette8(uint32_t colors, std::function<uint32_t(uint32_t, uint32_t)> raw) {
    BmpFile f;
    f.width = 3;
    f.height = 2;
    f.bits = 8;
    for (uint32_t i = 0; i < colors; ++i) {
        f.palette.push_back(0x010101u * i);
    }
    f.raw = std::move(raw);
    return writeBmp(f);
}

Bytes withBits(uint16_t bits, uint32_t compression = 0) {
    BmpFile f;
    f.width = 3;
    f.height = 2;
    f.bits = bits;
    f.compression = compression;
    if (bits <= 8) {
        // A full table of 2^bits entries keeps the colour table valid, so that a case fails on the
        // field it changes. At 1 bit it takes 8 bytes and at 4 bits 64, sizes the patches in
        // malformedFiles count on.
        f.palette.assign(size_t{1} << bits, 0x808080);
    }
    return writeBmp(f);
}

Bytes bitFields(std::vector<uint32_t> masks) {
    BmpFile f;
    f.width = 2;
    f.height = 2;
    f.bits = 16;
    f.compression = 3;
    f.masks = std::move(masks);
    // Pixels have all 16 bits set, so they give no reason for a refusal; the cases differ in their
    // masks.
    f.raw = [](uint32_t, uint32_t) { return 0xFFFFu; };
    return writeBmp(f);
}

// Works on a copy taken by value, as do cut, set32 and set16, so one good file can be the base of
// many cases and calls can be nested.
Bytes patched(Bytes b, const std::function<void(Bytes&)>& change) {
    change(b);
    return b;
}

Bytes cut(Bytes b, size_t length) {
    // A length above the current size makes the file longer, filled with zeros: the 70-byte
    // small24 file cut to 100 ends in 30 zero bytes.
    b.resize(length);
    return b;
}

Bytes set32(Bytes b, size_t at, uint32_t v) {
    put32(b, at, v);
    return b;
}

Bytes set16(Bytes b, size_t at, uint32_t v) {
    put16(b, at, v);
    return b;
}

TEST(BMP, IsOneWhitePixelOfDepth24UntilAFileIsRead) {
    expectBlank(BMP(), "new");
}

// Written out byte by byte, not by the test writer, so that the writer's row order is checked.
TEST(BMP, ReadsRowsBottomUpWithTheirPadding) {
    // The size field is 54 bytes of headers plus two rows of 12, 78 in all. The padding is 0xEE
    // rather than 0, so a reader that took padding for pixels would give a visibly wrong colour.
    const Bytes file = {
        'B', 'M', 78, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,    // file header
        40, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0,  // size, 3 x 2, 1 plane, 24
        0, 0, 0, 0, 24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
        // stored first: the bottom row, blue green red per pixel, 3 bytes of padding
        0, 0, 255, 0, 255, 0, 255, 0, 0, 0xEE, 0xEE, 0xEE,
        // then the top row
        1, 2, 3, 4, 5, 6, 7, 8, 9, 0xEE, 0xEE, 0xEE};
    BMP image;
    ASSERT_TRUE(read(image, file));
    EXPECT_EQ(image.TellWidth(), 3);
    EXPECT_EQ(image.TellHeight(), 2);
    EXPECT_EQ(image.TellBitDepth(), 24);
    EXPECT_EQ(at(image, 0, 0), (Rgba{3, 2, 1, 255}));
    EXPECT_EQ(at(image, 1, 0), (Rgba{6, 5, 4, 255}));
    EXPECT_EQ(at(image, 2, 0), (Rgba{9, 8, 7, 255}));
    EXPECT_EQ(at(image, 0, 1), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(at(image, 1, 1), (Rgba{0, 255, 0, 255}));
    EXPECT_EQ(at(image, 2, 1), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(image.PixelAt(3, 0), nullptr);
    EXPECT_EQ(image.PixelAt(0, 2), nullptr);
}

// Every accepted depth at every width from 1 to 33, which gives every row padding at every depth,
// over several rows with different pixels.
TEST(BMP, ReadsEveryDepthAtEveryPadding) {
    // 16-bit pixels here have each 5-bit channel full or empty (0 or 255), in every mix.
    for (uint16_t bits : {1, 4, 8, 16, 24, 32}) {
        // Rows are padded to 4 bytes, so at 1 bit a row fills up at 32 pixels; width 33 is the
        // first that needs a second group of 4 bytes.
        for (int32_t width = 1; width <= 33; ++width) {
            BmpFile f;
            f.width = width;
            f.height = 3;
            f.bits = bits;
            const uint32_t colors = bits <= 8 ? 1u << bits : 0;
            for (uint32_t i = 0; i < colors; ++i) {
                // An odd factor keeps the low 24 bits different for different i, so no two entries
                // share a colour and a wrong index cannot pass unnoticed.
                f.palette.push_back((i * 0x9E3779B1u) & 0xFFFFFF);
            }
            // Gives the stored value of a pixel, both to the writer and to the check below, so it
            // must depend on x and y alone. The unsigned product may wrap, which is well defined.
            // At (0, 0) n is 0x05B05B03; at 16 bits mix is then 3, the pixel 0x03FF and the
            // expected colour {0, 255, 255}.
            f.raw = [&](uint32_t x, uint32_t y) {
                const uint32_t n = (x * 7 + y * 13 + 5) * 0x01234567u;
                if (bits == 16) {
                    const uint32_t mix = n % 8;
                    return (mix & 4 ? 0x7C00u : 0) | (mix & 2 ? 0x03E0u : 0) |
                           (mix & 1 ? 0x1Fu : 0);
                }
                return colors != 0 ? n % colors : bits == 24 ? n & 0xFFFFFF : n;
            };
            BMP image;
            const std::string what = std::to_string(bits) + " bits, width " + std::to_string(width);
            ASSERT_TRUE(read(image, writeBmp(f))) << what;
            // The size is asserted before the pixel loop, so a wrong size stops the test with one
            // message.
            ASSERT_EQ(image.TellWidth(), width) << what;
            ASSERT_EQ(image.TellHeight(), 3) << what;
            EXPECT_EQ(image.TellBitDepth(), bits) << what;
            for (uint32_t y = 0; y < 3; ++y) {
                for (uint32_t x = 0; x < static_cast<uint32_t>(width); ++x) {
                    const uint32_t v = f.raw(x, y);
                    Rgba expected = colors != 0  ? fromRgb(f.palette[v])
                                    : bits == 32 ? fromRgb(v, static_cast<uint8_t>(v >> 24))
                                                 : fromRgb(v);
                    if (bits == 16) {
                        // Channels are either empty or full here, so the expected value needs no
                        // scaling rule; the values in between are checked in SixteenBitPixels.
                        expected = {uint8_t(v & 0x7C00 ? 255 : 0), uint8_t(v & 0x03E0 ? 255 : 0),
                                    uint8_t(v & 0x1F ? 255 : 0), 255};
                    }
                    ASSERT_EQ(at(image, x, y), expected) << what << " at " << x << ", " << y;
                }
            }
        }
    }
}

TEST(BMP, SixteenBitPixels) {
    // The two layouts differ in green, which has 5 bits in one and 6 in the other, and in red,
    // which moves up by one bit.
    const std::vector<uint32_t> none, m555 = {0x7C00, 0x03E0, 0x001F},
                                      m565 = {0xF800, 0x07E0, 0x001F};
    // A channel is scaled by its own maximum and rounded to the nearest: 16 of 31 gives 131.6, so
    // 132, and 3 of 31 gives 24.7, so 25, where repeating the top bits would give 24. The lowest
    // of 6 green bits gives 255 / 63, so 4. In the last case 0x7C00 is full red as 5-5-5 but would
    // be a mix of red and green under the masks in the header.
    struct Case {
        const char* what;
        uint32_t compression;         // 0: 5-5-5 whatever the masks; 3: bit fields
        std::vector<uint32_t> masks;  // written after or into the header
        uint32_t headerSize;
        uint32_t word;
        Rgba expected;
    } cases[] = {
        {"5-5-5 white", 0, none, 40, 0x7FFF, {255, 255, 255, 255}},
        {"5-5-5 red", 0, none, 40, 0x7C00, {255, 0, 0, 255}},
        {"5-5-5 green", 0, none, 40, 0x03E0, {0, 255, 0, 255}},
        {"5-5-5 blue", 0, none, 40, 0x001F, {0, 0, 255, 255}},
        {"5-5-5 top bit unused", 0, none, 40, 0x8000, {0, 0, 0, 255}},
        {"5-5-5 half grey", 0, none, 40, 0x4210, {132, 132, 132, 255}},
        {"5-5-5 steps", 0, none, 40, (1 << 10) | (2 << 5) | 3, {8, 16, 25, 255}},
        {"5-5-5 in bit fields", 3, m555, 40, 0x7C00, {255, 0, 0, 255}},
        {"5-6-5 white", 3, m565, 40, 0xFFFF, {255, 255, 255, 255}},
        {"5-6-5 red", 3, m565, 40, 0xF800, {255, 0, 0, 255}},
        {"5-6-5 green", 3, m565, 40, 0x07E0, {0, 255, 0, 255}},
        {"5-6-5 lowest green", 3, m565, 40, 0x0020, {0, 4, 0, 255}},
        {"5-6-5 blue", 3, m565, 40, 0x001F, {0, 0, 255, 255}},
        {"5-6-5 in a 108-byte header", 3, m565, 108, 0x07E0, {0, 255, 0, 255}},
        {"5-6-5 in a 124-byte header", 3, m565, 124, 0xF800, {255, 0, 0, 255}},
        {"masks in a 108-byte header without bit fields are not used",
         0,
         m565,
         108,
         0x7C00,
         {255, 0, 0, 255}},
    };
    for (const Case& c : cases) {
        BmpFile f;
        f.width = 3;  // rows of 6 bytes and 2 of padding
        f.height = 2;
        f.bits = 16;
        f.headerSize = c.headerSize;
        f.masks = c.masks;
        f.compression = c.compression;
        // The word sits in the middle of the bottom row and the other pixels are 0. The black left
        // neighbour checked below shows that the word was read from its own two bytes.
        f.raw = [&](uint32_t x, uint32_t y) { return x == 1 && y == 1 ? c.word : 0u; };
        BMP image;
        ASSERT_TRUE(read(image, writeBmp(f))) << c.what;
        EXPECT_EQ(image.TellBitDepth(), 16) << c.what;
        EXPECT_EQ(at(image, 1, 1), c.expected) << c.what;
        EXPECT_EQ(at(image, 0, 1), (Rgba{0, 0, 0, 255})) << c.what;
    }
}

TEST(BMP, ThirtyTwoBitAlphaZeroStaysZero) {
    BmpFile f;
    f.width = 3;
    f.height = 3;
    f.bits = 32;
    // The top byte of each value is 0, and x + y is at most 4, so it stays within blue. An alpha
    // of 0 has to come through as stored and not be turned into 255, the value given at depths
    // without alpha.
    f.raw = [](uint32_t x, uint32_t y) { return 0x00102030u + x + y; };
    BMP image;
    ASSERT_TRUE(read(image, writeBmp(f)));
    for (uint32_t y = 0; y < 3; ++y) {
        for (uint32_t x = 0; x < 3; ++x) {
            EXPECT_EQ(at(image, x, y), fromRgb(0x102030 + x + y, 0));
        }
    }
}

TEST(BMP, ColourTables) {
    // The longer headers move the table: it starts at 14 + headerSize, so at 54 after 40 bytes and
    // at 66 after 52. A reader with a fixed table position would take header bytes for colours.
    struct Case {
        const char* what;
        uint16_t bits;
        uint32_t colors;     // entries written
        // Signed and 64 bits wide so that -1 can mean "leave the field alone" next to any 32-bit
        // count.
        int64_t countField;  // -1: as written
        uint32_t headerSize;
    } cases[] = {
        {"1-bit, full table", 1, 2, -1, 40},
        {"4-bit, 5 entries", 4, 5, -1, 40},
        {"8-bit, 3 entries", 8, 3, -1, 40},
        {"8-bit, count 0 means all 256", 8, 256, 0, 40},
        {"4-bit, count 0 means all 16", 4, 16, 0, 40},
        {"8-bit after a 52-byte header", 8, 7, -1, 52},
        {"8-bit after a 56-byte header", 8, 7, -1, 56},
        {"8-bit after a 108-byte header", 8, 7, -1, 108},
        {"4-bit after a 124-byte header", 4, 7, -1, 124},
    };
    for (const Case& c : cases) {
        BmpFile f;
        f.width = 5;
        f.height = 2;
        f.bits = c.bits;
        f.headerSize = c.headerSize;
        for (uint32_t i = 0; i < c.colors; ++i) {
            // The product is taken before the mask, which cuts it to 24 bits: entry 255 is
            // 0x11223300, stored as 0x223300.
            f.palette.push_back(0x112233u * (i + 1) & 0xFFFFFF);
        }
        // The remainder keeps the index inside a short table: with 5 entries the last pixel of the
        // second row is (4 + 3) % 5 = 2.
        f.raw = [&](uint32_t x, uint32_t y) { return (x + 3 * y) % c.colors; };
        Bytes bytes = writeBmp(f);
        if (c.countField >= 0) {
            // Offset 46 holds the number of colours. It is overwritten after writing, so the table
            // keeps its entries while the field says 0.
            put32(bytes, 46, static_cast<uint32_t>(c.countField));
        }
        BMP image;
        ASSERT_TRUE(read(image, bytes)) << c.what;
        for (uint32_t y = 0; y < 2; ++y) {
            for (uint32_t x = 0; x < 5; ++x) {
                EXPECT_EQ(at(image, x, y), fromRgb(f.palette[f.raw(x, y)])) << c.what;
            }
        }
    }
}

TEST(BMP, AWrongSizeFieldIsAWarningOnly) {
    // Offset 2 is the file size, really 70 bytes here. The pixels still have to decode, and the
    // mismatch gives a single warning line.
    const Bytes file = set32(small24(), 2, 12345);
    BMP image;
    bool ok = false;
    const std::string out = capturedStdout([&] { ok = read(image, file); });
    EXPECT_TRUE(ok);
    EXPECT_EQ(image.TellWidth(), 2);
    EXPECT_EQ(at(image, 1, 1), fromRgb(0x102030 * 4));
    EXPECT_TRUE(startsWith(out, "EasyBMP Warning: ")) << out;
    EXPECT_EQ(linesOf(out).size(), 1u) << out;
}

TEST(BMP, AGoodFilePrintsNothing) {
    BMP image;
    const std::string out = capturedStdout([&] { EXPECT_TRUE(read(image, small24())); });
    EXPECT_EQ(out, "");
}

// The text in what names the case in failure messages; bytes is the whole file.
struct Malformed {
    std::string what;
    Bytes bytes;
};

// The sizes are chosen around arithmetic limits, with 4 bytes per decoded pixel. 65536 x 65536
// needs 2^34 bytes, which is 0 in 32 bits, and 2^30 x 4 has 2^32 pixels, also 0, though a row
// takes only 2^27 bytes in the file. 16384 x 16385 is 65536 bytes over 2^30.
std::vector<Malformed> malformedFiles() {
    const Bytes good = small24();  // 54 bytes of headers, rows of 8 bytes: 70 bytes
    // Four entries take bytes 54 to 69 and the pixels start at 70, so an offset of 54 + 8 points
    // into the table at its third entry.
    const Bytes p8 = palette8(4, [](uint32_t x, uint32_t) { return x; });  // table at 54
    // Two entries and two rows of 4 bytes make 70 bytes in all, so a count of 256, stated or
    // implied by 0, asks for 1024 table bytes that are not there.
    const Bytes p8Short = palette8(2, [](uint32_t, uint32_t) { return 0u; });
    // The bad 8-bit index is in the last pixel of the top row, which is stored last, so the blank
    // image is required even when every earlier pixel was good. Among the masks, 0x7E00 and 0x03E0
    // share just bit 0x0200, and 0x0015 is 10101 in binary, so it has gaps. The cut at 60 falls
    // inside the second mask, which takes bytes 58 to 61.
    std::vector<Malformed> cases = {
        {"an empty file", {}},
        {"one byte", {'B'}},
        {"cut inside the file header", cut(good, 10)},
        {"cut before the header size", cut(good, 16)},
        {"cut inside the information header", cut(good, 30)},
        {"cut just before the pixel data", cut(good, 53)},
        {"a 124-byte header in a shorter file", set32(cut(good, 100), 14, 124)},
        {"signature BA", set16(good, 0, 'B' | ('A' << 8))},
        {"signature MB", set16(good, 0, 'M' | ('B' << 8))},
        {"a PNG signature", {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 0x0D}},
        {"plain text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'}},
        {"header size 0", set32(good, 14, 0)},
        {"header size 12", set32(good, 14, 12)},
        {"header size 39", set32(good, 14, 39)},
        {"header size 64", set32(good, 14, 64)},
        {"header size 0xFFFFFFFF", set32(good, 14, 0xFFFFFFFF)},
        {"pixel offset one past the end", set32(good, 10, 71)},
        {"pixel offset 0xFFFFFFFF", set32(good, 10, 0xFFFFFFFF)},
        {"pixel offset 0", set32(good, 10, 0)},
        {"pixel offset inside the headers", set32(good, 10, 30)},
        {"pixel offset inside the colour table", set32(p8, 10, 54 + 8)},
        {"width 0", set32(good, 18, 0)},
        {"width -1", set32(good, 18, 0xFFFFFFFF)},
        {"width INT32_MIN", set32(good, 18, 0x80000000)},
        {"height 0", set32(good, 22, 0)},
        {"height -2 (top-down)", set32(good, 22, static_cast<uint32_t>(-2))},
        {"height INT32_MIN", set32(good, 22, 0x80000000)},
        {"huge width and height", set32(set32(good, 18, 0x7FFFFFFF), 22, 0x7FFFFFFF)},
        {"65536 x 65536 at 32 bits (wraps to 0 in 32 bits)",
         set16(set32(set32(good, 18, 65536), 22, 65536), 28, 32)},
        {"2^30 x 4 at 1 bit", set16(set32(set32(good, 18, 1u << 30), 22, 4), 28, 1)},
        {"just over 1 GiB decoded", set32(set32(good, 18, 16384), 22, 16385)},
        {"planes 0", set16(good, 26, 0)},
        {"planes 2", set16(good, 26, 2)},
        {"depth 0", set16(good, 28, 0)},
        {"depth 2", set16(good, 28, 2)},
        {"depth 15", set16(good, 28, 15)},
        {"depth 48", set16(good, 28, 48)},
        {"depth 64", set16(good, 28, 64)},
        {"run-length 8-bit compression", withBits(8, 1)},
        {"run-length 4-bit compression", withBits(4, 2)},
        {"bit fields at 24 bits", withBits(24, 3)},
        {"bit fields at 32 bits", withBits(32, 3)},
        {"bit fields at 8 bits", withBits(8, 3)},
        {"compression 4", withBits(24, 4)},
        {"compression 5", withBits(24, 5)},
        {"compression 6", withBits(32, 6)},
        {"compression 0xFFFFFFFF", withBits(24, 0xFFFFFFFF)},
        {"3 colours at 1 bit", set32(withBits(1), 46, 3)},
        {"17 colours at 4 bits", set32(withBits(4), 46, 17)},
        {"257 colours at 8 bits", set32(withBits(8), 46, 257)},
        {"0xFFFFFFFF colours at 8 bits", set32(withBits(8), 46, 0xFFFFFFFF)},
        {"257 colours at 8 bits, all of them in the file",
         palette8(257, [](uint32_t, uint32_t) { return 0u; })},
        {"a colour table past the end of the file", set32(p8Short, 46, 256)},
        {"a full table implied by count 0, past the end", set32(p8Short, 46, 0)},
        {"colour index past an 8-bit table",
         palette8(2, [](uint32_t x, uint32_t y) { return x == 2 && y == 0 ? 2u : 1u; })},
        {"colour index past a 1-bit table of one entry",
         patched(withBits(1),
                 [](Bytes& b) {
                     put32(b, 46, 1);
                     put32(b, 10, 54 + 4);
                     // Removes the second table entry, bytes 58 to 61, which brings the pixels to
                     // 58, where the offset field now points. The index has to be set after this,
                     // or it would be erased with the entry.
                     b.erase(b.begin() + 58, b.begin() + 62);
                     b[58] = 0x80;  // bottom row, first pixel: index 1
                 })},
        {"colour index past a 4-bit table",
         patched(withBits(4),
                 [](Bytes& b) {
                     // The 16 entries stay in the file and only the count drops to 3, so index 15
                     // has to be checked against the count. The pixels start at 54 + 64, two to a
                     // byte, and the third is the high half of the second byte.
                     put32(b, 46, 3);
                     b[54 + 64 + 1] = 0xF0;  // bottom row, third pixel: index 15
                 })},
        {"a zero red mask", bitFields({0, 0x03E0, 0x001F})},
        {"a zero blue mask", bitFields({0x7C00, 0x03E0, 0})},
        {"overlapping red and green masks", bitFields({0x7E00, 0x03E0, 0x001F})},
        {"overlapping green and blue masks", bitFields({0x7C00, 0x03F0, 0x001F})},
        {"overlapping red and blue masks", bitFields({0x7C00, 0x03E0, 0x3C00})},
        {"the same mask three times", bitFields({0x001F, 0x001F, 0x001F})},
        {"a mask with a gap", bitFields({0x7C00, 0x03E0, 0x0015})},
        {"a mask beyond 16 bits", bitFields({0x1F0000, 0x03E0, 0x001F})},
        {"cut inside the masks", cut(bitFields({0xF800, 0x07E0, 0x001F}), 60)},
        {"rows cut short by one byte", cut(good, good.size() - 1)},
        {"no pixel data at all", cut(good, 54)},
        {"1-bit rows cut short", patched(withBits(1), [](Bytes& b) { b.pop_back(); })},
    };
    // A real run-length 8-bit file: 3 x 2, each row one run, then end of row and of bitmap.
    Bytes rle = palette8(4, [](uint32_t, uint32_t) { return 1u; });
    // Drops the plain rows and keeps the headers and the four-entry table, so the runs start at
    // 70, where the pixel offset already points.
    rle.resize(54 + 16);
    // These 8 bytes are as long as two plain rows of 4, and each value is below 4, so as plain
    // indices they would decode without complaint. The compression field set below is what marks
    // the file as run-length.
    for (uint8_t byte : {3, 1, 0, 0, 3, 2, 0, 1}) {
        rle.push_back(byte);
    }
    put32(rle, 2, static_cast<uint32_t>(rle.size()));
    put32(rle, 30, 1);
    put32(rle, 34, 8);
    cases.push_back({"a run-length file", rle});
    return cases;
}

// Each malformed file is refused with an error line and leaves the blank image, even after a
// good file was read into the same reader.
TEST(BMP, RefusesMalformedFiles) {
    for (const Malformed& c : malformedFiles()) {
        BMP image;
        // Fills the reader with a 3 x 2 image first; without it the blank check would pass even if
        // a failed read left the old image in place.
        ASSERT_TRUE(read(image, palette8(4, [](uint32_t x, uint32_t) { return x; })));
        // Starts as true so that the check fails unless the read itself returns false.
        bool ok = true;
        const std::string out = capturedStdout([&] { ok = read(image, c.bytes); });
        EXPECT_FALSE(ok) << c.what;
        expectBlank(image, c.what);
        EXPECT_TRUE(onlyReaderLinesWithAnError(out)) << c.what << ": " << out;
    }
}

TEST(BMP, RefusesMalformedFilesFromDisk) {
    TempFolder folder;
    int n = 0;
    for (const Malformed& c : malformedFiles()) {
        // The counter gives each case its own file name in the shared folder.
        const std::u16string path = folder.write("case" + std::to_string(n++) + ".bmp", c.bytes);
        BMP image;
        bool ok = true;
        const std::string out = capturedStdout([&] { ok = image.ReadFromFile(path); });
        EXPECT_FALSE(ok) << c.what;
        expectBlank(image, c.what);
        EXPECT_TRUE(onlyReaderLinesWithAnError(out)) << c.what << ": " << out;
    }
}

// The size limit is tested before the pixel data: exactly 1 GiB decoded is still allowed (and
// then refused only because the data is missing), one row more is over the limit.
TEST(BMP, TheDecodedImageIsAtMostOneGiB) {
    // 16384 x 16384 x 4 bytes is exactly 2^30. Both files hold just 16 bytes of pixels, so both
    // reads fail, and the message tells which check refused them.
    const Bytes atLimit = set16(set32(set32(small24(), 18, 16384), 22, 16384), 28, 32);
    const Bytes overLimit = set32(atLimit, 22, 16385);
    BMP image;
    // This string hides the helper at() for the rest of the test.
    const std::string at = capturedStdout([&] { EXPECT_FALSE(read(image, atLimit)); });
    const std::string over = capturedStdout([&] { EXPECT_FALSE(read(image, overLimit)); });
    EXPECT_NE(at.find("cut short"), std::string::npos) << at;
    EXPECT_NE(over.find("larger than 1 GiB"), std::string::npos) << over;
}

TEST(BMP, ReadsFromDisk) {
    TempFolder folder;
    // A name beyond ASCII goes through the UTF-8 file name.
    const std::u16string path = folder.write("caf\xc3\xa9.bmp", small24());
    // The name is given as UTF-8, where the accented letter takes two bytes, and comes back as
    // UTF-16, where it takes one unit, so the name is 8 units long.
    ASSERT_EQ(path.substr(path.size() - 8), u"caf\u00e9.bmp");
    BMP image;
    ASSERT_TRUE(image.ReadFromFile(path));
    EXPECT_EQ(image.TellWidth(), 2);
    EXPECT_EQ(at(image, 0, 0), fromRgb(0x102030));
    EXPECT_EQ(at(image, 1, 1), fromRgb(0x102030 * 4));
}

TEST(BMP, FilesThatCannotBeReadLeaveTheBlankImage) {
    TempFolder folder;
    const std::u16string folderPath = folder.path().u16string();
    // In the case with a zero unit, the part before the zero names a good file. A reader that
    // stopped at the zero would open it and succeed, so the whole path has to be refused.
    struct Case {
        const char* what;
        std::u16string path;
    } cases[] = {
        {"a missing file", folderPath + u"/missing.bmp"},
        {"an empty path", u""},
        {"a folder", folderPath},
        {"a path with a zero unit", folder.write("z.bmp", small24()) + std::u16string(1, u'\0')},
        {"a text file", folder.write("t.bmp", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'B', 'M', 'P'})},
    };
    for (const Case& c : cases) {
        BMP image;
        ASSERT_TRUE(image.ReadFromFile(folder.write("good.bmp", small24())));
        bool ok = true;
        const std::string out = capturedStdout([&] { ok = image.ReadFromFile(c.path); });
        EXPECT_FALSE(ok) << c.what;
        expectBlank(image, c.what);
        EXPECT_TRUE(onlyReaderLinesWithAnError(out)) << c.what << ": " << out;
    }
}

TEST(BMP, AnUnopenableFileIsNamedInOneLine) {
    BMP image;
    // The line feed in the name must come out as '?', or the message would break into two lines.
    const std::string out = capturedStdout([&] { image.ReadFromFile(u"/no/such/dir/a\nb.bmp"); });
    EXPECT_EQ(out, "EasyBMP Error: cannot open file /no/such/dir/a?b.bmp for reading.\n");
}

// Every control character of the path is shown as '?': C0, DEL and the C1 controls (U+009B
// alone starts a terminal's escape sequence); other characters stand as they are.
TEST(BMP, ControlCharactersOfAPathAreShownAsQuestionMarks) {
    // The literal is split after \x9b because a hex escape takes in each hex digit that follows,
    // and "31" would become part of it. U+0080 and U+009F are the two ends of the C1 range;
    // U+00A0, just past it, is kept and printed as UTF-8.
    const struct Case {
        std::u16string path;
        std::string shown;
    } cases[] = {
        {u"/no/\x1b[31mred.bmp", "/no/?[31mred.bmp"},
        {u"/no/a\rb\tc\x7f.bmp", "/no/a?b?c?.bmp"},
        {u"/no/\x9b"
         u"31m\x85\x80\x9f.bmp",
         "/no/?31m???.bmp"},
        {u"/no/\xa0\xe9\x65e5.bmp", "/no/\xC2\xA0\xC3\xA9\xE6\x97\xA5.bmp"},
    };
    for (const Case& c : cases) {
        BMP image;
        const std::string out = capturedStdout([&] { image.ReadFromFile(c.path); });
        EXPECT_EQ(out, "EasyBMP Error: cannot open file " + c.shown + " for reading.\n");
    }
}

TEST(BMP, NullMemoryIsAnEmptyFile) {
    BMP image;
    // The length of 5 must not be used when the pointer is null, as there are no bytes to read.
    const std::string out = capturedStdout([&] { EXPECT_FALSE(image.ReadFromMemory(nullptr, 5)); });
    expectBlank(image, "null");
    EXPECT_TRUE(onlyReaderLinesWithAnError(out)) << out;
}

}  // namespace
