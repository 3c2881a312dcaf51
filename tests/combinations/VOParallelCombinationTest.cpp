#include "combinations/VOParallelCombination.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "sources/VOColor.h"
#include "tests/combinations/CombinationTestSupport.h"
#include "tests/support/TestNodes.h"

namespace {

using namespace movfx::test;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::u16string layerName(size_t i) {
    return u"layer" + std::u16string(1, char16_t(u'0' + i));
}

TEST(VOParallelCombination, LaysEachLaterInputOverTheEarlierOnes) {
    struct Case {
        const char* what;
        std::vector<Rgba> layers;  // bottom first
        Rgba expected;
    } cases[] = {
        {"opaque red under half blue", {{255, 0, 0, 255}, {0, 0, 255, 128}}, {127, 0, 128, 255}},
        {"two half reds", {{255, 0, 0, 128}, {255, 0, 0, 128}}, {255, 0, 0, 191}},
        {"one layer loses to truncation", {{200, 100, 50, 100}}, {198, 99, 48, 100}},
        {"transparent over opaque", {{10, 20, 30, 255}, {0, 0, 0, 0}}, {10, 20, 30, 255}},
        {"opaque hides what is below",
         {{10, 20, 30, 100}, {1, 2, 3, 200}, {40, 50, 60, 255}},
         {40, 50, 60, 255}},
        {"half over a translucent layer", {{0, 0, 255, 100}, {255, 0, 0, 128}}, {184, 0, 70, 177}},
        {"only transparent", {{9, 9, 9, 0}}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TestGraph graph;
        std::vector<std::u16string> names;
        for (size_t i = 0; i < c.layers.size(); ++i) {
            names.push_back(layerName(i));
            graph.add<SpyNode>(names.back(), 2, 2, solid(c.layers[i]));
        }
        auto& parallel = graph.add<VOParallelCombination>(u"parallel");
        setReferenceList(parallel, u"input", names);
        const Picture* picture = parallel.getPicture(0, nullptr);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(pixelOf(*picture, 1, 1), c.expected);
        expectAnyOutputsAgree(*picture, 1, 1);
    }
}

TEST(VOParallelCombination, SizeIsTheLargestOfItsInputPictures) {
    TestGraph graph;
    graph.add<SpyNode>(u"wide", 100, 50);
    graph.add<SpyNode>(u"tall", 40, 80);
    graph.add<SpyNode>(u"none").givesNone = true;
    auto& parallel = graph.add<VOParallelCombination>(u"parallel");
    setReferenceList(parallel, u"input", {u"wide", u"none", u"tall"});
    const Picture* picture = parallel.getPicture(0, nullptr);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->getWidth(), 100u);
    EXPECT_EQ(picture->getHeight(), 80u);
    uint32_t width = 0, height = 0;
    picture->getResolution(width, height);
    EXPECT_EQ(width, 100u);
    EXPECT_EQ(height, 80u);

    // Without any input picture: 0 × 0.
    setReferenceList(parallel, u"input", {u"none", u"nobody"});
    const Picture* empty = parallel.getPicture(0, nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->getWidth(), 0u);
    EXPECT_EQ(empty->getHeight(), 0u);
    EXPECT_EQ(pixelOf(*empty, 0, 0), Rgba{});
}

// Outside the combined size every given output is 0, even where a layer would answer.
TEST(VOParallelCombination, ReadsOutsideItsSizeAreTransparentBlack) {
    TestGraph graph;
    graph.add<SpyNode>(u"a", 3, 2, solid({10, 20, 30, 255}));
    auto& parallel = graph.add<VOParallelCombination>(u"parallel");
    setReferenceList(parallel, u"input", {u"a"});
    const Picture* picture = parallel.getPicture(0, nullptr);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(pixelOf(*picture, 2, 1), (Rgba{10, 20, 30, 255}));
    const uint32_t outside[][2] = {{3, 0}, {0, 2}, {3, 2}, {0xFFFFFFFF, 0}, {0, 0xFFFFFFFF}};
    for (const auto& at : outside) {
        Rgba p{0xA5, 0xA5, 0xA5, 0xA5};
        picture->getPixel(at[0], at[1], &p.r, &p.g, &p.b, &p.a);
        EXPECT_EQ(p, Rgba{}) << at[0] << ", " << at[1];
        expectAnyOutputsAgree(*picture, at[0], at[1]);
    }
}

TEST(VOParallelCombination, DurationIsTheLongestInput) {
    struct Case {
        std::vector<double> durations;
        double expected;  // NaN: not a number
    } cases[] = {
        {{3, 7, 5}, 7},
        {{}, 0},
        {{-2, -5}, 0},
        {{4, kNaN}, kNaN},
        {{kNaN, 4}, 4},
        {{kNaN, 1, 4}, 4},
        // The negative duration that replaces one that is not a number does not make the
        // result negative.
        {{kNaN, -1}, 0},
    };
    for (const Case& c : cases) {
        TestGraph graph;
        std::vector<std::u16string> names;
        for (size_t i = 0; i < c.durations.size(); ++i) {
            names.push_back(layerName(i));
            graph.add<SpyNode>(names.back()).duration = c.durations[i];
        }
        names.push_back(u"nobody");  // left out
        auto& parallel = graph.add<VOParallelCombination>(u"parallel");
        setReferenceList(parallel, u"input", names);
        const double duration = parallel.getDuration();
        if (std::isnan(c.expected)) {
            EXPECT_TRUE(std::isnan(duration)) << c.durations.size() << " inputs";
        } else {
            EXPECT_EQ(duration, c.expected) << c.durations.size() << " inputs";
        }
    }
}

// Every input is asked at the combination's own timestamp, whatever its duration, and offered
// none; inputs without a picture, and entries without a node, are left out.
TEST(VOParallelCombination, AsksEveryInputAtTheSameTimestamp) {
    TestGraph graph;
    SpyNode& shortOne = graph.add<SpyNode>(u"short", 2, 2, solid({1, 2, 3, 255}));
    SpyNode& none = graph.add<SpyNode>(u"none");
    SpyNode& longOne = graph.add<SpyNode>(u"long", 2, 2, solid({4, 5, 6, 128}));
    shortOne.duration = 1;
    longOne.duration = 10;
    none.givesNone = true;
    auto& parallel = graph.add<VOParallelCombination>(u"parallel");
    setReferenceList(parallel, u"input", {u"short", u"nobody", u"none", u"long"});
    Picture* offered = parallel.getPicture(0, nullptr);
    const Picture* picture = parallel.getPicture(5, offered);
    ASSERT_NE(picture, nullptr);
    for (const SpyNode* input : {&shortOne, &none, &longOne}) {
        ASSERT_EQ(input->requests.size(), 2u);
        EXPECT_EQ(input->requests[1].timestamp, 5.0);
        EXPECT_EQ(input->requests[1].offered, nullptr);
    }
    // (4, 5, 6, 128) over (1, 2, 3, 255).
    EXPECT_EQ(pixelOf(*picture, 0, 0), (Rgba{2, 3, 4, 255}));
}

// Inputs that hand out the same pictures get the same combined picture back: no new picture,
// the needs-cleanup flag untouched, and the input pictures held once.
TEST(VOParallelCombination, ReusesThePictureMadeFromTheSameInputPictures) {
    for (TakeBack way : {TakeBack::kRelease, TakeBack::kCleanup, TakeBack::kDestroy}) {
        SCOPED_TRACE(nameOf(way));
        TestGraph graph;
        SpyNode& a = graph.add<SpyNode>(u"a");
        SpyNode& b = graph.add<SpyNode>(u"b");
        a.samePicture = true;
        b.samePicture = true;
        auto parallel = addOwned<VOParallelCombination>(graph, u"parallel");
        setReferenceList(*parallel, u"input", {u"a", u"b"});
        Picture* first = parallel->getPicture(0, nullptr);
        EXPECT_TRUE(parallel->needsCleanup());
        parallel->setNeedsCleanup(false);
        Picture* second = parallel->getPicture(3, nullptr);
        EXPECT_EQ(second, first);
        EXPECT_FALSE(parallel->needsCleanup());
        EXPECT_TRUE(a.released.empty());
        EXPECT_TRUE(b.released.empty());
        // One combined picture: each input picture comes back once.
        takeBack(way, parallel, {first});
        EXPECT_EQ(a.released, std::vector<Picture*>{a.handedOut.front()});
        EXPECT_EQ(b.released, std::vector<Picture*>{b.handedOut.front()});
    }
}

TEST(VOParallelCombination, ReusesWithVOColorInputsAcrossTimestamps) {
    TestGraph graph;
    auto& red = graph.add<VOColor>(u"red");
    setInteger(red, u"red", 255);
    auto& parallel = graph.add<VOParallelCombination>(u"parallel");
    setReferenceList(parallel, u"input", {u"red", u"red"});
    Picture* first = parallel.getPicture(0, nullptr);
    EXPECT_EQ(parallel.getPicture(1.5, nullptr), first);
    EXPECT_EQ(pixelOf(*first, 0, 0), (Rgba{255, 0, 0, 255}));
}

TEST(VOParallelCombination, MakesANewPictureWhenTheInputPicturesDiffer) {
    TestGraph graph;
    SpyNode& a = graph.add<SpyNode>(u"a");
    auto& parallel = graph.add<VOParallelCombination>(u"parallel");
    setReferenceList(parallel, u"input", {u"a"});
    Picture* first = parallel.getPicture(0, nullptr);
    Picture* second = parallel.getPicture(0, nullptr);
    EXPECT_NE(first, second);
    parallel.releasePicture(first);
    EXPECT_EQ(a.released, std::vector<Picture*>{a.handedOut[0]});
    // The second is still held and readable.
    EXPECT_EQ(pixelOf(*second, 2, 3), (Rgba{2, 3, 7, 255}));
    parallel.releasePicture(first);  // already gone
    EXPECT_EQ(a.released.size(), 1u);
}

// A node that stands twice is two layers, but its picture is held, and given back, once.
TEST(VOParallelCombination, ANodeThatStandsTwiceIsTwoLayersAndOneLoan) {
    for (TakeBack way : {TakeBack::kRelease, TakeBack::kCleanup, TakeBack::kDestroy}) {
        SCOPED_TRACE(nameOf(way));
        TestGraph graph;
        SpyNode& same = graph.add<SpyNode>(u"same", 2, 2, solid({255, 0, 0, 128}));
        same.samePicture = true;
        SpyNode& fresh = graph.add<SpyNode>(u"fresh", 2, 2, solid({0, 0, 0, 0}));
        auto parallel = addOwned<VOParallelCombination>(graph, u"parallel");
        setReferenceList(*parallel, u"input", {u"same", u"fresh", u"same", u"fresh"});
        Picture* picture = parallel->getPicture(0, nullptr);
        ASSERT_NE(picture, nullptr);
        ASSERT_EQ(same.handedOut.size(), 2u);
        ASSERT_EQ(fresh.handedOut.size(), 2u);
        EXPECT_EQ(pixelOf(*picture, 0, 0), (Rgba{255, 0, 0, 191}));  // the half red twice
        takeBack(way, parallel, {picture});
        EXPECT_EQ(same.released, std::vector<Picture*>{same.handedOut[0]});
        EXPECT_EQ(fresh.releaseCount(fresh.handedOut[0]), 1);
        EXPECT_EQ(fresh.releaseCount(fresh.handedOut[1]), 1);
        EXPECT_EQ(fresh.released.size(), 2u);
    }
}

TEST(VOParallelCombination, CleanupDropsEverythingAndClearsTheFlag) {
    TestGraph graph;
    SpyNode& a = graph.add<SpyNode>(u"a");
    auto& parallel = graph.add<VOParallelCombination>(u"parallel");
    parallel.cleanup();  // holding nothing
    EXPECT_FALSE(parallel.needsCleanup());
    setReferenceList(parallel, u"input", {u"a"});
    Picture* first = parallel.getPicture(0, nullptr);
    Picture* second = parallel.getPicture(1, nullptr);
    ASSERT_NE(first, second);
    parallel.cleanup();
    EXPECT_FALSE(parallel.needsCleanup());
    EXPECT_EQ(a.released.size(), 2u);
    EXPECT_EQ(a.releaseCount(a.handedOut[0]), 1);
    EXPECT_EQ(a.releaseCount(a.handedOut[1]), 1);
    FunctionPicture stranger(1, 1, solid({}));
    parallel.releasePicture(&stranger);
    EXPECT_EQ(a.released.size(), 2u);
}

}  // namespace
