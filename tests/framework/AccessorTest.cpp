// The bases' accessors: inputs, paths and the transition duration, read afresh on every call.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "framework/Parameters.h"
#include "framework/VOCombination.h"
#include "framework/VOFile.h"
#include "framework/VOFilter.h"
#include "framework/VOTransition.h"
#include "tests/support/TestNodes.h"

namespace {

using namespace movfx::test;

// The smallest concrete node of each base.
template <class Base>
class Concrete : public Base {
public:
    // The node is built outside a graph too, so the name is the only thing it needs; the overrides
    // below answer nothing and the tests reach only the base's accessors.
    explicit Concrete(const std::u16string& name) : Base(name) {}
    void cleanup() override {}
    Picture* getPicture(double, Picture*) override { return nullptr; }
    void releasePicture(Picture*) override {}
    double getDuration() override { return 0.0; }
};

// Unlike the template above, this one leaves getDuration alone, so the duration tests reach the
// answer of VOTransition itself and not an override that returns 0.
class ConcreteTransition : public VOTransition {
public:
    explicit ConcreteTransition(const std::u16string& name) : VOTransition(name) {}
    void cleanup() override {}
    Picture* getPicture(double, Picture*) override { return nullptr; }
    void releasePicture(Picture*) override {}
};

TEST(CombinationInput, IndexesAreComparedAsSixtyFourBitValues) {
    TestGraph graph;
    SpyNode& a = graph.add<SpyNode>(u"a");
    SpyNode& b = graph.add<SpyNode>(u"b");
    auto& node = graph.add<Concrete<VOCombination>>(u"c");
    // The list entries carry bare c_str() pointers, so the strings get names that keep them alive
    // for the whole test.
    const std::u16string aName = u"a", bName = u"b", missing = u"zz";
    // Two of the four entries can't resolve: entry 1 is an integer and entry 2 names no node. They
    // still count and keep their places, so the count is 4 and "b" stays at index 3 instead of
    // moving up to 1.
    setList(node, u"input",
            {{ZEPH_TYPE_REFERENCE, {.text = aName.c_str()}},
             {ZEPH_TYPE_INTEGER, {.integer = 4}},
             {ZEPH_TYPE_REFERENCE, {.text = missing.c_str()}},
             {ZEPH_TYPE_REFERENCE, {.text = bName.c_str()}}});
    EXPECT_EQ(node.getInputCount(), 4u);
    struct Case {
        uint64_t index;
        VideoObject* expected;
    } cases[] = {{0, &a},
                 {1, nullptr},
                 {2, nullptr},
                 {3, &b},
                 {4, nullptr},
                 {4294967296ull, nullptr},
                 {4294967296ull + 3, nullptr}};
    // The last two indexes are 2^32 and 2^32 + 3. Cut to 32 bits they would become 0 and 3 and
    // wrongly find a and b, while as 64-bit values they lie past the end, like 4, and give none.
    for (const Case& c : cases) {
        EXPECT_EQ(node.getInput(c.index), c.expected) << c.index;
    }
}

TEST(CombinationInput, NotAListCountsNothing) {
    TestGraph graph;
    graph.add<SpyNode>(u"a");
    auto& node = graph.add<Concrete<VOCombination>>(u"c");
    // A lone reference to an existing node is stored where a list is expected; it isn't taken as a
    // list of one.
    setReference(node, u"input", u"a");
    EXPECT_EQ(node.getInputCount(), 0u);
    EXPECT_EQ(node.getInput(0), nullptr);
}

TEST(FilterInput, ResolvesByNameOnEveryCall) {
    TestGraph graph;
    SpyNode& a = graph.add<SpyNode>(u"a");
    SpyNode& b = graph.add<SpyNode>(u"b");
    auto& node = graph.add<Concrete<VOFilter>>(u"f");
    EXPECT_EQ(node.getInput(), nullptr);
    setReference(node, u"input", u"a");
    EXPECT_EQ(node.getInput(), &a);
    // The same parameter is overwritten without touching the graph, so an accessor that kept the
    // first resolved node would still answer a here.
    setReference(node, u"input", u"b");
    EXPECT_EQ(node.getInput(), &b);
    setReference(node, u"input", u"nobody");
    EXPECT_EQ(node.getInput(), nullptr);
    setString(node, u"input", u"a");  // a string is not a reference
    EXPECT_EQ(node.getInput(), nullptr);
}

TEST(FilterInput, WithoutAManagerEveryReferenceIsNone) {
    Concrete<VOFilter> node(u"alone");
    // The node names itself, yet it isn't found: names are looked up through the manager, and this
    // node was never added to one.
    setReference(node, u"input", u"alone");
    EXPECT_EQ(node.getInput(), nullptr);
}

TEST(FilePath, ExpandedThroughTheManagerOnly) {
    Concrete<VOFile> alone(u"f");
    setString(alone, u"path", u"media/a.bmp");
    // With no manager there is no folder to put in front, so the path comes back as written.
    EXPECT_EQ(alone.getPath(), u"media/a.bmp");
    // A value of the wrong type reads as an empty path, not as the text "3".
    setInteger(alone, u"path", 3);
    EXPECT_EQ(alone.getPath(), u"");

    // The graph's folder is joined to the relative path with a slash, which gives
    // /graphs/media/a.bmp below.
    TestGraph graph(u"/graphs");
    auto& node = graph.add<Concrete<VOFile>>(u"g");
    setString(node, u"path", u"media/a.bmp");
    EXPECT_EQ(node.getPath(), u"/graphs/media/a.bmp");
}

TEST(TransitionDuration, OnlyANonNegativeDecimal) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        bool decimal;
        double value;
        double expected;
    } cases[] = {{true, 2.5, 2.5}, {true, 0.0, 0.0},  {true, -1.0, 0.0}, {true, nan, 0.0},
                 {true, inf, inf}, {true, -inf, 0.0}, {false, 5, 0.0}};
    // Negative values, minus infinity and NaN all end as 0, while plus infinity passes unchanged.
    // The expected value is never NaN, which matters because NaN equals nothing and EXPECT_EQ
    // would fail on it. The last case stores 5 as an integer and still expects 0.
    for (const Case& c : cases) {
        // Each case gets a new node, so no duration from the case before can answer for this one.
        ConcreteTransition node(u"t");
        if (c.decimal) {
            setDecimal(node, u"duration", c.value);
        } else {
            setInteger(node, u"duration", static_cast<int32_t>(c.value));
        }
        EXPECT_EQ(node.getDuration(), c.expected) << c.value;
    }
    ConcreteTransition absent(u"t");
    EXPECT_EQ(absent.getDuration(), 0.0);
}

TEST(TransitionSides, InitialAndFinal) {
    TestGraph graph;
    SpyNode& a = graph.add<SpyNode>(u"a");
    auto& node = graph.add<ConcreteTransition>(u"t");
    setReference(node, u"initial", u"a");
    EXPECT_EQ(node.getInitial(), &a);
    // The final side was never set, and it doesn't fall back to the initial one.
    EXPECT_EQ(node.getFinal(), nullptr);
}

TEST(Accessors, NeverConvertTypes) {
    SpyNode node(u"n");
    setDecimal(node, u"v", 3.0);
    // Each fallback differs from what a conversion would give: a decimal 3.0 read as an integer
    // must yield -7, not 3. The one parameter "v" is rewritten throughout, and the latest value
    // and type replace the earlier ones.
    EXPECT_EQ(movfx::readInteger(node, u"v", -7), -7);
    setInteger(node, u"v", 3);
    EXPECT_EQ(movfx::readDecimal(node, u"v", -7.0), -7.0);
    EXPECT_EQ(movfx::readEnum(node, u"v", 1), 1);
    // The stored integer is 3, so treating nonzero as true would show up here.
    EXPECT_FALSE(movfx::readBoolean(node, u"v", false));
    EXPECT_EQ(movfx::readString(node, u"v"), u"");
    setInteger(node, u"v", 0x1234);
    // A byte is read from an integer parameter and keeps the low eight bits: 0x1234 gives 0x34,
    // not the fallback 0 and not a clamped 255.
    EXPECT_EQ(movfx::readByte(node, u"v", 0), 0x34);
    setBoolean(node, u"v", true);
    EXPECT_TRUE(movfx::readBoolean(node, u"v", false));
    setEnum(node, u"v", 2);
    EXPECT_EQ(movfx::readEnum(node, u"v", 1), 2);
}

}  // namespace
