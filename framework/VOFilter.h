// Base of the nodes with one input node, the reference "input".
#pragma once

#include "framework/ParameterTable.h"
#include "host/zeph.h"

class VOFilter : public VideoObject {
public:
    explicit VOFilter(const ZephString& name) : VideoObject(name) {}

    // Its parameters' rows (framework/ParameterTable.h), listed by each derived type.
    static constexpr movfx::Parameter kInput =
        movfx::reference(u"input", "the name of a node of the graph; none when no node bears it",
                         "The node filtered.");

    // The node "input" resolves to, or null.
    virtual VideoObject* getInput() const;

protected:
    // The input's duration: 0 without an input.
    double inputDuration() const;
};
