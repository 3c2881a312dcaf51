/*
 * Exercises how a video object holds parameters by name: what a lookup answers, what is copied on
 * setting, and how replacing and removing behave. Values go in through helpers such as setInteger
 * or as hand-built records, and come back from getParameter as a record whose type tag tells
 * whether the name is held. The first tests use a few names each; the later ones fill one node
 * with hundreds of similar names to strain the lookup. Each test builds its own node, so no state
 * passes between them.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/zeph.h"
#include "tests/support/TestNodes.h"

namespace {

using namespace movfx::test;

// A node that makes no pictures: getPicture answers null, so releasePicture and cleanup have
// nothing to free, and the tests reach only what the base class does.
class Plain : public VideoObject {
public:
    explicit Plain(const std::u16string& name) : VideoObject(name) {}
    void cleanup() override {}
    Picture* getPicture(double, Picture*) override { return nullptr; }
    void releasePicture(Picture*) override {}
    double getDuration() override { return 0; }
};

TEST(ParameterStore, AbsentNameAnswersTagZero) {
    Plain node(u"n");
    EXPECT_EQ(node.getParameter(u"width").type, ZEPH_TYPE_NONE);
    setInteger(node, u"width", 5);
    // "widt" is a prefix of the stored name and "Width" differs only in case; a lookup that
    // compared loosely would answer the integer 5 for either.
    EXPECT_EQ(node.getParameter(u"widt").type, ZEPH_TYPE_NONE);
    EXPECT_EQ(node.getParameter(u"Width").type, ZEPH_TYPE_NONE);
    EXPECT_EQ(node.getParameter(u"width").value.integer, 5);
}

TEST(ParameterStore, KeepsADeepCopyOfStringsAndLists) {
    Plain node(u"n");
    {
        // Both sources are altered after the calls and destroyed at the closing brace, so a store
        // that kept pointers to them would show "Jello" or "zz" below, or read freed memory.
        std::u16string text = u"hello";
        setString(node, u"text", text);
        text[0] = u'J';
        std::vector<std::u16string> names = {u"a", u"bb"};
        setReferenceList(node, u"input", names);
        names[1] = u"zz";
    }
    const _ZEPHParameter& text = node.getParameter(u"text");
    ASSERT_EQ(text.type, ZEPH_TYPE_STRING);
    EXPECT_EQ(std::u16string(text.value.text), u"hello");
    const _ZEPHParameter& list = node.getParameter(u"input");
    ASSERT_EQ(list.type, ZEPH_TYPE_LIST);
    // Stops the test here on a wrong count, since the checks below index element 1.
    ASSERT_EQ(list.count, 2u);
    EXPECT_EQ(list.value.list[1].type, ZEPH_TYPE_REFERENCE);
    EXPECT_EQ(std::u16string(list.value.list[1].value.text), u"bb");
    EXPECT_EQ(std::u16string(list.name), u"input");
}

TEST(ParameterStore, SettingAgainReplacesAndTagZeroRemoves) {
    Plain node(u"n");
    setInteger(node, u"red", 1);
    // The new value brings its own type: the integer 1 gives way to the decimal 2.5, which binary
    // floating point holds exactly, so plain equality is enough.
    setDecimal(node, u"red", 2.5);
    EXPECT_EQ(node.getParameter(u"red").type, ZEPH_TYPE_DECIMAL);
    EXPECT_EQ(node.getParameter(u"red").value.decimal, 2.5);
    unset(node, u"red");
    EXPECT_EQ(node.getParameter(u"red").type, ZEPH_TYPE_NONE);
}

TEST(ParameterStore, SetParametersTakesBothSequenceForms) {
    Plain node(u"n");
    // The initialisers run name, type, value, count, enumIndex.
    _ZEPHParameter a{u"a", ZEPH_TYPE_INTEGER, {.integer = 1}, 0, 0};
    _ZEPHParameter b{u"b", ZEPH_TYPE_ENUM, {.bits = 0}, 0, 2};
    // The null entry sits between two good ones, so finding "b" shows that it is skipped and does
    // not end the sequence.
    node.setParameters(std::vector<const _ZEPHParameter*>{&a, nullptr, &b});
    EXPECT_EQ(node.getParameter(u"a").value.integer, 1);
    EXPECT_EQ(node.getParameter(u"b").enumIndex, 2);
    a.value.integer = 9;
    node.setParameters(std::vector<_ZEPHParameter>{a});
    EXPECT_EQ(node.getParameter(u"a").value.integer, 9);
}

TEST(ParameterStore, NullNameAndNullTextAreHarmless) {
    Plain node(u"n");
    // Without a name there is nothing to look up afterwards; the test asks only that the call
    // returns.
    _ZEPHParameter nameless{nullptr, ZEPH_TYPE_INTEGER, {.integer = 1}, 0, 0};
    node.setParameter(nameless);
    _ZEPHParameter nullText{u"text", ZEPH_TYPE_STRING, {.text = nullptr}, 0, 0};
    node.setParameter(nullText);
    // Null text reads back as an empty string, so a reader may build a string from it without a
    // null check.
    EXPECT_EQ(std::u16string(node.getParameter(u"text").value.text), u"");
    // The record claims 5 elements but has no list; the count must be held as 0, or a loop over it
    // would read through null.
    _ZEPHParameter nullList{u"input", ZEPH_TYPE_LIST, {.list = nullptr}, 5, 0};
    node.setParameter(nullList);
    EXPECT_EQ(node.getParameter(u"input").count, 0u);
}

TEST(ParameterStore, NeedsCleanupFlagAndImplGuid) {
    Plain node(u"n");
    EXPECT_FALSE(node.needsCleanup());
    node.setNeedsCleanup(true);
    EXPECT_TRUE(node.needsCleanup());
    EXPECT_STREQ(node.getImplGuid(), "");
    EXPECT_EQ(node.getName(), u"n");
}

}  // namespace

namespace {

TEST(ParameterStore, NamesThatShareTheirStartOrLengthStayApart) {
    Plain node(u"n");
    // Longer than 65535 units, so a length cut to 16 bits would wrap to 70000 - 65536 = 4464.
    const std::u16string longA(70000, u'a');
    std::u16string longB = longA;
    longB.back() = u'b';
    const std::u16string names[] = {u"",      u"a",     u"ab", u"abc",       u"abcd", u"abce",
                                    u"width", u"widtg", longA, longA + u"a", longB};
    for (size_t i = 0; i < std::size(names); ++i) {
        setInteger(node, names[i].c_str(), static_cast<int32_t>(i));
    }
    // Reads begin only once every name is set, so a name that overwrote an earlier one shows up as
    // a wrong index.
    for (size_t i = 0; i < std::size(names); ++i) {
        const _ZEPHParameter& p = node.getParameter(names[i]);
        ASSERT_EQ(p.type, ZEPH_TYPE_INTEGER) << i;
        EXPECT_EQ(p.value.integer, static_cast<int32_t>(i));
    }
    // This length, 135536, has the same low 16 bits as 70000 and the same units throughout; only
    // the full length tells it from longA.
    EXPECT_EQ(node.getParameter(std::u16string(70000 + 65536, u'a')).type, ZEPH_TYPE_NONE);
    EXPECT_EQ(node.getParameter(u"abcde").type, ZEPH_TYPE_NONE);
    unset(node, u"abc");
    EXPECT_EQ(node.getParameter(u"abc").type, ZEPH_TYPE_NONE);
    EXPECT_EQ(node.getParameter(u"abcd").value.integer, 4);
    EXPECT_EQ(node.getParameter(longB).value.integer, 10);
}

}  // namespace

namespace {

// Names that look alike to the store's lookup: the same length and first units, the same last
// units, both with a different middle, and lengths on either side of seven units (the longest a
// name may be and still be told apart by its first and last units alone).
std::vector<std::u16string> lookalikeNames() {
    std::vector<std::u16string> names;
    for (size_t length = 0; length <= 12; ++length) {
        names.push_back(std::u16string(length, u'a'));
        if (length >= 1) {
            std::u16string last = names.back();
            last.back() = u'b';
            names.push_back(last);
        }
        if (length >= 4) {
            std::u16string fourth = std::u16string(length, u'a');
            fourth[3] = u'c';
            names.push_back(fourth);
        }
        if (length >= 9) {
            std::u16string middle = std::u16string(length, u'a');
            // From length 9 this index lies outside both the first four and the last four units:
            // at 9 it is index 4, between 0 to 3 and 5 to 8.
            middle[length / 2] = u'm';
            names.push_back(middle);
        }
    }
    for (int i = 0; i < 150; ++i) {
        // For i = 37 the two names are "font-d7" and "width7xxx". Names must not repeat, as the
        // tests expect each index to have its own value.
        const std::u16string number(1, static_cast<char16_t>(u'0' + i % 10));
        names.push_back(u"font-" + std::u16string(1, static_cast<char16_t>(u'a' + i / 10)) +
                        number);
        names.push_back(u"width" + number + std::u16string(static_cast<size_t>(i / 10), u'x'));
    }
    return names;
}

TEST(ParameterStore, EveryNameFindsItsOwnRecordAmongMany) {
    const std::vector<std::u16string> names = lookalikeNames();
    Plain node(u"n");
    for (size_t i = 0; i < names.size(); ++i) {
        setInteger(node, names[i].c_str(), static_cast<int32_t>(i));
    }
    // A failed ASSERT leaves only this lambda, so the caller's loop goes on to the other names.
    const auto expectHeld = [&](size_t i, int32_t value) {
        const _ZEPHParameter& p = node.getParameter(names[i]);
        ASSERT_EQ(p.type, ZEPH_TYPE_INTEGER) << i;
        EXPECT_EQ(p.value.integer, value) << i;
        EXPECT_EQ(std::u16string(p.name), names[i]);
    };
    for (size_t i = 0; i < names.size(); ++i) {
        expectHeld(i, static_cast<int32_t>(i));
        // One unit more, or the first unit changed, is another name.
        EXPECT_EQ(node.getParameter(names[i] + u"a").type == ZEPH_TYPE_NONE,
                  std::find(names.begin(), names.end(), names[i] + u"a") == names.end());
        // The empty name has no first unit to change. No name in the list starts with Z, so the
        // changed one must be absent.
        if (!names[i].empty()) {
            std::u16string other = names[i];
            other.front() = u'Z';
            EXPECT_EQ(node.getParameter(other).type, ZEPH_TYPE_NONE) << i;
        }
    }
    // Removing every third parameter leaves the others where they were.
    for (size_t i = 0; i < names.size(); i += 3) {
        unset(node, names[i].c_str());
    }
    for (size_t i = 0; i < names.size(); ++i) {
        if (i % 3 == 0) {
            EXPECT_EQ(node.getParameter(names[i]).type, ZEPH_TYPE_NONE) << i;
        } else {
            expectHeld(i, static_cast<int32_t>(i));
        }
    }
    // Negative values tell a newly set record from a stale one that removal left behind.
    for (size_t i = 0; i < names.size(); i += 3) {
        setInteger(node, names[i].c_str(), -static_cast<int32_t>(i));
    }
    for (size_t i = 0; i < names.size(); ++i) {
        expectHeld(i, i % 3 == 0 ? -static_cast<int32_t>(i) : static_cast<int32_t>(i));
    }
}

// A record stays where it is while other parameters are added and removed, however the store
// rearranges its lookup.
TEST(ParameterStore, ARecordStaysValidWhileOtherParametersComeAndGo) {
    Plain node(u"n");
    setInteger(node, u"keep", 7);
    const _ZEPHParameter& kept = node.getParameter(u"keep");
    const std::vector<std::u16string> names = lookalikeNames();
    for (const std::u16string& name : names) {
        setInteger(node, name.c_str(), 1);
    }
    for (size_t i = 0; i < names.size(); i += 2) {
        unset(node, names[i].c_str());
    }
    // "keep" is not among the lookalike names, so nothing above replaces or removes it. The
    // address is compared before the old reference is read.
    EXPECT_EQ(&node.getParameter(u"keep"), &kept);
    EXPECT_EQ(kept.type, ZEPH_TYPE_INTEGER);
    EXPECT_EQ(kept.value.integer, 7);
}

}  // namespace
