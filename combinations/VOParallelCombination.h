// VOParallelCombination: shows every node of its "input" list at once, stacked, each later input
// laid over the earlier ones. Its duration is that of its longest input. Destroying it destroys
// every combined picture still held, which gives their input pictures back.
//   "frame": {"type": "VOParallelCombination", "input": ["sky", "title"]}
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "framework/GuardedNode.h"
#include "framework/OwningPictureCache.h"
#include "host/zeph.h"

// Composites its layers pixel by pixel, bottom first, every layer anchored at the top-left
// corner. Holds each distinct input picture until it is destroyed, then gives it back.
class VOParallelCombinationPicture : public Picture {
public:
    // Each distinct input picture with the node that made it.
    using Sources = std::map<Picture*, VideoObject*>;

    // layers: the input pictures in list order, bottom first, a picture that two entries handed
    // out standing twice; sources: the same pictures, each once.
    VOParallelCombinationPicture(std::vector<const Picture*> layers, Sources sources);
    ~VOParallelCombinationPicture() override;

    // The largest width and height among the input pictures, 0 without any.
    uint32_t getWidth() const override { return width_; }
    uint32_t getHeight() const override { return height_; }
    void getPixel(uint32_t x, uint32_t y, uint8_t* red, uint8_t* green, uint8_t* blue,
                  uint8_t* alpha) const override;

    const Sources& sources() const { return sources_; }

private:
    std::vector<const Picture*> layers_;
    // The layers' bounds, read once for getPixel.
    const Picture* const* firstLayer_ = nullptr;
    const Picture* const* endLayer_ = nullptr;
    Sources sources_;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
};

class VOParallelCombination
    : public movfx::CombinationNode<VOParallelCombination, movfx::OwningPictureCache> {
public:
    static constexpr char kImplGuid[] = "{611204EB-FC55-46fd-9DD7-1761E84055D2}";

    using GuardedNode::GuardedNode;

private:
    friend GuardedNode;
    Picture* makePicture(double timestamp, Picture* offered);
    // The longest input duration, never below 0.
    double measureDuration();
};
