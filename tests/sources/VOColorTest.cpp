/*
 * Checks a node that yields a picture of one uniform colour, taken from its integer parameters,
 * and the picture class on its own. The node tests set parameters, call getPicture and read pixels
 * back, which shows both the conversion to bytes and when the held picture is replaced. The
 * picture tests skip the node and pass four bytes to setColor. Each test builds its own objects,
 * so the order of the tests does not matter.
 */
#include <gtest/gtest.h>

#include "framework/PixelPromise.h"
#include "sources/VOColor.h"
#include "tests/support/PromiseCheck.h"
#include "tests/support/TestNodes.h"

namespace {

using namespace movfx::test;

TEST(VOColor, FallbacksAreOneOpaqueBlackPixel) {
    VOColor node(u"c");
    EXPECT_STREQ(node.getImplGuid(), "{BD03CE06-0DCE-4016-8BFC-9028670C57E3}");
    Picture* picture = node.getPicture(0, nullptr);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->getWidth(), 1u);
    EXPECT_EQ(picture->getHeight(), 1u);
    EXPECT_EQ(pixelOf(*picture, 0, 0), (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(node.getDuration(), 0.0);
}

TEST(VOColor, ChannelsKeepTheLowEightBits) {
    // Only the lowest byte counts: 257 is 0x101 and gives 1, -1 has all bits set and gives 255,
    // and INT32_MIN ends in a zero byte. Clamping would fail the cases 256, -1 and 257.
    struct Case {
        int32_t red;
        uint8_t expected;
    } cases[] = {{256, 0}, {-1, 255}, {257, 1}, {INT32_MIN, 0}, {INT32_MAX, 255}};
    for (const Case& c : cases) {
        VOColor node(u"c");
        setInteger(node, u"red", c.red);
        EXPECT_EQ(pixelOf(*node.getPicture(0, nullptr), 0, 0).r, c.expected) << c.red;
    }
}

TEST(VOColor, AlphaAbsentOrNotAnIntegerIs255) {
    VOColor node(u"c");
    // A decimal is not converted: alpha stays at 255 rather than becoming 10.
    setDecimal(node, u"alpha", 10.0);
    EXPECT_EQ(pixelOf(*node.getPicture(0, nullptr), 0, 0).a, 255);
    setInteger(node, u"alpha", 10);
    EXPECT_EQ(pixelOf(*node.getPicture(0, nullptr), 0, 0).a, 10);
}

TEST(VOColor, SamePictureWhileTheValuesAreUnchanged) {
    VOColor node(u"c");
    Picture* first = node.getPicture(0, nullptr);
    // Clear the flag first, so that the check below can tell whether the repeated call set it. The
    // time 5.0 also shows that a different time alone does not replace the picture.
    node.setNeedsCleanup(false);
    EXPECT_EQ(node.getPicture(5.0, nullptr), first);
    EXPECT_FALSE(node.needsCleanup()) << "handing out the held picture again sets nothing";
    setInteger(node, u"red", 256);  // the same byte as the fallback 0
    EXPECT_EQ(node.getPicture(0, nullptr), first);
    setInteger(node, u"red", 1);
    Picture* second = node.getPicture(0, nullptr);
    EXPECT_TRUE(node.needsCleanup());
    EXPECT_EQ(pixelOf(*second, 0, 0).r, 1);
    node.releasePicture(second);  // does nothing: the node keeps it
    EXPECT_EQ(node.getPicture(0, nullptr), second);
}

TEST(VOColor, CleanupDropsThePicture) {
    VOColor node(u"c");
    // Cleaning up before a picture exists must be harmless.
    node.cleanup();
    EXPECT_FALSE(node.needsCleanup());
    node.getPicture(0, nullptr);
    node.cleanup();
    EXPECT_FALSE(node.needsCleanup());
    Picture* after = node.getPicture(0, nullptr);
    ASSERT_NE(after, nullptr);
    EXPECT_TRUE(node.needsCleanup());
}

TEST(VOColor, SizesAreNotChecked) {
    VOColor node(u"c");
    // The sizes are read as unsigned, so -1 becomes 0xFFFFFFFF.
    setInteger(node, u"width", 0);
    setInteger(node, u"height", -1);
    setInteger(node, u"green", 9);
    Picture* picture = node.getPicture(0, nullptr);
    EXPECT_EQ(picture->getWidth(), 0u);
    EXPECT_EQ(picture->getHeight(), 0xFFFFFFFFu);
    // Column 1000 lies outside a width of 0, yet it has the colour.
    EXPECT_EQ(pixelOf(*picture, 1000, 1000), (Rgba{0, 9, 0, 255}));
    EXPECT_EQ(pixelOf(*picture, UINT32_MAX, 0), (Rgba{0, 9, 0, 255}));
}

TEST(VOColorPicture, WritesOnlyThroughGivenPointers) {
    VOColorPicture picture(2, 2);
    picture.setColor(1, 2, 3, 4);
    picture.getPixel(0, 0, nullptr, nullptr, nullptr, nullptr);
    uint8_t alpha = 0;
    picture.getPixel(0, 0, nullptr, nullptr, nullptr, &alpha);
    EXPECT_EQ(alpha, 4);
    // Without setColor alpha is 0, unlike the node's fallback of 255.
    VOColorPicture fresh(1, 1);
    EXPECT_EQ(pixelOf(fresh, 0, 0), (Rgba{0, 0, 0, 0}));
}

// The colour is everywhere, inside the size or not: opaque everywhere at alpha 255, transparent
// everywhere when all four bytes are 0, and nothing known between.
TEST(VOColorPicture, PromisesItsColourEverywhere) {
    struct Case {
        Rgba colour;
        // Alpha 0 alone is not enough for transparent: {9, 0, 0, 0} still carries red, so neither
        // promise holds.
        bool opaque, transparent;
    } cases[] = {
        {{1, 2, 3, 255}, true, false},  {{0, 0, 0, 255}, true, false},
        {{1, 2, 3, 254}, false, false}, {{0, 0, 0, 1}, false, false},
        {{9, 0, 0, 0}, false, false},   {{0, 0, 0, 0}, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.colour.r) << ", " << int(c.colour.a));
        VOColorPicture picture(3, 2);
        picture.setColor(c.colour.r, c.colour.g, c.colour.b, c.colour.a);
        const movfx::PixelPromise promise = movfx::promiseOf(&picture);
        EXPECT_EQ(promise.opaque.covers(movfx::Area::everywhere()), c.opaque);
        EXPECT_EQ(promise.content.empty(), c.transparent);
        expectPromiseKept(picture, edgesOf(3, 2));
    }
}

}  // namespace
