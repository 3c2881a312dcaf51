/*
 * Checks a transition that slides a final picture over an initial one. The spies' pixels report
 * the input and position they were read from, so comparing one output pixel with initialAt or
 * finalAt shows which side was chosen and how far it was shifted. A typical test stores properties
 * on the slide, requests a picture at a timestamp, then reads pixels near the moving edge. Further
 * tests follow the requests and releases that reach the two inputs, and compare sides held in
 * memory with the same sides answered pixel by pixel.
 */
#include "combinations/VOSlideTransition.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "tests/combinations/CombinationTestSupport.h"
#include "tests/support/PromiseCheck.h"
#include "tests/support/TestNodes.h"

namespace {

using namespace movfx::test;

// As a timestamp this makes ordered comparisons false, so it gets past a plain lower and upper
// bound check unless it is handled.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// The two tags must differ: both inputs are read at overlapping positions, and the tag is what
// tells finalAt(10, 5) from initialAt(10, 5).
constexpr uint8_t kInitialTag = 1;
constexpr uint8_t kFinalTag = 2;

// The direction is the way the pictures travel, not the side the final enters from: with kEast the
// final comes in at the left and pushes right. The numbers are stored as they are in the
// "direction" property, so 4 and -1 are the nearest values outside the set.
enum : int32_t { kNorth = 0, kEast = 1, kSouth = 2, kWest = 3 };

// The pixel a slide reads from the initial or the final input at (x, y).
Rgba initialAt(uint32_t x, uint32_t y) {
    return whereRead(kInitialTag)(x, y);
}
Rgba finalAt(uint32_t x, uint32_t y) {
    return whereRead(kFinalTag)(x, y);
}

// Initial and final inputs of the same size whose pixels tell where they were read, and a
// slide over 1 second with both pictures moving.
struct SlideGraph {
    // Both inputs get the same size, so an expected position follows from a single width and
    // height. Tests with inputs of unequal size build their own graph.
    explicit SlideGraph(uint32_t width = 100, uint32_t height = 80)
        : initial(graph.add<SpyNode>(u"initial", width, height, whereRead(kInitialTag))),
          final(graph.add<SpyNode>(u"final", width, height, whereRead(kFinalTag))) {
        slide = addOwned<VOSlideTransition>(graph, u"slide");
        setReference(*slide, u"initial", u"initial");
        setReference(*slide, u"final", u"final");
        // With a duration of 1 the timestamp equals the progress, so pictureAt(0.25, …) means
        // progress 0.25.
        setDecimal(*slide, u"duration", 1.0);
        setBoolean(*slide, u"move-initial", true);
        setBoolean(*slide, u"move-final", true);
    }
    // Stores the direction before requesting the picture, and the direction stays on the slide
    // afterwards. A test of the default direction must therefore call getPicture itself.
    Picture& pictureAt(double t, int32_t direction) {
        setEnum(*slide, u"direction", direction);
        Picture* picture = slide->getPicture(t, nullptr);
        EXPECT_NE(picture, nullptr);
        return *picture;
    }
    // The graph has to be declared before the two references, since their initializers add nodes
    // to it. The slide comes last and so is destroyed first, while the graph it was set up in
    // still exists.
    TestGraph graph;
    SpyNode& initial;
    SpyNode& final;
    std::unique_ptr<VOSlideTransition> slide;
};

// 100 × 80 at progress 0.25: the offsets are 25 and 20.
TEST(VOSlideTransition, ReadsOnePictureAtAShiftedPosition) {
    // With kEast, x below 25 reads the final at x + 75 and x from 25 on reads the initial at x -
    // 25. With kWest the edge lies at 100 - 25 = 75. kSouth and kNorth do the same on y, with
    // edges at 20 and 80 - 20 = 60. The first rows probe both pixels at each edge and both outer
    // ends.
    struct Case {
        int32_t direction;
        bool moveInitial, moveFinal;
        uint32_t x, y;
        Rgba expected;
    } cases[] = {
        {kEast, true, true, 0, 5, finalAt(75, 5)},
        {kEast, true, true, 24, 5, finalAt(99, 5)},
        {kEast, true, true, 25, 5, initialAt(0, 5)},
        {kEast, true, true, 99, 5, initialAt(74, 5)},
        {kWest, true, true, 0, 5, initialAt(25, 5)},
        {kWest, true, true, 74, 5, initialAt(99, 5)},
        {kWest, true, true, 75, 5, finalAt(0, 5)},
        {kWest, true, true, 99, 5, finalAt(24, 5)},
        {kSouth, true, true, 5, 0, finalAt(5, 60)},
        {kSouth, true, true, 5, 19, finalAt(5, 79)},
        {kSouth, true, true, 5, 20, initialAt(5, 0)},
        {kSouth, true, true, 5, 79, initialAt(5, 59)},
        {kNorth, true, true, 5, 0, initialAt(5, 20)},
        {kNorth, true, true, 5, 59, initialAt(5, 79)},
        {kNorth, true, true, 5, 60, finalAt(5, 0)},
        {kNorth, true, true, 5, 79, finalAt(5, 19)},
        // A picture that does not move is read in place.
        {kEast, false, true, 30, 5, initialAt(30, 5)},
        {kEast, true, false, 10, 5, finalAt(10, 5)},
        {kWest, false, true, 10, 5, initialAt(10, 5)},
        {kWest, true, false, 80, 5, finalAt(80, 5)},
        {kSouth, false, true, 5, 30, initialAt(5, 30)},
        {kSouth, true, false, 5, 10, finalAt(5, 10)},
        {kNorth, false, true, 5, 10, initialAt(5, 10)},
        {kNorth, true, false, 5, 70, finalAt(5, 70)},
        {kEast, false, false, 10, 5, finalAt(10, 5)},
        {kEast, false, false, 30, 5, initialAt(30, 5)},
        // No bounds test: coordinates beyond the size are shifted modulo 2^32 and the input
        // answers for them.
        {kEast, true, true, 0xFFFFFFFF, 5, initialAt(0xFFFFFFFF - 25, 5)},
        {kNorth, true, true, 5, 0xFFFFFFFF, finalAt(5, 0xFFFFFFFF - 60)},
    };
    SlideGraph g;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "direction " << c.direction << " move " << c.moveInitial
                                        << c.moveFinal << " at " << c.x << ", " << c.y);
        // One slide serves all rows, so both flags are stored on each pass, and before the picture
        // is requested; otherwise a row would run with the settings of the row before it.
        setBoolean(*g.slide, u"move-initial", c.moveInitial);
        setBoolean(*g.slide, u"move-final", c.moveFinal);
        const Picture& picture = g.pictureAt(0.25, c.direction);
        EXPECT_EQ(pixelOf(picture, c.x, c.y), c.expected);
        expectAnyOutputsAgree(picture, c.x, c.y);
    }
}

// The offsets are the size times the progress, truncated: the last pixel before the edge reads
// the final picture's last row or column, the edge reads the initial picture's first.
TEST(VOSlideTransition, TruncatesTheOffsets) {
    // The products are 1.5, 33.3, 99.9 and 0.7, giving edges 1, 33, 99 and 0. Rounding to nearest
    // would turn 1.5 into 2, 99.9 into 100 and 0.7 into 1, so these rows tell truncation from
    // rounding.
    struct Case {
        int32_t direction;
        uint32_t size;
        double progress;
        uint32_t edge;
    } cases[] = {
        {kEast, 3, 0.5, 1},  {kEast, 100, 0.333, 33},  {kEast, 100, 0.999, 99},
        {kSouth, 3, 0.5, 1}, {kSouth, 100, 0.333, 33}, {kEast, 7, 0.1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "direction " << c.direction << ", size " << c.size
                                        << ", progress " << c.progress);
        // A square lets the same size and edge serve both the horizontal and the vertical rows.
        SlideGraph g(c.size, c.size);
        const Picture& picture = g.pictureAt(c.progress, c.direction);
        const bool east = c.direction == kEast;
        // Places a position on the axis of motion and leaves the other coordinate at 0.
        const auto at = [east](uint32_t along) {
            return east ? std::pair<uint32_t, uint32_t>{along, 0}
                        : std::pair<uint32_t, uint32_t>{0, along};
        };
        // With edge 0 no pixel lies before the edge, and the unsigned c.edge - 1 would wrap around
        // to 0xFFFFFFFF.
        if (c.edge > 0) {
            const auto [x, y] = at(c.edge - 1);
            // The shift of the final is size - edge, so edge - 1 lands on size - 1: for size 3 and
            // edge 1, pixel 0 reads position 2.
            const auto [readX, readY] = at(c.size - 1);
            EXPECT_EQ(pixelOf(picture, x, y), finalAt(readX, readY));
        }
        const auto [x, y] = at(c.edge);
        EXPECT_EQ(pixelOf(picture, x, y), initialAt(0, 0));
    }
}

// At progress 0 the offset is 0, and at 1 it is the full size, so the visible side is unshifted in
// both cases. The start and end pictures come from one slide and are held together, so the second
// request must not disturb the first picture.
TEST(VOSlideTransition, StartsWithTheInitialAndEndsWithTheFinalInPlace) {
    const uint32_t points[][2] = {{0, 0}, {50, 40}, {99, 79}, {0, 79}, {99, 0}};
    for (int32_t direction : {kNorth, kEast, kSouth, kWest}) {
        SlideGraph g;
        const Picture& start = g.pictureAt(0, direction);
        const Picture& end = g.pictureAt(1, direction);
        for (const auto& p : points) {
            EXPECT_EQ(pixelOf(start, p[0], p[1]), initialAt(p[0], p[1]))
                << "direction " << direction << " at " << p[0] << ", " << p[1];
            EXPECT_EQ(pixelOf(end, p[0], p[1]), finalAt(p[0], p[1]))
                << "direction " << direction << " at " << p[0] << ", " << p[1];
        }
    }
}

// Timestamps before 0 or past the duration and a duration of 0 clamp the progress to 0…1; a
// progress that is not a number counts as 0 and shows the initial frame in place.
TEST(VOSlideTransition, ClampsTheProgress) {
    // The last row is the plain case, 1 / 4 = 0.25. The rows with duration 0 correspond to the
    // quotients 0/0, 1/0 and -1/0, which are not a number, plus infinity and minus infinity; they
    // must end as 0, 1 and 0.
    struct Case {
        double duration, timestamp, progress;
    } cases[] = {
        {1, -1, 0}, {1, 2, 1}, {1, kNaN, 0}, {0, 0, 0}, {0, 1, 1}, {0, -1, 0}, {4, 1, 0.25},
    };
    for (int32_t direction : {kNorth, kEast, kSouth, kWest}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "direction " << direction << ", duration "
                                            << c.duration << ", t = " << c.timestamp);
            SlideGraph g;
            setDecimal(*g.slide, u"duration", c.duration);
            // The cast is needed to reach getProgress and relies on the slide handing out a
            // VOSlidePicture.
            auto& picture = static_cast<VOSlidePicture&>(g.pictureAt(c.timestamp, direction));
            EXPECT_EQ(picture.getProgress(), c.progress);
            // This slide keeps its duration of 1, so the expected progress can be passed as the
            // timestamp, giving a picture that needs no clamping.
            SlideGraph reference;
            const Picture& expected = reference.pictureAt(c.progress, direction);
            // At progress 0.25, 19 and 20 straddle the kSouth edge and 60 is the first row past
            // the kNorth edge. Each value serves as both x and y, so 79, the last row, is the
            // limit.
            for (uint32_t at : {0u, 19u, 20u, 60u, 79u}) {
                EXPECT_EQ(pixelOf(picture, at, at), pixelOf(expected, at, at)) << "at " << at;
            }
        }
    }
}

// An unknown direction still yields a picture of the normal size; only its pixels are empty.
TEST(VOSlideTransition, AnUnknownDirectionReadsNothing) {
    for (int32_t direction : {4, -1, 1000}) {
        SlideGraph g;
        const Picture& picture = g.pictureAt(0.5, direction);
        EXPECT_EQ(picture.getWidth(), 100u);
        for (uint32_t at : {0u, 49u, 50u, 79u}) {
            // The nonzero fill shows that getPixel writes all four channels: an output left
            // untouched would keep 0xA5 and fail the comparison.
            Rgba p{0xA5, 0xA5, 0xA5, 0xA5};
            picture.getPixel(at, at, &p.r, &p.g, &p.b, &p.a);
            EXPECT_EQ(p, Rgba{}) << "direction " << direction << " at " << at;
        }
    }
}

// Without "direction", "move-initial" and "move-final" the slide is a downward wipe: the final
// picture, in place, is uncovered from the top, the initial stays in place below the edge.
TEST(VOSlideTransition, DefaultsToADownwardWipe) {
    SlideGraph g;
    // The constructor turned both flags on, so they have to be removed to reach the defaults.
    // Calling getPicture directly leaves the direction unset too.
    unset(*g.slide, u"move-initial");
    unset(*g.slide, u"move-final");
    const Picture* picture = g.slide->getPicture(0.25, nullptr);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(pixelOf(*picture, 5, 0), finalAt(5, 0));
    EXPECT_EQ(pixelOf(*picture, 5, 19), finalAt(5, 19));
    EXPECT_EQ(pixelOf(*picture, 5, 20), initialAt(5, 20));
    EXPECT_EQ(pixelOf(*picture, 5, 79), initialAt(5, 79));
}

// A value of the wrong type counts as absent and is not converted: the integer 1 would otherwise
// mean kEast for the direction and true for the flags.
TEST(VOSlideTransition, AccessorsFallBackWhenAbsentOrMistyped) {
    TestGraph graph;
    VOSlideTransition& slide = graph.add<VOSlideTransition>(u"slide");
    EXPECT_EQ(slide.getDirection(), kSouth);
    EXPECT_FALSE(slide.getMoveInitial());
    EXPECT_FALSE(slide.getMoveFinal());
    setInteger(slide, u"direction", 1);
    setInteger(slide, u"move-initial", 1);
    setInteger(slide, u"move-final", 1);
    EXPECT_EQ(slide.getDirection(), kSouth);
    EXPECT_FALSE(slide.getMoveInitial());
    EXPECT_FALSE(slide.getMoveFinal());
    setEnum(slide, u"direction", kWest);
    setBoolean(slide, u"move-initial", true);
    setBoolean(slide, u"move-final", true);
    EXPECT_EQ(slide.getDirection(), kWest);
    EXPECT_TRUE(slide.getMoveInitial());
    EXPECT_TRUE(slide.getMoveFinal());
    // kNorth is 0, so this shows that a stored zero is taken as a value and not replaced by the
    // default kSouth.
    setEnum(slide, u"direction", kNorth);
    EXPECT_EQ(slide.getDirection(), kNorth);
    EXPECT_EQ(std::string(slide.getImplGuid()), "{DC40575D-454C-4FFB-B576-302D908A18FD}");
}

// Width and height are maximized separately: 100 comes from one input and 80 from the other, a
// size that neither input has.
TEST(VOSlideTransition, SizeIsTheLargerOfTheTwo) {
    TestGraph graph;
    graph.add<SpyNode>(u"wide", 100, 50);
    graph.add<SpyNode>(u"tall", 40, 80);
    VOSlideTransition& slide = graph.add<VOSlideTransition>(u"slide");
    setReference(slide, u"initial", u"wide");
    setReference(slide, u"final", u"tall");
    const Picture* picture = slide.getPicture(0, nullptr);
    EXPECT_EQ(picture->getWidth(), 100u);
    EXPECT_EQ(picture->getHeight(), 80u);
    uint32_t width = 0, height = 0;
    picture->getResolution(width, height);
    EXPECT_EQ(width, 100u);
    EXPECT_EQ(height, 80u);
}

// A side without a picture counts as size 0 and reads as transparent black; a reference that
// names no node is such a side, and nothing is asked of it.
TEST(VOSlideTransition, ASideWithoutAPictureReadsAsTransparent) {
    // The edge is at 100 × 0.25 = 25. So x = 10 belongs to the final, read at 10 + 75 = 85, and x
    // = 30 to the initial, read at 30 - 25 = 5. The side that remains still sets the width of 100,
    // which keeps the edge in place.
    struct Case {
        const char* what;
        bool initialGivesNone, finalGivesNone;
        const char16_t* initialName;  // null: unset
        const char16_t* finalName;
        Rgba beforeEdge, fromEdge;  // east at progress 0.25, at x = 10 and x = 30
    } cases[] = {
        {"final gives none", false, true, u"initial", u"final", {}, initialAt(5, 5)},
        {"final unset", false, false, u"initial", nullptr, {}, initialAt(5, 5)},
        {"initial gives none", true, false, u"initial", u"final", finalAt(85, 5), {}},
        {"initial names no node", false, false, u"nobody", u"final", finalAt(85, 5), {}},
        {"neither", false, false, nullptr, u"nobody", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SlideGraph g;
        g.initial.givesNone = c.initialGivesNone;
        g.final.givesNone = c.finalGivesNone;
        if (c.initialName != nullptr) {
            setReference(*g.slide, u"initial", c.initialName);
        } else {
            // SlideGraph has already set this reference, so leaving it alone would not test an
            // unset one.
            unset(*g.slide, u"initial");
        }
        if (c.finalName != nullptr) {
            setReference(*g.slide, u"final", c.finalName);
        } else {
            unset(*g.slide, u"final");
        }
        Picture& picture = g.pictureAt(0.25, kEast);
        EXPECT_EQ(pixelOf(picture, 10, 5), c.beforeEdge);
        EXPECT_EQ(pixelOf(picture, 30, 5), c.fromEdge);
        // A side lends a picture only if its reference is set, names the spy and the spy agrees to
        // give one. The expected width and release counts below both follow from this.
        const bool initialSide = c.initialName != nullptr && !c.initialGivesNone &&
                                 std::u16string(c.initialName) == u"initial";
        const bool finalSide =
            c.finalName != nullptr && !c.finalGivesNone && std::u16string(c.finalName) == u"final";
        EXPECT_EQ(picture.getWidth(), initialSide || finalSide ? 100u : 0u);
        // Releasing the slide's picture passes each side's picture back to its input, once for a
        // side that lent one and not at all for the other. It comes after the reads because the
        // picture is given up here.
        g.slide->releasePicture(&picture);
        EXPECT_EQ(g.initial.released.size(), initialSide ? 1u : 0u);
        EXPECT_EQ(g.final.released.size(), finalSide ? 1u : 0u);
    }
}

// The timestamp moves only the edge; both inputs stay frozen, the initial at its duration of 3 and
// the final at 0, even for 7.0, which is past the slide's end.
TEST(VOSlideTransition, AsksTheInitialAtItsEndAndTheFinalAtItsStart) {
    SlideGraph g;
    g.initial.duration = 3;
    g.final.duration = 5;
    for (double t : {0.0, 0.5, 7.0}) {
        Picture* offered = g.slide->getPicture(t, nullptr);
        // Offers the slide its own earlier picture, which must not be passed on to the inputs. Two
        // calls for each of three timestamps make the six requests expected below.
        g.slide->getPicture(t, offered);
    }
    ASSERT_EQ(g.initial.requests.size(), 6u);
    ASSERT_EQ(g.final.requests.size(), 6u);
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(g.initial.requests[i].timestamp, 3.0);
        EXPECT_EQ(g.initial.requests[i].offered, nullptr);
        EXPECT_EQ(g.final.requests[i].timestamp, 0.0);
        EXPECT_EQ(g.final.requests[i].offered, nullptr);
    }
}

// Pixels that differ at every position and in every channel, alpha included.
Rgba varied(uint32_t x, uint32_t y) {
    // The casts keep the low 8 bits of each sum, so larger coordinates wrap modulo 256. Position
    // (1, 0) gives 37, 3, 7, 41.
    return Rgba{static_cast<uint8_t>(x * 37 + y), static_cast<uint8_t>(y * 53 + x * 3),
                static_cast<uint8_t>(x * y + 7), static_cast<uint8_t>(x * 41 + y * 29)};
}

// Two sides held in memory, 7 × 5 (opaque below 32 bits) and 6 × 6 (alpha from the pixels),
// and the same pixels answered through getPixel alone.
struct StoredSides {
    StoredPicture initial{7, 5, 255, varied};
    // Swapping x and y sets the two sides apart: at (1, 0) the first byte is 37 in the initial and
    // 1 here.
    StoredPicture final{6, 6, 0, [](uint32_t x, uint32_t y) { return varied(y, x); }};
    // The function captures this and reads the stored picture on demand, so a StoredSides object
    // must stay where it was built; in a copy it would still read the original.
    FunctionPicture plainInitial{7, 5,
                                 [this](uint32_t x, uint32_t y) { return pixelOf(initial, x, y); }};
    FunctionPicture plainFinal{6, 6,
                               [this](uint32_t x, uint32_t y) { return pixelOf(final, x, y); }};
    // Declared after the pictures and so destroyed before them, because its nodes are given those
    // pictures to lend.
    TestGraph graph;
    StoredSides() {
        graph.add<LendingNode>(u"initial", initial);
        graph.add<LendingNode>(u"final", final);
        graph.add<LendingNode>(u"plain-initial", plainInitial);
        graph.add<LendingNode>(u"plain-final", plainFinal);
    }
};

// Sides held in memory are read from the memory itself: the same bytes as through their
// getPixel, in every direction, moving or not.
TEST(VOSlideTransition, ReadsSidesHeldInMemoryAsTheirGetPixelAnswers) {
    // Runs one past kWest, so an unknown direction is compared as well.
    for (int32_t direction = 0; direction < 5; ++direction) {
        for (bool move : {true, false}) {
            SCOPED_TRACE(testing::Message() << "direction " << direction << ", moving " << move);
            // Built anew on each pass, since the slides are added to its graph under the fixed
            // names "a" and "b".
            StoredSides sides;
            const Picture* pictures[2] = {};
            int n = 0;
            for (auto [initial, final] :
                 {std::pair{u"initial", u"final"}, {u"plain-initial", u"plain-final"}}) {
                auto& slide = sides.graph.add<VOSlideTransition>(n == 0 ? u"a" : u"b");
                setReference(slide, u"initial", initial);
                setReference(slide, u"final", final);
                setDecimal(slide, u"duration", 1.0);
                setEnum(slide, u"direction", direction);
                setBoolean(slide, u"move-initial", move);
                setBoolean(slide, u"move-final", move);
                // The slide is 7 × 6, the larger of each dimension, so the offsets are 2.8 and
                // 2.4, both truncated to 2. The initial has only 5 rows and the final only 6
                // columns, so some positions fall outside the side they read, and both ways of
                // reading must agree there too.
                pictures[n++] = slide.getPicture(0.4, nullptr);
                ASSERT_NE(pictures[n - 1], nullptr);
            }
            expectSameBytes(*pictures[0], *pictures[1], edgesOf(7, 6, {2, 3, 4}));
        }
    }
}

}  // namespace
