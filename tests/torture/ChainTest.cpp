// Straight chains, each node taking the one below it: a request nests once per node, so without
// a bound a long chain overflows the stack of the thread that asks. Every request runs here on a
// thread with a 1 MiB stack, common for a host's worker threads. A chain as deep as the bound is
// answered in full; one level more, or far more, answers no picture and the duration 0 without
// crashing. Chains whose every level asks the duration below cost time linear in their length.
#include <gtest/gtest.h>
#include <pthread.h>

#include <cctype>
#include <functional>
#include <string>
#include <utility>

#include "host/RequestDepth.h"
#include "tests/torture/ChainShapes.h"

namespace movfx::chains {
namespace {

using movfx::test::pixelOf;
using movfx::test::setDecimal;
using movfx::test::setReference;
using movfx::test::setReferenceList;
using movfx::test::TestGraph;

// Runs the work on a new thread with a 1 MiB stack and waits for it.
void onSmallStack(const std::function<void()>& work) {
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, size_t{1} << 20), 0);
    pthread_t thread;
    auto run = [](void* argument) -> void* {
        (*static_cast<const std::function<void()>*>(argument))();
        return nullptr;
    };
    const std::function<void()>* argument = &work;
    ASSERT_EQ(
        pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(argument)), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attributes);
}

class Chains : public ::testing::TestWithParam<Shape> {};

TEST_P(Chains, AsDeepAsTheBoundIsAnsweredInFull) {
    const Shape& shape = GetParam();
    onSmallStack([&] {
        Chain chain(shape, kMaxRequestDepth);
        EXPECT_EQ(chain.top->getDuration(), shape.duration);
        Picture* picture = chain.top->getPicture(0.0, nullptr);
        ASSERT_NE(picture, nullptr);
        EXPECT_EQ(picture->getWidth(), 1u);
        EXPECT_EQ(pixelOf(*picture, 0, 0), kLeafColour);
        chain.top->releasePicture(picture);
        // Pass-through levels hand the leaf's own picture up, so it comes back once; wrapping
        // levels give theirs back as each is deleted.
        EXPECT_EQ(chain.leaf.releaseCalls, chain.leaf.pictureCalls);
    });
}

TEST_P(Chains, DeeperThanTheBoundAnswersNoneAndZero) {
    const Shape& shape = GetParam();
    for (size_t length : {size_t{kMaxRequestDepth} + 1, size_t{20000}}) {
        SCOPED_TRACE(std::to_string(length) + " nodes");
        onSmallStack([&] {
            Chain chain(shape, length);
            // A shape whose duration is its own parameter never asks below.
            EXPECT_EQ(chain.top->getDuration(), shape.durationNests ? 0.0 : shape.duration);
            EXPECT_EQ(chain.top->getPicture(0.0, nullptr), nullptr);
            EXPECT_EQ(chain.top->getPicture(0.5, nullptr), nullptr);
            EXPECT_EQ(chain.leaf.pictureCalls, 0u);
            // The next request starts afresh: a node near the leaf answers in full.
            Picture* picture = chain.graph.manager.getVideoObject(u"n0")->getPicture(0.0, nullptr);
            ASSERT_NE(picture, nullptr);
            EXPECT_EQ(pixelOf(*picture, 0, 0), kLeafColour);
        });
    }
}

INSTANTIATE_TEST_SUITE_P(EveryShape, Chains, ::testing::ValuesIn(shapes()),
                         [](const ::testing::TestParamInfo<Shape>& shape) {
                             std::string name = shape.param.name;
                             for (char& c : name) {
                                 c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                             }
                             return name;
                         });

// A parallel combination over a shallow input and a chain one level too deep: the shallow
// input's picture, gathered before the deep one was refused, is given back at once.
TEST(ChainsTooDeep, GiveBackWhatTheRequestGathered) {
    onSmallStack([] {
        const Shape& parallel = shapes()[2];
        ASSERT_EQ(std::string(parallel.name), "parallel");
        Chain chain(parallel, kMaxRequestDepth);  // its top is one level too deep below `both`
        Leaf& shallow = chain.graph.add<Leaf>(u"shallow");
        auto& both = chain.graph.add<VOParallelCombination>(u"both");
        setReferenceList(both, u"input", {u"shallow", u"n255"});
        EXPECT_EQ(both.getPicture(0.0, nullptr), nullptr);
        EXPECT_EQ(shallow.pictureCalls, 1u);
        EXPECT_EQ(shallow.releaseCalls, 1u);
    });
}

// A remembered duration given again deeper than it was measured is refused when measuring it
// there would have gone too deep: a series asks a chain of 200 mark in/out filters directly,
// then through a chain of crops over the same filters.
TEST(ChainsTooDeep, ARememberedDurationCountsTheLevelsBelowIt) {
    const Shape& markInOut = shapes()[6];
    ASSERT_EQ(std::string(markInOut.name), "mark in/out");
    for (const auto& [crops, expected] : {std::pair{50, 2 * kLeafDuration}, std::pair{60, 0.0}}) {
        SCOPED_TRACE(std::to_string(crops) + " crops");
        onSmallStack([&, crops = crops, expected = expected] {
            Chain chain(markInOut, 200);
            std::u16string below = u"n199";
            for (int i = 0; i < crops; ++i) {
                const std::string text = "crop" + std::to_string(i);
                const std::u16string name(text.begin(), text.end());
                setReference(chain.graph.add<VOCropFilter>(name), u"input", below);
                below = name;
            }
            auto& series = chain.graph.add<VOSeriesCombination>(u"series");
            setReferenceList(series, u"input", {u"n199", below});
            // Through the crops the filters' deepest level is 2 + crops + 200 deep.
            EXPECT_EQ(series.getDuration(), expected);
        });
    }
}

// Every level of these chains asks the duration below it before asking for a picture; the
// durations are measured once per request, so the leaf is asked twice in all, not once per level.
TEST(ChainsOfDurations, AskTheLeafOncePerRequest) {
    for (const char* name : {"mark in/out", "series"}) {
        SCOPED_TRACE(name);
        const Shape* shape = nullptr;
        for (const Shape& s : shapes()) {
            shape = std::string(s.name) == name ? &s : shape;
        }
        ASSERT_NE(shape, nullptr);
        onSmallStack([&] {
            Chain chain(*shape, kMaxRequestDepth);
            EXPECT_EQ(chain.top->getDuration(), kLeafDuration);
            EXPECT_EQ(chain.leaf.durationCalls, 1u);
            Picture* picture = chain.top->getPicture(1.0, nullptr);
            EXPECT_NE(picture, nullptr);
            EXPECT_EQ(chain.leaf.askedAt, 1.0);
            // Once for the levels' durations, once by the lowest level before its picture.
            EXPECT_EQ(chain.leaf.durationCalls, 3u);
            chain.top->releasePicture(picture);
        });
    }
}

// Remembered durations give the answers worked out by hand: every mark in/out filter cuts one
// second at each end, and every series level plays a clip of one second before the level below.
TEST(ChainsOfDurations, GiveTheSameAnswers) {
    onSmallStack([] {
        TestGraph graph;
        Leaf& leaf = graph.add<Leaf>(u"leaf");
        leaf.duration = 1000.0;
        std::u16string below = u"leaf";
        for (int i = 0; i < 100; ++i) {
            const std::string text = "cut" + std::to_string(i);
            const std::u16string name(text.begin(), text.end());
            auto& cut = graph.add<VOMarkInOutFilter>(name);
            setReference(cut, u"input", below);
            setDecimal(cut, u"markIn", 1.0);
            setDecimal(cut, u"markOut", 1.0);
            below = name;
        }
        VideoObject& cuts = *graph.manager.getVideoObject(below);
        EXPECT_EQ(cuts.getDuration(), 800.0);
        ASSERT_NE(cuts.getPicture(3.0, nullptr), nullptr);
        EXPECT_EQ(leaf.askedAt, 103.0);
        EXPECT_EQ(cuts.getPicture(800.5, nullptr), nullptr);

        for (int i = 0; i < 100; ++i) {
            const std::string clip = "clip" + std::to_string(i);
            const std::string level = "level" + std::to_string(i);
            graph.add<Leaf>(std::u16string(clip.begin(), clip.end())).duration = 1.0;
            auto& series =
                graph.add<VOSeriesCombination>(std::u16string(level.begin(), level.end()));
            setReferenceList(series, u"input", {std::u16string(clip.begin(), clip.end()), below});
            below = std::u16string(level.begin(), level.end());
        }
        VideoObject& levels = *graph.manager.getVideoObject(below);
        EXPECT_EQ(levels.getDuration(), 900.0);
        ASSERT_NE(levels.getPicture(100.5, nullptr), nullptr);
        // Past the hundred clips, 0.5 s into the cuts, which start 100 s into the leaf.
        EXPECT_EQ(leaf.askedAt, 100.5);
    });
}

}  // namespace
}  // namespace movfx::chains
