// Straight chains of one node type, each node taking the one below it, over a host-side leaf:
// the graphs whose depth grows with their length. Shared by the chain tests and by the
// measurements in bench/ (the stack each level takes, the time a long chain takes).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "combinations/VOAlphaBlendTransition.h"
#include "combinations/VOParallelCombination.h"
#include "combinations/VOSeriesCombination.h"
#include "combinations/VOSlideTransition.h"
#include "filters/VOCropFilter.h"
#include "filters/VOFrameCapture.h"
#include "filters/VOMarkInOutFilter.h"
#include "filters/VORepeaterFilter.h"
#include "filters/VOResizeFilter.h"
#include "host/zeph.h"
#include "tests/support/TestNodes.h"

namespace movfx::chains {

// The leaf's one pixel, which every chain below hands up unchanged, and its duration.
inline constexpr movfx::test::Rgba kLeafColour{10, 20, 30, 255};
inline constexpr double kLeafDuration = 5.0;

// A 1 x 1 picture of kLeafColour that notes the lowest stack address its getPixel ran at.
class LeafPicture : public Picture {
public:
    LeafPicture() { setResolution(1, 1); }
    void getPixel(uint32_t, uint32_t, uint8_t* red, uint8_t* green, uint8_t* blue,
                  uint8_t* alpha) const override {
        note(lowestPixelFrame);
        if (red != nullptr)
            *red = kLeafColour.r;
        if (green != nullptr)
            *green = kLeafColour.g;
        if (blue != nullptr)
            *blue = kLeafColour.b;
        if (alpha != nullptr)
            *alpha = kLeafColour.a;
    }
    mutable uintptr_t lowestPixelFrame = UINTPTR_MAX;

    static void note(uintptr_t& lowest) {
        const auto here = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
        lowest = here < lowest ? here : lowest;
    }
};

// A still of one pixel; it notes the lowest stack addresses it was asked at and given its picture
// back at.
class Leaf : public VideoObject {
public:
    explicit Leaf(const std::u16string& name) : VideoObject(name) {}
    void cleanup() override { setNeedsCleanup(false); }
    Picture* getPicture(double timestamp, Picture*) override {
        LeafPicture::note(lowestPictureFrame);
        ++pictureCalls;
        askedAt = timestamp;
        return &picture;
    }
    void releasePicture(Picture*) override {
        LeafPicture::note(lowestReleaseFrame);
        ++releaseCalls;
    }
    double getDuration() override {
        LeafPicture::note(lowestDurationFrame);
        ++durationCalls;
        return duration;
    }

    double duration = kLeafDuration;
    LeafPicture picture;
    double askedAt = -1.0;
    uintptr_t lowestPictureFrame = UINTPTR_MAX;
    uintptr_t lowestDurationFrame = UINTPTR_MAX;
    uintptr_t lowestReleaseFrame = UINTPTR_MAX;
    uint64_t pictureCalls = 0;
    uint64_t durationCalls = 0;
    uint64_t releaseCalls = 0;
};

// One kind of chain link: how to add a node that reads `below` and hands its pixel up unchanged.
struct Shape {
    const char* name;
    VideoObject& (*add)(movfx::test::TestGraph& graph, const std::u16string& name,
                        const std::u16string& below);
    bool durationNests;  // whether asking the top's duration asks every level's
    bool pixelNests;     // whether the top picture's getPixel goes through every level
    double duration;     // the top's duration over the leaf
};

template <class Node>
Node& addFilter(movfx::test::TestGraph& graph, const std::u16string& name,
                const std::u16string& below) {
    Node& node = graph.add<Node>(name);
    movfx::test::setReference(node, u"input", below);
    return node;
}

template <class Node>
Node& addCombination(movfx::test::TestGraph& graph, const std::u16string& name,
                     const std::u16string& below) {
    Node& node = graph.add<Node>(name);
    movfx::test::setReferenceList(node, u"input", {below});
    return node;
}

// A transition of no length from the node below to nothing. Each level asks the one below at
// that node's duration, 0, so every progress is 0 / 0, which counts as 0: the initial side shows.
template <class Node>
Node& addTransition(movfx::test::TestGraph& graph, const std::u16string& name,
                    const std::u16string& below) {
    Node& node = graph.add<Node>(name);
    movfx::test::setReference(node, u"initial", below);
    movfx::test::setDecimal(node, u"duration", 0.0);
    return node;
}

inline const std::vector<Shape>& shapes() {
    using namespace movfx::test;
    static const std::vector<Shape> all{
        {"crop",
         [](TestGraph& g, const std::u16string& n, const std::u16string& b) -> VideoObject& {
             return addFilter<VOCropFilter>(g, n, b);
         },
         true, true, kLeafDuration},
        {"resize",
         [](TestGraph& g, const std::u16string& n, const std::u16string& b) -> VideoObject& {
             VOResizeFilter& node = addFilter<VOResizeFilter>(g, n, b);
             setInteger(node, u"width", 1);
             setInteger(node, u"height", 1);
             return node;
         },
         true, true, kLeafDuration},
        {"parallel",
         [](TestGraph& g, const std::u16string& n, const std::u16string& b) -> VideoObject& {
             return addCombination<VOParallelCombination>(g, n, b);
         },
         true, true, kLeafDuration},
        {"series",
         [](TestGraph& g, const std::u16string& n, const std::u16string& b) -> VideoObject& {
             return addCombination<VOSeriesCombination>(g, n, b);
         },
         true, false, kLeafDuration},
        {"alpha blend",
         [](TestGraph& g, const std::u16string& n, const std::u16string& b) -> VideoObject& {
             return addTransition<VOAlphaBlendTransition>(g, n, b);
         },
         false, true, 0.0},
        {"slide",
         [](TestGraph& g, const std::u16string& n, const std::u16string& b) -> VideoObject& {
             return addTransition<VOSlideTransition>(g, n, b);
         },
         false, true, 0.0},
        {"mark in/out",
         [](TestGraph& g, const std::u16string& n, const std::u16string& b) -> VideoObject& {
             VOMarkInOutFilter& node = addFilter<VOMarkInOutFilter>(g, n, b);
             setDecimal(node, u"markIn", 0.0);
             setDecimal(node, u"markOut", 0.0);
             return node;
         },
         true, false, kLeafDuration},
        {"repeater",
         [](TestGraph& g, const std::u16string& n, const std::u16string& b) -> VideoObject& {
             VORepeaterFilter& node = addFilter<VORepeaterFilter>(g, n, b);
             setDecimal(node, u"duration", 1.0);
             return node;
         },
         false, false, 1.0},
        {"frame capture",
         [](TestGraph& g, const std::u16string& n, const std::u16string& b) -> VideoObject& {
             VOFrameCapture& node = addFilter<VOFrameCapture>(g, n, b);
             setDecimal(node, u"timestamp", 0.0);
             return node;
         },
         false, false, 0.0},
    };
    return all;
}

// A chain of `length` nodes of the shape over a leaf; `top` is the last one added.
struct Chain {
    Chain(const Shape& shape, size_t length) : leaf(graph.add<Leaf>(u"leaf")) {
        std::u16string below = u"leaf";
        for (size_t i = 0; i < length; ++i) {
            // Appended, not "n" + std::to_string(i): GCC 12 at -O3 misreads that as an
            // overlapping copy (-Wrestrict).
            std::string text("n");
            text += std::to_string(i);
            const std::u16string name(text.begin(), text.end());
            top = &shape.add(graph, name, below);
            below = name;
        }
    }
    movfx::test::TestGraph graph;
    Leaf& leaf;
    VideoObject* top = nullptr;
};

}  // namespace movfx::chains
