// VOSubtitle ("Subtitle Conversion"): its input's pictures in four colours. Every channel is
// reduced to a level from 0 to 15; the palette is transparent black and the three most frequent
// colours, in levels, of the first input picture (nearly transparent pixels not counted), and
// every pixel becomes its nearest palette entry. Output channels are levels, 0 to 15. Time is
// not changed.
//   "subtitle": {"type": "VOSubtitle", "input": "captions"}
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "framework/GuardedNode.h"
#include "framework/OwningPictureCache.h"
#include "framework/PictureLoan.h"
#include "framework/PictureRows.h"
#include "host/zeph.h"

namespace movfx {

// The level of an 8-bit channel: ⌊(v + 7) ÷ 16⌋, and 15 from 248 up.
constexpr uint8_t subtitleLevel(uint8_t value) {
    return value < 248 ? static_cast<uint8_t>((value + 7) / 16) : 15;
}

// The levels of every 8-bit value, for the per-pixel path.
struct SubtitleLevels {
    uint8_t of[256];
    constexpr SubtitleLevels() : of{} {
        for (int v = 0; v < 256; ++v) {
            of[v] = subtitleLevel(static_cast<uint8_t>(v));
        }
    }
};
inline constexpr SubtitleLevels kSubtitleLevels{};

// The four levels packed as a colour key: alpha in bits 24–31, blue 16–23, green 8–15, red 0–7.
constexpr uint32_t colourKey(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
    return uint32_t{alpha} << 24 | uint32_t{blue} << 16 | uint32_t{green} << 8 | red;
}

// How many pixels of each colour key a picture has, indexed so that ascending indexes are
// ascending keys. Counts are 64-bit: a picture may have more pixels of one colour than a
// signed 32-bit count holds.
class ColourHistogram {
public:
    static constexpr size_t kKeys = 16 * 16 * 16 * 16;

    ColourHistogram() : counts_(kKeys, 0) {}

    // Adds n pixels of the colour with these levels (each 0 to 15).
    void add(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha, uint64_t n = 1) {
        counts_[index(red, green, blue, alpha)] += n;
    }

    // Entry 0 is 0; entries 1 to 3 are the three most frequent keys, most frequent first, the
    // larger key first among equal counts; entries with no colour left for them stay 0.
    std::array<uint32_t, 4> palette() const;

private:
    static size_t index(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
        return size_t{alpha} << 12 | size_t{blue} << 8 | size_t{green} << 4 | red;
    }

    std::vector<uint64_t> counts_;
};

}  // namespace movfx

class VOSubtitle;

// The input picture's pixels, each mapped to the subtitle node's palette. It reports the input
// picture's size and answers every position as the input does, mapped.
class VOSubtitlePicture : public Picture, public movfx::PictureRows {
public:
    // The loan must hold a picture.
    VOSubtitlePicture(movfx::PictureLoan input, const VOSubtitle& subtitle);

    void getPixel(uint32_t x, uint32_t y, uint8_t* red, uint8_t* green, uint8_t* blue,
                  uint8_t* alpha) const override;
    // The input's row, each pixel then mapped in place.
    void readRow(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const override;
    // The mapping writes all four.
    bool fillsRows() const override { return true; }

private:
    movfx::PictureLoan input_;
    movfx::RowReader inputRows_;
    const VOSubtitle* subtitle_;
};

// Final: its picture calls mapPixel for every pixel, and a call that is known at compile time
// costs less than one through the table of virtual operations.
// Cleanup drops the pictures; the palette is kept.
class VOSubtitle final : public movfx::FilterNode<VOSubtitle, movfx::OwningPictureCache> {
public:
    static constexpr char kImplGuid[] = "{BDFCB006-706A-40C2-9B5F-B11E38D082AB}";

    using GuardedNode::GuardedNode;

    // The parameters, in the description document's order; the accessors' fallbacks come from
    // here (framework/ParameterTable.h).
    static constexpr const movfx::Parameter* kParameters[] = {&kInput};

    // The levels of a palette entry, written through the pointers that are not null.
    virtual void getColor0(uint8_t* red, uint8_t* green, uint8_t* blue, uint8_t* alpha) const;
    virtual void getColor1(uint8_t* red, uint8_t* green, uint8_t* blue, uint8_t* alpha) const;
    virtual void getColor2(uint8_t* red, uint8_t* green, uint8_t* blue, uint8_t* alpha) const;
    virtual void getColor3(uint8_t* red, uint8_t* green, uint8_t* blue, uint8_t* alpha) const;
    // Writes the levels of the palette entry nearest to an 8-bit pixel (the sum of the absolute
    // level differences; ties go to the lower entry) through the pointers that are not null.
    virtual void mapPixel(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha, uint8_t* outRed,
                          uint8_t* outGreen, uint8_t* outBlue, uint8_t* outAlpha) const;

private:
    friend GuardedNode;
    Picture* makePicture(double timestamp, Picture* offered);
    void computePalette(const Picture& picture);
    void writeEntry(int entry, uint8_t* red, uint8_t* green, uint8_t* blue, uint8_t* alpha) const;
    // The palette entry nearest to a pixel of these levels (the sum of the absolute level
    // differences; ties go to the lower entry).
    int nearestEntry(const int (&pixel)[4]) const;
    static size_t levelIndex(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
        const auto& level = movfx::kSubtitleLevels.of;
        return size_t{level[alpha]} << 12 | size_t{level[blue]} << 8 | size_t{level[green]} << 4 |
               level[red];
    }

    bool palettePending_ = true;
    std::array<uint32_t, 4> palette_{};
    // The palette's levels unpacked, red, green, blue, alpha, for mapPixel.
    std::array<std::array<uint8_t, 4>, 4> levels_{};
    // The nearest entry for each of the 16^4 pixels of levels, indexed as levelIndex, made with
    // the palette: mapPixel then looks its answer up. All 0 while the palette is pending, as
    // every entry is then 0 and ties go to entry 0.
    std::array<uint8_t, 16 * 16 * 16 * 16> nearest_{};
};
