/*
 * Tests how a blend of two inputs fades, clamps its progress, takes its size, asks its inputs and
 * gives their pictures back. Spy nodes act as the inputs and record each request and each picture
 * returned to them, so a test asks the blend for a picture, reads pixels from it and then looks at
 * the spies' records. The blended picture borrows from its inputs, so pixels are read before it is
 * released. The last test compares two blends over the same pixels, one side pair held in memory
 * and the other answered only through getPixel.
 */
#include "combinations/VOAlphaBlendTransition.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "tests/combinations/CombinationTestSupport.h"
#include "tests/support/PromiseCheck.h"
#include "tests/support/TestNodes.h"

namespace {

using namespace movfx::test;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();
const Rgba kRed{255, 0, 0, 255};
const Rgba kBlue{0, 0, 255, 255};

// An opaque red initial and an opaque blue final, each 2 × 2, and a blend over 1 second.
struct BlendGraph {
    // The body runs after the members below are initialised, so both spies are already in the
    // graph when the blend is added and told their names.
    BlendGraph() {
        blend = addOwned<VOAlphaBlendTransition>(graph, u"blend");
        setReference(*blend, u"initial", u"initial");
        setReference(*blend, u"final", u"final");
        setDecimal(*blend, u"duration", 1.0);
    }
    TestGraph graph;
    // This initialiser and the next call graph.add, so graph has to stay declared above them.
    SpyNode& initial = graph.add<SpyNode>(u"initial", 2, 2, solid(kRed));
    SpyNode& final = graph.add<SpyNode>(u"final", 2, 2, solid(kBlue));
    // Declared after graph and therefore destroyed before it, while the spies that lent it
    // pictures still exist. The manager receives only the raw pointer; ownership stays here.
    std::unique_ptr<VOAlphaBlendTransition> blend;
};

TEST(VOAlphaBlendTransition, FadesTheInitialOutAndTheFinalIn) {
    // The final lies over the initial, with every division cut down. At 0.25 the alphas are 191
    // and 63, so the result's alpha is (191 * 192 + 255 * 63) / 255 = 206. Red is 255 * 191 * 192
    // / 65025 = 143, then 143 * 255 / 206 = 177; blue is 63 * 255 / 206 = 77.
    struct Case {
        double progress;
        Rgba expected;
    } cases[] = {
        {0, {255, 0, 0, 255}},     {0.25, {177, 0, 77, 206}}, {0.5, {84, 0, 170, 190}},
        {0.75, {18, 0, 236, 206}}, {1, {0, 0, 255, 255}},
    };
    BlendGraph g;
    for (const Case& c : cases) {
        const Picture* picture = g.blend->getPicture(c.progress, nullptr);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(pixelOf(*picture, 0, 0), c.expected) << "progress " << c.progress;
        expectAnyOutputsAgree(*picture, 1, 1);
    }
}

TEST(VOAlphaBlendTransition, ProgressIsTheTimestampOverTheDuration) {
    BlendGraph g;
    setDecimal(*g.blend, u"duration", 8.0);
    // The cast is unchecked and relies on the blend making this picture type; it is needed to
    // reach getProgress. Here 2 / 8 = 0.25, so the pixel matches the 0.25 case of the fade test.
    auto* picture = static_cast<VOAlphaBlendPicture*>(g.blend->getPicture(2, nullptr));
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->getProgress(), 0.25);
    EXPECT_EQ(pixelOf(*picture, 0, 0), (Rgba{177, 0, 77, 206}));
}

// Timestamps before 0 or past the duration, and a duration of 0, would make the faded alphas
// wrap: the progress is clamped to 0…1, and a progress that is not a number counts as 0.
TEST(VOAlphaBlendTransition, ClampsTheProgress) {
    // The cases cover both ends: 100 / 4 = 25 is cut to 1, and -0.5 is raised to 0. With a
    // duration of 0 there is no quotient to use, so a timestamp above 0 counts as finished and one
    // at or below 0 as not started.
    struct Case {
        double duration, timestamp, progress;
    } cases[] = {
        {1, -0.5, 0},    {1, 1.5, 1}, {4, 100, 1}, {1, -kInfinity, 0}, {1, kNaN, 0},
        {0, 0, 0},       {0, 1, 1},   {0, -1, 0},  {-2, 1, 1},  // a negative duration counts as 0
        {1, 0.25, 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "duration " << c.duration << ", t = " << c.timestamp);
        BlendGraph g;
        setDecimal(*g.blend, u"duration", c.duration);
        auto* picture =
            static_cast<VOAlphaBlendPicture*>(g.blend->getPicture(c.timestamp, nullptr));
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->getProgress(), c.progress);
        // This second graph keeps the duration of 1, so asking it at c.progress gives exactly that
        // progress. Comparing pixels shows that the clamped value is also the one used for
        // blending.
        BlendGraph reference;
        const Picture* expected = reference.blend->getPicture(c.progress, nullptr);
        EXPECT_EQ(pixelOf(*picture, 0, 0), pixelOf(*expected, 0, 0));
    }
}

// A side without a picture counts as size 0 and transparent black, and nothing is given back
// for it; a reference that names no node is such a side, and nothing is asked of it.
TEST(VOAlphaBlendTransition, ASideWithoutAPictureIsTransparent) {
    struct Case {
        const char* what;
        bool initialGivesNone, finalGivesNone;
        const char16_t* initialName;  // null: unset
        const char16_t* finalName;
        Rgba expected;
    } cases[] = {
        {"final gives none", false, true, u"initial", u"final", {255, 0, 0, 127}},
        {"initial gives none", true, false, u"initial", u"final", {0, 0, 255, 127}},
        {"final names no node", false, false, u"initial", u"nobody", {255, 0, 0, 127}},
        {"initial unset", false, false, nullptr, u"final", {0, 0, 255, 127}},
        {"neither", false, false, u"nobody", nullptr, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        BlendGraph g;
        g.initial.givesNone = c.initialGivesNone;
        g.final.givesNone = c.finalGivesNone;
        // The constructor has already set both references, so a null name must be actively unset;
        // leaving it alone would test the ordinary blend.
        if (c.initialName != nullptr) {
            setReference(*g.blend, u"initial", c.initialName);
        } else {
            unset(*g.blend, u"initial");
        }
        if (c.finalName != nullptr) {
            setReference(*g.blend, u"final", c.finalName);
        } else {
            unset(*g.blend, u"final");
        }
        Picture* picture = g.blend->getPicture(0.5, nullptr);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(pixelOf(*picture, 0, 0), c.expected);
        // Works out from the case whether this side lends a picture: its name is set, it names the
        // spy, and the spy has one to give. The size and the release counts below both follow from
        // this.
        const bool initialSide = c.initialName != nullptr && !c.initialGivesNone &&
                                 std::u16string(c.initialName) == u"initial";
        const bool finalSide =
            c.finalName != nullptr && !c.finalGivesNone && std::u16string(c.finalName) == u"final";
        // Both spies are 2 × 2, so one lending side is enough for a width of 2.
        EXPECT_EQ(picture->getWidth(), initialSide || finalSide ? 2u : 0u);
        g.blend->releasePicture(picture);
        EXPECT_EQ(g.initial.released.size(), initialSide ? 1u : 0u);
        EXPECT_EQ(g.final.released.size(), finalSide ? 1u : 0u);
    }
}

TEST(VOAlphaBlendTransition, TwoTransparentInputsStayTransparent) {
    TestGraph graph;
    // The colours are not 0 although the alpha is, so the test also shows that hidden colour does
    // not leak into the result. The combined alpha is 0 as well, which leaves nothing to divide
    // the colours by.
    graph.add<SpyNode>(u"clear1", 2, 2, solid({50, 60, 70, 0}));
    graph.add<SpyNode>(u"clear2", 2, 2, solid({80, 90, 100, 0}));
    VOAlphaBlendTransition& blend = graph.add<VOAlphaBlendTransition>(u"blend");
    setReference(blend, u"initial", u"clear1");
    setReference(blend, u"final", u"clear2");
    setDecimal(blend, u"duration", 1.0);
    for (double progress : {0.0, 0.25, 0.5, 1.0}) {
        EXPECT_EQ(pixelOf(*blend.getPicture(progress, nullptr), 1, 0), Rgba{})
            << "progress " << progress;
    }
}

TEST(VOAlphaBlendTransition, SizeIsTheLargerOfTheTwo) {
    TestGraph graph;
    // Neither input is the larger in both directions, so the expected 100 × 80 must take its width
    // from one and its height from the other.
    graph.add<SpyNode>(u"wide", 100, 50);
    graph.add<SpyNode>(u"tall", 40, 80);
    VOAlphaBlendTransition& blend = graph.add<VOAlphaBlendTransition>(u"blend");
    setReference(blend, u"initial", u"wide");
    setReference(blend, u"final", u"tall");
    const Picture* picture = blend.getPicture(0, nullptr);
    EXPECT_EQ(picture->getWidth(), 100u);
    EXPECT_EQ(picture->getHeight(), 80u);
    uint32_t width = 0, height = 0;
    picture->getResolution(width, height);
    EXPECT_EQ(width, 100u);
    EXPECT_EQ(height, 80u);
}

TEST(VOAlphaBlendTransition, AsksTheInitialAtItsEndAndTheFinalAtItsStart) {
    BlendGraph g;
    g.initial.duration = 3;
    g.final.duration = 5;
    setDecimal(*g.blend, u"duration", 2.0);
    for (double t : {0.0, 1.5, 7.0}) {
        Picture* offered = g.blend->getPicture(t, nullptr);
        // Offers the picture just received. The requests checked below show that the offer is not
        // handed on to the inputs.
        g.blend->getPicture(t, offered);
    }
    // Three timestamps with two calls each make six requests, and 7.0 lies past the blend's
    // duration, so both inputs are still asked after the blend has ended.
    ASSERT_EQ(g.initial.requests.size(), 6u);
    ASSERT_EQ(g.final.requests.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(g.initial.requests[i].timestamp, 3.0);
        EXPECT_EQ(g.initial.requests[i].offered, nullptr);
        EXPECT_EQ(g.final.requests[i].timestamp, 0.0);
        EXPECT_EQ(g.final.requests[i].offered, nullptr);
    }
}

TEST(VOAlphaBlendTransition, ReleasingOnePictureLeavesTheOtherHeld) {
    BlendGraph g;
    Picture* first = g.blend->getPicture(0.25, nullptr);
    Picture* second = g.blend->getPicture(0.75, nullptr);
    g.blend->releasePicture(first);
    // A spy hands out a new picture for each request here, so index 0 belongs to the first blended
    // picture and index 1 must remain on loan for the pixel read below.
    EXPECT_EQ(g.initial.released, std::vector<Picture*>{g.initial.handedOut[0]});
    EXPECT_EQ(g.final.released, std::vector<Picture*>{g.final.handedOut[0]});
    EXPECT_EQ(pixelOf(*second, 0, 0), (Rgba{18, 0, 236, 206}));
    // A picture the blend did not hand out: releasing it must return nothing to the inputs.
    FunctionPicture stranger(1, 1, solid({}));
    g.blend->releasePicture(&stranger);
    EXPECT_EQ(g.initial.released.size(), 1u);
}

// Pixels that differ at every position and in every channel, alpha included.
Rgba varied(uint32_t x, uint32_t y) {
    // The casts keep the low 8 bits, so values wrap: at (6, 4) the alpha is 6 * 41 + 4 * 29 = 362,
    // stored as 106.
    return Rgba{static_cast<uint8_t>(x * 37 + y), static_cast<uint8_t>(y * 53 + x * 3),
                static_cast<uint8_t>(x * y + 7), static_cast<uint8_t>(x * 41 + y * 29)};
}

// Two sides held in memory, 7 × 5 (opaque below 32 bits) and 6 × 6 (alpha from the pixels),
// and the same pixels answered through getPixel alone.
struct StoredSides {
    StoredPicture initial{7, 5, 255, varied};
    // Swapping x and y gives this side other pixels than the initial, so mixing up the two sides
    // would change the result.
    StoredPicture final{6, 6, 0, [](uint32_t x, uint32_t y) { return varied(y, x); }};
    // The lambda keeps this, so the object must stay where it was built; it reads initial, which
    // is declared above.
    FunctionPicture plainInitial{7, 5,
                                 [this](uint32_t x, uint32_t y) { return pixelOf(initial, x, y); }};
    FunctionPicture plainFinal{6, 6,
                               [this](uint32_t x, uint32_t y) { return pixelOf(final, x, y); }};
    // Declared last so that the nodes are destroyed before the pictures they lend.
    TestGraph graph;
    StoredSides() {
        graph.add<LendingNode>(u"initial", initial);
        graph.add<LendingNode>(u"final", final);
        graph.add<LendingNode>(u"plain-initial", plainInitial);
        graph.add<LendingNode>(u"plain-final", plainFinal);
    }
};

// Sides held in memory are read from the memory itself: the same bytes as through their
// getPixel, at every progress.
TEST(VOAlphaBlendTransition, ReadsSidesHeldInMemoryAsTheirGetPixelAnswers) {
    for (double progress : {0.0, 0.25, 0.5, 1.0}) {
        SCOPED_TRACE(testing::Message() << "progress " << progress);
        StoredSides sides;
        const Picture* pictures[2] = {};
        int n = 0;
        // The first round blends the stored sides and the second the plain ones; n picks a
        // different node name for each and the slot for its picture.
        for (auto [initial, final] :
             {std::pair{u"initial", u"final"}, {u"plain-initial", u"plain-final"}}) {
            auto& blend = sides.graph.add<VOAlphaBlendTransition>(n == 0 ? u"a" : u"b");
            setReference(blend, u"initial", initial);
            setReference(blend, u"final", final);
            setDecimal(blend, u"duration", 1.0);
            pictures[n++] = blend.getPicture(progress, nullptr);
            ASSERT_NE(pictures[n - 1], nullptr);
        }
        // The sides are 7 × 5 and 6 × 6, so the blend is 7 × 6 and has a column with only the
        // initial and a row with only the final.
        expectSameBytes(*pictures[0], *pictures[1], edgesOf(7, 6, {2, 3, 4}));
    }
}

}  // namespace
