#include <gtest/gtest.h>

#include <string>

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
