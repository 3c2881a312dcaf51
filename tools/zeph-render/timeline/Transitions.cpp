#include "tools/zeph-render/timeline/Transitions.h"

namespace zephrender {
namespace {

// A slide pushes the new scene in from the side it moves away from: "slide-left" moves both
// pictures left (west), the new one coming in from the right.
const TransitionKind kTransitions[] = {
    {"dissolve", "VODissolve", "{}", nullptr, nullptr, nullptr},
    {"dip", "VODissolve", "{}", "color", "via", "#000000"},
    {"slide-left", "VOSlideTransition", R"({"direction": "west"})", nullptr, nullptr, nullptr},
    {"slide-right", "VOSlideTransition", R"({"direction": "east"})", nullptr, nullptr, nullptr},
    {"slide-up", "VOSlideTransition", R"({"direction": "north"})", nullptr, nullptr, nullptr},
    {"slide-down", "VOSlideTransition", R"({"direction": "south"})", nullptr, nullptr, nullptr},
    {"cut", nullptr, "{}", nullptr, nullptr, nullptr},
};

}  // namespace

const TransitionKind* findTransition(const std::string& name) {
    for (const TransitionKind& kind : kTransitions) {
        if (name == kind.name) {
            return &kind;
        }
    }
    return nullptr;
}

std::vector<std::string> transitionNames() {
    std::vector<std::string> names;
    for (const TransitionKind& kind : kTransitions) {
        names.emplace_back(kind.name);
    }
    return names;
}

}  // namespace zephrender
