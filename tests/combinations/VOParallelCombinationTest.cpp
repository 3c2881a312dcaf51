/*
 * Tests how a stack of layers is combined, and how the combination measures itself, asks its
 * inputs, reuses pictures and returns loans. Pixel tests either build the combined picture
 * directly from hand-made layers or get it from a node in a graph, and compare it with fixed
 * values, with a plain reference composite or with the same layers read another way. Loan tests
 * use spy nodes that record what they handed out and what came back. Input pictures stay on loan
 * while a combined picture that uses them is held, so pixels are read before the last release.
 */
#include "combinations/VOParallelCombination.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "framework/PixelPromise.h"
#include "sources/VOColor.h"
#include "tests/combinations/CombinationTestSupport.h"
#include "tests/support/PromiseCheck.h"
#include "tests/support/TestNodes.h"

namespace {

using namespace movfx::test;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using movfx::Area;

// A 4 × 3 layer of one colour inside `area` and (0, 0, 0, 0) outside, promising just that, or
// nothing.
class Patch : public Picture, public movfx::PromisingPicture {
public:
    Patch(Rgba colour, Area area, bool promises)
        : colour_(colour), area_(area), promises_(promises) {
        setResolution(4, 3);
    }
    // Writes just the outputs that were given; outside the area those outputs become 0 rather than
    // being left alone. RedAndAlpha below differs in that respect.
    void getPixel(uint32_t x, uint32_t y, uint8_t* red, uint8_t* green, uint8_t* blue,
                  uint8_t* alpha) const override {
        const Rgba p = area_.contains(x, y) ? colour_ : Rgba{};
        for (auto [out, value] : {std::pair{red, p.r}, {green, p.g}, {blue, p.b}, {alpha, p.a}}) {
            if (out != nullptr) {
                *out = value;
            }
        }
    }
    movfx::PixelPromise pixelPromise() const override {
        if (!promises_) {
            return movfx::PixelPromise{};
        }
        // Content is empty for a colour of all zeros, since inside and outside then read the same.
        // A colour such as (0, 255, 0, 0) still counts as content although it is transparent,
        // because its bytes are not all 0. The opaque area is given only for alpha 255.
        return movfx::PixelPromise{
            colour_ == Rgba{} ? Area{} : area_, colour_.a == 255 ? area_ : Area{}, {}};
    }

private:
    Rgba colour_;
    Area area_;
    bool promises_;
};

// Writes red and alpha only: its green and blue are what the layer below it wrote.
class RedAndAlpha : public Picture {
public:
    RedAndAlpha() { setResolution(4, 3); }
    void getPixel(uint32_t, uint32_t, uint8_t* red, uint8_t*, uint8_t*,
                  uint8_t* alpha) const override {
        // Green and blue are not even named as parameters, so whatever the caller had in those
        // outputs stays. The result therefore depends on the layer read before this one, which a
        // shortcut that skips layers must respect.
        if (red != nullptr) {
            *red = 90;
        }
        if (alpha != nullptr) {
            *alpha = 128;
        }
    }
};

// The composite as it is defined: one layer pixel shared by every layer, every layer read
// bottom first, plain divisions.
Rgba composite(const std::vector<const Picture*>& layers, uint32_t x, uint32_t y) {
    // The layers used with this function are 4 × 3, so anything beyond that is outside the
    // combined picture.
    if (x >= 4 || y >= 3) {
        return Rgba{};
    }
    uint32_t run[4] = {0, 0, 0, 0};
    // Declared outside the loop on purpose: green and blue that a layer leaves unwritten carry
    // over from the layer below. Resetting it for each layer would change the result for
    // RedAndAlpha.
    uint8_t pixel[4] = {0, 0, 0, 0};
    for (const Picture* layer : layers) {
        layer->getPixel(x, y, &pixel[0], &pixel[1], &pixel[2], &pixel[3]);
        const uint32_t a = pixel[3];
        if (a == 255) {
            run[0] = pixel[0], run[1] = pixel[1], run[2] = pixel[2], run[3] = 255;
        } else if (a != 0) {
            // Each division truncates, and their order is part of the expected bytes. For (0, 0,
            // 255, 128) over (255, 0, 0, 255), newA is 255 and w is 255 * 127 = 32385; red becomes
            // 255 * 32385 / 65025 = 127 and blue 255 * 128 * 255 / 65025 = 128.
            const uint32_t newA = (run[3] * (255 - a) + 255 * a) / 255;
            const uint32_t w = run[3] * (255 - a);
            for (int c = 0; c < 3; ++c) {
                run[c] = (run[c] * w + pixel[c] * a * 255) / 65025 * 255 / newA;
            }
            run[3] = newA;
        }
    }
    return Rgba{uint8_t(run[0]), uint8_t(run[1]), uint8_t(run[2]), uint8_t(run[3])};
}

// Every stack of up to three layers from alphas 0, 1, 128, 254 and 255, over the whole picture
// or part of it, promising that or nothing, and a layer that leaves green and blue unwritten:
// the combined picture, which skips layers that cannot change the result, answers every byte
// as the composite of every layer does, and keeps its own promise.
TEST(VOParallelCombination, SkippingLayersAnswersTheFullCompositeForEveryStack) {
    std::vector<std::unique_ptr<Picture>> kinds;
    for (uint8_t a : {0, 1, 128, 254, 255}) {
        for (Area area : {Area::sized(4, 3), Area{1, 1, 3, 3}}) {
            for (bool promises : {true, false}) {
                // Ties the colour to the place in the list, so kinds with the same alpha differ in
                // colour and using the wrong one shows. The sum wraps at 256: the kind at index 16
                // has 16 * 37 + 255 = 847, kept as 79.
                const auto tone = static_cast<uint8_t>(kinds.size() * 37 + a);
                kinds.push_back(std::make_unique<Patch>(
                    Rgba{tone, static_cast<uint8_t>(255 - tone), static_cast<uint8_t>(a / 2), a},
                    area, promises));
            }
        }
    }
    // Takes index 20, after the 5 * 2 * 2 = 20 patches. A patch's index is 4 times the place of
    // its alpha, plus 2 for the partial area, plus 1 when it promises nothing; the deeper stacks
    // below rely on this order.
    kinds.push_back(std::make_unique<RedAndAlpha>());
    SpyNode holder(u"holder");

    std::vector<std::vector<const Picture*>> stacks = {{}};
    // Each round extends the stacks made in the round before, those from begin to end, by every
    // kind. Starting from the one empty stack, 21 kinds give 1 + 21 + 441 + 9261 = 9724 stacks.
    for (size_t depth = 0, begin = 0; depth < 3; ++depth) {
        // Fixed before the inner loop, because stacks grows while it is walked and the new entries
        // belong to the next round.
        const size_t end = stacks.size();
        for (size_t i = begin; i < end; ++i) {
            for (const auto& kind : kinds) {
                // A copy, not a reference: push_back on stacks may move its elements and leave a
                // reference dangling.
                std::vector<const Picture*> stack = stacks[i];
                stack.push_back(kind.get());
                stacks.push_back(stack);
            }
        }
        begin = end;
    }
    // Deeper stacks: translucent layers over an opaque one, and over nothing.
    stacks.push_back({kinds[16].get(), kinds[8].get(), kinds[12].get(), kinds[4].get(),
                      kinds[9].get(), kinds[13].get(), kinds[20].get(), kinds[8].get(),
                      kinds[12].get(), kinds[5].get()});
    // Alphas 1, 128 and 254 over the whole picture, then the same three over part of it, with a
    // fully transparent layer on top. No layer here is opaque, so none can serve as a floor for
    // the ones above.
    stacks.push_back({kinds[4].get(), kinds[8].get(), kinds[12].get(), kinds[6].get(),
                      kinds[10].get(), kinds[14].get(), kinds[0].get()});

    for (const auto& stack : stacks) {
        VOParallelCombinationPicture::Sources sources;
        for (const Picture* layer : stack) {
            // A picture that occurs several times in the stack has one entry here, while the stack
            // itself keeps every occurrence. The map's keys are not const, hence the cast.
            sources[const_cast<Picture*>(layer)] = &holder;
        }
        const VOParallelCombinationPicture picture(stack, sources);
        for (const auto& [x, y] : edgesOf(4, 3, {2})) {
            const Rgba want = composite(stack, x, y);
            ASSERT_EQ(pixelOf(picture, x, y), want)
                << "layers " << stack.size() << " at (" << x << ", " << y << ")";
            // This check reads each point 16 times, once for every choice of outputs, so it is
            // kept to the 463 stacks of at most two layers.
            if (stack.size() <= 2) {
                expectAnyOutputsAgree(picture, x, y);
            }
        }
        // A combination without layers is 0 × 0 and is left out of the promise check.
        if (!stack.empty()) {
            expectPromiseKept(picture, edgesOf(4, 3, {2}));
        }
    }
}

// An opaque layer makes the combined picture opaque there whatever lies above it, and outside
// every layer's content it is transparent.
TEST(VOParallelCombination, PromisesWhatItsLayersPromise) {
    // The area's numbers are left, top, right and bottom. This is the one layer with alpha 255, so
    // its area is what the combined picture can promise as opaque, even with translucent layers
    // above part of it.
    Patch opaque({10, 20, 30, 255}, Area{1, 0, 3, 2}, true);
    Patch translucent({40, 50, 60, 128}, Area{0, 1, 2, 3}, true);
    Patch elsewhere({1, 2, 3, 4}, Area{2, 2, 3, 3}, true);
    SpyNode holder(u"holder");
    const VOParallelCombinationPicture picture(
        {&opaque, &translucent, &elsewhere},
        {{&opaque, &holder}, {&translucent, &holder}, {&elsewhere, &holder}});
    const movfx::PixelPromise promise = movfx::promiseOf(&picture);
    EXPECT_EQ(promise.opaque.left, 1);
    EXPECT_EQ(promise.opaque.right, 3);
    EXPECT_EQ(promise.opaque.bottom, 2);
    // The three areas span columns 1 to 3, 0 to 2 and 2 to 3, so the content that encloses them
    // all runs from 0 to 3.
    EXPECT_EQ(promise.content.left, 0);
    EXPECT_EQ(promise.content.right, 3);
    expectPromiseKept(picture, edgesOf(4, 3, {2}));
}

std::u16string layerName(size_t i) {
    // Appends a single digit, so i must stay below 10 for the names to be layer0 to layer9.
    return u"layer" + std::u16string(1, char16_t(u'0' + i));
}

// The expected values include the loss from truncation. For one layer of red 200 and alpha 100,
// 200 * 100 * 255 / 65025 gives 78 and 78 * 255 / 100 gives 198, not 200. For two half reds the
// alpha is (128 * 127 + 255 * 128) / 255 = 191.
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
            // Inputs are listed in the order of the case, so the first colour becomes the bottom
            // layer.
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
    // Stands between the other two in the list, so an input that gives no picture must be passed
    // over without ending the walk.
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
    // Just past the right edge, just past the bottom, both, and the largest coordinate in each
    // direction, where a check that adds to the coordinate would wrap round to 0.
    const uint32_t outside[][2] = {{3, 0}, {0, 2}, {3, 2}, {0xFFFFFFFF, 0}, {0, 0xFFFFFFFF}};
    for (const auto& at : outside) {
        // Filled with a value other than 0, so an output that was left unwritten would fail the
        // comparison.
        Rgba p{0xA5, 0xA5, 0xA5, 0xA5};
        picture->getPixel(at[0], at[1], &p.r, &p.g, &p.b, &p.a);
        EXPECT_EQ(p, Rgba{}) << at[0] << ", " << at[1];
        expectAnyOutputsAgree(*picture, at[0], at[1]);
    }
}

TEST(VOParallelCombination, DurationIsTheLongestInput) {
    // The place of NaN matters. As the last input it becomes the result, while a number that
    // follows it replaces it, so {4, NaN} gives NaN but {NaN, 4} gives 4. Negative durations alone
    // give 0.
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
        // Added to every case, so the case without durations still has one entry, which names no
        // node.
        names.push_back(u"nobody");  // left out
        auto& parallel = graph.add<VOParallelCombination>(u"parallel");
        setReferenceList(parallel, u"input", names);
        const double duration = parallel.getDuration();
        // NaN is not equal to itself, so EXPECT_EQ could not confirm it.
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
    // Shorter than the timestamp 5 used below: the input is still asked, and at 5 rather than at
    // its own end.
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
        // Index 1 is the second call, the one made with an offered picture; the inputs must not
        // see that offer.
        EXPECT_EQ(input->requests[1].timestamp, 5.0);
        EXPECT_EQ(input->requests[1].offered, nullptr);
    }
    // (4, 5, 6, 128) over (1, 2, 3, 255).
    EXPECT_EQ(pixelOf(*picture, 0, 0), (Rgba{2, 3, 4, 255}));
}

// Inputs that hand out the same pictures get the same combined picture back: no new picture,
// the needs-cleanup flag untouched, the loans just taken from the inputs given back at once (the
// combined picture holds its own), and the combined picture lent twice: it lives until both
// loans come back.
TEST(VOParallelCombination, ReusesThePictureMadeFromTheSameInputPictures) {
    for (TakeBack way : {TakeBack::kRelease, TakeBack::kCleanup, TakeBack::kDestroy}) {
        SCOPED_TRACE(nameOf(way));
        TestGraph graph;
        SpyNode& a = graph.add<SpyNode>(u"a");
        SpyNode& b = graph.add<SpyNode>(u"b");
        // Makes the spy hand out one picture again and again; with a new picture for each request
        // there would be nothing to reuse.
        a.samePicture = true;
        b.samePicture = true;
        auto parallel = addOwned<VOParallelCombination>(graph, u"parallel");
        setReferenceList(*parallel, u"input", {u"a", u"b"});
        Picture* first = parallel->getPicture(0, nullptr);
        EXPECT_TRUE(parallel->needsCleanup());
        // Cleared by hand so that the check after the second call would notice if reuse set it
        // again.
        parallel->setNeedsCleanup(false);
        Picture* second = parallel->getPicture(3, nullptr);
        EXPECT_EQ(second, first);
        EXPECT_FALSE(parallel->needsCleanup());
        // One entry at this point: the loan taken by the second call. The loan behind the combined
        // picture itself is still out.
        EXPECT_EQ(a.released, std::vector<Picture*>{a.handedOut.front()});
        EXPECT_EQ(b.released, std::vector<Picture*>{b.handedOut.front()});
        // Only releasePicture counts loans one by one, so the first of the two is returned here.
        // Cleanup and destruction end both at once and need no such step.
        if (way == TakeBack::kRelease) {
            parallel->releasePicture(first);
            EXPECT_EQ(a.released.size(), 1u) << "one loan is still out";
            EXPECT_EQ(pixelOf(*second, 2, 3), (Rgba{2, 3, 7, 255}));  // b, opaque, on top
        }
        // One combined picture: each input picture comes back once more, with it.
        takeBack(way, parallel, {second});
        EXPECT_EQ(a.released, std::vector<Picture*>(2, a.handedOut.front()));
        EXPECT_EQ(b.released, std::vector<Picture*>(2, b.handedOut.front()));
    }
}

TEST(VOParallelCombination, ReusesWithVOColorInputsAcrossTimestamps) {
    TestGraph graph;
    auto& red = graph.add<VOColor>(u"red");
    setInteger(red, u"red", 255);
    auto& parallel = graph.add<VOParallelCombination>(u"parallel");
    // The same node twice, so both layers are one picture. The reuse checked below needs VOColor
    // to lend that picture at 0 and again at 1.5.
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
    // The timestamp is the same as before, yet the spy lends a new picture, so what decides on
    // reuse is the input pictures and not the time.
    Picture* second = parallel.getPicture(0, nullptr);
    EXPECT_NE(first, second);
    parallel.releasePicture(first);
    EXPECT_EQ(a.released, std::vector<Picture*>{a.handedOut[0]});
    // The second is still held and readable.
    EXPECT_EQ(pixelOf(*second, 2, 3), (Rgba{2, 3, 7, 255}));
    // Releasing the same pointer again must find no loan and return nothing to the input a second
    // time.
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
        // Lends a different picture for each request, so its two layers are two loans, each
        // returned once. It is fully transparent and leaves the expected pixel to the two half
        // reds.
        SpyNode& fresh = graph.add<SpyNode>(u"fresh", 2, 2, solid({0, 0, 0, 0}));
        auto parallel = addOwned<VOParallelCombination>(graph, u"parallel");
        setReferenceList(*parallel, u"input", {u"same", u"fresh", u"same", u"fresh"});
        Picture* picture = parallel->getPicture(0, nullptr);
        ASSERT_NE(picture, nullptr);
        // The node was asked once for each place in the list, even though both answers are the
        // same picture.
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
    // A second combined picture, left unreleased like the first, so that one cleanup has two sets
    // of loans to return.
    Picture* second = parallel.getPicture(1, nullptr);
    ASSERT_NE(first, second);
    parallel.cleanup();
    EXPECT_FALSE(parallel.needsCleanup());
    EXPECT_EQ(a.released.size(), 2u);
    EXPECT_EQ(a.releaseCount(a.handedOut[0]), 1);
    EXPECT_EQ(a.releaseCount(a.handedOut[1]), 1);
    // After the cleanup nothing is held, and a picture from elsewhere must not cause another
    // release.
    FunctionPicture stranger(1, 1, solid({}));
    parallel.releasePicture(&stranger);
    EXPECT_EQ(a.released.size(), 2u);
}

// Layers held in memory are read from the memory itself: the same bytes as through their
// getPixel, with an opaque layer at the bottom, at the top, and translucent ones between.
TEST(VOParallelCombination, ReadsLayersHeldInMemoryAsTheirGetPixelAnswers) {
    const auto varied = [](uint32_t x, uint32_t y) {
        return Rgba{static_cast<uint8_t>(x * 37 + y), static_cast<uint8_t>(y * 53 + x * 3),
                    static_cast<uint8_t>(x * y + 7), static_cast<uint8_t>(x * 41 + y * 29)};
    };
    StoredPicture opaque(7, 5, 255, varied);
    // With x and y swapped the alpha is y * 41 + x * 29, starting at 0 in the corner, so this
    // layer has a fully transparent pixel as well as translucent ones.
    StoredPicture translucent(6, 6, 0, [&](uint32_t x, uint32_t y) { return varied(y, x); });
    // Answers with the stored picture's own pixels and refers to it, so the stored picture must
    // outlive this one.
    FunctionPicture plainOpaque(7, 5,
                                [&](uint32_t x, uint32_t y) { return pixelOf(opaque, x, y); });
    FunctionPicture plainTranslucent(
        6, 6, [&](uint32_t x, uint32_t y) { return pixelOf(translucent, x, y); });
    const std::vector<std::vector<std::u16string>> stacks = {
        {u"opaque"},
        {u"opaque", u"translucent"},
        {u"translucent", u"opaque"},
        {u"translucent", u"opaque", u"translucent"}};
    for (const auto& stack : stacks) {
        SCOPED_TRACE(testing::Message() << stack.size() << " layers");
        // A new graph for each stack, destroyed at the end of the round and so before the pictures
        // its nodes lend.
        TestGraph graph;
        graph.add<LendingNode>(u"opaque", opaque);
        graph.add<LendingNode>(u"translucent", translucent);
        graph.add<LendingNode>(u"plain-opaque", plainOpaque);
        graph.add<LendingNode>(u"plain-translucent", plainTranslucent);
        std::vector<std::u16string> plain;
        for (const std::u16string& name : stack) {
            // Builds the matching list for the second combination; it relies on the plain nodes
            // having the same names with this prefix.
            plain.push_back(u"plain-" + name);
        }
        auto& overStored = graph.add<VOParallelCombination>(u"a");
        auto& overPlain = graph.add<VOParallelCombination>(u"b");
        setReferenceList(overStored, u"input", stack);
        setReferenceList(overPlain, u"input", plain);
        const Picture* picture = overStored.getPicture(0, nullptr);
        ASSERT_NE(picture, nullptr);
        // Stacks with both layers are 7 × 6: 7 columns from the opaque layer and 6 rows from the
        // translucent one. The opaque layer alone is 7 × 5, so a read in the sixth row must give
        // transparent black on both sides.
        expectSameBytes(*picture, *overPlain.getPicture(0, nullptr), edgesOf(7, 6, {2, 3, 4}));
    }
}

}  // namespace
