/*
 * Serves one colour for every position from four bytes held in the picture, so reads never go back
 * to the node's parameters. The node reads its parameters through the accessors at the end, both
 * to build a picture and to compare a held one against the current values. A changed parameter
 * therefore shows only through a newly made picture.
 */
#include "VOColor.h"

#include <cstddef>
#include <cstring>
#include <memory>

#include "framework/ParameterTable.h"
#include "framework/PixelOut.h"

VOColorPicture::VOColorPicture(uint32_t width, uint32_t height) {
    setResolution(width, height);
}

void VOColorPicture::setColor(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
    red_ = red;
    green_ = green;
    blue_ = blue;
    alpha_ = alpha;
}

void VOColorPicture::getPixel(uint32_t, uint32_t, uint8_t* red, uint8_t* green, uint8_t* blue,
                              uint8_t* alpha) const {
    movfx::writePixel(red_, green_, blue_, alpha_, red, green, blue, alpha);
}

void VOColorPicture::readRow(uint32_t, uint32_t, uint32_t count, uint8_t* rgba) const {
    // Copying bytes in and out of the word keeps red, green, blue, alpha order in memory on either
    // endianness.
    const uint8_t pixel[4] = {red_, green_, blue_, alpha_};
    uint32_t word;
    std::memcpy(&word, pixel, 4);
    // Four pixels a store, a block of known size the compiler writes as one vector; then the
    // last few.
    const uint32_t words[4] = {word, word, word, word};
    uint32_t i = 0;
    for (; i + 4 <= count; i += 4) {
        std::memcpy(rgba + size_t{i} * 4, words, sizeof words);
    }
    // A count of 10 takes two blocks of four above and leaves i at 8, so two pixels are stored
    // here.
    for (; i < count; ++i) {
        std::memcpy(rgba + size_t{i} * 4, &word, 4);
    }
}

void VOColorPicture::readColumns(const uint32_t*, uint32_t count, uint32_t y, uint8_t* rgba) const {
    readRow(0, y, count, rgba);
}

movfx::PixelPromise VOColorPicture::pixelPromise() const {
    // All four bytes must be 0: (5, 0, 0, 0) has no opacity but still counts as non-transparent,
    // and gets no opaque area either.
    const bool transparent = red_ == 0 && green_ == 0 && blue_ == 0 && alpha_ == 0;
    return movfx::PixelPromise{transparent ? movfx::Area{} : movfx::Area::everywhere(),
                               alpha_ == 255 ? movfx::Area::everywhere() : movfx::Area{}};
}

bool VOColorPicture::shows(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha, uint32_t width,
                           uint32_t height) const {
    return red == red_ && green == green_ && blue == blue_ && alpha == alpha_ &&
           width == getWidth() && height == getHeight();
}

// Negative sizes reach the picture as the unsigned values of the same bits, in the comparison
// as in the picture made.
bool VOColor::fits(const VOColorPicture& held) const {
    // A width of -1 becomes 4294967295 here and in makePicture, so the held picture still matches.
    return held.shows(getRed(), getGreen(), getBlue(), getAlpha(),
                      static_cast<uint32_t>(getWidth()), static_cast<uint32_t>(getHeight()));
}

std::unique_ptr<VOColorPicture> VOColor::makePicture() const {
    auto picture = std::make_unique<VOColorPicture>(static_cast<uint32_t>(getWidth()),
                                                    static_cast<uint32_t>(getHeight()));
    // Needed before the picture is handed out, since its four bytes start at 0.
    picture->setColor(getRed(), getGreen(), getBlue(), getAlpha());
    return picture;
}

uint8_t VOColor::getRed() const {
    return movfx::readByte<kRed>(*this);
}

uint8_t VOColor::getGreen() const {
    return movfx::readByte<kGreen>(*this);
}

uint8_t VOColor::getBlue() const {
    return movfx::readByte<kBlue>(*this);
}

uint8_t VOColor::getAlpha() const {
    return movfx::readByte<kAlpha>(*this);
}

int32_t VOColor::getWidth() const {
    return movfx::readInteger<kWidth>(*this);
}

int32_t VOColor::getHeight() const {
    return movfx::readInteger<kHeight>(*this);
}
