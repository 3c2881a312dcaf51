// Every node family's rows against its getPixel, the reference (tests/support/RowCheck.h): each
// picture type of the module over inputs of three kinds, one of another module (read by its
// getPixel), one of ours that answers rows, and the module's own sources; with the shapes that
// take each picture's different ways through a row (a crop's spans, a resize's table, the
// parallel combination's plans, a slide's edge, a text's alignments).
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "combinations/VOAlphaBlendTransition.h"
#include "combinations/VOParallelCombination.h"
#include "combinations/VOSeriesCombination.h"
#include "combinations/VOSlideTransition.h"
#include "filters/VOCropFilter.h"
#include "filters/VOFrameCapture.h"
#include "filters/VOResizeFilter.h"
#include "filters/VOSubtitle.h"
#include "framework/PictureRows.h"
#include "sources/VOBmpFile.h"
#include "sources/VOColor.h"
#include "sources/VOText.h"
#include "tests/bmp/BmpWriter.h"
#include "tests/support/PromiseCheck.h"
#include "tests/support/RowCheck.h"
#include "tests/support/TestNodes.h"
#include "tests/support/TextFixture.h"

namespace {

using namespace movfx::test;

Rgba varied(uint32_t x, uint32_t y) {
    return Rgba{static_cast<uint8_t>(x * 37 + y), static_cast<uint8_t>(y * 53 + 5),
                static_cast<uint8_t>(x * y + 9), static_cast<uint8_t>(x * 71 + y * 13)};
}

std::string narrow(const char16_t* name) {
    std::string s;
    for (; *name != 0; ++name) {
        s += static_cast<char>(*name);
    }
    return s;
}

// One picture to check: how to make it from the graph's inputs, and positions inside it where it
// changes, for the runs to start at.
struct RowCase {
    std::string name;
    std::function<Picture*(TestGraph&)> make;
    std::vector<uint32_t> columns;
};

class PictureRowsTest : public TextTest {
protected:
    void SetUp() override {
        TextTest::SetUp();
        // Inputs: "foreign" is another module's picture; "stored" one of ours answering rows
        // (translucent); "photo" and "alpha" BMPs of 24 and 32 bits; "sky" an opaque colour and
        // "mist" a translucent one; "title" a text.
        graph_.add<SpyNode>(u"foreign", 6, 5, varied).samePicture = true;
        graph_.add<LendingNode>(u"stored", stored_);
        graph_.add<SpyNode>(u"none").givesNone = true;
        addBmp(u"photo", 24);
        addBmp(u"alpha", 32);
        VOColor& sky = graph_.add<VOColor>(u"sky");
        setInteger(sky, u"width", 9);
        setInteger(sky, u"height", 3);
        setInteger(sky, u"blue", 200);
        VOColor& mist = graph_.add<VOColor>(u"mist");
        setInteger(mist, u"width", 4);
        setInteger(mist, u"height", 8);
        setInteger(mist, u"red", 90);
        setInteger(mist, u"alpha", 100);
        VOText& title = graph_.add<VOText>(u"title");
        setString(title, u"text", u"Row");
        setString(title, u"font-path", copyFont(kSans, "fonts/sans.ttf"));
        setInteger(title, u"font-size", 12);
        setInteger(title, u"width", 40);
        setInteger(title, u"height", 30);
        setEnum(title, u"align", 1);
        setInteger(title, u"red", 250);
    }

    void addBmp(const char16_t* name, uint16_t bits) {
        BmpFile f;
        f.width = 7;
        f.height = 5;
        f.bits = bits;
        f.raw = [](uint32_t x, uint32_t y) {
            return (x * 0x3F1D07u + y * 0x1F0B35u) | 0x10000000u;
        };
        const std::string path = (root() / (narrow(name) + ".bmp")).string();
        const Bytes bytes = writeBmp(f);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        setString(graph_.add<VOBmpFile>(name), u"path", widen(path));
    }

    TestGraph graph_;
    StoredPicture stored_{6, 6, 0, [](uint32_t x, uint32_t y) { return varied(y, x); }};
};

template <class Node>
Node& node(TestGraph& graph, const std::u16string& name) {
    return graph.add<Node>(name);
}

// The inputs every filter is tried over.
const char16_t* const kInputs[] = {u"foreign", u"stored", u"photo", u"alpha", u"sky", u"title"};

std::vector<RowCase> filterCases() {
    std::vector<RowCase> cases;
    int n = 0;
    for (const char16_t* input : kInputs) {
        const std::u16string in = input;
        // Crop: removed on both sides, added on both sides, removed past the input.
        for (const auto& amounts : std::vector<std::vector<int32_t>>{
                 {1, 2, 0, 3}, {-2, -3, -1, -4}, {0, 0, 0, 100}, {-1, 50, 2, -70000}}) {
            cases.push_back({"crop " + std::to_string(amounts[3]) + " of " + narrow(in.c_str()),
                             [in, amounts, n](TestGraph& g) -> Picture* {
                                 auto& crop =
                                     node<VOCropFilter>(g, u"crop" + widen(std::to_string(n)));
                                 setReference(crop, u"input", in);
                                 setInteger(crop, u"top", amounts[0]);
                                 setInteger(crop, u"right", amounts[1]);
                                 setInteger(crop, u"bottom", amounts[2]);
                                 setInteger(crop, u"left", amounts[3]);
                                 return crop.getPicture(0, nullptr);
                             },
                             {2, 3, 4}});
            ++n;
        }
        // Resize: stretched up, shrunk, kept, centred (with a border).
        for (const auto& shape : std::vector<std::vector<int32_t>>{
                 {23, 11, 0}, {3, 2, 0}, {30, 9, 1}, {19, 12, 2}, {5, 17, 2}}) {
            cases.push_back({"resize of " + narrow(in.c_str()),
                             [in, shape, n](TestGraph& g) -> Picture* {
                                 auto& resize =
                                     node<VOResizeFilter>(g, u"resize" + widen(std::to_string(n)));
                                 setReference(resize, u"input", in);
                                 setInteger(resize, u"width", shape[0]);
                                 setInteger(resize, u"height", shape[1]);
                                 setEnum(resize, u"aspect-ratio-choice", shape[2]);
                                 return resize.getPicture(0, nullptr);
                             },
                             {1, 2, 3, 5}});
            ++n;
        }
        cases.push_back({"subtitle of " + narrow(in.c_str()),
                         [in, n](TestGraph& g) -> Picture* {
                             auto& subtitle =
                                 node<VOSubtitle>(g, u"subtitle" + widen(std::to_string(n)));
                             setReference(subtitle, u"input", in);
                             return subtitle.getPicture(0, nullptr);
                         },
                         {}});
        ++n;
    }
    // A crop without an input picture writes nothing at all, and its rows nothing either.
    cases.push_back({"crop of nothing",
                     [](TestGraph& g) -> Picture* {
                         auto& crop = node<VOCropFilter>(g, u"crop-of-nothing");
                         setReference(crop, u"input", u"none");
                         setInteger(crop, u"left", -3);
                         return crop.getPicture(0, nullptr);
                     },
                     {}});
    return cases;
}

// More layers than a row's plan keeps on the stack: read position by position.
std::vector<std::u16string> manyLayers() {
    std::vector<std::u16string> layers(70, u"mist");
    layers.push_back(u"border");
    return layers;
}

std::vector<RowCase> combinationCases() {
    std::vector<RowCase> cases;
    int n = 0;
    // Layer lists that take each reading of the parallel combination: every layer, the top one
    // alone, and the layers that may show where a crop's transparent border or a colour's
    // smaller size changes what shows.
    const std::vector<std::vector<std::u16string>> stacks = {
        {u"photo", u"stored"},
        {u"stored", u"photo"},
        {u"foreign", u"alpha", u"mist"},
        {u"sky", u"border"},
        {u"border", u"mist"},
        {u"alpha", u"border", u"foreign"},
        {u"mist", u"mist"},
        {u"title", u"sky", u"border", u"stored"},
        {u"alpha", u"layered"},
        {u"foreign", u"layered", u"border"},
        manyLayers()};
    for (const auto& stack : stacks) {
        cases.push_back({"parallel",
                         [stack, n](TestGraph& g) -> Picture* {
                             // A layer transparent outside (1..4) × (1..3) and opaque within.
                             auto& border =
                                 node<VOCropFilter>(g, u"border" + widen(std::to_string(n)));
                             setReference(border, u"input", u"photo");
                             setInteger(border, u"left", -1);
                             setInteger(border, u"top", -1);
                             setInteger(border, u"right", 4);
                             setInteger(border, u"bottom", 2);
                             // Translucent everywhere and opaque only within the border's span: a
                             // layer whose opaque area ends inside its content.
                             const std::u16string layered = u"layered" + widen(std::to_string(n));
                             setReferenceList(node<VOParallelCombination>(g, layered), u"input",
                                              {u"mist", u"border" + widen(std::to_string(n))});
                             std::vector<std::u16string> layers;
                             for (const auto& layer : stack) {
                                 if (layer == u"border") {
                                     layers.push_back(u"border" + widen(std::to_string(n)));
                                 } else if (layer == u"layered") {
                                     layers.push_back(layered);
                                 } else {
                                     layers.push_back(layer);
                                 }
                             }
                             auto& parallel = node<VOParallelCombination>(
                                 g, u"parallel" + widen(std::to_string(n)));
                             setReferenceList(parallel, u"input", layers);
                             return parallel.getPicture(0, nullptr);
                         },
                         {1, 3, 4, 5}});
        ++n;
    }
    const std::vector<std::pair<std::u16string, std::u16string>> pairs = {{u"photo", u"stored"},
                                                                          {u"photo", u"sky"},
                                                                          {u"foreign", u"alpha"},
                                                                          {u"title", u"sky"},
                                                                          {u"mist", u"missing"}};
    for (const auto& pair : pairs) {
        // Named copies: clang 14 captures no structured binding.
        const std::u16string initial = pair.first;
        const std::u16string final = pair.second;
        for (const double t : {0.0, 0.3, 0.5, 1.0}) {
            cases.push_back({"alpha blend",
                             [initial, final, t, n](TestGraph& g) -> Picture* {
                                 auto& blend = node<VOAlphaBlendTransition>(
                                     g, u"blend" + widen(std::to_string(n)));
                                 setReference(blend, u"initial", initial);
                                 setReference(blend, u"final", final);
                                 setDecimal(blend, u"duration", 1.0);
                                 return blend.getPicture(t, nullptr);
                             },
                             {}});
            ++n;
            for (int32_t direction = 0; direction < 5; ++direction) {
                cases.push_back({"slide " + std::to_string(direction),
                                 [initial, final, t, direction, n](TestGraph& g) -> Picture* {
                                     auto& slide = node<VOSlideTransition>(
                                         g, u"slide" + widen(std::to_string(n)));
                                     setReference(slide, u"initial", initial);
                                     setReference(slide, u"final", final);
                                     setDecimal(slide, u"duration", 1.0);
                                     setEnum(slide, u"direction", direction);
                                     setBoolean(slide, u"move-initial", direction % 2 == 0);
                                     setBoolean(slide, u"move-final", direction != 1);
                                     return slide.getPicture(t, nullptr);
                                 },
                                 {1, 2, 3, 4, 5}});
                ++n;
            }
        }
    }
    return cases;
}

TEST_F(PictureRowsTest, EveryPictureTypeAnswersRowsOfItsOwnPixels) {
    std::vector<RowCase> cases = filterCases();
    for (RowCase& c : combinationCases()) {
        cases.push_back(std::move(c));
    }
    for (const char16_t* source : {u"photo", u"alpha", u"sky", u"mist", u"title"}) {
        const std::u16string name = source;
        cases.push_back(
            {"source " + narrow(name.c_str()),
             [name](TestGraph& g) -> Picture* {
                 return g.manager.getVideoObject(ZephString(name))->getPicture(0, nullptr);
             },
             {3, 14, 20}});
    }
    for (const RowCase& c : cases) {
        SCOPED_TRACE(c.name);
        Picture* picture = c.make(graph_);
        ASSERT_NE(picture, nullptr);
        const movfx::RowReader reader(picture);
        EXPECT_TRUE(reader.hasRows()) << "a picture of the module answers rows";
        // Only a text (whose alignment may be unknown), and a crop or resize over one or over a
        // picture of another module, or over nothing, may leave bytes of a row unwritten.
        const bool mayLeave = (c.name.find("title") != std::string::npos ||
                               c.name.find("foreign") != std::string::npos ||
                               c.name.find("nothing") != std::string::npos) &&
                              c.name.find("subtitle") == std::string::npos;
        EXPECT_EQ(reader.fills(), !mayLeave) << "fills its rows";
        expectRowsKept(*picture, c.columns);
    }
}

// Pictures of the module read each other's rows; the other module's is read pixel by pixel.
TEST_F(PictureRowsTest, APictureOfAnotherModuleIsReadByItsPixels) {
    Picture* foreign =
        graph_.manager.getVideoObject(ZephString(u"foreign"))->getPicture(0, nullptr);
    EXPECT_FALSE(movfx::RowReader(foreign).hasRows());
    expectRowsKept(*foreign);
}

// A resize over a picture that holds its pixels gathers each row's columns from it at once.
TEST_F(PictureRowsTest, AResizeGathersTheColumnsOfItsInput) {
    auto& resize = node<VOResizeFilter>(graph_, u"gathering");
    setReference(resize, u"input", u"stored");
    setInteger(resize, u"width", 13);
    setInteger(resize, u"height", 4);
    Picture* picture = resize.getPicture(0, nullptr);
    ASSERT_NE(picture, nullptr);
    uint8_t row[13 * 4];
    const int before = stored_.gathers;
    movfx::RowReader(picture).read(0, 2, 13, row);
    EXPECT_EQ(stored_.gathers, before + 1);
    EXPECT_EQ(std::vector<uint8_t>(row, row + sizeof row), pixelsOf(*picture, 0, 2, 13, 0));
}

// A text's row reads the node's colour, size and alignment once, at its start: every pixel of
// it has what getPixel reads now, and the next row reads them again.
TEST_F(PictureRowsTest, ATextRowShowsTheParametersOfTheMomentItIsRead) {
    auto& title = static_cast<VOText&>(*graph_.manager.getVideoObject(ZephString(u"title")));
    const Picture* picture = title.getPicture(0, nullptr);
    ASSERT_NE(picture, nullptr);
    const movfx::RowReader rows(picture);
    for (const int32_t align : {0, 1, 2, 3}) {
        setEnum(title, u"align", align);
        setInteger(title, u"green", 10 * align);
        setInteger(title, u"width", 30 + align);
        SCOPED_TRACE(testing::Message() << "align " << align);
        expectRowsKept(*picture, {5, 10, 15, 30});
        const std::vector<uint8_t> row = rowOf(rows, 0, 15, 40, 0);
        EXPECT_EQ(row[1], 10 * align) << "the green of the moment";
        EXPECT_EQ(row, pixelsOf(*picture, 0, 15, 40, 0));
    }
}

}  // namespace
