// VORepeaterFilter ("Video Object Repeater"): its input played over and over, without end. The
// decimal "duration" is only the duration it reports. The pictures are the input's own, handed
// out unchanged.
//   "loop": {"type": "VORepeaterFilter", "input": "clip", "duration": 60.0}
#pragma once

#include "framework/GuardedNode.h"
#include "framework/PassThroughPictureCache.h"
#include "host/zeph.h"

namespace movfx {

// The instant of an input of duration d that a repeater shows at t: t less the whole periods
// that bring it into (0, d], so that an exact multiple of d maps to d, the input's last instant.
// A t of at most d (negative included), a d that is not above 0 or not a number, and a t that
// is infinite or not a number are passed on unchanged.
double repeatedInstant(double t, double d);

}  // namespace movfx

class VORepeaterFilter
    : public movfx::FilterNode<VORepeaterFilter, movfx::PassThroughPictureCache> {
public:
    static constexpr char kImplGuid[] = "{5CEE2A1E-B971-4471-827A-D5DE085E7F2A}";

    using GuardedNode::GuardedNode;

    // The parameters, in the description document's order; the accessors' fallbacks come from
    // here (framework/ParameterTable.h).
    static constexpr movfx::Parameter kDuration =
        movfx::decimal(u"duration", {}, 0.0, "seconds, reported as given, negative ones too",
                       "The duration the repeater reports.", movfx::ValueUse::kDuration);
    static constexpr const movfx::Parameter* kParameters[] = {&kInput, &kDuration};

    // The decimal "duration" unchanged, negative values included; 0 when missing or not a
    // decimal. It asks no node, so it answers without the re-entry guard: a repeater reached
    // through its own input still reports its duration.
    double getDuration() override;

private:
    friend GuardedNode;
    Picture* makePicture(double timestamp, Picture* offered);
};
