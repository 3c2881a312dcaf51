// Base of the nodes with one input node, the reference "input".
#pragma once

#include "host/zeph.h"

class VOFilter : public VideoObject {
public:
    explicit VOFilter(const ZephString& name) : VideoObject(name) {}

    // The node "input" resolves to, or null.
    virtual VideoObject* getInput() const;

protected:
    // The input's duration: 0 without an input.
    double inputDuration() const;
};
