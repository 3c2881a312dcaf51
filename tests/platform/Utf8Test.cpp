#include <gtest/gtest.h>

#include <string>

#include "platform/CaseFold.h"
#include "platform/Utf8.h"

namespace {

TEST(Utf8, Conversion) {
    struct Case {
        std::u16string in;
        std::string out;
    } cases[] = {
        {u"", ""},
        {u"/fonts/a.ttf", "/fonts/a.ttf"},
        {u"\u00e9", "\xC3\xA9"},                    // two bytes
        {u"\u07ff\u0800", "\xDF\xBF\xE0\xA0\x80"},  // the two- and three-byte edges
        {u"\u65e5\uffff", "\xE6\x97\xA5\xEF\xBF\xBF"},
        {u"\xD83D\xDE00", "\xF0\x9F\x98\x80"},  // a surrogate pair: four bytes
        {u"\xDBFF\xDFFF", "\xF4\x8F\xBF\xBF"},
        {u"a\xDC00z", "a\xED\xB0\x80z"},  // a lone low surrogate stands alone
        {u"ab\xD800", "ab"},              // a last high surrogate ends it
        {u"ab\xD800x/rest", "ab"},        // so does one without its partner
        {u"ab\xD800\xD800\xDC00", "ab"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::toUtf8(c.in), c.out);
    }
}

}  // namespace

namespace {

// One rule for every ill-formed byte: it becomes U+FFFD and the next byte starts afresh. The
// host library's own decoder took such bytes as code points (a stray continuation byte as
// U+0080..U+00BF, an overlong form or an encoded surrogate as its value, a cut sequence as a
// shorter one); those cases are here.
TEST(Utf8, ToUtf16) {
    struct Case {
        std::string in;
        std::u16string out;
        bool wellFormed;
    } cases[] = {
        {"", u"", true},
        {"/fonts/a.ttf", u"/fonts/a.ttf", true},
        {"\xC3\xA9", u"\u00e9", true},
        {"\xE6\x97\xA5", u"\u65e5", true},
        {"\xF0\x9F\x98\x80", u"\xD83D\xDE00", true},
        {"\xF4\x8F\xBF\xBF", u"\xDBFF\xDFFF", true},
        {"a\x80z", u"a\uFFFDz", false},                            // a stray continuation byte
        {"\xC0\xAF", u"\uFFFD\uFFFD", false},                      // an overlong "/"
        {"\xE0\x80\xAF", u"\uFFFD\uFFFD\uFFFD", false},            // an overlong three-byte form
        {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", false},            // an encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", false},  // past U+10FFFF
        {"\xE6\x97", u"\uFFFD\uFFFD", false},                      // cut short at the end
        {"\xE6\x97z", u"\uFFFD\uFFFDz", false},                    // cut short by an ASCII byte
        {"\xF8\x88\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD", false},
        {"\xFF", u"\uFFFD", false},
    };
    for (const Case& c : cases) {
        bool wellFormed = !c.wellFormed;
        EXPECT_EQ(platform::toUtf16(c.in, &wellFormed), c.out);
        EXPECT_EQ(wellFormed, c.wellFormed);
    }
}

// Well-formed text goes both ways unchanged.
TEST(Utf8, RoundTrip) {
    const std::string text = "a\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80/\x7F";
    EXPECT_EQ(platform::toUtf8(platform::toUtf16(text)), text);
}

TEST(CaseFold, OnlyAsciiLettersFold) {
    EXPECT_TRUE(platform::equalsIgnoringAsciiCase("ARIAL.TTF", "arial.ttf"));
    EXPECT_TRUE(platform::equalsIgnoringAsciiCase("MsGothic.TTC", "msgothic.ttc"));
    EXPECT_FALSE(platform::equalsIgnoringAsciiCase("arial.ttf", "arial.tt"));
    EXPECT_FALSE(platform::equalsIgnoringAsciiCase("[", "{"));  // 0x5B and 0x7B differ by 0x20
    EXPECT_FALSE(platform::equalsIgnoringAsciiCase("\xC3\x89", "\xC3\xA9"));  // É and é
}

}  // namespace
