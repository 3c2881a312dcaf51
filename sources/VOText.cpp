// VOText shows one line of text, rendered once with FreeType into a coverage buffer; its picture
// colours every pixel with the node's current colour and takes the alpha from the buffer, placed
// by the node's current "width", "height" and "align".
#include "VOText.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>

#include "framework/ParameterTable.h"
#include "framework/PixelOut.h"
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

// Measures text the way it is drawn: only kerning and advances count.
class Layout {
public:
    struct Pen {
        int64_t x = 0;
        FT_UInt previous = 0;
    };

    explicit Layout(FT_Face face) : face_(face), kerning_(FT_HAS_KERNING(face)) {}

    FT_UInt glyphOf(char16_t unit) const { return FT_Get_Char_Index(face_, unit); }

    // The kerning in whole pixels before `glyph` when it follows the pen's previous glyph.
    int64_t kerningBefore(const Pen& pen, FT_UInt glyph) const {
        FT_Vector delta{0, 0};
        if (!kerning_ || pen.previous == 0 || glyph == 0 ||
            FT_Get_Kerning(face_, pen.previous, glyph, FT_KERNING_DEFAULT, &delta) != 0) {
            return 0;
        }
        return delta.x >> 6;
    }

    // Moves the pen over one glyph. A glyph that does not load is left out: it adds no advance
    // and does not become the previous glyph (the kerning before it stays added, as in drawing).
    void place(Pen& pen, FT_UInt glyph) {
        pen.x += kerningBefore(pen, glyph);
        const Advance& advance = advanceOf(glyph);
        if (advance.loaded) {
            pen.x += advance.pixels;
            pen.previous = glyph;
        }
    }

private:
    struct Advance {
        bool loaded = false;
        int64_t pixels = 0;
    };

    // Loading is deterministic, so each glyph is loaded (and rendered, as drawing will) once per
    // build: truncating a long text then costs one pass, not one per shortened prefix.
    const Advance& advanceOf(FT_UInt glyph) {
        auto found = advances_.find(glyph);
        if (found == advances_.end()) {
            Advance advance;
            if (FT_Load_Glyph(face_, glyph, FT_LOAD_RENDER) == 0) {
                advance.loaded = true;
                advance.pixels = face_->glyph->advance.x >> 6;
            }
            found = advances_.emplace(glyph, advance).first;
        }
        return found->second;
    }

    FT_Face face_;
    bool kerning_;
    std::unordered_map<FT_UInt, Advance> advances_;
};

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
DisplayedText chooseDisplayedText(Layout& layout, const ZephString& text, uint32_t width,
                                  bool truncate) {
    if (text.empty()) {
        return {};
    }
    Layout::Pen whole;
    for (const char16_t unit : text) {
        layout.place(whole, layout.glyphOf(unit));
    }
    if (fitsWidth(whole.x, width) || !truncate) {
        return {text, whole.x};
    }
    const FT_UInt dot = layout.glyphOf(u'.');
    Layout::Pen prefix;
    size_t bestLength = 0;
    int64_t bestWidth = 0;
    for (size_t length = 1; length < text.size(); ++length) {
        layout.place(prefix, layout.glyphOf(text[length - 1]));
        Layout::Pen withDots = prefix;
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

// One glyph as drawing needs it: whether it loaded, its advance and placement, and its image,
// either kept as one coverage byte per pixel or, when `kept` is null, the one in the face's glyph
// slot, valid until the next glyph is loaded.
struct GlyphImage {
    bool loaded = false;
    int64_t advance = 0;
    int32_t left = 0;
    int32_t top = 0;
    uint32_t rows = 0;
    uint32_t columns = 0;
    const uint8_t* kept = nullptr;
    const FT_Bitmap* slot = nullptr;
};

// The glyphs of one rendering, each loaded and rendered by FreeType once however often the text
// repeats it (a letter under ten thousand combining accents is drawn 10 001 times). Each image is
// kept as the coverage bytes glyphCoverage reads from it, so drawing from it puts down the very
// same ink. The kept bytes are bounded; past the bound a glyph is loaded again at every use.
class GlyphImages {
public:
    static constexpr size_t kMaxKeptBytes = size_t{64} << 20;

    explicit GlyphImages(FT_Face face) : face_(face) {}

    GlyphImage get(FT_UInt glyph) {
        if (const auto found = kept_.find(glyph); found != kept_.end()) {
            return found->second.image;
        }
        GlyphImage image;
        if (FT_Load_Glyph(face_, glyph, FT_LOAD_RENDER) == 0) {
            const FT_GlyphSlot slot = face_->glyph;
            image = GlyphImage{true,
                               slot->advance.x >> 6,
                               slot->bitmap_left,
                               slot->bitmap_top,
                               slot->bitmap.rows,
                               slot->bitmap.width,
                               nullptr,
                               &slot->bitmap};
        }
        keep(glyph, image);
        return image;
    }

private:
    struct Kept {
        GlyphImage image;
        std::unique_ptr<uint8_t[]> bytes;
    };

    // Keeps a copy of the image while the bound allows and memory is there; otherwise the glyph
    // is simply loaded again when it comes back.
    void keep(FT_UInt glyph, const GlyphImage& image) {
        const size_t size = size_t{image.rows} * image.columns;
        if (size > kMaxKeptBytes - keptBytes_) {
            return;
        }
        try {
            Kept copy{image, std::make_unique<uint8_t[]>(size)};
            for (uint32_t r = 0; r < image.rows; ++r) {
                for (uint32_t c = 0; c < image.columns; ++c) {
                    copy.bytes[size_t{r} * image.columns + c] =
                        movfx::glyphCoverage(*image.slot, r, c);
                }
            }
            copy.image.kept = copy.bytes.get();
            copy.image.slot = nullptr;
            kept_.emplace(glyph, std::move(copy));
            keptBytes_ += size;
        } catch (...) {
            // no memory for the copy: the glyph is loaded again at its next use
        }
    }

    FT_Face face_;
    std::unordered_map<FT_UInt, Kept> kept_;
    size_t keptBytes_ = 0;
};

// The ink of a pixel after `times` glyph pixels of coverage g land on ink d, one after another.
// Once a landing changes nothing, later ones change nothing either, so the loop stops there: a
// run of ten thousand accents costs a few landings per pixel.
inline uint8_t addInkTimes(uint8_t g, uint8_t d, uint32_t times) {
    for (uint32_t i = 0; i < times; ++i) {
        const uint8_t next = movfx::addInk(g, d);
        if (next == d) {
            break;
        }
        d = next;
    }
    return d;
}

// Adds one glyph image `times` over to the buffer with its top-left pixel at (left, top). Ink
// that falls outside the buffer's columns is dropped: it must not run into a neighbouring row.
void drawGlyph(const GlyphImage& glyph, int64_t left, uint32_t top, uint32_t times, uint8_t* buffer,
               uint32_t width, uint32_t height) {
    const int64_t firstColumn = left < 0 ? -left : 0;
    const int64_t endColumn = std::min<int64_t>(glyph.columns, int64_t{width} - left);
    for (uint32_t r = 0; r < glyph.rows && top + r < height; ++r) {
        uint8_t* row = buffer + size_t{top + r} * width + left;
        for (int64_t c = firstColumn; c < endColumn; ++c) {
            const uint8_t ink =
                glyph.kept != nullptr
                    ? glyph.kept[size_t{r} * glyph.columns + size_t(c)]
                    : movfx::glyphCoverage(*glyph.slot, r, static_cast<uint32_t>(c));
            row[c] = addInkTimes(ink, row[c], times);
        }
    }
}

// Renders the displayed text into a zeroed buffer whose baseline is row `size`. Consecutive
// copies of one glyph at one place (combining marks that do not advance) are laid down together.
void renderText(FT_Face face, Layout& layout, const ZephString& text, int32_t size, uint8_t* buffer,
                uint32_t width, uint32_t height) {
    GlyphImages images(face);
    struct Pending {
        FT_UInt glyph = 0;
        GlyphImage image;
        int64_t left = 0;
        uint32_t top = 0;
        uint32_t times = 0;
    } pending;
    const auto flush = [&] {
        if (pending.times > 0) {
            drawGlyph(pending.image, pending.left, pending.top, pending.times, buffer, width,
                      height);
            pending.times = 0;
        }
    };
    Layout::Pen pen;
    for (const char16_t unit : text) {
        const FT_UInt glyph = layout.glyphOf(unit);
        pen.x += layout.kerningBefore(pen, glyph);
        if (pending.times > 0 && glyph == pending.glyph &&
            pen.x + pending.image.left == pending.left) {
            ++pending.times;  // the same image, loaded the same way, at the same place
            pen.x += pending.image.advance;
            pen.previous = glyph;
            continue;
        }
        flush();  // before the next load: an image not kept lives in the face's glyph slot
        const GlyphImage image = images.get(glyph);
        if (!image.loaded) {
            continue;
        }
        // A glyph whose top row lies outside the buffer is not drawn at all; it still advances.
        const int64_t top = int64_t{size} - image.top;
        if (top >= 0 && top < height) {
            pending = Pending{glyph, image, pen.x + image.left, static_cast<uint32_t>(top), 1};
        }
        pen.x += image.advance;
        pen.previous = glyph;
    }
    flush();
}

}  // namespace

namespace movfx {

uint8_t glyphCoverage(const FT_Bitmap& bitmap, uint32_t row, uint32_t column) {
    if (bitmap.buffer == nullptr || row >= bitmap.rows || column >= bitmap.width) {
        return 0;
    }
    const auto stride =
        static_cast<size_t>(bitmap.pitch < 0 ? -int64_t{bitmap.pitch} : int64_t{bitmap.pitch});
    const size_t line = bitmap.pitch < 0 ? bitmap.rows - 1 - row : row;
    const uint8_t* bytes = bitmap.buffer + line * stride;
    switch (bitmap.pixel_mode) {
        case FT_PIXEL_MODE_GRAY:
            return bytes[column];
        case FT_PIXEL_MODE_MONO:
            // 1-bit images (embedded bitmaps of some fonts) are full ink or none.
            return ((bytes[column >> 3] >> (7 - (column & 7))) & 1) != 0 ? 255 : 0;
        case FT_PIXEL_MODE_GRAY2:
            return static_cast<uint8_t>(((bytes[column >> 2] >> (6 - 2 * (column & 3))) & 3) * 85);
        case FT_PIXEL_MODE_GRAY4:
            return static_cast<uint8_t>(((bytes[column >> 1] >> (4 - 4 * (column & 1))) & 15) * 17);
        default:
            // Colour and LCD images hold no plain coverage: they give no ink.
            return 0;
    }
}

int64_t measureTextLine(FT_Library library, const ZephString& path, uint8_t index, int32_t size,
                        const ZephString& text) {
    Face face;
    if (library == nullptr || size < 1 || !face.open(library, path, index) ||
        FT_Set_Pixel_Sizes(face.get(), 0, static_cast<FT_UInt>(size)) != 0) {
        return -1;
    }
    Layout layout(face.get());
    Layout::Pen pen;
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

    Layout layout(face.get());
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
