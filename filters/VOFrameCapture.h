// VOFrameCapture ("Video Object Frame Capture"): one fixed instant of its input, named by the
// decimal "timestamp", whatever timestamp it is asked for. A still: its duration is 0. The
// pictures are the input's own, handed out unchanged.
#pragma once

#include "framework/PassThroughPictureCache.h"
#include "framework/VOFilter.h"
#include "host/zeph.h"

class VOFrameCapture : public VOFilter {
public:
    static constexpr char kImplGuid[] = "{E91FB764-3AE1-4B4C-A95F-8B4ACD7A5EF4}";

    explicit VOFrameCapture(const ZephString& name);

    void cleanup() override;
    Picture* getPicture(double timestamp, Picture* offered) override;
    void releasePicture(Picture* picture) override;
    double getDuration() override;

    // "timestamp" when it is a decimal, an input exists and 0 ≤ value ≤ the input's duration;
    // otherwise −1.0.
    virtual double getTimestamp() const;

private:
    movfx::PassThroughPictureCache cache_;
};
