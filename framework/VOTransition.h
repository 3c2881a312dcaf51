// Base of the nodes that go from an "initial" node to a "final" node over a "duration".
#pragma once

#include "host/zeph.h"

class VOTransition : public VideoObject {
public:
    explicit VOTransition(const ZephString& name) : VideoObject(name) {}

    // The decimal "duration" when it is at least 0; 0 when it is negative, not a number, absent
    // or of another type.
    double getDuration() override;
    virtual VideoObject* getInitial() const;
    virtual VideoObject* getFinal() const;
};
