// VOFrameCapture ("Video Object Frame Capture"): one fixed instant of its input, named by the
// decimal "timestamp", whatever timestamp it is asked for. A still: its duration is 0. The
// pictures are the input's own, handed out unchanged.
//   "poster": {"type": "VOFrameCapture", "input": "clip", "timestamp": 2.5}
#pragma once

#include "framework/GuardedNode.h"
#include "framework/PassThroughPictureCache.h"
#include "host/zeph.h"

class VOFrameCapture : public movfx::FilterNode<VOFrameCapture, movfx::PassThroughPictureCache> {
public:
    static constexpr char kImplGuid[] = "{E91FB764-3AE1-4B4C-A95F-8B4ACD7A5EF4}";

    using GuardedNode::GuardedNode;

    // The parameters, in the description document's order; the accessors' fallbacks come from
    // here (framework/ParameterTable.h).
    static constexpr movfx::Parameter kTimestamp = movfx::decimal(
        u"timestamp", {"0", movfx::ParameterType::kInteger}, -1.0,
        "seconds, 0 to the input's duration; others give no picture", "The input's instant shown.");
    static constexpr const movfx::Parameter* kParameters[] = {&kInput, &kTimestamp};

    // "timestamp" when it is a decimal, an input exists and 0 ≤ value ≤ the input's duration;
    // otherwise −1.0.
    virtual double getTimestamp() const;

private:
    friend GuardedNode;
    Picture* makePicture(double timestamp, Picture* offered);
    // A still: 0 whatever the input.
    double measureDuration() const { return 0.0; }
};
