// Helpers for the tests of the nodes with several inputs.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "host/zeph.h"
#include "tests/support/TestNodes.h"

namespace movfx::test {

// Every pixel the same colour.
inline FunctionPicture::Function solid(Rgba colour) {
    return [colour](uint32_t, uint32_t) { return colour; };
}

// Every pixel tells where it was read and which picture answered: (x, y, tag, 255), the
// coordinates kept to their low 8 bits.
inline FunctionPicture::Function whereRead(uint8_t tag) {
    return [tag](uint32_t x, uint32_t y) {
        return Rgba{static_cast<uint8_t>(x), static_cast<uint8_t>(y), tag, 255};
    };
}

// A node under test that the test destroys itself, before the graph's other nodes.
template <class Node>
std::unique_ptr<Node> addOwned(TestGraph& graph, const char16_t* name) {
    auto node = std::make_unique<Node>(name);
    graph.manager.addVideoObject(node.get());
    return node;
}

// The three ways a node takes back a picture it handed out.
enum class TakeBack { kRelease, kCleanup, kDestroy };
inline const char* nameOf(TakeBack way) {
    switch (way) {
        case TakeBack::kRelease:
            return "releasePicture";
        case TakeBack::kCleanup:
            return "cleanup";
        case TakeBack::kDestroy:
            return "destruction";
    }
    return "?";
}

// Takes back the pictures in the given way; kDestroy destroys the node.
template <class Node>
void takeBack(TakeBack way, std::unique_ptr<Node>& node, std::initializer_list<Picture*> pictures) {
    switch (way) {
        case TakeBack::kRelease:
            for (Picture* picture : pictures) {
                node->releasePicture(picture);
            }
            break;
        case TakeBack::kCleanup:
            node->cleanup();
            break;
        case TakeBack::kDestroy:
            node.reset();
            break;
    }
}

// A call with any set of outputs given writes each given output as a call with all four does.
inline void expectAnyOutputsAgree(const Picture& picture, uint32_t x, uint32_t y) {
    const Rgba full = pixelOf(picture, x, y);
    const uint8_t want[4] = {full.r, full.g, full.b, full.a};
    for (int given = 0; given < 16; ++given) {
        uint8_t out[4] = {0xA5, 0xA5, 0xA5, 0xA5};
        picture.getPixel(x, y, (given & 1) ? &out[0] : nullptr, (given & 2) ? &out[1] : nullptr,
                         (given & 4) ? &out[2] : nullptr, (given & 8) ? &out[3] : nullptr);
        for (int channel = 0; channel < 4; ++channel) {
            if ((given >> channel) & 1) {
                EXPECT_EQ(out[channel], want[channel])
                    << "outputs given " << given << ", channel " << channel;
            }
        }
    }
}

inline void PrintTo(const Rgba& p, std::ostream* os) {
    *os << "(" << int(p.r) << ", " << int(p.g) << ", " << int(p.b) << ", " << int(p.a) << ")";
}

}  // namespace movfx::test
