// The headers' parse a host asks before decoding says what a read of the file would say, prints
// nothing, and tells the size bound apart from a bad file.
#include <gtest/gtest.h>

#include <initializer_list>
#include <ostream>
#include <utility>

#include "bmp/BMP.h"
#include "tests/bmp/BmpWriter.h"

namespace movfx::test {
namespace {

// The file is a function, so its bytes are built when the test runs and not while the table is set
// up at program start.
struct HeadersCase {
    const char* name;
    std::function<Bytes()> file;
    bool tooLarge;
};

BmpFile sized(int32_t width, int32_t height, uint16_t bits = 24) {
    BmpFile f;
    f.width = width;
    f.height = height;
    f.bits = bits;
    return f;
}

BmpFile withBitFields(BmpFile f) {
    f.compression = 3;
    f.masks = {0xFF0000, 0xFF00, 0xFF};
    return f;
}

BmpFile withPalette(BmpFile f, std::vector<uint32_t> palette) {
    f.palette = std::move(palette);
    return f;
}

// The file written, then header fields (offset, value) set over it.
Bytes patched(const BmpFile& f, std::initializer_list<std::pair<size_t, uint32_t>> fields) {
    // The values go over the finished file, so its pixel data still fits the size first written
    // and not the patched one.
    Bytes bytes = writeBmp(f);
    for (const auto& [at, value] : fields) {
        put32(bytes, at, value);
    }
    return bytes;
}

const HeadersCase kHeadersCases[] = {
    {"good24", [] { return writeBmp(sized(3, 2)); }, false},
    {"topDown",
     [] {
         // Offset 22 is the height; -2 is stored as 0xFFFFFFFE.
         return patched(sized(3, 2), {{22, uint32_t(-2)}});
     },
     false},
    {"bitFields32", [] { return writeBmp(withBitFields(sized(1, 1, 32))); }, false},
    {"tableTooLarge",
     [] {
         // One bit can index two colours, so a table of three is too large.
         return writeBmp(withPalette(sized(1, 1, 1), {0, 0xFFFFFF, 0x123456}));
     },
     false},
    {"cutShort",
     [] {
         Bytes bytes = writeBmp(sized(8, 8));
         // Rows of 8 pixels take 24 bytes without padding, so the last 10 bytes removed are all
         // pixel data.
         bytes.resize(bytes.size() - 10);
         return bytes;
     },
     false},
    // 20000 x 20000 pixels pass the 1 GiB bound before the missing pixel data is noticed.
    {"pastTheBound",
     [] {
         // At 4 bytes per decoded pixel this is 1,600,000,000 bytes, against a bound of
         // 1,073,741,824.
         return patched(sized(1, 1), {{18, 20000}, {22, 20000}});
     },
     true},
};

// googletest calls this to show a parameter, so a failure gives the case's name and not the raw
// bytes of the struct.
void PrintTo(const HeadersCase& c, std::ostream* out) {
    *out << c.name;
}

class BmpHeadersTest : public testing::TestWithParam<HeadersCase> {};

TEST_P(BmpHeadersTest, SayWhatAReadSaysAndPrintNothing) {
    TempFolder folder;
    const std::u16string path = folder.write("a.bmp", GetParam().file());

    BMP reader;
    const std::string lines = capturedStdout([&] { reader.ReadFromFile(path); });
    BmpHeaders headers;
    bool opened = false;
    const std::string printed = capturedStdout([&] { opened = BMP::ReadHeaders(path, headers); });

    // ReadHeaders returns true for a malformed file as well; what is wrong with it is told in
    // problem.
    ASSERT_TRUE(opened);
    EXPECT_EQ(printed, "");
    EXPECT_EQ(headers.tooLarge, GetParam().tooLarge);
    const std::string error = "EasyBMP Error: ";
    const size_t at = lines.find(error);
    if (at == std::string::npos) {
        EXPECT_EQ(headers.problem, "");
        EXPECT_EQ(headers.width, static_cast<uint32_t>(reader.TellWidth()));
        EXPECT_EQ(headers.height, static_cast<uint32_t>(reader.TellHeight()));
    } else {
        // Warnings may stand before the error, so the comparison starts at the error and runs to
        // the end: it must be the last line and match problem word for word.
        EXPECT_EQ(error + headers.problem + "\n", lines.substr(at));
    }
}

// googletest accepts only letters, digits and underscores in these names, and they must differ, so
// the name field of each case has to follow that.
INSTANTIATE_TEST_SUITE_P(Files, BmpHeadersTest, testing::ValuesIn(kHeadersCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(BmpHeaders, AFileThatCannotBeOpenedHasNoHeaders) {
    TempFolder folder;
    BmpHeaders headers;
    EXPECT_FALSE(BMP::ReadHeaders((folder.path() / "missing.bmp").u16string(), headers));
}

}  // namespace
}  // namespace movfx::test
