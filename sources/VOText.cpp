// VOText shows one line of text, rendered once with FreeType into a coverage buffer; its picture
// colours every pixel with the node's current colour and takes the alpha from the buffer, placed
// by the node's current "width", "height" and "align".
#include "VOText.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "framework/GlyphImages.h"
#include "framework/ParameterTable.h"
#include "framework/PixelOut.h"
#include "framework/TextLayout.h"
#include "platform/CritSection.h"
#include "platform/FontFace.h"
#include "platform/FontFiles.h"
#include "platform/FontsFolder.h"

namespace {

// The shared font library: created by the first text node, released by the last. The lock is
// created when the module loads, before any node can exist.
lumo::CritSection gFontLibraryLock;
FT_Library gFontLibrary = nullptr;
uint32_t gFontLibraryUsers = 0;

// A FreeType face, closed when it goes out of scope: a build keeps no face.
class Face {
public:
    Face() = default;
    Face(const Face&) = delete;
    Face& operator=(const Face&) = delete;
    ~Face() { close(); }

    FT_Face get() const { return face_; }

    // Opens face `index` of the font file named by a wide path.
    bool open(FT_Library library, const ZephString& path, uint8_t index) {
        close();
        FT_Face face = nullptr;
        if (platform::openFontFace(library, path, index, &face) != 0) {
            return false;
        }
        face_ = face;
        return true;
    }

    void swap(Face& other) { std::swap(face_, other.face_); }

private:
    void close() {
        if (face_ != nullptr) {
            FT_Done_Face(face_);
            face_ = nullptr;
        }
    }

    FT_Face face_ = nullptr;
};

bool isDrawableSize(int32_t size) {
    return size >= 1 && size <= VOTextPicture::kMaxPixelSize;
}

// Sizes a face; a size that is not drawn is not handed to FreeType (which would take any size
// below 1 as 1) and counts as set, so the attempt is judged by its glyphs; the build then draws
// no ink.
bool setPixelSize(FT_Face face, int32_t size) {
    return !isDrawableSize(size) || FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(size)) == 0;
}

// True when the face has a glyph for every UTF-16 code unit of the text.
bool coversText(FT_Face face, const ZephString& text) {
    for (const char16_t unit : text) {
        if (FT_Get_Char_Index(face, unit) == 0) {
            return false;
        }
    }
    return true;
}

// True when a measured width fits the node's width, both taken as unsigned 32-bit values.
bool fitsWidth(int64_t measured, uint32_t width) {
    return measured >= 0 && measured <= width;
}

struct DisplayedText {
    ZephString text;
    int64_t width = 0;
};

// The whole text when it fits or truncation is off; else the longest prefix that fits with
// "..." after it; else nothing (a lone "..." is never shown). Prefixes are measured in one pass:
// measuring "prefix..." continues the pen of the prefix, so the result is the one of measuring
// every shortened text afresh from the longest down.
DisplayedText chooseDisplayedText(movfx::TextLayout& layout, const ZephString& text, uint32_t width,
                                  bool truncate) {
    if (text.empty()) {
        return {};
    }
    movfx::TextLayout::Pen whole;
    for (const char16_t unit : text) {
        layout.place(whole, layout.glyphOf(unit));
    }
    if (fitsWidth(whole.x, width) || !truncate) {
        return {text, whole.x};
    }
    const FT_UInt dot = layout.glyphOf(u'.');
    movfx::TextLayout::Pen prefix;
    size_t bestLength = 0;
    int64_t bestWidth = 0;
    for (size_t length = 1; length < text.size(); ++length) {
        layout.place(prefix, layout.glyphOf(text[length - 1]));
        movfx::TextLayout::Pen withDots = prefix;
        for (int i = 0; i < 3; ++i) {
            layout.place(withDots, dot);
        }
        if (fitsWidth(withDots.x, width)) {
            bestLength = length;
            bestWidth = withDots.x;
        }
    }
    if (bestLength == 0) {
        return {};
    }
    return {text.substr(0, bestLength) + u"...", bestWidth};
}

// Renders the displayed text into a zeroed buffer whose baseline is row `size`.
void renderText(FT_Face face, movfx::TextLayout& layout, const ZephString& text, int32_t size,
                uint8_t* buffer, uint32_t width, uint32_t height) {
    movfx::GlyphImages images(face);
    layout.forEachGlyph(
        images, text, [&](const movfx::GlyphImage& image, int64_t penX, uint32_t times) {
            // A glyph whose top row lies outside the buffer is not drawn at all; it still advances.
            const int64_t top = int64_t{size} - image.top;
            if (top >= 0 && top < height) {
                movfx::addGlyph(image, penX + image.left, top, times, buffer, width, height);
            }
        });
}

}  // namespace

namespace movfx {

int64_t measureTextLine(FT_Library library, const ZephString& path, uint8_t index, int32_t size,
                        const ZephString& text) {
    Face face;
    if (library == nullptr || size < 1 || !face.open(library, path, index) ||
        FT_Set_Pixel_Sizes(face.get(), 0, static_cast<FT_UInt>(size)) != 0) {
        return -1;
    }
    TextLayout layout(face.get());
    TextLayout::Pen pen;
    for (const char16_t unit : text) {
        const FT_UInt glyph = layout.glyphOf(unit);
        if (glyph == 0) {
            return -1;
        }
        layout.place(pen, glyph);
    }
    return pen.x;
}

}  // namespace movfx

VOTextPicture::VOTextPicture(const VOText& node, FT_Library library) : node_(node) {
    setResolution(static_cast<uint32_t>(node.getWidth()), static_cast<uint32_t>(node.getHeight()));
    try {
        build(library);
    } catch (...) {
        // Out of memory while building: the picture stays without ink.
    }
}

void VOTextPicture::build(FT_Library library) {
    // No ink when the font library could not be started.
    if (library == nullptr) {
        return;
    }
    const ZephString text = node_.getText();

    // The first attempt whose face opens, takes its size and has a glyph for every code unit.
    Face face;
    int32_t size = 0;
    bool accepted = false;
    for (int32_t attempt = 0; attempt < INT32_MAX && !accepted; ++attempt) {
        const ZephString path = node_.getFontPathForAttempt(attempt);
        if (path.empty()) {
            break;
        }
        const uint8_t index = node_.getFontIndexForAttempt(attempt);
        size = node_.getFontSizeForAttempt(attempt);
        Face candidate;
        if (candidate.open(library, path, index) && setPixelSize(candidate.get(), size) &&
            coversText(candidate.get(), text)) {
            face.swap(candidate);
            accepted = true;
        }
    }
    if (!accepted) {
        // No attempt has every glyph: attempt 0's font is used as it stands, and units without a
        // glyph show the face's glyph 0. No ink when it cannot be opened or sized.
        const ZephString path = node_.getFontPathForAttempt(0);
        const uint8_t index = node_.getFontIndexForAttempt(0);
        size = node_.getFontSizeForAttempt(0);
        if (path.empty() || !face.open(library, path, index) || !setPixelSize(face.get(), size)) {
            return;
        }
    }
    // Sizes below 1 would leave the buffer without rows; above the limit FreeType would render
    // glyph images of hundreds of MiB (and take sizes past 65535 as 65535): neither gives ink.
    if (!isDrawableSize(size)) {
        return;
    }

    movfx::TextLayout layout(face.get());
    const DisplayedText shown = chooseDisplayedText(
        layout, text, static_cast<uint32_t>(node_.getWidth()), node_.getTruncate());
    const auto height = static_cast<uint32_t>(kRowsPerPixelSize * size);
    // A text whose buffer would pass the limit gives no ink (this also keeps the width in 32 bits).
    if (shown.width < 0 || static_cast<uint64_t>(shown.width) * height > kMaxCoverageBytes) {
        return;
    }
    const auto width = static_cast<uint32_t>(shown.width);
    auto coverage = std::make_unique<uint8_t[]>(size_t{width} * height);
    if (width > 0) {  // nothing drawn could show in a buffer without columns
        renderText(face.get(), layout, shown.text, size, coverage.get(), width, height);
    }
    coverage_ = std::move(coverage);
    bufferWidth_ = width;
    bufferHeight_ = height;
}

// Flattened: the node's accessors (known at compile time, VOText being final) are inlined, so
// each of the six reads per pixel costs little more than the parameter store's lookup.
[[gnu::flatten]] void VOTextPicture::getPixel(uint32_t x, uint32_t y, uint8_t* red, uint8_t* green,
                                              uint8_t* blue, uint8_t* alpha) const {
    // Read on every call, so the node's current values show without a new picture.
    const VOText& node = node_;
    const auto width = static_cast<uint32_t>(node.getWidth());
    const auto height = static_cast<uint32_t>(node.getHeight());
    const uint8_t r = node.getRed();
    const uint8_t g = node.getGreen();
    const uint8_t b = node.getBlue();
    // The alpha comes from the coverage below, when the alignment is known.
    movfx::writePixel(r, g, b, 0, red, green, blue, nullptr);
    const int32_t align = node.getAlign();
    if (alpha == nullptr) {
        return;
    }
    // Horizontal placement; all arithmetic on unsigned 32-bit values. Centred or right-aligned
    // text wider than the picture shows no column.
    bool columnShows = false;
    uint32_t column = 0;
    switch (align) {
        case 0:  // left
            columnShows = x < bufferWidth_;
            column = x;
            break;
        case 1: {  // center
            const uint32_t left = (width - bufferWidth_) / 2;
            columnShows = width >= bufferWidth_ && x >= left && x - left < bufferWidth_;
            column = x - left;
            break;
        }
        case 2: {  // right
            const uint32_t left = width - bufferWidth_;
            columnShows = width >= bufferWidth_ && x >= left && x < width;
            column = x - left;
            break;
        }
        default:  // an unknown alignment writes no alpha
            return;
    }
    // Centred vertically; a picture lower than the buffer shows no row.
    const uint32_t top = (height - bufferHeight_) / 2;
    const bool rowShows = height >= bufferHeight_ && y >= top && y - top < bufferHeight_;
    *alpha = columnShows && rowShows ? coverage_[size_t{y - top} * bufferWidth_ + column]
                                     : static_cast<uint8_t>(0);
}

// getPixel reads the node's parameters at every call so that a change shows at once, without a
// new picture. A row is one call: its values are read once, at its start, and every pixel of
// it gets what getPixel would have read. They cannot change within the call: a node is used by
// one thread at a time and its parameter store is not guarded, so setting a parameter while
// its picture is being read is a race no caller may make (zeph-render sets moving parameters
// only while no frame is being read). The next row reads them again.
[[gnu::flatten]] void VOTextPicture::readRow(uint32_t x, uint32_t y, uint32_t count,
                                             uint8_t* rgba) const {
    const VOText& node = node_;
    const auto width = static_cast<uint32_t>(node.getWidth());
    const auto height = static_cast<uint32_t>(node.getHeight());
    const uint8_t r = node.getRed();
    const uint8_t g = node.getGreen();
    const uint8_t b = node.getBlue();
    const int32_t align = node.getAlign();
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t* p = rgba + size_t{i} * 4;
        p[0] = r;
        p[1] = g;
        p[2] = b;
    }
    // The columns [first, first + bufferWidth_) show the buffer, as getPixel places them; an
    // unknown alignment writes no alpha.
    uint64_t first = 0;
    bool columnsShow = false;
    switch (align) {
        case 0:  // left
            columnsShow = true;
            break;
        case 1:  // center
            first = (width - bufferWidth_) / 2;
            columnsShow = width >= bufferWidth_;
            break;
        case 2:  // right
            first = width - bufferWidth_;
            columnsShow = width >= bufferWidth_;
            break;
        default:
            return;
    }
    const uint32_t top = (height - bufferHeight_) / 2;
    const bool rowShows = height >= bufferHeight_ && y >= top && y - top < bufferHeight_;
    const uint64_t end = uint64_t{x} + count;
    uint64_t inkFrom = end;
    uint64_t inkTo = end;
    if (columnsShow && rowShows) {
        inkFrom = std::clamp<uint64_t>(first, x, end);
        inkTo = std::clamp<uint64_t>(first + bufferWidth_, inkFrom, end);
    }
    for (uint64_t at = x; at < inkFrom; ++at) {
        rgba[(at - x) * 4 + 3] = 0;
    }
    if (inkFrom < inkTo) {
        const uint8_t* ink = coverage_.get() + size_t{y - top} * bufferWidth_ + (inkFrom - first);
        uint8_t* out = rgba + (inkFrom - x) * 4 + 3;
        for (uint64_t i = 0; i < inkTo - inkFrom; ++i) {
            out[i * 4] = ink[i];
        }
    }
    for (uint64_t at = inkTo; at < end; ++at) {
        rgba[(at - x) * 4 + 3] = 0;
    }
}

VOText::FontLibraryUser::FontLibraryUser() {
    lumo::CritLock lock(&gFontLibraryLock);
    // A library that could not be started is tried again by the next node that registers.
    if (gFontLibrary == nullptr && FT_Init_FreeType(&gFontLibrary) != 0) {
        gFontLibrary = nullptr;
    }
    ++gFontLibraryUsers;
}

VOText::FontLibraryUser::~FontLibraryUser() {
    lumo::CritLock lock(&gFontLibraryLock);
    if (gFontLibraryUsers > 0 && --gFontLibraryUsers == 0 && gFontLibrary != nullptr) {
        FT_Done_FreeType(gFontLibrary);
        gFontLibrary = nullptr;
    }
}

VOText::~VOText() {
    cleanup();
}

FT_Library VOText::sharedFontLibrary() {
    lumo::CritLock lock(&gFontLibraryLock);
    return gFontLibrary;
}

uint32_t VOText::fontLibraryUsers() {
    lumo::CritLock lock(&gFontLibraryLock);
    return gFontLibraryUsers;
}

std::unique_ptr<VOTextPicture> VOText::makePicture() const {
    return std::make_unique<VOTextPicture>(*this, sharedFontLibrary());
}

ZephString VOText::getText() const {
    return movfx::readString<kText>(*this);
}

int32_t VOText::getFontSize() const {
    return movfx::readInteger<kFontSize>(*this);
}

ZephString VOText::getFontPath() const {
    return movfx::readString<kFontPath>(*this);
}

uint8_t VOText::getFontIndex() const {
    return movfx::readByte<kFontIndex>(*this);
}

// A given "font-path" owns attempt 0, which moves the fallback rules one attempt on.
int32_t VOText::getFontSizeForAttempt(int32_t attempt) const {
    const int32_t size = getFontSize();
    const int64_t rule = getFontPath().empty() ? attempt : int64_t{attempt} - 1;
    // The second fallback rule raises small sizes to 23; the comparison is unsigned, so a
    // negative size is not raised.
    if (rule == 1 && static_cast<uint32_t>(size) < static_cast<uint32_t>(kSecondFallbackSize)) {
        return kSecondFallbackSize;
    }
    return size;
}

ZephString VOText::getFontPathForAttempt(int32_t attempt) const {
    const ZephString path = getFontPath();
    if (path.empty()) {
        return platform::fallbackFontPath(platform::fontsFolder(), attempt);
    }
    // The given path is handed on unchanged, without testing that it exists.
    return attempt == 0 ? path
                        : platform::fallbackFontPath(platform::fontsFolder(), int64_t{attempt} - 1);
}

uint8_t VOText::getFontIndexForAttempt(int32_t attempt) const {
    return attempt == 0 && !getFontPath().empty() ? getFontIndex() : 0;
}

uint8_t VOText::getRed() const {
    return movfx::readByte<kRed>(*this);
}

uint8_t VOText::getGreen() const {
    return movfx::readByte<kGreen>(*this);
}

uint8_t VOText::getBlue() const {
    return movfx::readByte<kBlue>(*this);
}

int32_t VOText::getWidth() const {
    return movfx::readInteger<kWidth>(*this);
}

int32_t VOText::getHeight() const {
    return movfx::readInteger<kHeight>(*this);
}

int32_t VOText::getAlign() const {
    return movfx::readEnum<kAlign>(*this);
}

bool VOText::getTruncate() const {
    return movfx::readBoolean<kTruncate>(*this);
}
