// The title node in-process: its coverage against VOText's FreeType raster where both draw the
// same, and by properties where only the title draws (line positions, wrapping, alignment,
// outline, shadow, box), its fonts by family, and its description against its parameter table.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <limits>
#include <string>
#include <vector>

#include "media/FontLookup.h"
#include "media/TransitionMix.h"
#include "media/VOTitle.h"
#include "platform/Utf8.h"
#include "sources/VOText.h"
#include "tests/support/DocumentParameters.h"
#include "tests/support/Environment.h"
#include "tests/support/PromiseCheck.h"
#include "tests/support/RowCheck.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestNodes.h"

namespace {

using movfx::test::setDecimal;
using movfx::test::setEnum;
using movfx::test::setInteger;
using movfx::test::setString;

const std::u16string kDejaVu = u"/usr/share/fonts/truetype/dejavu/";

// One picture's pixels read by getPixel, and its alpha plane.
struct Pixels {
    uint32_t width = 0, height = 0;
    std::vector<movfx::test::Rgba> rgba;

    explicit Pixels(const Picture& picture)
        : width(picture.getWidth()), height(picture.getHeight()) {
        for (uint32_t y = 0; y < height; ++y) {
            for (uint32_t x = 0; x < width; ++x) {
                rgba.push_back(movfx::test::pixelOf(picture, x, y));
            }
        }
    }
    const movfx::test::Rgba& at(int64_t x, int64_t y) const {
        static const movfx::test::Rgba kNone{};
        if (x < 0 || y < 0 || x >= width || y >= height) {
            return kNone;
        }
        return rgba[static_cast<size_t>(y) * width + static_cast<size_t>(x)];
    }
    uint8_t alpha(int64_t x, int64_t y) const { return at(x, y).a; }
};

// The smallest rectangle holding every pixel with alpha above `threshold`.
struct Box {
    int64_t left = INT64_MAX, top = INT64_MAX, right = -1, bottom = -1;  // right, bottom: past
    bool empty() const { return right < 0; }
};
Box inkBox(const Pixels& p, uint8_t threshold = 0) {
    Box box;
    for (uint32_t y = 0; y < p.height; ++y) {
        for (uint32_t x = 0; x < p.width; ++x) {
            if (p.alpha(x, y) > threshold) {
                box.left = std::min<int64_t>(box.left, x);
                box.top = std::min<int64_t>(box.top, y);
                box.right = std::max<int64_t>(box.right, x + 1);
                box.bottom = std::max<int64_t>(box.bottom, y + 1);
            }
        }
    }
    return box;
}

// The alpha bytes inside a rectangle, row after row.
std::vector<uint8_t> alphaIn(const Pixels& p, const Box& box) {
    std::vector<uint8_t> out;
    for (int64_t y = box.top; y < box.bottom; ++y) {
        for (int64_t x = box.left; x < box.right; ++x) {
            out.push_back(p.alpha(x, y));
        }
    }
    return out;
}

class Title : public ::testing::Test {
protected:
    VOTitle& title(const std::u16string& text, int32_t width = 400, int32_t height = 160) {
        nodes_.push_back(std::make_unique<VOTitle>(ZephString(u"title")));
        VOTitle& node = *nodes_.back();
        setString(node, u"text", text);
        setString(node, u"font-path", kDejaVu + u"DejaVuSans.ttf");
        setInteger(node, u"font-size", 32);
        setInteger(node, u"width", width);
        setInteger(node, u"height", height);
        return node;
    }
    const VOTitlePicture& picture(VOTitle& node) {
        const auto* shown = dynamic_cast<const VOTitlePicture*>(node.getPicture(0.0, nullptr));
        EXPECT_NE(shown, nullptr);
        return *shown;
    }
    Pixels pixels(VOTitle& node) { return Pixels(picture(node)); }

    std::vector<std::unique_ptr<VOTitle>> nodes_;
};

// Where both draw one line in one font, the title's ink is VOText's byte for byte, in the same
// columns (both centre the line's advance width); only the line's height in the picture differs.
TEST_F(Title, DrawsOneLineWithVOTextsCoverage) {
    struct Case {
        const char16_t* text;
        const char16_t* font;
        int32_t size;
    };
    const Case cases[] = {
        {u"Hello", u"DejaVuSans.ttf", 32},
        {u"AVAV Wolf Tower", u"DejaVuSerif.ttf", 17},  // kerned pairs
        {u"Mono 0123", u"DejaVuSansMono.ttf", 48},
        {u"Bold ink", u"DejaVuSans-Bold.ttf", 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        VOText text(ZephString(u"text"));
        setString(text, u"text", c.text);
        setString(text, u"font-path", kDejaVu + c.font);
        setInteger(text, u"font-size", c.size);
        setInteger(text, u"width", 600);
        setInteger(text, u"height", 200);
        const Picture* reference = text.getPicture(0.0, nullptr);
        ASSERT_NE(reference, nullptr);
        const Pixels expected(*reference);

        VOTitle& node = title(c.text, 600, 200);
        setString(node, u"font-path", kDejaVu + c.font);
        setInteger(node, u"font-size", c.size);
        const Pixels got = pixels(node);

        // VOText's buffer is the line's advance width, and drops ink outside it (a left bearing
        // below 0, a last glyph's overhang); the title draws that ink too. Within the buffer's
        // columns the two agree.
        const auto* textPicture = dynamic_cast<const VOTextPicture*>(reference);
        ASSERT_NE(textPicture, nullptr);
        const int64_t left = (600 - int64_t{textPicture->bufferWidth()}) / 2;
        const auto inside = [&](const Pixels& p) {
            Pixels cut = p;
            for (uint32_t y = 0; y < cut.height; ++y) {
                for (uint32_t x = 0; x < cut.width; ++x) {
                    if (x < left || x >= left + textPicture->bufferWidth()) {
                        cut.rgba[size_t{y} * cut.width + x].a = 0;
                    }
                }
            }
            return cut;
        };
        const Pixels wantCut = inside(expected);
        const Pixels haveCut = inside(got);
        const Box want = inkBox(wantCut);
        const Box have = inkBox(haveCut);
        ASSERT_FALSE(want.empty());
        EXPECT_EQ(have.left, want.left);
        EXPECT_EQ(have.right, want.right);
        EXPECT_EQ(have.bottom - have.top, want.bottom - want.top);
        EXPECT_EQ(alphaIn(haveCut, have), alphaIn(wantCut, want));
        // Outside those columns the title adds only the ink VOText cuts off, next to them.
        const Box all = inkBox(got);
        EXPECT_GE(all.left, want.left - 4);
        EXPECT_LE(all.right, want.right + 4);
        const auto full = std::find_if(got.rgba.begin(), got.rgba.end(),
                                       [](const movfx::test::Rgba& p) { return p.a == 255; });
        ASSERT_NE(full, got.rgba.end());
        EXPECT_EQ(full->r, 255);  // white by default
    }
}

TEST_F(Title, RowsGiveGetPixelsBytes) {
    VOTitle& node = title(u"Rows\nand more", 90, 120);
    setString(node, u"box-color", u"#20304080");
    setInteger(node, u"box-padding", 4);
    setInteger(node, u"outline-width", 2);
    movfx::test::expectRowsKept(picture(node), {10, 45, 80}, {30, 60, 90});
}

// Lines lie one font line height apart (DejaVu Sans hinted at 32 px: 37 px), times the spacing;
// each line draws the same ink.
TEST_F(Title, StacksLinesOneLineHeightApart) {
    for (const double spacing : {1.0, 2.0, 0.5}) {
        SCOPED_TRACE(spacing);
        VOTitle& node = title(u"H\nH\r\nH", 100, 300);
        setDecimal(node, u"line-spacing", spacing);
        const Pixels p = pixels(node);
        ASSERT_EQ(picture(node).lines().size(), 3u);
        // The top rows of the three letters: rows where ink starts after a row without.
        std::vector<int64_t> tops;
        for (uint32_t y = 0; y < p.height; ++y) {
            bool ink = false, above = false;
            for (uint32_t x = 0; x < p.width; ++x) {
                ink = ink || p.alpha(x, y) > 0;
                above = above || p.alpha(x, int64_t{y} - 1) > 0;
            }
            if (ink && !above) {
                tops.push_back(y);
            }
        }
        const auto pitch = static_cast<int64_t>(std::lround(37 * spacing));
        if (spacing < 1.0) {
            ASSERT_GE(tops.size(), 1u);  // H of 23 rows overlap at 19 rows apart
            continue;
        }
        ASSERT_EQ(tops.size(), 3u);
        EXPECT_EQ(tops[1] - tops[0], pitch);
        EXPECT_EQ(tops[2] - tops[1], pitch);
        // The block of lines is centred: as much room above the first as below the last.
        const Box all = inkBox(p);
        EXPECT_LE(std::abs((all.top) - (int64_t{p.height} - all.bottom)), 8);
    }
}

TEST_F(Title, WrapsBetweenWordsAtTheWidth) {
    struct Case {
        int32_t pictureWidth;
        int32_t wrapWidth;
        std::vector<std::u16string> lines;
    };
    const Case cases[] = {
        {2000, 0, {u"one two three four"}},
        {2000, 1, {u"one", u"two", u"three", u"four"}},  // a word wider stays whole
        {2000, 140, {u"one two", u"three", u"four"}},    // "one two" is 123 px, "three" 87
        {150, 0, {u"one two", u"three", u"four"}},       // the picture's width
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wrapWidth);
        VOTitle& node = title(u"one two three four", c.pictureWidth, 300);
        setInteger(node, u"wrap-width", c.wrapWidth);
        EXPECT_EQ(picture(node).lines(), c.lines);
    }
    VOTitle& node = title(u"a\n\nb");
    EXPECT_EQ(picture(node).lines(), (std::vector<std::u16string>{u"a", u"", u"b"}));
}

// Left and right lines keep the padding from the picture's edge, centred ones equal room each
// side; the ink is the same wherever the line stands.
TEST_F(Title, AlignsEachLine) {
    VOTitle& centred = title(u"Wide line\nI");
    const Pixels middle = pixels(centred);
    const Box both = inkBox(middle);
    EXPECT_LE(std::abs(both.left - (400 - both.right)), 2);
    for (const int32_t align : {0, 2}) {
        SCOPED_TRACE(align);
        VOTitle& node = title(u"Wide line\nI");
        setEnum(node, u"align", align);
        setInteger(node, u"box-padding", 10);
        const Pixels p = pixels(node);
        const Box ink = inkBox(p);
        if (align == 0) {
            EXPECT_GE(ink.left, 10);
            EXPECT_LE(ink.left, 13);  // the W's left bearing
        } else {
            EXPECT_LE(ink.right, 390);
            EXPECT_GE(ink.right, 387);
        }
        // The lone "I" sits at the same side as the long line.
        const int64_t lastRow = ink.bottom - 3;
        Box iBox;
        for (int64_t x = 0; x < 400; ++x) {
            if (p.alpha(x, lastRow) > 0) {
                iBox.left = std::min(iBox.left, x);
                iBox.right = std::max(iBox.right, x + 1);
            }
        }
        if (align == 0) {
            EXPECT_LE(iBox.left, 16);
        } else {
            EXPECT_GE(iBox.right, 385);
        }
        EXPECT_EQ(alphaIn(p, ink).size(), alphaIn(middle, both).size());
    }
}

// The outline covers every pixel near full ink and nothing far from any ink; the text stays on
// top, in its own colour.
TEST_F(Title, OutlineInksAroundTheGlyphs) {
    VOTitle& plain = title(u"Ox");
    const Pixels a = pixels(plain);
    VOTitle& node = title(u"Ox");
    setInteger(node, u"outline-width", 3);
    setString(node, u"outline-color", u"#FF0000");
    const Pixels b = pixels(node);
    int checkedNear = 0;
    for (int64_t y = 0; y < a.height; ++y) {
        for (int64_t x = 0; x < a.width; ++x) {
            bool nearFull = false, nearAny = false;
            for (int64_t dy = -4; dy <= 4; ++dy) {
                for (int64_t dx = -4; dx <= 4; ++dx) {
                    const uint8_t ink = a.alpha(x + dx, y + dy);
                    nearAny = nearAny || ink > 0;
                    nearFull = nearFull || (ink == 255 && dx * dx + dy * dy <= 9);
                }
            }
            const movfx::test::Rgba got = b.at(x, y);
            if (a.alpha(x, y) == 255) {
                EXPECT_EQ(got.g, 255) << x << "," << y;  // white text over red
                EXPECT_EQ(got.a, 255);
            } else if (a.alpha(x, y) == 0 && nearFull) {
                EXPECT_EQ(got.a, 255) << x << "," << y;
                EXPECT_EQ(got.r, 255);
                EXPECT_EQ(got.g, 0);
                ++checkedNear;
            } else if (!nearAny) {
                EXPECT_EQ(got.a, 0) << x << "," << y;
            }
        }
    }
    EXPECT_GT(checkedNear, 100);
}

// The shadow is the ink moved by its offset, under the text.
TEST_F(Title, ShadowLiesAtItsOffsetUnderTheText) {
    VOTitle& plain = title(u"Shade");
    const Pixels a = pixels(plain);
    VOTitle& node = title(u"Shade");
    setInteger(node, u"shadow-x", 5);
    setInteger(node, u"shadow-y", -7);
    setString(node, u"shadow-color", u"#0000FF");
    const Pixels b = pixels(node);
    int shadowed = 0;
    for (int64_t y = 0; y < a.height; ++y) {
        for (int64_t x = 0; x < a.width; ++x) {
            const uint8_t text = a.alpha(x, y);
            const uint8_t moved = a.alpha(x - 5, y + 7);
            if (text == 255) {
                EXPECT_EQ(b.at(x, y).b, 255);
                EXPECT_EQ(b.at(x, y).r, 255) << "the text lies on top";
            } else if (text == 0) {
                EXPECT_EQ(b.alpha(x, y), moved) << x << "," << y;
                if (moved == 255) {
                    EXPECT_EQ(b.at(x, y).r, 0);
                    EXPECT_EQ(b.at(x, y).b, 255);
                    ++shadowed;
                }
            }
        }
    }
    EXPECT_GT(shadowed, 100);
}

// The box spans the lines and the padding round them; nothing shows outside it.
TEST_F(Title, BoxHoldsTheLinesWithPadding) {
    VOTitle& plain = title(u"Lower third\nname");
    setEnum(plain, u"align", 0);
    setInteger(plain, u"box-padding", 12);
    const Box ink = inkBox(pixels(plain));
    VOTitle& node = title(u"Lower third\nname");
    setEnum(node, u"align", 0);
    setInteger(node, u"box-padding", 12);
    setString(node, u"box-color", u"#102030");
    const Pixels p = pixels(node);
    const Box box = inkBox(p);
    EXPECT_EQ(box.left, 0);  // the padding is the room at the left
    EXPECT_LE(box.top + 12, ink.top);
    EXPECT_GE(box.bottom - 12, ink.bottom);
    EXPECT_GE(box.right - 12, ink.right - 2);
    EXPECT_LT(box.right, 400);
    for (int64_t y = box.top; y < box.bottom; ++y) {
        for (int64_t x = box.left; x < box.right; ++x) {
            ASSERT_EQ(p.alpha(x, y), 255) << x << "," << y;  // an opaque bar, text in it
        }
    }
    EXPECT_EQ((std::vector<uint8_t>{p.at(1, box.top).r, p.at(1, box.top).g, p.at(1, box.top).b}),
              (std::vector<uint8_t>{0x10, 0x20, 0x30}));
}

TEST_F(Title, ReadsColourStrings) {
    struct Case {
        std::u16string text;
        bool valid;
        movfx::media::TitleColor color;
    };
    const Case cases[] = {
        {u"#FF8000", true, {255, 128, 0, 255}},
        {u"#ff800080", true, {255, 128, 0, 128}},
        {u"FF8000", false, {}},
        {u"#FF80", false, {}},
        {u"#GG0000", false, {}},
        {u"", false, {}},
    };
    for (const Case& c : cases) {
        movfx::media::TitleColor color{1, 2, 3, 4};
        EXPECT_EQ(movfx::media::parseColor(c.text, color), c.valid);
        const movfx::media::TitleColor want =
            c.valid ? c.color : movfx::media::TitleColor{1, 2, 3, 4};
        EXPECT_EQ((std::vector<int>{color.red, color.green, color.blue, color.alpha}),
                  (std::vector<int>{want.red, want.green, want.blue, want.alpha}));
    }
    VOTitle& node = title(u"I");
    setString(node, u"color", u"#00FF0080");
    const Pixels p = pixels(node);
    const Box ink = inkBox(p);
    EXPECT_EQ(p.at((ink.left + ink.right) / 2, (ink.top + ink.bottom) / 2).g, 255);
    EXPECT_EQ(p.at((ink.left + ink.right) / 2, (ink.top + ink.bottom) / 2).a, 128);
}

// A family with a style finds its file through fontconfig.
TEST_F(Title, FindsFontsByFamilyAndStyle) {
#if defined(_WIN32)
    GTEST_SKIP() << "fontconfig's files; FontLookupTest finds families on Windows";
#endif
    struct Case {
        const char16_t* font;
        const char* file;
    };
    const Case cases[] = {
        {u"DejaVu Sans", "/DejaVuSans.ttf"},
        {u"DejaVu Sans Bold", "/DejaVuSans-Bold.ttf"},
        {u"dejavu sans mono", "/DejaVuSansMono.ttf"},
        {u"DejaVu Sans:weight=bold", "/DejaVuSans-Bold.ttf"},
    };
    for (const Case& c : cases) {
        VOTitle& node = title(u"Family");
        setString(node, u"font-path", u"");
        setString(node, u"font", c.font);
        const VOTitlePicture& shown = picture(node);
        SCOPED_TRACE(shown.fontPath());
        EXPECT_TRUE(shown.familyFound());
        const std::string& path = shown.fontPath();
        ASSERT_GE(path.size(), std::string(c.file).size());
        EXPECT_EQ(path.substr(path.size() - std::string(c.file).size()), c.file);
        EXPECT_FALSE(inkBox(Pixels(shown)).empty());
    }
    // Bold draws more ink than the regular face.
    VOTitle& regular = title(u"Family");
    setString(regular, u"font", u"DejaVu Sans");
    setString(regular, u"font-path", u"");
    VOTitle& bold = title(u"Family");
    setString(bold, u"font", u"DejaVu Sans Bold");
    setString(bold, u"font-path", u"");
    const auto sum = [](const Pixels& p) {
        uint64_t total = 0;
        for (const auto& px : p.rgba)
            total += px.a;
        return total;
    };
    EXPECT_GT(sum(pixels(bold)), sum(pixels(regular)) * 11 / 10);
}

// A family that does not exist falls back to a default font (fontconfig's, or the fonts
// folder's where there is no fontconfig), and says so.
TEST_F(Title, AnUnknownFamilyFallsBackAndSaysSo) {
    VOTitle& node = title(u"Family");
    setString(node, u"font-path", u"");
    setString(node, u"font", u"No Such Family 7");
    const VOTitlePicture& shown = picture(node);
    SCOPED_TRACE(shown.fontPath());
    EXPECT_FALSE(shown.familyFound());
    EXPECT_FALSE(shown.fontPath().empty()) << "a fallback font draws";
    EXPECT_FALSE(inkBox(Pixels(shown)).empty());
}

// A title given no font draws in the system's sans-serif where the fonts folder holds no
// ARIAL.TTF: the same bytes as that font given by its file. On Windows the fonts folder is the
// system's own, whose ARIAL.TTF comes first.
TEST_F(Title, WithoutAFontDrawsInTheSystemsSansSerif) {
    movfx::test::TempDir dataHome("movfx-title");
    movfx::test::SavedVariable saved("XDG_DATA_HOME");
    movfx::test::setVariable("XDG_DATA_HOME", dataHome.path().string());
    const movfx::media::FontMatch fallback = movfx::media::titleFallbackFont();
    if (fallback.path.empty()) {
        GTEST_SKIP() << "this system has no font to fall back to";
    }
#if !defined(_WIN32)
    EXPECT_EQ(fallback.path, movfx::media::defaultSansSerif().path);
#endif
    VOTitle& none = title(u"Ink");
    setString(none, u"font-path", u"");
    const Pixels drawn = pixels(none);
    EXPECT_EQ(picture(none).fontPath(), fallback.path);
    EXPECT_FALSE(inkBox(drawn).empty());
    VOTitle& byFile = title(u"Ink");
    setString(byFile, u"font-path", platform::toUtf16(fallback.path));
    setInteger(byFile, u"font-index", fallback.index);
    EXPECT_EQ(pixels(byFile).rgba, drawn.rgba);
}

// A changed parameter draws the title again; unchanged ones keep the picture drawn.
TEST_F(Title, DrawsAgainWhenAParameterChanges) {
    VOTitle& node = title(u"one");
    EXPECT_EQ(picture(node).lines(), std::vector<std::u16string>{u"one"});
    // The held picture fits while the settings it was drawn from equal the node's; a spacing
    // that is not a number reads as 1, or it would never equal itself and draw every frame.
    setDecimal(node, u"line-spacing", std::nan(""));
    EXPECT_TRUE(picture(node).settings() == node.settings());
    EXPECT_EQ(node.settings().lineSpacing, 1.0);
    setString(node, u"text", u"two");
    const auto& redrawn = picture(node);
    EXPECT_EQ(redrawn.lines(), std::vector<std::u16string>{u"two"});
    EXPECT_FALSE(inkBox(Pixels(redrawn)).empty());
}

// A picture past 256 MiB is drawn like any other up to the 1 GiB every picture may take (the
// largest a host renders): its box fills the middle.
TEST_F(Title, DrawsPicturesUpToTheBoundOfEveryPicture) {
    VOTitle& node = title(u"x", 16384, 4097);  // 268500992 bytes
    setString(node, u"box-color", u"#102030");
    setInteger(node, u"box-padding", 40);
    const VOTitlePicture& shown = picture(node);
    ASSERT_EQ(shown.getWidth(), 16384u);
    ASSERT_EQ(shown.getHeight(), 4097u);
    const movfx::test::Rgba middle = movfx::test::pixelOf(shown, 8192 - 30, 2048);
    EXPECT_EQ((std::vector<int>{middle.r, middle.g, middle.b, middle.a}),
              (std::vector<int>{0x10, 0x20, 0x30, 255}));
}

TEST_F(Title, OversizedOrEmptySizesShowNothing) {
    for (const auto& [width, height] : {std::pair{0, 10}, {10, -1}, {20000, 20000}}) {
        VOTitle& node = title(u"x", width, height);
        EXPECT_EQ(picture(node).getWidth(), 0u);
        EXPECT_EQ(picture(node).getHeight(), 0u);
    }
    VOTitle& node = title(u"x");
    setInteger(node, u"font-size", 0);
    EXPECT_TRUE(inkBox(pixels(node)).empty());
    EXPECT_EQ(picture(node).getWidth(), 400u);
}

// A title whose entrance and exit run `seconds` each, linear, the exit ending at 4 seconds.
void animate(VOTitle& node, int32_t enter, int32_t exit, double seconds = 1.0) {
    setEnum(node, u"enter", enter);
    setEnum(node, u"exit", exit);
    setDecimal(node, u"enter-duration", seconds);
    setDecimal(node, u"exit-duration", seconds);
    setDecimal(node, u"duration", 4.0);
    setEnum(node, u"easing", movfx::media::kLinear);
}

std::string nameOf(int32_t motion) {
    return movfx::media::kTitleMotionNames[motion];
}

// The pixels of the title at a time, given back after reading.
Pixels at(VOTitle& node, double t) {
    Picture* shown = node.getPicture(t, nullptr);
    EXPECT_NE(shown, nullptr);
    Pixels read(*shown);
    node.releasePicture(shown);
    return read;
}

using namespace movfx::media;  // the motions' names

// Without an entrance or exit the title is the still it always was: its one picture at every
// time; with them, between the two, the same bytes as the title that does not move.
TEST_F(Title, WithoutMotionShowsTheStillDrawingAtEveryTime) {
    const auto dressed = [this]() -> VOTitle& {
        VOTitle& node = title(u"Still\nstanding");
        setString(node, u"box-color", u"#203040C0");
        setInteger(node, u"outline-width", 2);
        return node;
    };
    VOTitle& plain = dressed();
    const Picture* first = plain.getPicture(0.0, nullptr);
    EXPECT_EQ(plain.getPicture(7.25, nullptr), first);
    EXPECT_NE(dynamic_cast<const VOTitlePicture*>(first), nullptr);
    EXPECT_EQ(plain.getDuration(), 0.0);
    const Pixels still = at(plain, 0.0);
    // It promises transparency outside its ink and box, where a stack need not read it.
    const Box ink = inkBox(still);
    const movfx::Area content = movfx::promiseOf(first).content;
    EXPECT_EQ(std::vector<int64_t>({content.left, content.top, content.right, content.bottom}),
              std::vector<int64_t>({ink.left, ink.top, ink.right, ink.bottom}));
    movfx::test::expectPromiseKept(
        *first, movfx::test::edgesOf(
                    400, 160, {static_cast<uint32_t>(ink.left), static_cast<uint32_t>(ink.top)}));

    VOTitle& moving = dressed();
    animate(moving, kPop, kFade);
    EXPECT_EQ(moving.getDuration(), 4.0);
    for (const double t : {1.0, 2.0, 3.0}) {
        SCOPED_TRACE(t);
        EXPECT_NE(dynamic_cast<const VOTitlePicture*>(moving.getPicture(t, nullptr)), nullptr);
        EXPECT_EQ(at(moving, t).rgba, still.rgba);
    }
    // An entrance without a duration has no end: the title is no still.
    setDecimal(moving, u"duration", 0.0);
    EXPECT_EQ(moving.getDuration(), std::numeric_limits<double>::infinity());
}

// Halfway through each entrance: a fade at half alpha, a slide half its way in from its edge
// (it starts where the ink has just passed that edge), a pop at its curve's scale about the
// ink's centre; nothing shows at the start.
TEST_F(Title, FadesSlidesAndPopsHalfwayAtTheEntrancesMiddle) {
    const auto dressed = [this]() -> VOTitle& {
        VOTitle& node = title(u"Halfway\nthere", 300, 140);
        setString(node, u"box-color", u"#40506080");
        setInteger(node, u"box-padding", 6);
        return node;
    };
    const Pixels still = at(dressed(), 0.0);
    const Box ink = inkBox(still);
    ASSERT_FALSE(ink.empty());
    const auto half = [](int64_t length) {
        return static_cast<int64_t>(std::lround(double(length) / 2.0));
    };
    const struct {
        int32_t enter;
        int64_t dx, dy;  // the slide's offset at the middle
    } cases[] = {
        {kFade, 0, 0},
        {kSlideLeft, -half(ink.right), 0},
        {kSlideRight, half(300 - ink.left), 0},
        {kSlideTop, 0, -half(ink.bottom)},
        {kSlideBottom, 0, half(140 - ink.top)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(nameOf(c.enter));
        VOTitle& node = dressed();
        animate(node, c.enter, kStill);
        const Pixels middle = at(node, 0.5);
        for (uint32_t y = 0; y < 140; ++y) {
            for (uint32_t x = 0; x < 300; ++x) {
                movfx::test::Rgba want = still.at(int64_t{x} - c.dx, int64_t{y} - c.dy);
                if (c.enter == kFade) {
                    want.a = static_cast<uint8_t>((want.a * 128 + 128) >> 8);
                }
                ASSERT_EQ(middle.at(x, y), want) << x << ", " << y;
            }
        }
        EXPECT_TRUE(inkBox(at(node, 0.0)).empty());
        Picture* shown = node.getPicture(0.3, nullptr);
        movfx::test::expectRowsKept(*shown, {0, 150, 299}, {0, 70, 139});
        movfx::test::expectPromiseKept(*shown, movfx::test::edgesOf(300, 140, {70, 150}));
        node.releasePicture(shown);
    }
    VOTitle& pop = dressed();
    animate(pop, kPop, kStill);
    const double scale = popScale(0.5);
    EXPECT_NEAR(scale, 1.088, 0.001);  // past 1 already: the overshoot
    const Box popped = inkBox(at(pop, 0.5), 8);
    const double cx = double(ink.left + ink.right) / 2.0;
    const double cy = double(ink.top + ink.bottom) / 2.0;
    EXPECT_NEAR(popped.left, cx - (cx - ink.left) * scale, 1.5);
    EXPECT_NEAR(popped.right, cx + (ink.right - cx) * scale, 1.5);
    EXPECT_NEAR(popped.top, cy - (cy - ink.top) * scale, 1.5);
    EXPECT_NEAR(popped.bottom, cy + (ink.bottom - cy) * scale, 1.5);
    EXPECT_TRUE(inkBox(at(pop, 0.0)).empty());
    Picture* shown = pop.getPicture(0.3, nullptr);
    movfx::test::expectRowsKept(*shown, {0, 150, 299}, {0, 70, 139});
    movfx::test::expectPromiseKept(*shown, movfx::test::edgesOf(300, 140, {70, 150}));
    // The frames of an entrance read one drawing of the title, drawn once.
    Picture* next = pop.getPicture(0.34, nullptr);
    EXPECT_NE(next, shown);
    EXPECT_EQ(&dynamic_cast<const VOTitleMotionPicture&>(*shown).drawing(),
              &dynamic_cast<const VOTitleMotionPicture&>(*next).drawing());
    pop.releasePicture(shown);
    pop.releasePicture(next);
}

// Halfway through typing, the first half of the letters (a code point other than a space; a
// surrogate pair is one) or of the words shows, each where the whole text puts it, and nothing
// more: the bytes of a left-aligned title of that text alone. The box is the whole text's from
// the start.
TEST_F(Title, TypesTheFirstHalfOfTheLettersOrWordsAtTheMiddle) {
    const struct {
        int32_t enter;
        const char16_t* text;
        const char16_t* half;  // typed at the middle
        const char16_t* more;  // one letter or word more
    } cases[] = {
        {kTypeLetters, u"a b c d\nefgh", u"a b c d\n", u"a b c d\ne"},
        {kTypeLetters, u"h\U0001D400llo", u"h\U0001D400", u"h\U0001D400l"},
        {kTypeWords, u"one two\nthree four", u"one two\n", u"one two\nthree"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text)));
        const auto left = [this](const char16_t* text, const char16_t* box) -> VOTitle& {
            VOTitle& node = title(text);
            setEnum(node, u"align", 0);
            if (box != nullptr) {
                setString(node, u"box-color", box);
            }
            return node;
        };
        VOTitle& typing = left(c.text, nullptr);
        animate(typing, c.enter, kStill);
        const Pixels middle = at(typing, 0.5);
        EXPECT_EQ(middle.rgba, at(left(c.half, nullptr), 0.0).rgba);
        EXPECT_NE(middle.rgba, at(left(c.more, nullptr), 0.0).rgba);
        EXPECT_TRUE(inkBox(at(typing, 0.0)).empty()) << "nothing typed at 0";
        EXPECT_EQ(at(typing, 1.0).rgba, at(left(c.text, nullptr), 0.0).rgba);

        VOTitle& boxed = left(c.text, u"#10203080");
        animate(boxed, c.enter, kStill);
        const Box box = inkBox(at(left(c.text, u"#10203080"), 0.0), 0x70);
        const Box bar = inkBox(at(boxed, 0.0), 0x70);
        EXPECT_EQ(std::vector<int64_t>({bar.left, bar.top, bar.right, bar.bottom}),
                  std::vector<int64_t>({box.left, box.top, box.right, box.bottom}));
    }
}

// The exit is the entrance of the same name played backwards, ending at the title's duration.
TEST_F(Title, ExitMirrorsTheEntrance) {
    for (const int32_t kind : {kFade, kSlideLeft, kSlideBottom, kPop, kTypeLetters, kTypeWords}) {
        SCOPED_TRACE(nameOf(kind));
        VOTitle& node = title(u"Going out\nvery slowly", 240, 120);
        setString(node, u"shadow-color", u"#00000080");
        setInteger(node, u"shadow-x", 2);
        animate(node, kind, kind);
        setEnum(node, u"easing", kEaseInOut);
        for (const double s : {0.25, 0.5, 0.75}) {
            SCOPED_TRACE(s);
            const Pixels entering = at(node, s);
            EXPECT_FALSE(inkBox(entering).empty());
            EXPECT_EQ(at(node, 4.0 - s).rgba, entering.rgba);
        }
        EXPECT_TRUE(inkBox(at(node, 4.0)).empty()) << "gone at the end";
        EXPECT_TRUE(inkBox(at(node, 5.0)).empty()) << "and past it";
    }
    // In a title shorter than its entrance and exit together both apply: halfway through a
    // second that fades in and out over a second each, a quarter of the alpha shows.
    VOTitle& still = title(u"Brief");
    VOTitle& brief = title(u"Brief");
    animate(brief, kFade, kFade);
    setDecimal(brief, u"duration", 1.0);
    const Pixels whole = at(still, 0.0);
    const Pixels quarter = at(brief, 0.5);
    for (size_t i = 0; i < whole.rgba.size(); ++i) {
        ASSERT_EQ(quarter.rgba[i].a, (whole.rgba[i].a * 64 + 128) >> 8) << i;
    }
}

// media/description.xml says of VOTitle what its parameter table says.
TEST(TitleDescription, StatesTheParameterTable) {
    std::ifstream file(MOVFX_SOURCE_DIR "/media/description.xml", std::ios::binary);
    const std::string document((std::istreambuf_iterator<char>(file)), {});
    std::string implGuid;
    const std::vector<movfx::test::DocumentParameter> described =
        movfx::test::documentParameters(document, "VOTitle", implGuid);
    EXPECT_EQ(implGuid, VOTitle::kImplGuid);
    const size_t objectAt = document.find("<object type=\"video\" name=\"VOTitle\"");
    ASSERT_NE(objectAt, std::string::npos);
    const std::string body =
        document.substr(objectAt, document.find("</object>", objectAt) - objectAt);
    EXPECT_EQ(body.find('\n'), body.find("\r\n") + 1) << "CR LF lines";
    const char* const typeNames[] = {"&bool;",      "&int;",  "&float;", "&string;",
                                     "&reference;", "&enum;", "&list;"};
    ASSERT_EQ(described.size(), std::size(VOTitle::kParameters));
    for (size_t i = 0; i < described.size(); ++i) {
        const movfx::Parameter& row = *VOTitle::kParameters[i];
        const movfx::test::DocumentParameter& given = described[i];
        SCOPED_TRACE(given.name);
        EXPECT_EQ(given.name,
                  std::string(row.name, row.name + std::char_traits<char16_t>::length(row.name)));
        EXPECT_EQ(given.required, "true");
        EXPECT_EQ(given.type, typeNames[static_cast<int>(row.type)]);
        EXPECT_EQ(given.values,
                  std::vector<std::string>(row.valueNames().begin(), row.valueNames().end()));
        ASSERT_EQ(given.hasDefault, row.documentDefault.text != nullptr);
        if (given.hasDefault) {
            EXPECT_EQ(given.defaultText, row.documentDefault.text);
            EXPECT_EQ(given.defaultType, typeNames[static_cast<int>(row.documentDefault.type)]);
        }
    }
}

}  // namespace
