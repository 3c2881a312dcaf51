// Base of every video node: a named object of a graph that answers pictures by timestamp.
#pragma once

#include "Picture.h"
#include "ZephObject.h"

class ZEPHM_API VideoObject : public ZephObject {
public:
    explicit VideoObject(const ZephString& name);
    ~VideoObject() override;

    // A picture for a timestamp in seconds, or null. The picture stays the node's; the caller
    // hands it back with releasePicture. The second argument is a picture offered back, or null.
    virtual Picture* getPicture(double timestamp, Picture* offered) = 0;
    virtual void releasePicture(Picture* picture) = 0;
    // Duration in seconds; 0 marks a still.
    virtual double getDuration() = 0;

    const ZephString& getName() const { return name_; }

private:
    ZephString name_;
};
