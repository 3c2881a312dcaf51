// Chains of real nodes whose pictures are handed out twice: a host that asks for the next frame's
// picture while it still reads the current one holds two loans of one picture, and each loan given
// back leaves the other readable. ASan shows a picture deleted too early at once; without it the
// pixels read are checked.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "combinations/VOParallelCombination.h"
#include "combinations/VOSeriesCombination.h"
#include "filters/VOCropFilter.h"
#include "filters/VOMarkInOutFilter.h"
#include "filters/VORepeaterFilter.h"
#include "sources/VOColor.h"
#include "tests/support/TestNodes.h"

namespace {

using namespace movfx::test;

struct Chain {
    const char* name;
    // Adds the nodes under test to the graph, over the colour sources "red" and "blue", and
    // returns the node to ask.
    std::function<VideoObject&(TestGraph&)> build;
    Rgba expected;           // at (1, 1)
    bool offerBack = false;  // the host offers the picture it holds back (the repeater reuses it)
};

VideoObject& parallel(TestGraph& graph, const char16_t* name, std::u16string below,
                      std::u16string above) {
    auto& node = graph.add<VOParallelCombination>(name);
    setReferenceList(node, u"input", {below, above});
    return node;
}

TEST(PictureLoans, EachLoanGivenBackLeavesTheOtherReadable) {
    const Chain chains[] = {
        {"parallel of colours",
         [](TestGraph& g) -> VideoObject& { return parallel(g, u"p", u"red", u"blue"); },
         {0, 0, 255, 255}},
        {"parallel of a parallel",
         [](TestGraph& g) -> VideoObject& {
             parallel(g, u"inner", u"red", u"blue");
             return parallel(g, u"outer", u"inner", u"red");
         },
         {255, 0, 0, 255}},
        {"mark in/out over a parallel",
         [](TestGraph& g) -> VideoObject& {
             parallel(g, u"p", u"blue", u"red");
             auto& mark = g.add<VOMarkInOutFilter>(u"mark");
             setReference(mark, u"input", u"p");
             return mark;
         },
         {255, 0, 0, 255}},
        {"series over a parallel",
         [](TestGraph& g) -> VideoObject& {
             parallel(g, u"p", u"red", u"blue");
             auto& series = g.add<VOSeriesCombination>(u"series");
             setReferenceList(series, u"input", {u"p"});
             return series;
         },
         {0, 0, 255, 255}},
        {"parallel over a series over a parallel",
         [](TestGraph& g) -> VideoObject& {
             parallel(g, u"p", u"red", u"blue");
             auto& series = g.add<VOSeriesCombination>(u"series");
             setReferenceList(series, u"input", {u"p"});
             return parallel(g, u"outer", u"red", u"series");
         },
         {0, 0, 255, 255}},
        {"crop over a parallel",
         [](TestGraph& g) -> VideoObject& {
             parallel(g, u"p", u"blue", u"red");
             auto& crop = g.add<VOCropFilter>(u"crop");
             setReference(crop, u"input", u"p");
             setInteger(crop, u"left", 1);
             return crop;
         },
         {255, 0, 0, 255}},
        {"repeater over a parallel, offered back",
         [](TestGraph& g) -> VideoObject& {
             parallel(g, u"p", u"red", u"blue");
             auto& repeater = g.add<VORepeaterFilter>(u"repeater");
             setReference(repeater, u"input", u"p");
             setDecimal(repeater, u"duration", 2.0);
             return repeater;
         },
         {0, 0, 255, 255},
         true},
    };
    for (const Chain& chain : chains) {
        for (const bool firstBackFirst : {true, false}) {
            SCOPED_TRACE(std::string(chain.name) + (firstBackFirst ? ", first" : ", second") +
                         " loan back first");
            TestGraph graph;
            auto& red = graph.add<VOColor>(u"red");
            setInteger(red, u"red", 255);
            setInteger(red, u"width", 4);
            setInteger(red, u"height", 4);
            auto& blue = graph.add<VOColor>(u"blue");
            setInteger(blue, u"blue", 255);
            setInteger(blue, u"width", 4);
            setInteger(blue, u"height", 4);
            VideoObject& node = chain.build(graph);

            // Every request at 0: the chains are stills, whatever the frame's time.
            Picture* current = node.getPicture(0.0, nullptr);
            ASSERT_NE(current, nullptr);
            Picture* next = node.getPicture(0.0, chain.offerBack ? current : nullptr);
            ASSERT_NE(next, nullptr);
            Picture* kept = firstBackFirst ? next : current;
            node.releasePicture(firstBackFirst ? current : next);
            EXPECT_EQ(pixelOf(*kept, 1, 1), chain.expected);
            // A third request while the second loan is out, then everything back.
            Picture* third = node.getPicture(0.0, nullptr);
            ASSERT_NE(third, nullptr);
            EXPECT_EQ(pixelOf(*third, 1, 1), chain.expected);
            node.releasePicture(kept);
            EXPECT_EQ(pixelOf(*third, 1, 1), chain.expected);
            node.releasePicture(third);
            node.cleanup();
        }
    }
}

}  // namespace
