// Base of the nodes with a list of input nodes, the list "input".
#pragma once

#include <cstdint>

#include "host/zeph.h"

class VOCombination : public VideoObject {
public:
    explicit VOCombination(const ZephString& name) : VideoObject(name) {}

    // The node the element at index resolves to; null when "input" is not a list, the index is
    // not below the element count or the element is not a reference.
    virtual VideoObject* getInput(uint64_t index) const;
    // The element count of "input", or 0 when it is not a list.
    virtual uint64_t getInputCount() const;
};
