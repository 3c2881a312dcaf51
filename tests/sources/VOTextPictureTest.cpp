// The text picture: font selection, measuring, truncation, rendering into the coverage buffer and
// the per-pixel placement by the node's current parameters.
#if !defined(_WIN32)
#include <sys/stat.h>  // mkfifo
#endif

#include <climits>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "framework/GlyphImages.h"
#include "framework/TextLayout.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/TextFixture.h"

namespace movfx::test {
namespace {

// FreeType used directly by the tests, for the few facts the expectations are built from.
class ReferenceFont {
public:
    ReferenceFont(const char* font, int size) {
        EXPECT_EQ(FT_Init_FreeType(&library_), 0);
        EXPECT_EQ(FT_New_Face(library_, (kDejaVu / font).string().c_str(), 0, &face_), 0);
        EXPECT_EQ(FT_Set_Pixel_Sizes(face_, 0, size), 0);
    }
    ~ReferenceFont() {
        FT_Done_Face(face_);
        FT_Done_FreeType(library_);
    }
    ReferenceFont(const ReferenceFont&) = delete;
    ReferenceFont& operator=(const ReferenceFont&) = delete;

    FT_GlyphSlot load(char16_t unit) {
        EXPECT_EQ(FT_Load_Glyph(face_, FT_Get_Char_Index(face_, unit), FT_LOAD_RENDER), 0);
        return face_->glyph;
    }
    int64_t advance(char16_t unit) { return load(unit)->advance.x >> 6; }
    FT_Face face() const { return face_; }
    int64_t kerning(char16_t first, char16_t second) {
        FT_Vector delta{0, 0};
        FT_Get_Kerning(face_, FT_Get_Char_Index(face_, first), FT_Get_Char_Index(face_, second),
                       FT_KERNING_DEFAULT, &delta);
        return delta.x >> 6;
    }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

class VOTextPictureTest : public TextTest {
protected:
    void SetUp() override {
        TextTest::SetUp();
        sans_ = copyFont(kSans, "Sans.ttf");
        serif_ = copyFont(kSerif, "Serif.ttf");
        mono_ = copyFont(kMono, "Mono.ttf");
    }

    // The picture of a text in a font, left-aligned in a picture wide enough, 64 rows high.
    const VOTextPicture& render(const std::u16string& text, const std::u16string& font,
                                int32_t size = 32) {
        return pictureOf(addTextNode(graph_, text, font, size, 400, 2 * size));
    }
    uint32_t widthOf(const std::u16string& text, const std::u16string& font) {
        return render(text, font).bufferWidth();
    }

    std::u16string sans_, serif_, mono_;
    TestGraph graph_;
};

void expectSameAlphas(const Picture& actual, const Picture& expected, uint32_t width,
                      uint32_t height) {
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            ASSERT_EQ(alphaAt(actual, x, y), alphaAt(expected, x, y)) << "at " << x << "," << y;
        }
    }
}

void expectNoInk(const Picture& picture, uint32_t width, uint32_t height) {
    EXPECT_FALSE(hasInk(alphas(picture, width, height)));
}

TEST_F(VOTextPictureTest, DefaultNodeShowsNothingInItsOnePixel) {
    installFallback(kSans, "ARIAL.TTF");
    TestGraph graph;
    VOText& node = graph.add<VOText>(u"t");
    setString(node, u"text", u"H");
    const VOTextPicture& picture = pictureOf(node);
    EXPECT_EQ(picture.getWidth(), 1u);
    EXPECT_EQ(picture.getHeight(), 1u);
    EXPECT_EQ(picture.bufferHeight(), 64u);  // the font was found, the buffer is 64 rows high
    EXPECT_GT(picture.bufferWidth(), 0u);
    EXPECT_EQ(pixelOf(picture, 0, 0), (Rgba{0, 0, 0, 0}));
}

TEST_F(VOTextPictureTest, ResolutionIsTheNodesSizeAsUnsigned) {
    TestGraph graph;
    VOText& node = addTextNode(graph, u"H", sans_, 32, -1, 70);
    const VOTextPicture& picture = pictureOf(node);
    EXPECT_EQ(picture.getWidth(), 0xFFFFFFFFu);
    EXPECT_EQ(picture.getHeight(), 70u);
}

struct HeightCase {
    int32_t height;
    int64_t top;  // -1: no row shows
};

TEST_F(VOTextPictureTest, RowsAreCentredVertically) {
    const VOTextPicture& reference = render(u"Hgj", sans_);
    ASSERT_EQ(reference.bufferHeight(), 64u);
    ASSERT_TRUE(hasInk(alphas(reference, 100, 64)));
    const HeightCase cases[] = {{63, -1}, {64, 0}, {65, 0}, {66, 1}, {100, 18}, {129, 32}, {0, -1}};
    for (const HeightCase& c : cases) {
        SCOPED_TRACE(c.height);
        VOText& node = addTextNode(graph_, u"Hgj", sans_, 32, 400, c.height);
        const VOTextPicture& picture = pictureOf(node);
        for (uint32_t y = 0; y < static_cast<uint32_t>(c.height) + 4; ++y) {
            for (uint32_t x = 0; x < 100; ++x) {
                const bool shows = c.top >= 0 && y >= c.top && y < c.top + 64;
                const uint8_t expected = shows ? alphaAt(reference, x, y - c.top) : 0;
                ASSERT_EQ(alphaAt(picture, x, y), expected) << "at " << x << "," << y;
            }
        }
        if (c.top < 0) {
            // No row shows, not even where the wrapped unsigned top would put one.
            const uint32_t wrappedTop = (static_cast<uint32_t>(c.height) - 64u) / 2;
            for (uint32_t y = wrappedTop; y < wrappedTop + 64; ++y) {
                for (uint32_t x = 0; x < 100; ++x) {
                    ASSERT_EQ(alphaAt(picture, x, y), 0) << "at " << x << "," << y;
                }
            }
        }
    }
}

TEST_F(VOTextPictureTest, BaselineIsBufferRowOfThePixelSize) {
    // "H" stands on the baseline: at height 100 the buffer starts at row 18 and the baseline
    // (buffer row 32) falls on row 50, the first row below the letter.
    VOText& node = addTextNode(graph_, u"H", sans_, 32, 100, 100);
    const VOTextPicture& picture = pictureOf(node);
    bool inkOn49 = false;
    for (uint32_t y = 50; y < 100; ++y) {
        for (uint32_t x = 0; x < 100; ++x) {
            ASSERT_EQ(alphaAt(picture, x, y), 0) << "at " << x << "," << y;
        }
    }
    for (uint32_t x = 0; x < 100; ++x) {
        inkOn49 = inkOn49 || alphaAt(picture, x, 49) != 0;
    }
    EXPECT_TRUE(inkOn49);
}

TEST_F(VOTextPictureTest, ColumnsArePlacedByAlignment) {
    const VOTextPicture& reference = render(u"Hi", sans_);
    const uint32_t bw = reference.bufferWidth();
    ASSERT_GT(bw, 20u);
    for (const uint32_t width : {bw, bw + 1, bw + 2, 101u, 150u}) {
        for (const int32_t align : {0, 1, 2}) {
            SCOPED_TRACE("width " + std::to_string(width) + " align " + std::to_string(align));
            VOText& node = addTextNode(graph_, u"Hi", sans_, 32, static_cast<int32_t>(width), 64);
            setEnum(node, u"align", align);
            const VOTextPicture& picture = pictureOf(node);
            const uint32_t left = align == 0 ? 0 : align == 1 ? (width - bw) / 2 : width - bw;
            for (uint32_t y = 0; y < 64; ++y) {
                for (uint32_t x = 0; x < width + 40; ++x) {
                    const bool shows = x >= left && x < left + bw;
                    const uint8_t expected = shows ? alphaAt(reference, x - left, y) : 0;
                    ASSERT_EQ(alphaAt(picture, x, y), expected) << "at " << x << "," << y;
                }
            }
        }
    }
}

TEST_F(VOTextPictureTest, CentredTextOf50ColumnsInWidth101StartsAtColumn25) {
    // Find a text and size that measure 50 columns.
    std::u16string text;
    int32_t size = 0;
    for (const char16_t* candidate : {u"oo", u"Hi", u"ab", u"HH", u"xx"}) {
        for (int32_t s = 20; s <= 80 && size == 0; ++s) {
            if (pictureOf(addTextNode(graph_, candidate, sans_, s, 400, 2 * s)).bufferWidth() ==
                50) {
                text = candidate;
                size = s;
            }
        }
    }
    ASSERT_NE(size, 0) << "no text of 50 columns";
    VOText& node = addTextNode(graph_, text, sans_, size, 101, 2 * size);
    setEnum(node, u"align", 1);
    const VOTextPicture& picture = pictureOf(node);
    const VOTextPicture& leftAligned =
        pictureOf(addTextNode(graph_, text, sans_, size, 101, 2 * size));
    for (uint32_t y = 0; y < static_cast<uint32_t>(2 * size); ++y) {
        for (uint32_t x = 0; x < 101; ++x) {
            const uint8_t expected = x >= 25 && x <= 74 ? alphaAt(leftAligned, x - 25, y) : 0;
            ASSERT_EQ(alphaAt(picture, x, y), expected) << x << "," << y;
        }
    }
}

TEST_F(VOTextPictureTest, TextWiderThanThePictureWithoutTruncation) {
    const VOTextPicture& reference = render(u"Hello World", sans_);
    ASSERT_GT(reference.bufferWidth(), 100u);
    for (const int32_t align : {0, 1, 2}) {
        SCOPED_TRACE(align);
        VOText& node = addTextNode(graph_, u"Hello World", sans_, 32, 100, 64);
        setEnum(node, u"align", align);
        const VOTextPicture& picture = pictureOf(node);
        EXPECT_EQ(picture.bufferWidth(), reference.bufferWidth());
        for (uint32_t y = 0; y < 64; ++y) {
            for (uint32_t x = 0; x < 100; ++x) {
                // Left shows the first 100 columns; centred or right-aligned shows none.
                const uint8_t expected = align == 0 ? alphaAt(reference, x, y) : 0;
                ASSERT_EQ(alphaAt(picture, x, y), expected) << "at " << x << "," << y;
            }
            // Centred: no column either where the wrapped unsigned left would put one.
            const uint32_t wrappedLeft = (100u - picture.bufferWidth()) / 2;
            for (uint32_t x = wrappedLeft; align == 1 && x < wrappedLeft + 100; ++x) {
                ASSERT_EQ(alphaAt(picture, x, y), 0) << "at " << x << "," << y;
            }
        }
    }
}

// Truncation against its definition: the longest prefix whose text with "..." measures at most
// "width", each candidate measured as a text of its own.
TEST_F(VOTextPictureTest, TruncationShowsTheLongestPrefixThatFits) {
    for (const std::u16string& text :
         {std::u16string(u"Hello World"), std::u16string(u"AVAV.VAW")}) {
        const uint32_t whole = widthOf(text, sans_);
        std::vector<uint32_t> withDots(text.size());
        for (size_t length = 1; length < text.size(); ++length) {
            withDots[length] = widthOf(text.substr(0, length) + u"...", sans_);
        }
        const uint32_t dotsAlone = widthOf(u"...", sans_);
        for (const uint32_t width : {0u, 1u, dotsAlone, withDots[1] - 1, withDots[1], 60u, 100u,
                                     whole - 1, whole, whole + 1}) {
            SCOPED_TRACE(std::to_string(width));
            std::u16string expected;
            if (whole <= width) {
                expected = text;
            } else {
                for (size_t length = text.size() - 1; length >= 1 && expected.empty(); --length) {
                    if (withDots[length] <= width) {
                        expected = text.substr(0, length) + u"...";
                    }
                }
            }
            VOText& node = addTextNode(graph_, text, sans_, 32, static_cast<int32_t>(width), 64);
            setBoolean(node, u"truncate", true);
            const VOTextPicture& picture = pictureOf(node);
            const VOTextPicture& oracle = pictureOf(
                addTextNode(graph_, expected, sans_, 32, static_cast<int32_t>(width), 64));
            EXPECT_EQ(picture.bufferWidth(), oracle.bufferWidth());
            EXPECT_LE(picture.bufferWidth(), width);
            expectSameAlphas(picture, oracle, width + 10, 64);
            if (expected.empty()) {
                // Not even one character with "..." fits: nothing, never a lone "...".
                EXPECT_EQ(picture.bufferWidth(), 0u);
                expectNoInk(picture, width + 40, 64);
            }
        }
    }
}

TEST_F(VOTextPictureTest, TruncationIsFixedWhenThePictureIsBuilt) {
    // "width" is both the picture's width and the limit; a later change of "width" moves the text
    // but does not truncate again.
    VOText& node = addTextNode(graph_, u"Hello World", sans_, 32, 100, 64);
    setBoolean(node, u"truncate", true);
    const VOTextPicture& picture = pictureOf(node);
    const uint32_t shown = picture.bufferWidth();
    EXPECT_GT(shown, 0u);
    EXPECT_LE(shown, 100u);
    setInteger(node, u"width", 40);
    EXPECT_EQ(picture.bufferWidth(), shown);
}

TEST_F(VOTextPictureTest, ColourAndPlacementFollowTheNodeAfterTheBuild) {
    VOText& node = addTextNode(graph_, u"Hi", sans_, 32, 100, 64);
    setInteger(node, u"red", 10);
    setInteger(node, u"green", 20);
    setInteger(node, u"blue", 30);
    const VOTextPicture& picture = pictureOf(node);
    const uint32_t bw = picture.bufferWidth();
    const std::vector<uint8_t> before = alphas(picture, 100, 64);
    EXPECT_EQ(pixelOf(picture, 99, 0), (Rgba{10, 20, 30, 0}));

    setInteger(node, u"red", 256 + 200);
    setInteger(node, u"green", -1);
    unset(node, u"blue");
    EXPECT_EQ(node.getPicture(0.0, nullptr), &picture);
    EXPECT_EQ(pixelOf(picture, 99, 0), (Rgba{200, 255, 0, 0}));
    EXPECT_EQ(alphas(picture, 100, 64), before);  // inked or not, every pixel has the colour
    bool inkedPixelHasColour = false;
    for (uint32_t x = 0; x < bw && !inkedPixelHasColour; ++x) {
        const Rgba p = pixelOf(picture, x, 20);
        inkedPixelHasColour = p.a != 0 && p.r == 200 && p.g == 255 && p.b == 0;
    }
    EXPECT_TRUE(inkedPixelHasColour);

    // Height, width and alignment are read on every call too.
    setInteger(node, u"height", 100);
    setEnum(node, u"align", 2);
    for (uint32_t y = 0; y < 64; ++y) {
        for (uint32_t x = 0; x < bw; ++x) {
            ASSERT_EQ(alphaAt(picture, 100 - bw + x, y + 18), before[y * 100 + x]);
        }
    }
    setInteger(node, u"width", 50);
    for (uint32_t x = 0; x < bw; ++x) {
        ASSERT_EQ(alphaAt(picture, 50 - bw + x, 18 + 20), before[20 * 100 + x]);
    }
    EXPECT_EQ(picture.getWidth(), 100u);  // the resolution stays as built
}

TEST_F(VOTextPictureTest, WritesOnlyThroughGivenPointers) {
    VOText& node = addTextNode(graph_, u"H", sans_, 32, 100, 64);
    setInteger(node, u"red", 1);
    setInteger(node, u"green", 2);
    setInteger(node, u"blue", 3);
    const VOTextPicture& picture = pictureOf(node);
    uint8_t red = 99, green = 99, blue = 99, alpha = 99;
    picture.getPixel(5, 20, &red, nullptr, nullptr, nullptr);
    EXPECT_EQ(red, 1);
    picture.getPixel(5, 20, nullptr, &green, &blue, nullptr);
    EXPECT_EQ(green, 2);
    EXPECT_EQ(blue, 3);
    picture.getPixel(5, 20, nullptr, nullptr, nullptr, &alpha);
    EXPECT_NE(alpha, 99);
    picture.getPixel(5, 20, nullptr, nullptr, nullptr, nullptr);  // nothing to write

    // An alignment outside the list writes the colour but no alpha.
    for (const int32_t align : {3, -1}) {
        setEnum(node, u"align", align);
        red = alpha = 99;
        picture.getPixel(5, 20, &red, nullptr, nullptr, &alpha);
        EXPECT_EQ(red, 1);
        EXPECT_EQ(alpha, 99);
    }
}

TEST_F(VOTextPictureTest, MeasuresKerningAndAdvancesOnly) {
    ReferenceFont sans(kSans, 32);
    const int64_t kerning = sans.kerning(u'A', u'V');
    ASSERT_LT(kerning, 0);
    EXPECT_EQ(widthOf(u"AV", sans_), widthOf(u"A", sans_) + widthOf(u"V", sans_) + kerning);
    EXPECT_EQ(widthOf(u"A", sans_), sans.advance(u'A'));
    // A face without kerning adds the advances.
    EXPECT_EQ(widthOf(u"AV", mono_), widthOf(u"A", mono_) + widthOf(u"V", mono_));
    // Ink past the advance does not widen the text.
    const FT_GlyphSlot f = sans.load(u'f');
    ASSERT_GT(f->bitmap_left + static_cast<int64_t>(f->bitmap.width), f->advance.x >> 6);
    EXPECT_EQ(widthOf(u"f", sans_), f->advance.x >> 6);
    // Line feeds and other control characters are placed like any other unit.
    EXPECT_EQ(widthOf(u"H\nH", sans_), 2 * widthOf(u"H", sans_) + widthOf(u"\u0001", sans_));
}

// The layout a host can call to measure a line (movfx::TextLayout::measure) gives the width the
// node draws: kerning, glyph 0 for a missing letter, marks that do not advance, control units.
TEST_F(VOTextPictureTest, TheLayoutMeasuresALineAsWideAsItIsDrawn) {
    struct Line {
        const char* font;
        const std::u16string* path;
        std::u16string text;
    };
    std::vector<Line> lines = {
        {kSans, &sans_, u"AV WAVE To"},
        {kMono, &mono_, u"AV WAVE To"},
        {kSans, &sans_, u"A\u0301\u0301\u0338f"},
        {kSans, &sans_, u"H\nH\u0001"},
        {kSans, &sans_, u""},
    };
#if !defined(_WIN32)
    // Glyph 0 for a letter the face lacks; on Windows the system's fonts folder holds a fallback
    // that has it, so the node draws the line in another face.
    lines.push_back({kSerif, &serif_, u"a" + kAlef});
#endif
    for (const Line& line : lines) {
        SCOPED_TRACE(std::string(line.font) + ", " + std::to_string(line.text.size()) + " units");
        ReferenceFont font(line.font, 32);
        EXPECT_EQ(movfx::TextLayout::measure(font.face(), line.text),
                  int64_t{widthOf(line.text, *line.path)});
    }
}

TEST_F(VOTextPictureTest, InkOutsideTheBufferColumnsIsDropped) {
    // COMBINING LONG SOLIDUS OVERLAY has no advance and reaches far left of its pen. After one
    // space its left part lies before column 0; after three spaces all of it shows.
    ReferenceFont sans(kSans, 32);
    const int64_t overlayLeft = sans.load(u'\u0338')->bitmap_left;
    const int64_t space = sans.advance(u' ');
    ASSERT_LT(space + overlayLeft, 0);
    ASSERT_GE(3 * space + overlayLeft, 0);
    const VOTextPicture& cut = render(u" \u0338", sans_);
    const VOTextPicture& whole = render(u"   \u0338", sans_);
    ASSERT_EQ(cut.bufferWidth(), space);
    for (uint32_t y = 0; y < 64; ++y) {
        for (uint32_t x = 0; x < space; ++x) {
            ASSERT_EQ(alphaAt(cut, x, y), alphaAt(whole, x + 2 * space, y)) << x << "," << y;
        }
    }

    // "f" inks one column past its advance, the last of " f": dropped, not carried into the
    // next row, where the space stays blank.
    const VOTextPicture& last = render(u" f", sans_);
    const VOTextPicture& inner = render(u" f ", sans_);
    const uint32_t bw = last.bufferWidth();
    bool inkPastTheEnd = false;
    for (uint32_t y = 0; y < 64; ++y) {
        inkPastTheEnd = inkPastTheEnd || alphaAt(inner, bw, y) != 0;
        for (uint32_t x = 0; x < bw; ++x) {
            const uint8_t expected = x < space ? 0 : alphaAt(inner, x, y);
            ASSERT_EQ(alphaAt(last, x, y), expected) << x << "," << y;
        }
    }
    EXPECT_TRUE(inkPastTheEnd);
}

TEST_F(VOTextPictureTest, GlyphWhoseTopRowIsAboveTheBufferIsNotDrawn) {
    ReferenceFont sans(kSans, 32);
    if (sans.load(u'\u01D5')->bitmap_top <= 32) {
        GTEST_SKIP() << "this FreeType keeps U+01D5 within the buffer";
    }
    const VOTextPicture& tall = render(u"\u01D5", sans_);
    EXPECT_GT(tall.bufferWidth(), 0u);
    expectNoInk(tall, 100, 64);
    // It still advances the pen: a letter after it lands where it would after any letter.
    const VOTextPicture& after = render(u"\u01D5H", sans_);
    const VOTextPicture& plain = render(u"UH", sans_);
    ASSERT_EQ(after.bufferWidth(), plain.bufferWidth());
    const uint32_t u = widthOf(u"U", sans_);
    for (uint32_t y = 0; y < 64; ++y) {
        for (uint32_t x = u; x < after.bufferWidth(); ++x) {
            ASSERT_EQ(alphaAt(after, x, y), alphaAt(plain, x, y));
        }
    }
}

// Ink g landing on ink d gives g + floor((255 - g) * d / 255), worked out by hand.
TEST(AddInk, AccumulatesWithATruncatingDivision) {
    struct Case {
        uint8_t g, d, expected;
    } cases[] = {
        {0, 0, 0},        // 0 + 255 * 0 / 255
        {0, 255, 255},    // 0 + 255 * 255 / 255 = 0 + 255
        {255, 0, 255},    // 255 + 0 * 0 / 255
        {255, 255, 255},  // 255 + 0 * 255 / 255: never above 255
        {0, 200, 200},    // 0 + 51000 / 255 = 0 + 200
        {100, 128, 177},  // 100 + 155 * 128 / 255 = 100 + floor(19840 / 255 = 77.8) = 100 + 77
        {128, 128, 191},  // 128 + 127 * 128 / 255 = 128 + floor(16256 / 255 = 63.7) = 128 + 63
        {200, 100, 221},  // 200 + 55 * 100 / 255 = 200 + floor(5500 / 255 = 21.6) = 200 + 21
        {50, 50, 90},     // 50 + 205 * 50 / 255 = 50 + floor(10250 / 255 = 40.2) = 50 + 40
        {10, 254, 254},   // 10 + 245 * 254 / 255 = 10 + floor(62230 / 255 = 244.04) = 10 + 244
        {1, 1, 1},        // 1 + 254 * 1 / 255 = 1 + floor(0.996) = 1 + 0
    };
    for (const Case& c : cases) {
        EXPECT_EQ(movfx::addInk(c.g, c.d), c.expected) << int{c.g} << " on " << int{c.d};
    }
}

TEST_F(VOTextPictureTest, OverlappingInkAccumulates) {
    // The same overlay twice at the same place: ink g lands on ink g.
    const VOTextPicture& once = render(u"   \u0338", sans_);
    const VOTextPicture& twice = render(u"   \u0338\u0338", sans_);
    ASSERT_EQ(once.bufferWidth(), twice.bufferWidth());
    int partial = 0;
    for (uint32_t y = 0; y < 64; ++y) {
        for (uint32_t x = 0; x < once.bufferWidth(); ++x) {
            const uint32_t g = alphaAt(once, x, y);
            partial += g > 0 && g < 255 ? 1 : 0;
            ASSERT_EQ(alphaAt(twice, x, y),
                      movfx::addInk(static_cast<uint8_t>(g), static_cast<uint8_t>(g)))
                << x << "," << y;
        }
    }
    EXPECT_GT(partial, 0);
}

// Font selection over the attempts: compare with the picture of the font that should be used.
TEST_F(VOTextPictureTest, FirstFaceWithEveryGlyphIsUsed) {
    installFallback(kSans, "ARIAL.TTF");
    const std::u16string text = u"a" + kAlef;
    // Serif lacks the letter: the fallback is used at the same size.
    const VOTextPicture& fallback = render(text, serif_);
    const VOTextPicture& direct = render(text, sans_);
    ASSERT_NE(alphas(render(u"a", serif_), 100, 64), alphas(render(u"a", sans_), 100, 64));
    EXPECT_EQ(fallback.bufferWidth(), direct.bufferWidth());
    expectSameAlphas(fallback, direct, 100, 64);
    // A path that does not exist, or a face index the file does not have (300 is read as 44),
    // also falls through to the fallback.
    for (const std::u16string& path : {fontsFolder() + u"/missing.ttf", serif_}) {
        VOText& node = addTextNode(graph_, u"a", path, 32, 400, 64);
        setInteger(node, u"font-index", path == serif_ ? 300 : 0);
        const VOTextPicture& picture = pictureOf(node);
        EXPECT_EQ(node.getFontIndexForAttempt(0), path == serif_ ? 44 : 0);
        expectSameAlphas(picture, render(u"a", sans_), 100, 64);
    }
    // 256 is read as 0: the given file is used.
    VOText& node = addTextNode(graph_, u"a", serif_, 32, 400, 64);
    setInteger(node, u"font-index", 256);
    expectSameAlphas(pictureOf(node), render(u"a", serif_), 100, 64);
}

#if !defined(_WIN32)  // fills or needs an empty fonts folder
TEST_F(VOTextPictureTest, WithoutAFaceForEveryGlyphAttemptZeroShowsGlyphZero) {
    installFallback(kSerif, "ARIAL.TTF");
    // Neither Serif has the letter; no attempt is accepted and the given font draws glyph 0 for
    // it, as for any other letter it lacks.
    const VOTextPicture& missing = render(u"a" + kAlef, serif_);
    const VOTextPicture& other = render(u"a\u05D1", serif_);
    EXPECT_GT(missing.bufferWidth(), widthOf(u"a", serif_));
    EXPECT_EQ(missing.bufferWidth(), other.bufferWidth());
    expectSameAlphas(missing, other, 100, 64);
    // A character outside the Basic Multilingual Plane is two units, each looked up alone: no
    // face has a glyph for a surrogate.
    const VOTextPicture& twoMissing = render(u"a\u05D0\u05D1", serif_);
    installFallback(kSans, "MSGOTHIC.TTC");
    const VOTextPicture& astral = render(u"a\U0001F600", serif_);
    EXPECT_EQ(astral.bufferWidth(), twoMissing.bufferWidth());
    expectSameAlphas(astral, twoMissing, 100, 64);
}
#endif

struct RaisedCase {
    const char* label;
    bool withPath;
    int32_t size;
    std::u16string text;
    uint32_t bufferHeight;
};

#if !defined(_WIN32)  // fills or needs an empty fonts folder
TEST_F(VOTextPictureTest, SecondFallbackUsesTheRaisedSize) {
    installFallback(kSerif, "ARIAL.TTF");    // lacks the letter
    installFallback(kSans, "MSGOTHIC.TTC");  // has it
    const RaisedCase cases[] = {
        {"first fallback covers the text", false, 10, u"a", 20},
        {"second fallback at 23", false, 10, kAlef, 46},
        {"with a path, third attempt at 23", true, 10, kAlef, 46},
        {"size 0 raised on the second fallback", false, 0, kAlef, 46},
        {"large size kept", false, 30, kAlef, 60},
    };
    for (const RaisedCase& c : cases) {
        SCOPED_TRACE(c.label);
        VOText& node = addTextNode(graph_, c.text, c.withPath ? serif_ : u"", c.size, 400, 100);
        EXPECT_EQ(pictureOf(node).bufferHeight(), c.bufferHeight);
    }
    // Only the second fallback: attempt 0 finds it at the size as given.
    std::filesystem::remove(fontsDir() / "ARIAL.TTF");
    EXPECT_EQ(pictureOf(addTextNode(graph_, kAlef, u"", 10, 400, 100)).bufferHeight(), 20u);
}
#endif

struct NoInkCase {
    const char* label;
    int32_t size;
    std::u16string text;
};

TEST_F(VOTextPictureTest, UnusableSizesAndHugeTextsGiveNoInk) {
    const NoInkCase cases[] = {
        {"size 0", 0, u"Hi"},
        {"size -1", -1, u"Hi"},
        {"smallest size", INT32_MIN, u"Hi"},
        {"just above the largest size", VOTextPicture::kMaxPixelSize + 1, u"Hi"},
        {"largest integer", INT32_MAX, u"Hi"},
        {"a buffer past 256 MiB", VOTextPicture::kMaxPixelSize, std::u16string(20, u'W')},
        {"a million letters", 32, std::u16string(1000000, u'W')},
    };
    for (const NoInkCase& c : cases) {
        SCOPED_TRACE(c.label);
        VOText& node = addTextNode(graph_, c.text, sans_, c.size, 400, 100);
        const VOTextPicture& picture = pictureOf(node);
        EXPECT_EQ(picture.bufferWidth(), 0u);
        expectNoInk(picture, 400, 100);
        EXPECT_EQ(pixelOf(picture, 3, 3).a, 0);
    }
}

TEST_F(VOTextPictureTest, LargestSizeAndLongTruncatedTextsStillDraw) {
    const int32_t largest = VOTextPicture::kMaxPixelSize;
    VOText& big = addTextNode(graph_, u"H", sans_, largest, 4000, 2 * largest);
    const VOTextPicture& picture = pictureOf(big);
    EXPECT_EQ(picture.bufferHeight(), uint32_t(2 * largest));
    EXPECT_GT(picture.bufferWidth(), 0u);
    bool inkNearTheBaseline = false;
    for (uint32_t x = 0; x < picture.bufferWidth(); ++x) {
        inkNearTheBaseline = inkNearTheBaseline || alphaAt(picture, x, largest - 10) != 0;
    }
    EXPECT_TRUE(inkNearTheBaseline);

    // A million letters truncated to 200 columns: the prefix that fits with "...".
    VOText& node = addTextNode(graph_, std::u16string(1000000, u'W'), sans_, 32, 200, 64);
    setBoolean(node, u"truncate", true);
    const VOTextPicture& truncated = pictureOf(node);
    EXPECT_GT(truncated.bufferWidth(), 0u);
    EXPECT_LE(truncated.bufferWidth(), 200u);
    size_t letters = 0;
    while (widthOf(std::u16string(letters + 1, u'W') + u"...", sans_) <= 200) {
        ++letters;
    }
    ASSERT_GT(letters, 0u);
    const VOTextPicture& oracle =
        pictureOf(addTextNode(graph_, std::u16string(letters, u'W') + u"...", sans_, 32, 200, 64));
    EXPECT_EQ(truncated.bufferWidth(), oracle.bufferWidth());
    expectSameAlphas(truncated, oracle, 200, 64);
}

TEST_F(VOTextPictureTest, EmptyTextHasNoInkButTheColour) {
    VOText& node = addTextNode(graph_, u"", sans_, 32, 50, 64);
    setInteger(node, u"blue", 9);
    const VOTextPicture& picture = pictureOf(node);
    EXPECT_EQ(picture.bufferWidth(), 0u);
    expectNoInk(picture, 50, 64);
    EXPECT_EQ(pixelOf(picture, 25, 32), (Rgba{0, 0, 9, 0}));
    // An absent text is empty too.
    VOText& absent = addTextNode(graph_, u"", sans_, 32, 50, 64);
    unset(absent, u"text");
    EXPECT_EQ(pictureOf(absent).bufferWidth(), 0u);
}

#if !defined(_WIN32)  // an empty fonts folder and a named pipe
TEST_F(VOTextPictureTest, FontThatCannotBeOpenedGivesNoInk) {
    std::ofstream(root() / "notafont.ttf") << "this is not a font";
    ASSERT_EQ(mkfifo((root() / "pipe.ttf").c_str(), 0600), 0);
    const std::u16string paths[] = {
        widen((root() / "missing.ttf").string()),
        widen((root() / "notafont.ttf").string()),
        widen(root().string()),
        widen((root() / "pipe.ttf").string()),  // must not wait for a writer
        u"",                                    // and no fallback fonts either
    };
    for (const std::u16string& path : paths) {
        SCOPED_TRACE(std::string(path.begin(), path.end()));
        VOText& node = addTextNode(graph_, u"Hi", path, 32, 100, 64);
        const VOTextPicture& picture = pictureOf(node);
        EXPECT_EQ(picture.bufferWidth(), 0u);
        expectNoInk(picture, 100, 64);
    }
}
#endif

TEST_F(VOTextPictureTest, NoFontLibraryGivesNoInk) {
    VOText& node = addTextNode(graph_, u"Hi", sans_, 32, 100, 64);
    VOTextPicture picture(node, nullptr);
    EXPECT_EQ(picture.getWidth(), 100u);
    EXPECT_EQ(picture.getHeight(), 64u);
    EXPECT_EQ(picture.bufferWidth(), 0u);
    expectNoInk(picture, 100, 64);
}

#if !defined(_WIN32)  // fills or needs an empty fonts folder
TEST_F(VOTextPictureTest, FontPathsReachFreeTypeAsUtf8) {
    const VOTextPicture& reference = render(u"Hi", sans_);
    // A name beyond ASCII, with a character outside the Basic Multilingual Plane.
    const std::u16string named = copyFont(kSans, "Schrift-\xC3\xBC-\xF0\x9F\x98\x80.ttf");
    ASSERT_EQ(named, widen(root().string()) + u"/Schrift-\u00FC-\U0001F600.ttf");
    expectSameAlphas(render(u"Hi", named), reference, 100, 64);

    // A broken surrogate pair ends the path there: FreeType is given ".../Font".
    const std::u16string broken = widen(root().string()) + u"/Font\xD800.ttf";
    expectNoInk(render(u"Hi", broken), 100, 64);
    copyFont(kSans, "Font");
    expectSameAlphas(render(u"Hi", broken), reference, 100, 64);
}
#endif

TEST_F(VOTextPictureTest, GetPixelAllocatesNothing) {
    VOText& node = addTextNode(graph_, u"Hi", sans_, 32, 100, 64);
    const VOTextPicture& picture = pictureOf(node);
    uint8_t r, g, b, a;
    picture.getPixel(0, 0, &r, &g, &b, &a);
    startCountingAllocations();
    for (uint32_t y = 0; y < 64; ++y) {
        for (uint32_t x = 0; x < 100; ++x) {
            picture.getPixel(x, y, &r, &g, &b, &a);
        }
    }
    EXPECT_EQ(stopCountingAllocations(), 0u);
}

TEST_F(VOTextPictureTest, PixelsReadOnSeveralThreadsAtOnceAgree) {
    VOText& node = addTextNode(graph_, u"Hello", sans_, 32, 120, 70);
    setEnum(node, u"align", 1);
    const VOTextPicture& picture = pictureOf(node);
    const std::vector<uint8_t> expected = alphas(picture, 120, 70);
    ASSERT_TRUE(hasInk(expected));
    std::vector<std::vector<uint8_t>> seen(6);
    std::vector<std::thread> threads;
    for (auto& out : seen) {
        threads.emplace_back([&picture, &out] {
            for (int round = 0; round < 20; ++round) {
                out = alphas(picture, 120, 70);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (const auto& out : seen) {
        EXPECT_EQ(out, expected);
    }
}

struct CoverageCase {
    const char* label;
    unsigned char mode;
    int pitch;
    std::vector<uint8_t> bytes;
    uint32_t rows, width;
    std::vector<uint8_t> expected;  // row by row from the top
};

TEST(GlyphCoverage, ReadsEachPixelMode) {
    const CoverageCase cases[] = {
        {"8-bit grey", FT_PIXEL_MODE_GRAY, 3, {0, 128, 255, 1, 2, 3}, 2, 3, {0, 128, 255, 1, 2, 3}},
        {"8-bit grey with padding",
         FT_PIXEL_MODE_GRAY,
         4,
         {9, 8, 7, 0, 6, 5, 4, 0},
         2,
         3,
         {9, 8, 7, 6, 5, 4}},
        {"bottom-up rows", FT_PIXEL_MODE_GRAY, -2, {1, 2, 3, 4}, 2, 2, {3, 4, 1, 2}},
        {"1-bit as 0 or 255",
         FT_PIXEL_MODE_MONO,
         2,
         {0xA0, 0x80, 0x01, 0x00},
         2,
         9,
         {255, 0, 255, 0, 0, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0, 255, 0}},
        {"2-bit grey", FT_PIXEL_MODE_GRAY2, 1, {0x1B}, 1, 4, {0, 85, 170, 255}},
        {"4-bit grey", FT_PIXEL_MODE_GRAY4, 1, {0xF8}, 1, 2, {255, 136}},
        {"colour gives no ink", FT_PIXEL_MODE_BGRA, 8, std::vector<uint8_t>(8, 255), 1, 2, {0, 0}},
    };
    for (const CoverageCase& c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<uint8_t> bytes = c.bytes;
        FT_Bitmap bitmap{};
        bitmap.rows = c.rows;
        bitmap.width = c.width;
        bitmap.pitch = c.pitch;
        bitmap.buffer = bytes.data();
        bitmap.pixel_mode = c.mode;
        std::vector<uint8_t> seen;
        for (uint32_t r = 0; r < c.rows; ++r) {
            for (uint32_t x = 0; x < c.width; ++x) {
                seen.push_back(movfx::glyphCoverage(bitmap, r, x));
            }
        }
        EXPECT_EQ(seen, c.expected);
        // Outside the image there is no ink.
        EXPECT_EQ(movfx::glyphCoverage(bitmap, c.rows, 0), 0);
        EXPECT_EQ(movfx::glyphCoverage(bitmap, 0, c.width), 0);
    }
}

}  // namespace
}  // namespace movfx::test
