// Base of the nodes that go from an "initial" node to a "final" node over a "duration".
#pragma once

#include "framework/ParameterTable.h"
#include "host/zeph.h"

class VOTransition : public VideoObject {
public:
    explicit VOTransition(const ZephString& name) : VideoObject(name) {}

    // Its parameters' rows (framework/ParameterTable.h), listed by each derived type.
    static constexpr movfx::Parameter kInitial =
        movfx::reference(u"initial", "the name of a node of the graph; none when no node bears it",
                         "The node left, at its last instant.");
    static constexpr movfx::Parameter kFinal =
        movfx::reference(u"final", "the name of a node of the graph; none when no node bears it",
                         "The node reached, at its first instant.");
    static constexpr movfx::Parameter kDuration =
        movfx::decimal(u"duration", {}, 0.0, "seconds; negative and not-a-number count as 0",
                       "How long the transition takes.", movfx::ValueUse::kDuration);
    // Listed by the transitions whose sides may play on through them (TransitionNode.h).
    static constexpr movfx::Parameter kPlay = movfx::boolean(
        u"play", "false", false, "true or false",
        "Whether both sides play on through the transition rather than hold where they meet.");

    // The decimal "duration" when it is at least 0; 0 when it is negative, not a number, absent
    // or of another type.
    double getDuration() override;
    virtual VideoObject* getInitial() const;
    virtual VideoObject* getFinal() const;
};
