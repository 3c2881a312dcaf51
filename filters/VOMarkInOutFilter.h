// VOMarkInOutFilter ("Mark In/Out"): its input with whole seconds cut from the start ("markIn")
// and from the end ("markOut"). The pictures are the input's own, handed out unchanged.
//   "middle": {"type": "VOMarkInOutFilter", "input": "clip", "markIn": 2.0, "markOut": 1.0}
#pragma once

#include "framework/GuardedNode.h"
#include "framework/PassThroughPictureCache.h"
#include "host/zeph.h"

class VOMarkInOutFilter
    : public movfx::FilterNode<VOMarkInOutFilter, movfx::PassThroughPictureCache> {
public:
    static constexpr char kImplGuid[] = "{3D958A52-FB2F-47D0-8762-31715F408851}";

    using GuardedNode::GuardedNode;

    // The parameters, in the description document's order; the accessors' fallbacks come from
    // here (framework/ParameterTable.h).
    static constexpr movfx::Parameter kMarkIn = movfx::decimal(
        u"markIn", {"0", movfx::ParameterType::kInteger}, -1.0,
        "whole seconds up to the input's duration; beyond it nothing plays, others count as 0",
        "The seconds cut from the start.", movfx::ValueUse::kWholeSeconds);
    static constexpr movfx::Parameter kMarkOut = movfx::decimal(
        u"markOut", {"0", movfx::ParameterType::kInteger}, -1.0,
        "whole seconds up to the input's duration; beyond it nothing plays, others count as 0",
        "The seconds cut from the end.", movfx::ValueUse::kWholeSeconds);
    static constexpr const movfx::Parameter* kParameters[] = {&kInput, &kMarkIn, &kMarkOut};

    // The mark in whole seconds, its fraction dropped toward zero, when it is a decimal, an
    // input exists and the whole number lies between 0 and the input's duration; otherwise
    // −1.0.
    virtual double getMarkIn() const;
    virtual double getMarkOut() const;

private:
    friend GuardedNode;
    Picture* makePicture(double timestamp, Picture* offered);
    double measureDuration();

    // The marks the filter plays by, and whether anything is left to play.
    struct Span {
        double markIn = 0.0;
        double markOut = 0.0;
        bool playable = true;
    };
    // The input's duration is read once by the caller: asking for it again for each mark would
    // make every filter of a chain ask its input several times, exponential in the chain.
    Span span(double inputDuration) const;
};
