// VOTitle: text of several lines ("\n" breaks a line, and lines wrap at a width) in a font found
// by family and style or by file, with an outline, a shadow and a box behind it: the bar of a
// lower third. The picture is drawn when it is made (again when a parameter changed) into memory;
// reading it only reads that memory. Where it draws what VOText draws (one line, no outline, shadow
// or box) its coverage is VOText's, byte for byte: the same FreeType raster, laid down the same
// way.
//   "name": {"type": "VOTitle", "text": "Ada Lovelace\nMathematician", "font": "DejaVu Sans Bold",
//            "font-size": 40, "align": "left", "box-color": "#000000A0", "box-padding": 16}
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/ParameterTable.h"
#include "framework/SourceNode.h"
#include "host/zeph.h"
#include "media/PackedRgbaPicture.h"
#include "media/RgbaFrame.h"

class VOTitle;

namespace movfx::media {

// A colour string: "#RRGGBB" (opaque) or "#RRGGBBAA", hexadecimal digits of either case.
struct TitleColor {
    uint8_t red = 0, green = 0, blue = 0, alpha = 0;
};
// False, leaving `color` as it was, for any other text.
bool parseColor(const std::u16string& text, TitleColor& color);

// Every parameter a title is drawn from, as its accessors read them: a held picture fits while
// they are unchanged, so a title whose parameters move is drawn again.
struct TitleSettings {
    std::u16string text, font, fontPath;
    uint8_t fontIndex = 0;
    int32_t fontSize = 0;
    std::u16string color;
    double lineSpacing = 1.0;  // never NaN, so that equal settings compare equal
    int32_t align = 0, wrapWidth = 0, outlineWidth = 0;
    std::u16string outlineColor;
    int32_t shadowX = 0, shadowY = 0;
    std::u16string shadowColor, boxColor;
    int32_t boxPadding = 0, width = 0, height = 0;

    bool operator==(const TitleSettings&) const = default;
};

}  // namespace movfx::media

// The title drawn: four bytes a pixel, straight (not premultiplied) alpha, transparent black
// where nothing is drawn. A picture over the size limit, or of a size below 1, is 0 × 0.
class VOTitlePicture final : public movfx::media::PackedRgbaPicture {
public:
    // The most bytes the drawn picture may take: the bound of every decoded picture, and the
    // largest picture a host renders (16384 x 16384).
    static constexpr uint64_t kMaxPictureBytes = movfx::media::kMaxPictureBytes;

    explicit VOTitlePicture(const VOTitle& node);

    // The font file drawn with (UTF-8), empty when none could be opened; and whether the
    // "font" family asked for was found (true when no family was asked for).
    const std::string& fontPath() const { return fontPath_; }
    bool familyFound() const { return familyFound_; }
    // The lines drawn, after breaking and wrapping.
    const std::vector<std::u16string>& lines() const { return lines_; }
    const movfx::media::TitleSettings& settings() const { return settings_; }

private:
    void build(const VOTitle& node, uint32_t width, uint32_t height);

    movfx::media::TitleSettings settings_;
    std::vector<uint8_t> pixels_;
    std::string fontPath_;
    bool familyFound_ = true;
    std::vector<std::u16string> lines_;
};

class VOTitle final : public movfx::SourceNode<VOTitle, VOTitlePicture> {
public:
    static constexpr char kImplGuid[] = "{9766E6AB-D66D-4BE0-BBBD-17F5172C2BB1}";

    using SourceNode::SourceNode;

    static constexpr movfx::Parameter kText =
        movfx::string(u"text", "any text; \"\\n\" ends a line", "The text shown, line by line.");
    static constexpr movfx::Parameter kFont =
        movfx::string(u"font", "a family and style, e.g. \"DejaVu Sans Bold\"",
                      "The font by family and style, found through fontconfig.");
    static constexpr movfx::Parameter kFontPath =
        movfx::string(u"font-path", "a font file; wins over \"font\"", "The font file drawn with.",
                      movfx::ValueUse::kFontFile);
    static constexpr movfx::Parameter kFontIndex = movfx::faceIndex(
        u"font-index", "0", 0, "the low 8 bits are kept", "The face in the font file, from 0.");
    static constexpr movfx::Parameter kFontSize =
        movfx::integer(u"font-size", "48", 48, "pixels, 1 to 4096; other sizes give no text",
                       "The pixel size of the font.");
    static constexpr movfx::Parameter kColor = movfx::string(
        u"color", "#RRGGBB or #RRGGBBAA; other text: #FFFFFF", "The colour of the text.");
    static constexpr movfx::Parameter kLineSpacing =
        movfx::decimal(u"line-spacing", {"1.0", movfx::ParameterType::kDecimal}, 1.0,
                       "0 to 10, clamped", "The distance of lines as a multiple of the font's.");
    static constexpr movfx::Parameter kAlign =
        movfx::enumeration(u"align", {"left", "center", "right"}, "center", 1, "index 0 to 2",
                           "Where each line sits across the picture.");
    static constexpr movfx::Parameter kWrapWidth = movfx::integer(
        u"wrap-width", "0", 0, "pixels; 0 or less: the picture's width less the padding",
        "The width at which lines wrap between words.");
    static constexpr movfx::Parameter kOutlineWidth = movfx::integer(
        u"outline-width", "0", 0, "pixels, 0 to 16, clamped", "The width of the outline.");
    static constexpr movfx::Parameter kOutlineColor = movfx::string(
        u"outline-color", "#RRGGBB or #RRGGBBAA; other text: #000000", "The outline's colour.");
    static constexpr movfx::Parameter kShadowX = movfx::integer(
        u"shadow-x", "0", 0, "pixels, either way", "How far the shadow lies to the right.");
    static constexpr movfx::Parameter kShadowY =
        movfx::integer(u"shadow-y", "0", 0, "pixels, either way", "How far the shadow lies down.");
    static constexpr movfx::Parameter kShadowColor = movfx::string(
        u"shadow-color", "#RRGGBB or #RRGGBBAA; other text: no shadow", "The shadow's colour.");
    static constexpr movfx::Parameter kBoxColor = movfx::string(
        u"box-color", "#RRGGBB or #RRGGBBAA; other text: no box", "The box's colour.");
    static constexpr movfx::Parameter kBoxPadding =
        movfx::integer(u"box-padding", "0", 0, "pixels, 0 to 4096, clamped",
                       "The room between the text and the edges of its box.");
    static constexpr movfx::Parameter kWidth =
        movfx::integer(u"width", "1280", 1280, "1 or more; the picture takes at most 1 GiB",
                       "The picture's width in pixels.");
    static constexpr movfx::Parameter kHeight =
        movfx::integer(u"height", "720", 720, "1 or more; the picture takes at most 1 GiB",
                       "The picture's height in pixels.");
    static constexpr const movfx::Parameter* kParameters[] = {
        &kText,        &kFont,        &kFontPath,  &kFontIndex,    &kFontSize,     &kColor,
        &kLineSpacing, &kAlign,       &kWrapWidth, &kOutlineWidth, &kOutlineColor, &kShadowX,
        &kShadowY,     &kShadowColor, &kBoxColor,  &kBoxPadding,   &kWidth,        &kHeight};

    ZephString getText() const { return movfx::readString<kText>(*this); }
    ZephString getFont() const { return movfx::readString<kFont>(*this); }
    ZephString getFontPath() const { return movfx::readString<kFontPath>(*this); }
    uint8_t getFontIndex() const { return movfx::readByte<kFontIndex>(*this); }
    int32_t getFontSize() const { return movfx::readInteger<kFontSize>(*this); }
    ZephString getColor() const { return movfx::readString<kColor>(*this); }
    double getLineSpacing() const { return movfx::readDecimal<kLineSpacing>(*this); }
    int32_t getAlign() const { return movfx::readEnum<kAlign>(*this); }
    int32_t getWrapWidth() const { return movfx::readInteger<kWrapWidth>(*this); }
    int32_t getOutlineWidth() const { return movfx::readInteger<kOutlineWidth>(*this); }
    ZephString getOutlineColor() const { return movfx::readString<kOutlineColor>(*this); }
    int32_t getShadowX() const { return movfx::readInteger<kShadowX>(*this); }
    int32_t getShadowY() const { return movfx::readInteger<kShadowY>(*this); }
    ZephString getShadowColor() const { return movfx::readString<kShadowColor>(*this); }
    ZephString getBoxColor() const { return movfx::readString<kBoxColor>(*this); }
    int32_t getBoxPadding() const { return movfx::readInteger<kBoxPadding>(*this); }
    int32_t getWidth() const { return movfx::readInteger<kWidth>(*this); }
    int32_t getHeight() const { return movfx::readInteger<kHeight>(*this); }

    movfx::media::TitleSettings settings() const;

private:
    friend SourceNode;
    std::unique_ptr<VOTitlePicture> makePicture() const {
        return std::make_unique<VOTitlePicture>(*this);
    }
    // A picture is drawn again only when a parameter changed (a keyframe moved it, say).
    bool fits(const VOTitlePicture& held) const { return held.settings() == settings(); }
};
