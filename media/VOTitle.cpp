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
#include <cstring>
#include <limits>
#include <memory>
#include <string_view>

#include "colour/ColourStrings.h"
#include "framework/GlyphImages.h"
#include "framework/PixelOut.h"
#include "framework/TextLayout.h"
#include "media/FontLookup.h"
#include "media/TransitionMix.h"
#include "platform/FontFace.h"
#include "platform/FontFiles.h"
#include "platform/FontsFolder.h"
#include "platform/Utf8.h"

namespace movfx::media {

bool parseColor(const std::u16string& text, TitleColor& color) {
    const std::optional<movfx::Colour> parsed = movfx::parseColour(text);
    if (!parsed) {
        return false;
    }
    color = {parsed->red, parsed->green, parsed->blue, parsed->alpha};
    return true;
}

double popScale(double u) {
    // "Back" easing out: 1 + c3 (u − 1)³ + c1 (u − 1)², whose c1 = 1.70158 overshoots by a tenth.
    constexpr double c1 = 1.70158;
    constexpr double c3 = c1 + 1.0;
    const double v = u - 1.0;
    return 1.0 + c3 * v * v * v + c1 * v * v;
}

TitleMoment titleMoment(const TitleAnimation& animation, double t) {
    TitleMoment moment;
    // Applies one effect at progress u: 0 before it has begun coming in, 1 when it is all in.
    const auto apply = [&](int32_t kind, double u) {
        u = u >= 1.0 ? 1.0 : (u > 0.0 ? u : 0.0);  // not a number counts as 0
        if (u == 1.0) {
            return;
        }
        const double eased = ease(animation.easing, u);
        switch (kind) {
            case kFade:
                moment.opacity *= eased;
                break;
            case kSlideLeft:
                moment.slideX -= 1.0 - eased;
                break;
            case kSlideRight:
                moment.slideX += 1.0 - eased;
                break;
            case kSlideTop:
                moment.slideY -= 1.0 - eased;
                break;
            case kSlideBottom:
                moment.slideY += 1.0 - eased;
                break;
            case kPop:
                moment.scale *= popScale(u);
                break;
            case kTypeLetters:
                moment.letters = std::min(moment.letters, u);
                break;
            case kTypeWords:
                moment.words = std::min(moment.words, u);
                break;
            default:
                break;
        }
    };
    // A duration of 0 is a cut: all out before its instant, all in from it.
    if (animation.enter != kStill) {
        const double d = animation.enterDuration;
        apply(animation.enter, d > 0.0 ? t / d : (t >= 0.0 ? 1.0 : 0.0));
    }
    if (animation.exit != kStill && animation.duration > 0.0) {
        const double d = animation.exitDuration;
        const double left = animation.duration - t;
        apply(animation.exit, d > 0.0 ? left / d : (left > 0.0 ? 1.0 : 0.0));
    }
    return moment;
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

// Opens the title's font at its size: the file named, else the family found, else the title's
// fallback font (titleFallbackFont: the fonts folder's, else the system's sans-serif). false when
// none opens or the size is refused; `fontPath` is then empty.
bool openTitleFont(const VOTitle& node, FontLibrary& fonts, std::string& fontPath,
                   bool& familyFound) {
    bool opened = false;
    if (const ZephString path = node.getFontPath(); !path.empty()) {
        opened = fonts.open(path, node.getFontIndex());
        fontPath = platform::toUtf8(path);
    } else if (const ZephString family = node.getFont(); !family.empty()) {
        const movfx::media::FontMatch match = movfx::media::findFont(platform::toUtf8(family));
        familyFound = match.familyFound;
        opened = fonts.open(platform::toUtf16(match.path), match.index);
        fontPath = match.path;
    }
    if (!opened) {
        const movfx::media::FontMatch fallback = movfx::media::titleFallbackFont();
        opened = fonts.open(platform::toUtf16(fallback.path), fallback.index);
        fontPath = opened ? fallback.path : std::string();
    }
    const int32_t size = node.getFontSize();
    if (!opened || size < 1 || size > kMaxPixelSize ||
        FT_Set_Pixel_Sizes(fonts.face(), 0, static_cast<FT_UInt>(size)) != 0) {
        fontPath.clear();
        return false;
    }
    return true;
}

// The lines as drawn: the block from the first line's ascender to the last one's descender,
// and across from the leftmost line's start to the rightmost line's end.
struct TextBlock {
    int64_t top = 0;
    int64_t height = 0;
    int64_t left = INT64_MAX;
    int64_t right = INT64_MIN;
};

// How the lines are set in the picture.
struct LineSetting {
    int32_t align;    // 0 left, 1 centre, 2 right
    int32_t padding;  // the box's, kept free at the sides of aligned lines
    double spacing;   // times the font's line height
    size_t reveal;    // the UTF-16 units still to draw
};

// Draws the lines' coverage into `text` (width × height): lines one font line height apart,
// times the spacing, and the block of lines centred down the picture.
TextBlock drawLines(const std::vector<std::u16string>& lines, FT_Face face,
                    movfx::TextLayout& layout, movfx::GlyphImages& images, LineSetting setting,
                    uint32_t width, uint32_t height, std::vector<uint8_t>& text) {
    const FT_Size_Metrics& metrics = face->size->metrics;
    const int64_t ascender = (metrics.ascender + 63) >> 6;
    const int64_t descender = (-metrics.descender + 63) >> 6;
    const double spacing = std::clamp(setting.spacing, 0.0, 10.0);  // NaN: 1 (settings)
    const auto pitch = static_cast<int64_t>(std::lround(double(metrics.height) / 64.0 * spacing));
    const auto count = static_cast<int64_t>(lines.size());
    TextBlock block;
    block.height = ascender + descender + (count - 1) * pitch;
    block.top = floorHalf(int64_t{height} - block.height);
    size_t unrevealed = setting.reveal;
    for (int64_t i = 0; i < count; ++i) {
        const std::u16string& line = lines[static_cast<size_t>(i)];
        const int64_t lineWidth = layout.width(line);
        int64_t left = floorHalf(int64_t{width} - lineWidth);  // center, as VOText centres
        if (setting.align == 0) {
            left = setting.padding;
        } else if (setting.align == 2) {
            left = int64_t{width} - setting.padding - lineWidth;
        }
        block.left = std::min(block.left, left);
        block.right = std::max(block.right, left + lineWidth);
        // A typed part draws the line's first units where the whole line puts them.
        const size_t shown = std::min(unrevealed, line.size());
        unrevealed -= shown;
        drawLine(layout, images, shown == line.size() ? line : line.substr(0, shown), left,
                 block.top + ascender + i * pitch, text.data(), width, height);
    }
    return block;
}

// Paints the title into `pixels` (RGBA, width × height) from the text's coverage: the box
// behind the block (when there are lines), the shadow, the outline and the text's fill.
void paintTitle(const VOTitle& node, const std::vector<uint8_t>& text, const TextBlock& block,
                bool hasLines, int32_t padding, uint32_t width, uint32_t height, uint8_t* pixels) {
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
    const bool box = movfx::media::parseColor(node.getBoxColor(), boxColor) && hasLines;
    const int64_t boxTop = block.top - padding;
    const int64_t boxBottom = block.top + block.height + padding;
    const int64_t boxLeft = block.left - padding;
    const int64_t boxRight = block.right + padding;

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
            uint8_t* pixel = pixels + at * 4;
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

movfx::media::TitleAnimation VOTitle::animation() const {
    // Seconds the graph could not give (below 0, not a number) count as 0, as the load refuses
    // them; beyond the bound they are clamped.
    const auto seconds = [](double value, double most) {
        return value > 0.0 ? std::min(value, most) : 0.0;
    };
    movfx::media::TitleAnimation animation;
    animation.enter = getEnter();
    animation.enterDuration = seconds(getEnterDuration(), kEnterDuration.most);
    animation.exit = getExit();
    animation.exitDuration = seconds(getExitDuration(), kExitDuration.most);
    animation.duration = seconds(getTitleDuration(), kDuration.most);
    animation.easing = getEasing();
    return animation;
}

VOTitlePicture::VOTitlePicture(const VOTitle& node, size_t reveal)
    : settings_(node.settings()), reveal_(reveal) {
    const int32_t width = node.getWidth();
    const int32_t height = node.getHeight();
    if (width >= 1 && height >= 1 && uint64_t(width) * uint64_t(height) * 4 <= kMaxPictureBytes) {
        try {
            pixels_.assign(size_t(width) * size_t(height) * 4, 0);
            width_ = static_cast<uint32_t>(width);
            height_ = static_cast<uint32_t>(height);
            build(node, width_, height_);
            findEnds();
            show(pixels_.data(), width_, height_);
            showContent(drawn_);
            return;
        } catch (...) {
            // no memory for the picture: it shows nothing
        }
    }
    pixels_.clear();
    width_ = 0;
    height_ = 0;
    letterEnds_.clear();
    wordEnds_.clear();
    show(nullptr, 0, 0);
}

void VOTitlePicture::findEnds() {
    // Where anything is drawn, for the slides' travel and the pop's centre.
    int64_t left = INT64_MAX, top = INT64_MAX, right = INT64_MIN, bottom = INT64_MIN;
    for (uint32_t y = 0; y < height_; ++y) {
        const uint8_t* row = pixels_.data() + size_t{y} * width_ * 4;
        for (uint32_t x = 0; x < width_; ++x) {
            if (row[size_t{x} * 4 + 3] != 0) {
                left = std::min<int64_t>(left, x);
                right = std::max<int64_t>(right, int64_t{x} + 1);
                top = std::min<int64_t>(top, y);
                bottom = y + int64_t{1};
            }
        }
    }
    drawn_ = left <= right ? movfx::Area{left, top, right, bottom} : movfx::Area{};
    // A letter is a code point other than a space (a surrogate pair is one); a word is a run of
    // letters. Both are counted over the lines as drawn, their breaks left out.
    size_t offset = 0;
    for (const std::u16string& line : lines_) {
        for (size_t i = 0; i < line.size();) {
            const bool pair = i + 1 < line.size() && (line[i] & 0xFC00) == 0xD800 &&
                              (line[i + 1] & 0xFC00) == 0xDC00;
            const size_t end = i + (pair ? 2 : 1);
            if (line[i] != u' ' && line[i] != u'\t') {
                letterEnds_.push_back(offset + end);
                if (end == line.size() || line[end] == u' ' || line[end] == u'\t') {
                    wordEnds_.push_back(offset + end);
                }
            }
            i = end;
        }
        offset += line.size();
    }
}

void VOTitlePicture::build(const VOTitle& node, uint32_t width, uint32_t height) {
    FontLibrary fonts;
    if (!openTitleFont(node, fonts, fontPath_, familyFound_)) {
        return;
    }
    FT_Face face = fonts.face();
    const int32_t padding = std::clamp(node.getBoxPadding(), 0, kMaxPadding);
    movfx::TextLayout layout(face);
    movfx::GlyphImages images(face);
    const int64_t wrapWidth =
        node.getWrapWidth() > 0 ? node.getWrapWidth() : int64_t{width} - 2 * int64_t{padding};
    lines_ = breakLines(node.getText(), layout, wrapWidth);
    std::vector<uint8_t> text(size_t{width} * height, 0);
    const TextBlock block =
        drawLines(lines_, face, layout, images,
                  {node.getAlign(), padding, settings_.lineSpacing, reveal_}, width, height, text);
    paintTitle(node, text, block, !lines_.empty(), padding, width, height, pixels_.data());
}

std::shared_ptr<VOTitlePicture> VOTitle::whole() {
    if (whole_ == nullptr || !(whole_->settings() == settings())) {
        whole_ = std::make_shared<VOTitlePicture>(*this);
        typed_.reset();
        setNeedsCleanup(true);
    }
    return whole_;
}

std::shared_ptr<VOTitlePicture> VOTitle::typed(size_t reveal) {
    if (typed_ == nullptr || typed_->reveal() != reveal) {
        typed_ = std::make_shared<VOTitlePicture>(*this, reveal);
    }
    return typed_;
}

namespace {

// The UTF-16 units that show `share` of the letters or words ending at `ends`: whole ones
// only, the first of them shown once its share of the time has passed.
size_t revealed(double share, const std::vector<size_t>& ends) {
    if (share >= 1.0 || ends.empty()) {
        return VOTitlePicture::kWhole;
    }
    // The allowance keeps k ÷ n shown at k ÷ n, which the division may spoil by a bit.
    const auto shown = static_cast<size_t>(std::floor(share * double(ends.size()) + 1e-9));
    return shown >= ends.size() ? VOTitlePicture::kWhole : (shown == 0 ? 0 : ends[shown - 1]);
}

}  // namespace

Picture* VOTitle::getPicture(double timestamp, Picture*) {
    try {
        std::shared_ptr<VOTitlePicture> drawing = whole();
        const movfx::media::TitleMoment moment = titleMoment(animation(), timestamp);
        const size_t reveal = std::min(revealed(moment.letters, drawing->letterEnds()),
                                       revealed(moment.words, drawing->wordEnds()));
        if (reveal == VOTitlePicture::kWhole && !moment.moves()) {
            return drawing.get();  // held for every request, as a still
        }
        if (reveal != VOTitlePicture::kWhole) {
            drawing = typed(reveal);
        }
        return motions_.record(*this,
                               std::make_unique<VOTitleMotionPicture>(std::move(drawing), moment));
    } catch (...) {
        return nullptr;  // no memory for the picture: no exception leaves the node
    }
}

void VOTitle::releasePicture(Picture* picture) {
    if (picture != whole_.get()) {
        motions_.release(picture);
    }
}

void VOTitle::cleanup() {
    motions_.clear();
    typed_.reset();
    whole_.reset();
    setNeedsCleanup(false);
}

double VOTitle::getDuration() {
    const movfx::media::TitleAnimation moving = animation();
    if (moving.duration > 0.0) {
        return moving.duration;
    }
    return moving.enter != movfx::media::kStill ? std::numeric_limits<double>::infinity() : 0.0;
}

VOTitleMotionPicture::VOTitleMotionPicture(std::shared_ptr<VOTitlePicture> drawing,
                                           const movfx::media::TitleMoment& moment)
    : drawing_(std::move(drawing)),
      pixels_(drawing_->pixels()),
      width_(drawing_->width()),
      height_(drawing_->height()) {
    setWidth(width_);
    setHeight(height_);
    const double opacity = std::clamp(moment.opacity, 0.0, 1.0);
    weight_ = static_cast<uint32_t>(std::lround(opacity * 256.0));
    const movfx::Area& drawn = drawing_->drawn();
    // A slide travels until the ink has passed the edge it goes out by: at -1 the ink's right
    // (bottom) edge stands on the picture's left (top) edge, at 1 its left (top) edge on the
    // right (bottom) one.
    const auto travel = [](double share, int64_t toStart, int64_t toEnd) {
        return static_cast<int64_t>(
            std::lround(share < 0.0 ? share * double(toStart) : share * double(toEnd)));
    };
    dx_ = travel(moment.slideX, drawn.right, int64_t{width_} - drawn.left);
    dy_ = travel(moment.slideY, drawn.bottom, int64_t{height_} - drawn.top);
    scale_ = moment.scale > 0.0 ? moment.scale : 0.0;
    centreX_ = double(drawn.left + drawn.right) / 2.0;
    centreY_ = double(drawn.top + drawn.bottom) / 2.0;
    const movfx::Area picture = movfx::Area::sized(width_, height_);
    if (weight_ == 0 || scale_ == 0.0 || drawn.empty()) {
        promise_.content = movfx::Area{};
    } else if (scale_ == 1.0) {
        promise_.content = drawn.moved(dx_, dy_).within(picture);
    } else {
        // The scaled ink and the pixel its bilinear taps reach beyond it.
        const auto grown = [this](double from, double centre) {
            return centre + (from - centre) * scale_;
        };
        promise_.content =
            movfx::Area{static_cast<int64_t>(std::floor(grown(drawn.left, centreX_))) - 1 + dx_,
                        static_cast<int64_t>(std::floor(grown(drawn.top, centreY_))) - 1 + dy_,
                        static_cast<int64_t>(std::ceil(grown(drawn.right, centreX_))) + 1 + dx_,
                        static_cast<int64_t>(std::ceil(grown(drawn.bottom, centreY_))) + 1 + dy_}
                .within(picture);
    }
}

void VOTitleMotionPicture::getPixel(uint32_t x, uint32_t y, uint8_t* red, uint8_t* green,
                                    uint8_t* blue, uint8_t* alpha) const {
    uint8_t pixel[4];
    readRow(x, y, 1, pixel);
    movfx::writePixel(pixel[0], pixel[1], pixel[2], pixel[3], red, green, blue, alpha);
}

void VOTitleMotionPicture::readRow(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const {
    const movfx::Area& content = promise_.content;
    if (content.empty() || y < content.top || y >= content.bottom) {
        movfx::writeTransparentRun(rgba, count);
        return;
    }
    if (scale_ != 1.0) {
        popRow(x, y, count, rgba);
        return;
    }
    // The run's positions within the moved ink, [from, to), copied from the drawing's row.
    const int64_t end = int64_t{x} + count;
    const int64_t from = std::clamp<int64_t>(content.left, x, end);
    const int64_t to = std::clamp<int64_t>(content.right, from, end);
    if (to == from) {
        movfx::writeTransparentRun(rgba, count);  // the run and the ink are apart
        return;
    }
    movfx::writeTransparentRun(rgba, static_cast<uint32_t>(from - x));
    const uint8_t* source =
        pixels_ +
        ((static_cast<size_t>(int64_t{y} - dy_) * width_) + static_cast<size_t>(from - dx_)) * 4;
    uint8_t* out = rgba + static_cast<size_t>(from - x) * 4;
    const size_t bytes = static_cast<size_t>(to - from) * 4;
    std::memcpy(out, source, bytes);
    if (weight_ < 256) {
        for (size_t i = 3; i < bytes; i += 4) {
            out[i] = static_cast<uint8_t>((out[i] * weight_ + 128) >> 8);
        }
    }
    movfx::writeTransparentRun(rgba + static_cast<size_t>(to - x) * 4,
                               static_cast<uint32_t>(end - to));
}

void VOTitleMotionPicture::popRow(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const {
    const movfx::Area& content = promise_.content;
    // The drawing's pixel premultiplied by alpha; none outside it.
    const auto tap = [this](int64_t sx, int64_t sy, double weight, double* sum) {
        if (sx < 0 || sy < 0 || sx >= width_ || sy >= height_) {
            return;
        }
        const uint8_t* p = pixels_ + (static_cast<size_t>(sy) * width_ + size_t(sx)) * 4;
        const double a = p[3] * weight;
        sum[0] += p[0] * a;
        sum[1] += p[1] * a;
        sum[2] += p[2] * a;
        sum[3] += a;
    };
    const double v = centreY_ + (double(y) + 0.5 - double(dy_) - centreY_) / scale_ - 0.5;
    const double fy = std::floor(v);
    const auto sy = static_cast<int64_t>(fy);
    const double wy = v - fy;
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* out = rgba + size_t{i} * 4;
        const int64_t px = int64_t{x} + i;
        if (px < content.left || px >= content.right) {
            std::memset(out, 0, 4);
            continue;
        }
        const double u = centreX_ + (double(px) + 0.5 - double(dx_) - centreX_) / scale_ - 0.5;
        const double fx = std::floor(u);
        const auto sx = static_cast<int64_t>(fx);
        const double wx = u - fx;
        double sum[4] = {0.0, 0.0, 0.0, 0.0};
        tap(sx, sy, (1.0 - wx) * (1.0 - wy), sum);
        tap(sx + 1, sy, wx * (1.0 - wy), sum);
        tap(sx, sy + 1, (1.0 - wx) * wy, sum);
        tap(sx + 1, sy + 1, wx * wy, sum);
        const double a = sum[3] * weight_ / 256.0;
        if (!(a >= 0.5)) {
            std::memset(out, 0, 4);
            continue;
        }
        for (int c = 0; c < 3; ++c) {
            out[c] = static_cast<uint8_t>(std::clamp(sum[c] / sum[3] + 0.5, 0.0, 255.0));
        }
        out[3] = static_cast<uint8_t>(std::clamp(a + 0.5, 0.0, 255.0));
    }
}
