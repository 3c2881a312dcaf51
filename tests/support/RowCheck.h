// Holds a picture's rows (framework/PictureRows.h) to its getPixel, the reference: runs that start
// and end at the edges of the picture, past it and at the last positions of the 2^32, of no
// pixel, one, and more than a row buffer of the module holds; each run read twice, into bytes
// filled with two values, so that a byte written by one and left by the other shows, and a
// picture that says it fills its rows (PictureRows::fillsRows) holds to it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/PictureRows.h"
#include "host/zeph.h"

namespace movfx::test {

// 0, 1, size − 1, size, size + 1 and `extra`, without repeats.
inline std::vector<uint32_t> edgePositions(uint32_t size, std::vector<uint32_t> extra = {}) {
    std::vector<uint32_t> at = {0, 1, size - 1, size, size + 1};
    at.insert(at.end(), extra.begin(), extra.end());
    std::sort(at.begin(), at.end());
    at.erase(std::unique(at.begin(), at.end()), at.end());
    return at;
}

// What getPixel writes at (x + i, y) for each i, into bytes filled with `fill`.
inline std::vector<uint8_t> pixelsOf(const Picture& picture, uint32_t x, uint32_t y, uint32_t count,
                                     uint8_t fill) {
    std::vector<uint8_t> bytes(size_t{count} * 4, fill);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* p = bytes.data() + size_t{i} * 4;
        picture.getPixel(x + i, y, p, p + 1, p + 2, p + 3);
    }
    return bytes;
}

inline std::vector<uint8_t> rowOf(const RowReader& reader, uint32_t x, uint32_t y, uint32_t count,
                                  uint8_t fill) {
    std::vector<uint8_t> bytes(size_t{count} * 4, fill);
    reader.read(x, y, count, bytes.data());
    return bytes;
}

// Every run of the table above, and a gather of scattered columns, against getPixel. `columns`
// and `rows` add positions where the picture changes inside (a crop's span, a text's ink).
inline void expectRowsKept(const Picture& picture, std::vector<uint32_t> columns = {},
                           std::vector<uint32_t> rows = {}) {
    const RowReader reader(&picture);
    const uint32_t width = picture.getWidth();
    const uint32_t height = picture.getHeight();
    rows.push_back(0xFFFFFFFF);
    std::vector<uint32_t> starts = edgePositions(width, columns);
    const std::vector<uint32_t> counts = {
        0, 1, 2, 3, width, width + 1, kRowChunk + 5, 2 * kRowChunk + width};
    for (const uint32_t y : edgePositions(height, rows)) {
        for (const uint32_t count : counts) {
            if (count > 4 * kRowChunk + 64) {
                continue;  // a wide picture's whole row is run enough
            }
            std::vector<uint32_t> from = starts;
            from.push_back(static_cast<uint32_t>((uint64_t{1} << 32) - count));  // ends at 2^32
            for (const uint32_t x : from) {
                if (uint64_t{x} + count > (uint64_t{1} << 32)) {
                    continue;
                }
                for (const uint8_t fill : {uint8_t{0x5A}, uint8_t{0xA5}}) {
                    EXPECT_EQ(rowOf(reader, x, y, count, fill),
                              pixelsOf(picture, x, y, count, fill))
                        << "run of " << count << " from (" << x << ", " << y << "), fill "
                        << int{fill};
                }
                if (reader.fills()) {
                    EXPECT_EQ(rowOf(reader, x, y, count, 0x5A), rowOf(reader, x, y, count, 0xA5))
                        << "a byte left unwritten by a picture that fills its rows, run of "
                        << count << " from (" << x << ", " << y << ")";
                }
            }
        }
        // Columns out of order, repeated and outside the picture, as a resize may ask.
        std::vector<uint32_t> scattered = {width - 1, 0, 0xFFFFFFFF, width,
                                           1,         1, width + 1,  width / 2};
        scattered.insert(scattered.end(), columns.begin(), columns.end());
        for (const uint8_t fill : {uint8_t{0x5A}, uint8_t{0xA5}}) {
            std::vector<uint8_t> gathered(scattered.size() * 4, fill);
            reader.gather(scattered.data(), static_cast<uint32_t>(scattered.size()), y,
                          gathered.data());
            std::vector<uint8_t> expected(scattered.size() * 4, fill);
            for (size_t i = 0; i < scattered.size(); ++i) {
                uint8_t* p = expected.data() + i * 4;
                picture.getPixel(scattered[i], y, p, p + 1, p + 2, p + 3);
            }
            EXPECT_EQ(gathered, expected) << "columns gathered in row " << y;
        }
    }
}

}  // namespace movfx::test
