// A small BMP writer for the tests, and helpers to patch, store and read back what it writes.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/TempDir.h"

namespace movfx::test {

using Bytes = std::vector<uint8_t>;

inline void put16(Bytes& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
// Two 16-bit halves rather than a loop of four bytes: GCC 12 at -O3 merges that loop into an
// 8-byte store in its analysis and warns of an overflow (-Wstringop-overflow) that cannot happen.
inline void put32(Bytes& b, size_t at, uint32_t v) {
    put16(b, at, v & 0xFFFF);
    put16(b, at + 2, v >> 16);
}

// What to write. Pixel values are raw: a colour index at 1, 4 and 8 bits, the 16-bit word at 16
// bits, 0xRRGGBB at 24 bits and 0xAARRGGBB at 32 bits, for (x, y) counted from the top row as
// displayed; the writer stores the rows bottom-up, each padded to 4 bytes.
struct BmpFile {
    int32_t width = 1;
    int32_t height = 1;
    uint16_t bits = 24;
    uint32_t compression = 0;
    uint32_t headerSize = 40;
    std::vector<uint32_t> palette;  // 0xRRGGBB entries
    // Written after a 40-byte header, or into the longer headers at the same place.
    std::vector<uint32_t> masks;
    std::function<uint32_t(uint32_t x, uint32_t y)> raw = [](uint32_t, uint32_t) { return 0u; };
};

inline Bytes writeBmp(const BmpFile& f) {
    const size_t masksAfter = f.headerSize == 40 ? 4 * f.masks.size() : 0;
    const size_t tableAt = 14 + f.headerSize + masksAfter;
    const size_t pixelsAt = tableAt + 4 * f.palette.size();
    const uint32_t w = static_cast<uint32_t>(f.width);
    const uint32_t h = static_cast<uint32_t>(f.height);
    const size_t rowBytes = (static_cast<size_t>(w) * f.bits + 31) / 32 * 4;
    Bytes b(pixelsAt + rowBytes * h, 0);
    b[0] = 'B';
    b[1] = 'M';
    put32(b, 2, static_cast<uint32_t>(b.size()));
    put32(b, 10, static_cast<uint32_t>(pixelsAt));
    put32(b, 14, f.headerSize);
    put32(b, 18, w);
    put32(b, 22, h);
    put16(b, 26, 1);
    put16(b, 28, f.bits);
    put32(b, 30, f.compression);
    put32(b, 34, static_cast<uint32_t>(rowBytes * h));
    put32(b, 46, static_cast<uint32_t>(f.palette.size()));
    for (size_t i = 0; i < f.masks.size(); ++i) {
        put32(b, 54 + 4 * i, f.masks[i]);
    }
    for (size_t i = 0; i < f.palette.size(); ++i) {
        put32(b, tableAt + 4 * i, f.palette[i]);  // blue, green, red, 0
    }
    for (uint32_t y = 0; y < h; ++y) {
        const size_t row = pixelsAt + (h - 1 - y) * rowBytes;  // bottom row first
        for (uint32_t x = 0; x < w; ++x) {
            const uint32_t v = f.raw(x, y);
            if (f.bits < 8) {
                const size_t bit = static_cast<size_t>(x) * f.bits;
                const int shift = static_cast<int>(8 - f.bits - bit % 8);  // leftmost pixel high
                b[row + bit / 8] |= static_cast<uint8_t>(v << shift);
            } else {
                for (int i = 0; i < f.bits / 8; ++i) {
                    b[row + x * (f.bits / 8) + i] = static_cast<uint8_t>(v >> (8 * i));
                }
            }
        }
    }
    return b;
}

// Captures what a call prints on standard output.
template <class F>
std::string capturedStdout(F&& f) {
    testing::internal::CaptureStdout();
    f();
    return testing::internal::GetCapturedStdout();
}

inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

inline bool startsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

// True when the text is one or more lines, each a reader warning or error, and at least one an
// error.
inline bool onlyReaderLinesWithAnError(const std::string& text) {
    if (text.empty() || text.back() != '\n') {
        return false;
    }
    bool error = false;
    for (const std::string& line : linesOf(text)) {
        const bool isError = startsWith(line, "EasyBMP Error: ");
        if (!isError && !startsWith(line, "EasyBMP Warning: ")) {
            return false;
        }
        error = error || isError;
    }
    return error;
}

// A folder of its own for each test, removed afterwards.
class TempFolder {
public:
    TempFolder() : folder_("movfx-bmp") {}

    const std::filesystem::path& path() const { return folder_.path(); }

    // Writes the bytes to a file of that name in the folder; returns its path as a wide string.
    // The name is UTF-8; std::filesystem takes it in the system's own form (wide on Windows).
    std::u16string write(const std::string& name, const Bytes& bytes) const {
        const std::filesystem::path file =
            path() / std::filesystem::u8path(name.begin(), name.end());
        std::ofstream out(file, std::ios::binary);
        EXPECT_TRUE(out.is_open()) << file;
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return file.u16string();
    }

private:
    TempDir folder_;
};

}  // namespace movfx::test
