// Graphs in which a node reaches itself through its inputs: the node asked again while it is
// answering answers none or 0, so nothing recurses and the rest of the graph still answers.
#include <gtest/gtest.h>

#include "combinations/VOAlphaBlendTransition.h"
#include "combinations/VOParallelCombination.h"
#include "combinations/VOSeriesCombination.h"
#include "combinations/VOSlideTransition.h"
#include "tests/combinations/CombinationTestSupport.h"
#include "tests/support/TestNodes.h"

namespace {

using namespace movfx::test;

TEST(Cycles, ASeriesThatListsItself) {
    TestGraph graph;
    SpyNode& spy = graph.add<SpyNode>(u"spy");
    spy.duration = 2;
    auto& series = graph.add<VOSeriesCombination>(u"series");
    setReferenceList(series, u"input", {u"series", u"spy"});
    EXPECT_EQ(series.getDuration(), 2.0);  // itself counts 0
    // At 0 the walk stops at itself, which has no picture to give.
    EXPECT_EQ(series.getPicture(0, nullptr), nullptr);
    EXPECT_TRUE(spy.requests.empty());
    Picture* fromSpy = series.getPicture(1, nullptr);
    ASSERT_EQ(spy.handedOut.size(), 1u);
    EXPECT_EQ(fromSpy, spy.handedOut.back());
    series.cleanup();
    EXPECT_EQ(spy.released, std::vector<Picture*>{spy.handedOut.back()});
}

TEST(Cycles, AParallelThatListsItself) {
    TestGraph graph;
    SpyNode& spy = graph.add<SpyNode>(u"spy", 3, 2, solid({1, 2, 3, 255}));
    spy.duration = 4;
    auto& parallel = graph.add<VOParallelCombination>(u"parallel");
    setReferenceList(parallel, u"input", {u"parallel", u"spy", u"parallel"});
    EXPECT_EQ(parallel.getDuration(), 4.0);
    const Picture* picture = parallel.getPicture(1, nullptr);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(picture->getWidth(), 3u);
    EXPECT_EQ(pixelOf(*picture, 0, 0), (Rgba{1, 2, 3, 255}));
}

TEST(Cycles, ASeriesAndAParallelThatListEachOther) {
    TestGraph graph;
    SpyNode& spy = graph.add<SpyNode>(u"spy", 2, 2, solid({9, 8, 7, 255}));
    spy.duration = 3;
    auto& series = graph.add<VOSeriesCombination>(u"series");
    auto& parallel = graph.add<VOParallelCombination>(u"parallel");
    setReferenceList(series, u"input", {u"parallel"});
    setReferenceList(parallel, u"input", {u"series", u"spy"});
    // Each reaches itself once through the other and counts 0 there.
    EXPECT_EQ(parallel.getDuration(), 3.0);
    EXPECT_EQ(series.getDuration(), 3.0);
    const Picture* picture = parallel.getPicture(1, nullptr);
    ASSERT_NE(picture, nullptr);
    EXPECT_EQ(pixelOf(*picture, 1, 1), (Rgba{9, 8, 7, 255}));
    Picture* throughSeries = series.getPicture(1, nullptr);
    ASSERT_NE(throughSeries, nullptr);
    EXPECT_EQ(pixelOf(*throughSeries, 1, 1), (Rgba{9, 8, 7, 255}));
    series.cleanup();
    parallel.cleanup();
}

TEST(Cycles, TransitionsWhoseInitialReachesThemselves) {
    TestGraph graph;
    graph.add<SpyNode>(u"blue", 2, 2, solid({0, 0, 255, 255}));
    // The slide's initial is a parallel that holds the slide itself. The slide's pictures
    // borrow from the parallel, so the parallel is added first and outlives the slide.
    auto& parallel = graph.add<VOParallelCombination>(u"parallel");
    auto& blend = graph.add<VOAlphaBlendTransition>(u"blend");
    auto& slide = graph.add<VOSlideTransition>(u"slide");
    setReference(blend, u"initial", u"blend");
    setReference(blend, u"final", u"blue");
    setDecimal(blend, u"duration", 1.0);
    setReferenceList(parallel, u"input", {u"slide"});
    setReference(slide, u"initial", u"parallel");
    setReference(slide, u"final", u"slide");
    setDecimal(slide, u"duration", 1.0);

    const Picture* blended = blend.getPicture(0.5, nullptr);
    ASSERT_NE(blended, nullptr);
    EXPECT_EQ(pixelOf(*blended, 0, 0), (Rgba{0, 0, 255, 127}));  // no initial picture

    const Picture* slid = slide.getPicture(0.5, nullptr);
    ASSERT_NE(slid, nullptr);
    EXPECT_EQ(slid->getWidth(), 0u);  // an empty parallel picture, and no final picture
    EXPECT_EQ(pixelOf(*slid, 0, 0), Rgba{});
}

}  // namespace
