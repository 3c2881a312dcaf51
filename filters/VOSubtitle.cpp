#include "VOSubtitle.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <utility>

#include "framework/Parameters.h"
#include "framework/PixelOut.h"

namespace movfx {

std::array<uint32_t, 4> ColourHistogram::palette() const {
    std::array<uint32_t, 4> entry{};
    uint64_t c1 = 0, c2 = 0, c3 = 0;
    for (uint8_t alpha = 0; alpha < 16; ++alpha) {
        for (uint8_t blue = 0; blue < 16; ++blue) {
            for (uint8_t green = 0; green < 16; ++green) {
                for (uint8_t red = 0; red < 16; ++red) {
                    const uint64_t n = counts_[index(red, green, blue, alpha)];
                    if (n == 0) {
                        continue;  // a colour never seen is no entry of the histogram
                    }
                    const uint32_t key = colourKey(red, green, blue, alpha);
                    // Walking keys upwards with ≥ puts the larger key first among equal counts.
                    if (n >= c1) {
                        entry[3] = entry[2];
                        entry[2] = entry[1];
                        entry[1] = key;
                        c3 = c2;
                        c2 = c1;
                        c1 = n;
                    } else if (n >= c2) {
                        entry[3] = entry[2];
                        entry[2] = key;
                        c3 = c2;
                        c2 = n;
                    } else if (n >= c3) {
                        entry[3] = key;
                        c3 = n;
                    }
                }
            }
        }
    }
    return entry;
}

}  // namespace movfx

VOSubtitlePicture::VOSubtitlePicture(movfx::PictureLoan input, const VOSubtitle& subtitle)
    : input_(std::move(input)), subtitle_(&subtitle) {
    // The picture reports its input picture's size: its pixels are defined wherever the
    // input's are, and pictures do not change once built.
    const Picture& picture = *input_.picture();
    setResolution(picture.getWidth(), picture.getHeight());
    inputRows_ = movfx::RowReader(&picture);
}

void VOSubtitlePicture::getPixel(uint32_t x, uint32_t y, uint8_t* red, uint8_t* green,
                                 uint8_t* blue, uint8_t* alpha) const {
    const Picture* input = input_.picture();
    if (input == nullptr) {
        return;
    }
    // The input writes its pixel into the caller's bytes; the mapping overwrites them.
    input->getPixel(x, y, red, green, blue, alpha);
    subtitle_->mapPixel(red != nullptr ? *red : 0, green != nullptr ? *green : 0,
                        blue != nullptr ? *blue : 0, alpha != nullptr ? *alpha : 0, red, green,
                        blue, alpha);
}

void VOSubtitlePicture::readRow(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const {
    if (input_.picture() == nullptr) {
        return;
    }
    inputRows_.read(x, y, count, rgba);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* p = rgba + size_t{i} * 4;
        subtitle_->mapPixel(p[0], p[1], p[2], p[3], p, p + 1, p + 2, p + 3);
    }
}

// The offered picture is not used; the input is offered none.
Picture* VOSubtitle::makePicture(double timestamp, Picture*) {
    movfx::PictureLoan loan = movfx::PictureLoan::borrow(getInput(), timestamp);
    if (loan.picture() == nullptr) {
        return nullptr;
    }
    // Once in the node's life, from the first input picture; cleanup does not undo it.
    if (palettePending_) {
        palettePending_ = false;
        computePalette(*loan.picture());
    }
    return keep(std::make_unique<VOSubtitlePicture>(std::move(loan), *this));
}

namespace {

// A picture may claim up to 2^32 - 1 pixels on a side: a pass over every pixel of such a picture
// would not end. Past 4096 on a side the pass reads a regular grid of 4096 columns (or rows)
// spread evenly over the picture; every picture up to 4096 on both sides is read whole.
constexpr uint32_t kMaxPaletteSide = 4096;

uint32_t paletteSamples(uint32_t size) {
    return std::min(size, kMaxPaletteSide);
}

uint32_t paletteSamplePosition(uint32_t sample, uint32_t samples, uint32_t size) {
    return samples == size ? sample : static_cast<uint32_t>(uint64_t{sample} * size / samples);
}

}  // namespace

// Reads every pixel of the picture once (a grid of them for a huge picture) and counts the
// colours that are not nearly transparent (alpha level 2 or less, an alpha of 40 or less).
void VOSubtitle::computePalette(const Picture& picture) {
    movfx::ColourHistogram histogram;
    const uint32_t width = picture.getWidth();
    const uint32_t height = picture.getHeight();
    const uint32_t columns = paletteSamples(width);
    const uint32_t rows = paletteSamples(height);
    for (uint32_t row = 0; row < rows; ++row) {
        const uint32_t y = paletteSamplePosition(row, rows, height);
        for (uint32_t column = 0; column < columns; ++column) {
            const uint32_t x = paletteSamplePosition(column, columns, width);
            // A picture that writes nothing for a position gives transparent black there.
            uint8_t red = 0, green = 0, blue = 0, alpha = 0;
            picture.getPixel(x, y, &red, &green, &blue, &alpha);
            const uint8_t alphaLevel = movfx::subtitleLevel(alpha);
            if (alphaLevel <= 2) {
                continue;
            }
            histogram.add(movfx::subtitleLevel(red), movfx::subtitleLevel(green),
                          movfx::subtitleLevel(blue), alphaLevel);
        }
    }
    palette_ = histogram.palette();
    for (size_t i = 0; i < palette_.size(); ++i) {
        for (size_t channel = 0; channel < 4; ++channel) {
            levels_[i][channel] = static_cast<uint8_t>(palette_[i] >> (8 * channel));
        }
    }
    // Each index holds four levels, red in its low four bits up to alpha in its high four.
    for (size_t index = 0; index < nearest_.size(); ++index) {
        const int pixel[4] = {static_cast<int>(index & 15), static_cast<int>(index >> 4 & 15),
                              static_cast<int>(index >> 8 & 15), static_cast<int>(index >> 12)};
        nearest_[index] = static_cast<uint8_t>(nearestEntry(pixel));
    }
}

void VOSubtitle::writeEntry(int entry, uint8_t* red, uint8_t* green, uint8_t* blue,
                            uint8_t* alpha) const {
    const std::array<uint8_t, 4>& levels = levels_[entry];
    movfx::writePixel(levels[0], levels[1], levels[2], levels[3], red, green, blue, alpha);
}

void VOSubtitle::getColor0(uint8_t* red, uint8_t* green, uint8_t* blue, uint8_t* alpha) const {
    writeEntry(0, red, green, blue, alpha);
}

void VOSubtitle::getColor1(uint8_t* red, uint8_t* green, uint8_t* blue, uint8_t* alpha) const {
    writeEntry(1, red, green, blue, alpha);
}

void VOSubtitle::getColor2(uint8_t* red, uint8_t* green, uint8_t* blue, uint8_t* alpha) const {
    writeEntry(2, red, green, blue, alpha);
}

void VOSubtitle::getColor3(uint8_t* red, uint8_t* green, uint8_t* blue, uint8_t* alpha) const {
    writeEntry(3, red, green, blue, alpha);
}

int VOSubtitle::nearestEntry(const int (&pixel)[4]) const {
    int best = 0;
    int bestDistance = 0;
    for (int i = 0; i < 4; ++i) {
        int distance = 0;
        for (int channel = 0; channel < 4; ++channel) {
            distance += std::abs(levels_[i][channel] - pixel[channel]);
        }
        // Strictly nearer only: ties go to the lower entry.
        if (i == 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return best;
}

// Runs on every pixel: one look-up in the table made with the palette; nothing is allocated.
void VOSubtitle::mapPixel(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha, uint8_t* outRed,
                          uint8_t* outGreen, uint8_t* outBlue, uint8_t* outAlpha) const {
    writeEntry(nearest_[levelIndex(red, green, blue, alpha)], outRed, outGreen, outBlue, outAlpha);
}
