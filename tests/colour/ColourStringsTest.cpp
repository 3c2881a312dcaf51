// The colour strings: each form read as the nodes draw it, and each kind of text that is no
// colour refused with a problem that says why.
#include "colour/ColourStrings.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using movfx::Colour;

TEST(ColourStrings, ReadsEachForm) {
    const struct {
        const char* text;
        Colour colour;
    } cases[] = {
        {"#FF8000", {255, 128, 0, 255, false}},
        {"#ff8000", {255, 128, 0, 255, false}},
        {"#FF800080", {255, 128, 0, 128, true}},
        {"#FF8000FF", {255, 128, 0, 255, true}},
        // Each digit doubled.
        {"#F80", {255, 136, 0, 255, false}},
        {"#abc", {170, 187, 204, 255, false}},
        {"orange", {255, 165, 0, 255, false}},
        {"ORANGE", {255, 165, 0, 255, false}},
        {"RebeccaPurple", {102, 51, 153, 255, false}},
        // CSS's green is half green; lime is the full one.
        {"green", {0, 128, 0, 255, false}},
        {"lime", {0, 255, 0, 255, false}},
        {"grey", {128, 128, 128, 255, false}},
        {"aliceblue", {240, 248, 255, 255, false}},
        {"yellowgreen", {154, 205, 50, 255, false}},
        {"lightgoldenrodyellow", {250, 250, 210, 255, false}},
        {"transparent", {0, 0, 0, 0, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string text = c.text;
        EXPECT_EQ(movfx::parseColour(text), c.colour);
        EXPECT_EQ(movfx::parseColour(std::u16string(text.begin(), text.end())), c.colour);
        EXPECT_EQ(movfx::colourProblem(text), "");
    }
}

// The search through the names holds only while they are sorted: each one reads as itself.
TEST(ColourStrings, ReadsEveryNamedColour) {
    for (const movfx::NamedColour& named : movfx::namedColours()) {
        SCOPED_TRACE(named.name);
        const auto colour = movfx::parseColour(named.name);
        ASSERT_TRUE(colour);
        EXPECT_EQ(uint32_t{colour->red} << 16 | uint32_t{colour->green} << 8 | colour->blue,
                  named.rgb);
    }
}

TEST(ColourStrings, RefusesOtherTextSayingWhy) {
    const std::string forms =
        "a colour is \"#RGB\", \"#RRGGBB\" or \"#RRGGBBAA\" (hexadecimal digits) or a CSS "
        "colour name such as \"orange\"";
    const struct {
        const char* text;
        std::string problem;
    } cases[] = {
        {"#FFCD7", "\"#FFCD7\" has 5 hexadecimal digits; " + forms},
        {"#102040E", "\"#102040E\" has 7 hexadecimal digits; " + forms},
        {"#FF80", "\"#FF80\" has 4 hexadecimal digits; " + forms},
        {"#", "\"#\" has 0 hexadecimal digits; " + forms},
        {"#GG0000", "\"#GG0000\" holds a character that is no hexadecimal digit; " + forms},
        {"FFCD78", "\"FFCD78\" is no colour; " + forms + " (did you mean \"#FFCD78\"?)"},
        {"organge", "\"organge\" is no colour; " + forms + " (did you mean \"orange\"?)"},
        {"Light Blue", "\"Light Blue\" is no colour; " + forms + " (did you mean \"lightblue\"?)"},
        {"chartreuse green", "\"chartreuse green\" is no colour; " + forms},
        {" red", "\" red\" is no colour; " + forms + " (did you mean \"red\"?)"},
        {"", "\"\" is no colour; " + forms},
        {"a\nb", "\"a?b\" is no colour; " + forms},
        {"a very long text that names no colour at all, for sure",
         "\"a very long text that names no colour at...\" is no colour; " + forms},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(movfx::parseColour(std::string(c.text)), std::nullopt);
        EXPECT_EQ(movfx::colourProblem(c.text), c.problem);
    }
    // A node's string past ASCII is no colour, though its low bytes would spell one.
    EXPECT_EQ(movfx::parseColour(u"r\u0165d"), std::nullopt);
    EXPECT_EQ(movfx::parseColour(u"#FF0000\u0100"), std::nullopt);
}

}  // namespace
