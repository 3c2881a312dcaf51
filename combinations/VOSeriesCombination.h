// VOSeriesCombination: plays the nodes of its "input" list one after another. The picture at a
// timestamp is the picture of the one input whose stretch of the timeline holds it, asked at its
// own local time and handed out unchanged.
#pragma once

#include "framework/PassThroughPictureCache.h"
#include "framework/VOCombination.h"
#include "host/zeph.h"

class VOSeriesCombination : public VOCombination {
public:
    static constexpr char kImplGuid[] = "{9149CF83-862F-496d-A760-70422542287E}";

    explicit VOSeriesCombination(const ZephString& name);
    // Gives every picture still handed out back to its input node.
    ~VOSeriesCombination() override;

    void cleanup() override;
    Picture* getPicture(double timestamp, Picture* offered) override;
    void releasePicture(Picture* picture) override;
    // The sum of the inputs' durations.
    double getDuration() override;

private:
    movfx::PassThroughPictureCache cache_;
};
