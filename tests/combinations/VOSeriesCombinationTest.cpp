#include "combinations/VOSeriesCombination.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/combinations/CombinationTestSupport.h"
#include "tests/support/TestNodes.h"

namespace {

using namespace movfx::test;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Spies named "in0", "in1", … with the given durations, and a series over them in that order.
struct SeriesGraph {
    explicit SeriesGraph(const std::vector<double>& durations) {
        for (size_t i = 0; i < durations.size(); ++i) {
            names.push_back(u"in" + std::u16string(1, char16_t(u'0' + i)));
            SpyNode& input = graph.add<SpyNode>(names.back());
            input.duration = durations[i];
            inputs.push_back(&input);
        }
        series = addOwned<VOSeriesCombination>(graph, u"series");
        setReferenceList(*series, u"input", names);
    }
    TestGraph graph;
    std::vector<std::u16string> names;
    std::vector<SpyNode*> inputs;
    std::unique_ptr<VOSeriesCombination> series;
};

TEST(VOSeriesCombination, ChoosesTheInputWhoseStretchHoldsTheTimestamp) {
    struct Choice {
        double timestamp;
        int input;  // -1: none
        double local;
    };
    struct Mapping {
        std::vector<double> durations;
        std::vector<Choice> choices;
    } mappings[] = {
        // The end instant belongs to the earlier input; the zero-length input is passed over.
        {{2, 0, 3},
         {{0, 0, 0},
          {1, 0, 1},
          {2, 0, 2},
          {2.5, 2, 0.5},
          {5, 2, 3},
          {5.1, -1, 0},
          {-1, 0, -1},
          {kNaN, -1, 0}}},
        // At the head, a zero-length input takes every timestamp up to 0.
        {{0, 4}, {{0, 0, 0}, {-3, 0, -3}, {0.5, 1, 0.5}, {4, 1, 4}, {4.5, -1, 0}}},
        {{}, {{0, -1, 0}, {-1, -1, 0}}},
    };
    for (const Mapping& mapping : mappings) {
        SeriesGraph g(mapping.durations);
        for (const Choice& choice : mapping.choices) {
            SCOPED_TRACE(testing::Message()
                         << "inputs " << mapping.durations.size() << ", t = " << choice.timestamp);
            std::vector<size_t> before;
            for (SpyNode* input : g.inputs) {
                before.push_back(input->requests.size());
            }
            Picture* picture = g.series->getPicture(choice.timestamp, nullptr);
            for (size_t i = 0; i < g.inputs.size(); ++i) {
                const SpyNode& input = *g.inputs[i];
                const size_t asked = input.requests.size() - before[i];
                if (static_cast<int>(i) != choice.input) {
                    EXPECT_EQ(asked, 0u) << "input " << i;
                    continue;
                }
                ASSERT_EQ(asked, 1u);
                EXPECT_EQ(input.requests.back().timestamp, choice.local);
                EXPECT_EQ(picture, input.handedOut.back());
            }
            if (choice.input < 0) {
                EXPECT_EQ(picture, nullptr);
            }
        }
    }
}

TEST(VOSeriesCombination, DurationIsTheSumOfTheInputs) {
    EXPECT_EQ(SeriesGraph({2, 0, 3}).series->getDuration(), 5.0);
    EXPECT_EQ(SeriesGraph({0, 4}).series->getDuration(), 4.0);
    EXPECT_EQ(SeriesGraph({}).series->getDuration(), 0.0);
    EXPECT_TRUE(std::isnan(SeriesGraph({1, kNaN}).series->getDuration()));
}

TEST(VOSeriesCombination, TheOfferedPictureIsIgnoredAndNoneIsOffered) {
    SeriesGraph g({2});
    Picture* first = g.series->getPicture(1, nullptr);
    g.series->getPicture(1, first);
    ASSERT_EQ(g.inputs[0]->requests.size(), 2u);
    EXPECT_EQ(g.inputs[0]->requests[1].offered, nullptr);
}

// Entries that name no node have no stretch of the timeline: skipped by the duration and the
// walk alike, and nothing is called on them.
TEST(VOSeriesCombination, SkipsEntriesThatNameNoNode) {
    TestGraph graph;
    SpyNode& a = graph.add<SpyNode>(u"a");
    SpyNode& b = graph.add<SpyNode>(u"b");
    a.duration = 2;
    b.duration = 3;
    auto& series = graph.add<VOSeriesCombination>(u"series");
    const std::u16string aName = u"a", nobody = u"nobody", bName = u"b";
    setList(series, u"input",
            {{ZEPH_TYPE_REFERENCE, {.text = aName.c_str()}},
             {ZEPH_TYPE_REFERENCE, {.text = nobody.c_str()}},
             {ZEPH_TYPE_INTEGER, {.integer = 7}},
             {ZEPH_TYPE_REFERENCE, {.text = bName.c_str()}}});
    EXPECT_EQ(series.getDuration(), 5.0);
    Picture* atEndOfA = series.getPicture(2, nullptr);
    ASSERT_EQ(a.handedOut.size(), 1u);
    EXPECT_EQ(atEndOfA, a.handedOut.back());
    Picture* inB = series.getPicture(3, nullptr);
    ASSERT_EQ(b.handedOut.size(), 1u);
    EXPECT_EQ(inB, b.handedOut.back());
    EXPECT_EQ(b.requests.back().timestamp, 1.0);
    EXPECT_EQ(series.getPicture(5.5, nullptr), nullptr);

    // Without a graph manager nothing resolves.
    VOSeriesCombination lone(u"lone");
    setReferenceList(lone, u"input", {u"a", u"b"});
    EXPECT_EQ(lone.getDuration(), 0.0);
    EXPECT_EQ(lone.getPicture(0, nullptr), nullptr);
    EXPECT_FALSE(lone.needsCleanup());
}

TEST(VOSeriesCombination, OnlyAChoiceSetsTheNeedsCleanupFlag) {
    SeriesGraph empty({});
    EXPECT_EQ(empty.series->getPicture(0, nullptr), nullptr);
    EXPECT_FALSE(empty.series->needsCleanup());

    SeriesGraph g({2});
    g.inputs[0]->samePicture = true;
    EXPECT_EQ(g.series->getPicture(3, nullptr), nullptr);  // past the end
    EXPECT_FALSE(g.series->needsCleanup());
    g.series->getPicture(1, nullptr);
    EXPECT_TRUE(g.series->needsCleanup());
    // Recording a picture recorded before sets it again.
    g.series->setNeedsCleanup(false);
    g.series->getPicture(1.5, nullptr);
    EXPECT_TRUE(g.series->needsCleanup());
    g.series->cleanup();
    EXPECT_FALSE(g.series->needsCleanup());
    // A choice whose input gives no picture is still a choice.
    g.inputs[0]->givesNone = true;
    EXPECT_EQ(g.series->getPicture(1, nullptr), nullptr);
    EXPECT_TRUE(g.series->needsCleanup());
}

// Every picture handed out goes back to the input that made it exactly once, however it is
// taken back, also when one input handed out the same picture twice.
TEST(VOSeriesCombination, GivesEveryPictureBackOnceToItsInput) {
    for (TakeBack way : {TakeBack::kRelease, TakeBack::kCleanup, TakeBack::kDestroy}) {
        SCOPED_TRACE(nameOf(way));
        SeriesGraph g({2, 3});
        g.inputs[0]->samePicture = true;
        Picture* first = g.series->getPicture(1, nullptr);
        Picture* again = g.series->getPicture(2, nullptr);
        Picture* second = g.series->getPicture(4, nullptr);
        ASSERT_NE(first, nullptr);
        ASSERT_EQ(first, again);
        ASSERT_NE(second, nullptr);
        EXPECT_TRUE(g.inputs[0]->released.empty());
        // The first input lent its picture twice: both loans go back.
        takeBack(way, g.series, {first, again, second});
        EXPECT_EQ(g.inputs[0]->released, (std::vector<Picture*>{first, first}));
        EXPECT_EQ(g.inputs[1]->released, std::vector<Picture*>{second});
        if (g.series) {
            // Taken back already: giving them back again forwards nothing.
            g.series->releasePicture(first);
            g.series->releasePicture(second);
            g.series->cleanup();
            EXPECT_EQ(g.inputs[0]->released.size(), 2u);
            EXPECT_EQ(g.inputs[1]->released.size(), 1u);
        }
    }
}

TEST(VOSeriesCombination, IgnoresAPictureItNeverHandedOut) {
    SeriesGraph g({2});
    Picture* held = g.series->getPicture(1, nullptr);
    FunctionPicture stranger(1, 1, solid({}));
    g.series->releasePicture(&stranger);
    g.series->releasePicture(nullptr);
    EXPECT_TRUE(g.inputs[0]->released.empty());
    g.series->releasePicture(held);
    EXPECT_EQ(g.inputs[0]->released, std::vector<Picture*>{held});
}

}  // namespace
