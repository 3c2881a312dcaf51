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
#include "framework/PictureRows.h"
#include "framework/PixelPromise.h"
#include "host/zeph.h"

// Composites its layers pixel by pixel, bottom first, every layer anchored at the top-left
// corner. Holds each distinct input picture until it is destroyed, then gives it back.
class VOParallelCombinationPicture : public Picture,
                                     public movfx::PromisingPicture,
                                     public movfx::PictureRows {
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
    // The run cut where what the layers promise changes; each piece read as getPixel reads
    // each of its positions, a layer's row at a time.
    void readRow(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const override;
    // A composite writes all four; a layer read alone is opaque there, and an opaque layer
    // writes all four (what its promise says).
    bool fillsRows() const override { return true; }
    // Transparent outside its size and outside every layer's content, opaque wherever a layer
    // is.
    movfx::PixelPromise pixelPromise() const override;

    const Sources& sources() const { return sources_; }

private:
    // Positions `first` to `first + count` along one side, as one unsigned test.
    struct Span {
        uint32_t first = 0;
        uint32_t count = 0;
        bool contains(uint32_t position) const { return position - first < count; }
    };
    // A layer with what it promises, within this picture's size.
    struct Layer {
        const Picture* picture = nullptr;
        movfx::RowReader rows;
        Span contentColumns, contentRows;  // outside: (0, 0, 0, 0)
        Span opaqueColumns, opaqueRows;    // inside: alpha 255
        bool shows(uint32_t x, uint32_t y) const {
            return contentColumns.contains(x) && contentRows.contains(y);
        }
        bool opaqueAt(uint32_t x, uint32_t y) const {
            return opaqueColumns.contains(x) && opaqueRows.contains(y);
        }
        void read(uint32_t x, uint32_t y, uint8_t* red, uint8_t* green, uint8_t* blue,
                  uint8_t* alpha) const {
            picture->getPixel(x, y, red, green, blue, alpha);
        }
    };
    // How getPixel reads the layers, chosen once from what they promise.
    enum class Reading {
        kEvery,     // every layer of the plan, bottom first
        kTop,       // the top layer alone, opaque over the whole picture
        kPromised,  // only the layers that may show, from the highest opaque one up
    };

    // The composite of every layer of the plan, bottom first.
    void compositeEvery(uint32_t x, uint32_t y, uint8_t* red, uint8_t* green, uint8_t* blue,
                        uint8_t* alpha) const;
    // The composite of the layers up to `highest`, the highest that may show at (x, y).
    void compositeFrom(const Layer* highest, uint32_t x, uint32_t y, uint8_t* red, uint8_t* green,
                       uint8_t* blue, uint8_t* alpha) const;

    // The composite of the layers from `lowest` to `highest` over `count` positions from x, each
    // layer read only where `shown` says so (every layer when null): compositeEvery and
    // compositeFrom over a run along which what the layers promise does not change.
    void compositeRun(const Layer* lowest, const Layer* highest, const bool* shown, uint32_t x,
                      uint32_t y, uint32_t count, uint8_t* rgba) const;
    // The piece from x on, up to `count` positions, along which no layer's promise changes.
    uint32_t steadyRun(uint32_t x, uint32_t count) const;
    // readRow within the picture's size, for the kPromised reading.
    void readPromised(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const;

    std::vector<const Picture*> layers_;
    // The layers from the highest one that is opaque over the whole picture (the first when
    // none is): those below it never show.
    std::vector<Layer> plan_;
    Reading reading_ = Reading::kEvery;
    // What this picture promises, worked out with the plan.
    movfx::Area content_;
    movfx::Area opaque_;
    Sources sources_;
    uint32_t width_ = 0;
    uint32_t height_ = 0;
};

class VOParallelCombination
    : public movfx::CombinationNode<VOParallelCombination, movfx::OwningPictureCache> {
public:
    static constexpr char kImplGuid[] = "{611204EB-FC55-46fd-9DD7-1761E84055D2}";

    using GuardedNode::GuardedNode;

    // The parameters, in the description document's order; the accessors' fallbacks come from
    // here (framework/ParameterTable.h).
    static constexpr const movfx::Parameter* kParameters[] = {&kInput};

private:
    friend GuardedNode;
    Picture* makePicture(double timestamp, Picture* offered);
    // The longest input duration, never below 0.
    double measureDuration();
};
