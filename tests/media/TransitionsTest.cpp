// VOWipe, VOPush and VOIris in-process: which side each pixel shows at a quarter and at the
// middle of each kind, the soft edges' blend, the easing, and rows held to getPixel.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "media/VOIris.h"
#include "media/VOPush.h"
#include "media/VOWipe.h"
#include "tests/combinations/CombinationTestSupport.h"
#include "tests/support/RowCheck.h"
#include "tests/support/TestNodes.h"

namespace {

using namespace movfx::test;

// An initial and a final node of 8 × 8, each pixel telling where it was read, (x, y, 1) and
// (x, y, 2), and a transition over 1 second, so that a timestamp is the progress.
template <class Transition>
struct TransitionGraph {
    explicit TransitionGraph(uint32_t width = 8, uint32_t height = 8,
                             FunctionPicture::Function initialPixels = whereRead(1),
                             FunctionPicture::Function finalPixels = whereRead(2))
        : TransitionGraph(width, height, std::move(initialPixels), width, height,
                          std::move(finalPixels)) {}
    TransitionGraph(uint32_t initialWidth, uint32_t initialHeight,
                    FunctionPicture::Function initialPixels, uint32_t finalWidth,
                    uint32_t finalHeight, FunctionPicture::Function finalPixels)
        : initial(graph.add<SpyNode>(u"initial", initialWidth, initialHeight,
                                     std::move(initialPixels))),
          final(graph.add<SpyNode>(u"final", finalWidth, finalHeight, std::move(finalPixels))) {
        node = addOwned<Transition>(graph, u"transition");
        setReference(*node, u"initial", u"initial");
        setReference(*node, u"final", u"final");
        setDecimal(*node, u"duration", 1.0);
    }

    Rgba at(double progress, uint32_t x, uint32_t y) {
        Picture* picture = node->getPicture(progress, nullptr);
        EXPECT_NE(picture, nullptr);
        if (picture == nullptr) {
            return {};
        }
        const Rgba pixel = pixelOf(*picture, x, y);
        node->releasePicture(picture);
        return pixel;
    }

    TestGraph graph;
    SpyNode& initial;
    SpyNode& final;
    std::unique_ptr<Transition> node;
};

Rgba fromInitial(uint8_t x, uint8_t y) {
    return {x, y, 1, 255};
}
Rgba fromFinal(uint8_t x, uint8_t y) {
    return {x, y, 2, 255};
}

struct Probe {
    uint32_t x, y;
    Rgba expected;
};

struct Case {
    const char* name;
    std::function<void(ZephObject&)> set;
    double progress;
    std::vector<Probe> probes;
};

template <class Transition>
void expectCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " at " << c.progress);
        TransitionGraph<Transition> g;
        c.set(*g.node);
        for (const Probe& p : c.probes) {
            EXPECT_EQ(g.at(c.progress, p.x, p.y), p.expected) << "at " << p.x << ", " << p.y;
        }
    }
}

// 8 pixels across: the edge has crossed 2 at the quarter, 4 at the middle, from the side the
// final picture comes in from; a pixel is its side's own, unchanged.
TEST(VOWipe, TheEdgeHasCrossedAQuarterAndHalfThePicture) {
    const auto direction = [](int32_t d) {
        return [d](ZephObject& node) { setEnum(node, u"direction", d); };
    };
    expectCases<VOWipe>({
        {"left", direction(0), 0.25, {{5, 0, fromInitial(5, 0)}, {6, 0, fromFinal(6, 0)}}},
        {"left", direction(0), 0.5, {{3, 7, fromInitial(3, 7)}, {4, 7, fromFinal(4, 7)}}},
        {"right", direction(1), 0.25, {{1, 3, fromFinal(1, 3)}, {2, 3, fromInitial(2, 3)}}},
        {"right", direction(1), 0.5, {{3, 0, fromFinal(3, 0)}, {4, 0, fromInitial(4, 0)}}},
        {"up", direction(2), 0.25, {{0, 5, fromInitial(0, 5)}, {0, 6, fromFinal(0, 6)}}},
        {"up", direction(2), 0.5, {{7, 3, fromInitial(7, 3)}, {7, 4, fromFinal(7, 4)}}},
        {"down", direction(3), 0.25, {{2, 1, fromFinal(2, 1)}, {2, 2, fromInitial(2, 2)}}},
        {"down", direction(3), 0.5, {{2, 3, fromFinal(2, 3)}, {2, 4, fromInitial(2, 4)}}},
        {"ends", direction(0), 0.0, {{7, 0, fromInitial(7, 0)}}},
        {"ends", direction(0), 1.0, {{0, 0, fromFinal(0, 0)}}},
        // Eased in, the middle of the time is a quarter of the way.
        {"left, ease-in",
         [](ZephObject& node) { setEnum(node, u"easing", 1); },
         0.5,
         {{5, 0, fromInitial(5, 0)}, {6, 0, fromFinal(6, 0)}}},
    });
}

// A soft edge of 4 pixels at the middle of a wipe from red to blue: the blend runs over the four
// pixels about the middle, in steps of a quarter, and the sides are whole beyond them.
TEST(VOWipe, ASoftEdgeBlendsAcrossItsWidth) {
    const Rgba red{255, 0, 0, 255};
    const Rgba blue{0, 0, 255, 255};
    TransitionGraph<VOWipe> g(8, 1, solid(red), solid(blue));
    setEnum(*g.node, u"direction", 1);  // right: the final picture from the left
    setDecimal(*g.node, u"softness", 4.0);
    // The final side's weights, 1/8, 3/8, 5/8, 7/8 of 256; (c1 × (256 − w) + c2 × w + 128) ÷ 256.
    const Rgba expected[] = {
        blue, blue, {32, 0, 223, 255}, {96, 0, 159, 255}, {159, 0, 96, 255}, {223, 0, 32, 255},
        red,  red};
    for (uint32_t x = 0; x < 8; ++x) {
        EXPECT_EQ(g.at(0.5, x, 0), expected[x]) << "at " << x;
    }
    // At the ends the blend lies wholly outside the picture.
    EXPECT_EQ(g.at(0.0, 0, 0), red);
    EXPECT_EQ(g.at(1.0, 7, 0), blue);
}

// Both pictures move by 2 pixels at the quarter and 4 at the middle, the final one following the
// initial one in.
TEST(VOPush, BothPicturesHaveMovedAQuarterAndHalfTheWay) {
    const auto direction = [](int32_t d) {
        return [d](ZephObject& node) { setEnum(node, u"direction", d); };
    };
    expectCases<VOPush>({
        {"left",
         direction(0),
         0.25,
         {{0, 0, fromInitial(2, 0)},
          {5, 0, fromInitial(7, 0)},
          {6, 0, fromFinal(0, 0)},
          {7, 0, fromFinal(1, 0)}}},
        {"left", direction(0), 0.5, {{3, 2, fromInitial(7, 2)}, {4, 2, fromFinal(0, 2)}}},
        {"right",
         direction(1),
         0.25,
         {{0, 1, fromFinal(6, 1)}, {1, 1, fromFinal(7, 1)}, {2, 1, fromInitial(0, 1)}}},
        {"right", direction(1), 0.5, {{3, 1, fromFinal(7, 1)}, {4, 1, fromInitial(0, 1)}}},
        {"up", direction(2), 0.25, {{3, 0, fromInitial(3, 2)}, {3, 6, fromFinal(3, 0)}}},
        {"up", direction(2), 0.5, {{3, 3, fromInitial(3, 7)}, {3, 4, fromFinal(3, 0)}}},
        {"down", direction(3), 0.25, {{5, 1, fromFinal(5, 7)}, {5, 2, fromInitial(5, 0)}}},
        {"down", direction(3), 0.5, {{5, 3, fromFinal(5, 7)}, {5, 7, fromInitial(5, 3)}}},
        {"end", direction(3), 1.0, {{5, 7, fromFinal(5, 7)}}},
        // Outside the transition's size nothing shows, however far the sides have moved.
        {"outside", direction(0), 0.5, {{8, 0, Rgba{}}, {0, 8, Rgba{}}}},
    });
}

// On 8 × 8 from the middle the circle reaches 4√2 at the end: a radius of √2 at the quarter,
// 2√2 at the middle, measured to the pixels' centres.
TEST(VOIris, TheCircleHasGrownOrShrunkAQuarterAndHalfTheWay) {
    const auto mode = [](int32_t m) {
        return [m](ZephObject& node) { setEnum(node, u"mode", m); };
    };
    expectCases<VOIris>({
        {"open", mode(0), 0.25, {{3, 3, fromFinal(3, 3)}, {2, 3, fromInitial(2, 3)}}},
        {"open",
         mode(0),
         0.5,
         {{1, 3, fromFinal(1, 3)}, {0, 3, fromInitial(0, 3)}, {1, 1, fromInitial(1, 1)}}},
        {"close", mode(1), 0.25, {{0, 3, fromInitial(0, 3)}, {0, 0, fromFinal(0, 0)}}},
        {"close", mode(1), 0.5, {{1, 3, fromInitial(1, 3)}, {0, 3, fromFinal(0, 3)}}},
        {"open, from the corner",
         [](ZephObject& node) {
             setDecimal(node, u"center-x", 0.0);
             setDecimal(node, u"center-y", 0.0);
         },
         0.5,
         {{3, 3, fromFinal(3, 3)}, {4, 4, fromInitial(4, 4)}}},
        {"open, ease-out",  // 1 − (1 − u)²: three quarters of the way at the middle
         [](ZephObject& node) { setEnum(node, u"easing", 2); },
         0.5,
         {{0, 2, fromFinal(0, 2)}, {0, 0, fromInitial(0, 0)}}},
        {"ends", mode(0), 0.0, {{3, 3, fromInitial(3, 3)}}},
        {"ends", mode(0), 1.0, {{0, 0, fromFinal(0, 0)}}},
    });
}

// Pixels that change everywhere, alpha included, on pictures of different sizes, read by rows
// and by getPixel, each kind at a soft edge's blend and past it.
FunctionPicture::Function varied(uint8_t tag, uint32_t width, uint32_t height) {
    return [=](uint32_t x, uint32_t y) {
        if (x >= width || y >= height) {
            return Rgba{};
        }
        return Rgba{static_cast<uint8_t>(x * 37 + tag), static_cast<uint8_t>(y * 11), tag,
                    static_cast<uint8_t>((x * 53 + y * 29 + tag) & 0xFF)};
    };
}

template <class Transition>
void expectRowsOfEachDirection(const char16_t* parameter, int32_t values) {
    for (int32_t value = 0; value < values; ++value) {
        for (const double progress : {0.0, 0.3, 0.5, 0.8, 1.0}) {
            SCOPED_TRACE(testing::Message() << "value " << value << ", progress " << progress);
            // Sides of different sizes: the transition is the larger, and reads past the other.
            TransitionGraph<Transition> g(70, 3, varied(5, 70, 3), 9, 5, varied(200, 9, 5));
            setEnum(*g.node, parameter, value);
            Picture* picture = g.node->getPicture(progress, nullptr);
            ASSERT_NE(picture, nullptr);
            expectRowsKept(*picture, {8, 9, 30, 69}, {2, 3, 4});
            g.node->releasePicture(picture);
        }
    }
}

TEST(ShapedTransitions, RowsHoldTheBytesOfGetPixel) {
    expectRowsOfEachDirection<VOPush>(u"direction", 4);
    {
        SCOPED_TRACE("soft wipe");
        TransitionGraph<VOWipe> g(70, 5, varied(5, 70, 5), varied(200, 70, 5));
        setDecimal(*g.node, u"softness", 20.0);
        for (int32_t direction = 0; direction < 4; ++direction) {
            setEnum(*g.node, u"direction", direction);
            Picture* picture = g.node->getPicture(0.4, nullptr);
            ASSERT_NE(picture, nullptr);
            expectRowsKept(*picture, {8, 9, 30, 69}, {2, 3, 4});
            g.node->releasePicture(picture);
        }
    }
    {
        SCOPED_TRACE("soft iris");
        TransitionGraph<VOIris> g(70, 9, varied(5, 70, 9), varied(200, 70, 9));
        setDecimal(*g.node, u"softness", 6.0);
        setDecimal(*g.node, u"center-x", 0.3);
        for (int32_t mode = 0; mode < 2; ++mode) {
            setEnum(*g.node, u"mode", mode);
            Picture* picture = g.node->getPicture(0.4, nullptr);
            ASSERT_NE(picture, nullptr);
            expectRowsKept(*picture, {8, 9, 21, 30, 69}, {2, 3, 4, 8});
            g.node->releasePicture(picture);
        }
    }
}

}  // namespace
