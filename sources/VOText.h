// VOText: one line of text in a solid colour over a transparent background. The node decides
// which font files to try in which order; its picture lays the text out once with FreeType into
// a coverage buffer and answers each pixel with the node's current colour and placement.
//   "title": {"type": "VOText", "text": "Hello", "font-size": 48, "width": 320, "height": 180}
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <memory>

#include "framework/ParameterTable.h"
#include "framework/PictureRows.h"
#include "framework/SourceNode.h"
#include "host/zeph.h"

class VOText;

namespace movfx {

// The advance width in pixels of `text` drawn with face `index` of the font file `path` at `size`
// pixels, laid out as the picture lays it out (advances and kerning, in whole pixels); -1 when
// the face does not open or take the size, or lacks a glyph of the text.
int64_t measureTextLine(FT_Library library, const ZephString& path, uint8_t index, int32_t size,
                        const ZephString& text);

}  // namespace movfx

// Built once from the node: chooses the font, measures, truncates and renders the text into the
// coverage buffer. getPixel reads the node's colour, "width", "height" and "align" on every call,
// so changes of those show at once without a new picture.
class VOTextPicture : public Picture, public movfx::PictureRows {
public:
    // The largest pixel size drawn: a buffer twice as high (8192 rows) already outgrows any video
    // frame, and a glyph image stays within a few tens of MiB. Larger sizes give no ink.
    static constexpr int32_t kMaxPixelSize = 4096;
    // The most bytes a coverage buffer may take; a text that needs more gives no ink.
    static constexpr uint64_t kMaxCoverageBytes = uint64_t{256} << 20;
    // The buffer has this many rows per pixel of the size, the baseline at the row numbered
    // with the size.
    static constexpr uint32_t kRowsPerPixelSize = 2;

    // `library` is the shared font library, or null when it could not be started.
    VOTextPicture(const VOText& node, FT_Library library);

    void getPixel(uint32_t x, uint32_t y, uint8_t* red, uint8_t* green, uint8_t* blue,
                  uint8_t* alpha) const override;
    // Reads the six parameters once for the whole run (see the definition for why that gives
    // getPixel's bytes).
    void readRow(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const override;

    // The measured width of the displayed text and twice the pixel size; both 0 when the picture
    // has no ink because no font could be used or the buffer would pass its limit.
    uint32_t bufferWidth() const { return bufferWidth_; }
    uint32_t bufferHeight() const { return bufferHeight_; }

private:
    void build(FT_Library library);

    const VOText& node_;
    std::unique_ptr<uint8_t[]> coverage_;
    uint32_t bufferWidth_ = 0;
    uint32_t bufferHeight_ = 0;
};

// Final: its picture reads six of its parameters for every pixel, through accessors that a
// final class lets the compiler call directly and inline.
class VOText final : public movfx::SourceNode<VOText, VOTextPicture> {
public:
    static constexpr char kImplGuid[] = "{182D306F-C8A4-43C5-89A4-BFB3742FC712}";
    // The second fallback font is drawn at this size at least.
    static constexpr int32_t kSecondFallbackSize = 23;

    using SourceNode::SourceNode;

    // The parameters, in the description document's order; the accessors' fallbacks come from
    // here (framework/ParameterTable.h).
    static constexpr movfx::Parameter kText =
        movfx::string(u"text", "one line of text", "The text shown.", movfx::ValueUse::kOneLine);
    static constexpr movfx::Parameter kFontSize =
        movfx::integer(u"font-size", "32", 32, "pixels, 1 to 4096; other sizes give no ink",
                       "The pixel size of the font.");
    static constexpr movfx::Parameter kFontPath =
        movfx::string(u"font-path", "a font file; empty: the fallback fonts only",
                      "The font file tried first.", movfx::ValueUse::kFontFile);
    static constexpr movfx::Parameter kFontIndex = movfx::faceIndex(
        u"font-index", "0", 0, "the low 8 bits are kept", "The face in the font file, from 0.");
    static constexpr movfx::Parameter kRed =
        movfx::lowByte(u"red", "0", 0, "the low 8 bits are kept", "The text's red level.");
    static constexpr movfx::Parameter kGreen =
        movfx::lowByte(u"green", "0", 0, "the low 8 bits are kept", "The text's green level.");
    static constexpr movfx::Parameter kBlue =
        movfx::lowByte(u"blue", "0", 0, "the low 8 bits are kept", "The text's blue level.");
    static constexpr movfx::Parameter kWidth =
        movfx::integer(u"width", "1", 1, "any; taken as the unsigned 32-bit value of the same bits",
                       "The picture's width in pixels.");
    static constexpr movfx::Parameter kHeight = movfx::integer(
        u"height", "1", 1, "any; taken as the unsigned 32-bit value of the same bits",
        "The picture's height in pixels.");
    static constexpr movfx::Parameter kAlign =
        movfx::enumeration(u"align", {"left", "center", "right"}, "center", 1, "index 0 to 2",
                           "Where the text sits across the picture.");
    static constexpr movfx::Parameter kTruncate =
        movfx::boolean(u"truncate", "false", false, "true or false",
                       "Cut a text too wide for the picture, ending it with an ellipsis.");
    static constexpr const movfx::Parameter* kParameters[] = {
        &kText, &kFontSize, &kFontPath, &kFontIndex, &kRed,     &kGreen,
        &kBlue, &kWidth,    &kHeight,   &kAlign,     &kTruncate};
    // Drops the held picture before the node stops using the font library.
    ~VOText() override;

    virtual ZephString getText() const;
    virtual int32_t getFontSize() const;
    virtual ZephString getFontPath() const;
    virtual uint8_t getFontIndex() const;
    // The font attempts, counted from 0: the file, pixel size and face index to try. The file is
    // empty past the last attempt.
    virtual int32_t getFontSizeForAttempt(int32_t attempt) const;
    virtual ZephString getFontPathForAttempt(int32_t attempt) const;
    virtual uint8_t getFontIndexForAttempt(int32_t attempt) const;
    virtual uint8_t getRed() const;
    virtual uint8_t getGreen() const;
    virtual uint8_t getBlue() const;
    virtual int32_t getWidth() const;
    virtual int32_t getHeight() const;
    virtual int32_t getAlign() const;
    virtual bool getTruncate() const;

    // The FreeType library all text nodes share (null while no text node exists, or when it could
    // not be started), and the number of text nodes using it.
    static FT_Library sharedFontLibrary();
    static uint32_t fontLibraryUsers();

private:
    friend SourceNode;
    // The held picture serves every timestamp, whatever the parameters say now.
    std::unique_ptr<VOTextPicture> makePicture() const;

    // Registers the node as a user of the shared font library for as long as it lives.
    struct FontLibraryUser {
        FontLibraryUser();
        ~FontLibraryUser();
        FontLibraryUser(const FontLibraryUser&) = delete;
        FontLibraryUser& operator=(const FontLibraryUser&) = delete;
    };

    FontLibraryUser fontLibraryUser_;
};
