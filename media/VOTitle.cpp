// VOTitle draws its picture once: it breaks and wraps the lines, rasterises them with FreeType
// into a coverage plane through VOText's own layout and glyph images (framework/TextLayout.h,
// framework/GlyphImages.h), grows the outline from that plane, shifts the shadow, and lays box,
// shadow, outline and text over one another into the picture.
#include "VOTitle.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <string_view>

#include "framework/GlyphImages.h"
#include "framework/TextLayout.h"
#include "media/FontLookup.h"
#include "platform/FontFace.h"
#include "platform/FontFiles.h"
#include "platform/FontsFolder.h"
#include "platform/Utf8.h"

namespace movfx::media {

bool parseColor(const std::u16string& text, TitleColor& color) {
    if ((text.size() != 7 && text.size() != 9) || text[0] != u'#') {
        return false;
    }
    uint8_t bytes[4] = {0, 0, 0, 255};
    for (size_t i = 1; i < text.size(); ++i) {
        const char16_t c = text[i];
        int digit = 0;
        if (c >= u'0' && c <= u'9') {
            digit = c - u'0';
        } else if (c >= u'a' && c <= u'f') {
            digit = c - u'a' + 10;
        } else if (c >= u'A' && c <= u'F') {
            digit = c - u'A' + 10;
        } else {
            return false;
        }
        uint8_t& byte = bytes[(i - 1) / 2];
        byte = static_cast<uint8_t>((i % 2 == 1 ? 0 : byte * 16) + digit);
    }
    color = {bytes[0], bytes[1], bytes[2], bytes[3]};
    return true;
}

}  // namespace movfx::media

namespace {

using movfx::media::TitleColor;

constexpr int32_t kMaxPixelSize = 4096;
constexpr int32_t kMaxOutlineWidth = 16;
constexpr int32_t kMaxPadding = 4096;

// Each picture has a FreeType library of its own, made and ended within its build: no FreeType
// object is shared between threads, nor with VOText's library in the other module.
class FontLibrary {
public:
    FontLibrary() {
        if (FT_Init_FreeType(&library_) != 0) {
            library_ = nullptr;
        }
    }
    ~FontLibrary() {
        if (face_ != nullptr) {
            FT_Done_Face(face_);
        }
        if (library_ != nullptr) {
            FT_Done_FreeType(library_);
        }
    }
    FontLibrary(const FontLibrary&) = delete;
    FontLibrary& operator=(const FontLibrary&) = delete;

    FT_Face face() const { return face_; }

    bool open(const std::u16string& path, FT_Long index) {
        if (library_ == nullptr || path.empty()) {
            return false;
        }
        FT_Face face = nullptr;
        if (platform::openFontFace(library_, path, index, &face) != 0) {
            return false;
        }
        if (face_ != nullptr) {
            FT_Done_Face(face_);
        }
        face_ = face;
        return true;
    }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

// The text's lines: broken at "\n" (a "\r" before it is dropped), each wrapped between words
// so that it fits `wrapWidth`. A word wider than that stands on a line of its own, whole.
std::vector<std::u16string> breakLines(const std::u16string& text, movfx::TextLayout& layout,
                                       int64_t wrapWidth) {
    std::vector<std::u16string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(u'\n', start);
        if (end == std::u16string::npos) {
            end = text.size();
        }
        std::u16string paragraph = text.substr(start, end - start);
        if (!paragraph.empty() && paragraph.back() == u'\r') {
            paragraph.pop_back();
        }
        // Each word is measured on from the line's pen, so a paragraph costs one pass.
        std::u16string line;
        movfx::TextLayout::Pen pen;
        size_t at = 0;
        bool any = false;
        while (at <= paragraph.size()) {
            size_t space = paragraph.find(u' ', at);
            if (space == std::u16string::npos) {
                space = paragraph.size();
            }
            const std::u16string_view word(paragraph.data() + at, space - at);
            movfx::TextLayout::Pen longer = pen;
            if (any) {
                layout.extend(longer, u" ");
            }
            layout.extend(longer, word);
            if (!any || longer.x <= wrapWidth) {
                if (any) {
                    line += u' ';
                }
                line += word;
                pen = longer;
            } else {
                lines.push_back(line);
                line.assign(word);
                pen = movfx::TextLayout::Pen{};
                layout.extend(pen, word);
            }
            any = true;
            at = space + 1;
        }
        lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// Adds one line's glyphs to the coverage plane with the pen starting at (penX, baseline), as
// VOText draws its line; ink outside the plane is dropped.
void drawLine(movfx::TextLayout& layout, movfx::GlyphImages& images, const std::u16string& line,
              int64_t penX, int64_t baseline, uint8_t* plane, uint32_t width, uint32_t height) {
    layout.forEachGlyph(images, line,
                        [&](const movfx::GlyphImage& image, int64_t x, uint32_t times) {
                            movfx::addGlyph(image, penX + x + image.left, baseline - image.top,
                                            times, plane, width, height);
                        });
}

// The outline's coverage: at each pixel the most ink within `radius` of it (a disc).
std::vector<uint8_t> grow(const std::vector<uint8_t>& plane, uint32_t width, uint32_t height,
                          int32_t radius) {
    std::vector<uint8_t> grown(plane.size(), 0);
    std::vector<int32_t> reach(static_cast<size_t>(radius) + 1);
    for (int32_t dy = 0; dy <= radius; ++dy) {
        reach[static_cast<size_t>(dy)] = static_cast<int32_t>(
            std::floor(std::sqrt(double(radius) * radius + radius - double(dy) * dy)));
    }
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* row = plane.data() + size_t{y} * width;
        for (uint32_t x = 0; x < width; ++x) {
            const uint8_t ink = row[x];
            if (ink == 0) {
                continue;
            }
            // Spreads this pixel's ink over its disc.
            for (int32_t dy = -radius; dy <= radius; ++dy) {
                const int64_t ty = int64_t{y} + dy;
                if (ty < 0 || ty >= height) {
                    continue;
                }
                const int32_t r = reach[static_cast<size_t>(std::abs(dy))];
                const int64_t from = std::max<int64_t>(0, int64_t{x} - r);
                const int64_t to = std::min<int64_t>(width - 1, int64_t{x} + r);
                uint8_t* out = grown.data() + static_cast<size_t>(ty) * width;
                for (int64_t tx = from; tx <= to; ++tx) {
                    out[tx] = std::max(out[tx], ink);
                }
            }
        }
    }
    return grown;
}

// Lays colour `c` with coverage `coverage` over a straight-alpha pixel.
void layOver(uint8_t* pixel, const TitleColor& c, uint8_t coverage) {
    const uint32_t a = (uint32_t{coverage} * c.alpha + 127) / 255;
    if (a == 0) {
        return;
    }
    const uint32_t below = uint32_t{pixel[3]} * (255 - a);  // scaled by 255
    const uint32_t out = a * 255 + below;                   // scaled by 255
    const uint8_t channels[3] = {c.red, c.green, c.blue};
    for (int i = 0; i < 3; ++i) {
        pixel[i] = static_cast<uint8_t>((channels[i] * a * 255 + pixel[i] * below + out / 2) / out);
    }
    pixel[3] = static_cast<uint8_t>((out + 127) / 255);
}

// Half of a value, rounded down (also below 0, where a block is larger than the picture).
int64_t floorHalf(int64_t value) {
    return value >= 0 ? value / 2 : -((1 - value) / 2);
}

TitleColor colorOr(const ZephString& text, TitleColor fallback) {
    movfx::media::parseColor(text, fallback);
    return fallback;
}

}  // namespace

movfx::media::TitleSettings VOTitle::settings() const {
    const double spacing = getLineSpacing();
    return {getText(),
            getFont(),
            getFontPath(),
            getFontIndex(),
            getFontSize(),
            getColor(),
            std::isnan(spacing) ? 1.0 : spacing,
            getAlign(),
            getWrapWidth(),
            getOutlineWidth(),
            getOutlineColor(),
            getShadowX(),
            getShadowY(),
            getShadowColor(),
            getBoxColor(),
            getBoxPadding(),
            getWidth(),
            getHeight()};
}

VOTitlePicture::VOTitlePicture(const VOTitle& node) : settings_(node.settings()) {
    const int32_t width = node.getWidth();
    const int32_t height = node.getHeight();
    if (width >= 1 && height >= 1 && uint64_t(width) * uint64_t(height) * 4 <= kMaxPictureBytes) {
        try {
            pixels_.assign(size_t(width) * size_t(height) * 4, 0);
            build(node, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
            show(pixels_.data(), static_cast<uint32_t>(width), static_cast<uint32_t>(height));
            return;
        } catch (...) {
            // no memory for the picture: it shows nothing
        }
    }
    pixels_.clear();
    show(nullptr, 0, 0);
}

void VOTitlePicture::build(const VOTitle& node, uint32_t width, uint32_t height) {
    // The font: the file named, else the family found, else the fonts folder's fallback font.
    FontLibrary fonts;
    bool opened = false;
    if (const ZephString path = node.getFontPath(); !path.empty()) {
        opened = fonts.open(path, node.getFontIndex());
        fontPath_ = platform::toUtf8(path);
    } else if (const ZephString family = node.getFont(); !family.empty()) {
        const movfx::media::FontMatch match = movfx::media::findFont(platform::toUtf8(family));
        familyFound_ = match.familyFound;
        opened = fonts.open(platform::toUtf16(match.path), match.index);
        fontPath_ = match.path;
    }
    if (!opened) {
        const std::u16string fallback = platform::fallbackFontPath(platform::fontsFolder(), 0);
        opened = fonts.open(fallback, 0);
        fontPath_ = opened ? platform::toUtf8(fallback) : std::string();
    }
    const int32_t size = node.getFontSize();
    if (!opened || size < 1 || size > kMaxPixelSize ||
        FT_Set_Pixel_Sizes(fonts.face(), 0, static_cast<FT_UInt>(size)) != 0) {
        fontPath_.clear();
        return;
    }
    FT_Face face = fonts.face();

    const int32_t padding = std::clamp(node.getBoxPadding(), 0, kMaxPadding);
    movfx::TextLayout layout(face);
    movfx::GlyphImages images(face);
    const int64_t wrapWidth =
        node.getWrapWidth() > 0 ? node.getWrapWidth() : int64_t{width} - 2 * int64_t{padding};
    lines_ = breakLines(node.getText(), layout, wrapWidth);

    // Lines one font line height apart, times the spacing; the block of lines centred down the
    // picture, from the first line's ascender to the last one's descender.
    const FT_Size_Metrics& metrics = face->size->metrics;
    const int64_t ascender = (metrics.ascender + 63) >> 6;
    const int64_t descender = (-metrics.descender + 63) >> 6;
    const double spacing = std::clamp(settings_.lineSpacing, 0.0, 10.0);  // NaN: 1 (settings)
    const auto pitch = static_cast<int64_t>(std::lround(double(metrics.height) / 64.0 * spacing));
    const auto count = static_cast<int64_t>(lines_.size());
    const int64_t blockHeight = ascender + descender + (count - 1) * pitch;
    const int64_t top = floorHalf(int64_t{height} - blockHeight);

    std::vector<uint8_t> text(size_t{width} * height, 0);
    const int32_t align = node.getAlign();
    int64_t boxLeft = INT64_MAX;
    int64_t boxRight = INT64_MIN;
    for (int64_t i = 0; i < count; ++i) {
        const std::u16string& line = lines_[static_cast<size_t>(i)];
        const int64_t lineWidth = layout.width(line);
        int64_t left = floorHalf(int64_t{width} - lineWidth);  // center, as VOText centres
        if (align == 0) {
            left = padding;
        } else if (align == 2) {
            left = int64_t{width} - padding - lineWidth;
        }
        boxLeft = std::min(boxLeft, left);
        boxRight = std::max(boxRight, left + lineWidth);
        drawLine(layout, images, line, left, top + ascender + i * pitch, text.data(), width,
                 height);
    }

    const int32_t outlineWidth = std::clamp(node.getOutlineWidth(), 0, kMaxOutlineWidth);
    const std::vector<uint8_t> outline =
        outlineWidth > 0 ? grow(text, width, height, outlineWidth) : std::vector<uint8_t>();

    const TitleColor fill = colorOr(node.getColor(), {255, 255, 255, 255});
    const TitleColor outlineColor = colorOr(node.getOutlineColor(), {0, 0, 0, 255});
    TitleColor shadowColor;  // none unless given
    const bool shadow = movfx::media::parseColor(node.getShadowColor(), shadowColor);
    const int64_t shadowX = node.getShadowX();
    const int64_t shadowY = node.getShadowY();
    TitleColor boxColor;
    const bool box = movfx::media::parseColor(node.getBoxColor(), boxColor) && count > 0;
    const int64_t boxTop = top - padding;
    const int64_t boxBottom = top + blockHeight + padding;
    boxLeft -= padding;
    boxRight += padding;

    // The ink of text and outline together at a pixel, for the shadow; none outside the picture.
    const auto inkAt = [&](int64_t x, int64_t y) -> uint8_t {
        if (x < 0 || y < 0 || x >= width || y >= height) {
            return 0;
        }
        const size_t at = static_cast<size_t>(y) * width + static_cast<size_t>(x);
        return outline.empty() ? text[at] : std::max(text[at], outline[at]);
    };
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const size_t at = size_t{y} * width + x;
            uint8_t* pixel = pixels_.data() + at * 4;
            if (box && x >= boxLeft && x < boxRight && y >= boxTop && y < boxBottom) {
                layOver(pixel, boxColor, 255);
            }
            if (shadow) {
                layOver(pixel, shadowColor, inkAt(int64_t{x} - shadowX, int64_t{y} - shadowY));
            }
            if (!outline.empty()) {
                layOver(pixel, outlineColor, outline[at]);
            }
            layOver(pixel, fill, text[at]);
        }
    }
}
