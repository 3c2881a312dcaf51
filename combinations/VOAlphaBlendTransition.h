// VOAlphaBlendTransition: cross-fades over its "duration" from the last frame of its "initial"
// node to the first frame of its "final" node: the initial picture fades out while the final
// picture fades in and is laid over it.
//   "fade": {"type": "VOAlphaBlendTransition", "initial": "intro", "final": "clip",
//            "duration": 1.5}
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "framework/PictureLoan.h"
#include "framework/PictureRows.h"
#include "framework/TransitionNode.h"
#include "framework/TransitionPicture.h"
#include "host/zeph.h"

// Blends the two input pictures pixel by pixel at one progress through the transition. Either
// side may be without a picture: it then counts as size 0 and as transparent black.
class VOAlphaBlendPicture : public movfx::TransitionPicture, public movfx::PictureRows {
public:
    VOAlphaBlendPicture(double progress, movfx::PictureLoan initial, movfx::PictureLoan final);

    void getPixel(uint32_t x, uint32_t y, uint8_t* red, uint8_t* green, uint8_t* blue,
                  uint8_t* alpha) const override;
    // The two rows read into buffers of the stack, a chunk at a time, then blended.
    void readRow(uint32_t x, uint32_t y, uint32_t count, uint8_t* rgba) const override;
    bool fillsRows() const override { return true; }

private:
    // The blend of one pixel of each side, red, green, blue, alpha each, into `out`.
    void blend(const uint8_t* p1, const uint8_t* p2, uint8_t* out) const;

    // The faded alphas for every input alpha, worked out once for the picture's progress.
    std::array<uint8_t, 256> fadedInitial_{};
    std::array<uint8_t, 256> fadedFinal_{};
    movfx::RowReader initialRows_;
    movfx::RowReader finalRows_;
    // The blend of a channel where both sides are opaque, for every pair of channel values
    // (initial × 256 + final), and the alpha there; none when no side can be opaque.
    std::unique_ptr<uint8_t[]> opaqueBlends_;
    uint8_t opaqueAlpha_ = 0;
};

class VOAlphaBlendTransition : public movfx::TransitionNode<VOAlphaBlendTransition> {
public:
    static constexpr char kImplGuid[] = "{2E072D63-10D4-498c-B74C-A9D5FD46E903}";

    using TransitionNode::TransitionNode;

    // The parameters, in the description document's order; the accessors' fallbacks come from
    // here (framework/ParameterTable.h).
    static constexpr const movfx::Parameter* kParameters[] = {&kInitial, &kFinal, &kDuration};

private:
    friend TransitionNode;
    // Only the progress depends on the timestamp.
    std::unique_ptr<Picture> makePicture(double progress, movfx::PictureLoan initial,
                                         movfx::PictureLoan final);
};
