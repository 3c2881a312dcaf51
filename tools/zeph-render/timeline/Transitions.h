// The transitions a timeline names between two scenes, each one row: the node type that draws it
// and the values that make the type draw this transition. A new transition is a new row.
#pragma once

#include <string>
#include <vector>

#include "tools/zeph-render/base/Base.h"

namespace zephrender {

struct TransitionKind {
    const char* name;  // as a timeline names it: "dissolve", "slide-left"
    // The node type drawn for it, with "initial", "final" and "duration"; nullptr: the scenes
    // meet without a node between them (a cut).
    const char* type;
    // Parameters of the node besides those three, as JSON text: {"direction": "west"}.
    const char* values;
    // The transition's own key that becomes a parameter ("color" of a dip), or nullptr.
    const char* colourKey;
    const char* colourParam;    // the parameter it becomes ("via")
    const char* colourDefault;  // when the timeline gives none
    // The transition's "easing" is the node's "easing" (its values checked by the node's load).
    bool eased;
};

// nullptr when there is no transition of that name.
const TransitionKind* findTransition(const std::string& name);
std::vector<std::string> transitionNames();

}  // namespace zephrender
