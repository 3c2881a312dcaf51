// VOTitle: text of several lines ("\n" breaks a line, and lines wrap at a width) in a font found
// by family and style or by file, with an outline, a shadow and a box behind it: the bar of a
// lower third. The picture is drawn when it is made (again when a parameter changed) into memory;
// reading it only reads that memory. Where it draws what VOText draws (one line, no outline, shadow
// or box) its coverage is VOText's, byte for byte: the same FreeType raster, laid down the same
// way.
//
// "enter" plays over the first "enter-duration" seconds, "exit" over the last "exit-duration"
// seconds before "duration" (0: no end, and no exit): a fade, a slide in from an edge of the
// picture, a pop (scaled up from nothing about the ink's centre, overshooting by a tenth), or
// typing, letter by letter (a letter is a code point other than a space) or word by word. An exit
// is the entrance of the same name played backwards. Fades, slides and pops read the drawn
// picture through a small picture per frame (VOTitleMotionPicture); typing draws the text's
// first letters, at the places the whole text puts them.
//   "name": {"type": "VOTitle", "text": "Ada Lovelace\nMathematician", "font": "DejaVu Sans Bold",
//            "font-size": 40, "align": "left", "box-color": "#000000A0", "box-padding": 16,
//            "enter": "slide-left", "enter-duration": 0.5, "exit": "fade", "duration": 4}
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "framework/OwningPictureCache.h"
#include "framework/ParameterTable.h"
#include "framework/PictureRows.h"
#include "framework/PixelPromise.h"
#include "host/zeph.h"
#include "media/PackedRgbaPicture.h"
#include "media/RgbaFrame.h"

class VOTitle;

namespace movfx::media {

// A colour string (colour/ColourStrings.h).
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

// How a title comes in and goes out, in the order of the "enter" and "exit" values. A slide
// names the edge of the picture the title comes in from and goes out by.
enum TitleMotion : int32_t {
    kStill = 0,
    kFade = 1,
    kSlideLeft = 2,
    kSlideRight = 3,
    kSlideTop = 4,
    kSlideBottom = 5,
    kPop = 6,
    kTypeLetters = 7,
    kTypeWords = 8
};
inline constexpr const char* kTitleMotionNames[] = {"none",        "fade",         "slide-left",
                                                    "slide-right", "slide-top",    "slide-bottom",
                                                    "pop",         "type-letters", "type-words"};

struct TitleAnimation {
    int32_t enter = kStill;
    double enterDuration = 1.0;
    int32_t exit = kStill;
    double exitDuration = 1.0;
    double duration = 0.0;  // 0: no end
    int32_t easing = 2;     // ease-out
};

// What the entrance and exit leave of the drawn title at one instant: each 1 (or 0 for the
// slides) where nothing moves.
struct TitleMoment {
    double opacity = 1.0;
    // Where the slides have moved the title, as shares of the way out: -1 is out by the left
    // (top) edge, 1 out by the right (bottom) edge.
    double slideX = 0.0;
    double slideY = 0.0;
    double scale = 1.0;
    // The shares of the letters and of the words typed.
    double letters = 1.0;
    double words = 1.0;

    bool moves() const { return opacity != 1.0 || slideX != 0.0 || slideY != 0.0 || scale != 1.0; }
};

// The moment at time t of a title's animation. Before 0 the entrance has not begun; past the
// duration the exit has ended. Where the two overlap (a title shorter than both) both apply: the
// alphas multiply, the slides add, and the fewer letters show.
TitleMoment titleMoment(const TitleAnimation& animation, double t);

// The pop's scale at progress u (0 to 1): 0 at 0, 1 at 1, a tenth over 1 on the way ("back"
// easing out).
double popScale(double u);

}  // namespace movfx::media

// The title drawn: four bytes a pixel, straight (not premultiplied) alpha, transparent black
// where nothing is drawn. A picture over the size limit, or of a size below 1, is 0 × 0.
class VOTitlePicture final : public movfx::media::PackedRgbaPicture {
public:
    // The most bytes the drawn picture may take: the bound of every decoded picture, and the
    // largest picture a host renders (16384 x 16384).
    static constexpr uint64_t kMaxPictureBytes = movfx::media::kMaxPictureBytes;
    // Every letter drawn.
    static constexpr size_t kWhole = SIZE_MAX;

    // The title with the first `reveal` UTF-16 units of its lines drawn (their breaks not
    // counted), each where the whole text puts it; the box is the whole text's.
    explicit VOTitlePicture(const VOTitle& node, size_t reveal = kWhole);

    // The pixels, for the motion pictures that read them; null for a 0 x 0 picture.
    const uint8_t* pixels() const { return pixels_.empty() ? nullptr : pixels_.data(); }
    uint32_t width() const { return width_; }
    uint32_t height() const { return height_; }
    // Where anything is drawn: the smallest area holding every pixel that is not transparent.
    const movfx::Area& drawn() const { return drawn_; }
    size_t reveal() const { return reveal_; }
    // The UTF-16 units of the lines up to the end of each letter and of each word, in order.
    const std::vector<size_t>& letterEnds() const { return letterEnds_; }
    const std::vector<size_t>& wordEnds() const { return wordEnds_; }

    // The font file drawn with (UTF-8), empty when none could be opened; and whether the
    // "font" family asked for was found (true when no family was asked for).
    const std::string& fontPath() const { return fontPath_; }
    bool familyFound() const { return familyFound_; }
    // The lines drawn, after breaking and wrapping.
    const std::vector<std::u16string>& lines() const { return lines_; }
    const movfx::media::TitleSettings& settings() const { return settings_; }

private:
    void build(const VOTitle& node, uint32_t width, uint32_t height);
    void findEnds();

    movfx::media::TitleSettings settings_;
    size_t reveal_ = kWhole;
    std::vector<uint8_t> pixels_;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    movfx::Area drawn_;
    std::vector<size_t> letterEnds_;
    std::vector<size_t> wordEnds_;
    std::string fontPath_;
    bool familyFound_ = true;
    std::vector<std::u16string> lines_;
};

// A drawn title (whole or typed in part) as a fade, a slide or a pop shows it at one instant.
// Made for each frame that moves, it holds the drawing it reads, which is drawn once for all of
// them: a slide moves it by whole pixels, a fade scales its alpha, a pop samples it bilinearly,
// premultiplied, about the centre of its ink.
class VOTitleMotionPicture final : public Picture,
                                   public movfx::PictureRows,
                                   public movfx::PromisingPicture {
public:
    VOTitleMotionPicture(std::shared_ptr<VOTitlePicture> drawing,
                         const movfx::media::TitleMoment& moment);

    void getPixel(uint32_t x, uint32_t y, uint8_t* red, uint8_t* green, uint8_t* blue,
                  uint8_t* alpha) const override;
    void readRow(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const override;
    bool fillsRows() const override { return true; }
    movfx::PixelPromise pixelPromise() const override { return promise_; }

    // The drawing read, which every frame of a fade, a slide or a pop shares.
    const VOTitlePicture& drawing() const { return *drawing_; }
    // The whole pixels the slide moves the drawing by.
    int64_t offsetX() const { return dx_; }
    int64_t offsetY() const { return dy_; }

private:
    void popRow(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const;

    std::shared_ptr<VOTitlePicture> drawing_;
    const uint8_t* pixels_ = nullptr;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
    uint32_t weight_ = 256;  // the fade's share of alpha, of 256
    int64_t dx_ = 0;
    int64_t dy_ = 0;
    double scale_ = 1.0;
    double centreX_ = 0.0;
    double centreY_ = 0.0;
    movfx::PixelPromise promise_;
};

class VOTitle final : public VideoObject {
public:
    static constexpr char kImplGuid[] = "{9766E6AB-D66D-4BE0-BBBD-17F5172C2BB1}";

    explicit VOTitle(const ZephString& name) : VideoObject(name) { setImplGuid(kImplGuid); }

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
    static constexpr movfx::Parameter kColor =
        movfx::string(u"color", "a colour (#RGB, #RRGGBB, #RRGGBBAA or a CSS name); none: #FFFFFF",
                      "The colour of the text.", movfx::ValueUse::kColour);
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
    static constexpr movfx::Parameter kOutlineColor =
        movfx::string(u"outline-color", "a colour, as \"color\"; none: #000000",
                      "The outline's colour.", movfx::ValueUse::kColour);
    static constexpr movfx::Parameter kShadowX = movfx::integer(
        u"shadow-x", "0", 0, "pixels, either way", "How far the shadow lies to the right.");
    static constexpr movfx::Parameter kShadowY =
        movfx::integer(u"shadow-y", "0", 0, "pixels, either way", "How far the shadow lies down.");
    static constexpr movfx::Parameter kShadowColor =
        movfx::string(u"shadow-color", "a colour, as \"color\"; none: no shadow",
                      "The shadow's colour.", movfx::ValueUse::kColour);
    static constexpr movfx::Parameter kBoxColor =
        movfx::string(u"box-color", "a colour, as \"color\"; none: no box", "The box's colour.",
                      movfx::ValueUse::kColour);
    static constexpr movfx::Parameter kBoxPadding =
        movfx::integer(u"box-padding", "0", 0, "pixels, 0 to 4096, clamped",
                       "The room between the text and the edges of its box.");
    static constexpr movfx::Parameter kWidth =
        movfx::integer(u"width", "1280", 1280, "1 or more; the picture takes at most 1 GiB",
                       "The picture's width in pixels.");
    static constexpr movfx::Parameter kHeight =
        movfx::integer(u"height", "720", 720, "1 or more; the picture takes at most 1 GiB",
                       "The picture's height in pixels.");
    static constexpr movfx::Parameter kEnter =
        movfx::enumeration(u"enter", movfx::media::kTitleMotionNames, "none", 0, "index 0 to 8",
                           "How the title comes in from time 0.");
    static constexpr movfx::Parameter kEnterDuration =
        movfx::bounded(movfx::decimal(u"enter-duration", {"1", movfx::ParameterType::kDecimal}, 1.0,
                                      "seconds, 0 to 3600", "How long the entrance takes."),
                       0.0, 3600.0);
    static constexpr movfx::Parameter kExit =
        movfx::enumeration(u"exit", movfx::media::kTitleMotionNames, "none", 0, "index 0 to 8",
                           "How the title goes out before its duration ends.");
    static constexpr movfx::Parameter kExitDuration =
        movfx::bounded(movfx::decimal(u"exit-duration", {"1", movfx::ParameterType::kDecimal}, 1.0,
                                      "seconds, 0 to 3600", "How long the exit takes."),
                       0.0, 3600.0);
    static constexpr movfx::Parameter kDuration = movfx::bounded(
        movfx::decimal(u"duration", {"0", movfx::ParameterType::kDecimal}, 0.0,
                       "seconds, 0 to 86400; 0: no end", "How long the title lasts."),
        0.0, 86400.0);
    static constexpr movfx::Parameter kEasing =
        movfx::enumeration(u"easing", {"linear", "ease-in", "ease-out", "ease-in-out"}, "ease-out",
                           2, "index 0 to 3", "How a fade's or a slide's speed runs.");
    static constexpr const movfx::Parameter* kParameters[] = {
        &kText,        &kFont,          &kFontPath,  &kFontIndex,    &kFontSize,     &kColor,
        &kLineSpacing, &kAlign,         &kWrapWidth, &kOutlineWidth, &kOutlineColor, &kShadowX,
        &kShadowY,     &kShadowColor,   &kBoxColor,  &kBoxPadding,   &kWidth,        &kHeight,
        &kEnter,       &kEnterDuration, &kExit,      &kExitDuration, &kDuration,     &kEasing};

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
    int32_t getEnter() const { return movfx::readEnum<kEnter>(*this); }
    double getEnterDuration() const { return movfx::readDecimal<kEnterDuration>(*this); }
    int32_t getExit() const { return movfx::readEnum<kExit>(*this); }
    double getExitDuration() const { return movfx::readDecimal<kExitDuration>(*this); }
    // "duration" as given; getDuration says how long the title lasts.
    double getTitleDuration() const { return movfx::readDecimal<kDuration>(*this); }
    int32_t getEasing() const { return movfx::readEnum<kEasing>(*this); }

    movfx::media::TitleSettings settings() const;
    movfx::media::TitleAnimation animation() const;

    // The drawn title where nothing moves at the timestamp, else a VOTitleMotionPicture of it.
    Picture* getPicture(double timestamp, Picture* offered) override;
    void releasePicture(Picture* picture) override;
    void cleanup() override;
    // "duration" when it is above 0; else, with an entrance, no end (infinity), since the title
    // is no still; else 0, a still.
    double getDuration() override;

private:
    // The title drawn whole, again only when a parameter it is drawn from changed (a keyframe
    // moved it, say); and the typed part last drawn.
    std::shared_ptr<VOTitlePicture> whole();
    std::shared_ptr<VOTitlePicture> typed(size_t reveal);

    std::shared_ptr<VOTitlePicture> whole_;
    std::shared_ptr<VOTitlePicture> typed_;
    movfx::OwningPictureCache motions_;
};
