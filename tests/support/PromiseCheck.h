// Holds a picture to what it promises of its pixels (framework/PixelPromise.h) at chosen
// positions: each position is read twice, into bytes filled with two different values, so that
// an output left unwritten shows.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "framework/PictureRows.h"
#include "framework/PixelPromise.h"
#include "host/zeph.h"
#include "tests/support/RowCheck.h"
#include "tests/support/TestNodes.h"

namespace movfx::test {

using Place = std::pair<uint32_t, uint32_t>;

// Every pair of 0, 1, size − 1, size, size + 1 and 2^32 − 1 along each side, and `extra`.
inline std::vector<Place> edgesOf(uint32_t width, uint32_t height,
                                  std::vector<uint32_t> extra = {}) {
    const auto along = [&extra](uint32_t size) {
        std::vector<uint32_t> at = {0, 1, size - 1, size, size + 1, 0xFFFFFFFF};
        at.insert(at.end(), extra.begin(), extra.end());
        std::sort(at.begin(), at.end());
        at.erase(std::unique(at.begin(), at.end()), at.end());
        return at;
    };
    std::vector<Place> positions;
    for (uint32_t x : along(width)) {
        for (uint32_t y : along(height)) {
            positions.emplace_back(x, y);
        }
    }
    return positions;
}

inline Rgba readOver(const Picture& picture, uint32_t x, uint32_t y, uint8_t fill) {
    Rgba p{fill, fill, fill, fill};
    picture.getPixel(x, y, &p.r, &p.g, &p.b, &p.a);
    return p;
}

inline void expectPromiseKept(const Picture& picture, const std::vector<Place>& positions) {
    const PixelPromise promise = promiseOf(&picture);
    EXPECT_TRUE(promise.content.covers(promise.opaque)) << "opaque beyond the content";
    for (const auto& [x, y] : positions) {
        SCOPED_TRACE(testing::Message() << "at (" << x << ", " << y << ")");
        const Rgba low = readOver(picture, x, y, 0x5A);
        const Rgba high = readOver(picture, x, y, 0xA5);
        if (!promise.content.contains(x, y)) {
            // All four written, and all 0.
            EXPECT_EQ(low, Rgba{}) << "outside the content";
            EXPECT_EQ(high, Rgba{}) << "outside the content";
        }
        if (promise.opaque.contains(x, y)) {
            EXPECT_EQ(low, high) << "an output left unwritten where opaque";
            EXPECT_EQ(low.a, 255) << "inside the opaque area";
            // Forwarded with the caller's outputs: each given one as with all four.
            for (int given = 0; given < 16; ++given) {
                uint8_t out[4] = {0x5A, 0x5A, 0x5A, 0x5A};
                picture.getPixel(x, y, (given & 1) ? &out[0] : nullptr,
                                 (given & 2) ? &out[1] : nullptr, (given & 4) ? &out[2] : nullptr,
                                 (given & 8) ? &out[3] : nullptr);
                const uint8_t want[4] = {low.r, low.g, low.b, low.a};
                for (int channel = 0; channel < 4; ++channel) {
                    EXPECT_EQ(out[channel], (given >> channel) & 1 ? want[channel] : 0x5A)
                        << "outputs given " << given << ", channel " << channel;
                }
            }
        }
    }
    // And its rows hold the same bytes.
    expectRowsKept(picture);
}

// A picture held in memory that answers rows, as a BMP picture does: width × height pixels from a
// function, each alpha OR'ed with `alphaOr`, transparent black outside; its getPixel and its rows
// read the same memory.
class StoredPicture : public Picture, public PromisingPicture, public PictureRows {
public:
    StoredPicture(uint32_t width, uint32_t height, uint8_t alphaOr,
                  const std::function<Rgba(uint32_t, uint32_t)>& pixels)
        : bgra_(size_t{width} * height * 4), alphaOr_(alphaOr) {
        setResolution(width, height);
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                const Rgba p = pixels(x, y);
                uint8_t* at = &bgra_[(size_t{y} * width + x) * 4];
                at[0] = p.b, at[1] = p.g, at[2] = p.r, at[3] = p.a;
            }
        }
    }
    void getPixel(uint32_t x, uint32_t y, uint8_t* red, uint8_t* green, uint8_t* blue,
                  uint8_t* alpha) const override {
        Rgba p;
        if (x < getWidth() && y < getHeight()) {
            const uint8_t* at = &bgra_[(size_t{y} * getWidth() + x) * 4];
            p = Rgba{at[2], at[1], at[0], static_cast<uint8_t>(at[3] | alphaOr_)};
        }
        for (auto [out, value] : {std::pair{red, p.r}, {green, p.g}, {blue, p.b}, {alpha, p.a}}) {
            if (out != nullptr) {
                *out = value;
            }
        }
    }
    void readRow(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const override {
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t* p = rgba + size_t{i} * 4;
            getPixel(x + i, y, p, p + 1, p + 2, p + 3);
        }
    }
    void readColumns(const uint32_t* columns, uint32_t count, uint32_t y,
                     uint8_t* rgba) const override {
        ++gathers;
        for (uint32_t i = 0; i < count; ++i) {
            uint8_t* p = rgba + size_t{i} * 4;
            getPixel(columns[i], y, p, p + 1, p + 2, p + 3);
        }
    }
    PixelPromise pixelPromise() const override {
        const Area image = Area::sized(getWidth(), getHeight());
        return PixelPromise{image, alphaOr_ == 255 ? image : Area{}};
    }
    bool fillsRows() const override { return true; }
    // How often its columns were gathered.
    mutable int gathers = 0;

private:
    std::vector<uint8_t> bgra_;
    uint8_t alphaOr_;
};

// Lends one picture for every request and takes nothing back: a graph's input whose picture
// the test owns.
class LendingNode : public VideoObject {
public:
    LendingNode(const std::u16string& name, Picture& picture)
        : VideoObject(name), picture_(picture) {}
    void cleanup() override { setNeedsCleanup(false); }
    Picture* getPicture(double, Picture*) override { return &picture_; }
    void releasePicture(Picture*) override {}
    double getDuration() override { return 0.0; }

private:
    Picture& picture_;
};

// Two pictures answer the same bytes at every position, with every set of outputs given.
inline void expectSameBytes(const Picture& a, const Picture& b,
                            const std::vector<Place>& positions) {
    for (const auto& [x, y] : positions) {
        for (int given = 0; given < 16; ++given) {
            uint8_t outA[4] = {0x5A, 0x5A, 0x5A, 0x5A};
            uint8_t outB[4] = {0x5A, 0x5A, 0x5A, 0x5A};
            const auto take = [given](uint8_t* out, int channel) {
                return (given >> channel) & 1 ? &out[channel] : nullptr;
            };
            a.getPixel(x, y, take(outA, 0), take(outA, 1), take(outA, 2), take(outA, 3));
            b.getPixel(x, y, take(outB, 0), take(outB, 1), take(outB, 2), take(outB, 3));
            for (int channel = 0; channel < 4; ++channel) {
                ASSERT_EQ(outA[channel], outB[channel])
                    << "at (" << x << ", " << y << "), outputs given " << given << ", channel "
                    << channel;
            }
        }
    }
}

}  // namespace movfx::test
