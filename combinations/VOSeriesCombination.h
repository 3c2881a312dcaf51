// VOSeriesCombination: plays the nodes of its "input" list one after another. The picture at a
// timestamp is the picture of the one input whose stretch of the timeline holds it, asked at its
// own local time and handed out unchanged. Destroying it gives every picture still handed out
// back to its input node.
//   "show": {"type": "VOSeriesCombination", "input": ["intro", "clip", "credits"]}
#pragma once

#include "framework/GuardedNode.h"
#include "framework/PassThroughPictureCache.h"
#include "host/zeph.h"

class VOSeriesCombination
    : public movfx::CombinationNode<VOSeriesCombination, movfx::PassThroughPictureCache> {
public:
    static constexpr char kImplGuid[] = "{9149CF83-862F-496d-A760-70422542287E}";

    using GuardedNode::GuardedNode;

    // The parameters, in the description document's order; the accessors' fallbacks come from
    // here (framework/ParameterTable.h).
    static constexpr const movfx::Parameter* kParameters[] = {&kInput};

private:
    friend GuardedNode;
    Picture* makePicture(double timestamp, Picture* offered);
    // The sum of the inputs' durations.
    double measureDuration();
};
