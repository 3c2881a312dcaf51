// Base of the nodes with a list of input nodes, the list "input".
#pragma once

#include <cstdint>

#include "framework/ParameterTable.h"
#include "host/zeph.h"

class VOCombination : public VideoObject {
public:
    explicit VOCombination(const ZephString& name) : VideoObject(name) {}

    // Its parameters' rows (framework/ParameterTable.h), listed by each derived type.
    static constexpr movfx::Parameter kInput = movfx::referenceList(
        u"input", "names of nodes of the graph; other elements count as no node",
        "The nodes combined, in order.");

    // The node the element at index resolves to; null when "input" is not a list, the index is
    // not below the element count or the element is not a reference.
    virtual VideoObject* getInput(uint64_t index) const;
    // The element count of "input", or 0 when it is not a list.
    virtual uint64_t getInputCount() const;
};
